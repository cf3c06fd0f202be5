/*
 * Copies the [Seg] profile keys into the tone settings on each call, keeping the two levels within
 * their ranges.
 */
#include "viewer/mask/segment_view.h"

#include <algorithm>
#include <string>

#include "controls/profile_access.h"

namespace volmira {

void ApplySegmentView(ToneSettings& s) {
  s.segmentView = LoadProfileInt("Seg", "Disp", 0) != 0;
  if (!s.segmentView) return;  // the other keys are read only when they matter
  // Emptied first, since the loop only sets bits: Unit2 and Unit4 alone give 0x14.
  s.segmentLamps = 0;
  for (int k = 0; k < 8; ++k)
    if (LoadProfileInt("Seg", "Unit" + std::to_string(k), 1) != 0) s.segmentLamps |= uint8_t(1u << k);
  s.segmentColorLevel = std::clamp(LoadProfileInt("Seg", "Saturation", 80), 30, 100);
  s.segmentGrey = std::clamp(LoadProfileInt("Seg", "WhLevel", 220), 0, 255);
}

}  // namespace volmira
