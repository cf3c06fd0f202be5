#include "platform/screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {

std::vector<Rect> ScreenRects(QRect (QScreen::*area)() const) {
  std::vector<Rect> rects;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return rects;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect g = (screen->*area)();
    rects.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
  }
  return rects;
}

}  // namespace

std::vector<Rect> MonitorRects() { return ScreenRects(&QScreen::geometry); }

std::vector<Rect> WorkAreaRects() { return ScreenRects(&QScreen::availableGeometry); }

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
