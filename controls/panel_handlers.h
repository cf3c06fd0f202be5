// Handlers shared by the frameless floating panels and tool windows: Escape never closes a
// panel, control colours follow the theme, and a panel is moved by dragging its background.
#pragma once

#include "controls/theme.h"
#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace volmira {

// The drag state a draggable panel keeps.
struct PanelDrag {
  platform::Point dragStartPoint{-1, -1};  // pointer's screen position at the press
  platform::Rect dragStartRect;            // the panel's window rectangle then
  bool Active() const { return dragStartPoint.x != -1 || dragStartPoint.y != -1; }
};

// Pre-translation: true (swallowed) for a key-down of Escape; a panel's override returns its
// base class's answer otherwise.
bool PanelPreTranslateMessage(const platform::Message& message);

CtlColors PanelCtlColor(CtlColorType type);

// Left press on the panel at `at` (its client coordinates): capture the mouse and remember
// where pointer and panel were. The press's own point, not the pointer now: a press taken late
// on a busy machine would else start from where the hand has already moved to.
void PanelBeginDrag(platform::Window& panel, PanelDrag& drag, platform::Point at);
// Left release: release the capture and end the drag.
void PanelEndDrag(PanelDrag& drag);
// Pointer movement while dragging: the panel's top-left follows the pointer's movement since
// the press, size and window order unchanged. False when no drag is active.
bool PanelDragMove(platform::Window& panel, const PanelDrag& drag);

}  // namespace volmira
