/*
 * Builds the half-size volume from means of 2 x 2 x 2 voxels, with the slice order reversed, then
 * smooths it on several workers. The levels come from a histogram of the means before smoothing.
 * The result is assembled in a local object and moved to the caller at the end, so a failed
 * allocation leaves the caller's volume as it was.
 */
#include "viewer/mask/mask_volume.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "controls/worker_slots.h"

namespace volmira {

// `c` holds cumulative counts, `m` the largest value, `e` the total. Going down from `m`, each
// level ends at the lowest value with fewer than its share of voxels above it. With e = 5000 the
// shares are 50, 5, 0 and 0; a zero share is never undercut, so its level stays 0.
std::array<uint32_t, 5> MaskLevels(const std::vector<uint64_t>& c, uint32_t m, uint64_t e) {
  std::array<uint32_t, 5> levels{0, 0, 0, 0, m};
  const uint64_t shares[4] = {e / 100, e / 1000, e / 10000, e / 100000};
  // Signed, so that the loop can end below 0.
  for (int64_t v = m; v >= 0; --v) {
    const uint64_t above = c[m] - c[size_t(v)];
    for (int i = 0; i < 4; ++i)
      if (above < shares[i]) levels[size_t(i)] = uint32_t(v);
  }
  return levels;
}

void SmoothMaskBand(const MaskVolume& in, uint16_t* out, int a, int n) {
  // The last worker takes the remainder: 8 slices and 3 workers give slices 1, 2..3 and 4..6. With
  // more workers than slices q is 0 and the last does everything.
  const int q = in.d2 / n;
  const int z0 = std::max(1, a * q);
  const int z1 = a == n - 1 ? in.d2 - 1 : (a + 1) * q;
  const uint16_t* v = in.volume.data();
  // Signed strides: a step back is a negative offset, not an unsigned one that wraps the
  // pointer round.
  const ptrdiff_t sx = 1, sy = in.w2, sz = ptrdiff_t(in.w2) * in.h2;
  for (int z = z0; z < z1; ++z)
    for (int y = 1; y < in.h2 - 1; ++y)
      for (int x = 1; x < in.w2 - 1; ++x) {
        const size_t c = in.Index(x, y, z);
        uint32_t sum = 0;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy) {
            const uint16_t* row = v + ptrdiff_t(c) + dz * sz + dy * sy;
            sum += row[-sx] + row[0] + row[sx];
          }
        out[c] = uint16_t(sum / 27);
      }
}

bool BuildMaskVolume(const uint16_t* voxels, uint32_t width, uint32_t height, uint32_t depth,
                     int workers, MaskVolume& out) {
  MaskVolume m;
  m.w2 = int(width / 2), m.h2 = int(height / 2), m.d2 = int(depth / 2);
  std::vector<uint64_t> histogram;
  std::vector<uint16_t> smoothed;
  try {
    histogram.assign(65536, 0);
    m.volume.assign(m.Count(), 0);
    m.normalised.assign(m.Count(), 0.0f);
    m.trimArea.assign(m.Count(), 0);
    smoothed.assign(m.Count(), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t slice = size_t(width) * height;
  uint32_t maximum = 0;
  for (int k = 0; k < m.d2; ++k) {
    // Full slices 0 and 1 land in the top half slice; an odd last slice, row or column is not
    // read.
    const uint16_t* s0 = voxels + size_t(2 * k) * slice;
    const uint16_t* s1 = s0 + slice;
    uint16_t* dst = m.volume.data() + m.Index(0, 0, m.d2 - 1 - k);
    for (int y = 0; y < m.h2; ++y) {
      const size_t r0 = size_t(2 * y) * width, r1 = r0 + width;
      for (int x = 0; x < m.w2; ++x) {
        const size_t c = 2 * size_t(x);
        const uint32_t sum = uint32_t(s0[r0 + c]) + s0[r0 + c + 1] + s0[r1 + c] + s0[r1 + c + 1] +
                             s1[r0 + c] + s1[r0 + c + 1] + s1[r1 + c] + s1[r1 + c + 1];
        const uint16_t mean = uint16_t(sum >> 3);
        dst[size_t(y) * m.w2 + x] = mean;
        ++histogram[mean];
        if (mean > maximum) maximum = mean;
      }
    }
  }
  const int n = std::max(1, workers);
  RunWorkerSlots(n, [&](int a) { SmoothMaskBand(m, smoothed.data(), a, n); });
  // Smoothing needs unsmoothed neighbours, hence the second array, whose untouched faces stay 0.
  m.volume.swap(smoothed);
  for (size_t v = 1; v < histogram.size(); ++v) histogram[v] += histogram[v - 1];
  m.levels = MaskLevels(histogram, maximum, m.Count());
  m.prepared = true;
  out = std::move(m);
  return true;
}

}  // namespace volmira
