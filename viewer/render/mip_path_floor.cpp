// The AVX2 path of a turned view that skips the voxels that cannot win. The band keeps a floor
// per tile of 4 x 4 pixels: the least value of the tile's words when last looked at. Words only
// grow, so a floor looked at long ago is still a floor, and a voxel whose value lies strictly
// below the floor of every tile it can reach changes no word (an equal value may still win its
// pixel by its place). A row's columns are tested sixteen at a time against the least floor of
// the tiles their pixels can reach; only the columns that pass have their pixels made and their
// words met, listed first so that nothing branches on each column. The exact form
// (avx2-floor-exact) tests eight at a time and of a passing group lists only the columns not
// below their own pixel's value now (a gather): far fewer meets for more work a group, which
// pays on some machines, loads and sizes and not on others. Beside its words the band
// keeps each word's value (band.value), which the looks at the floors read, a quarter of the
// words' bytes; the floors of the rows a block of rows reaches are looked at again after 1, 2,
// 3, 4, 6, 9, ... slices, as the words rise fastest at first. Where few voxels fall on a pixel
// (a small volume, the stride, many workers) the floors stay low and the path gains little:
// the path choice measures it beside the others.
#include <algorithm>
#include <climits>
#include <cmath>

#include "viewer/render/mip_rows.h"

#if defined(__x86_64__)
namespace volmira::mip {

namespace {

constexpr int kTileShift = 2;
constexpr int kTile = 1 << kTileShift;
// Columns tested together: sixteen 16-bit values; eight where each passing column is checked
// against its own pixel's value (a group reaching fewer pixels has a floor of fewer tiles).
template <bool kExact>
constexpr int kGroup = kExact ? 8 : 16;
// Tiles beyond its first column's that a group may reach along either axis of the image (a
// rotation's groups reach at most 4); a view whose groups reach further (a matrix that
// stretches) meets every voxel on the AVX2 path.
constexpr int kMostReach = 4;
// Tiles around the image, for the voxels that fall outside it (they meet the spare word, which
// nobody reads, so their floor is the top value), and room for sixteen tiles read at once.
constexpr int kBorder = kMostReach + 1;
constexpr int kRowSlack = 16;
// Rows of a band met through every slice before the next ones: the pixels of a block stay in
// the cache between slices, but the tiles along a block's edge hold pixels that only the next
// block reaches, whose floors stay 0 until then, so the blocks are taller than the row path's.
constexpr int kFlooredBlockRows = 64;
// A look at the floors after every `slices / kLookRatio` slices of a block, at most
// kMostSlicesUnseen.
constexpr int kLookRatio = 2;
constexpr int kMostSlicesUnseen = 64;

// The tiles of the band's image, their floors, and what a group that starts in a tile reaches.
struct Tiles {
  int n;
  int across, down;    // tiles of the image
  int pitch;           // across + 2 * kBorder + kRowSlack
  int reachU, reachV;  // further tiles a group reaches from its first column's tile
  int stepU, stepV;    // in which direction, +1 or -1
  uint16_t* floor;     // (down + 2 * kBorder) x pitch
  uint16_t* near;      // the least floor that a group starting in the tile can meet
  size_t Index(int tu, int tv) const { return static_cast<size_t>(tv + kBorder) * pitch + (tu + kBorder); }
};

// How many pixels apart the first and the last column of a group can land along one axis of the
// image, for a column term `m` and coordinates of at most `magnitude`: a coordinate is a rounded
// sum that rises (or falls) with the column, and so does its truncation, so the pixels of a group
// lie between those of its first and last column, as far apart as the exact terms say but for
// the rounding and one pixel of truncation.
int GroupSpan(float m, double magnitude, int group) {
  // A sampled column is one step of the term on at the stride too (dx = 2 * 0.5).
  const double span = (group - 1) * std::abs(static_cast<double>(m)) + 16 * magnitude * 0x1p-24;
  return span < 1e6 ? static_cast<int>(std::floor(span)) + 1 : INT_MAX / 2;
}

// Looks again at the floors of the tiles over image rows [first, end) (only the band's reached
// rows hold values of this render), and at the near floors that depend on them.
__attribute__((target("avx2"))) void Refresh(const Tiles& t, const uint16_t* values, int rowFirst, int rowEnd,
                                             int first, int end) {
  first = std::max(first, rowFirst);
  end = std::min(end, rowEnd);
  if (first >= end) return;
  const int n = t.n;
  const int tvFirst = first >> kTileShift, tvLast = (end - 1) >> kTileShift;
  // Bytes 0-1 and 8-9 of each half: the first value of each 64-bit lane.
  const __m256i firsts = _mm256_setr_epi8(0, 1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 8, 9,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  for (int tv = tvFirst; tv <= tvLast; ++tv) {
    const int r0 = std::max(tv * kTile, rowFirst), r1 = std::min(tv * kTile + kTile, rowEnd);
    uint16_t* out = t.floor + t.Index(0, tv);
    int c = 0;
    // Four tiles a step: the least of the rows, then of each tile's four columns.
    for (; c + 16 <= n; c += 16) {
      const uint16_t* p = values + static_cast<size_t>(r0) * n + c;
      __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      for (int r = r0 + 1; r < r1; ++r) {
        p += n;
        m = _mm256_min_epu16(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
      }
      m = _mm256_min_epu16(m, _mm256_srli_epi64(m, 16));
      m = _mm256_min_epu16(m, _mm256_srli_epi64(m, 32));
      m = _mm256_shuffle_epi8(m, firsts);
      const uint32_t low = static_cast<uint32_t>(_mm256_cvtsi256_si32(m));
      const uint32_t high = static_cast<uint32_t>(_mm256_extract_epi32(m, 4));
      std::copy_n(reinterpret_cast<const uint16_t*>(&low), 2, out + (c >> kTileShift));
      std::copy_n(reinterpret_cast<const uint16_t*>(&high), 2, out + (c >> kTileShift) + 2);
    }
    for (; c < n; c += kTile) {
      uint16_t least = 0xFFFF;
      for (int r = r0; r < r1; ++r)
        for (int x = c; x < std::min(n, c + kTile); ++x)
          least = std::min(least, values[static_cast<size_t>(r) * n + x]);
      out[c >> kTileShift] = least;
    }
  }
  // The near floors of the tiles whose groups reach the rows looked at, sixteen tiles a step
  // (the row's slack takes the last step's excess).
  const int nearFirst = std::max(-1, t.stepV > 0 ? tvFirst - t.reachV : tvFirst);
  const int nearLast = std::min(t.down, t.stepV > 0 ? tvLast : tvLast + t.reachV);
  for (int tv = nearFirst; tv <= nearLast; ++tv)
    for (int tu = -1; tu <= t.across; tu += 16) {
      __m256i m = _mm256_set1_epi16(-1);
      for (int j = 0; j <= t.reachV; ++j)
        for (int i = 0; i <= t.reachU; ++i)
          m = _mm256_min_epu16(
              m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.floor + t.Index(tu + i * t.stepU, tv + j * t.stepV))));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.near + t.Index(tu, tv)), m);
    }
}

