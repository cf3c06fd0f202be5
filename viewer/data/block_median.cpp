#include "viewer/data/block_median.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "viewer/data/vector_level.h"

// The steps are written once over GCC's vector types of N 16-bit keys and compiled for each
// level with N filling its registers; they are always inlined, so no vector crosses a call
// (which is why the build turns off the warning about such calls' ABI for this file).

namespace volmira {
namespace {

// Keys are int16 (k = v ^ flip ^ 0x8000), so that signed 16-bit min and max order them.
template <int N>
struct Lanes {
  typedef int16_t Keys __attribute__((vector_size(2 * N)));
  typedef uint16_t Values __attribute__((vector_size(2 * N)));
  typedef int32_t Wide __attribute__((vector_size(4 * N)));
};

// Columns a block of a row holds; with the two it borders, its sorted columns stay in L1.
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
// Batcher's odd-even merge of three sorted lists of nine on wires 0..8, 9..17 and 18..26 (the
// first two, then that with the third). Rank k of the 27 ends on wire kMerged999[k].
constexpr Exchange kMerge999[85] = {
    {0, 9},   {8, 17},  {8, 9},   {4, 13},  {4, 8},   {13, 9},  {2, 11},  {6, 15},  {6, 11},
    {2, 4},   {6, 8},   {11, 13}, {15, 9},  {1, 10},  {5, 14},  {5, 10},  {3, 12},  {7, 16},
    {7, 12},  {3, 5},   {7, 10},  {12, 14}, {1, 2},   {3, 4},   {5, 6},   {7, 8},   {10, 11},
    {12, 13}, {14, 15}, {16, 9},  {0, 18},  {9, 18},  {8, 26},  {8, 9},   {26, 18}, {4, 22},
    {13, 22}, {4, 8},   {13, 9},  {22, 26}, {2, 20},  {11, 20}, {6, 24},  {15, 24}, {6, 11},
    {15, 20}, {2, 4},   {6, 8},   {11, 13}, {15, 9},  {20, 22}, {24, 26}, {1, 19},  {17, 19},
    {10, 17}, {5, 23},  {14, 23}, {5, 10},  {14, 17}, {23, 19}, {3, 21},  {12, 21}, {7, 25},
    {16, 25}, {7, 12},  {16, 21}, {3, 5},   {7, 10},  {12, 14}, {16, 17}, {21, 23}, {25, 19},
    {1, 2},   {3, 4},   {5, 6},   {7, 8},   {10, 11}, {12, 13}, {14, 15}, {16, 9},  {17, 20},
    {21, 22}, {23, 24}, {25, 26}, {19, 18}};
constexpr uint8_t kMerged999[27] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14,
                                    15, 16, 9,  17, 20, 21, 22, 23, 24, 25, 26, 19, 18};

template <class K>
[[gnu::always_inline]] inline K Lo(K a, K b) {
  return a < b ? a : b;
}
template <class K>
[[gnu::always_inline]] inline K Hi(K a, K b) {
  return a < b ? b : a;
}
template <class K>
[[gnu::always_inline]] inline K Middle(K a, K b, K c) {
  return Hi(Lo(a, b), Lo(Hi(a, b), c));
}

template <class K>
[[gnu::always_inline]] inline void Order(K& a, K& b) {
  const K lo = Lo(a, b);
  b = Hi(a, b);
  a = lo;
}

template <class K, size_t M, size_t... I>
[[gnu::always_inline]] inline void Sort(K* v, const Exchange (&net)[M], std::index_sequence<I...>) {
  (Order(v[net[I].lo], v[net[I].hi]), ...);
}

// The exchanges of `net` over v, unrolled so that every index is a constant.
template <class K, size_t M>
[[gnu::always_inline]] inline void Sort(K* v, const Exchange (&net)[M]) {
  Sort(v, net, std::make_index_sequence<M>{});
}

template <class V>
[[gnu::always_inline]] inline V Load(const void* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void Store(void* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// Keys of the N columns of `line` from c.
template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::Keys LoadKeys(const uint16_t* line, int c, uint16_t keyFlip) {
  return typename Lanes<N>::Keys(Load<typename Lanes<N>::Values>(line + c) ^ keyFlip);
}

// The values of the N columns of `line` from c where some of them lie outside [0, width):
// those are clamped to it, so that no load leaves the row. Kept out of line (and free of
// vector types) so that the steps around it stay in registers.
[[gnu::noinline]] void EdgeValues(const uint16_t* line, int c, int width, int n, uint16_t* part) {
  for (int j = 0; j < n; ++j) part[j] = line[std::clamp(c + j, 0, width - 1)];
}

template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::Keys LoadEdgeKeys(const uint16_t* line, int c, int width,
                                                                   uint16_t keyFlip) {
  uint16_t part[N];
  EdgeValues(line, c, width, N, part);
  return LoadKeys<N>(part, 0, keyFlip);
}

// Calls step(i, load) so that every i in [0, count) is covered, load(line, i) giving the keys
// of the N columns first + i of a line; first is -1 or more. Plain loads for all but rows
// narrower than N: the vector at the row's start covers columns 0 .. N - 1 (the index of
// column -1 is left to the caller), and the last is moved back to end at the row's end (index
// width - first is left to the caller), recomputing a few columns rather than copying them.
template <int N, class Step>
[[gnu::always_inline]] inline void ForColumnVectors(int first, int count, int width, uint16_t keyFlip, Step step) {
  auto plain = [&](const uint16_t* line, int i) { return LoadKeys<N>(line, first + i, keyFlip); };
  auto edge = [&](const uint16_t* line, int i) { return LoadEdgeKeys<N>(line, first + i, width, keyFlip); };
  int i = 0;
  if (width < N) {
    for (; i < count; i += N) step(i, edge);
    return;
  }
  if (first < 0) {
    step(-first, plain);
    i = N;
  }
  for (; i < count && first + i + N <= width; i += N) step(i, plain);
  if (i >= count) return;
  // A block that starts within the row's last N columns has no room before it.
  if (width - N - first >= 0) step(width - N - first, plain);
  else step(i, edge);
}

// The nine lines of the block around row y: slice s (before, at, after), row y - 1 + r,
// rows clamped to [0, height).
inline void BlockLines(const uint16_t* const* slices, int width, int height, int y, const uint16_t** line) {
  const int rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, height - 1)};
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < 3; ++r) line[s * 3 + r] = slices[s] + size_t(rows[r]) * width;
}

