/*
 * Turns the projection image into display pixels, row by row, in bands that worker slots can take
 * in parallel. A job borrows the data set's arrays; ToneMapMip adds the colour mapper and the
 * brightness window before the workers start, because ToneMapRows only reads them. Each row is
 * filtered from mipImage into filteredImage, passed through a ToneCurve and written to the flipped
 * bitmap row, so no slot writes a row of another. PlanBlit and the driver note serve the later
 * drawing step and share no state with the mapping.
 */
#include "viewer/render/tone_map.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "viewer/data/volume_data_set.h"
#include "controls/worker_slots.h"

namespace volmira {

namespace {

// Segment colours on a 0..9 scale (red, green, blue), segments 1 to 8.
constexpr int kSegmentColors[8][3] = {{6, 3, 2}, {9, 1, 2}, {9, 5, 0}, {9, 8, 2},
                                      {1, 9, 1}, {0, 6, 9}, {9, 2, 9}, {7, 7, 7}};

// Repeats g in all four bytes, so 128 gives 0x80808080. g has to stay within 0..255, or the bytes
// carry into each other.
inline uint32_t Grey(int g) { return static_cast<uint32_t>(g) * 0x01010101u; }

// The filters of one row, columns 1 to n - 2, without a branch a pixel, so that the compiler
// maps them onto the vector unit; the same values as the filters pixel by pixel.
__attribute__((target_clones("avx2", "default"))) void DespeckleRow(const uint16_t* __restrict up,
                                                                    const uint16_t* __restrict mid,
                                                                    const uint16_t* __restrict down,
                                                                    uint16_t* __restrict out, int n) {
  for (int c = 1; c < n - 1; ++c) {
    const int l = mid[c - 1], r = mid[c + 1], a = up[c], b = down[c], p = mid[c];
    // A dark speck among brighter ones takes their mean.
    const bool speck = (l >= p) & (r >= p) & (a >= p) & (b >= p);
    // Neighbours 12, 14, 10 and 16 around a 10 give 52 >> 2 = 13. Equality counts as brighter,
    // which is harmless on flat areas because the mean is then the value itself.
    out[c] = static_cast<uint16_t>(speck ? (l + r + a + b) >> 2 : p);
  }
}

__attribute__((target_clones("avx2", "default"))) void SmoothRow(const uint16_t* __restrict up,
                                                                 const uint16_t* __restrict mid,
                                                                 const uint16_t* __restrict down,
                                                                 uint16_t* __restrict out, int n, bool nine) {
  // The kernel is chosen outside the loops so that neither loop carries the test: a cross of five
  // pixels here, the full 3 x 3 box below. Both divisions truncate.
  if (!nine) {
    for (int c = 1; c < n - 1; ++c)
      out[c] = static_cast<uint16_t>((mid[c] + mid[c - 1] + mid[c + 1] + up[c] + down[c]) / 5);
    return;
  }
  for (int c = 1; c < n - 1; ++c) {
    const int sum = up[c - 1] + up[c] + up[c + 1] + mid[c - 1] + mid[c] + mid[c + 1] + down[c - 1] + down[c] +
                    down[c + 1];
    out[c] = static_cast<uint16_t>(sum / 9);
  }
}

// One value through the straight window, as ToneCurve takes it, and its grey pixel.
inline uint32_t LinearGrey(uint16_t value, double level, double window, double low, bool invert) {
  // With level 5000 and window 10000, the value 2500 gives t = 0.25 and grey 63, since the product
  // 63.75 is truncated.
  const double t = std::min(std::max((value - level) / window + 0.5, low), 1.0);
  return Grey(static_cast<int>((invert ? 1 - t : t) * 255));
}

// Four values at a time, each lane the same operations as LinearGrey (max(low, t) and
// min(1, t) pick as std::max and std::min do).
__attribute__((target("avx2"))) void LinearGreyRowAvx2(const uint16_t* values, uint32_t* bits, int n, double level,
                                                      double window, double low, bool invert) {
  const __m256d l = _mm256_set1_pd(level), w = _mm256_set1_pd(window), lo = _mm256_set1_pd(low);
  const __m256d half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0), scale = _mm256_set1_pd(255.0);
  const __m128i grey = _mm_set1_epi32(0x01010101);
  int c = 0;
  for (; c + 4 <= n; c += 4) {
    // Loads exactly eight bytes, four 16-bit values, so the last full group never reads beyond n.
    const __m128i v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + c)));
    __m256d t = _mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(v), l), w), half);
    // These instructions return their second operand when either one is NaN, so t must stay second
    // to match the scalar code.
    t = _mm256_min_pd(one, _mm256_max_pd(lo, t));
    if (invert) t = _mm256_sub_pd(one, t);
    // The truncating conversion matches the static_cast in LinearGrey; a rounding one would make
    // pixels differ between the vector part and the tail.
    const __m128i g = _mm256_cvttpd_epi32(_mm256_mul_pd(t, scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bits + c), _mm_mullo_epi32(g, grey));
  }
  for (; c < n; ++c) bits[c] = LinearGrey(values[c], level, window, low, invert);
}

