// A window as it is shown, its child controls included, as a 32-bit pixel buffer: what a
// program reads when it captures its own dialog (App's and sorvel's capture), in place of
// copying that part of the screen; and a window's own pixels as shown (the viewer's capture
// composes its view and overlays from them).
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class Window;

// Device pixels a client unit on the window's screen (1, or 2 on a doubled screen).
double DevicePixelRatio(const Window& window);

// The window's own surface (no children, no layers over it) as the screen shows it: in device
// pixels, painted as the window paints it (twice as wide and high on a doubled screen).
QImage ShownSurfaceImage(const Window& window);

// `area` in the window's client coordinates, limited to the client area. pixels: blue in the
// lowest byte, top row first, the area in the screen's device pixels as the screen shows it
// (width × height: twice the area's on a doubled screen). False (pixels emptied) for a window
// not created or an empty area.
bool CaptureWindowPixels(Window& window, const Rect& area, std::vector<uint32_t>& pixels,
                         int* width, int* height);

}  // namespace platform
