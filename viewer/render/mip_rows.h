// What the projection's ways of meeting a band share: the render's fixed terms, a row's values
// as the projection meets them, its pixels and packed words, and the walk of one band.
//
// A turned view meets each band's image through packed words (MipWorkspace::Band::source):
// every path of the path choice makes the same words for the same voxels and keeps the largest
// per pixel, so the order in which a path meets them is its own. Each path lives in a file of
// its own (mip_path_*.cpp) and is a loop over the band built from the pieces here.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "viewer/render/mip_projection.h"

namespace volmira::mip {

// Rows of a band that a turned view meets with the band's words together (their values need a
// row of scratch each).
constexpr int kMetRows = 4;
// Rows of a band that the carried path walks through every slice before the next rows (a word
// carried per row and column).
constexpr int kCarriedBlockRows = 16;
// Rows of a band walked through every slice before the next rows: the pixels they reach
// then stay in the cache between slices.
constexpr int kTurnedBlockRows = 32;

// Everything of one render that does not change from voxel to voxel.
struct Frame {
  int width, height, depth, size;
  int stride;
  float scale;
  float m[9];
  float px, py, pz;
  float half;  // N * 0.5
  int zFirst, zLast;  // slab, inclusive (surface window off)
  bool surfaceWindow;
  int windowLow, windowHigh;
  int depthGainMode;
  const float* depthGain;
  const float* diffGain;
  bool filterLabels;
  uint16_t showLevel;
  bool showInverted;
  bool trimPass;
  uint16_t trimState;
  const uint16_t* lasso;
  const uint16_t* surface;
  bool plain;  // values are the voxels themselves
  bool onePixelPerRow;  // a row of voxels lands on one pixel (view along x)
  bool maybeContiguous;  // a row of voxels may land on consecutive pixels of one image row
  bool descending;       // ... in falling order (the view turned half round about y)
  MipPath path;          // how a turned view meets the band's words
  int level;             // 2: AVX-512, 1: AVX2, 0: the SSE2 baseline, for the work all paths share
};

Frame MakeFrame(const MipJob& job, int state);

// One coordinate of the projection, grouped as (m0*dx + m3*dy) + (m6*dz + N/2).
inline float Coord(float columnTerm, float rowTerm, float sliceTerm) {
  return (columnTerm + rowTerm) + sliceTerm;
}

inline int32_t PixelOf(float u, float v, int n) {
  const int32_t iu = static_cast<int32_t>(u);
  const int32_t iv = static_cast<int32_t>(v);
  // Values between -1 and 0 truncate to 0 and count as inside.
  if (iu < 0 || iu >= n || iv < 0 || iv >= n) return -1;
  return iv * n + iu;
}

// Beyond this a coordinate of the projection is no view at all (a pivot or matrix from far
// outside any): single precision no longer places a voxel within a pixel there, and twice it
// no longer fits the integers the coordinates are truncated to.
constexpr double kCoordinateLimit = double(1 << 30);

// The image rows that a block of voxels can reach: the projection is affine, so its extremes
// lie at the corners; two rows of margin cover the rounding of single precision. False when
// the block reaches no pixel for certain (a few pixels of slack for that rounding), or when a
// coordinate could pass kCoordinateLimit or is no number: nothing is drawn then, so that no
// pivot or matrix makes a row or pixel outside the image.
bool RowsReached(const Frame& f, int x1, int y0, int y1, int z0, int z1, int* first, int* end);

// The rows met at the stride are every second one, which the hardware's stream does not
// follow (it fetches the rows between them instead): the row after next is asked for by hand.
template <typename T>
inline void PrefetchRow(const T* row, int count) {
#if defined(__SSE2__)
  const char* p = reinterpret_cast<const char*>(row);
  for (size_t b = 0; b < sizeof(T) * static_cast<size_t>(count); b += 64) _mm_prefetch(p + b, _MM_HINT_T0);
#else
  (void)row;
  (void)count;
#endif
}

// Gained, filtered values of one row of voxels at the stride; 0 for a voxel that fails a test
// (a value of 0 never changes a pixel, so it is the same as skipping the voxel). The table
// look-ups come first, one factor pair per column; a failed test makes the second factor 0.
// Then value = sat(float(sat(float(voxel) * depth factor)) * second factor) for the row, which
// equals the two gains applied in turn (a factor of 1 changes nothing).
void GainRow(const Frame& f, const MipVolume& vol, MipWorkspace::Band& band, int z, int y,
             uint64_t rowIndex, int columns, uint16_t* out);

// The values of one row of voxels at the stride as the projection meets them: the voxels
// themselves when nothing gains or filters them (every second one at the stride).
// `gained` and `sampled` hold a row each (the band's first by default).
inline const uint16_t* RowValues(const Frame& f, const MipVolume& vol, MipWorkspace::Band& band, int z,
                                 int y, uint64_t rowIndex, int columns, uint16_t* gained,
                                 uint16_t* sampled = nullptr) {
  const uint16_t* vox = vol.voxels + rowIndex;
  if (!f.plain) {
    GainRow(f, vol, band, z, y, rowIndex, columns, gained);
    return gained;
  }
  if (f.stride == 1) return vox;
  if (!sampled) sampled = band.sampled.data();
  if (y + 4 < f.height) PrefetchRow(vox + 4 * static_cast<size_t>(f.width), f.width);
  int i = 0;
#if defined(__SSE2__)
  // Even lanes of sixteen voxels: sign-extended from 16 bits, they pack back unchanged.
  for (; 2 * i + 16 <= 2 * columns - 1; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vox + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vox + 2 * i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sampled + i),
                     _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                     _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
  }
#endif
  for (; i < columns; ++i) sampled[i] = vox[2 * i];
  return sampled;
}

