// Colour maps, the colour window and display modes (the saturation conversions they use are
// viewer/data/saturation.h).
//
// The three non-grey display modes look colours up in one of three 256-entry maps through the
// colour window that the main dialog's two-value colour slider sets. Entries hold blue in
// byte 0, green in byte 1, red in byte 2 and the entry's own index in byte 3.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "viewer/data/saturation.h"

namespace volmira {

using ColorMap = std::array<uint32_t, 256>;
using ColorMapSet = std::array<ColorMap, 3>;

// Display modes of the main dialog.
enum DisplayMode : int {
  kModeGrey = 1,
  kModeDepthFromTop = 2,
  kModeDepthBelowSurface = 3,
  kModeDifference = 4,
  kModeSaturation = 5,
};

// Fills the three maps; <dataFolder>/colormap.csv, when it exists, replaces entries of the
// third map in order, one per line of exactly three numbers (blue, green, red).
void BuildColorMaps(ColorMapSet& maps, const std::string& dataFolder);

// The lamps and the slider after a display-mode switch.
struct DisplayModeLamps {
  std::array<int, 3> scheme{};  // lamp colour scheme: 6 with the alternate flag, else 4
  std::array<bool, 3> on{};
  double sliderFirst = 0, sliderSecond = 0;
  double rangeLow = 0, rangeHigh = 0;
};

// Captions that modes 4 and 5 set (Japanese or English by the language flag).
struct DisplayModeCaptions {
  int saturationSwitch = 0;
  std::string thirdModeLamp, diffGainGroup, diffGainLamp, tracerLamps;
};
std::optional<DisplayModeCaptions> CaptionsForMode(int mode, bool japanese);

// Colour state of the main dialog: maps, mode, lamp flags, the colour slider and its per-mode
// memory, and the colour window worked out from them.
class ColorMapper {
 public:
  ColorMapSet maps{};
  int mode = kModeGrey;
  bool greyInvert = false;     // alternate flag of the grey lamp
  bool depthReversed = false;  // alternate flag of the depth lamp
  bool diffReversed = false;   // alternate flag of the difference lamp
  double sliderFirst = 0, sliderSecond = 100;  // p and q of the colour slider
  std::array<std::array<double, 2>, 6> savedSlider{};
  std::array<std::array<double, 2>, 6> savedRange{};
  int mapChoice = 0;                   // [Option] ColorMap
  std::array<int, 3> mapSaturation{};  // -4..4 per map
  bool surfaceReference = false;       // depths below the surface (the absolute lamp off)
  double voxelSize = 0, depthTop = 0;

  // ColorLookup with -999.999: the window from the slider and the mode.
  void UpdateWindow();
  // ColorLookup(a, v): colour of intensity a (0..255) and value v; 0 for a <= 0.
  uint32_t Lookup(double a, double v) const;
  uint32_t ColorLookup(double a, double v) {
    if (a == -999.999) {
      UpdateWindow();
      return 0;
    }
    return Lookup(a, v);
  }
  // Colours for drawing outside the projection; mapOrder true keeps blue low, false swaps
  // bytes 0 and 2 (a COLORREF). Byte 3 is 0.
  uint32_t DepthToColor(double value, bool mapOrder) const;
  uint32_t ValueToColor(double value, bool mapOrder, bool saturationSwitch) const;
  // Switches the mode, keeping the slider's values per mode.
  DisplayModeLamps SetDisplayMode(int newMode);

  double windowWidth() const { return width_; }
  double windowLow() const { return low_; }
  double depthScale() const { return scale_; }

 private:
  uint32_t FromMap(double t, bool mapOrder) const;
  double width_ = 100, low_ = 0, scale_ = 0.1;
};

}  // namespace volmira
