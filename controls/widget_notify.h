// controls/: the owner-drawn controls every program of the system is built from (the label
// CSta, the edit CEdt, the sliders _CBar_ / CBar / CBar2, the lamp button CLed, the number
// field CNum, the combo box CCmb, the sortable list CLcc), the shared panel handlers, image
// output (DibPainter, BMP and JPEG files), and the text, file, settings and clipboard helpers.
// Everything here runs over the platform layer (platform/) and nothing else of the system.
//
// This header: how a control reports to its parent. Every control sends or posts one message,
// WidgetNotifyMessage (1025), wParam the control object's address, lParam the event code (as a
// rule the mouse message number that ended the action). A posted notification is handled
// later, so the parent reads the control's current value when it handles it.
#pragma once

#include "platform/messages.h"
#include "platform/window.h"

namespace volmira {

using platform::LParam;
using platform::WidgetNotifyMessage;

// Event codes beyond the mouse message numbers.
inline constexpr LParam kNotifyMove = platform::kWmMouseMove;          // 512
inline constexpr LParam kNotifyPress = platform::kWmLButtonDown;       // 513
inline constexpr LParam kNotifyRelease = platform::kWmLButtonUp;       // 514
inline constexpr LParam kNotifyReselect = platform::kWmLButtonDblClk;  // 515
inline constexpr LParam kNotifyRightPress = platform::kWmRButtonDown;  // 516
inline constexpr LParam kNotifyRightRelease = platform::kWmRButtonUp;  // 517
inline constexpr LParam kNotifyMiddlePress = platform::kWmMButtonDown; // 519
inline constexpr LParam kNotifyMiddleRelease = platform::kWmMButtonUp; // 520
inline constexpr LParam kNotifyWheelAway = platform::kWmMouseWheel;    // 522
inline constexpr LParam kNotifyWheelToward = platform::kWmMouseHWheel; // 526
inline constexpr LParam kNotifyTextChange = platform::kNotifyEditChange;  // 768
inline constexpr LParam kNotifyOwnerText = platform::kNotifyOwnerText;    // 12
inline constexpr LParam kNotifyKey = platform::kNotifyKeyFlag;  // | virtual-key code

// The window that hears a control: its parent in the window tree.
platform::Window* NotifyTarget(platform::Window* control);

// Sends (the parent's handler runs before this returns) or posts (queued) the notification.
void SendNotify(platform::Window* control, LParam code);
void PostNotify(platform::Window* control, LParam code);
inline void Notify(platform::Window* control, LParam code, bool synchronous) {
  if (synchronous) SendNotify(control, code);
  else PostNotify(control, code);
}

// Takes this control's own waiting notification out of the parent's queue, so a slider's
// stream of drag reports does not pile up. Nothing else waiting for the parent (timer ticks,
// input, other controls' notifications) is touched.
void DropOwnPendingNotify(platform::Window* control);

}  // namespace volmira