void LinearGreyRow(const uint16_t* values, uint32_t* bits, int n, double level, double window, double low,
                   bool invert) {
  // The processor is asked once. Initialisation of a local static is thread-safe, which matters
  // because several slots can arrive here together.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    LinearGreyRowAvx2(values, bits, n, level, window, low, invert);
    return;
  }
  for (int c = 0; c < n; ++c) bits[c] = LinearGrey(values[c], level, window, low, invert);
}

}  // namespace

// The pointers are borrowed, so the data set must keep its arrays in place while the job is in
// use. Settings and workerCount are left at their defaults for the caller to fill in; ToneMapMip
// sets colors and levelWindow.
ToneJob ToneJobOf(VolumeDataSet& d, int buffer) {
  ToneJob job;
  job.mipSize = static_cast<int>(d.mipSize);
  job.mipImage = d.mipImage.get();
  job.mipSource = d.mipSource.get();
  job.filteredImage = d.filteredImage.get();
  job.displayBits = d.displayBits[buffer != 0 ? 1 : 0].get();
  job.width = static_cast<int>(d.width);
  job.height = static_cast<int>(d.height);
  job.voxels = d.voxels.get();
  job.diffPercent = d.hasPartner ? d.diffPercent.get() : nullptr;
  job.segmentLabels = d.segmentLabels.get();
  job.surfaceMap = d.surfaceMap.get();
  job.diffGainRatio = d.diffGainRatio;
  job.extinction = {d.extinction[0], d.extinction[1], d.extinction[2], d.extinction[3]};
  return job;
}

LevelWindow ComputeLevelWindow(const ToneSettings& s) {
  LevelWindow lw;
  // With B = 0, O = 0 and C = 1, L is 5000 and W is 10000, so values 0 to 10000 span the whole
  // range. C = 2 halves W, and the range becomes 2500 to 7500 around the same middle.
  lw.level = 5000 * std::pow(10.0, -0.1 * s.brightnessDb - 0.5 * s.brightStep);
  lw.window = 2 * lw.level / s.contrast;
  return lw;
}

ToneCurve::ToneCurve(const ToneSettings& s, LevelWindow lw)
    : level_(lw.level), window_(lw.window), gamma_(s.gamma), k_(0), c_(0),
      low_(s.segmentView ? 0.05 : 0.0), power_(s.powerCurve) {
  // Gamma 1 and the power curve need neither constant. Otherwise gamma 2 gives k = 20 and gamma
  // 0.5 gives k = -20, both with c = ln 21.
  if (gamma_ != 1 && !power_) {
    k_ = 28.85390081777927 * std::log(gamma_);  // 20 log2(gamma)
    c_ = std::log(std::fabs(k_) + 1);
  }
}

