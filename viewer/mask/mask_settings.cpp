/*
 * Turns the mask maker's parameters into the values of their settings line and back. The blow-up
 * choice is written as its pass count, not its index, and looked up in the list again on reading.
 * Numbers read are clamped to their slider ranges, while writing takes them as they are.
 */
#include "viewer/mask/mask_settings.h"

#include <algorithm>
#include <cstdlib>

#include "controls/text_format.h"

namespace volmira {

const std::vector<std::string>& BlowTimesList() {
  static const std::vector<std::string> list = {"off", "10",  "20",  "30",  "40",  "50",  "60",
                                                "80",  "100", "120", "150", "200", "250", "300",
                                                "400", "500", "600", "800", "1000"};
  return list;
}

// An index outside the list gives 0 passes, the same as "off".
int BlowPassCount(int index) {
  const auto& list = BlowTimesList();
  if (index < 0 || index >= int(list.size())) return 0;
  return std::atoi(list[size_t(index)].c_str());  // "off" reads as 0
}

std::string FormatMaskMakerValues(const MaskParams& p, bool shown) {
  // Flags share a number, bit 0 and bit 1: nodes shown and post-blow-up on give 3. The order and
  // bits must match ApplyMaskMakerWords.
  return FormatText("%d %.2f %.3f %d %d %.1f %.0f %.1f %.2f %d %.2f %.2f %d %.2f %d", shown ? 1 : 0,
                    p.tissueLv, p.endVel, int(p.showMaskNodes) + 2 * int(p.postBlowUp),
                    p.selPtLevel, p.density, p.spring, p.dumper, p.mass, p.gnrRange, p.gnrLevel,
                    p.gnrVsize, int(p.gneLinkToTL) + 2 * int(p.edgeFree), p.blowForce,
                    BlowPassCount(p.blowTimesIndex));
}

std::optional<bool> ApplyMaskMakerWords(const std::vector<std::string>& words, MaskParams& p) {
  // Key, "=" and 13 values make 15 words, so value k is word k + 1. A shorter line leaves `p`
  // untouched.
  if (words.size() < 15) return std::nullopt;
  auto real = [&](int k) { return std::atof(words[size_t(k + 1)].c_str()); };  // value k (1-based)
  auto integer = [&](int k) { return std::atoi(words[size_t(k + 1)].c_str()); };
  auto clamp = [](double v, ParamRange r) { return std::clamp(v, r.low, r.high); };
  const bool shown = integer(1) != 0;
  p.tissueLv = clamp(real(2), kTissueLvRange);
  p.endVel = clamp(real(3), kEndVelRange);
  p.postBlowUp = (integer(4) & 2) != 0;
  p.showMaskNodes = (integer(4) & 1) != 0;
  p.selPtLevel = std::clamp(integer(5), 0, 4);
  p.density = clamp(real(6), kDensityRange);
  p.spring = clamp(real(7), kSpringRange);
  p.dumper = clamp(real(8), kDumperRange);
  p.mass = clamp(real(9), kMassRange);
  p.gnrRange = int(clamp(integer(10), kGnrRangeRange));
  p.gnrLevel = clamp(real(11), kGnrLevelRange);
  p.gnrVsize = clamp(real(12), kGnrVsizeRange);
  p.gneLinkToTL = (integer(13) & 1) != 0;
  p.edgeFree = (integer(13) & 2) != 0;
  // Only a line of exactly 15 values carries the blow force and pass count; other lengths reset
  // both to defaults.
  if (words.size() == 17) {
    p.blowForce = clamp(real(14), kBlowForceRange);
    const int count = integer(15);
    const auto& list = BlowTimesList();
    // Takes the first entry not below the count: 70 gives "80", index 7. A count above 1000
    // matches none and keeps the previous index.
    for (size_t i = 0; i < list.size(); ++i)
      if (BlowPassCount(int(i)) >= count) {
        p.blowTimesIndex = int(i);
        break;
      }
  } else {
    p.blowForce = 1.0;
    p.blowTimesIndex = MaskParams{}.blowTimesIndex;
  }
  return shown;
}

std::string TissueText(double v, double t) {
  return t >= 10 ? FormatText("%.0f   (%.0f%%)", v * 0.01 * t, t)
                 : FormatText("%.0f   (%.1f%%)", v * 0.01 * t, t);
}

}  // namespace volmira
