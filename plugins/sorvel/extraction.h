// The "Extract" step: both volumes read slice by slice, every voxel above the low-cut value
// taken as a vessel voxel with its oxygen saturation, marked inside or outside the red zone,
// and the flags written as the data set's .seg file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/sorvel/sorvel_data.h"

class LoadReporter;

namespace volmira::sorvel {

// VoxelFlags: one byte a voxel, x fastest; each bit is one segment of the .seg file.
inline constexpr uint8_t kFlagSkeleton = 1;          // skeleton voxel
inline constexpr uint8_t kFlagVesselInZone = 2;      // vessel voxel, saturation in the red zone
inline constexpr uint8_t kFlagSkeletonInZone = 4;    // skeleton voxel in the red zone
inline constexpr uint8_t kFlagSkeletonOutZone = 16;  // skeleton voxel outside the red zone
inline constexpr uint8_t kFlagVesselOutZone = 32;    // vessel voxel outside the red zone
inline constexpr uint8_t kFlagDebris = 64;           // skeleton piece deleted as debris
inline constexpr uint8_t kFlagVessel = kFlagVesselInZone | kFlagVesselOutZone;

// The red-zone range slider: its scale and its two knobs (low <= high).
struct RedZone {
  double minimum = 50, maximum = 100, low = 80, high = 100;
  // A knob at its end of the scale leaves that side open.
  double lower() const { return low > minimum ? low : -9999.9; }
  double upper() const { return high < maximum ? high : 9999.9; }
};

struct ExtractionInput {
  std::string dataPath;
  PartnerInfo partner;
  SorvelHeader header;
  int lowCut = 0;
  RedZone zone;
};

// The integer at the start of the "Low-cut value" text (blanks and a sign allowed; 0 when
// there is none).
int ParseLowCut(const std::string& text);

// The saturation byte of a saturation in percent: truncated, clamped to 0..255, 0 for NaN.
uint8_t SaturationByte(double percent);

// Fills `flags` (cleared first, so no bit of an earlier run survives) and, for the vessel
// voxels, `saturation`; writes <data>.seg. False, with the message shown, when a volume cannot
// be opened (nothing changes) or a slice comes up short (the flags are cleared, no file is
// written). `progress` gets 100·z/depth before each slice. The slices are read on the calling
// thread; the saturation and the .seg coding run on plugin::PhysicalCoreCount workers.
bool RunExtraction(const ExtractionInput& in, std::vector<uint8_t>& flags,
                   std::vector<uint8_t>& saturation, LoadReporter& reporter,
                   const std::function<void(int)>& progress = {});

}  // namespace volmira::sorvel
