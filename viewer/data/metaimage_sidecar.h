#pragma once
// The MetaImage header beside a data file as the plug-ins use it: the keys they read
// (DimSize, ElementType, qimVoxelSize, qimWaveEnergy) and a copy for a result volume with the
// DimSize line or a qimDescription line replaced, every other line carried along as it was.
// Lines are cut into words as the viewer's header reader cuts them (SplitMhdWords).

#include <cstdint>
#include <string>
#include <vector>

#include "controls/volume_count.h"

struct MetaImageSidecar {
  std::vector<std::string> lines;
  uint32_t width = 0, height = 0, depth = 0;  // DimSize; 0 when missing or malformed
  bool signedVoxels = true;                   // only MET_USHORT is unsigned
  double voxelSize = 0;                       // qimVoxelSize's first number, mm
  std::string waveEnergy;                     // qimWaveEnergy

  // <data path without extension>.mhd
  static std::string PathFor(const std::string& dataPath);
  // False when the file is missing, empty or unreadable (nothing of this changes then).
  bool Read(const std::string& headerPath);
  // Sizes whose product passes kMaxVolumeVoxels are none.
  bool HasDimensions() const { return volmira::VolumeVoxelCount(width, height, depth) > 0; }

  // "DimSize = x y z" in place of the DimSize line (appended when there is none).
  void SetDimSize(uint32_t x, uint32_t y, uint32_t z);
  // "qimDescription<index> = text" in place of that line (appended when there is none).
  void SetDescription(int index, const std::string& text);
  // UTF-8 without byte-order mark, CR LF, through a temporary: a failed write leaves the old
  // file.
  bool Write(const std::string& headerPath) const;
};
