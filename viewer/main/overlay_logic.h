// The window-free parts of the overlay layers, the link options strip and the ribbon: where a
// text line of a layer goes, how the link options' lamps answer their clicks, and which main
// lamp a ribbon lamp speaks for.
#pragma once

#include <vector>

namespace volmira {

// A text box on a layer, in the layer's pixels (right and bottom inclusive).
struct LayerBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The text cursor of a `CLayer`: positions come in units of 1/20 of the line height, a
// negative x counts from the right edge and a negative y from the bottom edge.
class LayerTextCursor {
 public:
  void SetLayerSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetLineHeight(int lineHeight) { lineHeight_ = lineHeight; }
  int lineHeight() const { return lineHeight_; }
  int boxWidth() const { return boxWidth_; }

  // `CLayer::DrawTextLine`'s placement; false (nothing drawn) before the line height is set.
  // A width of 0 or less keeps the previous line's left edge and width.
  bool PlaceLine(int x, int y, int width, LayerBox& box);
  // `CLayer::DrawNextLine`'s placement: `step` units below (or above) the last line.
  bool PlaceNextLine(int step, LayerBox& box);

 private:
  int width_ = 0, height_ = 0;
  int lineHeight_ = 0;
  int left_ = 0, top_ = 0, boxWidth_ = 0;
};

// The link options strip (`CLnkOpt`): lamps 8000 zoom, 8001 move, 8002 turn, the angle
// offset field 8003 and the main dialog's angle-offset flag.
struct LinkOptionsState {
  bool lamp[3] = {true, true, true};
  int angleOffsetFlag = 0;
  int lastValue = -1;
  int fieldScheme = 0;  // 5 while the angle offset is on

  // A left release on lamp 0, 1 or 2: it toggles, the others go on, the offset goes off.
  void ClickLamp(int index);
  // Any event of the field with its value; true when the next view-link record must be
  // applied again (the link lamp and the turn lamp on).
  bool FieldEvent(int value, bool linkLampOn);
};

// Which events a ribbon lamp (8100 to 8105) hands to its twin on the main panel, in order.
// Mouse events are the release codes 514 (left) and 517 (right).
struct RibbonForward {
  int twin = 0;
  std::vector<int> events;
};
RibbonForward ForwardRibbonEvent(int ribbonLamp, int event, bool shiftHeld);

}  // namespace volmira