double ToneCurve::operator()(double p) const {
  double t = (p - level_) / window_ + 0.5;
  // The segment view's lower bound of 0.05 keeps its darkest pixels slightly lit. Clamping first
  // also keeps the curves below within their range.
  t = std::min(std::max(t, low_), 1.0);
  if (gamma_ == 1) return t;
  if (power_) return std::pow(t, gamma_);
  // Both branches map 0 to 0 and 1 to 1, and opposite signs of k give inverse curves. At t = 0.5,
  // k = 20 darkens to about 0.18 and k = -20 brightens to about 0.79.
  if (k_ >= 0) return k_ == 0 ? t : (std::exp(t * c_) - 1) / k_;
  return std::log(1 - t * k_) / c_;
}

bool ToneCurve::GreyRow(const uint16_t* values, uint32_t* bits, int n, bool invert) const {
  if (gamma_ != 1) return false;
  LinearGreyRow(values, bits, n, level_, window_, low_, invert);
  return true;
}

void ToneMapRows(const ToneJob& job, int slot) {
  const int n = job.mipSize;
  if (n < 3) return;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  // The filters read the rows above and below, so the first and last image rows are cut from
  // whichever bands hold them. Reading a neighbouring band's rows is harmless, because mipImage is
  // not written here.
  const int first = std::max(slot < 0 ? 0 : BandFirstRow(slot, bands, n), 1);
  const int end = std::min(slot < 0 ? n : BandEndRow(slot, bands, n), n - 1);
  const ToneSettings& s = job.settings;
  const ToneCurve curve(s, job.levelWindow);  // each worker keeps its own curve parameters
  const ColorMapper& colors = *job.colors;
  const uint16_t* in = job.mipImage;
  // Smoothing takes precedence over despeckling. On the GPU path the smoothing setting is ignored
  // and despeckling still applies.
  const bool smooth = !s.gpuPath && s.smoothing != 0;
  const size_t w = static_cast<size_t>(job.width);
  // The source triple is x, y, z. In slices 4 wide and 5 high, voxel (1, 2, 3) has index (3 * 5 +
  // 2) * 4 + 1 = 69. The cast makes the product size_t, so large volumes do not overflow int.
  auto voxelIndex = [&](const uint16_t* src) {
    return (static_cast<size_t>(src[2]) * job.height + src[1]) * w + src[0];
  };

  for (int i = first; i < end; ++i) {
    const uint16_t* up = in + static_cast<size_t>(i - 1) * n;
    const uint16_t* mid = in + static_cast<size_t>(i) * n;
    const uint16_t* down = in + static_cast<size_t>(i + 1) * n;
    uint16_t* out = job.filteredImage + static_cast<size_t>(i) * n;
    if (smooth)
      SmoothRow(up, mid, down, out, n, s.smoothing != 1);
    else if (!s.despeckleOff)
      DespeckleRow(up, mid, down, out, n);
    else
      std::copy(mid + 1, mid + n - 1, out + 1);

    uint32_t* bits = job.displayBits + static_cast<size_t>(n - 1 - i) * n;
    const uint16_t* src = job.mipSource + 3 * static_cast<size_t>(i) * n;
    const int mode = colors.mode;
    // An unknown mode leaves the bitmap row as it was, though the filtered row has already been
    // written.
    if (!s.segmentView && (mode < kModeGrey || mode > kModeSaturation)) continue;
    // GreyRow returns false unless gamma is 1; the pixel loop below then handles the row.
    if (!s.segmentView && mode == kModeGrey && curve.GreyRow(out, bits, n, colors.greyInvert)) continue;
    double lastRatio = 0;
    for (int c = 0; c < n; ++c) {
      const double t = curve(out[c]);
      const uint16_t* sv = src + 3 * c;
      if (s.segmentView) {
        const uint8_t label = job.segmentLabels ? job.segmentLabels[voxelIndex(sv)] : 0;
        const int lit = label & s.segmentLamps;
        const double scaled = t * 256;
        uint32_t pixel;
        if (lit == 0) {
          int grey = static_cast<int>(s.segmentGrey * scaled / 255);
          grey = std::max(grey, 0);
          pixel = grey >= 256 ? 0xFFFFFFFFu : Grey(grey);
        } else {
          // An intensity threshold forces level 100, where colours are flat and ignore t: segment
          // 1 becomes 170, 85, 56. At lower levels brightness scales the colour and the level sets
          // its saturation, so at 50 a component of 9 gives the full scaled value and a 0 gives
          // half of it.
          const int level = s.intensityThreshold > 0 ? 100 : s.segmentColorLevel;
          double sum[3] = {0, 0, 0};
          int count = 0;
          for (int k = 0; k < 8; ++k) {
            if (!(lit & (1 << k))) continue;
            ++count;
            for (int ch = 0; ch < 3; ++ch) {
              const int cv = kSegmentColors[k][ch];
              sum[ch] += level == 100 ? static_cast<int>(cv * 255 / 9)
                                      : ((cv - 9) * level + 900) * scaled / 900;
            }
          }
          int rgb[3];
          // A voxel in several lit segments gets the mean of their colours. The cap is needed
          // because scaled reaches 256 at t = 1.
          for (int ch = 0; ch < 3; ++ch) rgb[ch] = std::min(static_cast<int>(sum[ch] / count), 255);
          pixel = static_cast<uint32_t>(std::max(rgb[2], 0)) | (static_cast<uint32_t>(std::max(rgb[1], 0)) << 8) |
                  (static_cast<uint32_t>(std::max(rgb[0], 0)) << 16);
        }
        // The test reads the source voxel in the volume, not the filtered projection value, and
        // blackens lit and unlit pixels alike.
        if (s.intensityThreshold > 0 && job.voxels && job.voxels[voxelIndex(sv)] < s.intensityThreshold)
          pixel = 0;
        bits[c] = pixel;
      } else if (mode == kModeGrey) {
        bits[c] = Grey(static_cast<int>((colors.greyInvert ? 1 - t : t) * 255));
      } else if (mode == kModeDepthFromTop || mode == kModeDepthBelowSurface) {
        int depth = 0;
        // An x of 0 marks a pixel without a voxel, which gets depth 0. Otherwise z = 40 under a
        // surface value of 15 leaves 25, and a voxel above the surface is held at 0.
        if (sv[0] != 0) {
          depth = sv[2];
          if (s.belowSurface && job.surfaceMap)
            depth = std::max(depth - static_cast<int>(job.surfaceMap[static_cast<size_t>(sv[1]) * w + sv[0]]), 0);
        }
        bits[c] = colors.Lookup(t * 255, depth * 0.1);
      } else {
        // A pixel without a voxel keeps the raw ratio of the one before it (0 at the row's
        // start), which then goes through the gain ratio like any other.
        if (sv[0] != 0) lastRatio = (job.diffPercent ? job.diffPercent[voxelIndex(sv)] : 0) * 0.01;
        // The gain is applied to a copy, so a run of pixels without voxels does not compound it. A
        // ratio of 0.2 with gain 1.5 becomes 1.2 * 1.5 - 1 = 0.8, looked up as 80.
        double r = lastRatio;
        if (!s.rawDifference) r = (r + 1) * job.diffGainRatio - 1;
        double v = r;
        if (mode == kModeSaturation) v = DiffToSaturation(std::min(std::max(r, -0.99), 0.99), job.extinction);
        bits[c] = colors.Lookup(t * 255, v * 100);
      }
    }
  }
}

