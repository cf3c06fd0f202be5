// Internals shared by the layer's window, queue and drawing code (not for the system's code).
#pragma once

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <functional>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/surface_paint.h"
#include "platform/messages.h"
#include "platform/window.h"

class QWidget;
class QEvent;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace platform {

// A window's persistent pixels. The user-interface thread resizes and presents it; device
// contexts (on any thread) draw into it under the mutex.
struct Window::Surface {
  std::recursive_mutex mutex;  // a control's Draw may open a context inside OnPaint's
  QImage image;
  // The pixels are made when the window is first shown, painted or drawn on: a panel that
  // stays hidden holds none. Until then `unmade` keeps the fills its sizes would have made
  // (size, background), oldest first, and MakePixels makes the same image from them.
  QSize size{-1, -1};
  bool made = false;
  std::vector<std::pair<QSize, Color>> unmade;
  void MakePixels();                 // under the mutex
  void Resize(QSize to, Color fill);  // the image at `to`, the old pixels kept at its origin
  QPainter* painter = nullptr;  // shared by the contexts open on the surface
  int painterUsers = 0;
  int dpiX = 96;
  Color background = Rgb(240, 240, 240);
  bool erase = false;  // fill with the background before painting
  bool layered = false;
  Color colorKey = 0;
  // Where a layer's pixels are not of the key colour: the shape it is shown through, found
  // again only after the surface changed (every drawing context and resize marks it). A shape
  // in place of a keyed copy of the pixels: a layer over a large view is mostly key.
  detail::KeyedShape keyedShape;
  QSize keyedSize;
  bool keyedStale = true;  // the whole shape to be found again
  // The rows drawn on since it was found, [top, bottom), apart and in order.
  std::vector<std::pair<int, int>> staleRows;
  void AddStaleRows(int top, int bottom);
  std::atomic<bool> presentPending{false};
};

// What the layer's code reaches inside a Window.
struct WindowAccess {
  static std::shared_ptr<Window::Surface> SurfaceOf(Window* w) { return w->surface_; }
  static void EnsureSurfaceSize(Window* w);
  static void PaintIfNeeded(Window* w) { w->PaintIfNeeded(); }
  static bool DoubleClicks(Window* w) { return w->doubleClicks_; }
  static bool Hosted(const Window* w) { return w->hosted_; }
  static void Present(Window* w);
};

namespace detail {

// The widget side of a window: every widget the layer makes derives from this too.
class BridgeBase {
 public:
  virtual ~BridgeBase() = default;
  Window* window = nullptr;
  bool native = false;  // a standard control: Qt handles its input after pre-translation
};

}  // namespace detail

// Turns the events of a window's widget into the window's messages.
class WindowBridge {
 public:
  // True when the event was taken; false lets the widget's own class handle it. `base` runs
  // the widget class's own handling of a changed event (standard controls).
  static bool Event(Window* w, QWidget* qw, QEvent* e, bool native,
                    const std::function<bool(QEvent*)>& base);
  // Paints the window's surface into its widget; `area` is the region the paint event asks for.
  static void Paint(Window* w, QWidget* qw, const QRegion& area);
  // A layer's hit shape (what it shows, where it takes the mouse) after its surface changed.
  static void FitHitShape(Window* w);

 private:
  static bool FindKeyedShape(Window::Surface& s);
  static bool TakesHitShape(const Window* w, QWidget* qw);
  static QRegion HitMask(const Window::Surface& s);
  static Window* Target(Window* w);
  static bool Mouse(Window* w, QMouseEvent* e, bool native,
                    const std::function<bool(QEvent*)>& base);
  static bool Wheel(Window* w, QWheelEvent* e, bool native);
  static bool Key(Window* w, QKeyEvent* e, bool native);
};

// A widget class of the layer: Qt's class with its events turned into messages.
template <class Base>
class BridgedWidget : public Base, public detail::BridgeBase {
 public:
  template <class... Args>
  BridgedWidget(Window* w, bool isNative, Args&&... args) : Base(std::forward<Args>(args)...) {
    window = w;
    native = isNative;
  }

 protected:
  bool event(QEvent* e) override {
    if (window && WindowBridge::Event(window, this, e, native,
                                      [this](QEvent* changed) { return Base::event(changed); }))
      return true;
    return Base::event(e);
  }
  void paintEvent(QPaintEvent* e) override {
    if (!native && window)
      WindowBridge::Paint(window, this, e->region());
    else
      Base::paintEvent(e);
  }
};

// The window of a widget the layer made (null for other widgets).
Window* WindowOfWidget(QWidget* widget);

namespace detail {

WindowHandle NewWindowHandle();
void RegisterWindow(WindowHandle handle, Window* window);
void UnregisterWindow(WindowHandle handle);
bool WindowExists(WindowHandle handle);

// Queue entry points for the layer's input path.
void EnqueueInput(const Message& message);  // successive moves of one window coalesce
void EnqueueTimer(WindowHandle window, uint32_t id);  // one waiting tick per timer
void PurgeWindowMessages(WindowHandle window);
// Pre-translation, dialog keys, then the window procedure.
void DispatchMessage(Message message);
// Makes the device position of the input message `message` (addressed to `target`) what
// Window::DevicePoint answers while the message is handled; the previous one comes back when
// the returned scope ends (messages sent from a handler nest).
class HandledInput {
 public:
  HandledInput(Window* target, const Message& message);
  ~HandledInput();
  HandledInput(const HandledInput&) = delete;
  HandledInput& operator=(const HandledInput&) = delete;

 private:
  struct Saved {
    WindowHandle window = 0;
    Point point{}, device{};
  } saved_;
};
// Presents a window's surface from any thread.
void RequestPresent(WindowHandle window);
// Whether a window's paint event runs (a window closed from inside it is left to the loop).
bool PaintUnderWay();
// Runs a function on the user-interface thread soon (from any thread).
void RunOnUserInterfaceThread(std::function<void()> function);

// Dropped files waiting for their kWmDropFiles.
uint64_t StoreDroppedFiles(std::vector<std::string> paths);
std::vector<std::string> TakeDroppedFiles(uint64_t key);

// Enter and Escape in a dialog: the dialog's commands; true when the window is in one.
bool HandleDialogKey(Window* target, unsigned virtualKey);

}  // namespace detail
}  // namespace platform
