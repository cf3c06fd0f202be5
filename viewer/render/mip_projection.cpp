#include "viewer/render/mip_projection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "viewer/data/volume_data_set.h"
#include "controls/worker_slots.h"
#include "platform/memory.h"

namespace volmira {

MipVolume MipVolumeOf(VolumeDataSet& data) {
  MipVolume v;
  v.voxels = data.ShownVoxels();
  v.diffPercent = data.hasPartner ? data.diffPercent.get() : nullptr;
  v.trimMask = data.trimMask.get();
  v.surfaceWindow = data.surfaceWindow;
  v.depthTop = data.depthTop;
  v.depthBottom = data.depthBottom;
  v.slabTopDepth = data.slabTopDepth;
  v.slabBottomDepth = data.slabBottomDepth;
  return v;
}

namespace {
// Rows of a band that a turned view meets with the band's words together (their values need a
// row of scratch each).
constexpr int kMetRows = 4;
// Rows of a band that the carried path walks through every slice before the next rows (a word
// carried per row and column).
constexpr int kCarriedBlockRows = 16;
}  // namespace

void MipWorkspace::Band::LazyBuffer::Reserve(size_t count) {
  if (size >= count) return;
  data.reset(static_cast<uint16_t*>(std::malloc(count * sizeof(uint16_t))));
  size = data ? count : 0;
  if (!data) throw std::bad_alloc();
  // Zeros whose pages are made only where a band writes (calloc clears memory it reuses).
  platform::ZeroPages(data.get(), count * sizeof(uint16_t));
}

void MipWorkspace::Prepare(int bands, int mipSize, int width) {
  const size_t pixels = static_cast<size_t>(mipSize) * mipSize;
  if (static_cast<int>(bands_.size()) != bands) bands_.resize(bands);
  for (Band& b : bands_) {
    b.value.Reserve(pixels);
    b.source.Reserve(4 * (pixels + 1));
    if (b.scratchPixel.size() < static_cast<size_t>(width)) {
      b.scratchValue.assign(static_cast<size_t>(kMetRows) * width, 0);
      b.scratchPixel.assign(width, 0);
      b.columnU.assign(width, 0);
      b.columnV.assign(width, 0);
      b.columnTag.assign(width, 0);
      b.depthFactor.assign(width, 0);
      b.diffFactor.assign(width, 0);
      b.sampled.assign(static_cast<size_t>(kMetRows) * width, 0);
      b.reversed.assign(3 * static_cast<size_t>(width), 0);
      b.columnBest.assign(width, 0);
      b.columnRow.assign(width, 0);
      b.carryAt.assign(static_cast<size_t>(kCarriedBlockRows) * width, 0);
      b.carryKey.assign(static_cast<size_t>(kCarriedBlockRows) * width, 0);
      b.listAt.assign(static_cast<size_t>(width) + 16, 0);
      b.listKey.assign(static_cast<size_t>(width) + 16, 0);
    }
    b.rowFirst = b.rowEnd = 0;
    b.packed = false;
  }
}

namespace {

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

Frame MakeFrame(const MipJob& job, int state) {
  const RENDER& r = *job.render;
  Frame f{};
  f.width = r.width;
  f.height = r.height;
  f.depth = r.depth;
  f.size = r.mipSize;
  f.trimPass = r.runTrimPass != 0 && r.trimImage != nullptr && job.volume.trimMask != nullptr;
  // A trim pass stamps against a lasso drawn at full scale, so it never runs at the stride.
  f.stride = (state == 2 && !f.trimPass) ? 2 : 1;
  f.scale = 1.0f / static_cast<float>(f.stride);
  std::copy(r.projection, r.projection + 9, f.m);
  f.px = static_cast<float>(r.centerX);
  f.py = static_cast<float>(r.centerY);
  f.pz = static_cast<float>(r.centerZ);
  f.half = static_cast<float>(f.size) * 0.5f;
  f.surfaceWindow = job.volume.surfaceWindow == 1;
  if (f.surfaceWindow) {
    // The window's offsets below the surface are the block's slab: the slab depths as slices
    // (the driver's DepthToSlice below the surface), or the sweep's slices while the slice
    // sweep runs, as the GPU kernels read them.
    f.windowLow = r.rangeLow;
    f.windowHigh = r.rangeHigh;
    f.zFirst = 0;
    f.zLast = f.depth - 1;
  } else {
    // The end slice is projected: the driver passes the index of the slab's last slice.
    f.zFirst = std::max(r.rangeLow, 0);
    f.zLast = std::min(r.rangeHigh, f.depth - 1);
  }
  f.depthGain = r.depthGain;
  f.depthGainMode = (r.depthGain != nullptr && (r.depthGainMode == 1 || r.depthGainMode == 2))
                        ? r.depthGainMode
                        : 0;
  f.diffGain = (r.useDiffGain != 0 && r.diffGain != nullptr) ? r.diffGain : nullptr;
  f.showLevel = r.labelFilterValue;
  f.showInverted = r.trimShowInverted != 0;
  f.filterLabels = (f.showLevel != 0 || f.showInverted) && job.volume.trimMask != nullptr;
  f.trimState = r.trimValue;
  f.lasso = r.trimImage;
  f.surface = r.surfaceMap;
  f.plain = f.depthGainMode == 0 && f.diffGain == nullptr && !f.filterLabels && !f.surfaceWindow;
  f.onePixelPerRow = f.m[0] == 0.0f && f.m[1] == 0.0f;
  // At the stride a sampled column is half a voxel apart in the picture too: still one pixel.
  f.maybeContiguous = (f.m[0] == 1.0f || f.m[0] == -1.0f) && f.m[1] == 0.0f;
  f.descending = f.m[0] < 0.0f;
  f.path = job.path != MipPath::kAuto ? job.path : ForcedMipPath();
  if (f.path == MipPath::kAuto || !MipPathAvailable(f.path)) f.path = DefaultMipPath();
  f.level = MipPathVectorLevel(f.path);
  return f;
}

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
bool RowsReached(const Frame& f, int x1, int y0, int y1, int z0, int z1, int* first, int* end) {
  float lo = 1e30f, hi = -1e30f;
  double uLo = HUGE_VAL, uHi = -HUGE_VAL, vLo = HUGE_VAL, vHi = -HUGE_VAL, magnitude = 0;
  for (int x : {0, x1})
    for (int y : {y0, y1})
      for (int z : {z0, z1}) {
        const float dx = (static_cast<float>(x) - f.px) * f.scale;
        const float dy = (static_cast<float>(y) - f.py) * f.scale;
        const float dz = (static_cast<float>(z) - f.pz) * f.scale;
        const float v = Coord(f.m[1] * dx, f.m[4] * dy, f.m[7] * dz + f.half);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const double u0 = double(f.m[0]) * dx, u1 = double(f.m[3]) * dy, u2 = double(f.m[6]) * dz;
        const double v0 = double(f.m[1]) * dx, v1 = double(f.m[4]) * dy, v2 = double(f.m[7]) * dz;
        uLo = std::min(uLo, u0 + u1 + u2 + f.half), uHi = std::max(uHi, u0 + u1 + u2 + f.half);
        vLo = std::min(vLo, v0 + v1 + v2 + f.half), vHi = std::max(vHi, v0 + v1 + v2 + f.half);
        // Every voxel's terms are bounded by the corners' (each is linear in one axis).
        magnitude = std::max({magnitude, std::abs(u0) + std::abs(u1) + std::abs(u2) + f.half,
                              std::abs(v0) + std::abs(v1) + std::abs(v2) + f.half});
      }
  *first = *end = 0;
  if (!(magnitude <= kCoordinateLimit)) return false;
  const double slack = 4 + 1e-5 * magnitude, n = f.size;
  if (uHi < -slack || uLo > n + slack || vHi < -slack || vLo > n + slack) return false;
  const float size = static_cast<float>(f.size);
  const int a = static_cast<int>(std::min(std::max(std::floor(lo) - 2.0f, 0.0f), size));
  const int b = static_cast<int>(std::max(std::min(std::ceil(hi) + 3.0f, size), 0.0f));
  *first = a;
  *end = std::max(b, *first);
  return true;
}

#if defined(__x86_64__)
// GainRow at stride 1 or 2 with AVX2 gathers, eight columns a step: the same operations as the
// plain form below, in the same order (no fused multiply-add), so the values are identical.
// Returns the columns done (a multiple of 8).
__attribute__((target("avx2"))) int GainRowAvx2(const uint16_t* vox, const uint8_t* lab,
                                                const int8_t* dif, const uint16_t* surface,
                                                int columns, int rowLength, int z, const float* table,
                                                const float* depthGain, int last, float sliceGain,
                                                bool window, bool mode2, int windowLow,
                                                int windowHigh, int stride, uint16_t* out) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(65535.0f);
  const __m256i zv = _mm256_set1_epi32(z), twenty = _mm256_set1_epi32(20);
  const __m256i lowOffset = _mm256_set1_epi32(windowLow), highOffset = _mm256_set1_epi32(windowHigh);
  const __m256i lastSlice = _mm256_set1_epi32(last), izero = _mm256_setzero_si256();
  const __m256 slice = _mm256_set1_ps(sliceGain);
  // At the stride every second entry of sixteen: the low half of each 32-bit lane.
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), low8 = _mm256_set1_epi32(0xFF);
  const bool even = stride == 2;
  // At the stride the sixteen entries read must lie inside the row.
  const int vectorEnd = columns - 8;
  int i = 0;
  for (; i <= vectorEnd && (!even || 2 * i + 16 <= rowLength); i += 8) {
    __m256i key = izero;
    if (lab)
      key = _mm256_slli_epi32(
          even ? _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + 2 * i))), low8)
               : _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lab + i))),
          8);
    if (dif)
      key = _mm256_or_si256(
          key, even ? _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dif + 2 * i))), low8)
                    : _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dif + i))));
    __m256 gf = _mm256_i32gather_ps(table, key, 4);
    __m256 gd = slice;
    if (window || mode2) {
      const __m256i s0 =
          surface ? _mm256_sub_epi32(
                        even ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(surface + 2 * i)), low16)
                             : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(surface + i))),
                        twenty)
                  : _mm256_sub_epi32(izero, twenty);
      if (window) {
        // s0 + low < z and not z > s0 + high
        const __m256i ok = _mm256_andnot_si256(_mm256_cmpgt_epi32(zv, _mm256_add_epi32(s0, highOffset)),
                                               _mm256_cmpgt_epi32(zv, _mm256_add_epi32(s0, lowOffset)));
        gf = _mm256_and_ps(gf, _mm256_castsi256_ps(ok));
      }
      if (mode2) {
        const __m256i index = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(zv, s0), izero), lastSlice);
        gd = _mm256_i32gather_ps(depthGain, index, 4);
      }
    }
    const __m256 v = _mm256_cvtepi32_ps(
        even ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vox + 2 * i)), low16)
             : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vox + i))));
    const __m256i a = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, gd), zero), top));
    const __m256i b = _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(a), gf), zero), top));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(b, b), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
  }
  return i;
}
#endif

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
             uint64_t rowIndex, int columns, uint16_t* out) {
  const uint16_t* vox = vol.voxels + rowIndex;
  const uint8_t* label = vol.trimMask ? vol.trimMask + rowIndex : nullptr;
  const int8_t* diff = vol.diffPercent ? vol.diffPercent + rowIndex : nullptr;
  const uint16_t* surface = f.surface ? f.surface + static_cast<size_t>(y) * f.width : nullptr;
  const float sliceGain = f.depthGainMode == 1 ? f.depthGain[std::min(z, f.depth - 1)] : 1.0f;
  const int s = f.stride;
  float* __restrict gd = band.depthFactor.data();
  float* __restrict gf = band.diffFactor.data();
  // Branch-free, with every field in a local: labels and differences are noise to a branch
  // predictor, and the stores must not make the compiler reload the frame. Below the surface
  // offset s0 the depth index z - s0 is negative and clamps to entry 0, as the rule has it.
  const bool window = f.surfaceWindow, mode2 = f.depthGainMode == 2, filter = f.filterLabels;
  const bool needSurface = (window || mode2) && surface != nullptr;
  const int windowLow = f.windowLow, windowHigh = f.windowHigh, last = f.depth - 1;
  const float* __restrict depthGain = f.depthGain;
  // One look-up per voxel: the label filter and the difference gain folded into one table.
  const float* __restrict table = band.labelDiff.data();
  if (s == 2 && y + 4 < f.height) {
    const size_t ahead = 4 * static_cast<size_t>(f.width);
    PrefetchRow(vox + ahead, f.width);
    if (filter && label) PrefetchRow(label + ahead, f.width);
    if (diff) PrefetchRow(diff + ahead, f.width);
  }
  static const int8_t kNoDiff[1] = {0};
  const int8_t* __restrict dif = diff ? diff : kNoDiff;
  const int difStep = diff ? s : 0;
  static const uint8_t kNoLabel[1] = {0};
  const uint8_t* __restrict lab = filter ? label : kNoLabel;
  const int labStep = filter ? s : 0;
  int begin = 0;
#if defined(__x86_64__)
  if (f.level >= 1 && (s == 1 || s == 2))
    begin = GainRowAvx2(vox, filter ? label : nullptr, diff, needSurface ? surface : nullptr, columns,
                        f.width, z, table, depthGain, last, sliceGain, window, mode2, windowLow,
                        windowHigh, s, out);
#endif
  if (!window && !mode2) {
    for (int i = begin; i < columns; ++i) {
      gd[i] = sliceGain;
      gf[i] = table[(lab[i * labStep] << 8) | static_cast<uint8_t>(dif[i * difStep])];
    }
  } else {
    for (int i = begin; i < columns; ++i) {
      const int x = i * s;
      const int s0 = (needSurface ? surface[x] : 0) - 20;
      const float g = table[(lab[i * labStep] << 8) | static_cast<uint8_t>(dif[i * difStep])];
      const int ok = window ? static_cast<int>(s0 + windowLow < z) & static_cast<int>(z <= s0 + windowHigh) : 1;
      gd[i] = mode2 ? depthGain[std::min(std::max(z - s0, 0), last)] : sliceGain;
      gf[i] = g * static_cast<float>(ok);  // 0 fails the voxel
    }
  }
  if (s != 1) {
    uint16_t* sampled = band.sampled.data();
    for (int i = begin; i < columns; ++i) sampled[i] = vox[i * s];
    vox = sampled;
  }
  int i = begin;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 fzero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(65535.0f);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  // max(v, 0) gives 0 for NaN as well; min(v, 65535) then truncation saturates.
  auto gain = [&](__m128i v32, const float* factor) {
    __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(v32), _mm_loadu_ps(factor));
    v = _mm_min_ps(_mm_max_ps(v, fzero), top);
    return _mm_cvttps_epi32(v);
  };
  for (; i + 8 <= columns; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vox + i));
    __m128i lo = _mm_unpacklo_epi16(v, zero), hi = _mm_unpackhi_epi16(v, zero);
    lo = gain(gain(lo, gd + i), gf + i);
    hi = gain(gain(hi, gd + i + 4), gf + i + 4);
    // 0..65535 packed through the signed range and back.
    const __m128i packed =
        _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < columns; ++i)
    out[i] = SaturateGained(static_cast<float>(SaturateGained(static_cast<float>(vox[i]) * gd[i])) * gf[i]);
}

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
void BuildLabelDiffTable(const Frame& f, std::vector<float>& table) {
  table.resize(256 * 256);
  for (int label = 0; label < 256; ++label) {
    const bool pass = !f.filterLabels || ((label >= f.showLevel) != f.showInverted);
    for (int d = 0; d < 256; ++d) {
      const float g = f.diffGain ? f.diffGain[static_cast<int8_t>(d) + 128] : 1.0f;
      table[(label << 8) | d] = pass ? g : 0.0f;
    }
  }
}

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