LevelWindow ToneMapMip(ToneJob& job, ColorMapper& colors) { return ToneMapMip(job, colors, {}); }

LevelWindow ToneMapMip(ToneJob& job, ColorMapper& colors,
                       const std::function<void(int first, int end)>& mapped) {
  // The colour window and level must be final before the slots start, since the workers share them
  // without locking. The job keeps a pointer to colors after the return, so the mapper must
  // outlive further use of the job.
  colors.UpdateWindow();
  job.colors = &colors;
  job.levelWindow = ComputeLevelWindow(job.settings);
  const int k = std::max(job.workerCount, 1);
  RunWorkerSlots(k, [&](int slot) {
    ToneMapRows(job, slot);
    // The callback can run on several workers at once and while other bands are unfinished, so it
    // should touch only its own rows. Its range includes rows 0 and N - 1, which ToneMapRows does
    // not colour.
    if (mapped) mapped(BandFirstRow(slot, k, job.mipSize), BandEndRow(slot, k, job.mipSize));
  });
  return job.levelWindow;
}

BlitPlan PlanBlit(int v, int h, int n, double zoom, bool halved, int* lastF, int* lastE) {
  BlitPlan plan;
  // The lower bound of 1 avoids a division by zero for an empty view. The shorter side shows n /
  // zoom pixels and the longer side proportionally more: 800 x 600 with n = 512 and zoom 1 gives f
  // = 682 and e = 512.
  const int m = std::max(std::min(v, h), 1);
  const int o = static_cast<int>(n / zoom);
  int f = v * o / m, e = h * o / m;
  if (halved) {
    f /= 2;
    e /= 2;
  }
  if (f != *lastF && e != *lastE) {
    // A source size of n or more reaches the image's edge, so bars are planned along the longer
    // side. For the 800 x 600 view g is 100, giving bars at 0..100 and 700..800.
    if (f >= n || e >= n) {
      plan.clearBars = true;
      const int g = std::abs(v - h) / 2;
      if (h < v) {
        const int bars[2][4] = {{0, 0, g, h}, {v - g, 0, v, h}};
        std::copy(&bars[0][0], &bars[0][0] + 8, &plan.bar[0][0]);
      } else {
        const int bars[2][4] = {{0, 0, v, g}, {0, h - g, v, h}};
        std::copy(&bars[0][0], &bars[0][0] + 8, &plan.bar[0][0]);
      }
    }
    *lastF = f;
    *lastE = e;
  }
  // The rectangle is centred on the image and its sizes are rounded down to even. sourceX can be
  // negative: f = 682 with n = 512 gives 256 - 341 = -85.
  plan.sourceX = n / 2 - f / 2;
  plan.sourceY = n / 2 - e / 2;
  plan.sourceWidth = 2 * (f / 2);
  plan.sourceHeight = 2 * (e / 2);
  return plan;
}

