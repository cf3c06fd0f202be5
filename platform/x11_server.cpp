#include "platform/x11_server.h"

#include <QGuiApplication>
#include <dlfcn.h>

#include <cstdlib>

namespace platform::detail {
namespace {

class X11Server {
 public:
  static X11Server& Instance() {
    static X11Server server;
    return server;
  }
  bool Available() const { return display_ != nullptr; }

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

  // The window manager's active window, as it last set it. Asked of the server once; after
  // that its notices of the property's changes, which come on this connection unasked, say
  // when to ask again: the frame's location line asks for it every frame, and a round trip
  // each time cost a good part of a millisecond.
  std::optional<unsigned long> ActiveWindow() {
    if (!display_) return std::nullopt;
    if (!activeAtom_) {
      activeAtom_ = internAtom_(display_, "_NET_ACTIVE_WINDOW", 1);  // none until a manager makes it
      if (!activeAtom_) return std::nullopt;
      // Watched before it is read: a change after the read is told.
      selectInput_(display_, root_, kPropertyChangeMask);
      activeKnown_ = false;
    }
    while (pending_(display_) > 0) {
      Event e;
      nextEvent_(display_, &e);
      if (e.type == kPropertyNotify && e.property.window == root_ && e.property.atom == activeAtom_)
        activeKnown_ = false;
    }
    if (!activeKnown_) {
      active_ = ReadActiveWindow();
      activeKnown_ = true;
    }
    return active_;
  }

  std::optional<bool> UncoveredAtPointer(unsigned long window) {
    if (!display_ || !window) return std::nullopt;
    unsigned long root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!queryPointer_(display_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    // The window's frame: its ancestor that is a child of the root, as the root's child under
    // the pointer is.
    unsigned long top = window;
    for (int depth = 0; depth < 8; ++depth) {
      unsigned long r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!queryTree_(display_, top, &r, &parent, &children, &count)) return std::nullopt;
      if (children) free_(children);
      if (parent == root_ || parent == 0) break;
      top = parent;
    }
    return child == top;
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
  using QueryPointer = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                               unsigned*);
  using SelectInput = int (*)(void*, unsigned long, long);
  using Pending = int (*)(void*);
  // Xlib's event as it lies in memory: its type first, a property notice's fields as
  // XPropertyEvent lays them out, the whole 24 longs long.
  union Event {
    int type;
    struct {
      int type;
      unsigned long serial;
      int sendEvent;
      void* display;
      unsigned long window;
      unsigned long atom;
      unsigned long time;
      int state;
    } property;
    long pad[24];
  };
  using NextEvent = int (*)(void*, Event*);
  static constexpr int kPropertyNotify = 28;
  static constexpr long kPropertyChangeMask = 1L << 22;

  X11Server() {
    if (!QGuiApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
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
    queryPointer_ = reinterpret_cast<QueryPointer>(dlsym(lib, "XQueryPointer"));
    selectInput_ = reinterpret_cast<SelectInput>(dlsym(lib, "XSelectInput"));
    pending_ = reinterpret_cast<Pending>(dlsym(lib, "XPending"));
    nextEvent_ = reinterpret_cast<NextEvent>(dlsym(lib, "XNextEvent"));
    if (!open || !defaultRoot || !queryTree_ || !translate_ || !internAtom_ || !getProperty_ || !free_ ||
        !queryPointer_ || !selectInput_ || !pending_ || !nextEvent_)
      return;
    display_ = open(name);
    if (display_) root_ = defaultRoot(display_);
  }

  std::optional<unsigned long> ReadActiveWindow() {
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = getProperty_(display_, root_, activeAtom_, 0, 1, 0, 33 /* XA_WINDOW */, &type, &format,
                                    &items, &after, &data);
    std::optional<unsigned long> active;
    // Format 32 comes as longs, whatever the width of a long.
    if (status == 0 && type == 33 && format == 32 && items == 1 && data)
      active = *reinterpret_cast<unsigned long*>(data);
    if (data) free_(data);
    return active;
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
  QueryPointer queryPointer_ = nullptr;
  SelectInput selectInput_ = nullptr;
  Pending pending_ = nullptr;
  NextEvent nextEvent_ = nullptr;
  unsigned long activeAtom_ = 0;
  bool activeKnown_ = false;
  std::optional<unsigned long> active_;
};

}  // namespace

bool X11ServerAvailable() { return X11Server::Instance().Available(); }
std::optional<Point> X11FramedOrigin(unsigned long window) { return X11Server::Instance().FramedOrigin(window); }
std::optional<unsigned long> X11ActiveWindow() { return X11Server::Instance().ActiveWindow(); }
std::optional<bool> X11UncoveredAtPointer(unsigned long window) {
  return X11Server::Instance().UncoveredAtPointer(window);
}

}  // namespace platform::detail
