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

// The work area (the monitor less the desktop's panels) of the monitor a window at `window`
// lands on: the one it overlaps most, else the nearest; empty when no screen is known.
Rect WorkAreaOf(const Rect& window);

// Screen points in the screen's device pixels and back. Where Qt scales a screen it keeps the
// screen's corner and divides the rest by the screen's ratio; elsewhere both are the same.
// The screen is the one the point lies on (else the primary one).
Point DevicePixelsOfScreenPoint(Point point);
Point ScreenPointOfDevicePixels(Point device);
// The virtual screen in device pixels: the rectangle around all monitors' device rectangles.
Rect DeviceVirtualScreenRect();

}  // namespace platform
