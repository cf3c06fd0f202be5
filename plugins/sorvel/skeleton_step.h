// The "Thinning" step: the extracted vessel voxels thinned to a skeleton on the vessel
// library's core, small skeleton pieces optionally marked as debris, every skeleton voxel of
// a vessel listed with its saturation, and the flags written as the .seg file again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LoadReporter;

namespace volmira::sorvel {

// One record of the skeleton point list and of the .thpos file (8 bytes, little-endian).
struct SkeletonPoint {
  uint16_t x, y, z;
  uint8_t saturation;  // percent, the voxel's saturation byte
  uint8_t padding;
};
static_assert(sizeof(SkeletonPoint) == 8);
using SkeletonPointList = std::vector<SkeletonPoint>;

struct SkeletonInput {
  std::string dataPath;
  int width = 0, height = 0, depth = 0;
  bool deleteDebris = true;
  int debrisSize = 5;  // pieces of fewer voxels are debris
};

// The thinning core's progress texts are its own ("Pre-proc %d %%", "Post-proc %d %%").
// Rewrites the skeleton bits of `flags` (0, 2, 4 and 6 are cleared first, so a second run
// gives the same flags), refills `points` and writes <data>.seg. False when the file cannot
// be written (shown through the reporter).
bool RunSkeletonStep(const SkeletonInput& in, std::vector<uint8_t>& flags,
                     const std::vector<uint8_t>& saturation, SkeletonPointList& points,
                     LoadReporter& reporter, const std::function<void(const std::string&)>& progress);

}  // namespace volmira::sorvel