// Entry (label << 8) | difference byte: the difference gain when the label passes the
// filter, else 0.
void BuildLabelDiffTable(const Frame& f, std::vector<float>& table);

// The packed word of a voxel: its value on top, then its row, slice and column inverted, so
// that of two words the larger is the voxel that wins the pixel (the larger value; of equal
// values the first in the order row, slice, column), whatever order they are met in.
inline uint64_t RowSliceTag(int y, int z) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(~y)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(~z)) << 16);
}
inline uint64_t ColumnTag(int x) { return static_cast<uint16_t>(~x); }

#if defined(__x86_64__)
// The pixels of eight columns a step (the spare word n * n for a column outside). Returns the
// columns done. A copy in each file that calls it, so that the compiler sees what it keeps.
static inline __attribute__((target("avx2"))) int PixelsOfAvx2(const float* colU, const float* colV, float rowU,
                                                float rowV, float sliceU, float sliceV, int count,
                                                int n, int32_t* out) {
  const __m256 ru = _mm256_set1_ps(rowU), rv = _mm256_set1_ps(rowV);
  const __m256 su = _mm256_set1_ps(sliceU), sv = _mm256_set1_ps(sliceV);
  const __m256i nv = _mm256_set1_epi32(n), minus1 = _mm256_set1_epi32(-1);
  const __m256i outside = _mm256_set1_epi32(n * n);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i iu = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(colU + i), ru), su));
    const __m256i iv = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(colV + i), rv), sv));
    const __m256i ok = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(nv, iu), _mm256_cmpgt_epi32(iu, minus1)),
        _mm256_and_si256(_mm256_cmpgt_epi32(nv, iv), _mm256_cmpgt_epi32(iv, minus1)));
    const __m256i p = _mm256_add_epi32(_mm256_mullo_epi32(iv, nv), iu);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(outside, p, ok));
  }
  return i;
}
#endif


