/*
 * Checks a data set and derives from it what a thinning run needs. The path check comes first,
 * then the header, whose dimensions and signedness the later steps rely on: the trimming mask is
 * read against them for the box, and the slices for the value level. Results go into the caller's
 * ThinDataInfo, and a function that fails leaves it as it was.
 */
#include "plugins/filvane/thin_data.h"

#include <algorithm>
#include <vector>

#include "controls/file_io.h"
#include "controls/paths.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/metaimage_sidecar.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/sampled_level.h"

namespace volmira::filvane {
std::string CheckThinDataPath(const std::string& dataPath) {
  const std::string ext = GetPathExtLower(dataPath);
  if (ext != "raw" && ext != "kdz") return "ERROR : Data is not \"raw\" nor \"kdz\".";
  if (QueryFileSize(dataPath) < 0) return "ERROR : No source data exists.";
  return "";
}

bool ReadThinDataHeader(const std::string& dataPath, ThinDataInfo& info, std::string& error) {
  MetaImageSidecar header;
  if (!header.Read(MetaImageSidecar::PathFor(dataPath)) || !header.HasDimensions()) {
    error = "ERROR : No \"DimSize\" in the header file.";
    return false;
  }
  // Widened before multiplying: 2048 × 2048 × 2048 voxels no longer fit in 32 bits.
  const uint64_t voxels = uint64_t(header.width) * header.height * header.depth;
  // Two bytes a voxel. A file longer than that is accepted.
  if (GetPathExtLower(dataPath) == "raw" && uint64_t(QueryFileSize(dataPath)) < 2 * voxels) {
    error = "ERROR : The data file is shorter than its size.";
    return false;
  }
  // A kdz file carries its own sizes: the mask is sized by the header only when they agree.
  RecordingReporter kdz;
  if (GetPathExtLower(dataPath) == "kdz" &&
      !RawVolumeFile::HoldsVolume(dataPath, header.width, header.height, header.depth, kdz)) {
    error = kdz.lastEnglish;
    return false;
  }
  // Written only after the last refusal, so the caller never sees a half-changed header. The box
  // and level are not touched and still belong to the data set before.
  info.width = header.width;
  info.height = header.height;
  info.depth = header.depth;
  info.voxelSize = header.voxelSize;
  // This header's own type: a missing ElementType means signed.
  info.signedVoxels = header.signedVoxels;
  return true;
}

ThinBox ParseTrimForThinning(const std::vector<uint8_t>& mask, uint32_t w, uint32_t h,
                             uint32_t d) {
  ThinBox box{0, int(w) - 1, 0, int(h) - 1, 0, int(d) - 1};
  if (mask.empty()) return box;
  const uint8_t top = *std::max_element(mask.begin(), mask.end());
  if (top == 0) return box;
  // Starts inside out, each lower bound at the far end and each upper one at 0, so the first
  // matching voxel sets all six. At least one voxel equals top, so the box ends up valid.
  box = ThinBox{int(w) - 1, 0, int(h) - 1, 0, int(d) - 1, 0};
  const uint64_t wh = uint64_t(w) * h;
  for (uint64_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != top) continue;
    // Undoes x + w * (y + h * z): with w 10 and h 8, index 444 gives x 4, y 44 % 8 = 4 and z 444 /
    // 80 = 5.
    const int x = int(i % w), y = int((i / w) % h), z = int(i / wh);
    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
    box.z0 = std::min(box.z0, z), box.z1 = std::max(box.z1, z);
  }
  return box;
}

uint32_t ThinBoxShare(const ThinBox& box, uint32_t w, uint32_t h, uint32_t d) {
  if (!w || !h || !d) return 0;
  // Each division drops its remainder. A 7 × 30 × 14 box in 30 × 30 × 14 goes 700, then 9800 / 30
  // = 326, then 326 / 14 = 23.
  uint32_t p = uint32_t(box.sy()) * uint32_t(box.sx()) * 100 / w;
  p = p * uint32_t(box.sz()) / h;
  return p / d;
}

bool FindValueLevel(const std::string& dataPath, ThinDataInfo& info, LoadReporter& reporter) {
  RawVolumeFile file(16);
  if (!file.Open(dataPath, info.width, info.height, info.depth, reporter)) return false;
  const uint64_t sliceSize = uint64_t(info.width) * info.height;
  std::vector<uint16_t> slice(sliceSize);
  SampledLevel level(info.signedVoxels);
  for (uint32_t z = 0; z < info.depth; ++z) {
    if (!file.ReadSlice(slice.data(), reporter)) return false;
    level.AddSlice(slice.data(), sliceSize);
  }
  // Set after the last slice, so a read that fails midway keeps the old level.
  info.level = level.Level();
  return true;
}

}  // namespace volmira::filvane
