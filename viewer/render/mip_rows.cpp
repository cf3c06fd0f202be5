#include "viewer/render/mip_rows.h"

#include <algorithm>
#include <cmath>

namespace volmira::mip {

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
namespace {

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

}  // namespace
#endif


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

bool RowsApart(const Frame& f, int apart) {
  if (apart < 1) return false;
  const double cu = f.m[0], cv = f.m[1], ru = f.m[3], rv = f.m[4];
  const double along = std::sqrt(cu * cu + cv * cv);
  return along > 0 && apart * std::abs(cu * rv - cv * ru) >= 4 * along;
}


}  // namespace volmira::mip
