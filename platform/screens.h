// Screens for window placement: the virtual screen (the rectangle around all monitors) and
// each monitor's rectangle, in the layer's screen coordinates.
#pragma once

#include <vector>

#include "platform/geometry.h"

namespace platform {

// Empty rectangles when no screen is known (no QGuiApplication).
Rect VirtualScreenRect();
std::vector<Rect> MonitorRects();
// Each monitor's work area (its rectangle without the desktop's panels), in MonitorRects' order.
std::vector<Rect> WorkAreaRects();

}  // namespace platform
