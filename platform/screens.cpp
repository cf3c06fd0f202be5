/*
 * Answers questions about monitors by asking Qt for its screens on each call; nothing is kept
 * between calls, so a changed layout shows in the next result. Rectangles are built from a corner
 * plus a size, which makes right and bottom exclusive. The monitor and work area lists share one
 * helper that is told which QScreen getter to read, and the point conversions first find the
 * screen under the point, then scale around its corner.
 */
#include "platform/screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The cast gives null both without an application object and with a plain QCoreApplication, so a
// program without a GUI gets an empty list.
std::vector<Rect> ScreenRects(QRect (QScreen::*area)() const) {
  std::vector<Rect> rects;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return rects;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect g = (screen->*area)();
    // QRect::right() is x + width - 1, so the edge is computed from the width: x 0 and width 1920
    // give right 1920, not 1919.
    rects.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
  }
  return rects;
}

}  // namespace

namespace {

QScreen* ScreenAt(QPoint p, bool device) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    // The corner stays and the size is scaled: a 1280x720 screen at (1920, 0) with ratio 1.5
    // covers x 1920 to 3839 and y 0 to 1079 in device pixels.
    const QRect d(g.topLeft(), g.size() * s->devicePixelRatio());
    if ((device ? d : g).contains(p)) return s;
  }
  return QGuiApplication::primaryScreen();
}

}  // namespace

Point DevicePixelsOfScreenPoint(Point point) {
  const QScreen* s = ScreenAt(QPoint(point.x, point.y), false);
  if (!s) return point;
  const QPoint c = s->geometry().topLeft();
  const double r = s->devicePixelRatio();
  // With the corner at 1920 and ratio 1.5, x 2020 is 100 from the corner and becomes 1920 + 150 =
  // 2070.
  return Point{c.x() + static_cast<int>(std::lround((point.x - c.x()) * r)),
               c.y() + static_cast<int>(std::lround((point.y - c.y()) * r))};
}

Point ScreenPointOfDevicePixels(Point device) {
  const QScreen* s = ScreenAt(QPoint(device.x, device.y), true);
  if (!s) return device;
  const QPoint c = s->geometry().topLeft();
  const double r = s->devicePixelRatio();
  // Rounding makes this an inexact inverse: with the corner at 0 and ratio 1.5, device 1 gives
  // point 1, which converts back to device 2.
  return Point{c.x() + static_cast<int>(std::lround((device.x - c.x()) / r)),
               c.y() + static_cast<int>(std::lround((device.y - c.y()) / r))};
}

Rect DeviceVirtualScreenRect() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  Rect all;
  bool first = true;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const QSize size = g.size() * s->devicePixelRatio();
    const Rect d{g.x(), g.y(), g.x() + size.width(), g.y() + size.height()};
    // Starting from the first screen keeps the default rectangle out of the union.
    if (first) all = d;
    all.left = std::min(all.left, d.left);
    all.top = std::min(all.top, d.top);
    all.right = std::max(all.right, d.right);
    all.bottom = std::max(all.bottom, d.bottom);
    first = false;
  }
  return all;
}

std::vector<Rect> MonitorRects() { return ScreenRects(&QScreen::geometry); }

std::vector<Rect> WorkAreaRects() { return ScreenRects(&QScreen::availableGeometry); }

Rect WorkAreaOf(const Rect& window) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  // An empty window counts as one pixel, so it still overlaps the monitor its corner lies on.
  const QRect w(window.left, window.top, std::max(1, window.Width()), std::max(1, window.Height()));
  QScreen* best = nullptr;
  long long bestArea = -1, bestDistance = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry(), common = g.intersected(w);
    // 1LL makes the product 64 bits wide before the multiplication.
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    const QPoint d = g.center() - w.center();
    const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
    // Starting at -1 lets the first screen win even with no overlap. When the areas are equal, as
    // for a window off every monitor, the smaller squared distance between centres decides, and a
    // full tie keeps the earlier screen.
    if (area > bestArea || (area == bestArea && distance < bestDistance))
      best = screen, bestArea = area, bestDistance = distance;
  }
  if (!best) return {};
  const QRect a = best->availableGeometry();
  return {a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
}

Rect VirtualScreenRect() {
  std::vector<Rect> monitors = MonitorRects();
  if (monitors.empty()) return {};
  Rect all = monitors.front();
  for (const Rect& r : monitors) {
    all.left = std::min(all.left, r.left);
    all.top = std::min(all.top, r.top);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  return all;
}

}  // namespace platform
