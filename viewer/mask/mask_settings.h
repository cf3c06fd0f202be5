// The mask maker's parameters and its line of the per-data view settings:
// "MaskMaker = " and fifteen values "%d %.2f %.3f %d %d %.1f %.0f %.1f %.2f %d %.2f %.2f %d %.2f %d".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace volmira {

struct MaskParams {
  int selPtLevel = 2;  // 0..4: 99 %, 99.9 %, 99.99 %, 99.999 %, MAX
  int gnrRange = 25;
  double gnrLevel = 5.0, gnrVsize = 2.0;
  bool gneLinkToTL = true;
  double density = 150, spring = 1000, dumper = 100, mass = 1.0, endVel = 0.1, tissueLv = 5.0;
  bool showMaskNodes = true;
  bool edgeFree = true;  // FREE lit (EdgeFixed1); FIXED is its opposite
  double blowForce = 1.0;
  int blowTimesIndex = 8;  // entry of BlowTimesList
  bool postBlowUp = true;
};

// The slider ranges of the parameters.
struct ParamRange {
  double low, high;
};
inline constexpr ParamRange kGnrRangeRange{0, 50}, kGnrLevelRange{1, 50}, kGnrVsizeRange{1, 20},
    kDensityRange{50, 400}, kSpringRange{100, 10000}, kDumperRange{25, 400}, kMassRange{0.1, 10},
    kEndVelRange{0.01, 1.0}, kTissueLvRange{1, 50}, kBlowForceRange{0.01, 10};

// "off", "10", ... "1000": the blow-up pass counts; the settings keep the index.
const std::vector<std::string>& BlowTimesList();
int BlowPassCount(int index);

// The values after "MaskMaker = ".
std::string FormatMaskMakerValues(const MaskParams& p, bool panelShown);
// The line split into words (key and "=" included). Nothing with fewer than 15 words;
// otherwise the values clamped into `p` and whether the panel is to be shown.
std::optional<bool> ApplyMaskMakerWords(const std::vector<std::string>& words, MaskParams& p);

// The tissue text: "%.0f   (%.0f%%)" from t = 10 on, else "%.0f   (%.1f%%)", of v * 0.01 * t and t.
std::string TissueText(double level, double tissueLv);

}  // namespace volmira
