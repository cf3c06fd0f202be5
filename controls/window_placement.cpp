#include "controls/window_placement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/screens.h"
#include "platform/window.h"

namespace volmira {
namespace {

std::atomic<platform::Window*> mainWindow{nullptr};

}  // namespace

platform::Rect GetVirtualScreenRect() { return platform::VirtualScreenRect(); }

void SetMainWindow(platform::Window* window) { mainWindow = window; }
platform::Window* MainWindow() { return mainWindow; }

std::string PlacementSection(const platform::Rect& v) {
  return FormatText("(%d,%d)-(%d,%d)", v.left, v.top, v.right, v.bottom);
}

std::string PlacementValue(const platform::Rect& frame, const platform::Rect& v, int clientWidth,
                           int clientHeight) {
  // max first, then min: a window taller than the screen ends above its top.
  const int top = std::min(std::max(frame.top, v.top), v.bottom - frame.Height());
  return FormatText("%d %d %d %d", frame.left, top, clientWidth, clientHeight);
}

std::string PlacementValue(const platform::Rect& window, const platform::Rect& v) {
  return PlacementValue(window, v, window.Width(), window.Height());
}

Placement RestoredPlacement(const std::string& stored, const std::string& defaultText,
                            int currentWidth, int currentHeight, const platform::Rect& v) {
  int d[4] = {0, 0, 0, 0};
  const int defaults = std::sscanf(defaultText.c_str(), "%d %d %d %d", &d[0], &d[1], &d[2], &d[3]);
  Placement p;
  p.positionOnly = defaults < 4;
  if (p.positionOnly) d[3] = 0;
  int s[4] = {0, 0, 0, 0};
  if (p.positionOnly) {
    std::sscanf(stored.c_str(), "%d %d", &s[0], &s[1]);
    s[2] = currentWidth;
    s[3] = currentHeight;
  } else {
    std::sscanf(stored.c_str(), "%d %d %d %d", &s[0], &s[1], &s[2], &s[3]);
  }
  int x = s[0], y = s[1], w = s[2], h = s[3];
  const bool outside = x + w < v.left || y + h < v.top || x > v.right || y > v.bottom;
  if (outside) {
    x = d[0], y = d[1], w = d[2], h = d[3];
  } else {
    if (y + h > v.bottom) y = v.bottom - h;
    if (x < v.left) x = v.left;
    if (y < v.top) y = v.top;
    if (x == 0 && y == 0) y = 1;
  }
  p.x = x, p.y = y, p.width = w, p.height = h;
  return p;
}

Placement FitIntoWorkArea(const Placement& placement, const platform::Rect& work, platform::Size frame) {
  Placement p = placement;
  if (work.Width() <= 0 || work.Height() <= 0) return p;
  if (!p.positionOnly) {
    p.width = std::max(1, std::min(p.width, work.Width() - frame.cx));
    p.height = std::max(1, std::min(p.height, work.Height() - frame.cy));
  }
  const int outerWidth = p.width + frame.cx, outerHeight = p.height + frame.cy;
  if (p.x + outerWidth > work.right) p.x = work.right - outerWidth;
  if (p.x < work.left) p.x = work.left;
  if (p.y + outerHeight > work.bottom) p.y = work.bottom - outerHeight;
  if (p.y < work.top) p.y = work.top;
  return p;
}

namespace {

int TimesRatio(int size, double ratio) { return static_cast<int>(std::lround(size * ratio)); }

// A default "x y width height": its corner is in the screen's device pixels, its size in the
// window's own client pixels (those of its template); in device pixels as a stored one.
std::string DefaultInDevicePixels(const std::string& defaultText, double ratio) {
  int x = 0, y = 0, w = 0, h = 0;
  if (ratio == 1 || std::sscanf(defaultText.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4) return defaultText;
  return FormatText("%d %d %d %d", x, y, TimesRatio(w, ratio), TimesRatio(h, ratio));
}

}  // namespace

// Placements are kept in the screen's device pixels, as the system's settings files hold them
// on any desktop, also where Qt scales the windows (its coordinates are then logical pixels).
void SaveWindowPlacement(platform::Window* window, const std::string& key) {
  if (!window) return;
  const platform::Rect v = platform::DeviceVirtualScreenRect();
  const platform::Rect client = window->GetClientRect();
  const platform::Rect w = window->GetWindowRect();
  const double r = window->PixelRatio();
  const platform::Point corner = platform::DevicePixelsOfScreenPoint({w.left, w.top});
  const platform::Rect frame{corner.x, corner.y, corner.x + TimesRatio(w.Width(), r),
                             corner.y + TimesRatio(w.Height(), r)};
  SaveProfileText(PlacementSection(v), key,
                  PlacementValue(frame, v, TimesRatio(client.Width(), r), TimesRatio(client.Height(), r)));
}

void SaveMainWindowPlacement() { SaveWindowPlacement(MainWindow(), "Dlg"); }

void RestoreWindowPlacement(platform::Window* window, const std::string& key,
                            const std::string& defaultText) {
  if (!window) return;
  const platform::Rect v = platform::DeviceVirtualScreenRect();
  const platform::Rect client = window->GetClientRect();
  const double r = window->PixelRatio();
  const std::string deviceDefault = DefaultInDevicePixels(defaultText, r);
  const std::string stored = LoadProfileText(PlacementSection(v), key, deviceDefault);
  // The stored size is the client area's: the window rectangle adds the frame it has now
  // (none before the window manager frames it).
  const platform::Rect frame = window->GetWindowRect();
  const int extraWidth = frame.Width() - client.Width(), extraHeight = frame.Height() - client.Height();
  // The work area must also hold the frame a titled window is about to get; until the desktop
  // has framed it, room for a title bar that grows with the screen's resolution is kept.
  platform::Size fitFrame{extraWidth, extraHeight};
  if (extraHeight == 0 && window->IsTopLevel() && (window->Style() & platform::kWsCaption) == platform::kWsCaption) {
    const int dpi = platform::ScreenDpiX(window);
    fitFrame = platform::Size{4 * dpi / 96, 30 * dpi / 96};
  }
  Placement p = RestoredPlacement(stored, deviceDefault, TimesRatio(client.Width(), r),
                                  TimesRatio(client.Height(), r), v);
  const platform::Point corner = platform::ScreenPointOfDevicePixels({p.x, p.y});
  p.x = corner.x, p.y = corner.y;
  p.width = static_cast<int>(std::lround(p.width / r)), p.height = static_cast<int>(std::lround(p.height / r));
  if (p.positionOnly) p.width = client.Width(), p.height = client.Height();
  p = FitIntoWorkArea(p, platform::WorkAreaOf(platform::Rect{p.x, p.y, p.x + p.width + fitFrame.cx,
                                                             p.y + p.height + fitFrame.cy}),
                      fitFrame);
  unsigned flags = platform::kSwpNoZOrder | platform::kSwpNoActivate;
  if (p.positionOnly) {
    flags |= platform::kSwpNoSize;
    window->ModifyStyle(platform::kWsThickFrame, 0);
  } else {
    window->ModifyStyle(0, platform::kWsThickFrame);
  }
  window->SetWindowPos(platform::ZOrder::Top, p.x, p.y, p.width + extraWidth, p.height + extraHeight,
                       flags);
}

}  // namespace volmira
