// The axis views: a view along x puts a row of voxels on one pixel, a view along y or z (or
// any whose rows lie on one image row) puts consecutive voxels on consecutive pixels. These
// keep values and sources apart and meet the image with vector shortcuts: row maxima, column
// maxima over the rows or slices that share their pixels, and runs compared eight at a time.
#include <algorithm>

#include "viewer/render/mip_rows.h"

namespace volmira::mip {

namespace {

// Whether a value met at row y replaces the pixel's current one. Slices are the outer walk of
// a band, so an equal value met later comes from a later slice; it still comes first in the
// order row, slice, column when its row is smaller.
inline bool Replaces(uint16_t value, uint16_t current, int y, const uint16_t* source) {
  return value > current || (value == current && value != 0 && y < source[1]);
}

inline void Store(uint16_t* value, uint16_t* source, int32_t p, uint16_t v, int x, int y, int z) {
  value[p] = v;
  uint16_t* s = source + 3 * static_cast<size_t>(p);
  s[0] = static_cast<uint16_t>(x);
  s[1] = static_cast<uint16_t>(y);
  s[2] = static_cast<uint16_t>(z);
}


// Largest value of a row and the first column holding it.
inline uint16_t RowMaximum(const uint16_t* v, int count, int* at) {
  int i = 0;
  uint16_t best = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  if (count >= 8) {
    __m128i m = _mm_set1_epi16(static_cast<short>(0x8000));  // 0 after the flip
    for (; i + 8 <= count; i += 8)
      m = _mm_max_epi16(m, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)), flip));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    best = static_cast<uint16_t>(_mm_cvtsi128_si32(m) ^ 0x8000);
  }
#endif
  for (int k = i; k < count; ++k) best = std::max(best, v[k]);
  *at = 0;
  if (best == 0) return best;
  int k = 0;
#if defined(__SSE2__)
  // The first column holding it, eight a step: a scan one by one costs more than the maximum.
  const __m128i want = _mm_set1_epi16(static_cast<short>(best));
  for (; k + 8 <= count; k += 8) {
    const int mask =
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)), want));
    if (mask) {
      *at = k + (__builtin_ctz(mask) >> 1);
      return best;
    }
  }
#endif
  for (; k < count; ++k)
    if (v[k] == best) {
      *at = k;
      break;
    }
  return best;
}

// RowMaximum over v[0], v[2], ... v[2 * (count - 1)], read in place: plain voxels at the stride.
inline uint16_t EvenRowMaximum(const uint16_t* v, int count, int* at) {
  int i = 0;
  uint16_t best = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i even = _mm_set1_epi32(0xFFFF);  // odd entries read as 0, which never wins
  // The sixteen entries a step reads must lie inside the row (2 * count - 1 of them).
  if (2 * count - 1 >= 16) {
    __m128i m = flip;  // 0 after the flip
    for (; 2 * i + 16 <= 2 * count - 1; i += 8) {
      const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 2 * i)), even);
      const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 2 * i + 8)), even);
      m = _mm_max_epi16(m, _mm_max_epi16(_mm_xor_si128(a, flip), _mm_xor_si128(b, flip)));
    }
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    best = static_cast<uint16_t>(_mm_cvtsi128_si32(m) ^ 0x8000);
  }
#endif
  for (int k = i; k < count; ++k) best = std::max(best, v[2 * k]);
  *at = 0;
  if (best == 0) return best;
  int k = 0;
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi16(static_cast<short>(best));
  for (; 2 * k + 16 <= 2 * count - 1; k += 8) {
    // Entry 2j sits in bytes 4j and 4j + 1 of a load: the mask keeps those.
    const int a = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 2 * k)), want)) & 0x3333;
    const int b = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 2 * k + 8)), want)) & 0x3333;
    const int mask = a | (b << 16);
    if (mask) {
      *at = k + (__builtin_ctz(mask) >> 2);
      return best;
    }
  }
