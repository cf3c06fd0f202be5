// The window base class of the system's dialogs, panels and owner-drawn controls.
//
// A Window is a QWidget underneath, but the system's code sees only the handlers it is
// written against: OnPaint, OnTimer, the mouse, wheel and key handlers, OnSize, OnMove,
// OnShowWindow, OnSysCommand, OnSetCursor, OnClose, OnDropFiles, OnCommand, OnWidgetNotify.
// Input reaches the handlers through the layer's message queue (messages.h) in the platform's
// numbers, so a handler may also be driven by SendMessage / PostMessage with the same triples.
//
// Given: child and top-level windows, client and window rectangles, show / hide, move,
// z-order (top, bottom, top-most, behind a window), mouse capture, cursors by shape, moving
// the pointer (where the display allows it), mouse-transparent windows, timers, a persistent
// 32-bit pixel surface per window that a device context draws into (also from a worker
// thread) and that the user-interface thread presents, colour-keyed layered windows (black is
// transparent) composited by the layer, dropped files, focus and enabling; where a window of
// the program closes (a box, a dialog, a panel, a list dropped down), the program's windows
// below show their pixels again before the code goes on, as a compositing desktop shows them
// (uncovered.h).
// A double click arrives as down, up, double-click, up (SetDoubleClicks(false): down, up,
// down, up). Pre-translation walks from the target window up to its top-level window.
// Left out: non-client areas and their messages, window classes, menus, scroll bars, regions
// other than rectangles, and the order of activation messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"

class QWidget;
class QImage;

namespace platform {

// Window styles (the platform's values).
inline constexpr unsigned kWsOverlapped = 0x00000000u;
inline constexpr unsigned kWsPopup = 0x80000000u;
inline constexpr unsigned kWsChild = 0x40000000u;
inline constexpr unsigned kWsVisible = 0x10000000u;
inline constexpr unsigned kWsDisabled = 0x08000000u;
inline constexpr unsigned kWsCaption = 0x00C00000u;
inline constexpr unsigned kWsThickFrame = 0x00040000u;
inline constexpr unsigned kWsSysMenu = 0x00080000u;
inline constexpr unsigned kWsMinimizeBox = 0x00020000u;
inline constexpr unsigned kWsMaximizeBox = 0x00010000u;
// Extended styles.
inline constexpr unsigned kWsExTopMost = 0x00000008u;
inline constexpr unsigned kWsExAcceptFiles = 0x00000010u;
inline constexpr unsigned kWsExTransparent = 0x00000020u;  // mouse passes to what lies below
inline constexpr unsigned kWsExToolWindow = 0x00000080u;
inline constexpr unsigned kWsExLayered = 0x00080000u;
inline constexpr unsigned kWsExNoActivate = 0x08000000u;

// ShowWindow commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowNA = 8;
inline constexpr int kSwRestore = 9;

// SetWindowPos flags and the special places in the z-order.
inline constexpr unsigned kSwpNoSize = 0x0001;
inline constexpr unsigned kSwpNoMove = 0x0002;
inline constexpr unsigned kSwpNoZOrder = 0x0004;
inline constexpr unsigned kSwpNoActivate = 0x0010;
inline constexpr unsigned kSwpShowWindow = 0x0040;
inline constexpr unsigned kSwpHideWindow = 0x0080;
enum class ZOrder { Top, Bottom, TopMost, NoTopMost };

// OnSize types.
inline constexpr unsigned kSizeRestored = 0;
inline constexpr unsigned kSizeMinimized = 1;
inline constexpr unsigned kSizeMaximized = 2;

// The state of a top-level window changed (by the user, the desktop or the program): sent
// after the change with what happened. kScRestore: back from minimised or maximised (also
// from the taskbar).
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScMaximize = 0xF030;
inline constexpr unsigned kScRestore = 0xF120;

enum class CursorShape { Arrow, Hand, SizeWE, SizeNS, SizeAll, Cross, IBeam, Wait, No };

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A child window at `rect` in the parent's client coordinates.
  bool CreateChild(Window* parent, uint32_t id, const Rect& rect, unsigned style = kWsVisible,
                   unsigned exStyle = 0, const std::string& text = {});
  // A top-level window at `rect` in screen coordinates (its client area; with a frame the
  // frame lies around it). `owner` (may be null) keeps an owned window above its owner.
  // A layered window (kWsExLayered) with an owner floats over the owner's top-level window
  // and is composited by the layer: pixels of its colour key show what lies below.
  bool CreateTopLevel(Window* owner, const std::string& title, const Rect& rect,
                      unsigned style = kWsPopup, unsigned exStyle = 0);
  void DestroyWindow();
  bool IsCreated() const { return widget_ != nullptr; }