// A row of sorted keys: a block's columns, the two it borders and room for the last vector,
// each row starting on a cache line.
constexpr int kSortedRow = kBlock + 64;

// sorted[r][i] for i in [0, count): the sorted keys of column first + i of the nine lines,
// columns clamped to the row.
template <int N>
[[gnu::always_inline]] inline void SortColumns(const uint16_t* const* line, int first, int count, int width,
                                               uint16_t keyFlip, int16_t (*sorted)[kSortedRow]) {
  using K = typename Lanes<N>::Keys;
  ForColumnVectors<N>(first, count, width, keyFlip, [&](int i, auto load) {
    K v[9];
    for (int r = 0; r < 9; ++r) v[r] = load(line[r], i);
    Sort(v, kSort9);
    for (int r = 0; r < 9; ++r) Store(&sorted[r][i], v[r]);
  });
}

// The columns just outside the row, of the block of n outputs from x0: the window is clamped,
// so they repeat the row's first and last column.
inline void ClampEnds(int x0, int n, int width, int16_t (*sorted)[kSortedRow], int rows) {
  for (int r = 0; r < rows; ++r) {
    if (x0 == 0) sorted[r][0] = sorted[r][1];
    if (x0 + n == width) sorted[r][n + 1] = sorted[r][n];
  }
}

// Writes the first n lanes of v to out.
template <class T, class V>
[[gnu::always_inline]] inline void StorePart(T* out, const V& v, int n) {
  constexpr int kLanes = int(sizeof(V) / sizeof(T));
  if (n >= kLanes) {
    Store(out, v);
    return;
  }
  T part[kLanes];
  Store(part, v);
  std::copy(part, part + n, out);
}

// The median of the sorted columns i, i + 1, i + 2 for N outputs from i. Each sorted column
// of nine serves the three outputs it borders; for one output the three columns A, B, C
// sorted rank by rank across (lo[r] <= mid[r] <= hi[r]) leave 13 candidates, seven known to
// lie below the median and seven above: lo[5..8], mid[2..6] and hi[0..3], each sorted. Their
// 7th smallest is the median: lo and hi are merged, and the 7th of that merge S and mid is
// min over the ways to take i from S and 7 - i from mid of max(S[i-1], mid[6-i]).
template <int N, class Sorted>
[[gnu::always_inline]] inline typename Lanes<N>::Keys MedianOfColumns(const Sorted& sorted, int i) {
  using K = typename Lanes<N>::Keys;
  K s[8], mid[5];
  for (int r = 0; r < 4; ++r) {
    const int16_t* lo = &sorted[5 + r][i];
    const int16_t* hi = &sorted[r][i];
    s[r] = Lo(Lo(Load<K>(lo), Load<K>(lo + 1)), Load<K>(lo + 2));
    s[4 + r] = Hi(Hi(Load<K>(hi), Load<K>(hi + 1)), Load<K>(hi + 2));
  }
  for (int r = 0; r < 5; ++r) {
    const int16_t* m = &sorted[2 + r][i];
    mid[r] = Middle(Load<K>(m), Load<K>(m + 1), Load<K>(m + 2));
  }
  Sort(s, kMerge44);
  K m = s[6];
  for (int j = 2; j <= 6; ++j) m = Lo(m, Hi(s[j - 1], mid[6 - j]));
  return m;
}

