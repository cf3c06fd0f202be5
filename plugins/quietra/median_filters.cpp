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

inline int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// The 3 x 3 x 3 median is computed for a block of a row at a time, every step a loop over
// the block's columns that the compiler turns into vector min/max: each column's nine
// values (three slices, three rows) are sorted, two neighbouring sorted columns are merged,
// and the 14th smallest of that merge and the third column is read off the merge.
// Keys are stored as int16 (k = v ^ flip ^ 0x8000) so the plain SSE2 min/max apply.
constexpr int kBlock = 256;

struct Exchange {
  uint8_t lo, hi;
};

constexpr Exchange kSort9[25] = {
    {0, 1}, {3, 4}, {6, 7}, {1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7},
    {0, 3}, {3, 6}, {0, 3}, {1, 4}, {4, 7}, {1, 4}, {2, 5}, {5, 8}, {2, 5},
    {1, 3}, {5, 7}, {2, 6}, {4, 6}, {2, 4}, {2, 3}, {5, 6}};

// Batcher's odd-even merge of two sorted lists of 16 on wires 0..31.
void OddEvenMerge(int lo, int hi, int r, std::vector<std::pair<int, int>>& out) {
  const int step = r * 2;
  if (step < hi - lo) {
    OddEvenMerge(lo, hi, step, out);
    OddEvenMerge(lo + r, hi, step, out);
    for (int i = lo + r; i < hi - r; i += step) out.emplace_back(i, i + r);
  } else {
    out.emplace_back(lo, lo + r);
  }
}

// The merge of two sorted columns of nine (planes 0..8 and 9..17), cut to what the 14th
// smallest of 27 needs: merge positions 4 to 13. The lists are padded to 16 with keys above
// every value; exchanges against the padding are resolved here, once.
struct MergeNetwork {
  std::vector<Exchange> exchanges;
  uint8_t plane[18];  // plane[p]: the plane that holds merge position p

  MergeNetwork() {
    std::vector<std::pair<int, int>> wires;
    OddEvenMerge(0, 31, 1, wires);
    int slot[32];
    for (int w = 0; w < 32; ++w) slot[w] = -1;
    for (int i = 0; i < 9; ++i) {
      slot[i] = i;
      slot[16 + i] = 9 + i;
    }
    std::vector<Exchange> all;
    for (auto [a, b] : wires) {
      if (slot[b] < 0) continue;  // the padding stays above
      if (slot[a] < 0) {
        std::swap(slot[a], slot[b]);
        continue;
      }
      all.push_back({uint8_t(slot[a]), uint8_t(slot[b])});
    }
    for (int p = 0; p < 18; ++p) plane[p] = uint8_t(slot[p]);
    bool needed[18] = {};
    for (int p = 4; p <= 13; ++p) needed[plane[p]] = true;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (!needed[it->lo] && !needed[it->hi]) continue;
      needed[it->lo] = needed[it->hi] = true;
      exchanges.push_back(*it);
    }
    std::reverse(exchanges.begin(), exchanges.end());
  }
};

const MergeNetwork& Merge18() {
  static const MergeNetwork network;
  return network;
}

inline void ExchangeRow(int16_t* __restrict a, int16_t* __restrict b, int n) {
  for (int i = 0; i < n; ++i) {
    const int16_t lo = std::min(a[i], b[i]);
    b[i] = std::max(a[i], b[i]);
    a[i] = lo;
  }
}

// best := min(best, max(m, c)), lane by lane; the three never overlap.
inline void LowerToMax(int16_t* __restrict best, const int16_t* __restrict m,
                       const int16_t* __restrict c, int n) {
  for (int i = 0; i < n; ++i) best[i] = std::min(best[i], std::max(m[i], c[i]));
}

}  // namespace

void Median27Worker(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                    uint16_t* out, int width, int height, int y0, int y1, uint16_t flip) {
  if (width <= 0) return;
  const MergeNetwork& merge = Merge18();
  const uint16_t keyFlip = flip ^ 0x8000;
  // columns[r][i]: value r of column x0 - 1 + i, sorted over r; pairs[q][i]: the merge of
  // columns i and i + 1.
  alignas(64) int16_t columns[9][kBlock + 2];
  alignas(64) int16_t pairs[18][kBlock + 1];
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
      for (int r = 0; r < 9; ++r) {
        int16_t* __restrict c = columns[r];
        const uint16_t* __restrict src = line[r] + x0 - 1;
        for (int i = i0; i < i1; ++i) c[i] = int16_t(src[i] ^ keyFlip);
        if (i0 == 1) c[0] = int16_t(line[r][0] ^ keyFlip);
        if (i1 < cols) c[cols - 1] = int16_t(line[r][width - 1] ^ keyFlip);
      }
      for (const Exchange& e : kSort9) ExchangeRow(columns[e.lo], columns[e.hi], cols);
      for (int r = 0; r < 9; ++r) {
        std::copy_n(columns[r], n + 1, pairs[r]);
        std::copy_n(columns[r] + 1, n + 1, pairs[9 + r]);
      }
      for (const Exchange& e : merge.exchanges) ExchangeRow(pairs[e.lo], pairs[e.hi], n + 1);
      // The 14th smallest of the merge M (18) and the column C (9) to the right: the least,
      // over the ways to take i from M and 14 - i from C, of the larger of M[i-1], C[13-i].
      alignas(64) int16_t best[kBlock];
      std::copy_n(pairs[merge.plane[13]], n, best);
      for (int k = 5; k <= 13; ++k) LowerToMax(best, pairs[merge.plane[k - 1]], columns[13 - k] + 2, n);
      for (int i = 0; i < n; ++i) o[x0 + i] = uint16_t(best[i]) ^ keyFlip;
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
