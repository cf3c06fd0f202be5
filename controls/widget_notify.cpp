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
  Window* parent = NotifyTarget(control);
  if (!parent) return;
  platform::Message waiting;
  if (!platform::PeekMessage(&waiting, parent, WidgetNotifyMessage, WidgetNotifyMessage,
                             platform::kPmNoRemove))
    return;
  if (waiting.wParam != reinterpret_cast<platform::WParam>(control)) return;
  platform::PeekMessage(&waiting, parent, WidgetNotifyMessage, WidgetNotifyMessage,
                        platform::kPmRemove);
}

}  // namespace volmira
