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

  std::optional<unsigned long> ActiveWindow() {
    if (!display_) return std::nullopt;
    const unsigned long atom = internAtom_(display_, "_NET_ACTIVE_WINDOW", 1);
    if (!atom) return std::nullopt;
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    const int status = getProperty_(display_, root_, atom, 0, 1, 0, 33 /* XA_WINDOW */, &type, &format, &items,
                                    &after, &data);
    std::optional<unsigned long> active;
    // Format 32 comes as longs, whatever the width of a long.
    if (status == 0 && type == 33 && format == 32 && items == 1 && data)
      active = *reinterpret_cast<unsigned long*>(data);
    if (data) free_(data);
    return active;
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
    if (!open || !defaultRoot || !queryTree_ || !translate_ || !internAtom_ || !getProperty_ || !free_ ||
        !queryPointer_)
      return;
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
  QueryPointer queryPointer_ = nullptr;
};

}  // namespace

bool X11ServerAvailable() { return X11Server::Instance().Available(); }
std::optional<Point> X11FramedOrigin(unsigned long window) { return X11Server::Instance().FramedOrigin(window); }
std::optional<unsigned long> X11ActiveWindow() { return X11Server::Instance().ActiveWindow(); }
std::optional<bool> X11UncoveredAtPointer(unsigned long window) {
  return X11Server::Instance().UncoveredAtPointer(window);
}

}  // namespace platform::detail
