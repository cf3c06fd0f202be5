#include "plugins/quietra/median_filters.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// The 3 x 3 x 3 median, a block of a row at a time. Each column of nine (three slices, three
// rows) is sorted once and serves the three outputs it borders. For one output the three
// sorted columns A, B, C (at x-1, x, x+1) are then sorted rank by rank across: with rows
// lo[r] <= mid[r] <= hi[r] and every column sorted, an entry at rank r of column c has at
// least (r+1)(c+1) entries at or below it and (9-r)(3-c) at or above it, which leaves 13
// candidates, seven known to lie below the median and seven above: lo[5..8], mid[2..6] and
// hi[0..3], each sorted. Their 7th smallest is the median: lo and hi are merged, and the
// 7th of that merge S and mid is min over the ways to take i from S and 7 - i from mid of
// max(S[i-1], mid[6-i]).
// Keys are int16 (k = v ^ flip ^ 0x8000), so signed 16-bit min and max order them; the loops
// are written to run lane by lane and are compiled for the baseline and for AVX2.
constexpr int kBlock = 256;

struct Exchange {
  uint8_t lo, hi;
};

constexpr Exchange kSort9[25] = {
    {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7},
    {0, 3}, {3, 6}, {0, 3}, {1, 4}, {4, 7}, {1, 4}, {2, 5}, {5, 8}, {2, 5},
    {1, 3}, {5, 7}, {2, 6}, {4, 6}, {2, 4}, {2, 3}, {5, 6}};
// Batcher's merge of two sorted lists of four on wires 0..3 and 4..7.
constexpr Exchange kMerge44[9] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {2, 4},
                                  {3, 5}, {1, 2}, {3, 4}, {5, 6}};

[[gnu::always_inline]] inline int16_t Lo(int16_t a, int16_t b) { return a < b ? a : b; }
[[gnu::always_inline]] inline int16_t Hi(int16_t a, int16_t b) { return a < b ? b : a; }

[[gnu::always_inline]] inline void OrderKeys(int16_t& a, int16_t& b) {
  const int16_t lo = Lo(a, b);
  b = Hi(a, b);
  a = lo;
}

template <size_t N, size_t... I>
[[gnu::always_inline]] inline void Sort(int16_t* v, const Exchange (&net)[N], std::index_sequence<I...>) {
  (OrderKeys(v[net[I].lo], v[net[I].hi]), ...);
}

// The exchanges of `net` over v, unrolled so that every index is a constant.
template <size_t N>
[[gnu::always_inline]] inline void Sort(int16_t* v, const Exchange (&net)[N]) {
  Sort(v, net, std::make_index_sequence<N>{});
}

// sorted[r][i] for i in [i0, i1): the sorted keys of column first + i of the nine lines.
[[gnu::always_inline]] inline void SortColumns(const uint16_t* const* line, int first, int i0, int i1,
                                               uint16_t keyFlip, int16_t (*sorted)[kBlock + 2]) {
  for (int i = i0; i < i1; ++i) {
    int16_t v[9];
    for (int r = 0; r < 9; ++r) v[r] = int16_t(line[r][first + i] ^ keyFlip);
    Sort(v, kSort9);
    for (int r = 0; r < 9; ++r) sorted[r][i] = v[r];
  }
}

// o[i] for i in [0, n): the median of the sorted columns i, i + 1, i + 2.
[[gnu::always_inline]] inline void MedianOfColumns(const int16_t (*sorted)[kBlock + 2], int n,
                                                   uint16_t keyFlip, uint16_t* o) {
  for (int i = 0; i < n; ++i) {
    int16_t s[8], mid[5];
    for (int r = 0; r < 4; ++r) {
      s[r] = Lo(Lo(sorted[5 + r][i], sorted[5 + r][i + 1]), sorted[5 + r][i + 2]);
      s[4 + r] = Hi(Hi(sorted[r][i], sorted[r][i + 1]), sorted[r][i + 2]);
    }
    for (int r = 0; r < 5; ++r) {
      const int16_t a = sorted[2 + r][i], b = sorted[2 + r][i + 1], c = sorted[2 + r][i + 2];
      mid[r] = Hi(Lo(a, b), Lo(Hi(a, b), c));
    }
    Sort(s, kMerge44);
    int16_t m = s[6];
    for (int j = 2; j <= 6; ++j) m = Lo(m, Hi(s[j - 1], mid[6 - j]));
    o[i] = uint16_t(m) ^ keyFlip;
  }
}

inline int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

[[gnu::always_inline]] inline void Median27Rows(const uint16_t* before, const uint16_t* at,
                                                const uint16_t* after, uint16_t* out, int width,
                                                int height, int y0, int y1, uint16_t flip) {
  const uint16_t keyFlip = flip ^ 0x8000;
  alignas(64) int16_t sorted[9][kBlock + 2];
  const uint16_t* slices[3] = {before, at, after};
  for (int y = y0; y < y1; ++y) {
    const int rows[3] = {Clamp(y - 1, height - 1), y, Clamp(y + 1, height - 1)};
    const uint16_t* line[9];
    for (int s = 0; s < 3; ++s)
      for (int r = 0; r < 3; ++r) line[s * 3 + r] = slices[s] + size_t(rows[r]) * width;
    uint16_t* o = out + size_t(y) * width;
    for (int x0 = 0; x0 < width; x0 += kBlock) {
      const int n = std::min(kBlock, width - x0);
      const int cols = n + 2;
      // Columns x0 - 1 .. x0 + n; only the two ends can lie outside the row and are clamped.
      const int i0 = x0 == 0 ? 1 : 0, i1 = x0 + n == width ? cols - 1 : cols;
      SortColumns(line, x0 - 1, i0, i1, keyFlip, sorted);
      for (int r = 0; r < 9; ++r) {
        if (i0 == 1) sorted[r][0] = sorted[r][1];
        if (i1 < cols) sorted[r][cols - 1] = sorted[r][cols - 2];
      }
      MedianOfColumns(sorted, n, keyFlip, o + x0);
    }
  }
}

void Median27RowsPlain(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                       uint16_t* out, int width, int height, int y0, int y1, uint16_t flip) {
  Median27Rows(before, at, after, out, width, height, y0, y1, flip);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void Median27RowsAvx2(const uint16_t* before, const uint16_t* at,
                                                      const uint16_t* after, uint16_t* out,
                                                      int width, int height, int y0, int y1,
                                                      uint16_t flip) {
  Median27Rows(before, at, after, out, width, height, y0, y1, flip);
}
#endif

}  // namespace

void Median27Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* out, int width, int height, int y0, int y1, uint16_t flip,
                    bool allowAvx2) {
  if (width <= 0) return;
#if defined(__x86_64__)
  static const bool kAvx2 = __builtin_cpu_supports("avx2");
  if (kAvx2 && allowAvx2) {
    Median27RowsAvx2(before, at, after, out, width, height, y0, y1, flip);
    return;
  }
#endif
  (void)allowAvx2;
  Median27RowsPlain(before, at, after, out, width, height, y0, y1, flip);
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