#endif
  for (; k < count; ++k)
    if (v[2 * k] == best) {
      *at = k;
      break;
    }
  return best;
}

// Truncated u of every column of a row (values between -1 and 0 truncate to 0).
inline void ColumnsU(const float* colU, float rowU, float sliceU, int count, int32_t* iu) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 a = _mm_set1_ps(rowU), c = _mm_set1_ps(sliceU);
  for (; i + 4 <= count; i += 4) {
    const __m128 u = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(colU + i), a), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iu + i), _mm_cvttps_epi32(u));
  }
#endif
  for (; i < count; ++i) iu[i] = static_cast<int32_t>(Coord(colU[i], rowU, sliceU));
}

// Whether the inside columns i0..i1 (0 <= u < n) of a row land on consecutive pixels, rising
// or (descending) falling.
inline bool ContiguousRun(const int32_t* iu, int count, int n, bool descending, int* i0, int* i1) {
  int a = 0, b = count - 1;
  while (a <= b && (iu[a] < 0 || iu[a] >= n)) ++a;
  while (b >= a && (iu[b] < 0 || iu[b] >= n)) --b;
  if (a > b) {
    *i0 = 0;
    *i1 = -1;
    return true;
  }
  int32_t bad = 0;
  if (descending) {
    const int32_t base = iu[a] + a;
    for (int i = a; i <= b; ++i) bad |= iu[i] + i - base;
  } else {
    const int32_t base = iu[a] - a;
    for (int i = a; i <= b; ++i) bad |= iu[i] - i - base;
  }
  *i0 = a;
  *i1 = b;
  return bad == 0;
}

// Keeps per column the largest value met so far and the first tag (row or slice) holding it;
// column i is vals[Step * i] (at the stride the voxels are read in place, every second one).
template <int Step>
inline void KeepColumnMaxima(const uint16_t* vals, int count, int y, uint16_t* best, uint16_t* row) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i yv = _mm_set1_epi16(static_cast<short>(y));
  // At the stride the sixteen entries read must lie inside the row (2 * count - 1 of them).
  for (; Step == 1 ? i + 8 <= count : 2 * i + 16 <= 2 * count - 1; i += 8) {
    __m128i v;
    if constexpr (Step == 1) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + i));
    } else {
      // Even lanes of sixteen voxels: sign-extended from 16 bits, they pack back unchanged.
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + 2 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + 2 * i + 8));
      v = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    }
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(best + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i gt = _mm_cmpgt_epi16(_mm_xor_si128(v, flip), _mm_xor_si128(b, flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(best + i), _mm_or_si128(_mm_and_si128(gt, v), _mm_andnot_si128(gt, b)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_or_si128(_mm_and_si128(gt, yv), _mm_andnot_si128(gt, r)));
  }
#endif
  for (; i < count; ++i)
    if (vals[Step * i] > best[i]) {
      best[i] = vals[Step * i];
      row[i] = static_cast<uint16_t>(y);
    }
}

// KeepColumnMaxima over one row of voxels as the projection meets them; plain voxels at the
// stride are read in place rather than gathered into the band's scratch row first.
inline void KeepRowMaxima(const Frame& f, const MipVolume& vol, MipWorkspace::Band& band, int z, int y,
                          uint64_t rowIndex, int columns, uint16_t* gained, int tag, uint16_t* best,
                          uint16_t* row) {
  if (f.plain && f.stride == 2) {
    const uint16_t* vox = vol.voxels + rowIndex;
    if (y + 4 < f.height) PrefetchRow(vox + 4 * static_cast<size_t>(f.width), f.width);
    KeepColumnMaxima<2>(vox, columns, tag, best, row);
    return;
  }
  KeepColumnMaxima<1>(RowValues(f, vol, band, z, y, rowIndex, columns, gained), columns, tag, best, row);
}

// Columns i0..i1 onto pixels base + i: compare eight at a time and visit only the lanes that
// may win. Each column's row and slice are `row` and `slice`, or per column from `rows` or
// `slices` (as KeepColumnMaxima kept them) when given; column i is voxel xFirst + xStep * i.
inline void ScatterRun(const uint16_t* vals, int i0, int i1, int32_t base, uint16_t* img,
                       uint16_t* src, int row, int slice, const uint16_t* rows, const uint16_t* slices,
                       int xFirst, int xStep) {
  auto rowOf = [&](int k) { return rows ? rows[k] : row; };
  auto sliceOf = [&](int k) { return slices ? slices[k] : slice; };
  int i = i0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= i1 + 1; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(img + base + i));
    const __m128i gt = _mm_cmpgt_epi16(_mm_xor_si128(v, flip), _mm_xor_si128(c, flip));
    const __m128i eq = _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, c));
    int mask = _mm_movemask_epi8(_mm_or_si128(gt, eq));
    while (mask) {
      const int lane = __builtin_ctz(mask) >> 1;
      mask &= ~(3 << (2 * lane));
      const int k = i + lane;
      const int32_t p = base + k;
      if (Replaces(vals[k], img[p], rowOf(k), src + 3 * static_cast<size_t>(p)))
        Store(img, src, p, vals[k], xFirst + xStep * k, rowOf(k), sliceOf(k));
    }
  }
