// plugins/filvane: the vessel thinning program. This header is what filvane knows of its
// data set: the checks that switch START on, the header, the processing box from the trimming
// file and the 100 % value level. thin_run.h is the run behind START; filvane_dialog.h the
// dialog that drives both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LoadReporter;

namespace volmira::filvane {

// Inclusive voxel bounds of the processing box.
struct ThinBox {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  int sx() const { return x1 - x0 + 1; }
  int sy() const { return y1 - y0 + 1; }
  int sz() const { return z1 - z0 + 1; }
};

struct ThinDataInfo {
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  bool signedVoxels = true;  // values of 32768 and more count as 0
  ThinBox box;
  int level = 0;             // the 100 % value
  uint64_t voxels() const { return uint64_t(width) * height * depth; }
};

// "" when the path names an existing raw or kdz file, else the (English) error line.
std::string CheckThinDataPath(const std::string& dataPath);
// The header beside the data. False with `error` set when it has no usable DimSize, or a raw
// file is shorter than its voxels; the fields are then left as they were.
bool ReadThinDataHeader(const std::string& dataPath, ThinDataInfo& info, std::string& error);
// The box of the largest label of a decoded trimming mask (the whole volume when the mask is
// all zero or empty, i.e. there is no trimming file).
ThinBox ParseTrimForThinning(const std::vector<uint8_t>& mask, uint32_t w, uint32_t h, uint32_t d);
// The box's share of the volume in whole percent, rounded down step by step.
uint32_t ThinBoxShare(const ThinBox& box, uint32_t w, uint32_t h, uint32_t d);
// info.level from every slice of the data; false ("File open error") when the volume cannot
// be opened, the level then stays.
bool FindValueLevel(const std::string& dataPath, ThinDataInfo& info, LoadReporter& reporter);

}  // namespace volmira::filvane