// Calls block(line, x0, n, o) for every block of n columns from x0 of rows [y0, y1), line
// the block's nine lines and o the row's output.
template <class Block>
[[gnu::always_inline]] inline void ForRowBlocks(const uint16_t* before, const uint16_t* at, const uint16_t* after,
                                                uint16_t* out, int width, int height, int y0, int y1, Block block) {
  const uint16_t* slices[3] = {before, at, after};
  for (int y = y0; y < y1; ++y) {
    const uint16_t* line[9];
    BlockLines(slices, width, height, y, line);
    for (int x0 = 0; x0 < width; x0 += kBlock) block(line, x0, std::min(kBlock, width - x0), out + size_t(y) * width);
  }
}

template <int N>
[[gnu::always_inline]] inline void BlockMedianBody(const uint16_t* before, const uint16_t* at,
                                                   const uint16_t* after, uint16_t* out, int width,
                                                   int height, int y0, int y1, uint16_t flip) {
  using V = typename Lanes<N>::Values;
  const uint16_t keyFlip = flip ^ 0x8000;
  alignas(64) int16_t sorted[9][kSortedRow] = {};
  ForRowBlocks(before, at, after, out, width, height, y0, y1, [&](const uint16_t* const* line, int x0, int n, uint16_t* o) {
    SortColumns<N>(line, x0 - 1, n + 2, width, keyFlip, sorted);
    ClampEnds(x0, n, width, sorted, 9);
    for (int i = 0; i < n; i += N) StorePart(o + x0 + i, V(MedianOfColumns<N>(sorted, i)) ^ keyFlip, n - i);
  });
}

template <int N>
[[gnu::always_inline]] inline void SeparableMedianBody(const uint16_t* before, const uint16_t* at,
                                                       const uint16_t* after, uint16_t* out, int width,
                                                       int height, int y0, int y1, uint16_t flip) {
  using K = typename Lanes<N>::Keys;
  using V = typename Lanes<N>::Values;
  const uint16_t keyFlip = flip ^ 0x8000;
  // Per column the sorted depth medians of rows y - 1, y, y + 1: lo, mid, hi.
  alignas(64) int16_t sorted[3][kSortedRow] = {};
  ForRowBlocks(before, at, after, out, width, height, y0, y1, [&](const uint16_t* const* line, int x0, int n, uint16_t* o) {
    ForColumnVectors<N>(x0 - 1, n + 2, width, keyFlip, [&](int i, auto load) {
      K z[3];
      for (int r = 0; r < 3; ++r) z[r] = Middle(load(line[r], i), load(line[3 + r], i), load(line[6 + r], i));
      Order(z[0], z[1]);
      Order(z[1], z[2]);
      Order(z[0], z[1]);
      for (int r = 0; r < 3; ++r) Store(&sorted[r][i], z[r]);
    });
    ClampEnds(x0, n, width, sorted, 3);
    // The median of nine is the middle of the largest low, the middle of the middles and the
    // smallest high of three columns.
    for (int i = 0; i < n; i += N) {
      const int16_t* lo = &sorted[0][i];
      const int16_t* mid = &sorted[1][i];
      const int16_t* hi = &sorted[2][i];
      const K maxLo = Hi(Hi(Load<K>(lo), Load<K>(lo + 1)), Load<K>(lo + 2));
      const K midMid = Middle(Load<K>(mid), Load<K>(mid + 1), Load<K>(mid + 2));
      const K minHi = Lo(Lo(Load<K>(hi), Load<K>(hi + 1)), Load<K>(hi + 2));
      StorePart(o + x0 + i, V(Middle(maxLo, midMid, minHi)) ^ keyFlip, n - i);
    }
  });
}

// Ranks 13 to 20 of the three sorted columns i, i + 1, i + 2 merged, summed as values.
template <int N, class Sorted>
[[gnu::always_inline]] inline typename Lanes<N>::Wide UpperRankSum(const Sorted& sorted, int i) {
  using K = typename Lanes<N>::Keys;
  using W = typename Lanes<N>::Wide;
  K v[27];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 9; ++r) v[9 * c + r] = Load<K>(&sorted[r][i + c]);
  Sort(v, kMerge999);  // the exchanges no rank from 13 to 20 depends on are dropped by the compiler
  W sum = __builtin_convertvector(v[kMerged999[13]], W);
  for (int k = 14; k <= 20; ++k) sum += __builtin_convertvector(v[kMerged999[k]], W);
  return sum + 8 * 32768;  // the keys were v - 32768
}

