// plugins/App: the vascular density analyzer. This header is its data side: the data set's
// size and white level, the vessel region above a low-cut value, its skeleton with the
// debris pieces marked, the segment (.seg) and skeleton (.thin) files beside the data, and
// the skeleton points the density map (density_map.h) counts. app_dialog.h drives them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/vessel/disc_density.h"

class LoadReporter;

namespace volmira::app {

// Bits of the voxel flag volume, as the segment file holds them (segments 1, 6 and 7).
inline constexpr uint8_t kRegionFlag = 0x01;
inline constexpr uint8_t kDebrisFlag = 0x20;
inline constexpr uint8_t kSkeletonFlag = 0x40;

struct DensityData {
  std::string dataPath;
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  bool signedVoxels = true;
  int whiteLevel = 0;
  std::vector<uint8_t> flags;                // one byte a voxel
  std::vector<vessel::DiscPoint> points;     // the kept skeleton, z, y, x ascending
  uint64_t voxels() const { return uint64_t(width) * height * depth; }
  std::string SidePath(const std::string& extension) const;
};

// The header beside the data (size, voxel size, signedness) and fresh flags; false when the
// header gives no size or the data file does not hold that volume (told through `reporter`
// when one is given; the data then stays empty).
bool LoadDensityHeader(DensityData& data, LoadReporter* reporter = nullptr);
// The 99.99 % level of the sampled voxel values into data.whiteLevel (the largest sample when
// there are fewer than 10000); false when the volume cannot be read.
bool FindWhiteLevel(DensityData& data, LoadReporter& reporter);
// Region flag of every voxel above lowCut (negative signed values count as 0); the flags are
// cleared first. False (flags untouched) when the volume cannot be read. progress(percent).
bool ExtractVesselMask(DensityData& data, int lowCut, LoadReporter& reporter,
                       const std::function<void(int)>& progress = {});
// Thins the region; the kept skeleton gets kSkeletonFlag and becomes the point list, the
// pieces smaller than debrisSize (when deleteDebris) get kDebrisFlag instead.
void ThinVesselSkeleton(DensityData& data, bool deleteDebris, int debrisSize,
                        const std::function<void(const std::string&)>& say = {});
bool WriteSegmentFile(const DensityData& data, LoadReporter& reporter);
// 1 at every kept skeleton voxel.
bool WriteThinFile(const DensityData& data, LoadReporter& reporter);
// The skeleton from the .thin file (a missing or unreadable one gives none): flags and points.
void ReadThinFile(DensityData& data, LoadReporter& reporter);

}  // namespace volmira::app
