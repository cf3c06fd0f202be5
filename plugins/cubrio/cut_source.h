// What the volume cutter cuts: the data path with its wavelength suffix and the partner of
// the other wavelength, the volume's size, and the cut box, the bounding box of the voxels
// of <data>.trim at or above the trim level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/volume_count.h"

class LoadReporter;

namespace volmira::cubrio {

struct CutBox {
  int minX = 0, maxX = -1, minY = 0, maxY = -1, minZ = 0, maxZ = -1;
  int sx() const { return maxX - minX + 1; }
  int sy() const { return maxY - minY + 1; }
  int sz() const { return maxZ - minZ + 1; }
  bool Empty() const { return sx() <= 0 || sy() <= 0 || sz() <= 0; }
  // Inside a volume of w x h x d voxels (a held box may come from a larger one).
  bool FitsIn(uint32_t w, uint32_t h, uint32_t d) const;
};

class CutSource {
 public:
  // Data path, extension, wavelength suffix, partner path; the base name is replaced unless
  // it is held and not empty. False (data path empty) when no file of `path` exists.
  bool SetDataPath(const std::string& path, std::string& baseName, bool holdBaseName);
  // Size and voxel size from the .mhd (or the DICOM header); true when there are voxels and
  // a raw or kdz data file holds them (checked before anything is sized by them; a mismatch
  // is told through `reporter` when one is given).
  bool ReadVolumeInfo(LoadReporter* reporter = nullptr);
  // Whether <data>.trim is there to be loaded.
  bool HasTrimFile() const;
  // The cut mask and box from <data>.trim; with `hold` the present box stays. False when the
  // .trim is missing (or unreadable: the reporter has said why).
  bool LoadCutRegion(bool hold, LoadReporter& reporter);

  std::string SizeText() const;     // "W  H  D   ( v mm )"
  std::string BoxText() const;      // "( minX minY minZ ) - ( maxX maxY maxZ )"
  std::string OutSizeText() const;  // "sx  sy  sz  ( share% )", empty for an empty box

  std::string dataPath;
  std::string extension;  // lower case
  std::string suffix;     // "_2", "_" and 750..850, or empty
  std::string partnerPath;
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  std::vector<uint8_t> mask;
  CutBox box;
  int trimLevel = 0;

  uint64_t voxelCount() const { return VolumeVoxelCount(width, height, depth); }
};

// The trim level of <data>.ini's "TrimParam = a b c d" (its fourth field); 0 when none.
int ReadTrimParamLevel(const std::string& iniPath);

}  // namespace volmira::cubrio
