/*
 * Turns a raw volume into a flag volume of one byte a voxel, thins the flagged region to a
 * skeleton and lists the kept skeleton voxels as points of the top view. LoadDensityHeader has to
 * succeed first: it sets the size that the other steps index by and allocates the flags.
 * Extracting a region empties the point list; thinning it or reading the .thin file fills the list
 * again, together with the skeleton flag. The steps that read the volume store their result after
 * the last slice, so a failed read leaves the former one.
 */
#include "plugins/App/density_data.h"

#include <algorithm>

#include "controls/paths.h"
#include "controls/process_values.h"
#include "plugins/vessel/debris_search.h"
#include "plugins/vessel/thinning_volume.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/sampled_level.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::app {

std::string DensityData::SidePath(const std::string& extension) const {
  return GetPathWithoutExt(dataPath) + "." + extension;
}

bool LoadDensityHeader(DensityData& data, LoadReporter* reporter) {
  MetaImageSidecar header;
  data.width = data.height = data.depth = 0;
  data.signedVoxels = true;
  data.flags.clear();
  data.points.clear();
  if (!header.Read(MetaImageSidecar::PathFor(data.dataPath)) || !header.HasDimensions()) return false;
  // The flags are sized by the header only once the data file is known to hold its volume.
  SilentReporter silent;
  if (!RawVolumeFile::HoldsVolume(data.dataPath, header.width, header.height, header.depth, reporter ? *reporter : silent))
    return false;
  data.width = header.width;
  data.height = header.height;
  data.depth = header.depth;
  // A header without a positive voxel size leaves voxelSize as it was before the call.
  if (header.voxelSize > 0) data.voxelSize = header.voxelSize;
  data.signedVoxels = header.signedVoxels;
  data.flags.assign(data.voxels(), 0);
  return true;
}

namespace {

// Every slice of the data set, in order, to `take`; false when one cannot be read.
bool ForEachSlice(const DensityData& data, LoadReporter& reporter,
                  const std::function<void(uint32_t z, const uint16_t*)>& take) {
  if (!data.voxels()) return false;
  RawVolumeFile file(16);
  if (!file.Open(data.dataPath, data.width, data.height, data.depth, reporter)) return false;
  // One buffer serves all slices, so the pointer given to `take` holds its slice just until `take`
  // returns.
  std::vector<uint16_t> slice(size_t(data.width) * data.height);
  for (uint32_t z = 0; z < data.depth; ++z) {
    // A failure here comes after `take` has already seen the earlier slices; callers keep their
    // partial result apart until this function returns true.
    if (!file.ReadSlice(slice.data(), reporter)) return false;
    take(z, slice.data());
  }
  return true;
}

}  // namespace

bool FindWhiteLevel(DensityData& data, LoadReporter& reporter) {
  SampledLevel level(data.signedVoxels);
  const uint64_t sliceSize = uint64_t(data.width) * data.height;
  if (!ForEachSlice(data, reporter, [&](uint32_t, const uint16_t* s) { level.AddSlice(s, sliceSize); }))
    return false;
  data.whiteLevel = level.Level();
  return true;
}

bool ExtractVesselMask(DensityData& data, int lowCut, LoadReporter& reporter,
                       const std::function<void(int)>& progress) {
  const size_t sliceSize = size_t(data.width) * data.height;
  std::vector<uint8_t> flags(data.voxels(), 0);
  const bool ok = ForEachSlice(data, reporter, [&](uint32_t z, const uint16_t* s) {
    // The percentage is that of the slices already done: with 14 slices it runs from 0 to 92 and
    // never reaches 100.
    if (progress) progress(int(uint64_t(z) * 100 / data.depth));
    uint8_t* f = flags.data() + z * sliceSize;
    for (size_t i = 0; i < sliceSize; ++i) {
      // Raw values from 32768 up are negative when signed: 40000 stands for -25536 and becomes 0.
      // A low cut of -1 therefore still takes every voxel.
      const int v = data.signedVoxels && s[i] >= 32768 ? 0 : s[i];
      if (v > lowCut) f[i] = kRegionFlag;
    }
  });
  if (!ok) return false;
  data.flags.swap(flags);
  data.points.clear();
  return true;
}

void ThinVesselSkeleton(DensityData& data, bool deleteDebris, int debrisSize,
                        const std::function<void(const std::string&)>& say) {
  if (say) say(LanguageJa ? "データ準備中" : "Preparing");
  std::vector<uint8_t> work(data.flags.size());
  // Copying just the region bit keeps skeleton and debris marks of an earlier run out of the
  // thinning, which works in place on this copy.
  for (size_t i = 0; i < work.size(); ++i) work[i] = data.flags[i] & kRegionFlag;
  vessel::ThinningVolume thinning(work.data(), int(data.width), int(data.height), int(data.depth));
  if (say) thinning.progress = say;
  thinning.Run();
  if (deleteDebris) {
    if (say) say(LanguageJa ? "孤立点除去中" : "Deleting debris");
    vessel::MarkDebris(work.data(), int(data.width), int(data.height), int(data.depth), debrisSize);
  }
  if (say) say(LanguageJa ? "結果出力中" : "Outputting");
  data.points.clear();
  const uint64_t w = data.width;
  for (size_t i = 0; i < work.size(); ++i) {
    // The flag byte is rebuilt from the region bit, so old marks vanish. A kept skeleton voxel
    // inside the region ends as 0x41, a debris voxel as 0x21.
    uint8_t f = data.flags[i] & kRegionFlag;
    if (work[i] & vessel::kSkeletonBit) {
      if (work[i] & vessel::kDebrisBit) {
        f |= kDebrisFlag;
      } else {
        // A voxel of a filled hole may carry no region flag and still be a skeleton point.
        f |= kSkeletonFlag;
        // Undoes i = x + w * (y + height * z). With w = 20 and height = 16, i = 2495 gives x = 15
        // and, from 2495 / 20 = 124, y = 124 % 16 = 12.
        data.points.push_back({int32_t(i % w), int32_t((i / w) % data.height), 0});
      }
    }
    data.flags[i] = f;
  }
  if (say) say("");
}

bool WriteSegmentFile(const DensityData& data, LoadReporter& reporter) {
  return WriteLabelFile(data.SidePath("seg"), data.flags.data(), data.flags.size(), reporter);
}

bool WriteThinFile(const DensityData& data, LoadReporter& reporter) {
  std::vector<uint8_t> thin(data.flags.size());
  for (size_t i = 0; i < thin.size(); ++i) thin[i] = (data.flags[i] & kSkeletonFlag) ? 1 : 0;
  return WriteLabelFile(data.SidePath("thin"), thin.data(), thin.size(), reporter);
}

void ReadThinFile(DensityData& data, LoadReporter& reporter) {
  std::vector<uint8_t> thin(data.flags.size(), 0);
  // A read that fails may have filled part of the buffer, so it is zeroed again and counts as no
  // skeleton.
  if (!ReadLabelFile(data.SidePath("thin"), thin.data(), thin.size(), reporter))
    std::fill(thin.begin(), thin.end(), 0);
  data.points.clear();
  const uint64_t w = data.width;
  for (size_t i = 0; i < thin.size(); ++i) {
    if (thin[i]) {
      data.flags[i] |= kSkeletonFlag;
      data.points.push_back({int32_t(i % w), int32_t((i / w) % data.height), 0});
    } else {
      // Clears the skeleton bit alone; region and debris bits stay.
      data.flags[i] &= uint8_t(~kSkeletonFlag);
    }
  }
}

}  // namespace volmira::app
