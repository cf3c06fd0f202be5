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
                          uint16_t* out, int height, int y0, int y1) const {
  if (highSpeed_) HiSpeedMedianWorker(before, at, after, out, width_, height, y0, y1, flip_);
  else Median27Worker(before, at, after, out, width_, height, y0, y1, flip_);
}

const uint16_t* MedianPipeline::Filter(const uint16_t* before, const uint16_t* at,
                                       const uint16_t* after) {
  const int h = height_, n = workers_;
  uint16_t* out = out_.data();
  auto rows = [&](int y0, int y1) { Rows(before, at, after, out, h, y0, y1); };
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
  // Bands of a few rows, four or more a worker so that a worker another program holds up
  // leaves the others work; one worker takes whole slices, as the slice pipeline does. A band
  // keeps rows [y0 - 1, y1 + 1) of three slices (the volume's faces clamp the window, so the
  // rows beyond them are left out), and the filter sees them as slices of that height.
  const int chunk = n == 1 ? h : std::clamp(h / (n * 4), 4, 32), bands = (h + chunk - 1) / chunk;
  const size_t bandValues = size_t(std::min(chunk + 2, h)) * w;
  // Blocks of io.blockBytes of slices on several workers (32 MiB: a block of 8 MiB took a
  // quarter longer on 8 workers), one slice on one: the workers meet once a block, and
  // progress, STOP and a source or sink of whole slices are served between the blocks, a few
  // milliseconds apart.
  const uint32_t block = n == 1 ? 1 : uint32_t(std::clamp<size_t>(io.blockBytes / (slice * 2), 2, 256));
  std::vector<uint16_t> rings(size_t(bands) * 3 * bandValues);
  std::vector<uint32_t> readSlices(size_t(bands), 0);  // slices [0, k) of band c are read
  // Whole input slices of a block for a source of whole slices; the block's output slices
  // for a sink of whole slices, else a band's output rows on each worker.
  std::vector<uint16_t> whole(io.readRows ? 0 : size_t(std::min(block + 1, depth)) * slice);
  std::vector<uint16_t> out(io.writeRows ? size_t(n) * bandValues : size_t(std::min(block, depth)) * slice);
  uint32_t readEnd = 0;  // input slices [0, readEnd) have been asked for
  for (uint32_t b0 = 0; b0 < depth; b0 += block) {
    const uint32_t b1 = std::min(depth, b0 + block);
    // Output slice z needs input slices z - 1 to z + 1, clamped to the volume.
    const uint32_t r0 = readEnd, r1 = std::min(depth, b1 + 1);
    for (uint32_t z = r0; z < r1; ++z) {
      if (io.beforeSlice && !io.beforeSlice(z)) return false;
      if (!io.readRows && !io.readSlice(z, whole.data() + size_t(z - r0) * slice)) return false;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto body = [&](int a) {
      for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < bands;) {
        const int y0 = c * chunk, y1 = std::min(y0 + chunk, h);
        const int top = std::max(y0 - 1, 0), rows = std::min(y1 + 1, h) - top;
        uint16_t* ring = rings.data() + size_t(c) * 3 * bandValues;
        auto band = [&](uint32_t z) { return ring + size_t(z % 3) * bandValues; };
        uint32_t& have = readSlices[size_t(c)];
        bool ok = true;
        for (uint32_t z = b0; z < b1 && ok; ++z) {
          // Slice z + 1 takes the place of z - 2, which no step from z on needs.
          for (const uint32_t need = std::min(z + 1, depth - 1); ok && have <= need; ++have) {
            if (io.readRows) ok = io.readRows(have, top, top + rows, band(have));
            else std::copy_n(whole.data() + size_t(have - r0) * slice + size_t(top) * w, size_t(rows) * w, band(have));
          }
          if (!ok) break;
          uint16_t* o = io.writeRows ? out.data() + size_t(a) * bandValues
                                     : out.data() + size_t(z - b0) * slice + size_t(top) * w;
          Rows(band(z > 0 ? z - 1 : 0), band(z), band(std::min(z + 1, depth - 1)), o, rows, y0 - top, y1 - top);
          if (io.writeRows) ok = io.writeRows(z, y0, y1, o + size_t(y0 - top) * w);
        }
        if (!ok) failed.store(true, std::memory_order_relaxed);
      }
    };
    // One worker works on the calling thread.
    if (n == 1) body(0);
    else if (!RunWorkerSlots(n, body, whileWaiting_)) return false;
    if (failed.load()) return false;
    readEnd = r1;
    if (!io.writeRows)
      for (uint32_t z = b0; z < b1; ++z)
        if (!io.writeSlice(z, out.data() + size_t(z - b0) * slice)) return false;
  }
  return true;
}

}  // namespace volmira::quietra
