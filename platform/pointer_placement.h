// Moving the pointer onto a control of a window that is about to appear.
//
// A dialog that puts the pointer on one of its buttons does so while it initialises, before it
// is on the screen. Where the desktop frames windows, the frame it adds later shifts the client
// area (on X11 by the title bar's height), and a pointer placed from the window's own idea of
// its place lands above the button. The placement is therefore held back until the window is
// mapped and framed, and its place is then asked of the display server.
#pragma once

#include "platform/geometry.h"

namespace platform {

class Window;

// Puts the pointer at `clientPoint` of `control` (a window or a control in one) once the
// control's top-level window is on the screen inside its frame; at once where windows get no
// frame from the desktop. A later request for the same top-level window replaces a waiting
// one; a window closed before it is shown takes its request with it. On displays that do not
// let a program move the pointer nothing moves.
void PlacePointerWhenShown(Window* control, Point clientPoint);

// The same at the middle of the control.
void PlacePointerOnMiddle(Window* control);

}  // namespace platform
