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

Rect WorkAreaOf(const Rect& window) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  const QRect w(window.left, window.top, std::max(1, window.Width()), std::max(1, window.Height()));
  QScreen* best = nullptr;
  long long bestArea = -1, bestDistance = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry(), common = g.intersected(w);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    const QPoint d = g.center() - w.center();
    const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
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