#if defined(__x86_64__)
// The words of eight columns built four at a time, then met one by one. Returns the columns
// done. A copy in each file that calls it, likewise.
static inline __attribute__((target("avx2"))) int ScatterWordsAvx2(const uint16_t* vals, const int32_t* pix,
                                                    const uint64_t* colTag, uint64_t rowTag,
                                                    int count, uint64_t* words) {
  const __m256i row = _mm256_set1_epi64x(static_cast<long long>(rowTag));
  alignas(32) uint64_t key[8];
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals + i));
    const __m256i lo = _mm256_slli_epi64(_mm256_cvtepu16_epi64(v), 48);
    const __m256i hi = _mm256_slli_epi64(_mm256_cvtepu16_epi64(_mm_srli_si128(v, 8)), 48);
    const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colTag + i));
    const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colTag + i + 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(key), _mm256_or_si256(lo, _mm256_or_si256(t0, row)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(key + 4), _mm256_or_si256(hi, _mm256_or_si256(t1, row)));
    // Even columns first: neighbours often share a pixel, and a load just behind the store to
    // its word waits on it.
    const int32_t* p = pix + i;
    for (int k : {0, 2, 4, 6, 1, 3, 5, 7}) {
      uint64_t& w = words[p[k]];
      w = key[k] > w ? key[k] : w;
    }
  }
  return i;
}
#endif



// The pixel of every column of a row, n * n (the spare word) for a column outside the image.
inline void PixelsOf(const float* colU, const float* colV, float rowU, float rowV, float sliceU,
                     float sliceV, int count, int n, int32_t* out, int level) {
  int i = 0;
#if defined(__x86_64__)
  if (level >= 1) i = PixelsOfAvx2(colU, colV, rowU, rowV, sliceU, sliceV, count, n, out);
#endif
  for (; i < count; ++i) {
    const int32_t p = PixelOf(Coord(colU[i], rowU, sliceU), Coord(colV[i], rowV, sliceV), n);
    out[i] = p < 0 ? n * n : p;
  }
}

// Meets words with the band's image, one after another.
inline void MeetWords(const int32_t* at, const uint64_t* key, int count, uint64_t* words) {
  for (int i = 0; i < count; ++i) {
    uint64_t& w = words[at[i]];
    w = key[i] > w ? key[i] : w;
  }
}

// Whether rows `apart` sampled rows from each other always land on different pixels: their
// lines in the image lie at least 4 pixels apart across the row's direction, more than any
// pixel's cell spans (the cells at 0 reach from -1 to 1, as truncation makes them) with room
// for the rounding of the coordinates.
bool RowsApart(const Frame& f, int apart);

// Meets a row's values with the band's words: no branch on the data, each a compare and a
// conditional move.
inline void ScatterWords(const uint16_t* vals, const int32_t* pix, const uint64_t* colTag,
                         uint64_t rowTag, int count, uint64_t* words, int level) {
  int i = 0;
#if defined(__x86_64__)
  if (level >= 1) i = ScatterWordsAvx2(vals, pix, colTag, rowTag, count, words);
#endif
  for (; i < count; ++i) {
    const uint64_t key = (static_cast<uint64_t>(vals[i]) << 48) | rowTag | colTag[i];
    uint64_t& w = words[pix[i]];
    w = key > w ? key : w;
  }
}

// One band of a render as its rows are met: the frame, the band's slabs of rows and slices,
// the per-column terms and the scratch rows, the band's image.
struct BandWalk {
  const Frame& f;
  const MipJob& job;
  MipWorkspace::Band& band;
  int y0, y1;             // the band's rows
  int zFirst, zLast;      // the slices met, inclusive
  int columns;            // sampled columns of a row
  uint64_t sliceSize;     // voxels a slice
  const float* colU;      // m0 * dx per sampled column
  const float* colV;      // m1 * dx
  const uint64_t* colTag;  // the packed word's inverted column
  int32_t* pix;           // a row of pixels
  uint16_t* gained;       // kMetRows rows of gained values
  uint16_t* sampled;      // kMetRows rows of sampled voxels
  uint64_t* words;        // the band's packed words (a turned view)
  uint16_t* img;          // the band's values and sources (the axis views)
  uint16_t* src;
  bool sliceFree, rowFree;  // every slice (row) of a row (slice) lands on the same pixels