// The floor of each group of a row: the near floor of its first column's tile (clamped to the
// tiles around the image, which a group starting further out reaches no less of), in both
// halves of 32 bits.
__attribute__((target("avx2"))) void GroupFloors(const Tiles& t, const float* groupU, const float* groupV, float rowU,
                                                 float rowV, float sliceU, float sliceV, int groups,
                                                 uint32_t* out) {
  const __m256 ru = _mm256_set1_ps(rowU), rv = _mm256_set1_ps(rowV);
  const __m256 su = _mm256_set1_ps(sliceU), sv = _mm256_set1_ps(sliceV);
  const __m256i low = _mm256_set1_epi32(-1), right = _mm256_set1_epi32(t.across), bottom = _mm256_set1_epi32(t.down);
  const __m256i pitch = _mm256_set1_epi32(t.pitch), border = _mm256_set1_epi32(kBorder);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const int* near = reinterpret_cast<const int*>(t.near);
  for (int g = 0; g < groups; g += 8) {
    const __m256i iu = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(groupU + g), ru), su));
    const __m256i iv = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(groupV + g), rv), sv));
    const __m256i tu = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(iu, kTileShift), low), right);
    const __m256i tv = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(iv, kTileShift), low), bottom);
    const __m256i index =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(tv, border), pitch), _mm256_add_epi32(tu, border));
    const __m256i floor = _mm256_and_si256(_mm256_i32gather_epi32(near, index, 2), low16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g), _mm256_or_si256(floor, _mm256_slli_epi32(floor, 16)));
  }
}