// The packed word of a voxel: its value on top, then its row, slice and column inverted, so
// that of two words the larger is the voxel that wins the pixel (the larger value; of equal
// values the first in the order row, slice, column), whatever order they are met in.
inline uint64_t RowSliceTag(int y, int z) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(~y)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(~z)) << 16);
}
inline uint64_t ColumnTag(int x) { return static_cast<uint16_t>(~x); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) int PixelsOfAvx2(const float* colU, const float* colV, float rowU,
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

// Rows of a band walked through every slice before the next rows: the pixels they reach
// then stay in the cache between slices.
constexpr int kTurnedBlockRows = 32;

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

#if defined(__x86_64__)
// The words of eight columns built four at a time, then met one by one.
__attribute__((target("avx2"))) int ScatterWordsAvx2(const uint16_t* vals, const int32_t* pix,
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

#if defined(__x86_64__)
#define VOLMIRA_MIP_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))
// GCC 12 warns inside its own AVX-512 headers about their deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// Sixteen columns of a row from column i: their words' indexes (n * n, the spare word, for a
// column outside the image) in two halves of eight, and their packed words. The sums are
// those of the AVX2 form, (colU + rowU) + sliceU, so the pixels are the same.
VOLMIRA_MIP_AVX512 inline void SixteenColumns(const uint16_t* vals, const float* colU, const float* colV,
                                              __m512 ru, __m512 rv, __m512 su, __m512 sv,
                                              const uint64_t* colTag, __m512i rowTag, __m512i nv,
                                              __m512i outside, int i, __m256i at[2], __m512i key[2]) {
  const __m512i iu = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_add_ps(_mm512_loadu_ps(colU + i), ru), su));
  const __m512i iv = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_add_ps(_mm512_loadu_ps(colV + i), rv), sv));
  // Truncation outside the integers gives 0x80000000, which the unsigned test refuses too.
  const __mmask16 inside = _mm512_cmplt_epu32_mask(iu, nv) & _mm512_cmplt_epu32_mask(iv, nv);
  const __m512i index = _mm512_mask_add_epi32(outside, inside, _mm512_mullo_epi32(iv, nv), iu);
  at[0] = _mm512_castsi512_si256(index);
  at[1] = _mm512_extracti64x4_epi64(index, 1);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vals + i));
  key[0] = _mm512_ternarylogic_epi64(_mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_castsi256_si128(v)), 48),
                                     _mm512_loadu_si512(colTag + i), rowTag, 0xFE);
  key[1] = _mm512_ternarylogic_epi64(_mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_extracti128_si256(v, 1)), 48),
                                     _mm512_loadu_si512(colTag + i + 8), rowTag, 0xFE);
}