template <int N>
[[gnu::always_inline]] inline void UpperRankSumsBody(const uint16_t* before, const uint16_t* at,
                                                     const uint16_t* after, int width, int y, uint32_t* sums) {
  alignas(64) int16_t sorted[9][kSortedRow] = {};
  const uint16_t* slices[3] = {before, at, after};
  const uint16_t* line[9];
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) line[k * 3 + r] = slices[k] + size_t(y - 1 + r) * width;
  // Outputs x0 .. x0 + n - 1 from x0 = 1; their columns x0 - 1 .. x0 + n lie in the row.
  for (int x0 = 1; x0 < width - 1; x0 += kBlock) {
    const int n = std::min(kBlock, width - 1 - x0);
    SortColumns<N>(line, x0 - 1, n + 2, width, 0x8000, sorted);
    for (int i = 0; i < n; i += N) {
      StorePart(sums + x0 - 1 + i, UpperRankSum<N>(sorted, i), n - i);
    }
  }
}

#if defined(__x86_64__)
#define VOLMIRA_BLOCK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define VOLMIRA_BLOCK_AVX2 __attribute__((target("avx2")))
#else
#define VOLMIRA_BLOCK_AVX512
#define VOLMIRA_BLOCK_AVX2
#endif

// One entry per kernel and level: N fills the level's registers (8 keys the baseline's).
#define VOLMIRA_BLOCK_LEVELS(Name, Body, Params, Args)            \
  VOLMIRA_BLOCK_AVX512 void Name##Avx512 Params { Body<32> Args; } \
  VOLMIRA_BLOCK_AVX2 void Name##Avx2 Params { Body<16> Args; }     \
  void Name##Plain Params { Body<8> Args; }

VOLMIRA_BLOCK_LEVELS(BlockMedian, BlockMedianBody,
                     (const uint16_t* b, const uint16_t* a, const uint16_t* f, uint16_t* o, int w, int h,
                      int y0, int y1, uint16_t flip),
                     (b, a, f, o, w, h, y0, y1, flip))
VOLMIRA_BLOCK_LEVELS(SeparableMedian, SeparableMedianBody,
                     (const uint16_t* b, const uint16_t* a, const uint16_t* f, uint16_t* o, int w, int h,
                      int y0, int y1, uint16_t flip),
                     (b, a, f, o, w, h, y0, y1, flip))
VOLMIRA_BLOCK_LEVELS(UpperRankSums, UpperRankSumsBody,
                     (const uint16_t* b, const uint16_t* a, const uint16_t* f, int w, int y, uint32_t* s),
                     (b, a, f, w, y, s))

int Level(int maxLevel) {
#if defined(__x86_64__)
  return std::min(BestVectorLevel(), maxLevel);
#else
  (void)maxLevel;
  return 0;
#endif
}

}  // namespace

void BlockMedianRows(const uint16_t* before, const uint16_t* at, const uint16_t* after, uint16_t* out,
                     int width, int height, int y0, int y1, uint16_t flip, int maxLevel) {
  if (width <= 0) return;
  const int level = Level(maxLevel);
  if (level == 2) BlockMedianAvx512(before, at, after, out, width, height, y0, y1, flip);
  else if (level == 1) BlockMedianAvx2(before, at, after, out, width, height, y0, y1, flip);
  else BlockMedianPlain(before, at, after, out, width, height, y0, y1, flip);
}

void SeparableMedianRows(const uint16_t* before, const uint16_t* at, const uint16_t* after, uint16_t* out,
                         int width, int height, int y0, int y1, uint16_t flip, int maxLevel) {
  if (width <= 0) return;
  const int level = Level(maxLevel);
  if (level == 2) SeparableMedianAvx512(before, at, after, out, width, height, y0, y1, flip);
  else if (level == 1) SeparableMedianAvx2(before, at, after, out, width, height, y0, y1, flip);
  else SeparableMedianPlain(before, at, after, out, width, height, y0, y1, flip);
}

void BlockUpperRankSums(const uint16_t* before, const uint16_t* at, const uint16_t* after, int width, int y,
                        uint32_t* sums, int maxLevel) {
  if (width < 3) return;
  const int level = Level(maxLevel);
  if (level == 2) UpperRankSumsAvx512(before, at, after, width, y, sums);
  else if (level == 1) UpperRankSumsAvx2(before, at, after, width, y, sums);
  else UpperRankSumsPlain(before, at, after, width, y, sums);
}

}  // namespace volmira
