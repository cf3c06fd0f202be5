/*
 * Moves a panel by adding the pointer's offset since PanelBeginDrag to the window position
 * remembered there, until PanelEndDrag resets the start point and further moves are ignored.
 */
#include "controls/panel_handlers.h"

#include "platform/key_state.h"

namespace volmira {

bool PanelPreTranslateMessage(const platform::Message& m) {
  return m.message == platform::kWmKeyDown && m.wParam == platform::kVkEscape;
}

CtlColors PanelCtlColor(CtlColorType type) { return ThemeCtlColor(type); }

void PanelBeginDrag(platform::Window& panel, PanelDrag& drag, platform::Point at) {
  panel.SetCapture();
  drag.dragStartPoint = panel.ClientToScreen(at);
  drag.dragStartRect = panel.GetWindowRect();
}

void PanelEndDrag(PanelDrag& drag) {
  platform::Window::ReleaseCapture();
  drag.dragStartPoint = {-1, -1};
}

bool PanelDragMove(platform::Window& panel, const PanelDrag& drag) {
  if (!drag.Active()) return false;
  const platform::Point p = platform::GetCursorPos();
  // Both points are in screen coordinates, so the panel's own movement does not disturb the
  // offset: left 200, press 210 and pointer 260 give 250.
  panel.SetWindowPos(platform::ZOrder::Top, drag.dragStartRect.left + p.x - drag.dragStartPoint.x,
                     drag.dragStartRect.top + p.y - drag.dragStartPoint.y, 0, 0,
                     platform::kSwpNoSize | platform::kSwpNoZOrder | platform::kSwpNoActivate);
  return true;
}

}  // namespace volmira