bool DriverNote::Due(bool cpuPath, bool segmentView, int firstNumber, const uint32_t* bits,
                     size_t count) {
  if (done || cpuPath || segmentView || firstNumber == 0) return false;
  // Set before the pixels are examined, so one lit pixel at this check rules the note out for
  // good. The early return above leaves it unset, which postpones the check.
  done = true;
  return bits && std::all_of(bits, bits + count, [](uint32_t p) { return p == 0; });
}

std::array<DriverNoteLine, 3> DriverNoteLines(bool ja, int viewHeight, int margin) {
  // The GPU vendor's driver-download pages, one a language.
  static const char* kPageJa = "https://www.nvidia.co.jp/Download/index.aspx?lang=jp";
  static const char* kPageEn = "https://www.nvidia.com/Download/index.aspx?lang=en-us";
  // The rectangles share their top edge, so a larger bottom moves a centred text down by half the
  // difference. A view height of 800 and margin 2 give bottoms of 600, 870 and 960.
  const int t = viewHeight * 3 / 4;
  return {{{ja ? "グラフィックドライバーのバージョンが古いために表示できません."
               : "Unable to display because the installed graphics driver is outdated.",
            0x9696FF, t},
           {ja ? "マニュアルの4頁に従ってドライバーをアップデートしてください."
               : "According to page 4 of the manual, update to a newer driver.",
            0x96FAFF, t + 45 * margin + 180},
           {ja ? kPageJa : kPageEn, 0x96FAFF, t + 60 * margin + 240}}};
}

}  // namespace volmira