#endif
  for (; i <= i1; ++i) {
    const int32_t p = base + i;
    if (Replaces(vals[i], img[p], rowOf(i), src + 3 * static_cast<size_t>(p)))
      Store(img, src, p, vals[i], xFirst + xStep * i, rowOf(i), sliceOf(i));
  }
}

// A run of columns i0..i1 that lands on consecutive pixels: `at` is the pixel of column i0 and
// the run rises, or falls when `descending`. A falling run is met reversed, so that the pixels
// rise; per-column tags are reversed with it. `scratch` holds 3 * (i1 - i0 + 1) entries.
inline void ScatterContiguous(const uint16_t* vals, int i0, int i1, int32_t at, bool descending,
                              int stride, uint16_t* img, uint16_t* src, int row, int slice,
                              const uint16_t* rows, const uint16_t* slices, uint16_t* scratch) {
  if (i1 < i0) return;
  if (!descending) {
    ScatterRun(vals, i0, i1, at - i0, img, src, row, slice, rows, slices, 0, stride);
    return;
  }
  const int count = i1 - i0 + 1;
  uint16_t* rv = scratch;
  uint16_t* rr = rows ? scratch + count : nullptr;
  uint16_t* rs = slices ? scratch + 2 * count : nullptr;
  for (int j = 0; j < count; ++j) {
    rv[j] = vals[i1 - j];
    if (rr) rr[j] = rows[i1 - j];
    if (rs) rs[j] = slices[i1 - j];
  }
  // Entry j is column i1 - j, on pixel at - (i1 - j - i0).
  ScatterRun(rv, 0, count - 1, at - (i1 - i0), img, src, row, slice, rr, rs, i1 * stride, -stride);
}

}  // namespace

