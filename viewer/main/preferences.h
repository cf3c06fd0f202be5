// The [Prf] and [Option] values the main dialog itself uses, read once when its window is
// made (the preferences and options panels, once built, own and write them).
#pragma once

#include <functional>
#include <string>

namespace volmira {

struct ViewerPreferences {
  bool useGpu = true;          // [Prf] UseGpu
  double loResoTimeMs = 150;   // [Prf] LoResoTime: interactive renders go low-resolution above it
  int toolTip = 2;             // [Prf] ToolTip: 2 detailed tooltip texts, else the short ones
  int spinAxis = 0;            // [Option] RotDirection1: 0 spins beta, else gamma
  double swingDegrees = 0;     // [Option] RotFlipAngle, 0 to 60; 0 no swing
  int swingAcceleration = 0;   // [Option] RotSlowTurn, 0 to 3
  int rotBase = 0;             // [Option] RotBase, quarter turns 0 to 3
  int difMode = 1;             // [Option] DifMode: 1 the saturation form of the difference
  bool saveBarPos = true;      // [Option] SaveBarPos
};

// text(section, key, default) answers the settings file's text for a key.
using PreferenceReader =
    std::function<std::string(const char* section, const char* key, const std::string& def)>;
ViewerPreferences ReadViewerPreferences(const PreferenceReader& text);

}  // namespace volmira
