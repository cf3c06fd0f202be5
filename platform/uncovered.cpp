#include "platform/uncovered.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <xcb/xcb.h>

#include "platform/window_internal.h"

namespace platform::detail {
namespace {

// A window manager takes a frame away within a few milliseconds of the window's unmapping (a
// busy machine may hold it longer); one that hangs does not hold the program longer than this.
constexpr auto kFrameDeadline = std::chrono::milliseconds(1000);
constexpr auto kFramePoll = std::chrono::milliseconds(2);

// The server asked on Qt's own connection through libxcb, loaded at run time: its errors come
// back with the request (a frame destroyed meanwhile is an answer, not the end of the program).
class XcbFrames {
 public:
  static XcbFrames& Instance() {
    static XcbFrames frames;
    return frames;
  }

  // The ancestor of `window` that is a child of the root: the window manager's frame, or the
  // window itself where nothing frames it; 0 when the server cannot be asked.
  xcb_window_t TopOf(xcb_window_t window) {
    if (!connection_ || !window) return 0;
    for (int depth = 0; depth < 16; ++depth) {
      xcb_query_tree_reply_t* reply = queryTreeReply_(connection_, queryTree_(connection_, window), nullptr);
      if (!reply) return 0;
      const xcb_window_t root = reply->root, parent = reply->parent;
      std::free(reply);
      if (parent == root || parent == XCB_WINDOW_NONE) return window;
      window = parent;
    }
    return 0;
  }

  // Waits until the server has done every request sent before (a round trip, as XSync):
  // without running the program's event loop, whose posted messages would otherwise be handled
  // inside whatever hid the window (a destructor among them).
  void Sync() {
    if (!connection_) return;
    std::free(inputFocusReply_(connection_, inputFocus_(connection_), nullptr));
  }

  // Whether `window` is still viewable (false once it is unmapped or destroyed).
  bool Viewable(xcb_window_t window) {
    if (!connection_) return false;
    xcb_get_window_attributes_reply_t* reply =
        attributesReply_(connection_, attributes_(connection_, window), nullptr);
    if (!reply) return false;
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
  }

 private:
  using QueryTree = xcb_query_tree_cookie_t (*)(xcb_connection_t*, xcb_window_t);
  using QueryTreeReply = xcb_query_tree_reply_t* (*)(xcb_connection_t*, xcb_query_tree_cookie_t,
                                                     xcb_generic_error_t**);
  using InputFocus = xcb_get_input_focus_cookie_t (*)(xcb_connection_t*);
  using InputFocusReply = xcb_get_input_focus_reply_t* (*)(xcb_connection_t*, xcb_get_input_focus_cookie_t,
                                                           xcb_generic_error_t**);
  using Attributes = xcb_get_window_attributes_cookie_t (*)(xcb_connection_t*, xcb_window_t);
  using AttributesReply = xcb_get_window_attributes_reply_t* (*)(xcb_connection_t*,
                                                                 xcb_get_window_attributes_cookie_t,
                                                                 xcb_generic_error_t**);

  XcbFrames() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    queryTree_ = reinterpret_cast<QueryTree>(dlsym(lib, "xcb_query_tree"));
    queryTreeReply_ = reinterpret_cast<QueryTreeReply>(dlsym(lib, "xcb_query_tree_reply"));
    attributes_ = reinterpret_cast<Attributes>(dlsym(lib, "xcb_get_window_attributes"));
    attributesReply_ = reinterpret_cast<AttributesReply>(dlsym(lib, "xcb_get_window_attributes_reply"));
    inputFocus_ = reinterpret_cast<InputFocus>(dlsym(lib, "xcb_get_input_focus"));
    inputFocusReply_ = reinterpret_cast<InputFocusReply>(dlsym(lib, "xcb_get_input_focus_reply"));
    if (queryTree_ && queryTreeReply_ && attributes_ && attributesReply_ && inputFocus_ && inputFocusReply_)
      connection_ = x11->connection();
  }

  xcb_connection_t* connection_ = nullptr;
  QueryTree queryTree_ = nullptr;
  QueryTreeReply queryTreeReply_ = nullptr;
  Attributes attributes_ = nullptr;
  AttributesReply attributesReply_ = nullptr;
  InputFocus inputFocus_ = nullptr;
  InputFocusReply inputFocusReply_ = nullptr;
};

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

void ShowUncovered(QWidget* closed) {
  // Inside a paint a backing store is being drawn into: the event loop serves the exposure.
  if (!closed || !closed->isWindow() || !OnX11() || PaintUnderWay()) return;
  const QRect area = closed->frameGeometry();
  if (area.isEmpty()) return;
  // The frame stays on the screen until the window manager has seen the unmapping; what lies
  // below it is put back once it is gone.
  XcbFrames& frames = XcbFrames::Instance();
  const xcb_window_t frame = closed->internalWinId() ? frames.TopOf(static_cast<xcb_window_t>(closed->internalWinId())) : 0;
  if (frame && frame != closed->internalWinId()) {
    const auto deadline = std::chrono::steady_clock::now() + kFrameDeadline;
    while (frames.Viewable(frame) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kFramePoll);
  }
  bool flushed = false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == closed || !top->isVisible() || top->isMinimized() || !top->testAttribute(Qt::WA_Mapped)) continue;
    QWindow* window = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!window || !window->handle() || !store || store->size().isEmpty()) continue;
    const QRect bare = area.translated(-top->mapToGlobal(QPoint(0, 0))).intersected(top->rect());
    if (bare.isEmpty()) continue;
    store->flush(QRegion(bare), window);
    flushed = true;
  }
  // Shown before the caller's next step, which may hold the program a while.
  if (flushed) frames.Sync();
}

class UncoveredOnClose::Watch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Hide && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->isWindow()) ShowUncovered(widget);
    }
    return false;
  }
};

namespace {

class TipWatch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Hide && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->windowType() == Qt::ToolTip) ShowUncovered(widget);
    }
    return false;
  }
};

}  // namespace

void ShowUncoveredAfterEveryTip() {
  static TipWatch* watch = nullptr;
  if (watch || !QCoreApplication::instance() || !OnX11()) return;
  watch = new TipWatch;
  watch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

UncoveredOnClose::UncoveredOnClose() {
  if (!QCoreApplication::instance() || !OnX11()) return;
  watch_ = new Watch;
  QCoreApplication::instance()->installEventFilter(watch_);
}

UncoveredOnClose::~UncoveredOnClose() { delete watch_; }

}  // namespace platform::detail