// A row's pixels lie on a line, each coordinate rising or falling with the column, so the
// columns of eight that share a pixel are neighbours (the spare word aside, which nobody
// reads): the running maximum along each such run, the last column of a run holding the
// run's. Returns the columns that are the last of their run, the eighth always.
VOLMIRA_MIP_AVX512 inline __m512i RunMaxima(__m256i at, __m512i key, __mmask8* last) {
  const __m256i none = _mm256_set1_epi32(-1);
  const __m512i zero = _mm512_setzero_si512();
  const __mmask8 same1 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 7));
  *last = static_cast<__mmask8>(~(same1 >> 1));
  if (same1 == 0) return key;
  key = _mm512_mask_max_epu64(key, same1, key, _mm512_alignr_epi64(key, zero, 7));
  const __mmask8 same2 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 6));
  if (same2 == 0) return key;  // no run of three
  key = _mm512_mask_max_epu64(key, same2, key, _mm512_alignr_epi64(key, zero, 6));
  const __mmask8 same4 = _mm256_cmpeq_epi32_mask(at, _mm256_alignr_epi32(at, none, 4));
  return _mm512_mask_max_epu64(key, same4, key, _mm512_alignr_epi64(key, zero, 4));
}

// K rows whose pixels are never the same (RowsApart) met with the band's words, eight
// columns at a time: the word at the end of each run of one pixel is gathered, met and
// scattered (a run that goes on past the eight meets the word again in the next eight, after
// this scatter). One row's gathers wait for its scatters before them, so rows side by side
// keep the processor busy. The maximum of the words does not depend on the order they are met
// in, so the words are those of one column after another. Returns the columns done.
template <int K>
VOLMIRA_MIP_AVX512 int ScatterRowsAvx512(const uint16_t* const* vals, const float* colU,
                                         const float* colV, const float* rowU, const float* rowV,
                                         float sliceU, float sliceV, const uint64_t* colTag,
                                         const uint64_t* rowTag, int count, int n, uint64_t* words) {
  __m512 ru[K], rv[K];
  __m512i tag[K];
  for (int r = 0; r < K; ++r) {
    ru[r] = _mm512_set1_ps(rowU[r]);
    rv[r] = _mm512_set1_ps(rowV[r]);
    tag[r] = _mm512_set1_epi64(static_cast<long long>(rowTag[r]));
  }
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i at[K][2];
    __m512i key[K][2];
    for (int r = 0; r < K; ++r)
      SixteenColumns(vals[r], colU, colV, ru[r], rv[r], su, sv, colTag, tag[r], nv, outside, i, at[r], key[r]);
    for (int h = 0; h < 2; ++h) {
      __mmask8 last[K];
      __m512i word[K];
      for (int r = 0; r < K; ++r) {
        key[r][h] = RunMaxima(at[r][h], key[r][h], &last[r]);
        word[r] = _mm512_mask_i32gather_epi64(key[r][h], last[r], at[r][h], words, 8);
      }
      for (int r = 0; r < K; ++r)
        _mm512_mask_i32scatter_epi64(words, last[r], at[r][h], _mm512_max_epu64(key[r][h], word[r]), 8);
    }
  }
  return i;
}

