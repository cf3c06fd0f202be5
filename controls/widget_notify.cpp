/*
 * Reports control events to the parent window, at once or through its queue, with the control's
 * address in wParam to tell the parent who reports. A control that is null or has no parent
 * reports nothing.
 */
#include "controls/widget_notify.h"

namespace volmira {

using platform::Window;

Window* NotifyTarget(Window* control) { return control ? control->Parent() : nullptr; }

void SendNotify(Window* control, LParam code) {
  if (Window* parent = NotifyTarget(control))
    parent->SendMessage(WidgetNotifyMessage, reinterpret_cast<platform::WParam>(control), code);
}

void PostNotify(Window* control, LParam code) {
  if (Window* parent = NotifyTarget(control))
    parent->PostMessage(WidgetNotifyMessage, reinterpret_cast<platform::WParam>(control), code);
}

void DropOwnPendingNotify(Window* control) {
  // Matches the address PostNotify put into wParam, so both must build it the same way.
  if (Window* parent = NotifyTarget(control))
    platform::RemoveQueuedMessage(parent, WidgetNotifyMessage,
                                  reinterpret_cast<platform::WParam>(control));
}

}  // namespace volmira
