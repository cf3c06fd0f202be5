/*
 * Gives Windows-style windows a Qt widget each and a pixel surface to draw into, and turns Qt's
 * events into numbered messages. Input passes from the widget through the bridge into the message
 * queue (a standard control's is offered to pre-translation at once instead), and WindowProc hands
 * messages to the handlers. Drawing goes into the surface under its mutex; the widget's paint
 * event sends kWmPaint if the window was invalidated, then copies the surface to the screen.
 * Handles kept at file level carry the capture, the cursor's target and the running paint between
 * these paths.
 */
#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/key_state.h"
#include "platform/uncovered.h"
#include "platform/window_internal.h"
#include "platform/x11_server.h"
#include "platform/window_registry.h"

namespace platform {

namespace {

// Zero while no window holds the mouse. A handle is kept instead of a pointer, so that each use
// looks the window up again and copes with one that is gone.
WindowHandle g_capture = 0;
WindowHandle g_cursorTarget = 0;  // the window whose cursor SetCursor sets
// The window that last got a mouse move: SetCursor falls back on it when no cursor message is
// being handled and nothing is captured.
WindowHandle g_lastMoved = 0;
WindowHandle g_painting = 0;  // the window whose paint event runs (it presents itself)
// The mouse message being handled: its target, its client point and that point in device
// pixels.
struct {
  // Zero when the message being handled brought no device position; DevicePoint then scales the
  // client point instead.
  WindowHandle window = 0;
  Point point{}, device{};
} g_input;

// Halves round away from zero: at a ratio of 1.5 the point (3, 5) gives 4.5 and 7.5, so (5, 8).
Point Scaled(Point p, double ratio) {
  return Point{static_cast<int>(std::lround(p.x * ratio)), static_cast<int>(std::lround(p.y * ratio))};
}

// A widget's offset in its top-level widget, in logical pixels (whole in both units: child
// widgets lie at whole logical pixels).
QPoint OffsetInTop(QWidget* w) { return w->isWindow() ? QPoint(0, 0) : w->mapTo(w->window(), QPoint(0, 0)); }

QString ToQ(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

Qt::CursorShape QtShape(CursorShape s) {
  switch (s) {
    case CursorShape::Arrow: return Qt::ArrowCursor;
    case CursorShape::Hand: return Qt::PointingHandCursor;
    case CursorShape::SizeWE: return Qt::SizeHorCursor;
    case CursorShape::SizeNS: return Qt::SizeVerCursor;
    case CursorShape::SizeAll: return Qt::SizeAllCursor;
    case CursorShape::Cross: return Qt::CrossCursor;
    case CursorShape::IBeam: return Qt::IBeamCursor;
    case CursorShape::Wait: return Qt::WaitCursor;
    case CursorShape::No: return Qt::ForbiddenCursor;
  }
  return Qt::ArrowCursor;
}

unsigned MouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned f = 0;
  if (b & Qt::LeftButton) f |= kMkLButton;
  if (b & Qt::RightButton) f |= kMkRButton;
  if (b & Qt::MiddleButton) f |= kMkMButton;
  if (m & Qt::ShiftModifier) f |= kMkShift;
  if (m & Qt::ControlModifier) f |= kMkControl;
  return f;
}

// Counts on a button's three codes following each other as down, up, double click. A window that
// did not ask for double clicks gets the second press as a plain down. Any button but these three
// gives 0, which Mouse takes and drops.
uint32_t ButtonMessage(Qt::MouseButton b, QEvent::Type t, bool doubleClicks) {
  int base = b == Qt::LeftButton     ? kWmLButtonDown
             : b == Qt::RightButton  ? kWmRButtonDown
             : b == Qt::MiddleButton ? kWmMButtonDown
                                     : 0;
  if (!base) return 0;
  if (t == QEvent::MouseButtonRelease) return base + 1;
  if (t == QEvent::MouseButtonDblClick && doubleClicks) return base + 2;
  return base;
}

// The way back from a message to Qt's button, needed when pre-translation has turned one mouse
// message into another. A move has no button.
Qt::MouseButton ButtonOfMessage(uint32_t m) {
  switch (m) {
    case kWmLButtonDown:
    case kWmLButtonUp:
    case kWmLButtonDblClk: return Qt::LeftButton;
    case kWmRButtonDown:
    case kWmRButtonUp:
    case kWmRButtonDblClk: return Qt::RightButton;
    case kWmMButtonDown:
    case kWmMButtonUp:
    case kWmMButtonDblClk: return Qt::MiddleButton;
    default: return Qt::NoButton;
  }
}

}  // namespace

// True when the event was taken; false lets the widget's own class handle it.
bool WindowBridge::Event(Window* w, QWidget* qw, QEvent* e, bool native,
                         const std::function<bool(QEvent*)>& base) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return Mouse(w, static_cast<QMouseEvent*>(e), native, base);
    case QEvent::Wheel: return Wheel(w, static_cast<QWheelEvent*>(e), native);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return Key(w, static_cast<QKeyEvent*>(e), native);
    case QEvent::ShortcutOverride:
      if (!native) {
        e->accept();  // keys reach the window, not shortcuts
        return true;
      }
      return false;
    // kWmSize is sent from there, and not again for a size the surface already has, unless that
    // size is empty.
    case QEvent::Resize: WindowAccess::EnsureSurfaceSize(w); return false;
    case QEvent::WindowStateChange: {
      if (!qw->isWindow()) return false;
      // Qt sends this event after the change, so the command reports what has happened. Minimizing
      // is looked at first: a maximized window that is minimized gives kScMinimize, and its return
      // gives kScRestore although it is maximized again. From full screen to maximized both states
      // count as big, and nothing is sent.
      const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(e)->oldState();
      const Qt::WindowStates now = qw->windowState();
      const Qt::WindowStates big = Qt::WindowMaximized | Qt::WindowFullScreen;
      const bool wasMinimized = before & Qt::WindowMinimized, minimized = now & Qt::WindowMinimized;
      unsigned command = 0;
      if (minimized != wasMinimized)
        command = minimized ? kScMinimize : kScRestore;  // back from the taskbar: restore
      else if (!minimized && bool(now & big) != bool(before & big))
        command = (now & big) ? kScMaximize : kScRestore;
      if (command) w->WindowProc(kWmSysCommand, command, 0);
      return false;
    }
    case QEvent::Move: {
      // For a desktop window geometry() gives the client area's corner on the screen, where pos()
      // would give the frame's. Children and hosted layers report their place in the parent
      // widget.
      QPoint p = w->topLevel_ && !w->hosted_ ? qw->geometry().topLeft() : qw->pos();
      w->WindowProc(kWmMove, 0, MakeLParam(p.x(), p.y()));
      return false;
    }
    case QEvent::Show:
      // ShowAgain hides and shows the widget only for the desktop's sake; the window's handlers
      // must not see it.
      if (w->remapping_) return false;
      w->WindowProc(kWmShowWindow, 1, 0);
      w->PublishTitle();
      // Windows it owns that were put on the desktop before it (panels restored at start) are
      // put there again once it is, so that the desktop keeps them above it.
      if (w->topLevel_ && !w->hosted_)
        detail::RunOnUserInterfaceThread([h = w->handle_] {
          // Looked up by handle, so that an owner destroyed before this runs is passed over.
          if (Window* owner = Window::FromHandle(h)) owner->RemapOwnedWindows();
        });
      return false;
    case QEvent::Hide:
      if (w->remapping_) return false;
      // Done before the window's own handler, so that what lay below need not wait for whatever
      // that handler does. A hosted layer is no desktop window and uncovers nothing there.
      if (w->topLevel_ && !w->hosted_) detail::ShowUncovered(qw);
      w->WindowProc(kWmShowWindow, 0, 0);
      w->Withdraw();
      return false;
    case QEvent::Close:
      // Qt must not close the widget by itself: the window's OnClose decides what happens.
      e->ignore();
      w->WindowProc(kWmClose, 0, 0);
      return true;
    case QEvent::Timer: {
      // Qt's timer number is turned back into the id the program gave SetTimer, and the tick is
      // queued rather than handled here. A timer the widget started for itself is not in the list
      // and goes on to the widget's class.
      int qtId = static_cast<QTimerEvent*>(e)->timerId();
      for (auto& [id, q] : w->timers_)
        if (q == qtId) {
          detail::EnqueueTimer(w->handle_, id);
          return true;
        }
      return false;
    }
    case QEvent::FocusIn: w->WindowProc(kWmSetFocus, 0, 0); return false;
    case QEvent::FocusOut: w->WindowProc(kWmKillFocus, 0, 0); return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* d = static_cast<QDropEvent*>(e);
      if ((w->exStyle_ & kWsExAcceptFiles) && d->mimeData()->hasUrls()) {
        d->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      if (!(w->exStyle_ & kWsExAcceptFiles)) return false;
      std::vector<std::string> paths;
      // Addresses that are not local files are left out. When none remains no message is posted,
      // though the drop still counts as taken.
      for (const QUrl& u : d->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
      QPoint p = d->position().toPoint();
      if (!paths.empty()) PostDroppedFiles(w, paths, Point{p.x(), p.y()});
      d->acceptProposedAction();
      return true;
    }
    default: return false;
  }
}