// One row's pixels and words sixteen columns at a time, each word then met in turn with the
// band's (even columns first, as in the AVX2 form). With `ReadBack` the pixels and words are
// read back from memory one by one; otherwise the compiler takes them lane by lane out of the
// vectors, several shuffles a word (which of the two is faster depends on the processor and
// on what shares its core). Returns the columns done.
template <bool ReadBack>
VOLMIRA_MIP_AVX512 int ScatterRowAvx512(const uint16_t* vals, const float* colU, const float* colV,
                                        float rowU, float rowV, float sliceU, float sliceV,
                                        const uint64_t* colTag, uint64_t rowTag, int count, int n,
                                        uint64_t* words) {
  const __m512 ru = _mm512_set1_ps(rowU), rv = _mm512_set1_ps(rowV);
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  const __m512i row = _mm512_set1_epi64(static_cast<long long>(rowTag));
  alignas(64) uint64_t key[16];
  alignas(64) int32_t at[16];
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i half[2];
    __m512i k[2];
    SixteenColumns(vals, colU, colV, ru, rv, su, sv, colTag, row, nv, outside, i, half, k);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), half[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8), half[1]);
    _mm512_store_si512(key, k[0]);
    _mm512_store_si512(key + 8, k[1]);
    if constexpr (ReadBack) asm volatile("" : : "r"(at), "r"(key) : "memory");
    for (int c : {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}) {
      uint64_t& w = words[at[c]];
      w = key[c] > w ? key[c] : w;
    }
  }
  return i;
}