// The lanes of each mask of eight, in order, to keep the lanes that pass in a list eight
// entries at a time (as many kept as pass) with no branch on the data.
struct LaneOrders {
  alignas(8) uint8_t lanes[256][8];
  constexpr LaneOrders() : lanes{} {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int b = 0; b < 8; ++b)
        if (m & (1 << b)) lanes[m][k++] = static_cast<uint8_t>(b);
    }
  }
};
constexpr LaneOrders kLaneOrders;

// Which of eight groups from `g` have a value not below their floor, one bit a group in order.
// The compares of all eight are packed down to one 32-bit lane a group (any lane set stays set:
// a saturated pack keeps every nonzero word nonzero), so that one mask serves eight groups.
template <bool kExact>
__attribute__((target("avx2"))) inline uint32_t PassingOfEight(const uint16_t* vals, const uint32_t* floors, int g) {
  __m256i lanes;
  if constexpr (kExact) {
    // Two groups a register, each one's floor in its half; the packs leave the groups in the
    // order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i fl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(floors + g));
    __m256i r[4];
    for (int i = 0; i < 4; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + (g + 2 * i) * 8));
      const __m256i floor = _mm256_permutevar8x32_epi32(fl, _mm256_setr_epi32(2 * i, 2 * i, 2 * i, 2 * i, 2 * i + 1,
                                                                               2 * i + 1, 2 * i + 1, 2 * i + 1));
      r[i] = _mm256_cmpeq_epi16(_mm256_max_epu16(v, floor), v);
    }
    const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi16(r[0], r[1]), _mm256_packs_epi16(r[2], r[3]));
    lanes = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  } else {
    // A group a register; the packs leave each group's low half in the first 128 bits and its
    // high half in the second.
    __m256i r[8];
    for (int i = 0; i < 8; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + (g + i) * 16));
      const __m256i floor = _mm256_set1_epi32(static_cast<int>(floors[g + i]));
      r[i] = _mm256_cmpeq_epi16(_mm256_max_epu16(v, floor), v);
    }
    const __m256i first = _mm256_packs_epi16(_mm256_packs_epi16(r[0], r[1]), _mm256_packs_epi16(r[2], r[3]));
    const __m256i second = _mm256_packs_epi16(_mm256_packs_epi16(r[4], r[5]), _mm256_packs_epi16(r[6], r[7]));
    lanes = _mm256_or_si256(_mm256_permute2x128_si256(first, second, 0x20),
                            _mm256_permute2x128_si256(first, second, 0x31));
  }
  const uint32_t fails = static_cast<uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(lanes, _mm256_setzero_si256()))));
  return ~fails & 0xFF;
}

