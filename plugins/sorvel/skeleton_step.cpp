/*
 * Thins the vessel voxels in a scratch volume, then merges the outcome into the flag bytes in one
 * pass that also refills the point list. The vessel bits pass through unchanged, which is what
 * lets the step run again on its own result. The .seg file is written last, from the merged flags.
 */
#include "plugins/sorvel/skeleton_step.h"

#include "controls/paths.h"
#include "plugins/sorvel/extraction.h"
#include "plugins/vessel/debris_search.h"
#include "plugins/vessel/thinning_volume.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::sorvel {

bool RunSkeletonStep(const SkeletonInput& in, std::vector<uint8_t>& flags,
                     const std::vector<uint8_t>& saturation, SkeletonPointList& points,
                     LoadReporter& reporter, const std::function<void(const std::string&)>& progress) {
  const uint64_t n = uint64_t(in.width) * in.height * in.depth;
  // A size mismatch returns before anything is changed and shows no message.
  if (flags.size() != n || saturation.size() != n) return false;
  std::vector<uint8_t> work(n);
  for (uint64_t i = 0; i < n; ++i) work[i] = (flags[i] & kFlagVessel) ? 1 : 0;
  {
    vessel::ThinningVolume thinning(work.data(), in.width, in.height, in.depth);
    thinning.progress = progress;
    thinning.Run();
  }
  if (in.deleteDebris) vessel::MarkDebris(work.data(), in.width, in.height, in.depth, in.debrisSize);

  points.clear();
  const uint64_t wh = uint64_t(in.width) * in.height;
  constexpr uint8_t kStale = kFlagSkeleton | kFlagSkeletonInZone | kFlagSkeletonOutZone | kFlagDebris;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t f = flags[i] & ~kStale;
    const uint8_t w = work[i];
    // Debris and skeleton bits are tested separately, so a debris voxel that still has its
    // skeleton bit stays in the list.
    if (w & vessel::kDebrisBit) f |= kFlagDebris;
    if (w & vessel::kSkeletonBit) {
      f |= kFlagSkeleton;
      if (f & kFlagVesselInZone) f |= kFlagSkeletonInZone;
      if (f & kFlagVesselOutZone) f |= kFlagSkeletonOutZone;
      // A skeleton voxel on a hole the core filled belongs to no vessel and is not listed.
      if (f & kFlagVessel)
        points.push_back({uint16_t(i % in.width), uint16_t((i / in.width) % in.height),
                          uint16_t(i / wh), saturation[i], 0});
    }
    flags[i] = f;
  }
  work = {};
  return WriteLabelFile(ChangePathExt(in.dataPath, "seg"), flags.data(), n, reporter);
}

}  // namespace volmira::sorvel