// One row met with the words carried for its columns through the slices before: where a
// column's pixel is the one carried, the larger word stays carried; where it moved, the
// carried word is left in `listAt`/`listKey` (not for the spare word) and the column's own
// is carried on. The words met with the image in the end are the maxima of the same words, so
// the image is that of one voxel after another. Returns the words left; `count` is a multiple
// of 16.
VOLMIRA_MIP_AVX512 int CarryRowAvx512(const uint16_t* vals, const float* colU, const float* colV,
                                      float rowU, float rowV, float sliceU, float sliceV,
                                      const uint64_t* colTag, uint64_t rowTag, int count, int n,
                                      int32_t* carryAt, uint64_t* carryKey, int32_t* listAt,
                                      uint64_t* listKey) {
  const __m512 ru = _mm512_set1_ps(rowU), rv = _mm512_set1_ps(rowV);
  const __m512 su = _mm512_set1_ps(sliceU), sv = _mm512_set1_ps(sliceV);
  const __m512i nv = _mm512_set1_epi32(n), outside = _mm512_set1_epi32(n * n);
  const __m512i row = _mm512_set1_epi64(static_cast<long long>(rowTag));
  int left = 0;
  for (int i = 0; i < count; i += 16) {
    __m256i half[2];
    __m512i key[2];
    SixteenColumns(vals, colU, colV, ru, rv, su, sv, colTag, row, nv, outside, i, half, key);
    const __m512i at = _mm512_inserti64x4(_mm512_castsi256_si512(half[0]), half[1], 1);
    const __m512i held = _mm512_loadu_si512(carryAt + i);
    const __mmask16 same = _mm512_cmpeq_epi32_mask(at, held);
    const __mmask16 moved = static_cast<__mmask16>(~same) & _mm512_cmpneq_epi32_mask(held, outside);
    const __m512i heldKey0 = _mm512_loadu_si512(carryKey + i), heldKey1 = _mm512_loadu_si512(carryKey + i + 8);
    if (moved) {
      _mm512_storeu_si512(listAt + left, _mm512_maskz_compress_epi32(moved, held));
      const __mmask8 low = static_cast<__mmask8>(moved), high = static_cast<__mmask8>(moved >> 8);
      _mm512_storeu_si512(listKey + left, _mm512_maskz_compress_epi64(low, heldKey0));
      const int lowCount = __builtin_popcount(low);
      _mm512_storeu_si512(listKey + left + lowCount, _mm512_maskz_compress_epi64(high, heldKey1));
      left += lowCount + __builtin_popcount(high);
    }
    _mm512_storeu_si512(carryAt + i, at);
    _mm512_storeu_si512(carryKey + i, _mm512_mask_max_epu64(key[0], static_cast<__mmask8>(same), key[0], heldKey0));
    _mm512_storeu_si512(carryKey + i + 8,
                        _mm512_mask_max_epu64(key[1], static_cast<__mmask8>(same >> 8), key[1], heldKey1));
  }
  return left;
}
#pragma GCC diagnostic pop
#endif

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
bool RowsApart(const Frame& f, int apart) {
  if (apart < 1) return false;
  const double cu = f.m[0], cv = f.m[1], ru = f.m[3], rv = f.m[4];
  const double along = std::sqrt(cu * cu + cv * cv);
  return along > 0 && apart * std::abs(cu * rv - cv * ru) >= 4 * along;
}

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

}  // namespace

