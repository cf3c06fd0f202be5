#include "platform/pointer_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/window.h"

namespace platform {
namespace {

// What the X server says of a top-level window: whether the window manager has taken it into
// its frame, and where its client area then lies on the screen. The server is asked, not Qt,
// whose idea of the place follows the window manager's notices with a delay. libX11 is loaded
// at run time, on a connection of its own: other displays do without it.
class X11Frames {
 public:
  static X11Frames& Instance() {
    static X11Frames frames;
    return frames;
  }
  bool Available() const { return display_ != nullptr; }

  // The client area's top-left corner on the screen once the window is framed, or at once
  // where no window manager runs (nothing frames it then); nothing while it waits for its frame.
  std::optional<Point> FramedOrigin(unsigned long window) {
    if (!display_) return std::nullopt;
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!queryTree_(display_, window, &root, &parent, &children, &count)) return std::nullopt;
    if (children) free_(children);
    // A reparenting manager has put the window into its frame; one that frames without
    // reparenting says so with the frame's extents.
    const bool framed = parent != root_ || HasProperty(window, "_NET_FRAME_EXTENTS") ||
                        !HasProperty(root_, "_NET_SUPPORTING_WM_CHECK");
    if (!framed) return std::nullopt;
    int x = 0, y = 0;
    unsigned long child = 0;
    if (!translate_(display_, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    return Point{x, y};
  }

 private:
  using OpenDisplay = void* (*)(const char*);
  using DefaultRoot = unsigned long (*)(void*);
  using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
  using TranslateCoordinates = int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
  using InternAtom = unsigned long (*)(void*, const char*, int);
  using GetWindowProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                    unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);

  X11Frames() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    auto defaultRoot = reinterpret_cast<DefaultRoot>(dlsym(lib, "XDefaultRootWindow"));
    queryTree_ = reinterpret_cast<QueryTree>(dlsym(lib, "XQueryTree"));
    translate_ = reinterpret_cast<TranslateCoordinates>(dlsym(lib, "XTranslateCoordinates"));
    internAtom_ = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
    getProperty_ = reinterpret_cast<GetWindowProperty>(dlsym(lib, "XGetWindowProperty"));
    free_ = reinterpret_cast<Free>(dlsym(lib, "XFree"));
    if (!open || !defaultRoot || !queryTree_ || !translate_ || !internAtom_ || !getProperty_ || !free_) return;
    display_ = open(name);
    if (display_) root_ = defaultRoot(display_);
  }

  bool HasProperty(unsigned long window, const char* name) {
    const unsigned long atom = internAtom_(display_, name, 1);  // only if some client made it
    if (!atom) return false;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = getProperty_(display_, window, atom, 0, 1, 0, 0, &type, &format, &items, &after, &data);
    if (data) free_(data);
    return status == 0 && type != 0;
  }

  void* display_ = nullptr;
  unsigned long root_ = 0;
  QueryTree queryTree_ = nullptr;
  TranslateCoordinates translate_ = nullptr;
  InternAtom internAtom_ = nullptr;
  GetWindowProperty getProperty_ = nullptr;
  Free free_ = nullptr;
};

const char kPendingName[] = "platform.pendingPointerPlacement";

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
    X11Frames& x11 = X11Frames::Instance();
    if (x11.Available()) {
      const bool late = now - *shownAt_ > std::chrono::seconds(3);
      QWindow* window = top_->windowHandle();
      if (window && window->isExposed())
        if (const std::optional<Point> origin = x11.FramedOrigin(window->winId())) {
          QCursor::setPos(origin->x + inTop.x(), origin->y + inTop.y());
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
