/*
 * Turns settings text, fetched through the caller's reader, into a ViewerPreferences, limiting the
 * values that have a fixed range.
 */
#include "viewer/main/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace volmira {

ViewerPreferences ReadViewerPreferences(const PreferenceReader& text) {
  ViewerPreferences p;
  auto integer = [&](const char* section, const char* key, int def) {
    // The default goes in as text and comes back parsed; text that does not start with a number
    // gives 0, not the default.
    return static_cast<int>(std::strtol(text(section, key, std::to_string(def)).c_str(), nullptr, 10));
  };
  auto number = [&](const char* section, const char* key, double def) {
    const std::string t = text(section, key, "");
    if (t.empty()) return def;
    const double v = std::strtod(t.c_str(), nullptr);
    // strtod accepts "nan", which std::clamp would pass on unchanged, so values that are not
    // finite fall back to the default.
    return std::isfinite(v) ? v : def;
  };
  p.useGpu = integer("Prf", "UseGpu", 1) != 0;
  p.loResoTimeMs = number("Prf", "LoResoTime", p.loResoTimeMs);
  p.toolTip = integer("Prf", "ToolTip", 2);
  p.spinAxis = integer("Option", "RotDirection1", 0);
  p.swingDegrees = std::clamp(number("Option", "RotFlipAngle", 0), 0.0, 60.0);
  p.swingAcceleration = std::clamp(integer("Option", "RotSlowTurn", 0), 0, 3);
  p.rotBase = std::clamp(integer("Option", "RotBase", 0), 0, 3);
  p.difMode = integer("Option", "DifMode", p.difMode) == 1 ? 1 : 0;
  p.saveBarPos = integer("Option", "SaveBarPos", 1) != 0;
  return p;
}

}  // namespace volmira