// One row's groups met with the band's words. A group none of whose values reaches its floor is
// passed over (eight groups tested a step); of the others the pixels are made and the columns
// not below the floor (kExact: not below their pixel's value now, gathered) listed with them,
// then met one after another. The branches go by the groups that pass and by the list, not by
// each group and column, whose outcomes are noise to a branch predictor. `listAt` and
// `listColumn` hold room for every column of the row and eight more. Returns the columns done.
template <bool kExact>
__attribute__((target("avx2"))) int MeetGroups(const uint16_t* vals, const float* colU, const float* colV,
                                               float rowU, float rowV, float sliceU, float sliceV,
                                               const uint64_t* colTag, uint64_t rowTag, const uint32_t* floors,
                                               int groups, int n, uint64_t* words, uint16_t* values,
                                               int32_t* listAt, int32_t* listColumn) {
  const __m256 ru = _mm256_set1_ps(rowU), rv = _mm256_set1_ps(rowV);
  const __m256 su = _mm256_set1_ps(sliceU), sv = _mm256_set1_ps(sliceV);
  const __m256i size = _mm256_set1_epi32(n), last = _mm256_set1_epi32(n - 1), outside = _mm256_set1_epi32(n * n);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  int listed = 0;
  for (int g0 = 0; g0 < groups; g0 += 64) {
    const int g1 = std::min(groups, g0 + 64);
    uint64_t passing = 0;
    int g = g0;
    for (; g + 8 <= g1; g += 8) passing |= static_cast<uint64_t>(PassingOfEight<kExact>(vals, floors, g)) << (g - g0);
    // The rest: groups of eight two a step, each one's floor in its half of the register.
    const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (; kExact && g + 2 <= g1; g += 2) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + g * 8));
      const __m256i floor = _mm256_permutevar8x32_epi32(
          _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(floors + g))), halves);
      const uint32_t pass =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_max_epu16(v, floor), v)));
      passing |= (static_cast<uint64_t>((pass & 0xFFFF) != 0) | static_cast<uint64_t>(pass > 0xFFFF) << 1) << (g - g0);
    }
    for (; kExact && g < g1; ++g) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + g * 8));
      const __m128i floor = _mm_set1_epi32(static_cast<int>(floors[g]));
      const __m128i pass = _mm_cmpeq_epi16(_mm_max_epu16(v, floor), v);
      passing |= static_cast<uint64_t>(!_mm_testz_si128(pass, pass)) << (g - g0);
    }
    for (; !kExact && g < g1; ++g) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + g * 16));
      const __m256i floor = _mm256_set1_epi32(static_cast<int>(floors[g]));
      const __m256i pass = _mm256_cmpeq_epi16(_mm256_max_epu16(v, floor), v);
      passing |= static_cast<uint64_t>(!_mm256_testz_si256(pass, pass)) << (g - g0);
    }
    while (passing) {
      const int g = g0 + __builtin_ctzll(passing);
      passing &= passing - 1;
      const __m256i floor = _mm256_set1_epi32(static_cast<int>(floors[g] & 0xFFFF));
      for (int c = g * kGroup<kExact>; c < (g + 1) * kGroup<kExact>; c += 8) {
        // The pixels as PixelsOf makes them: a truncated coordinate outside [0, n) (one that is
        // no integer truncates to 0x80000000) is the spare word.
        const __m256i iu = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(colU + c), ru), su));
        const __m256i iv = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(colV + c), rv), sv));
        const __m256i inside = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(iu, last), iu),
                                                _mm256_cmpeq_epi32(_mm256_min_epu32(iv, last), iv));
        const __m256i p = _mm256_blendv_epi8(outside, _mm256_add_epi32(_mm256_mullo_epi32(iv, size), iu), inside);
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + c)));
        // kExact: only the columns not below their own pixel's value now (the floors are those
        // of many pixels, and old): few of them, as a ray's maximum rises.
        const __m256i least =
            kExact ? _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(values), p, 2), low16)
                   : floor;
        const uint32_t pass =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(least, v)))) & 0xFF;
        const __m256i order =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLaneOrders.lanes[pass])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(listAt + listed), _mm256_permutevar8x32_epi32(p, order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(listColumn + listed),
                            _mm256_add_epi32(order, _mm256_set1_epi32(c)));
        listed += __builtin_popcount(pass);
      }
    }
  }
  for (int j = 0; j < listed; ++j) {
    const int32_t c = listColumn[j], p = listAt[j];
    const uint64_t key = (static_cast<uint64_t>(vals[c]) << 48) | rowTag | colTag[c];
    const uint64_t word = std::max(key, words[p]);
    words[p] = word;
    values[p] = static_cast<uint16_t>(word >> 48);
  }
  return groups * kGroup<kExact>;
}

}  // namespace