  WindowHandle Handle() const { return handle_; }
  static Window* FromHandle(WindowHandle handle);  // user-interface thread
  uint32_t Id() const { return id_; }
  Window* Parent() const;        // the parent of a child window; null for top-level windows
  Window* Owner() const;         // the owner of a top-level window
  Window* TopLevel();            // this window's top-level window
  Window* GetDlgItem(uint32_t id) const;  // a direct child with that id
  std::vector<Window*> ChildWindows() const;  // the direct children, oldest first
  bool IsTopLevel() const { return topLevel_; }

  // Text: a top-level window's title (published to the session's window registry while the
  // window is shown and unowned), a control's caption.
  virtual void SetWindowText(const std::string& text);
  virtual std::string GetWindowText() const;

  // Geometry. Child windows: parent client coordinates; top-level windows: screen
  // coordinates of the window rectangle (frame included).
  void MoveWindow(const Rect& rect, bool repaint = true);
  void MoveWindow(int x, int y, int width, int height, bool repaint = true) {
    MoveWindow(Rect{x, y, x + width, y + height}, repaint);
  }
  // A top-level window's smallest client size: neither the user nor MoveWindow makes it
  // smaller.
  void SetMinimumClientSize(int width, int height);
  void SetWindowPos(ZOrder where, int x, int y, int width, int height, unsigned flags);
  void SetWindowPos(Window* insertAfter, int x, int y, int width, int height, unsigned flags);
  void BringWindowToTop();
  Rect GetClientRect() const;   // (0, 0, width, height)
  Rect GetWindowRect() const;   // screen coordinates
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  // A client point in the screen's device pixels. The system counts its thresholds, drag
  // scales and steps per pixel in device pixels; under Qt's high-DPI scaling client points are
  // logical pixels (two device pixels each at 192 dpi). For the point of the mouse message
  // being handled the answer is the device pixel the pointer was on; for any other point it is
  // the point times the device pixel ratio. Where the layer scales nothing, the point itself.
  Point DevicePoint(Point client) const;
  // Device pixels per client pixel (1 where the layer scales nothing, 2 under Qt's scaling at
  // 192 dpi).
  double PixelRatio() const;
  Rect ClientToScreen(const Rect& r) const;
  Rect ScreenToClient(const Rect& r) const;

  // Visibility, state.
  bool ShowWindow(int command);  // returns whether it was visible before
  bool IsWindowVisible() const;  // this window and all its ancestors shown
  // A shown top-level window put on the desktop again, unseen by its own code (no show or hide
  // reaches its handlers, the focus stays where it is): the desktop stacks it above the
  // windows shown before, as a window just shown.
  void ShowAgain();
  bool IsIconic() const;
  bool IsZoomed() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  void SetFocus();
  bool HasFocus() const;
  static Window* GetFocus();
  // While a modal window runs, the window system keeps the activation on it.
  void SetForegroundWindow();
  // This program's active top-level window; null when another program's window is active.
  static Window* GetForegroundWindow();
  // The top-level window of this program under the pointer; null over another program's.
  static Window* WindowUnderPointer();
  void SetMouseTransparent(bool transparent);
  // A top-level window's constant opacity, 0..255 (255 opaque). It shows where the desktop
  // composites windows; elsewhere the window stays opaque.
  void SetConstantAlpha(int alpha);
  int ConstantAlpha() const;
  void DragAcceptFiles(bool accept);
  void SetDoubleClicks(bool enabled) { doubleClicks_ = enabled; }
  unsigned Style() const { return style_; }
  unsigned ExStyle() const { return exStyle_; }
  // Removes, then adds style bits. Of their effects only the resizable frame (kWsThickFrame)
  // of a top-level window is carried out: without it the user cannot resize the window, while
  // MoveWindow and SetWindowPos still can.
  void ModifyStyle(unsigned remove, unsigned add);