  // Whether the refinement is given up for a held mouse button (then marked so).
  bool Abandoned() const {
    std::atomic_ref<int32_t> state(*job.renderState);
    if (state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld && job.buttonHeld()) {
      state.store(5);
      return true;
    }
    return false;
  }
  uint64_t RowIndex(int z, int y) const {
    return static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
  }
  // The slice's and the row's terms of the coordinates.
  void SliceTerms(int z, float* u, float* v) const {
    const float dz = (static_cast<float>(z) - f.pz) * f.scale;
    *u = f.m[6] * dz + f.half;
    *v = f.m[7] * dz + f.half;
  }
  void RowTerms(int y, float* u, float* v) const {
    const float dy = (static_cast<float>(y) - f.py) * f.scale;
    *u = f.m[3] * dy;
    *v = f.m[4] * dy;
  }
  const uint16_t* Values(int z, int y, uint16_t* gainedRow, uint16_t* sampledRow = nullptr) const {
    return RowValues(f, job.volume, band, z, y, RowIndex(z, y), columns, gainedRow, sampledRow);
  }
  // Asks for the voxels of the row met eight rows after row y of slice z, in a walk of rows
  // [yb, ybEnd) through the slices. A block of rows is a short run of the volume a slice, a
  // slice apart from the next run, which the hardware's stream does not foresee.
  void PrefetchAhead(int yb, int ybEnd, int z, int y) const {
    const int ahead = y + 8 * f.stride;
    if (ahead < ybEnd)
      PrefetchRow(job.volume.voxels + RowIndex(z, ahead), f.width);
    else if (z + f.stride <= zLast)
      PrefetchRow(job.volume.voxels + RowIndex(z + f.stride, std::min(yb + (ahead - ybEnd), ybEnd - 1)), f.width);
  }
  // Rows [yb, ybEnd) of slice z at the stride, each handed to `meet` with its values, its
  // coordinate terms and its packed word's tag, after the slice's terms; `ahead`: each row asks
  // for the voxels of the row eight on.
  template <typename Meet>
  void EachRow(int yb, int ybEnd, int z, bool ahead, Meet&& meet) const {
    float sliceU, sliceV;
    SliceTerms(z, &sliceU, &sliceV);
    for (int y = yb; y < ybEnd; y += f.stride) {
      float rowU, rowV;
      RowTerms(y, &rowU, &rowV);
      if (ahead) PrefetchAhead(yb, ybEnd, z, y);
      meet(Values(z, y, gained), rowU, rowV, sliceU, sliceV, RowSliceTag(y, z));
    }
  }
  // Columns `done` on of a row, which a path's vector steps left, met one by one.
  void MeetRest(const uint16_t* vals, int done, float rowU, float rowV, float sliceU, float sliceV,
                uint64_t rowTag) const {
    if (done >= columns) return;
    PixelsOf(colU + done, colV + done, rowU, rowV, sliceU, sliceV, columns - done, f.size, pix, f.level);
    ScatterWords(vals + done, pix, colTag + done, rowTag, columns - done, words, f.level);
  }
};

// The ways of a turned view, one a file: each meets every voxel of the band with its words.
void MeetRowByRow(const BandWalk& w);  // the SSE2 and AVX2 paths, and the trim pass
#if defined(__x86_64__)
void MeetRowsAvx512(const BandWalk& w, bool readBack);  // sixteen columns a step
void MeetRowsGathered(const BandWalk& w);               // rows side by side, gathered and scattered
void MeetRowsCarried(const BandWalk& w);                // words carried through the slices
void MeetRowsFloored(const BandWalk& w, bool exact);    // AVX2, skipping what cannot win
#endif

// The axis views (along x, y or z, and the views whose rows lie on one image row), which keep
// values and sources apart for their shortcuts.
void ProjectAxisView(const BandWalk& w);

}  // namespace volmira::mip
