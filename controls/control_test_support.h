// Test helpers for the controls: a parent window that records the notifications it receives,
// and real mouse, wheel and key input delivered to a control's widget through the layer.
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace volmira::testing {

class NotifyLog : public platform::Window {
 public:
  std::vector<std::pair<platform::WParam, platform::LParam>> events;
  std::vector<uint32_t> timers;
  // Codes received from one control, in order.
  std::vector<platform::LParam> CodesFrom(const void* control) const {
    std::vector<platform::LParam> codes;
    for (const auto& e : events)
      if (e.first == reinterpret_cast<platform::WParam>(control)) codes.push_back(e.second);
    return codes;
  }

 protected:
  platform::LResult OnWidgetNotify(platform::WParam w, platform::LParam l) override {
    events.emplace_back(w, l);
    return 0;
  }
  void OnTimer(uint32_t id) override { timers.push_back(id); }
};

// A shown top-level parent of the given client size.
inline void CreateHost(NotifyLog& host, int width, int height) {
  platform::ProcessPendingMessages();
  host.CreateTopLevel(nullptr, {}, platform::Rect{40, 40, 40 + width, 40 + height},
                      platform::kWsPopup | platform::kWsVisible);
}

inline void SendMouse(platform::Window& w, QEvent::Type type, Qt::MouseButton button,
                      Qt::MouseButtons held, platform::Point at, Qt::KeyboardModifiers mods) {
  QWidget* widget = w.Widget();
  const QPointF local(at.x, at.y);
  QMouseEvent e(type, local, widget->mapToGlobal(local), button, held, mods);
  QApplication::sendEvent(widget, &e);
}

inline void Press(platform::Window& w, platform::Point at, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonPress, b, b, at, mods);
  platform::ProcessPendingMessages();
}
inline void Release(platform::Window& w, platform::Point at, Qt::MouseButton b = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton, at, mods);
  platform::ProcessPendingMessages();
}
inline void Move(platform::Window& w, platform::Point at, Qt::MouseButtons held = Qt::NoButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier, bool process = true) {
  SendMouse(w, QEvent::MouseMove, Qt::NoButton, held, at, mods);
  if (process) platform::ProcessPendingMessages();
}
inline void Click(platform::Window& w, platform::Point at, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(w, at, b, mods);
  Release(w, at, b, mods);
}
inline void Wheel(platform::Window& w, platform::Point at, int delta,
                  Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* widget = w.Widget();
  const QPointF local(at.x, at.y);
  QWheelEvent e(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), held, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &e);
  platform::ProcessPendingMessages();
}
inline void Key(platform::Window& w, QEvent::Type type, int qtKey, const QString& text = {}) {
  QKeyEvent e(type, qtKey, Qt::NoModifier, text);
  QApplication::sendEvent(w.Widget(), &e);
  platform::ProcessPendingMessages();
}

// Input at a point of the control given in device pixels, the pixels a user's pointer moves
// by (xdotool's): under Qt's scaling at 192 dpi two of them to a client pixel, where the event
// carries the half pixel as Qt's does.
inline void SendMouseAtDevice(platform::Window& w, QEvent::Type type, Qt::MouseButton button,
                              Qt::MouseButtons held, platform::Point device,
                              Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* widget = w.Widget();
  const double r = w.PixelRatio();
  const QPointF local(device.x / r, device.y / r);
  QMouseEvent e(type, local, widget->mapToGlobal(local), button, held, mods);
  QApplication::sendEvent(widget, &e);
  platform::ProcessPendingMessages();
}
inline void PressAtDevice(platform::Window& w, platform::Point device,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouseAtDevice(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, device, mods);
}
inline void MoveAtDevice(platform::Window& w, platform::Point device) {
  SendMouseAtDevice(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, device);
}
inline void ReleaseAtDevice(platform::Window& w, platform::Point device,
                            Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouseAtDevice(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, device, mods);
}

// The colour drawn at a client point of a window's surface.
inline platform::Color PixelAt(const platform::Window& w, int x, int y) {
  return platform::ColorOfPixel(w.SurfaceImage().pixel(x, y));
}

}  // namespace volmira::testing
