/*
 * Makes a tool window that does not take activation, gives it its key colour and fills it once
 * before Create reports success; a failed creation returns before either step.
 */
#include "platform/layered_window.h"

#include "platform/device_context.h"

namespace platform {

bool LayeredWindow::Create(Window* owner, const Rect& screenRect, bool mouseTransparent,
                           Color colorKey) {
  unsigned ex = kWsExLayered | kWsExToolWindow | kWsExNoActivate;
  if (mouseTransparent) ex |= kWsExTransparent;
  if (!CreateTopLevel(owner, {}, screenRect, kWsPopup, ex)) return false;
  SetLayeredColorKey(colorKey);
  Clear();
  return true;
}

void LayeredWindow::Clear() {
  DeviceContext dc(this);
  dc.FillRect(GetClientRect(), BackgroundColor());
}

}  // namespace platform