void ProjectMipRows(const MipJob& job, int slot) {
  MipWorkspace& ws = *job.workspace;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int bandIndex = slot < 0 ? 0 : slot;
  if (slot < 0)
    for (int i = 1; i < ws.bandCount(); ++i) ws.band(i).rowFirst = ws.band(i).rowEnd = 0;
  MipWorkspace::Band& band = ws.band(bandIndex);
  band.rowFirst = band.rowEnd = 0;
  band.packed = false;

  std::atomic_ref<int32_t> state(*job.renderState);
  const Frame f = MakeFrame(job, state.load());
  const MipVolume& vol = job.volume;
  const int n = f.size;
  const int s = f.stride;
  const int y0 = BandFirstRow(bandIndex, bands, f.height);
  const int y1 = BandEndRow(bandIndex, bands, f.height);
  if (y0 >= y1 || f.width <= 0 || n <= 0 || vol.voxels == nullptr) return;

  int zFirst = f.zFirst, zLast = f.zLast;
  if (f.surfaceWindow && !f.trimPass) {
    // Only slices inside some column's window can pass (the trim pass stamps every slice).
    int s0min = 65535, s0max = 0;
    if (f.surface) {
      for (int y = y0; y < y1; y += s)
        for (int x = 0; x < f.width; x += s) {
          const int v = f.surface[static_cast<size_t>(y) * f.width + x];
          s0min = std::min(s0min, v);
          s0max = std::max(s0max, v);
        }
    } else {
      s0min = s0max = 0;
    }
    zFirst = std::max(zFirst, s0min - 20 + f.windowLow + 1);
    zLast = std::min(zLast, s0max - 20 + f.windowHigh);
    zFirst = (zFirst + s - 1) / s * s;  // the stride starts at slice 0
  }
  if (zFirst > zLast) return;

  const int columns = (f.width + s - 1) / s;
  const int yLastSampled = y0 + (y1 - 1 - y0) / s * s;
  const int zLastSampled = zFirst + (zLast - zFirst) / s * s;
  if (!RowsReached(f, (columns - 1) * s, y0, yLastSampled, zFirst, zLastSampled, &band.rowFirst,
                   &band.rowEnd))
    return;
  // A view turned off the axes meets the band's image through packed words; the axis views
  // keep values and sources apart for their vector shortcuts.
  const bool turned = !f.onePixelPerRow && (!f.maybeContiguous || f.trimPass);
  uint16_t* img = band.value.get();
  uint16_t* src = band.source.get();
  uint64_t* words = band.words();
  band.packed = turned;
  if (turned)
    std::fill(words + static_cast<size_t>(band.rowFirst) * n, words + static_cast<size_t>(band.rowEnd) * n,
              0);
  else
    std::fill(img + static_cast<size_t>(band.rowFirst) * n, img + static_cast<size_t>(band.rowEnd) * n,
              0);
  // Sources are read only where the value is not 0, so they need no clearing.
  if (band.rowFirst >= band.rowEnd) return;

  float* colU = band.columnU.data();
  float* colV = band.columnV.data();
  for (int i = 0; i < columns; ++i) {
    const float dx = (static_cast<float>(i * s) - f.px) * f.scale;
    colU[i] = f.m[0] * dx;
    colV[i] = f.m[1] * dx;
  }
  uint64_t* colTag = band.columnTag.data();
  if (turned)
    for (int i = 0; i < columns; ++i) colTag[i] = ColumnTag(i * s);
  int32_t* pix = band.scratchPixel.data();
  uint16_t* gained = band.scratchValue.data();
  if (!f.plain) BuildLabelDiffTable(f, band.labelDiff);
  // Rows whose placement every slice shares (m6 = m7 = 0), or slices whose placement every
  // row shares (m3 = m4 = 0), keep it from the first slice or row: 4 numbers a row.
  const bool sliceFree = f.m[6] == 0.0f && f.m[7] == 0.0f;
  const bool rowFree = f.m[3] == 0.0f && f.m[4] == 0.0f;
  const int bandRows = (y1 - y0 + s - 1) / s;
  if (f.maybeContiguous) band.runs.resize(4 * static_cast<size_t>(sliceFree ? bandRows : 1));
  const uint64_t sliceSize = static_cast<uint64_t>(f.width) * f.height;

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
      if (state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld && job.buttonHeld()) {
        state.store(5);
        return;
      }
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

  if (turned) {
    // The band is walked in blocks of rows; the packed words make the result independent of
    // the order.
    const int level = f.level;
    uint16_t* sampled = band.sampled.data();
#if defined(__x86_64__)
    if (f.path == MipPath::kAvx512Carry && !f.trimPass) {
      // Each column's word is carried through the slices while its pixel stays, so that a view
      // whose slices move a voxel little across the image meets the image once a pixel, not
      // once a voxel.
      const int carried = columns / 16 * 16;
      int32_t* carryAt = band.carryAt.data();
      uint64_t* carryKey = band.carryKey.data();
      int32_t* listAt = band.listAt.data();
      uint64_t* listKey = band.listKey.data();
      for (int yb = y0; yb < y1; yb += kCarriedBlockRows * s) {
        const int ybEnd = std::min(y1, yb + kCarriedBlockRows * s);
        const size_t held = static_cast<size_t>((ybEnd - yb + s - 1) / s) * carried;
        std::fill(carryAt, carryAt + held, n * n);
        std::fill(carryKey, carryKey + held, uint64_t{0});
        for (int z = zFirst; z <= zLast; z += s) {
          if (state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld && job.buttonHeld()) {
            state.store(5);
            return;
          }
          const float dz = (static_cast<float>(z) - f.pz) * f.scale;
          const float sliceU = f.m[6] * dz + f.half;
          const float sliceV = f.m[7] * dz + f.half;
          for (int y = yb, k = 0; y < ybEnd; y += s, ++k) {
            const float dy = (static_cast<float>(y) - f.py) * f.scale;
            const float rowU = f.m[3] * dy;
            const float rowV = f.m[4] * dy;
            const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
            const uint16_t* vals = RowValues(f, vol, band, z, y, rowIndex, columns, gained);
            const uint64_t rowTag = RowSliceTag(y, z);
            const size_t at = static_cast<size_t>(k) * carried;
            const int left = CarryRowAvx512(vals, colU, colV, rowU, rowV, sliceU, sliceV, colTag, rowTag, carried, n,
                                            carryAt + at, carryKey + at, listAt, listKey);
            MeetWords(listAt, listKey, left, words);
            if (carried < columns) {
              PixelsOf(colU + carried, colV + carried, rowU, rowV, sliceU, sliceV, columns - carried, n, pix, level);
              ScatterWords(vals + carried, pix, colTag + carried, rowTag, columns - carried, words, level);
            }
          }
        }
        MeetWords(carryAt, carryKey, static_cast<int>(held), words);
      }
      return;
    }
#endif
    // The trim pass needs every column's pixel; otherwise they are made and met in one go.
    const bool fused = !f.trimPass && level >= 2;
    const bool gather = fused && f.path == MipPath::kAvx512Gather;
    const bool readBack = fused && f.path == MipPath::kAvx512ReadBack;
    for (int yb = y0; yb < y1; yb += kTurnedBlockRows * s) {
      const int ybEnd = std::min(y1, yb + kTurnedBlockRows * s);
      // The gathering path meets the block's rows in kMetRows groups, row j of each group
      // together, where their pixels lie apart; the rows left over one at a time.
      const int group = (ybEnd - yb + s - 1) / s / kMetRows;
      const bool together = gather && RowsApart(f, group);
      const int ySingle = together ? yb + kMetRows * group * s : yb;
      for (int z = zFirst; z <= zLast; z += s) {
        if (!f.trimPass && state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld &&
            job.buttonHeld()) {
          state.store(5);
          return;
        }
        const float dz = (static_cast<float>(z) - f.pz) * f.scale;
        const float sliceU = f.m[6] * dz + f.half;
        const float sliceV = f.m[7] * dz + f.half;
#if defined(__x86_64__)
        for (int j = 0; together && j < group; ++j) {
          const uint16_t* vals[kMetRows];
          float rowU[kMetRows], rowV[kMetRows];
          uint64_t rowTag[kMetRows];
          for (int r = 0; r < kMetRows; ++r) {
            const int y = yb + (j + r * group) * s;
            const float dy = (static_cast<float>(y) - f.py) * f.scale;
            rowU[r] = f.m[3] * dy;
            rowV[r] = f.m[4] * dy;
            rowTag[r] = RowSliceTag(y, z);
            const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
            vals[r] = RowValues(f, vol, band, z, y, rowIndex, columns, gained + r * columns, sampled + r * columns);
          }
          const int done = ScatterRowsAvx512<kMetRows>(vals, colU, colV, rowU, rowV, sliceU, sliceV, colTag,
                                                       rowTag, columns, n, words);
          for (int r = 0; r < kMetRows && done < columns; ++r) {
            PixelsOf(colU + done, colV + done, rowU[r], rowV[r], sliceU, sliceV, columns - done, n, pix, level);
            ScatterWords(vals[r] + done, pix, colTag + done, rowTag[r], columns - done, words, level);
          }
        }
#endif
        for (int y = ySingle; y < ybEnd; y += s) {
          const float dy = (static_cast<float>(y) - f.py) * f.scale;
          const float rowU = f.m[3] * dy;
          const float rowV = f.m[4] * dy;
          const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;
          if (f.trimPass) {
            PixelsOf(colU, colV, rowU, rowV, sliceU, sliceV, columns, n, pix, level);
            uint8_t* label = vol.trimMask + rowIndex;
            const int32_t outside = n * n;
            for (int x = 0; x < f.width; ++x) {
              const int32_t p = pix[x];
              if (p != outside && (f.lasso[p] & 1) && label[x] + 1 >= f.trimState)
                label[x] = static_cast<uint8_t>(f.trimState);
            }
          }
          const uint16_t* vals = RowValues(f, vol, band, z, y, rowIndex, columns, gained);
          const uint64_t rowTag = RowSliceTag(y, z);
          int done = 0;
#if defined(__x86_64__)
          if (gather)
            done = ScatterRowsAvx512<1>(&vals, colU, colV, &rowU, &rowV, sliceU, sliceV, colTag, &rowTag,
                                        columns, n, words);
          else if (readBack)
            done = ScatterRowAvx512<true>(vals, colU, colV, rowU, rowV, sliceU, sliceV, colTag, rowTag, columns, n,
                                          words);
          else if (fused)
            done = ScatterRowAvx512<false>(vals, colU, colV, rowU, rowV, sliceU, sliceV, colTag, rowTag, columns, n,
                                           words);
#endif
          if (done < columns) {
            PixelsOf(colU + done, colV + done, rowU, rowV, sliceU, sliceV, columns - done, n, pix, level);
            ScatterWords(vals + done, pix, colTag + done, rowTag, columns - done, words, level);
          }
        }
      }
    }
    return;
  }

  for (int z = zFirst; z <= zLast; z += s) {
    if (!f.trimPass && state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld &&
        job.buttonHeld()) {
      state.store(5);
      return;
    }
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

namespace {

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// MergePackedRow eight columns a step: the largest word of each column over `count` rows of
// words, unpacked into values and (column, row, slice) triples. Returns the columns done.
VOLMIRA_MIP_AVX512 int MergeWordsAvx512(const uint64_t* const* rows, int count, int n, uint16_t* outV,
                                        uint16_t* outS) {
  // Entry j of eight triples: 16-bit word j % 3 of lane j / 3.
  alignas(64) static const uint16_t kTriples[32] = {0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13,
                                                    14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28,
                                                    29, 30, 0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i triples = _mm512_load_si512(kTriples);
  const __m512i low16 = _mm512_set1_epi64(0xFFFF);
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    __m512i k = _mm512_loadu_si512(rows[0] + c);
    for (int b = 1; b < count; ++b) k = _mm512_max_epu64(k, _mm512_loadu_si512(rows[b] + c));
    const __m512i value = _mm512_srli_epi64(k, 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outV + c), _mm512_cvtepi64_epi16(value));
    // A pixel that no voxel reached names (0, 0, 0).
    const __mmask8 reached = _mm512_test_epi64_mask(value, value);
    const __m512i inverse = _mm512_xor_si512(k, _mm512_set1_epi64(-1));
    const __m512i x = _mm512_and_si512(inverse, low16);
    const __m512i y = _mm512_and_si512(_mm512_srli_epi64(inverse, 32), low16);
    const __m512i z = _mm512_and_si512(_mm512_srli_epi64(inverse, 16), low16);
    const __m512i triple = _mm512_maskz_mov_epi64(
        reached, _mm512_or_si512(x, _mm512_or_si512(_mm512_slli_epi64(y, 16), _mm512_slli_epi64(z, 32))));
    _mm512_mask_storeu_epi16(outS + 3 * static_cast<size_t>(c), 0xFFFFFF, _mm512_permutexvar_epi16(triples, triple));
  }
  return c;
}
#pragma GCC diagnostic pop
#endif

// One image row from bands that hold packed words (every band of a render holds the same
// kind): the largest word over the bands, unpacked. False when the row's bands are not packed.
bool MergePackedRow(MipWorkspace& ws, int row, int n, std::vector<const uint64_t*>& from,
                    std::vector<uint64_t>& keys, uint16_t* outV, uint16_t* outS, int level) {
  from.clear();
  for (int b = 0; b < ws.bandCount(); ++b) {
    const MipWorkspace::Band& band = ws.band(b);
    if (row < band.rowFirst || row >= band.rowEnd) continue;
    if (!band.packed) return false;
    from.push_back(band.words() + static_cast<size_t>(row) * n);
  }
  if (from.empty()) return false;
  keys.resize(n);
  int done = 0;
#if defined(__x86_64__)
  if (level >= 2) done = MergeWordsAvx512(from.data(), static_cast<int>(from.size()), n, outV, outS);
#else
  (void)level;
#endif
  for (int c = done; c < n; ++c) {
    uint64_t k = from[0][c];
    for (size_t b = 1; b < from.size(); ++b) k = std::max(k, from[b][c]);
    keys[c] = k;
  }
  for (int c = done; c < n; ++c) {
    const uint64_t k = keys[c];
    const uint16_t v = static_cast<uint16_t>(k >> 48);
    // A pixel that no voxel reached names (0, 0, 0).
    const uint16_t keep = v ? 0xFFFF : 0;
    outV[c] = v;
    outS[3 * c] = static_cast<uint16_t>(~k) & keep;
    outS[3 * c + 1] = static_cast<uint16_t>(~(k >> 32)) & keep;
    outS[3 * c + 2] = static_cast<uint16_t>(~(k >> 16)) & keep;
  }
  return true;
}

}  // namespace

void MergeMipRows(const MipJob& job, int slot) {
  const RENDER& r = *job.render;
  MipWorkspace& ws = *job.workspace;
  const int n = r.mipSize;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int part = slot < 0 ? 0 : slot;
  // The rows some band reached cost a merge, the others only a clear: each slot takes its
  // share of both, so that a view whose bands all fall on a few image rows (along y, or at
  // the stride) does not leave those rows to one or two slots.
  int reachedFirst = n, reachedEnd = 0;
  for (int b = 0; b < ws.bandCount(); ++b) {
    const MipWorkspace::Band& band = ws.band(b);
    if (band.rowFirst >= band.rowEnd) continue;
    reachedFirst = std::min(reachedFirst, band.rowFirst);
    reachedEnd = std::max(reachedEnd, band.rowEnd);
  }
  reachedEnd = std::min(reachedEnd, n);
  if (reachedFirst >= reachedEnd) reachedFirst = reachedEnd = 0;
  const int reached = reachedEnd - reachedFirst, others = n - reached;
  std::vector<uint64_t> keys;
  std::vector<const uint64_t*> from;
  // The vector level of the render's path (the merge is the same for every path).
  const int level = MipPathVectorLevel(job.path != MipPath::kAuto && MipPathAvailable(job.path) ? job.path
                                       : MipPathAvailable(ForcedMipPath())                   ? ForcedMipPath()
                                                                                             : DefaultMipPath());
  auto rowOfOther = [&](int k) { return k < reachedFirst ? k : k + reached; };
  const int firstOther = BandFirstRow(part, bands, others), endOther = BandEndRow(part, bands, others);
  const int firstReached = reachedFirst + BandFirstRow(part, bands, reached);
  const int endReached = reachedFirst + BandEndRow(part, bands, reached);
  for (int k = firstOther; k < endOther; ++k) {
    const int row = rowOfOther(k);
    std::memset(r.mipImage + static_cast<size_t>(row) * n, 0, n * sizeof(uint16_t));
    std::memset(r.mipSource + 3 * static_cast<size_t>(row) * n, 0, 3 * n * sizeof(uint16_t));
  }
  for (int row = firstReached; row < endReached; ++row) {
    uint16_t* outV = r.mipImage + static_cast<size_t>(row) * n;
    uint16_t* outS = r.mipSource + 3 * static_cast<size_t>(row) * n;
    bool filled = false;
    if (MergePackedRow(ws, row, n, from, keys, outV, outS, level)) continue;
    for (int b = 0; b < ws.bandCount(); ++b) {
      MipWorkspace::Band& band = ws.band(b);
      if (row < band.rowFirst || row >= band.rowEnd) continue;
      const uint16_t* v = band.value.get() + static_cast<size_t>(row) * n;
      const uint16_t* s = band.source.get() + 3 * static_cast<size_t>(row) * n;
      int c = 0;
      if (!filled) {
        std::memcpy(outV, v, n * sizeof(uint16_t));
        for (; c < n; ++c) {
          // A pixel that no voxel reached names (0, 0, 0).
          const uint16_t keep = v[c] ? 0xFFFF : 0;
          outS[3 * c] = s[3 * c] & keep;
          outS[3 * c + 1] = s[3 * c + 1] & keep;
          outS[3 * c + 2] = s[3 * c + 2] & keep;
        }
        filled = true;
        continue;
      }
      // Bands come in row order: a later band wins only when strictly greater.
#if defined(__SSE2__)
      const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
      for (; c + 8 <= n; c += 8) {
        const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + c)), flip);
        const __m128i o = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(outV + c)), flip);
        int mask = _mm_movemask_epi8(_mm_cmpgt_epi16(a, o));
        while (mask) {
          const int k = c + (__builtin_ctz(mask) >> 1);
          mask &= ~(3 << (2 * (k - c)));
          outV[k] = v[k];
          std::memcpy(outS + 3 * k, s + 3 * k, 3 * sizeof(uint16_t));
        }
      }