  // Painting. The window keeps a 32-bit surface of its client size; OnPaint draws into it
  // (through a DeviceContext on the window) when the window is invalid; drawing outside
  // OnPaint (also from a worker thread) lands in the same surface and is presented soon.
  void Invalidate(bool erase = true);
  void InvalidateRect(const Rect& rect, bool erase = true);
  void UpdateWindow();  // paints now when invalid
  // Shows what was drawn on the window at once, before a step that blocks the event loop
  // (drawing outside a paint is otherwise shown at the loop's next pass).
  void PresentNow();
  void SetBackgroundColor(Color color);  // fill before OnPaint when erasing
  Color BackgroundColor() const;
  // The colour key of a layered window (black by default): pixels of this colour are
  // transparent. Only for windows created with kWsExLayered.
  void SetLayeredColorKey(Color key);
  // The window's surface as drawn (no layers over it).
  QImage SurfaceImage() const;
  // The surface's pixels in `rect` (rows of its width, top-down), as they stand: no paint is
  // run for them. Empty when `rect` is empty or not inside the surface.
  std::vector<uint32_t> SurfacePixels(const Rect& rect);
  // Whether the surface holds exactly `pixels` (as SurfacePixels gives them) in `rect` and will
  // still show them: false when an erase is due before the next paint. A caller about to draw
  // these very pixels may leave them, and nothing of the window need be shown again.
  bool SurfaceHolds(const Rect& rect, const std::vector<uint32_t>& pixels);
  // What is shown at the window's client area: its surface with its children and any layered
  // windows over it composited, as a capture of the screen would read it.
  QImage Capture();

  // Timers: kWmTimer with the id as wParam every `ms` milliseconds; setting an id again
  // restarts it. One tick waits in the queue at most (ticks do not pile up).
  bool SetTimer(uint32_t id, unsigned ms);
  bool KillTimer(uint32_t id);

  // Mouse capture: all mouse input goes to this window until released.
  void SetCapture();
  static void ReleaseCapture();
  static Window* GetCapture();

