// What the X server itself says of the desktop, for the layer's own use (not for the system's
// code): Qt's idea of a window's place and of the active window follows the server's notices
// only when the program handles them, which a busy program does late. libX11 is loaded at run
// time, on a connection of its own: other displays do without it, and every answer is then
// "nothing".
#pragma once

#include <optional>

#include "platform/geometry.h"

namespace platform::detail {

// Whether the server can be asked (the xcb platform on a display that libX11 opens).
bool X11ServerAvailable();

// The client area's top-left corner of a top-level window on the screen, in the server's
// device pixels, once the window manager has framed it, or at once where no window manager
// runs (nothing frames it then); nothing while it waits for its frame.
std::optional<Point> X11FramedOrigin(unsigned long window);

// The window the window manager has made active (_NET_ACTIVE_WINDOW), 0 when it names none;
// nothing where no window manager says.
std::optional<unsigned long> X11ActiveWindow();

// Whether the pointer lies over that top-level window where no other window covers it (its
// frame the topmost window there); nothing where the server cannot be asked.
std::optional<bool> X11UncoveredAtPointer(unsigned long window);

}  // namespace platform::detail