void ProjectAxisView(const BandWalk& w) {
  const Frame& f = w.f;
  const MipVolume& vol = w.job.volume;
  MipWorkspace::Band& band = w.band;
  const int n = f.size, s = f.stride, columns = w.columns, y0 = w.y0, y1 = w.y1;
  const int zFirst = w.zFirst, zLast = w.zLast;
  const int bandRows = (y1 - y0 + s - 1) / s;
  const float* colU = w.colU;
  const float* colV = w.colV;
  int32_t* pix = w.pix;
  uint16_t* gained = w.gained;
  uint16_t* img = w.img;
  uint16_t* src = w.src;
  const bool sliceFree = w.sliceFree, rowFree = w.rowFree;
  const uint64_t sliceSize = w.sliceSize;
  if (sliceFree && f.maybeContiguous && !f.trimPass) {
    // Every slice of a row lands on the same pixels (a view along z): keep, per row of the
    // band and column, the maximum over the slices with its first slice, reading the voxels
    // in address order, then meet the image once per row.
    const size_t cells = static_cast<size_t>(bandRows) * columns;
    if (band.stackBest.size() < cells) {
      band.stackBest.assign(cells, 0);
      band.stackSlice.assign(cells, 0);
    }
    uint16_t* best = band.stackBest.data();
    uint16_t* bestSlice = band.stackSlice.data();
    std::fill(best, best + cells, 0);
    std::fill(bestSlice, bestSlice + cells, 0);
    for (int z = zFirst; z <= zLast; z += s) {
      if (w.Abandoned()) return;
      for (int y = y0, k = 0; y < y1; y += s, ++k) {
        const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
        KeepRowMaxima(f, vol, band, z, y, rowIndex, columns, gained, z,
                      best + static_cast<size_t>(k) * columns, bestSlice + static_cast<size_t>(k) * columns);
      }
    }
    const float dz = (static_cast<float>(zFirst) - f.pz) * f.scale;
    const float sliceU = f.m[6] * dz + f.half, sliceV = f.m[7] * dz + f.half;
    for (int y = y0, k = 0; y < y1; y += s, ++k) {
      const float dy = (static_cast<float>(y) - f.py) * f.scale;
      const float rowU = f.m[3] * dy, rowV = f.m[4] * dy;
      const int32_t iv = static_cast<int32_t>(Coord(colV[0], rowV, sliceV));
      if (iv < 0 || iv >= n) continue;
      const uint16_t* rowBest = best + static_cast<size_t>(k) * columns;
      const uint16_t* rowSlice = bestSlice + static_cast<size_t>(k) * columns;
      int i0, i1;
      ColumnsU(colU, rowU, sliceU, columns, pix);
      if (ContiguousRun(pix, columns, n, f.descending, &i0, &i1)) {
        if (i1 >= i0)
          ScatterContiguous(rowBest, i0, i1, iv * n + pix[i0], f.descending, s, img, src, y, 0, nullptr,
                            rowSlice, band.reversed.data());
      } else {
        for (int i = 0; i < columns; ++i) {
          if (pix[i] < 0 || pix[i] >= n) continue;
          const int32_t p = iv * n + pix[i];
          // Two columns of this row on one pixel (at -1 < u < 1 both truncate to 0): their
          // maxima come from any slices, so an equal value also takes the smaller slice.
          const uint16_t* at = src + 3 * static_cast<size_t>(p);
          if (Replaces(rowBest[i], img[p], y, at) ||
              (rowBest[i] == img[p] && rowBest[i] != 0 && y == at[1] && rowSlice[i] < at[2]))
            Store(img, src, p, rowBest[i], i * s, y, rowSlice[i]);
        }
      }
    }
    return;
  }
  for (int z = zFirst; z <= zLast; z += s) {
    if (!f.trimPass && w.Abandoned()) return;
    const float dz = (static_cast<float>(z) - f.pz) * f.scale;
    const float sliceU = f.m[6] * dz + f.half;
    const float sliceV = f.m[7] * dz + f.half;
    if (rowFree && f.maybeContiguous && !f.trimPass) {
      // Every row of the slice lands on the same pixels (a view along y): keep the band's
      // column maxima with their first rows, then meet the image once per slice.
      const float dy = (static_cast<float>(y0) - f.py) * f.scale;
      const float rowU = f.m[3] * dy, rowV = f.m[4] * dy;
      const int32_t iv = static_cast<int32_t>(Coord(colV[0], rowV, sliceV));
      if (iv < 0 || iv >= n) continue;
      uint16_t* best = band.columnBest.data();
      uint16_t* bestRow = band.columnRow.data();
      std::fill(best, best + columns, 0);
      std::fill(bestRow, bestRow + columns, 0);
      for (int y = y0; y < y1; y += s) {
        const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
        KeepRowMaxima(f, vol, band, z, y, rowIndex, columns, gained, y, best, bestRow);
      }
      int i0, i1;
      ColumnsU(colU, rowU, sliceU, columns, pix);
      if (ContiguousRun(pix, columns, n, f.descending, &i0, &i1)) {
        if (i1 >= i0)
          ScatterContiguous(best, i0, i1, iv * n + pix[i0], f.descending, s, img, src, 0, z, bestRow,
                            nullptr, band.reversed.data());
      } else {
        for (int i = 0; i < columns; ++i) {
          if (pix[i] < 0 || pix[i] >= n) continue;
          const int32_t p = iv * n + pix[i];
          if (Replaces(best[i], img[p], bestRow[i], src + 3 * static_cast<size_t>(p)))
            Store(img, src, p, best[i], i * s, bestRow[i], z);
        }
      }
      continue;
    }
    for (int y = y0; y < y1; y += s) {
      const float dy = (static_cast<float>(y) - f.py) * f.scale;
      const float rowU = f.m[3] * dy;
      const float rowV = f.m[4] * dy;
      const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;

      if (f.onePixelPerRow) {
        const int32_t p = PixelOf(Coord(colU[0], rowU, sliceU), Coord(colV[0], rowV, sliceV), n);
        if (p < 0) continue;
        if (f.trimPass && (f.lasso[p] & 1)) {
          uint8_t* label = vol.trimMask + rowIndex;
          for (int x = 0; x < f.width; ++x)
            if (label[x] + 1 >= f.trimState) label[x] = static_cast<uint8_t>(f.trimState);
        }
        int at = 0;
        uint16_t best;
        if (f.plain && s == 2) {
          const uint16_t* vox = vol.voxels + rowIndex;
          if (y + 4 < f.height) PrefetchRow(vox + 4 * static_cast<size_t>(f.width), f.width);
          best = EvenRowMaximum(vox, columns, &at);
        } else {
          best = RowMaximum(RowValues(f, vol, band, z, y, rowIndex, columns, gained), columns, &at);
        }
        if (Replaces(best, img[p], y, src + 3 * static_cast<size_t>(p)))
          Store(img, src, p, best, at * s, y, z);
        continue;
      }

      if (f.maybeContiguous && !f.trimPass) {
        // One image row (m1 = 0): only u varies along the row.
        const int32_t iv = static_cast<int32_t>(Coord(colV[0], rowV, sliceV));
        if (iv < 0 || iv >= n) continue;
        const uint16_t* vals = RowValues(f, vol, band, z, y, rowIndex, columns, gained);
        int32_t* run = nullptr;  // i0, i1, pixel of column i0, contiguous
        bool known = false;
        if (sliceFree) {
          run = band.runs.data() + 4 * static_cast<size_t>((y - y0) / s);
          known = z != zFirst;
        } else if (rowFree) {
          run = band.runs.data();
          known = y != y0;
        }
        int32_t local[4];
        if (!run) run = local;
        if (!known) {
          int i0, i1;
          ColumnsU(colU, rowU, sliceU, columns, pix);
          run[3] = ContiguousRun(pix, columns, n, f.descending, &i0, &i1) ? 1 : 0;
          run[0] = i0;
          run[1] = i1;
          run[2] = i1 >= i0 ? pix[i0] : 0;
        }
        if (run[3]) {
          ScatterContiguous(vals, run[0], run[1], iv * n + run[2], f.descending, s, img, src, y, z,
                            nullptr, nullptr, band.reversed.data());
        } else {
          ColumnsU(colU, rowU, sliceU, columns, pix);
          for (int i = 0; i < columns; ++i) {
            if (pix[i] < 0 || pix[i] >= n) continue;
            const int32_t p = iv * n + pix[i];
            if (Replaces(vals[i], img[p], y, src + 3 * static_cast<size_t>(p))) Store(img, src, p, vals[i], i * s, y, z);
          }
        }
        continue;
      }
    }
  }
}

}  // namespace volmira::mip