void MeetRowsFloored(const BandWalk& w, bool exact) {
  const Frame& f = w.f;
  MipWorkspace::Band& band = w.band;
  const int n = f.size, s = f.stride, columns = w.columns;
  // The largest coordinate term of the band, for the rounding of the coordinates.
  auto largest = [](float m, float a, float b) {
    return std::abs(static_cast<double>(m)) * std::max(std::abs(static_cast<double>(a)), std::abs(static_cast<double>(b)));
  };
  const float dx0 = -f.px * f.scale, dx1 = (static_cast<float>((columns - 1) * s) - f.px) * f.scale;
  const float dy0 = (static_cast<float>(w.y0) - f.py) * f.scale, dy1 = (static_cast<float>(w.y1) - f.py) * f.scale;
  const float dz0 = (static_cast<float>(w.zFirst) - f.pz) * f.scale, dz1 = (static_cast<float>(w.zLast) - f.pz) * f.scale;
  const double magnitude =
      std::max(largest(f.m[0], dx0, dx1) + largest(f.m[3], dy0, dy1) + largest(f.m[6], dz0, dz1),
               largest(f.m[1], dx0, dx1) + largest(f.m[4], dy0, dy1) + largest(f.m[7], dz0, dz1)) +
      f.half;
  Tiles t{};
  t.n = n;
  t.across = (n + kTile - 1) >> kTileShift;
  t.down = t.across;
  t.pitch = t.across + 2 * kBorder + kRowSlack;
  const int group = exact ? kGroup<true> : kGroup<false>;
  t.reachU = (kTile - 1 + GroupSpan(f.m[0], magnitude, group)) / kTile;
  t.reachV = (kTile - 1 + GroupSpan(f.m[1], magnitude, group)) / kTile;
  t.stepU = std::signbit(f.m[0]) ? -1 : 1;
  t.stepV = std::signbit(f.m[1]) ? -1 : 1;
  const int groups = columns / group;
  if (t.reachU > kMostReach || t.reachV > kMostReach || groups == 0) return MeetRowByRow(w);

  // Every floor 0 but those of the tiles around the image; the values of the reached rows 0.
  const size_t tiles = static_cast<size_t>(t.down + 2 * kBorder) * t.pitch + kRowSlack;
  band.floorTile.assign(tiles, 0xFFFF);
  band.floorNear.assign(tiles, 0);
  t.floor = band.floorTile.data();
  t.near = band.floorNear.data();
  for (int tv = 0; tv < t.down; ++tv) std::fill_n(t.floor + t.Index(0, tv), t.across, uint16_t{0});
  uint16_t* values = band.value.get();
  std::fill(values + static_cast<size_t>(band.rowFirst) * n, values + static_cast<size_t>(band.rowEnd) * n, 0);
  // Each group's first column, in steps of eight groups.
  const int stepped = (groups + 7) / 8 * 8;
  band.groupU.assign(stepped, 0.0f);
  band.groupV.assign(stepped, 0.0f);
  band.groupFloor.assign(stepped, 0);
  for (int g = 0; g < groups; ++g) {
    band.groupU[g] = w.colU[g * group];
    band.groupV[g] = w.colV[g * group];
  }
  uint32_t* floors = band.groupFloor.data();
  // A row's listed columns and their pixels (room for a row and sixteen more, from Prepare).
  int32_t* listAt = band.listAt.data();
  int32_t* listColumn = band.carryAt.data();
  const int x1 = (columns - 1) * s;
  for (int yb = w.y0; yb < w.y1; yb += kFlooredBlockRows * s) {
    const int ybEnd = std::min(w.y1, yb + kFlooredBlockRows * s);
    const int ybLast = yb + (ybEnd - 1 - yb) / s * s;
    int nextLook = yb == w.y0 ? 1 : 0;  // nothing to look at before the first slice
    for (int z = w.zFirst, k = 0; z <= w.zLast; z += s, ++k) {
      if (w.Abandoned()) return;
      if (k == nextLook) {
        // The rows this block reaches until the next look.
        const int unseen = std::min(std::max(1, k / kLookRatio), kMostSlicesUnseen);
        const int zEnd = std::min(w.zLast, z + (unseen - 1) * s);
        int first, end;
        if (RowsReached(f, x1, yb, ybLast, z, zEnd, &first, &end))
          Refresh(t, values, band.rowFirst, band.rowEnd, first, end);
        nextLook = k + unseen;
      }
      w.EachRow(yb, ybEnd, z, exact, [&](const uint16_t* vals, float rowU, float rowV, float sliceU, float sliceV,
                                         uint64_t rowTag) {
        GroupFloors(t, band.groupU.data(), band.groupV.data(), rowU, rowV, sliceU, sliceV, groups, floors);
        (exact ? MeetGroups<true> : MeetGroups<false>)(vals, w.colU, w.colV, rowU, rowV, sliceU, sliceV, w.colTag,
                                                       rowTag, floors, groups, n, w.words, values, listAt,
                                                       listColumn);
        w.MeetRest(vals, groups * group, rowU, rowV, sliceU, sliceV, rowTag);
      });
    }
  }
}

}  // namespace volmira::mip
#endif
