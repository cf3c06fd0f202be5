// Messages between windows: the numbers the system's code uses as values, and post / send.
//
// Every window has one queue entry point. PostMessage queues a (message, wParam, lParam)
// triple for a window from any thread; the user-interface thread delivers queued messages in
// order once the current handler has returned (or one at a time through PumpOneMessage).
// SendMessage runs the window's handler at once (from another thread it waits for the
// user-interface thread to run it). Mouse and key input of the layer's own windows passes
// through the same queue, so a long loop that pumps sees input one message at a time while
// notifications (1025) wait for the loop to end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/geometry.h"

namespace platform {

class Window;
using WindowHandle = uint64_t;  // 0: no window
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Message numbers (the platform's values: the system compares them and sends them as data).
inline constexpr uint32_t kWmNull = 0;
inline constexpr uint32_t kWmMove = 3;
inline constexpr uint32_t kWmSize = 5;
inline constexpr uint32_t kWmSetFocus = 7;
inline constexpr uint32_t kWmKillFocus = 8;
inline constexpr uint32_t kWmPaint = 15;
inline constexpr uint32_t kWmClose = 16;
inline constexpr uint32_t kWmShowWindow = 24;
inline constexpr uint32_t kWmSetCursor = 32;
inline constexpr uint32_t kWmHelp = 83;
inline constexpr uint32_t kWmKeyDown = 256;
inline constexpr uint32_t kWmKeyUp = 257;
inline constexpr uint32_t kWmChar = 258;
inline constexpr uint32_t kWmSysKeyDown = 260;
inline constexpr uint32_t kWmSysKeyUp = 261;
inline constexpr uint32_t kWmInitDialog = 272;
inline constexpr uint32_t kWmCommand = 273;
inline constexpr uint32_t kWmTimer = 275;
inline constexpr uint32_t kWmMouseMove = 512;
inline constexpr uint32_t kWmLButtonDown = 513;
inline constexpr uint32_t kWmLButtonUp = 514;
inline constexpr uint32_t kWmLButtonDblClk = 515;
inline constexpr uint32_t kWmRButtonDown = 516;
inline constexpr uint32_t kWmRButtonUp = 517;
inline constexpr uint32_t kWmRButtonDblClk = 518;
inline constexpr uint32_t kWmMButtonDown = 519;
inline constexpr uint32_t kWmMButtonUp = 520;
inline constexpr uint32_t kWmMButtonDblClk = 521;
inline constexpr uint32_t kWmMouseWheel = 522;
inline constexpr uint32_t kWmMouseHWheel = 526;
inline constexpr uint32_t kWmDropFiles = 563;
inline constexpr uint32_t kWmUser = 1024;

// The one message through which controls report to their parent: wParam is the address of
// the sending control object, lParam the event code.
inline constexpr uint32_t WidgetNotifyMessage = kWmUser + 1;
// Event codes beyond the mouse message numbers.
inline constexpr LParam kNotifyEditChange = 768;
inline constexpr LParam kNotifyOwnerText = 12;
inline constexpr LParam kNotifyKeyFlag = static_cast<LParam>(0xFFFF0000u);

// wParam of mouse messages: buttons and keys held.
inline constexpr unsigned kMkLButton = 0x01;
inline constexpr unsigned kMkRButton = 0x02;
inline constexpr unsigned kMkShift = 0x04;
inline constexpr unsigned kMkControl = 0x08;
inline constexpr unsigned kMkMButton = 0x10;

// Notification codes in the high word of kWmCommand's wParam (the low word is the id).
inline constexpr unsigned kBnClicked = 0;
inline constexpr unsigned kCbnSelChange = 1;
inline constexpr unsigned kCbnDropDown = 7;
inline constexpr unsigned kCbnCloseUp = 8;
inline constexpr unsigned kEnChange = 0x300;

// Command identifiers and end codes of dialogs and message boxes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Hit-test code of kWmSetCursor's lParam low word.
inline constexpr unsigned kHtClient = 1;

constexpr LParam MakeLParam(int low, int high) {
  return static_cast<LParam>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr WParam MakeWParam(unsigned low, unsigned high) {
  return static_cast<WParam>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LowWord(uint64_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned HighWord(uint64_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
// Signed coordinates packed in an lParam (negative while the mouse is captured outside).
constexpr int XOfLParam(LParam l) { return static_cast<int16_t>(static_cast<uint64_t>(l) & 0xFFFF); }
constexpr int YOfLParam(LParam l) {
  return static_cast<int16_t>((static_cast<uint64_t>(l) >> 16) & 0xFFFF);
}
constexpr Point PointOfLParam(LParam l) { return {XOfLParam(l), YOfLParam(l)}; }
constexpr LParam LParamOfPoint(Point p) { return MakeLParam(p.x, p.y); }

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  // Mouse input: where the pointer was in device pixels of `deviceWindow`'s client area. Under
  // high-DPI scaling the lParam holds logical pixels, a fraction of the device pixels the
  // system's distances are counted in.
  WindowHandle deviceWindow = 0;
  Point device{};
};

// Queues the message for the window; false when the window does not exist. Any thread.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam = 0, LParam lParam = 0);
bool PostMessage(Window* window, uint32_t message, WParam wParam = 0, LParam lParam = 0);
// Runs the window's handler now and returns its result (0 when the window does not exist).
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam = 0, LParam lParam = 0);
LResult SendMessage(Window* window, uint32_t message, WParam wParam = 0, LParam lParam = 0);

inline constexpr unsigned kPmNoRemove = 0;
inline constexpr unsigned kPmRemove = 1;
// The oldest queued message for the window (nullptr: any window) whose number lies in
// [first, last]; with kPmRemove it is taken out of the queue. User-interface thread.
bool PeekMessage(Message* out, Window* window, uint32_t first, uint32_t last, unsigned flags);
// How many queued messages for the window (nullptr: any) lie in [first, last].
size_t CountQueuedMessages(Window* window, uint32_t first, uint32_t last);
// Takes the oldest queued message for the window with this number and wParam out of the
// queue (a control's own waiting notification); false when there is none. Any thread.
bool RemoveQueuedMessage(Window* window, uint32_t message, WParam wParam);

// The one-message pump primitive: lets the windowing system deliver what it has (input to
// the layer's windows is queued, not handled), then takes the oldest queued message whose
// number lies in [first, last], translates and dispatches it. Messages outside the range stay
// queued in order. Returns true when a message was dispatched. User-interface thread.
bool PumpOneMessage(uint32_t first, uint32_t last);

// Runs everything pending once, as returning to the main loop would: events of the windowing
// system and every queued message. For tests and for start-up code.
void ProcessPendingMessages();

// The program's main loop; returns the code given to PostQuitMessage.
int RunMessageLoop();
void PostQuitMessage(int code);

bool IsUserInterfaceThread();

}  // namespace platform
