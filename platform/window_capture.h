// A window as it is shown, its child controls included, as a 32-bit pixel buffer: what a
// program reads when it captures its own dialog (App's and sorvel's capture), in place of
// copying that part of the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class Window;

// `area` in the window's client coordinates, limited to the client area. pixels: blue in the
// lowest byte, top row first, area width × height. False (pixels emptied) for a window not
// created or an empty area.
bool CaptureWindowPixels(Window& window, const Rect& area, std::vector<uint32_t>& pixels,
                         int* width, int* height);

}  // namespace platform
