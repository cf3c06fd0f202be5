#include "plugins/quietra/median_filters.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "controls/worker_slots.h"
#include "viewer/data/block_median.h"

namespace volmira::quietra {

void Median27Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* out, int width, int height, int y0, int y1, uint16_t flip,
                    bool allowAvx2) {
  BlockMedianRows(before, at, after, out, width, height, y0, y1, flip, allowAvx2 ? 2 : 0);
}

void HiSpeedMedianWorker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                         uint16_t* out, int width, int height, int y0, int y1, uint16_t flip) {
  SeparableMedianRows(before, at, after, out, width, height, y0, y1, flip);
}

MedianPipeline::MedianPipeline(int width, int height, bool highSpeed, bool signedValues,
                               int workers, std::function<void()> whileWaiting)
    : width_(width),
      height_(height),
      highSpeed_(highSpeed),
      flip_(RankFlip(signedValues)),
      workers_(std::clamp(workers, 1, std::max(1, height))),
      whileWaiting_(std::move(whileWaiting)) {
  const size_t n = size_t(width) * height;
  for (auto& buffer : in_) buffer.assign(n, 0);
  out_.assign(n, 0);
}

const uint16_t* MedianPipeline::Filter(const uint16_t* before, const uint16_t* at,
                                       const uint16_t* after) {
  const int w = width_, h = height_, n = workers_;
  const uint16_t flip = flip_;
  uint16_t* out = out_.data();
  const bool fast = highSpeed_;
  auto rows = [&](int y0, int y1) {
    if (fast) HiSpeedMedianWorker(before, at, after, out, w, h, y0, y1, flip);
    else Median27Worker(before, at, after, out, w, h, y0, y1, flip);
  };
  // One worker works on the calling thread: a slice is shorter than the wake of another.
  if (n == 1) {
    rows(0, h);
    return out;
  }
  // Rows are taken a few at a time by whichever worker is free, not in one band per worker:
  // on a machine busy with other work a worker that starts late or is interrupted would keep
  // all the others waiting at the end of every slice. Each row is its own, so the output is
  // the same for any worker count.
  const int chunk = std::clamp(h / (n * 8), 1, 16);
  std::atomic<int> next{0};
  RunWorkerSlots(n, [&](int) {
    for (int y0; (y0 = next.fetch_add(chunk, std::memory_order_relaxed)) < h;) rows(y0, std::min(y0 + chunk, h));
  }, whileWaiting_);
  return out;
}

const uint16_t* MedianPipeline::Push() {
  const uint32_t j = pushed_++;
  if (j == 0) return nullptr;
  const uint32_t before = j >= 2 ? j - 2 : 0;
  return Filter(in_[before % 3].data(), in_[(j - 1) % 3].data(), in_[j % 3].data());
}

const uint16_t* MedianPipeline::Finish() {
  if (pushed_ == 0) return nullptr;
  const uint32_t last = pushed_ - 1;
  const uint32_t before = last >= 1 ? last - 1 : 0;
  const uint16_t* at = in_[last % 3].data();
  return Filter(in_[before % 3].data(), at, at);
}

}  // namespace volmira::quietra