#endif
      for (; c < n; ++c)
        if (v[c] > outV[c]) {
          outV[c] = v[c];
          std::memcpy(outS + 3 * c, s + 3 * c, 3 * sizeof(uint16_t));
        }
    }
    if (!filled) {
      std::memset(outV, 0, n * sizeof(uint16_t));
      std::memset(outS, 0, 3 * n * sizeof(uint16_t));
    }
  }
}

bool MipPathKeyOf(const MipJob& job, MipPathKey* key) {
  const RENDER& r = *job.render;
  const float* m = r.projection;
  const bool trimPass = r.runTrimPass != 0 && r.trimImage != nullptr && job.volume.trimMask != nullptr;
  const bool onePixelPerRow = m[0] == 0.0f && m[1] == 0.0f;
  const bool maybeContiguous = (m[0] == 1.0f || m[0] == -1.0f) && m[1] == 0.0f;
  if (trimPass || onePixelPerRow || maybeContiguous) return false;
  key->workers = std::max(job.workerCount, 1);
  key->stride = job.renderState && std::atomic_ref<int32_t>(*job.renderState).load() == 2 ? 2 : 1;
  key->width = r.width;
  key->height = r.height;
  key->depth = r.depth;
  // At the stride a sampled slice lies two voxels on at half the scale: the same length.
  const double step = std::sqrt(double(m[6]) * m[6] + double(m[7]) * m[7]);
  key->slant = step < 0.35 ? 0 : 1;
  return true;
}