void WindowBridge::Paint(Window* w, QWidget* qw, const QRegion& area) {
  // Marks whose paint event runs, so that PresentNow, Present and PaintIfNeeded ask for no further
  // paint of the same window. The earlier value is put back because one window's paint can run
  // inside another's.
  WindowHandle outer = std::exchange(g_painting, w->handle_);
  w->PaintIfNeeded();
  g_painting = outer;
  // The copied pointer keeps the surface alive to the end of the paint. The lock comes only after
  // PaintIfNeeded, which takes the same mutex itself.
  auto s = w->surface_;
  QPainter p(qw);
  std::lock_guard lock(s->mutex);
  s->MakePixels();
  s->presentPending = false;
  if (!s->layered) {
    detail::PaintOpaque(p, s->image, area);
    return;
  }
  // Colour key: the key's pixels are left out, so what lies below shows through. A layer that
  // did not change since its last paint is shown through the shape found then.
  const bool changed = FindKeyedShape(*s);
  if (changed && TakesHitShape(w, qw)) qw->setMask(HitMask(*s));
  detail::PaintKeyed(p, s->image, PixelOf(s->colorKey), s->keyedShape, area);
}

// Answers whether the shape was found anew. The caller holds the surface's mutex and has called
// MakePixels. The list of drawn rows is emptied on every path, since a full search covers them
// too.
bool WindowBridge::FindKeyedShape(Window::Surface& s) {
  std::vector<std::pair<int, int>> rows;
  rows.swap(s.staleRows);
  if (!s.keyedStale && s.keyedSize == s.image.size()) {
    // Only the rows drawn on since: a layer of information lines changes a few of them a frame.
    if (rows.empty()) return false;
    detail::FindKeyedRows(s.keyedShape, s.image, PixelOf(s.colorKey), rows);
    return true;
  }
  // The first search, a new size, a new key or a fill make the old shape useless, so the whole
  // image is searched.
  s.keyedShape = detail::FindKeyedShape(s.image, PixelOf(s.colorKey));
  s.keyedSize = s.image.size();
  s.keyedStale = false;
  return true;
}