  // Messages to this window.
  bool PostMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0);
  LResult SendMessage(uint32_t message, WParam wParam = 0, LParam lParam = 0);

  // The window procedure: routes numbered messages to the handlers below; messages it does
  // not know go to OnMessage.
  virtual LResult WindowProc(uint32_t message, WParam wParam, LParam lParam);
  // Called for every queued input message aimed at this window or one of its descendants
  // before it is dispatched; return true to swallow it. The message may be changed.
  virtual bool PreTranslateMessage(Message& message);

  QWidget* Widget() const { return widget_; }

 protected:
  virtual void OnPaint() {}
  virtual void OnTimer(uint32_t /*id*/) {}
  virtual void OnMouseMove(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonDown(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonUp(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnLButtonDblClk(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnRButtonDown(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnRButtonUp(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnRButtonDblClk(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnMButtonDown(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnMButtonUp(unsigned /*flags*/, Point /*point*/) {}
  virtual void OnMButtonDblClk(unsigned /*flags*/, Point /*point*/) {}
  // delta: +120 a notch away from the user; point in screen coordinates. Returning false
  // passes the wheel on to the parent.
  virtual bool OnMouseWheel(unsigned /*flags*/, int /*delta*/, Point /*screenPoint*/) {
    return false;
  }
  // virtualKey: the platform's key code (key_state.h); repeat: the repeat count.
  virtual void OnKeyDown(unsigned /*virtualKey*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnKeyUp(unsigned /*virtualKey*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnSysKeyDown(unsigned /*virtualKey*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnSysKeyUp(unsigned /*virtualKey*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnChar(unsigned /*codePoint*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnSize(unsigned /*type*/, int /*width*/, int /*height*/) {}
  virtual void OnMove(int /*x*/, int /*y*/) {}
  virtual void OnShowWindow(bool /*show*/, unsigned /*status*/) {}
  // kWmSysCommand: kScMinimize, kScMaximize or kScRestore, after the state has changed.
  virtual void OnSysCommand(unsigned /*command*/) {}
  // Before each mouse movement over the window (not while the mouse is captured): set a
  // cursor with SetCursor and return true; false asks the parent, then shows the arrow.
  virtual bool OnSetCursor(Window* window, unsigned hitTest, unsigned message);
  virtual void OnClose() { DestroyWindow(); }
  virtual void OnDestroy() {}
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  virtual void OnDropFiles(const std::vector<std::string>& /*paths*/, Point /*point*/) {}
  // F1: return true when handled; false passes it on to the parent.
  virtual bool OnHelpInfo() { return false; }
  // kWmCommand from a child control: id and code, and the control's handle.
  virtual bool OnCommand(unsigned /*id*/, unsigned /*code*/, WindowHandle /*control*/) {
    return false;
  }
  virtual LResult OnWidgetNotify(WParam /*wParam*/, LParam /*lParam*/) { return 0; }
  virtual LResult OnMessage(uint32_t /*message*/, WParam /*wParam*/, LParam /*lParam*/) {
    return 0;
  }

  // Native controls (edit, combo box, button) provide their own widget.
  virtual QWidget* MakeWidget(QWidget* parent);
  // A child window that answers the hit test as transparent, as the platform's static
  // controls without the notify style do: the mouse's presses, moves and wheel over it go to
  // the window below, its dialog (in that window's coordinates). Asked when it is created.
  virtual bool HitTransparent() const { return false; }

 private:
  friend class WindowBridge;
  friend class DeviceContext;
  friend struct WindowAccess;
  struct Surface;
  bool Attach(QWidget* parentWidget, bool topLevel, Window* owner, uint32_t id, unsigned style,
              unsigned exStyle, const std::string& text);
  void PaintIfNeeded();
  void PublishTitle();
  void Withdraw();
  // The desktop keeps an owned window above its owner only when the owner was there first:
  // owned windows shown before their owner are put on the desktop again after it.
  void RemapOwnedWindows();

  WindowHandle handle_ = 0;
  QWidget* widget_ = nullptr;
  Window* owner_ = nullptr;
  uint32_t id_ = 0;
  unsigned style_ = 0;
  unsigned exStyle_ = 0;
  bool topLevel_ = false;
  bool hosted_ = false;  // a layered window floating inside its owner's top-level widget
  bool doubleClicks_ = true;
  bool needsPaint_ = true;
  bool eraseOnPaint_ = false;  // a new surface is already in its background
  bool published_ = false;
  bool shownBeforeOwner_ = false;  // an owned window put on the desktop before its owner
  bool remapping_ = false;
  bool fixedSize_ = false;  // ModifyStyle took the resizable frame away
  std::string text_;
  std::shared_ptr<Surface> surface_;
  std::vector<std::pair<uint32_t, int>> timers_;  // (id, Qt timer id)
};

// Cursor of the window the pointer is over (during OnSetCursor: that window; else the
// capture window, else the window last moved over).
void SetCursor(CursorShape shape);
// The pointer's screen position; moving it works where the display allows (X11).
Point GetCursorPos();
void SetCursorPos(int x, int y);

// Delivers a drop of files to a window as the desktop would (kWmDropFiles, queued).
void PostDroppedFiles(Window* window, const std::vector<std::string>& paths, Point point);

// Horizontal pixels per inch of the screen the window is on (96 when unknown).
int ScreenDpiX(const Window* window);

}  // namespace platform