void RenderMipOnWorkers(const MipJob& job) {
  MipJob j = job;
  MipWorkspace local;
  if (j.workspace == nullptr) j.workspace = &local;
  int32_t localState = 0;
  if (j.renderState == nullptr) j.renderState = &localState;
  const RENDER& r = *j.render;
  if (r.mipSize <= 0 || r.mipImage == nullptr || r.mipSource == nullptr) return;
  j.workerCount = std::max(j.workerCount, 1);
  j.workspace->Prepare(j.workerCount, r.mipSize, std::max(r.width, 1));
  // A turned view on the path measured fastest for its kind, or the next one to time.
  MipPathKey key;
  const bool measured = j.path == MipPath::kAuto && MipPathKeyOf(j, &key);
  if (measured) j.path = NextMipPath(key);
  SlotBarrier sync(j.workerCount);
  const auto start = std::chrono::steady_clock::now();
  RunWorkerSlots(j.workerCount, [&](int slot) {
    ProjectMipRows(j, slot);
    sync.ArriveAndWait();
    if (std::atomic_ref<int32_t>(*j.renderState).load() != 5) MergeMipRows(j, slot);
  });
  if (measured && std::atomic_ref<int32_t>(*j.renderState).load() != 5)
    RecordMipPathTime(key, j.path,
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  if (r.runTrimPass != 0 && r.trimImage != nullptr && j.volume.trimMask != nullptr) {
    const uint64_t count = static_cast<uint64_t>(r.width) * r.height * r.depth;
    j.volume.trimMask[count] = 1;
  }
}

}  // namespace volmira
