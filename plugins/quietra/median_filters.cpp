#include "plugins/quietra/median_filters.h"

#include <algorithm>
#include <utility>

#include "controls/worker_slots.h"

namespace volmira::quietra {
namespace {

inline void Order(uint16_t& a, uint16_t& b) {
  const uint16_t lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

inline uint16_t Middle(uint16_t a, uint16_t b, uint16_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Sorts nine keys (25 compare-exchanges: rows, columns, then the diagonals).
inline void Sort9(uint16_t* v) {
  Order(v[0], v[1]); Order(v[3], v[4]); Order(v[6], v[7]);
  Order(v[1], v[2]); Order(v[4], v[5]); Order(v[7], v[8]);
  Order(v[0], v[1]); Order(v[3], v[4]); Order(v[6], v[7]);
  Order(v[0], v[3]); Order(v[3], v[6]); Order(v[0], v[3]);
  Order(v[1], v[4]); Order(v[4], v[7]); Order(v[1], v[4]);
  Order(v[2], v[5]); Order(v[5], v[8]); Order(v[2], v[5]);
  Order(v[1], v[3]); Order(v[5], v[7]); Order(v[2], v[6]);
  Order(v[4], v[6]); Order(v[2], v[4]); Order(v[2], v[3]);
  Order(v[5], v[6]);
}

// The 14th smallest (the median) of three sorted lists of nine, each followed by a sentinel
// above every key.
inline uint16_t Median27OfColumns(const uint32_t* a, const uint32_t* b, const uint32_t* c) {
  for (int step = 0; step < 13; ++step) {
    if (*a <= *b && *a <= *c) ++a;
    else if (*b <= *c) ++b;
    else ++c;
  }
  return uint16_t(std::min(*a, std::min(*b, *c)));
}

inline int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

void Median27Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* out, int width, int height, int y0, int y1, uint16_t flip) {
  if (width <= 0) return;
  // Per column x the sorted nine keys of the three slices' rows y-1, y, y+1, then a sentinel.
  std::vector<uint32_t> columns(size_t(width) * 10);
  const uint16_t* slices[3] = {before, at, after};
  for (int y = y0; y < y1; ++y) {
    const int rows[3] = {Clamp(y - 1, height - 1), y, Clamp(y + 1, height - 1)};
    const uint16_t* line[9];
    for (int s = 0; s < 3; ++s)
      for (int r = 0; r < 3; ++r) line[s * 3 + r] = slices[s] + size_t(rows[r]) * width;
    for (int x = 0; x < width; ++x) {
      uint16_t v[9];
      for (int i = 0; i < 9; ++i) v[i] = line[i][x] ^ flip;
      Sort9(v);
      uint32_t* column = &columns[size_t(x) * 10];
      for (int i = 0; i < 9; ++i) column[i] = v[i];
      column[9] = 0x10000;
    }
    uint16_t* o = out + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint32_t* left = &columns[size_t(Clamp(x - 1, width - 1)) * 10];
      const uint32_t* right = &columns[size_t(Clamp(x + 1, width - 1)) * 10];
      o[x] = Median27OfColumns(left, &columns[size_t(x) * 10], right) ^ flip;
    }
  }
}

void ZMedian3Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* z, int width, int y0, int y1, uint16_t flip) {
  const size_t end = size_t(y1) * width;
  for (size_t i = size_t(y0) * width; i < end; ++i)
    z[i] = Middle(before[i] ^ flip, at[i] ^ flip, after[i] ^ flip) ^ flip;
}

void Median9Worker(const uint16_t* z, uint16_t* out, int width, int height, int y0, int y1,
                   uint16_t flip) {
  if (width <= 0) return;
  // Per column the sorted keys of rows y-1, y, y+1; the median of nine is then the middle of
  // the largest low, the middle of the middles and the smallest high of three columns.
  std::vector<uint16_t> lo(width), mid(width), hi(width);
  for (int y = y0; y < y1; ++y) {
    const uint16_t* up = z + size_t(Clamp(y - 1, height - 1)) * width;
    const uint16_t* row = z + size_t(y) * width;
    const uint16_t* down = z + size_t(Clamp(y + 1, height - 1)) * width;
    for (int x = 0; x < width; ++x) {
      uint16_t a = up[x] ^ flip, b = row[x] ^ flip, c = down[x] ^ flip;
      Order(a, b);
      Order(b, c);
      Order(a, b);
      lo[x] = a;
      mid[x] = b;
      hi[x] = c;
    }
    uint16_t* o = out + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const int l = Clamp(x - 1, width - 1), r = Clamp(x + 1, width - 1);
      const uint16_t maxLo = std::max(lo[l], std::max(lo[x], lo[r]));
      const uint16_t midMid = Middle(mid[l], mid[x], mid[r]);
      const uint16_t minHi = std::min(hi[l], std::min(hi[x], hi[r]));
      o[x] = Middle(maxLo, midMid, minHi) ^ flip;
    }
  }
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
  if (highSpeed_) z_.assign(n, 0);
  out_.assign(n, 0);
}

const uint16_t* MedianPipeline::Filter(const uint16_t* before, const uint16_t* at,
                                       const uint16_t* after) {
  const int w = width_, h = height_, n = workers_;
  const uint16_t flip = flip_;
  uint16_t* out = out_.data();
  if (!highSpeed_) {
    RunWorkerSlots(n, [&](int k) {
      Median27Worker(before, at, after, out, w, h, BandFirstRow(k, n, h), BandEndRow(k, n, h), flip);
    }, whileWaiting_);
    return out;
  }
  uint16_t* z = z_.data();
  RunWorkerSlots(n, [&](int k) {
    ZMedian3Worker(before, at, after, z, w, BandFirstRow(k, n, h), BandEndRow(k, n, h), flip);
  }, whileWaiting_);
  RunWorkerSlots(n, [&](int k) {
    Median9Worker(z, out, w, h, BandFirstRow(k, n, h), BandEndRow(k, n, h), flip);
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
