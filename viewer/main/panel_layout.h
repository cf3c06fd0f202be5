// Geometry of the main panel: how far it folds for lack of width and which groups and ribbon
// lamps that leaves, where the top-right lamps and the logo go, and where the "-" lamp's drag
// snaps the window. Plain rectangles in, rectangles out.
#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"

namespace volmira {

using platform::Rect;

// The fold level 0 to 4: how many groups of the panel are folded away because the control
// named reaches beyond `limitX` (the information lamp's left edge less 10 pixels).
int ComputeFoldLevel(int limitX, int colorSliderRight, int maskLampRight, int trimLampRight,
                     int linkLampRight);

// The panel's groups, folded away from the right: extensions, trimming, slab, colour.
enum class PanelGroup { Extensions, Trimming, Slab, Colour };
bool GroupShown(PanelGroup group, int foldLevel);
// The ids of the controls of a group (labels and lamps).
const std::vector<int>& GroupControls(PanelGroup group);
// A ribbon lamp (8100 to 8105) is shown exactly when its twin's group is folded away.
bool RibbonLampShown(int ribbonLamp, int foldLevel);

// Top-left positions of the top-right lamps 1003, 1002, 1001, 1004, 1005 in client pixels,
// from the close lamp's size (w x h), the view's right edge V, the vertical distance between
// lamps 1004 and 1003 and lamp 1004's width.
struct TopLampPositions {
  int x[5], y[5];  // 1003, 1002, 1001, 1004, 1005
};
TopLampPositions PlaceTopLamps(int w, int h, int viewRight, int rowDistance, int optLampWidth);

// The logo's client rectangle beside lamp 1001 (`info`) and right of lamp 1073 (`link`),
// both in client coordinates; empty when there is no room.
Rect LogoRect(const Rect& info, const Rect& link);

// The window rectangle the "-" lamp's drag (dx, dy) snaps to on the work area with frame
// border b; false for a plain click (minimise, or restore from a snap).
bool SnapRect(int dx, int dy, const Rect& workArea, int border, Rect& window);

// The narrowest client width at which the top-right lamps (placed by PlaceTopLamps on a view
// whose right edge is `margin` from the client's) stay right of the panel's last unfolding
// control, whose right edge is `lastControlRight`, by `gap` pixels; `closeLampWidth` is w.
int MinimumClientWidth(int lastControlRight, int gap, int margin, int closeLampWidth);

// The 48 rotation steps of number field 1060 (degrees as shown); index 31 is "1.0".
const std::vector<std::string>& RotationStepList();

}  // namespace volmira
