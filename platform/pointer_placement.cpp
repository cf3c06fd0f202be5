#include "platform/pointer_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <optional>

#include "platform/window.h"
#include "platform/x11_server.h"

namespace platform {
namespace {

const char kPendingName[] = "platform.pendingPointerPlacement";

// A point of the X server's (device pixels) in Qt's screen coordinates, which the pointer is
// placed in: on a screen Qt scales, it keeps the screen's corner and divides the rest.
QPoint FromDevicePixels(Point device, const QWindow& window) {
  const QScreen* screen = window.screen();
  const qreal ratio = window.devicePixelRatio();
  if (!screen || ratio <= 0 || ratio == 1) return QPoint(device.x, device.y);
  const QPoint corner = screen->geometry().topLeft();
  return corner + (QPointF(device.x - corner.x(), device.y - corner.y()) / ratio).toPoint();
}

// One waiting placement, a child of the top-level widget (it goes with the window). It looks
// at the window every few milliseconds until the window is there; a window manager that never
// frames it is given a few seconds, after which Qt's idea of the place serves.
class PendingPlacement : public QObject {
 public:
  PendingPlacement(QWidget* top, QWidget* control, QPoint point)
      : QObject(top), top_(top), control_(control), point_(point) {
    setObjectName(QLatin1String(kPendingName));
    connect(&timer_, &QTimer::timeout, this, [this] { Try(); });
    timer_.start(10);
  }

 private:
  void Try() {
    if (!top_ || !control_) return Finish();
    if (!top_->isVisible()) return;  // not shown yet (or hidden again)
    const auto now = std::chrono::steady_clock::now();
    if (!shownAt_) shownAt_ = now;
    const QPoint inTop = control_ == top_ ? point_ : control_->mapTo(top_.data(), point_);
    if (detail::X11ServerAvailable()) {
      const bool late = now - *shownAt_ > std::chrono::seconds(3);
      QWindow* window = top_->windowHandle();
      if (window && window->isExposed())
        if (const std::optional<Point> origin = detail::X11FramedOrigin(window->winId())) {
          QCursor::setPos(FromDevicePixels(*origin, *window) + inTop);
          return Finish();
        }
      if (!late) return;
    }
    QCursor::setPos(top_->mapToGlobal(inTop));
    Finish();
  }
  void Finish() {
    timer_.stop();
    deleteLater();
  }

  QPointer<QWidget> top_, control_;
  QPoint point_;
  QTimer timer_;
  std::optional<std::chrono::steady_clock::time_point> shownAt_;
};

}  // namespace

void PlacePointerWhenShown(Window* control, Point clientPoint) {
  if (!control || !control->Widget()) return;
  Window* top = control->TopLevel();
  QWidget* topWidget = top ? top->Widget() : nullptr;
  if (!topWidget) return;
  const QObjectList children = topWidget->children();  // a copy: one of them may go
  for (QObject* child : children)
    if (child->objectName() == QLatin1String(kPendingName)) delete child;
  new PendingPlacement(topWidget, control->Widget(), QPoint(clientPoint.x, clientPoint.y));
}

void PlacePointerOnMiddle(Window* control) {
  if (!control) return;
  const Rect r = control->GetClientRect();
  PlacePointerWhenShown(control, Point{r.Width() / 2, r.Height() / 2});
}

}  // namespace platform
