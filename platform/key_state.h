// Key and mouse-button state with the platform's virtual-key codes.
//
// The layer keeps the state of every key and button in atomics, updated from the input the
// application receives, so worker threads can ask while the user-interface thread is busy
// (a render stops early while a button is held). On X11 the mouse buttons, Shift, Ctrl, Alt
// and Space are also asked of the display server, so they count while the user-interface
// thread delivers no events. Other keys, and every key on other displays (Wayland, offscreen),
// are known only from the input the application has received.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr unsigned kVkLButton = 0x01;
inline constexpr unsigned kVkRButton = 0x02;
inline constexpr unsigned kVkMButton = 0x04;
inline constexpr unsigned kVkBack = 0x08;
inline constexpr unsigned kVkTab = 0x09;
inline constexpr unsigned kVkReturn = 0x0D;
inline constexpr unsigned kVkShift = 0x10;
inline constexpr unsigned kVkControl = 0x11;
inline constexpr unsigned kVkMenu = 0x12;  // Alt
inline constexpr unsigned kVkPause = 0x13;
inline constexpr unsigned kVkCapital = 0x14;
inline constexpr unsigned kVkEscape = 0x1B;
inline constexpr unsigned kVkSpace = 0x20;
inline constexpr unsigned kVkPrior = 0x21;  // Page Up
inline constexpr unsigned kVkNext = 0x22;   // Page Down
inline constexpr unsigned kVkEnd = 0x23;
inline constexpr unsigned kVkHome = 0x24;
inline constexpr unsigned kVkLeft = 0x25;
inline constexpr unsigned kVkUp = 0x26;
inline constexpr unsigned kVkRight = 0x27;
inline constexpr unsigned kVkDown = 0x28;
inline constexpr unsigned kVkSnapshot = 0x2C;
inline constexpr unsigned kVkInsert = 0x2D;
inline constexpr unsigned kVkDelete = 0x2E;
// '0'..'9' are 0x30..0x39, 'A'..'Z' are 0x41..0x5A.
inline constexpr unsigned kVkApps = 0x5D;
inline constexpr unsigned kVkNumpad0 = 0x60;  // .. 0x69
inline constexpr unsigned kVkMultiply = 0x6A;
inline constexpr unsigned kVkAdd = 0x6B;
inline constexpr unsigned kVkSubtract = 0x6D;
inline constexpr unsigned kVkDecimal = 0x6E;
inline constexpr unsigned kVkDivide = 0x6F;
inline constexpr unsigned kVkF1 = 0x70;  // .. F24 0x87
inline constexpr unsigned kVkOemPlus = 0xBB;
inline constexpr unsigned kVkOemComma = 0xBC;
inline constexpr unsigned kVkOemMinus = 0xBD;
inline constexpr unsigned kVkOemPeriod = 0xBE;

// True while the key or button is held. Any thread.
bool IsKeyDown(unsigned virtualKey);
// 0x8000 set while held (as the system's asynchronous key query answers). Any thread.
int16_t GetAsyncKeyState(unsigned virtualKey);
// The same for the user-interface thread's view of the keyboard.
int16_t GetKeyState(unsigned virtualKey);

// The layer's input path records state here; tests may too.
void SetKeyDown(unsigned virtualKey, bool down);
void ClearKeyState();

// The platform's code for a Qt key (Qt::Key) with its keypad flag; 0 when it has none.
unsigned VirtualKeyFromQtKey(int qtKey, bool keypad);

// Installs the application-wide input watch (done by the first window; harmless twice).
void InstallKeyStateWatch();

}  // namespace platform