// A layer that takes the mouse takes it only over what it shows: over its key colour the
// pointer reaches what lies below, as the colour key shows it there. A layer with controls of
// its own keeps its whole rectangle (its surface does not show them).
bool WindowBridge::TakesHitShape(const Window* w, QWidget* qw) {
  return w->hosted_ && w->surface_->layered && !(w->exStyle_ & kWsExTransparent) &&
         qw->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// The shape as a widget mask; a mask outside the widget when nothing is shown (an empty
// region would take the mask away).
QRegion WindowBridge::HitMask(const Window::Surface& s) {
  if (s.keyedShape.empty()) return QRegion(-1, -1, 1, 1);
  QRegion mask;
  mask.setRects(s.keyedShape.rects.data(), int(s.keyedShape.rects.size()));
  return mask;
}

// Runs when something was drawn, ahead of the paint. Take a mask of rows 0 to 20: a new shape of
// rows 0 to 30 loses nothing and is set at once. A new shape of rows 10 to 30 gives up rows 0 to
// 10, so the mask is cleared for one full paint, and marking the shape stale makes that paint find
// it again and set the mask.
void WindowBridge::FitHitShape(Window* w) {
  QWidget* qw = w->widget_;
  if (!qw || !w->surface_ || !TakesHitShape(w, qw)) return;
  QRegion mask;
  {
    std::lock_guard lock(w->surface_->mutex);
    w->surface_->MakePixels();
    if (!FindKeyedShape(*w->surface_)) return;
    mask = HitMask(*w->surface_);
    // A shape that leaves some of the old one: the paint sets it, after a paint of the whole
    // layer (a masked widget repaints only inside its mask, and the pixels gone would stay).
    if (!qw->mask().isEmpty() && !(qw->mask() - mask).isEmpty()) {
      w->surface_->keyedStale = true;
      mask = QRegion();
    }
  }
  // Before the repaint: a masked widget repaints only inside its mask.
  if (mask.isEmpty())
    qw->clearMask();
  else
    qw->setMask(mask);
}

// Captured mouse input goes to the capturing window wherever the pointer is. If its handle no
// longer finds a window, the input stays with the widget that received it.
Window* WindowBridge::Target(Window* w) {
  if (g_capture)
    if (Window* c = Window::FromHandle(g_capture)) return c;
  return w;
}

bool WindowBridge::Mouse(Window* w, QMouseEvent* e, bool native,
                         const std::function<bool(QEvent*)>& base) {
  Window* target = Target(w);
  QPoint global = e->globalPosition().toPoint();
  // Under a capture the point may lie outside the target, with negative coordinates or beyond its
  // size.
  Point pt = target->ScreenToClient(Point{global.x(), global.y()});
  if (target == w) {
    QPoint local = e->position().toPoint();
    pt = Point{local.x(), local.y()};
  }
  uint32_t msg = e->type() == QEvent::MouseMove
                     ? kWmMouseMove
                     : ButtonMessage(e->button(), e->type(), target->doubleClicks_);
  if (!msg) return true;
  // Before a move or a press the window is asked for its cursor, as Windows does while nothing is
  // captured. During that call SetCursor acts on this window through g_cursorTarget; a zero answer
  // gives the arrow.
  if (!g_capture && (msg == kWmMouseMove || msg == kWmLButtonDown || msg == kWmRButtonDown ||
                     msg == kWmMButtonDown)) {
    WindowHandle h = target->handle_;
    g_cursorTarget = h;
    LResult set = target->WindowProc(kWmSetCursor, h, MakeLParam(kHtClient, msg));
    g_cursorTarget = 0;
    if (!set && Window::FromHandle(h)) target->widget_->setCursor(Qt::ArrowCursor);
  }
  if (msg == kWmMouseMove) g_lastMoved = target->handle_;
  Message m{target->handle_, msg, MouseFlags(e->buttons(), e->modifiers()), LParamOfPoint(pt)};
  // The event's own position keeps the device pixel (Qt divides the device position by the
  // ratio without rounding).
  const double ratio = w->widget_->devicePixelRatioF();
  // The device position is measured in the widget that got the event, which under a capture is not
  // the target. HandledInput uses this handle to carry it over to the window that handles the
  // message.
  m.deviceWindow = w->handle_;
  m.device = Point{static_cast<int>(std::lround(e->position().x() * ratio)),
                   static_cast<int>(std::lround(e->position().y() * ratio))};
  if (!native) {
    detail::EnqueueInput(m);
    return true;
  }
  // A standard control: pre-translation first, then the control's own handling.
  Message original = m;
  for (Window* p = target; p; p = p->Parent())
    if (p->PreTranslateMessage(m)) return true;
  // Nobody changed the kind of message, so the control handles Qt's own event.
  if (m.message == original.message) return false;
  Qt::MouseButton b = ButtonOfMessage(m.message);
  // Works from the codes lying in threes, left, right, then middle. The right button's up is 4
  // after the left button's down, and 4 % 3 = 1 gives a release; its double click is 5 after, and
  // 5 % 3 = 2.
  QEvent::Type t = m.message == kWmMouseMove               ? QEvent::MouseMove
                   : (m.message - kWmLButtonDown) % 3 == 1 ? QEvent::MouseButtonRelease
                   : (m.message - kWmLButtonDown) % 3 == 2 ? QEvent::MouseButtonDblClick
                                                           : QEvent::MouseButtonPress;
  // The original button is taken out of the held ones and the new one put in, unless it is being
  // released. A left press turned into a right press goes from {left} to {} to {right}.
  Qt::MouseButtons held = e->buttons() & ~Qt::MouseButtons(e->button());
  if (t != QEvent::MouseButtonRelease) held |= b;
  QMouseEvent changed(t, e->position(), e->globalPosition(), b, held, e->modifiers());
  // The control's class gets the rewritten event in place of the original, which counts as taken.
  base(&changed);
  return true;
}

bool WindowBridge::Wheel(Window* w, QWheelEvent* e, bool native) {
  Window* target = Target(w);
  QPoint d = e->angleDelta();
  // One message carries one direction: when a turn has both parts the vertical one is sent and the
  // horizontal one dropped.
  bool horizontal = d.y() == 0 && d.x() != 0;
  int delta = horizontal ? d.x() : d.y();
  QPoint g = e->globalPosition().toPoint();
  // The turn travels as 16 bits in the high word: -120 becomes 65416, and WindowProc's cast to
  // int16_t makes it -120 again. Unlike the button messages, the wheel carries a screen position.
  Message m{target->handle_, horizontal ? kWmMouseHWheel : kWmMouseWheel,
            MakeWParam(MouseFlags(e->buttons(), e->modifiers()), static_cast<uint16_t>(delta)),
            MakeLParam(g.x(), g.y())};
  if (!native) {
    detail::EnqueueInput(m);
    return true;
  }
  for (Window* p = target; p; p = p->Parent())
    if (p->PreTranslateMessage(m)) return true;
  return false;
}

bool WindowBridge::Key(Window* w, QKeyEvent* e, bool native) {
  bool press = e->type() == QEvent::KeyPress;
  unsigned vk = VirtualKeyFromQtKey(e->key(), e->modifiers() & Qt::KeypadModifier);
  bool alt = (e->modifiers() & Qt::AltModifier) || IsKeyDown(kVkMenu);
  uint32_t msg = press ? (alt ? kWmSysKeyDown : kWmKeyDown) : (alt ? kWmSysKeyUp : kWmKeyUp);
  // The bits follow Windows: a repeat count of 1, bit 30 for a key that was already down, bit 31
  // for a release. A first press gives 1, a repeated one 0x40000001, a release 0xC0000001; the
  // handlers get the high word as their flags.
  LParam l = 1;
  if (press && e->isAutoRepeat()) l |= LParam(1) << 30;
  if (!press) l |= LParam(3) << 30;
  Message m{w->handle_, msg, vk, l};
  if (!native) {
    // A key with no virtual code sends no key message, but the text it types is still sent below.
    if (vk) detail::EnqueueInput(m);
    if (press) {
      // One kWmChar for each code point, after the key down. Of the control characters only
      // backspace, tab, line feed's neighbour return (13) and escape pass; Ctrl+A, whose text is
      // character 1, gives none.
      for (char32_t c : e->text().toUcs4())
        if (c >= 32 || c == 8 || c == 9 || c == 13 || c == 27)
          detail::EnqueueInput(Message{w->handle_, kWmChar, c, 1});
    }
    return true;
  }
  for (Window* p = w; p; p = p->Parent())
    if (p->PreTranslateMessage(m)) return true;
  // Return and Escape reach the dialog's handling only after every window up the parent chain has
  // declined them, and only on the press.
  if (press && (vk == kVkReturn || vk == kVkEscape) && detail::HandleDialogKey(w, vk)) return true;
  return false;
}

namespace {}  // namespace

// Null for a null widget, for a plain Qt widget, and for one whose window was destroyed:
// DestroyWindow clears the link while the widget still waits to be deleted.
Window* WindowOfWidget(QWidget* w) {
  auto* b = dynamic_cast<detail::BridgeBase*>(w);
  return b ? b->window : nullptr;
}

namespace {

// Layers float above every child of the window that hosts them, as pop-ups stand above their
// owner's children; their own order is kept.
void RaiseHostedLayers(QWidget* host) {
  if (!host) return;
  // A copy, because raise() reorders the host's own list of children while the loop runs. Going
  // through it from the bottom up keeps the layers' order among themselves.
  const QObjectList children = host->children();
  for (QObject* c : children)
    if (auto* qw = qobject_cast<QWidget*>(c))
      if (Window* w = WindowOfWidget(qw))
        if (WindowAccess::Hosted(w)) qw->raise();
}

}  // namespace

Window::Window() = default;

Window::~Window() { DestroyWindow(); }

// The surface must exist by now, as its `layered` flag decides how the widget paints. Tracking
// brings moves without a held button. With no focus policy a click does not move the focus; the
// program does that with SetFocus.
QWidget* Window::MakeWidget(QWidget* parent) {
  auto* w = new BridgedWidget<QWidget>(this, false, parent);
  w->setAttribute(Qt::WA_NoSystemBackground);
  // An opaque window's paint covers all of it (its surface is its size): what lies below it
  // is not painted first, only to be painted over on every frame of the view.
  if (!surface_->layered) w->setAttribute(Qt::WA_OpaquePaintEvent);
  w->setMouseTracking(true);
  w->setFocusPolicy(Qt::NoFocus);
  return w;
}

bool Window::Attach(QWidget* parentWidget, bool topLevel, Window* owner, uint32_t id,
                    unsigned style, unsigned exStyle, const std::string& text) {
  // One window has one widget at a time, and Qt can make no widget before its application object
  // exists.
  if (widget_ || !QApplication::instance()) return false;
  InstallKeyStateWatch();
  handle_ = detail::NewWindowHandle();
  id_ = id;
  style_ = style;
  exStyle_ = exStyle;
  topLevel_ = topLevel;
  owner_ = owner;
  // SetBackgroundColor may have made the surface already; its colour is then kept and none is
  // taken from the parent.
  if (!surface_) {
    surface_ = std::make_shared<Surface>();
    // A new surface starts in the colour of the window it sits in.
    for (QWidget* p = parentWidget; p; p = p->parentWidget())
      if (Window* pw = WindowOfWidget(p)) {
        surface_->background = pw->BackgroundColor();
        break;
      }
  }
  // A layer has to be cleared before it is drawn anew, or its old picture would stay where nothing
  // is drawn. The fill is 0 until SetLayeredColorKey puts the key there.
  if (exStyle & kWsExLayered) {
    surface_->layered = true;
    surface_->background = 0;
    surface_->erase = true;
  }
  widget_ = MakeWidget(parentWidget);
  detail::RegisterWindow(handle_, this);
  if (style & kWsDisabled) widget_->setEnabled(false);
  if (exStyle & kWsExTransparent) SetMouseTransparent(true);
  if (exStyle & kWsExAcceptFiles) widget_->setAcceptDrops(true);
  if (exStyle & kWsExNoActivate) widget_->setAttribute(Qt::WA_ShowWithoutActivating);
  if (!text.empty()) SetWindowText(text);
  return true;
}

bool Window::CreateChild(Window* parent, uint32_t id, const Rect& rect, unsigned style,
                         unsigned exStyle, const std::string& text) {
  if (!parent || !parent->widget_) return false;
  if (!Attach(parent->widget_, false, nullptr, id, style | kWsChild, exStyle, text)) return false;
  if (HitTransparent()) widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  // Qt holds back a hidden widget's resize event until it is shown, so the surface is sized and
  // kWmSize sent here.
  WindowAccess::EnsureSurfaceSize(this);
  if (style & kWsVisible) widget_->show();
  // A new child widget lies on top of its siblings, and so above the layers until they are raised
  // again.
  RaiseHostedLayers(parent->widget_);
  return true;
}

bool Window::CreateTopLevel(Window* owner, const std::string& title, const Rect& rect,
                            unsigned style, unsigned exStyle) {
  // An owner that is itself a child stands for the top-level window it sits in; that window's
  // widget becomes the Qt parent.
  QWidget* ownerWidget = owner && owner->TopLevel() ? owner->TopLevel()->widget_ : nullptr;
  if ((exStyle & kWsExLayered) && ownerWidget) {
    // Floats inside the owner's top-level window, where the layer composites it.
    hosted_ = true;
    // `hosted_` is set before Attach because SetMouseTransparent, called in there, treats a hosted
    // layer differently from a desktop window. A failed Attach takes it back.
    if (!Attach(ownerWidget, true, owner, 0, style & ~kWsChild, exStyle, {})) {
      hosted_ = false;
      return false;
    }
    text_ = title;
    // A dialog's widget is a window of its own by default; a layer is drawn inside its host.
    if (widget_->isWindow()) widget_->setWindowFlags(Qt::Widget);
    // The rectangle is given in screen coordinates, but a hosted layer lies in its host. With the
    // host's client area at (200, 150), a layer at (260, 200) goes to (60, 50).
    QPoint p = ownerWidget->mapFromGlobal(QPoint(rect.left, rect.top));
    widget_->setGeometry(p.x(), p.y(), rect.Width(), rect.Height());
    widget_->raise();
  } else {
    if (!Attach(ownerWidget, true, owner, 0, style & ~kWsChild, exStyle, {})) return false;
    Qt::WindowFlags f = (exStyle & kWsExToolWindow) ? Qt::Tool : Qt::Window;
    if (!(style & kWsCaption)) f |= Qt::FramelessWindowHint;
    if (exStyle & kWsExTopMost) f |= Qt::WindowStaysOnTopHint;
    if (exStyle & kWsExTransparent) f |= Qt::WindowTransparentForInput;
    if (exStyle & kWsExNoActivate) f |= Qt::WindowDoesNotAcceptFocus;
    // An owned dialog is the desktop's dialog of its owner, kept above it. An unowned one is a
    // window of its own: as a dialog the desktop would make it transient for the whole
    // program, above the windows it owns.
    if (widget_->windowType() == Qt::Dialog && ownerWidget) f = (f & ~Qt::Window) | Qt::Dialog;
    widget_->setWindowFlags(f);
    // A layer gets here only when it has no owner to float in. It is then a desktop window, and
    // the pixels left out in its paint need a translucent widget to show what lies below.
    if (exStyle & kWsExLayered) widget_->setAttribute(Qt::WA_TranslucentBackground);
    widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    SetWindowText(title);
  }
  WindowAccess::EnsureSurfaceSize(this);
  if (style & kWsVisible) ShowWindow(kSwShow);
  return true;
}

// May be called again, as the destructor does: without a widget nothing happens.
void Window::DestroyWindow() {
  if (!widget_) return;
  // Child and owned windows go first, as their owner's destruction takes their widgets.
  for (QObject* child : widget_->children())
    if (auto* qw = qobject_cast<QWidget*>(child))
      if (Window* cw = WindowOfWidget(qw)) cw->DestroyWindow();
  // The handler still finds the widget, the handle, the timers and the queued messages in place;
  // its children and owned windows are already gone.
  OnDestroy();
  Withdraw();
  shownBeforeOwner_ = false;
  if (g_capture == handle_) ReleaseCapture();
  for (auto& [id, q] : timers_) widget_->killTimer(q);
  timers_.clear();
  // Messages still queued for this window must not be delivered once the handle is given up.
  detail::PurgeWindowMessages(handle_);
  detail::UnregisterWindow(handle_);
  // The widget lives on until Qt deletes it. With the link cut, WindowOfWidget no longer leads
  // from it to this object.
  if (auto* b = dynamic_cast<detail::BridgeBase*>(widget_)) b->window = nullptr;
  QWidget* w = widget_;
  widget_ = nullptr;
  // Read before the hide, which would make it false. As the widget is already cut off from its
  // window, ShowUncovered is called here and not left to the Hide event.
  const bool shownWindow = topLevel_ && !hosted_ && w->isVisible();
  w->hide();
  if (shownWindow) detail::ShowUncovered(w);
  // Taken out of its parent, the widget is not deleted a second time along with it. The deletion
  // waits for the event loop because this can run inside one of the widget's own events, such as a
  // close.
  w->setParent(nullptr);
  w->deleteLater();
  handle_ = 0;
}

// A top-level window has none, and neither has a hosted layer, although its widget sits in another
// one. Messages passed up the parents therefore stop there; Owner gives the other relation.
Window* Window::Parent() const {
  if (!widget_ || topLevel_) return nullptr;
  return WindowOfWidget(widget_->parentWidget());
}

Window* Window::Owner() const { return topLevel_ ? owner_ : nullptr; }

void Window::RemapOwnedWindows() {
  if (!widget_ || !widget_->isVisible()) return;
  for (QObject* child : widget_->children()) {
    auto* qw = qobject_cast<QWidget*>(child);
    Window* owned = qw ? WindowOfWidget(qw) : nullptr;
    if (!owned || !owned->shownBeforeOwner_) continue;
    // Cleared first, so that the window is put up again once and not at every later show of its
    // owner.
    owned->shownBeforeOwner_ = false;
    owned->ShowAgain();
  }
}

void Window::ShowAgain() {
  if (!widget_ || !topLevel_ || hosted_ || !widget_->isVisible()) return;
  // Off the desktop and on again, unseen by the window's own code.
  remapping_ = true;
  const bool quiet = widget_->testAttribute(Qt::WA_ShowWithoutActivating);
  widget_->setAttribute(Qt::WA_ShowWithoutActivating);
  widget_->hide();
  widget_->show();
  widget_->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  remapping_ = false;
}

Window* Window::TopLevel() {
  Window* w = this;
  while (Window* p = w->Parent()) w = p;
  return w;
}

// Looks at direct children only. Owned windows are children of the widget too and are skipped. If
// two children share an id, the one lower in the stacking order is found.
Window* Window::GetDlgItem(uint32_t id) const {
  if (!widget_) return nullptr;
  for (QObject* child : widget_->children())
    if (auto* qw = qobject_cast<QWidget*>(child))
      if (Window* cw = WindowOfWidget(qw))
        if (!cw->topLevel_ && cw->id_ == id) return cw;
  return nullptr;
}

// In stacking order, the lowest first, which changes when a child is raised. The pointers are
// lent, not owned.
std::vector<Window*> Window::ChildWindows() const {
  std::vector<Window*> out;
  if (!widget_) return out;
  for (QObject* child : widget_->children())
    if (auto* qw = qobject_cast<QWidget*>(child))
      if (Window* cw = WindowOfWidget(qw))
        if (!cw->topLevel_) out.push_back(cw);
  return out;
}

void Window::SetWindowText(const std::string& text) {
  text_ = text;
  if (!widget_) return;
  if (topLevel_ && !hosted_) {
    widget_->setWindowTitle(ToQ(text));
    PublishTitle();
  }
}

std::string Window::GetWindowText() const { return text_; }

// Only a desktop window without an owner is published, and only while it is visible and has a
// title; otherwise an earlier entry is withdrawn. `published_` keeps Withdraw from doing it twice.
void Window::PublishTitle() {
  if (!widget_ || !topLevel_ || hosted_ || owner_) return;
  if (widget_->isVisible() && !text_.empty()) {
    PublishTopLevelWindow(handle_, text_);
    published_ = true;
  } else {
    Withdraw();
  }
}

void Window::Withdraw() {
  if (!published_) return;
  WithdrawTopLevelWindow(handle_);
  published_ = false;
}

void Window::SetMinimumClientSize(int width, int height) {
  if (widget_) widget_->setMinimumSize(std::max(0, width), std::max(0, height));
}

void Window::MoveWindow(const Rect& rect, bool repaint) {
  if (!widget_) return;
  if (topLevel_ && !hosted_) {
    // The rectangle includes the frame, while Qt's resize takes the client size. With a frame
    // adding 10 by 30, a rectangle of 400 by 300 leaves a client area of 390 by 270. Results below
    // zero become zero.
    QSize extra = widget_->frameGeometry().size() - widget_->geometry().size();
    widget_->move(rect.left, rect.top);
    const QSize size(std::max(0, rect.Width() - extra.width()),
                     std::max(0, rect.Height() - extra.height()));
    // A fixed window's size limits would hold back a plain resize, so the limits move with it.
    if (fixedSize_) widget_->setFixedSize(size);
    else widget_->resize(size);
  } else if (hosted_) {
    QPoint p = widget_->parentWidget()->mapFromGlobal(QPoint(rect.left, rect.top));
    widget_->setGeometry(p.x(), p.y(), rect.Width(), rect.Height());
  } else {
    widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  }
  WindowAccess::EnsureSurfaceSize(this);
  if (repaint) Invalidate();
}

// Of the bits changed here only the thick frame acts on the widget: without it the present size
// becomes both the smallest and the largest allowed. For a child or a hosted layer the bits are
// just recorded.
void Window::ModifyStyle(unsigned remove, unsigned add) {
  style_ = (style_ & ~remove) | add;
  if (!widget_ || !topLevel_ || hosted_) return;
  const bool fixed = !(style_ & kWsThickFrame);
  if (fixed == fixedSize_) return;
  fixedSize_ = fixed;
  if (fixed) {
    widget_->setFixedSize(widget_->size());
  } else {
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void Window::SetWindowPos(ZOrder where, int x, int y, int width, int height, unsigned flags) {
  if (!widget_) return;
  if (!(flags & kSwpNoMove) || !(flags & kSwpNoSize)) {
    // The rectangle in the coordinates MoveWindow takes: parent client or screen.
    Rect r = topLevel_ ? GetWindowRect()
                       : Rect{widget_->x(), widget_->y(), widget_->x() + widget_->width(),
                              widget_->y() + widget_->height()};
    // What a flag excludes is taken from the present rectangle. A window of 400 by 300 at (100,
    // 100), moved to (20, 30) with kSwpNoSize, gives {20, 30, 420, 330}.
    int nx = (flags & kSwpNoMove) ? r.left : x, ny = (flags & kSwpNoMove) ? r.top : y;
    int nw = (flags & kSwpNoSize) ? r.Width() : width,
        nh = (flags & kSwpNoSize) ? r.Height() : height;
    MoveWindow(Rect{nx, ny, nx + nw, ny + nh}, true);
  }
  if (!(flags & kSwpNoZOrder)) {
    switch (where) {
      case ZOrder::Top:
        widget_->raise();
        // The raised child now lies above the layers, which have to stay over every child.
        if (!hosted_) RaiseHostedLayers(widget_->parentWidget());
        break;
      case ZOrder::Bottom: widget_->lower(); break;
      case ZOrder::TopMost:
      case ZOrder::NoTopMost:
        if (topLevel_ && !hosted_) {
          // Changing a window flag hides the widget in Qt, so one that was visible must be shown
          // again.
          bool visible = widget_->isVisible();
          widget_->setWindowFlag(Qt::WindowStaysOnTopHint, where == ZOrder::TopMost);
          if (visible) widget_->show();
        }
        widget_->raise();
        break;
    }
  }
  // Shown last, so that the window appears at its new place and size.
  if (flags & kSwpShowWindow) ShowWindow((flags & kSwpNoActivate) ? kSwShowNA : kSwShow);
  if (flags & kSwpHideWindow) ShowWindow(kSwHide);
}

void Window::SetWindowPos(Window* insertAfter, int x, int y, int width, int height,
                          unsigned flags) {
  // The order is masked out in this call, so ZOrder::Top has no effect; the window is then put
  // directly beneath `insertAfter`. Qt does this only for widgets of the same parent.
  SetWindowPos(ZOrder::Top, x, y, width, height, flags | kSwpNoZOrder);
  if (!(flags & kSwpNoZOrder) && widget_ && insertAfter && insertAfter->widget_)
    widget_->stackUnder(insertAfter->widget_);
}

void Window::BringWindowToTop() {
  if (!widget_) return;
  widget_->raise();
  if (!topLevel_) RaiseHostedLayers(widget_->parentWidget());
  if (topLevel_ && !hosted_) widget_->activateWindow();
}

Rect Window::GetClientRect() const {
  if (!widget_) return {};
  return Rect{0, 0, widget_->width(), widget_->height()};
}

// Right and bottom lie one past the last pixel. They are summed from the width because QRect's
// right() is one less: left 100 and width 50 give 150 here, 149 there.
Rect Window::GetWindowRect() const {
  if (!widget_) return {};
  if (topLevel_ && !hosted_) {
    QRect f = widget_->frameGeometry();
    return Rect{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
  }
  QPoint o = widget_->mapToGlobal(QPoint(0, 0));
  return Rect{o.x(), o.y(), o.x() + widget_->width(), o.y() + widget_->height()};
}

Point Window::ClientToScreen(Point p) const {
  if (!widget_) return p;
  QPoint g = widget_->mapToGlobal(QPoint(p.x, p.y));
  return Point{g.x(), g.y()};
}

Point Window::ScreenToClient(Point p) const {
  if (!widget_) return p;
  QPoint l = widget_->mapFromGlobal(QPoint(p.x, p.y));
  return Point{l.x(), l.y()};
}

Rect Window::ClientToScreen(const Rect& r) const {
  Point a = ClientToScreen(Point{r.left, r.top});
  return Rect{a.x, a.y, a.x + r.Width(), a.y + r.Height()};
}

Rect Window::ScreenToClient(const Rect& r) const {
  Point a = ScreenToClient(Point{r.left, r.top});
  return Rect{a.x, a.y, a.x + r.Width(), a.y + r.Height()};
}

// Answers whether the window was visible before, not whether the command worked.
bool Window::ShowWindow(int command) {
  if (!widget_) return false;
  bool was = widget_->isVisible();
  // An owned window shown before its owner is (on a desktop that stacks windows itself) is
  // put on the desktop again after the owner.
  if (command != kSwHide && topLevel_ && !hosted_ && owner_ && owner_->TopLevel()->widget_ &&
      !owner_->TopLevel()->widget_->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb"))
    shownBeforeOwner_ = true;
  switch (command) {
    case kSwHide: widget_->hide(); break;
    case kSwShowMinimized:
    case kSwMinimize: widget_->showMinimized(); break;
    case kSwShowMaximized: widget_->showMaximized(); break;
    case kSwRestore:
    case kSwShowNormal: (topLevel_ && !hosted_) ? widget_->showNormal() : widget_->show(); break;
    case kSwShowNoActivate:
    case kSwShowNA: {
      bool had = widget_->testAttribute(Qt::WA_ShowWithoutActivating);
      widget_->setAttribute(Qt::WA_ShowWithoutActivating);
      widget_->show();
      widget_->setAttribute(Qt::WA_ShowWithoutActivating, had);
      break;
    }
    default: widget_->show(); break;
  }
  // The style records the window's own state: a child shown inside a hidden parent counts as
  // visible here, while IsWindowVisible says no.
  if (!widget_->isHidden())
    style_ |= kWsVisible;
  else
    style_ &= ~kWsVisible;
  return was;
}

bool Window::IsWindowVisible() const {
  // Shown itself and every window it sits in, as Qt's visibility already counts.
  return widget_ && widget_->isVisible();
}

bool Window::IsIconic() const { return widget_ && widget_->isMinimized(); }
bool Window::IsZoomed() const { return widget_ && widget_->isMaximized(); }

void Window::EnableWindow(bool enable) {
  if (widget_) widget_->setEnabled(enable);
}

bool Window::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

void Window::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const { return widget_ && widget_->hasFocus(); }

Window* Window::GetFocus() {
  QWidget* f = QApplication::focusWidget();
  return f ? WindowOfWidget(f) : nullptr;
}

void Window::SetForegroundWindow() {
  if (!widget_) return;
  // While a modal dialog is up, no other window of the program is brought in front of it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != widget_->window()) return;
  widget_->raise();
  widget_->activateWindow();
}

Window* Window::GetForegroundWindow() {
  // The window manager's word where it gives it: Qt learns that another program's window has
  // become active only when it handles the notice, which a program busy loading does late,
  // and until then would name a window of ours that is no longer in front.
  if (const std::optional<unsigned long> active = detail::X11ActiveWindow()) {
    // Zero means that no window is active. It must be sorted out before the loop, because
    // internalWinId() also gives 0 for a widget without a native window; unlike winId() it does
    // not create one.
    if (*active == 0) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->internalWinId() == *active) return WindowOfWidget(top);
    return nullptr;  // another program's
  }
  // Without a word from the window manager Qt's own view has to do.
  QWidget* active = QApplication::activeWindow();
  return active ? WindowOfWidget(active) : nullptr;
}

Window* Window::WindowUnderPointer() {
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  if (!under) return nullptr;
  // Qt knows only its own windows: one of another program's over ours there is asked of the
  // server.
  QWidget* top = under->window();
  // No answer from the server leaves Qt's finding as it is; only a clear "covered" overrules it.
  // The result is the top-level window, even over one of its children.
  if (const std::optional<bool> uncovered = detail::X11UncoveredAtPointer(top->internalWinId()); uncovered && !*uncovered)
    return nullptr;
  return WindowOfWidget(top);
}

void Window::SetMouseTransparent(bool transparent) {
  if (!widget_) return;
  if (transparent)
    exStyle_ |= kWsExTransparent;
  else
    exStyle_ &= ~kWsExTransparent;
  if (topLevel_ && !hosted_) {
    // As with any change of a window flag, Qt hides the widget, so a visible one is shown again.
    // Children and hosted layers use an attribute, which leaves them on the screen.
    bool visible = widget_->isVisible();
    widget_->setWindowFlag(Qt::WindowTransparentForInput, transparent);
    if (visible) widget_->show();
  } else {
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
  }
}

void Window::SetConstantAlpha(int alpha) {
  if (!widget_ || !topLevel_ || hosted_) return;
  widget_->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

int Window::ConstantAlpha() const {
  if (!widget_) return 255;
  // Rounded, not cut off, so that a value set comes back the same even when the division by 255
  // leaves it slightly low.
  return static_cast<int>(std::lround(widget_->windowOpacity() * 255));
}

void Window::DragAcceptFiles(bool accept) {
  if (accept)
    exStyle_ |= kWsExAcceptFiles;
  else
    exStyle_ &= ~kWsExAcceptFiles;
  if (widget_) widget_->setAcceptDrops(accept);
}

// Can be called before the widget exists; the marks wait for it. A wish to erase lasts until the
// next paint, even if later calls do not ask for it.
void Window::Invalidate(bool erase) {
  needsPaint_ = true;
  eraseOnPaint_ = eraseOnPaint_ || erase;
  if (!widget_) return;
  // A layer's hit shape would keep its paint inside the old shape; the paint finds it again.
  if (hosted_ && !widget_->mask().isEmpty()) widget_->clearMask();
  widget_->update();
}

bool detail::PaintUnderWay() { return g_painting != 0; }

// The rectangle is not used: the whole window is painted again.
void Window::InvalidateRect(const Rect&, bool erase) { Invalidate(erase); }

// Brings the surface up to date at once, but the screen only follows with the widget's next paint
// event.
void Window::UpdateWindow() { PaintIfNeeded(); }

// repaint() runs the paint event before it returns, so the screen is current even if the event
// loop does not run for a while. Inside the window's own paint event it would start that paint
// again, so nothing is done there.
void Window::PresentNow() {
  if (!widget_ || !widget_->isVisible() || g_painting == handle_) return;
  widget_->repaint();
}

void Window::PaintIfNeeded() {
  if (!widget_ || !needsPaint_) return;
  // Cleared before the handler runs, so that an Invalidate made during OnPaint stays marked for
  // another paint.
  needsPaint_ = false;
  WindowAccess::EnsureSurfaceSize(this);
  if (eraseOnPaint_ && surface_->erase) {
    std::lock_guard lock(surface_->mutex);
    // A surface without pixels yet just records the fill. It covers the whole size, so it replaces
    // all sizes and colours recorded before it.
    if (surface_->made)
      surface_->image.fill(PixelOf(surface_->background));
    else
      surface_->unmade.assign(1, {surface_->size, surface_->background});
    surface_->keyedStale = true;
  }
  eraseOnPaint_ = false;
  WindowProc(kWmPaint, 0, 0);
  // The handler may have destroyed the window. Within its own paint event no update is needed, as
  // Paint copies the surface right afterwards.
  if (widget_ && g_painting != handle_) widget_->update();
}

// Pixels already drawn keep their colour until an erasing paint; area added by a resize gets the
// new one. Called before the window is created, this makes the surface that Attach then keeps.
void Window::SetBackgroundColor(Color color) {
  if (!surface_) surface_ = std::make_shared<Surface>();
  surface_->background = color;
  surface_->erase = true;
}

Color Window::BackgroundColor() const {
  return surface_ ? surface_->background : Rgb(240, 240, 240);
}

void Window::SetLayeredColorKey(Color key) {
  if (!surface_ || !surface_->layered) return;
  surface_->colorKey = key;
  surface_->keyedStale = true;
  // With the key as the fill, an erased layer shows nothing but what is drawn on it afterwards.
  surface_->background = key;
  Invalidate(false);
}

QImage Window::SurfaceImage() const {
  if (!surface_) return {};
  // An outstanding paint is made first, so the image shows what the window would show. The copy is
  // deep and taken under the lock, so later drawing does not change it.
  const_cast<Window*>(this)->PaintIfNeeded();
  std::lock_guard lock(surface_->mutex);
  surface_->MakePixels();
  return surface_->image.copy();
}

namespace {

// The rows of `rect` inside the surface's image, or false (under the surface's mutex).
bool RectInside(const QImage& image, const Rect& rect) {
  // A rectangle reaching outside is refused, not cut to fit. The depth test lets the callers read
  // a row as 32-bit values, and it also refuses a null image.
  return !rect.IsEmpty() && rect.left >= 0 && rect.top >= 0 && rect.right <= image.width() &&
         rect.bottom <= image.height() && image.depth() == 32;
}

}  // namespace

std::vector<uint32_t> Window::SurfacePixels(const Rect& rect) {
  std::vector<uint32_t> pixels;
  if (!surface_) return pixels;
  // Sizing the surface touches the widget and sends kWmSize, so other threads leave it out and
  // take the surface as it is.
  if (IsUserInterfaceThread()) WindowAccess::EnsureSurfaceSize(this);
  std::lock_guard lock(surface_->mutex);
  const QImage& image = surface_->image;
  if (!surface_->made || !RectInside(image, rect)) return pixels;
  const size_t w = static_cast<size_t>(rect.Width());
  // The rows are packed without gaps. For columns 10 to 14 and rows 5 to 8, ends excluded, w is 4
  // and 12 values are returned; row 6 starts at index 4.
  pixels.resize(w * static_cast<size_t>(rect.Height()));
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(pixels.data() + w * static_cast<size_t>(y - rect.top),
                reinterpret_cast<const uint32_t*>(image.constScanLine(y)) + rect.left, w * 4);
  return pixels;
}

bool Window::SurfaceHolds(const Rect& rect, const std::vector<uint32_t>& pixels) {
  // An erasing paint still to come would wipe the pixels, so they do not count as held even if
  // they match now.
  if (!surface_ || (needsPaint_ && eraseOnPaint_ && surface_->erase)) return false;
  if (IsUserInterfaceThread()) WindowAccess::EnsureSurfaceSize(this);
  std::lock_guard lock(surface_->mutex);
  const QImage& image = surface_->image;
  if (!surface_->made || !RectInside(image, rect)) return false;
  const size_t w = static_cast<size_t>(rect.Width());
  if (pixels.size() != w * static_cast<size_t>(rect.Height())) return false;
  for (int y = rect.top; y < rect.bottom; ++y)
    if (std::memcmp(pixels.data() + w * static_cast<size_t>(y - rect.top),
                    reinterpret_cast<const uint32_t*>(image.constScanLine(y)) + rect.left, w * 4) != 0)
      return false;
  return true;
}

QImage Window::Capture() {
  if (!widget_) return {};
  Window* top = TopLevel();
  QWidget* tw = top->widget_;
  // Grabbed from the top-level widget, at this window's offset in it, so that layers floating over
  // the window are in the picture as well.
  QPoint o = widget_ == tw ? QPoint(0, 0) : widget_->mapTo(tw, QPoint(0, 0));
  QPixmap pm = tw->grab(QRect(o, widget_->size()));
  return pm.toImage().convertToFormat(QImage::Format_RGB32);
}

bool Window::SetTimer(uint32_t id, unsigned ms) {
  if (!widget_) return false;
  // Setting an id that already runs replaces its timer, so an id is in the list at most once.
  KillTimer(id);
  int q = widget_->startTimer(static_cast<int>(ms), Qt::PreciseTimer);
  if (!q) return false;
  timers_.emplace_back(id, q);
  return true;
}

// Stops further ticks; one that is already in the message queue is left there.
bool Window::KillTimer(uint32_t id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->first == id) {
      if (widget_) widget_->killTimer(it->second);
      timers_.erase(it);
      return true;
    }
  return false;
}

void Window::SetCapture() {
  if (!widget_) return;
  // One window has the capture at a time. A hidden widget gets no grab from Qt, but the handle
  // alone already sends the program's own mouse events to this window through Target.
  if (g_capture && g_capture != handle_) ReleaseCapture();
  g_capture = handle_;
  if (widget_->isVisible()) widget_->grabMouse();
}

void Window::ReleaseCapture() {
  // Qt's grab is let go only if this widget has it, as another widget may have taken it since.
  if (Window* c = Window::FromHandle(g_capture))
    if (c->widget_ && QWidget::mouseGrabber() == c->widget_) c->widget_->releaseMouse();
  g_capture = 0;
}

Window* Window::GetCapture() { return Window::FromHandle(g_capture); }

bool Window::PostMessage(uint32_t message, WParam wParam, LParam lParam) {
  return platform::PostMessage(handle_, message, wParam, lParam);
}

LResult Window::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  return platform::SendMessage(handle_, message, wParam, lParam);
}

bool Window::PreTranslateMessage(Message&) { return false; }

// By default the question goes up the parents, still naming the window the pointer is over. At the
// top the answer is no, and Mouse then sets the arrow.
bool Window::OnSetCursor(Window* window, unsigned hitTest, unsigned message) {
  if (Window* p = Parent())
    return p->WindowProc(kWmSetCursor, window ? window->Handle() : 0,
                         MakeLParam(static_cast<int>(hitTest), static_cast<int>(message))) != 0;
  return false;
}

Point Window::DevicePoint(Point client) const {
  // Scaling the whole client point can miss the pixel. At a ratio of 1.5 device column 100 is
  // 66.67, rounded to 67, and 67 * 1.5 rounds to 101; the kept position still says 100. It holds
  // only for this window and exactly this point.
  if (g_input.window && g_input.window == handle_ && g_input.point == client) return g_input.device;
  return Scaled(client, PixelRatio());
}

double Window::PixelRatio() const { return widget_ ? widget_->devicePixelRatioF() : 1.0; }

namespace detail {

HandledInput::HandledInput(Window* target, const Message& m)
    : saved_{g_input.window, g_input.point, g_input.device} {
  // Cleared first, so that a message without a device position does not see the one of the message
  // around it. The destructor puts that one back, since a handler can run further messages before
  // it returns.
  g_input.window = 0;
  if (!m.deviceWindow || !target->Widget()) return;
  Window* from = Window::FromHandle(m.deviceWindow);
  if (!from || !from->Widget()) return;
  QWidget* a = from->Widget();
  QWidget* b = target->Widget();
  const double ratio = b->devicePixelRatioF();
  Point device = m.device;
  if (a != b) {
    // Moved to another window (capture, pre-translation): by the two windows' offsets, whole
    // logical pixels within one top-level window; across top-level windows by the screen.
    const QPoint d = a->window() == b->window() ? OffsetInTop(a) - OffsetInTop(b)
                                                : a->mapToGlobal(QPoint(0, 0)) - b->mapToGlobal(QPoint(0, 0));
    // For a sender at (100, 50) and a target at (20, 10) in one top-level window, the offset is
    // (80, 40). At a ratio of 1.5 that adds (120, 60), so device point (30, 30) becomes (150, 90).
    device.x += static_cast<int>(std::lround(d.x() * ratio));
    device.y += static_cast<int>(std::lround(d.y() * ratio));
  }
  g_input.window = target->Handle();
  g_input.point = PointOfLParam(m.lParam);
  g_input.device = device;
}

HandledInput::~HandledInput() {
  g_input.window = saved_.window;
  g_input.point = saved_.point;
  g_input.device = saved_.device;
}

}  // namespace detail

// The flags and the point are decoded up front for every message, but mean something only in the
// cases that use them.
LResult Window::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  unsigned flags = static_cast<unsigned>(wParam);
  Point pt = PointOfLParam(lParam);
  switch (message) {
    case kWmPaint: OnPaint(); return 0;
    case kWmTimer: OnTimer(static_cast<uint32_t>(wParam)); return 0;
    case kWmMouseMove: OnMouseMove(flags, pt); return 0;
    case kWmLButtonDown: OnLButtonDown(flags, pt); return 0;
    case kWmLButtonUp: OnLButtonUp(flags, pt); return 0;
    case kWmLButtonDblClk: OnLButtonDblClk(flags, pt); return 0;
    case kWmRButtonDown: OnRButtonDown(flags, pt); return 0;
    case kWmRButtonUp: OnRButtonUp(flags, pt); return 0;
    case kWmRButtonDblClk: OnRButtonDblClk(flags, pt); return 0;
    case kWmMButtonDown: OnMButtonDown(flags, pt); return 0;
    case kWmMButtonUp: OnMButtonUp(flags, pt); return 0;
    case kWmMButtonDblClk: OnMButtonDblClk(flags, pt); return 0;
    case kWmMouseWheel: {
      int delta = static_cast<int16_t>(HighWord(wParam));
      if (OnMouseWheel(LowWord(wParam), delta, pt)) return 1;
      // A wheel turn nobody took goes on to the parent unchanged; its point needs no conversion,
      // being a screen position.
      if (Window* p = Parent()) return p->WindowProc(message, wParam, lParam);
      return 0;
    }
    case kWmKeyDown:
      OnKeyDown(flags, LowWord(static_cast<uint64_t>(lParam)), HighWord(lParam));
      return 0;
    case kWmKeyUp:
      OnKeyUp(flags, LowWord(static_cast<uint64_t>(lParam)), HighWord(lParam));
      return 0;
    case kWmSysKeyDown:
      OnSysKeyDown(flags, LowWord(static_cast<uint64_t>(lParam)), HighWord(lParam));
      return 0;
    case kWmSysKeyUp:
      OnSysKeyUp(flags, LowWord(static_cast<uint64_t>(lParam)), HighWord(lParam));
      return 0;
    case kWmChar: OnChar(flags, LowWord(static_cast<uint64_t>(lParam)), HighWord(lParam)); return 0;
    case kWmSize:
      OnSize(flags, static_cast<int>(LowWord(lParam)), static_cast<int>(HighWord(lParam)));
      return 0;
    case kWmMove: OnMove(pt.x, pt.y); return 0;
    case kWmShowWindow: OnShowWindow(wParam != 0, static_cast<unsigned>(lParam)); return 0;
    case kWmSysCommand: OnSysCommand(static_cast<unsigned>(wParam)); return 0;
    case kWmSetCursor:
      return OnSetCursor(Window::FromHandle(wParam), LowWord(lParam), HighWord(lParam)) ? 1 : 0;
    case kWmClose: OnClose(); return 0;
    case kWmSetFocus: OnSetFocus(); return 0;
    case kWmKillFocus: OnKillFocus(); return 0;
    case kWmHelp:
      if (OnHelpInfo()) return 1;
      if (Window* p = Parent()) return p->WindowProc(message, wParam, lParam);
      return 0;
    case kWmCommand:
      return OnCommand(LowWord(wParam), HighWord(wParam), static_cast<WindowHandle>(lParam)) ? 1
                                                                                             : 0;
    // wParam is the key under which PostDroppedFiles stored the paths.
    case kWmDropFiles: OnDropFiles(detail::TakeDroppedFiles(wParam), pt); return 0;
    case WidgetNotifyMessage: return OnWidgetNotify(wParam, lParam);
    default: return OnMessage(message, wParam, lParam);
  }
}

// The old picture stays at the top left and new area gets the fill. From 100 by 50 to 120 by 40,
// columns 100 to 119 are filled and rows 40 to 49 are lost. A size with a zero side gives a null
// image and drops the picture.
void Window::Surface::Resize(QSize to, Color fill) {
  QImage next(std::max(to.width(), 0), std::max(to.height(), 0), QImage::Format_RGB32);
  if (!next.isNull()) {
    next.fill(PixelOf(fill));
    if (!image.isNull()) {
      QPainter p(&next);
      p.drawImage(0, 0, image);
    }
  }
  image = std::move(next);
}

void Window::Surface::AddStaleRows(int top, int bottom) {
  if (top >= bottom) return;
  // Kept apart, so that lines drawn at the top and the bottom leave the rows between alone;
  // merged where they meet, and into one span when they grow many.
  auto at = std::lower_bound(staleRows.begin(), staleRows.end(), std::pair<int, int>{top, bottom});
  // Spans are sorted and exclude their bottom row. With {10, 20} and {40, 50}, adding {18, 42}
  // puts it between them; it meets the first, which grows to 42, then to 50, leaving {10, 50}.
  at = staleRows.insert(at, {top, bottom});
  if (at != staleRows.begin() && std::prev(at)->second >= at->first) at = std::prev(at);
  while (std::next(at) != staleRows.end() && std::next(at)->first <= at->second) {
    at->second = std::max(at->second, std::next(at)->second);
    staleRows.erase(std::next(at));
  }
  if (staleRows.size() > 64) staleRows.assign(1, {staleRows.front().first, staleRows.back().second});
}

// Called with the mutex held. The pixels are made on first need by replaying the recorded sizes in
// order: {100 by 50, A} then {120 by 50, B} gives 100 columns of A and 20 of B. The swap gives the
// list's memory back.
void Window::Surface::MakePixels() {
  if (made) return;
  made = true;
  for (const auto& [to, fill] : unmade) Resize(to, fill);
  std::vector<std::pair<QSize, Color>>().swap(unmade);
  keyedStale = true;
}

void WindowAccess::EnsureSurfaceSize(Window* w) {
  if (!w->widget_ || !w->surface_) return;
  QSize size = w->widget_->size();
  auto& s = *w->surface_;
  {
    std::lock_guard lock(s.mutex);
    const bool shown = w->widget_->isVisible();
    if (s.size == size && !size.isEmpty()) {  // an empty size leaves a null image: sized again
      if (shown) s.MakePixels();
      return;
    }
    // A window not shown yet only notes its size and colour, so it takes no memory for pixels
    // until they are needed.
    if (s.made || shown) {
      s.MakePixels();
      s.Resize(size, s.background);
    } else {
      // Fills of one colour make one fill at the last size.
      if (std::all_of(s.unmade.begin(), s.unmade.end(), [&](const auto& f) { return f.second == s.background; }))
        s.unmade.clear();
      s.unmade.emplace_back(size, s.background);
    }
    s.size = size;
    s.keyedStale = true;
    s.dpiX = ScreenDpiX(w);
  }
  // The lock is released by now, as the handlers draw on this surface. The new size is already
  // stored, so a call made from within OnSize finds it equal and does not send kWmSize again.
  w->needsPaint_ = true;
  w->WindowProc(kWmSize,
                w->IsIconic()   ? kSizeMinimized
                : w->IsZoomed() ? kSizeMaximized
                                : kSizeRestored,
                MakeLParam(size.width(), size.height()));
  w->widget_->update();
}

void WindowAccess::Present(Window* w) {
  if (!w->widget_ || g_painting == w->handle_) return;
  // The mask is fitted first because Qt limits the update that follows to it.
  WindowBridge::FitHitShape(w);
  w->widget_->update();
}

void SetCursor(CursorShape shape) {
  // A window being asked for its cursor comes first, then the one holding the mouse, then the one
  // last moved over.
  WindowHandle h = g_cursorTarget ? g_cursorTarget : g_capture ? g_capture : g_lastMoved;
  if (Window* w = Window::FromHandle(h))
    if (w->Widget()) w->Widget()->setCursor(QtShape(shape));
}

Point GetCursorPos() {
  QPoint p = QCursor::pos();
  return Point{p.x(), p.y()};
}

void SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

void PostDroppedFiles(Window* window, const std::vector<std::string>& paths, Point point) {
  if (!window) return;
  // The message carries a number, so the paths are stored aside under a key. If posting fails
  // nobody would fetch them, and they are taken out again here.
  uint64_t key = detail::StoreDroppedFiles(paths);
  if (!window->PostMessage(kWmDropFiles, key, LParamOfPoint(point))) detail::TakeDroppedFiles(key);
}

int ScreenDpiX(const Window* window) {
  QScreen* s = nullptr;
  if (window && window->Widget()) s = window->Widget()->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  // Adding 0.5 rounds to the nearest whole: 95.6 gives 96. Without any screen 96 is assumed.
  return s ? static_cast<int>(s->logicalDotsPerInchX() + 0.5) : 96;
}

}  // namespace platform
