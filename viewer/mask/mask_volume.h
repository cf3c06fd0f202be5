// viewer/mask: the surface mask maker and the segment statistics of the viewer.
//
// What lives here: the half-size working volume of the mask maker (this header), the cloth
// that is dropped onto it (cloth_mesh.h, skin_mask_fit.h), the surface-depth map and the
// mask side files built from the cloth (surface_map.h), the mask maker's settings line
// (mask_settings.h), the per-segment statistics and the segment exports (segment_stats.h,
// segment_exports.h); above them the two floating panels `CMask` (c_mask.h) and `CSegInfo`
// (c_seg_info.h). Everything but the panels runs without a window, so tests and the
// benchmark call it directly; the panels reach the main dialog only through `MaskHost`
// (mask_host.h), which CDlg implements.
//
// The mask volume: the volume in 2 x 2 x 2 means, turned upside down in depth (half slice 0
// is the deepest), smoothed by a 3 x 3 x 3 box on worker threads, with five brightness
// levels from the means before smoothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace volmira {

// What a prepared volume was made from. The path alone is not enough: the same file may have
// been replaced (another size, or new content) since.
struct MaskVolumeKey {
  std::string path;
  uint32_t width = 0, height = 0, depth = 0;
  int64_t modified = -1;  // seconds since the epoch
  friend bool operator==(const MaskVolumeKey&, const MaskVolumeKey&) = default;
};

struct MaskVolume {
  int w2 = 0, h2 = 0, d2 = 0;
  std::vector<uint16_t> volume;   // w2 * h2 * d2, index x + w2 * (y + h2 * z)
  std::vector<float> normalised;  // the cloth's view of it (filled by the fit)
  std::vector<uint8_t> trimArea;  // 1 where the cloth may feel the volume (with Reset lit)
  std::array<uint32_t, 5> levels{};  // 99 %, 99.9 %, 99.99 %, 99.999 %, maximum
  MaskVolumeKey key;
  bool prepared = false;

  size_t Count() const { return size_t(w2) * h2 * d2; }
  size_t Index(int x, int y, int z) const { return size_t(x) + size_t(w2) * (y + size_t(h2) * z); }
};

// Builds the means, the histogram levels and the smoothed volume of a width x height x depth
// volume with `workers` threads. False (the volume untouched) when memory runs out.
bool BuildMaskVolume(const uint16_t* voxels, uint32_t width, uint32_t height, uint32_t depth,
                     int workers, MaskVolume& out);

// One worker's band of the smoothing: half slices max(1, a * q) up to (a + 1) * q with
// q = d2 / n, the last band up to and including d2 - 2. Writes only its own slices of `out`.
void SmoothMaskBand(const MaskVolume& in, uint16_t* out, int a, int n);

// The levels from the cumulative histogram c (c[v] = means at most v), the largest mean and
// the number of half-size voxels: each level is the smallest v whose count of brighter means
// stays under its share (1/100 ... 1/100000).
std::array<uint32_t, 5> MaskLevels(const std::vector<uint64_t>& cumulative, uint32_t maximum,
                                   uint64_t count);

}  // namespace volmira
