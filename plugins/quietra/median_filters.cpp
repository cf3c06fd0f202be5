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

void MedianPipeline::Rows(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                          uint16_t* out, int y0, int y1) const {
  if (highSpeed_) HiSpeedMedianWorker(before, at, after, out, width_, height_, y0, y1, flip_);
  else Median27Worker(before, at, after, out, width_, height_, y0, y1, flip_);
}

const uint16_t* MedianPipeline::Filter(const uint16_t* before, const uint16_t* at,
                                       const uint16_t* after) {
  const int h = height_, n = workers_;
  uint16_t* out = out_.data();
  auto rows = [&](int y0, int y1) { Rows(before, at, after, out, y0, y1); };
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

bool MedianPipeline::FilterVolume(uint32_t depth, const MedianVolumeIo& io) {
  if (depth == 0) return true;
  const int w = width_, h = height_, n = workers_;
  const size_t slice = size_t(w) * h;
  // About 8 MiB of output a block on several workers: few fork-joins, so that a worker that
  // another program holds up keeps the others waiting rarely. Each fork-join filters one block
  // and reads the input of the next, which needs no barrier between them: the input ring holds
  // both blocks' slices and one on either side. One worker takes a slice a block: its slices
  // stay in its cache from their read to their filtering.
  const uint32_t block =
      n == 1 ? 1 : uint32_t(std::clamp<size_t>((size_t(8) << 20) / (slice * 2), 2, 64));
  // One worker reading rows does a turn's filtering before its reads, so the slice it reads may
  // take the place of the one just done with: three slices, as the slice pipeline holds.
  const uint32_t ring = n == 1 && io.readRows ? 3 : 2 * block + 2;
  // Rows written by the workers go out of a slice of each worker's own, rows at a time, so
  // they are still in its cache; a sink of whole slices takes them from the block's slices.
  std::vector<uint16_t> in(size_t(std::min(ring, depth)) * slice);
  std::vector<uint16_t> out(io.writeRows ? size_t(n) * slice : size_t(std::min(block, depth)) * slice);
  auto slot = [&](uint32_t z) { return in.data() + size_t(z % ring) * slice; };
  // An item is a band of a few rows through every slice of the block: the three slices' rows a
  // filter step reads stay in the worker's cache for the next slice's step. One worker takes
  // whole slices.
  const int chunk = n == 1 ? h : std::clamp(h / (n * 8), 1, 16), chunks = (h + chunk - 1) / chunk;
  uint32_t readEnd = 0;  // input slices [0, readEnd) have been read
  // Block k's output is filtered in the turn that reads block k + 1's input; turn 0 only reads.
  for (uint32_t b0 = 0, turn = 0;; b0 += turn++ ? block : 0) {
    const bool filtering = turn > 0;
    if (filtering && b0 >= depth) break;
    const uint32_t b1 = filtering ? std::min(depth, b0 + block) : 0;
    // Output slice z needs input slices z - 1 to z + 1, clamped to the volume.
    const uint32_t r0 = readEnd, r1 = std::min(depth, (filtering ? b1 : 0) + block + 1);
    for (uint32_t z = r0; z < r1; ++z) {
      if (io.beforeSlice && !io.beforeSlice(z)) return false;
      if (!io.readRows && !io.readSlice(z, slot(z))) return false;
    }
    const size_t filters = filtering ? size_t(chunks) : 0, reads = io.readRows && r1 > r0 ? size_t(chunks) : 0;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // The filters first: the reads are the lighter items, and light items last even out the end.
    auto body = [&](int a) {
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < filters + reads;) {
        const bool read = i >= filters;
        const int y0 = int(read ? i - filters : i) * chunk, y1 = std::min(y0 + chunk, h);
        const size_t at = size_t(y0) * w;
        bool ok = true;
        if (read) {
          for (uint32_t z = r0; z < r1 && ok; ++z) ok = io.readRows(z, y0, y1, slot(z) + at);
        } else {
          for (uint32_t z = b0; z < b1 && ok; ++z) {
            uint16_t* o = out.data() + size_t(io.writeRows ? uint32_t(a) : z - b0) * slice;
            Rows(slot(z > 0 ? z - 1 : 0), slot(z), slot(std::min(z + 1, depth - 1)), o, y0, y1);
            ok = !io.writeRows || io.writeRows(z, y0, y1, o + at);
          }
        }
        if (!ok) failed.store(true, std::memory_order_relaxed);
      }
    };
    // One worker works on the calling thread.
    if (n == 1) body(0);
    else if (!RunWorkerSlots(n, body, whileWaiting_)) return false;
    if (failed.load()) return false;
    readEnd = r1;
    if (filtering && !io.writeRows)
      for (uint32_t z = b0; z < b1; ++z)
        if (!io.writeSlice(z, out.data() + size_t(z - b0) * slice)) return false;
  }
  return true;
}

}  // namespace volmira::quietra
