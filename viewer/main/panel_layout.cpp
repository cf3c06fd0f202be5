/*
 * Works out the main panel's geometry in plain integers, with no window calls and no state beyond
 * constant lists. ComputeFoldLevel turns measured right edges into a level, and GroupShown and
 * RibbonLampShown both read that level, so their thresholds have to change together.
 * MinimumClientWidth repeats the lamp spacing of PlaceTopLamps and must follow it too.
 */
#include "viewer/main/panel_layout.h"

#include <algorithm>

namespace volmira {

int ComputeFoldLevel(int limitX, int colorSliderRight, int maskLampRight, int trimLampRight,
                     int linkLampRight) {
  // Tested from the highest level down, as the first edge past the limit decides: with a limit of
  // 500, edges 300, 350, 510 and 600 give 2. An edge exactly at 500 still fits.
  if (colorSliderRight > limitX) return 4;
  if (maskLampRight > limitX) return 3;
  if (trimLampRight > limitX) return 2;
  if (linkLampRight > limitX) return 1;
  return 0;
}

bool GroupShown(PanelGroup group, int foldLevel) {
  switch (group) {
    case PanelGroup::Extensions: return foldLevel == 0;
    case PanelGroup::Trimming: return foldLevel <= 1;
    case PanelGroup::Slab: return foldLevel <= 2;
    case PanelGroup::Colour: return foldLevel <= 3;
  }
  return true;
}

const std::vector<int>& GroupControls(PanelGroup group) {
  static const std::vector<int> kExtensions = {1088, 1070, 1071, 1072, 1073};
  static const std::vector<int> kTrimming = {1087, 1043, 1046};
  static const std::vector<int> kSlab = {1086, 1048, 1031, 1054, 1055};
  static const std::vector<int> kColour = {1051, 1052, 1053, 1032};
  switch (group) {
    case PanelGroup::Extensions: return kExtensions;
    case PanelGroup::Trimming: return kTrimming;
    case PanelGroup::Slab: return kSlab;
    case PanelGroup::Colour: return kColour;
  }
  return kColour;
}

bool RibbonLampShown(int ribbonLamp, int foldLevel) {
  if (ribbonLamp == 8100 || ribbonLamp == 8101) return foldLevel >= 2;  // trimming
  if (ribbonLamp >= 8102 && ribbonLamp <= 8105) return foldLevel >= 1;  // extensions
  return false;
}

TopLampPositions PlaceTopLamps(int w, int h, int viewRight, int rowDistance, int optLampWidth) {
  TopLampPositions p;
  const int y = h * 3 / 5;
  p.x[0] = viewRight - w;
  p.x[1] = p.x[0] - 4 * w / 3;
  p.x[2] = p.x[1] - 4 * w / 3;
  p.y[0] = p.y[1] = p.y[2] = y;
  p.x[3] = p.x[2];  // options below the information lamp
  p.y[3] = y + rowDistance;
  p.x[4] = viewRight - optLampWidth;  // preferences on that row at the right edge
  p.y[4] = p.y[3];
  return p;
}

int MinimumClientWidth(int lastControlRight, int gap, int margin, int closeLampWidth) {
  const int w = closeLampWidth;
  // Each step is rounded before it is doubled, as in PlaceTopLamps: w = 32 gives 2 * 42 = 84,
  // where 8 * w / 3 would give 85.
  return lastControlRight + gap + w + 2 * (4 * w / 3) + margin;
}

Rect LogoRect(const Rect& info, const Rect& link) {
  const int w = 8 * info.Width();
  Rect r;
  r.left = info.left - (3 * info.Width()) / 2 - w;
  r.top = info.top;
  r.bottom = 3 * info.Height();
  r.right = r.left + w;
  // With info at 890 and 30 wide, the logo runs from 605 to 845; a link lamp ending at 630 claims
  // up to 645, so there is no room.
  if (r.left <= link.right + link.Width() / 2 || r.bottom <= r.top) return Rect{};
  return r;
}

bool SnapRect(int dx, int dy, const Rect& W, int b, Rect& window) {
  int left, width;
  // Vertical travel is tested first, so 101 pixels up or down win over any dx.
  if (dy >= 101 || dy <= -101) {
    left = W.left - b;
    width = W.Width() + 2 * b;
  } else if (dx < -30) {
    left = W.left - b;
    width = W.Width() / 2 + 2 * b;
  } else if (dx > 30) {
    left = W.left + W.Width() / 2 - b;
    // The extra pixel makes up for halving an odd width: 1921 from 0 with b = 8 gives left 952,
    // width 977 and right 1929, which is b past the edge.
    width = W.Width() / 2 + 2 * b + 1;
  } else {
    return false;
  }
  window = Rect{left, W.top, left + width, W.top + W.Height() + b};
  return true;
}

const std::vector<std::string>& RotationStepList() {
  // Zero is left out, and entries i and 47 - i are opposites.
  static const std::vector<std::string> kList = {
      "-45", "-30", "-20", "-15", "-12", "-10", "-8.0", "-6.0", "-5.0", "-4.0", "-3.0", "-2.4",
      "-2.0", "-1.8", "-1.5", "-1.2", "-1.0", "-0.8", "-0.6", "-0.5", "-0.4", "-0.3", "-0.2",
      "-0.1", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.8", "1.0", "1.2", "1.5", "1.8",
      "2.0", "2.4", "3.0", "4.0", "5.0", "6.0", "8.0", "10", "12", "15", "20", "30", "45"};
  return kList;
}

}  // namespace volmira
