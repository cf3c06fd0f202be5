/*
 * Computes text boxes, lamp states and forwarded events as plain values, with no drawing or window
 * calls. The text cursor and the link options carry state from call to call, so the order of calls
 * matters there; the ribbon lookup depends on its arguments alone.
 */
#include "viewer/main/overlay_logic.h"

#include <algorithm>

namespace volmira {

bool LayerTextCursor::PlaceLine(int x, int y, int width, LayerBox& box) {
  const int e = lineHeight_;
  if (e == 0) return false;
  if (width > 0) {
    left_ = x * e / 20;
    boxWidth_ = width * e / 20;
    // With line height 20, layer width 1000, x -10 and width 300, left becomes 1000 - 10 - 300 =
    // 690.
    if (left_ < 0) left_ = width_ + left_ - boxWidth_;  // against the right edge
  }
  top_ = y * e / 20;
  if (top_ < 0) top_ = height_ + top_;
  box.left = left_;
  box.top = top_;
  box.right = std::min(width_ - 1, left_ + boxWidth_);
  box.bottom = std::min(height_ - 1, top_ + e);
  return true;
}

bool LayerTextCursor::PlaceNextLine(int step, LayerBox& box) {
  const int e = lineHeight_;
  if (e == 0) return false;
  top_ += step * e / 20;
  // top_ is already a pixel row from the top, even after a negative y, so it is converted back to
  // units for PlaceLine; width 0 keeps the column.
  return PlaceLine(0, top_ * 20 / e, 0, box);
}

void LinkOptionsState::ClickLamp(int index) {
  const bool toggled = !lamp[index];
  for (bool& l : lamp) l = true;
  lamp[index] = toggled;  // so at most one of the three is off
  angleOffsetFlag = 0;
  fieldScheme = 0;
}

bool LinkOptionsState::FieldEvent(int value, bool linkLampOn) {
  if (angleOffsetFlag == 0) {
    angleOffsetFlag = 1;
    for (bool& l : lamp) l = true;
  } else if (value == lastValue) {
    // The same value twice in a row switches the offset off, a different one keeps it on: 7, 7, 7
    // gives on, off, on.
    angleOffsetFlag = 0;
  }
  fieldScheme = angleOffsetFlag ? 5 : 0;
  lastValue = value;
  return linkLampOn && lamp[2];
}

RibbonForward ForwardRibbonEvent(int ribbonLamp, int event, bool shiftHeld) {
  struct Twin {
    int ribbon, twin;
    bool rightToo;  // passes right releases and Shift+left
  };
  static constexpr Twin kTwins[] = {{8100, 1046, false}, {8101, 1043, true}, {8102, 1070, false},
                                    {8103, 1071, true},  {8104, 1072, true}, {8105, 1073, true}};
  constexpr int kLeftUp = 514, kRightUp = 517;
  RibbonForward f;
  for (const Twin& t : kTwins) {
    if (t.ribbon != ribbonLamp) continue;
    f.twin = t.twin;
    if (event == kLeftUp) {
      f.events.push_back(kLeftUp);
      if (t.rightToo && shiftHeld) f.events.push_back(kRightUp);
    } else if (event == kRightUp && t.rightToo) {
      f.events.push_back(kRightUp);
    }
  }
  return f;
}

}  // namespace volmira
