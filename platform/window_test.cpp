// Windows: input as messages, capture, pre-translation, dialogs, layers, titles, cursors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <cmath>
#include <QUrl>
#include <QCursor>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/files_testing.h"
#include "platform/key_state.h"
#include "platform/layered_window.h"
#include "platform/session_store.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "platform/window_registry.h"

namespace platform {
namespace {

// A window that turns each handler call into one line of text in `log`, so a test can compare a
// whole run of messages, with their order and arguments, against a list of strings. Painting,
// cursor choice and size logging are off until a test sets the matching field.
class InputWindow : public Window {
 public:
  std::vector<std::string> log;
  CursorShape cursor = CursorShape::Arrow;
  // While this is false the cursor request is still logged but then handed to the base class,
  // which is how a test gets a child that declines the request.
  bool setsCursor = false;
  Color fill = Rgb(0, 0, 0);
  bool paints = false;
  // Creating a window already reports its size, so a test that wants the first "size" line has to
  // set this before the create call, and one that doesn't sets it afterwards.
  bool logSizes = false;

 protected:
  // Flags are written as one decimal number, so held buttons and keys show up as a sum: left
  // button 1 plus Shift 4 at (-3, 7) gives "ldown 5 -3,7" for `what` "ldown".
  void Add(const char* what, unsigned flags, Point p) {
    log.push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(p.x) +
                  "," + std::to_string(p.y));
  }
  void OnLButtonDown(unsigned f, Point p) override { Add("ldown", f, p); }
  void OnLButtonUp(unsigned f, Point p) override { Add("lup", f, p); }
  void OnLButtonDblClk(unsigned f, Point p) override { Add("ldbl", f, p); }
  void OnRButtonDown(unsigned f, Point p) override { Add("rdown", f, p); }
  void OnRButtonUp(unsigned f, Point p) override { Add("rup", f, p); }
  void OnMButtonDown(unsigned f, Point p) override { Add("mdown", f, p); }
  void OnMButtonUp(unsigned f, Point p) override { Add("mup", f, p); }
  void OnMouseMove(unsigned f, Point p) override { Add("move", f, p); }
  // Returning true marks the wheel as used and keeps it from going on to the parent. The position
  // is left out of the log line.
  bool OnMouseWheel(unsigned f, int delta, Point) override {
    log.push_back("wheel " + std::to_string(f) + " " + std::to_string(delta));
    return true;
  }
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned) override {
    log.push_back("key " + std::to_string(vk) + " " + std::to_string(repeat));
  }
  void OnSize(unsigned, int w, int h) override {
    if (logSizes) log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  // The line is logged before the choice is made, so declined requests are recorded as well. With
  // `setsCursor` on, the short circuit skips the base class and the parent is not asked.
  bool OnSetCursor(Window*, unsigned hit, unsigned message) override {
    log.push_back("cursor " + std::to_string(hit) + " " + std::to_string(message));
    if (setsCursor) SetCursor(cursor);
    return setsCursor || Window::OnSetCursor(this, hit, message);
  }
  // The joined paths are passed to Add as its `what` text with flags fixed at 0, so two files
  // dropped at (3, 4) give a single line ending in " 0 3,4".
  void OnDropFiles(const std::vector<std::string>& paths, Point p) override {
    std::string s = "drop";
    for (const auto& path : paths) s += " " + path;
    Add(s.c_str(), 0, p);
  }
  // Without `paints` no DeviceContext is made, so the surface keeps whatever was there before.
  void OnPaint() override {
    if (!paints) return;
    DeviceContext dc(this);
    dc.FillRect(GetClientRect(), fill);
  }
};

// Hands the widget a Qt mouse event directly, without Qt's own search for the widget under the
// pointer. `button` is the one that changed and `held` the state after the change, so a press
// lists its own button in `held` and a release does not. The work done on receiving the event is
// finished on return, while the button and move handlers wait for ProcessPendingMessages.
void SendMouse(Window& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QPoint global = w.Widget()->mapToGlobal(at);
  QMouseEvent e(type, QPointF(at), QPointF(global), button, held, mods);
  QApplication::sendEvent(w.Widget(), &e);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The client area is 200 by 150 (300 - 100 and 250 - 100). Several tests lay a view of exactly
    // that size over it, so changing this rectangle breaks their pixel checks.
    ASSERT_TRUE(top.CreateTopLevel(nullptr, {}, Rect{100, 100, 300, 250}, kWsPopup | kWsVisible));
    // Messages left from creation are run and their log lines dropped before size logging starts,
    // so each test begins with an empty log.
    ProcessPendingMessages();
    top.log.clear();
    top.logSizes = true;
  }
  // A failed ASSERT leaves the test body early, possibly with the capture held or keys marked as
  // down. Both are reset here because they are not part of the fixture object and would otherwise
  // carry over into the next test.
  void TearDown() override {
    Window::ReleaseCapture();
    top.DestroyWindow();
    ProcessPendingMessages();
    ClearKeyState();
  }
  InputWindow top;
};

TEST_F(WindowTest, ADoubleClickArrivesAsDownUpDoubleClickUp) {
  // Both cases send the same Qt events. Only the window's double-click setting decides whether the
  // second press is reported as "ldbl" or as another "ldown".
  struct Case {
    bool doubleClicks;
    std::vector<std::string> expected;
  } cases[] = {
      {true, {"ldown 1 5,6", "lup 0 5,6", "ldbl 1 5,6", "lup 0 5,6"}},
      {false, {"ldown 1 5,6", "lup 0 5,6", "ldown 1 5,6", "lup 0 5,6"}},
  };
  for (const Case& c : cases) {
    InputWindow child;
    ASSERT_TRUE(child.CreateChild(&top, 10, Rect{10, 10, 60, 60}));
    child.SetDoubleClicks(c.doubleClicks);
    QPoint at(5, 6);
    SendMouse(child, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    SendMouse(child, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    // Qt delivers the second press of a double click as this event type instead of a second
    // MouseButtonPress, so the sequence here is the one a real double click produces.
    SendMouse(child, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    SendMouse(child, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
    // The cursor request runs while the event is being delivered, so a "cursor" line may already
    // be there. `rfind(text, 0) == 0` tests whether the string starts with that text.
    EXPECT_TRUE(child.log.empty() || child.log[0].rfind("cursor", 0) == 0);  // queued, not run
    ProcessPendingMessages();
    // Cursor requests are filtered out because their number depends on the events sent and not on
    // the double-click setting under test.
    std::vector<std::string> buttons;
    for (const auto& s : child.log)
      if (s.rfind("cursor", 0) != 0) buttons.push_back(s);
    EXPECT_EQ(buttons, c.expected) << "double clicks " << c.doubleClicks;
  }
}

TEST_F(WindowTest, MouseMessagesCarryButtonsAndKeys) {
  InputWindow child;
  ASSERT_TRUE(child.CreateChild(&top, 10, Rect{0, 0, 100, 100}));
  SendMouse(child, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(1, 2),
            Qt::ShiftModifier);
  SendMouse(child, QEvent::MouseButtonPress, Qt::MiddleButton, Qt::RightButton | Qt::MiddleButton,
            QPoint(3, 4), Qt::ControlModifier);
  SendMouse(child, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::RightButton, QPoint(3, 4));
  ProcessPendingMessages();
  std::vector<std::string> buttons;
  for (const auto& s : child.log)
    if (s.rfind("cursor", 0) != 0) buttons.push_back(s);
  // Flags are sums of right 2, Shift 4, Control 8 and middle 16. The first press gives 2 + 4 = 6,
  // the second 2 + 16 + 8 = 26, and the middle release leaves only the right button, 2.
  EXPECT_EQ(buttons, (std::vector<std::string>{"rdown 6 1,2", "mdown 26 3,4", "mup 2 3,4"}));
}

TEST_F(WindowTest, TheHandlersReceiveWhatTheMessageCarries) {
  // The negative values matter here: x = -3 and a wheel step of -120 travel in 16-bit halves (-120
  // as 65416) and must come back with their sign. The hit code and the mouse message of a cursor
  // request share one lParam, the hit code in the low half.
  struct Case {
    uint32_t message;
    WParam wParam;
    LParam lParam;
    std::string expected;
  } cases[] = {
      {kWmLButtonDown, kMkLButton | kMkShift, MakeLParam(-3, 7), "ldown 5 -3,7"},
      {kWmMouseMove, 0, MakeLParam(40, 41), "move 0 40,41"},
      {kWmMouseWheel, MakeWParam(kMkControl, static_cast<uint16_t>(-120)), MakeLParam(1, 1),
       "wheel 8 -120"},
      {kWmKeyDown, 'A', 3, "key 65 3"},
      {kWmSize, 0, MakeLParam(30, 20), "size 30x20"},
      {kWmSetCursor, 0, MakeLParam(kHtClient, kWmMouseMove), "cursor 1 512"},
  };
  for (const Case& c : cases) {
    top.log.clear();
    top.SendMessage(c.message, c.wParam, c.lParam);
    // SendMessage runs the handler before it returns, so no message pump is needed. Exactly one
    // line also shows that no second handler reacted to the same message.
    ASSERT_EQ(top.log.size(), 1u);
    EXPECT_EQ(top.log[0], c.expected);
  }
}

TEST_F(WindowTest, TheWheelGoesToTheParentWhenAChildLeavesIt) {
  // A bare Window does not override OnMouseWheel, so it leaves the message unused and the parent's
  // log shows the same flags and step.
  Window plain;
  ASSERT_TRUE(plain.CreateChild(&top, 3, Rect{0, 0, 10, 10}));
  plain.SendMessage(kWmMouseWheel, MakeWParam(0, 120), 0);
  EXPECT_EQ(top.log, (std::vector<std::string>{"wheel 0 120"}));
}

TEST_F(WindowTest, ACapturingWindowGetsTheMouseInItsOwnCoordinates) {
  InputWindow a, b;
  ASSERT_TRUE(a.CreateChild(&top, 1, Rect{0, 0, 50, 50}));
  ASSERT_TRUE(b.CreateChild(&top, 2, Rect{100, 20, 150, 70}));
  a.SetCapture();
  EXPECT_EQ(Window::GetCapture(), &a);
  // The move happens over `b` at (5, 5). `b` starts at (100, 20) in the parent and `a` at (0, 0),
  // so `a` must be told (105, 25), well outside its own 50 by 50 area.
  SendMouse(b, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(5, 5));
  ProcessPendingMessages();
  EXPECT_EQ(a.log, (std::vector<std::string>{"move 0 105,25"}));  // no cursor request either
  EXPECT_TRUE(b.log.empty());
  Window::ReleaseCapture();
  EXPECT_EQ(Window::GetCapture(), nullptr);
  SendMouse(b, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(5, 5));
  ProcessPendingMessages();
  // With the capture gone the window under the pointer is asked for a cursor first and gets its
  // move second.
  EXPECT_EQ(b.log, (std::vector<std::string>{"cursor 1 512", "move 0 5,5"}));
}

// A window that notes where each move was in device pixels.
class DeviceWindow : public Window {
 public:
  // `devices` holds the device pixel of the message's own point. `others` holds that of a point
  // one to the right, for which the event's fraction does not apply and plain scaling is expected.
  std::vector<Point> devices, others;

 protected:
  void OnMouseMove(unsigned, Point p) override {
    devices.push_back(DevicePoint(p));
    others.push_back(DevicePoint(Point{p.x + 1, p.y}));  // not the message's point
  }
};

// Qt's event positions are logical pixels with the device pixel's fraction; the handler gets
// the device pixel back, also when the move goes to a capturing window (run at 192 dpi too).
TEST_F(WindowTest, DevicePixelsOfTheMouseMessageBeingHandled) {
  DeviceWindow a, b;
  ASSERT_TRUE(a.CreateChild(&top, 1, Rect{0, 0, 50, 50}));
  ASSERT_TRUE(b.CreateChild(&top, 2, Rect{100, 20, 150, 70}));
  const double r = top.PixelRatio();
  auto device = [r](double logical) { return static_cast<int>(std::lround(logical * r)); };
  // The event is built from QPointF instead of going through SendMouse, because SendMouse takes
  // whole logical pixels and would lose the fraction this test is about.
  auto moveOn = [](Window& w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w.Widget()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &e);
    ProcessPendingMessages();
  };
  // At a ratio of 2 this is x = 5.5, which is device pixel 11. Scaling the rounded logical point 6
  // would give 12, so the check below tells the two apart. At a ratio of 1 it is simply x = 6.
  const QPointF at(5 + 1 / r, 5);  // one device pixel right of 5
  moveOn(b, at);
  ASSERT_EQ(b.devices.size(), 1u);
  EXPECT_EQ(b.devices[0], (Point{device(5) + 1, device(5)}));
  // At a ratio of 2, 5.5 rounds to 6, the neighbour is 7 and its device pixel is 14, with no
  // fraction added.
  EXPECT_EQ(b.others[0], (Point{device(QPointF(at).toPoint().x() + 1), device(5)}));
  a.SetCapture();
  moveOn(b, at);
  ASSERT_EQ(a.devices.size(), 1u);
  // The same fraction has to survive the shift into the coordinates of `a`: at a ratio of 2 that
  // is 105.5, device pixel 211, and row 50.
  EXPECT_EQ(a.devices[0], (Point{device(105) + 1, device(25)}));
  Window::ReleaseCapture();
}

TEST_F(WindowTest, OnSetCursorChoosesTheCursorBeforeTheMove) {
  InputWindow child;
  ASSERT_TRUE(child.CreateChild(&top, 1, Rect{0, 0, 50, 50}));
  child.setsCursor = true;
  child.cursor = CursorShape::Hand;
  SendMouse(child, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(5, 5));
  // Checked before any pending message is run, because the cursor has to be set during the event
  // itself and not when the queued move is handled.
  EXPECT_EQ(child.Widget()->cursor().shape(), Qt::PointingHandCursor);
  child.setsCursor = false;  // not handled by the child: the parent is asked, then the arrow
  SendMouse(child, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(6, 5));
  EXPECT_EQ(child.Widget()->cursor().shape(), Qt::ArrowCursor);
  // A single line shows that the parent was asked only for the second move. The first one ended at
  // the child, whose OnSetCursor returned true.
  EXPECT_EQ(top.log, (std::vector<std::string>{"cursor 1 512"}));
  ProcessPendingMessages();
}

// A modal dialog that types keys into its own list and logs what becomes of each: one is swallowed
// before delivery, one reaches the list, and Enter ends the dialog. `log` holds the dialog's side
// and `list.log` the control's side.
class SwallowingDialog : public Dialog {
 public:
  using Dialog::Dialog;
  std::vector<std::string> log;
  InputWindow list;

 protected:
  // Returning true stops the message before the control sees it. False lets it go on, which is
  // also what allows Enter to end up in OnOK.
  bool PreTranslateMessage(Message& m) override {
    if (m.message == kWmKeyDown && m.wParam == 'A') {
      log.push_back("swallowed A");
      return true;
    }
    return false;
  }
  // Puts the `list` member in the place of the template's control 1001. Without this binding
  // `list` would have no window to measure or to post keys to.
  void DoDataExchange() override { BindControl(1001, list); }
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    log.push_back("init " + std::to_string(list.GetClientRect().Width()));
    // Posted and not sent, so the keys are produced by the running modal loop after initialisation
    // has returned, and so pass through PreTranslateMessage.
    PostMessage(kWmUser + 100, 0, 0);
    return true;
  }
  LResult OnMessage(uint32_t m, WParam, LParam) override {
    if (m == kWmUser + 100) {
      // Keys as the user would type them into the bound list.
      list.PostMessage(kWmKeyDown, 'A', 1);
      list.PostMessage(kWmKeyDown, 'B', 1);
      list.PostMessage(kWmKeyDown, kVkReturn, 1);
    }
    return 0;
  }
  // Logged before EndDialog, whose argument becomes the result of DoModal.
  void OnOK() override {
    log.push_back("ok");
    EndDialog(kIdOk);
  }
};

TEST_F(WindowTest, AModalDialogBindsItsControlsPreTranslatesAndEndsWithEnter) {
  DialogTemplate t;
  t.title = "modal";
  t.clientSize = {200, 100};
  t.controls = {{1001, ControlKind::Static, Rect{10, 10, 90, 40}, {}}};
  SwallowingDialog d(t, &top);
  EXPECT_EQ(d.DoModal(), kIdOk);
  // The width 80 is that of control 1001 (90 - 10), which shows that `list` was already bound when
  // the dialog initialised.
  EXPECT_EQ(d.log, (std::vector<std::string>{"init 80", "swallowed A", "ok"}));
  // Only 'B' (66) arrives. 'A' was swallowed and Enter went to the dialog, so neither is in the
  // list's log.
  EXPECT_EQ(d.list.log, (std::vector<std::string>{"key 66 1"}));
  EXPECT_FALSE(d.IsCreated());
}

// Posts its own close during initialisation, so the modal loop meets it as soon as it runs and
// DoModal returns without any user input.
class EndingDialog : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  bool OnInitDialog() override {
    PostMessage(kWmClose, 0, 0);
    return true;
  }
};

TEST_F(WindowTest, ClosingAModalDialogCancelsIt) {
  DialogTemplate t;
  t.clientSize = {50, 50};
  EndingDialog d(t);
  EXPECT_EQ(d.DoModal(), kIdCancel);
}

TEST_F(WindowTest, AModelessDialogFindsItsControlsByIdentifier) {
  DialogTemplate t;
  t.position = {10, 10};
  t.clientSize = {200, 100};
  t.controls = {{7, ControlKind::Static, Rect{1, 2, 11, 12}, {}},
                {8, ControlKind::Edit, Rect{20, 2, 80, 22}, "text"}};
  Dialog d(t, nullptr);
  ASSERT_TRUE(d.Create());
  EXPECT_TRUE(d.IsWindowVisible());
  ASSERT_NE(d.GetDlgItem(7), nullptr);
  EXPECT_EQ(d.GetDlgItem(7)->GetClientRect(), (Rect{0, 0, 10, 10}));
  ASSERT_NE(d.GetDlgItem(8), nullptr);
  EXPECT_EQ(d.GetDlgItem(8)->GetWindowText(), "text");
  // Binding replaces the control that the template made: the identifier now leads to `bound`. An
  // identifier that is not in the template is refused with false.
  Window bound;
  EXPECT_TRUE(d.BindControl(7, bound));
  EXPECT_EQ(d.GetDlgItem(7), &bound);
  EXPECT_FALSE(d.BindControl(99, bound));
  // Ending a modeless dialog only hides it. The window still exists and has to be destroyed
  // separately.
  d.EndDialog(kIdCancel);
  EXPECT_FALSE(d.IsWindowVisible());
  bound.DestroyWindow();
  d.DestroyWindow();
  ProcessPendingMessages();
}

// A panel stays up through Enter, Escape and the desktop's close; only its own code hides it.
TEST_F(WindowTest, EnterEscapeAndClosingLeaveAModelessDialogShown) {
  DialogTemplate t;
  t.position = {10, 10};
  t.clientSize = {120, 80};
  t.controls = {{7, ControlKind::Static, Rect{1, 2, 11, 12}, {}}};
  Dialog panel(t, &top);
  ASSERT_TRUE(panel.Create());
  ASSERT_TRUE(panel.IsWindowVisible());
  for (uint32_t key : {kVkReturn, kVkEscape}) {
    // The keys go to a control inside the panel, as they would while it has the focus, so the
    // panel meets them the way a dialog meets keys meant for its controls.
    panel.GetDlgItem(7)->PostMessage(kWmKeyDown, key, 1);
    ProcessPendingMessages();
    EXPECT_TRUE(panel.IsWindowVisible()) << key;
  }
  // The same message cancels a modal dialog, as ClosingAModalDialogCancelsIt shows. Here it must
  // change nothing.
  panel.PostMessage(kWmClose, 0, 0);
  ProcessPendingMessages();
  EXPECT_TRUE(panel.IsWindowVisible());
  panel.EndDialog(kIdOk);
  EXPECT_FALSE(panel.IsWindowVisible());
  panel.DestroyWindow();
  ProcessPendingMessages();
}

TEST_F(WindowTest, ALayeredDialogFloatsInsideItsOwnerAndIsNoWindowOfItsOwn) {
  DialogTemplate t;
  t.clientSize = {60, 20};
  t.style = kWsPopup;
  t.exStyle = kWsExLayered | kWsExToolWindow;
  t.controls = {{7, ControlKind::Static, Rect{2, 2, 20, 18}, {}}};
  Dialog strip(t, &top);
  ASSERT_TRUE(strip.Create());
  // Not framed nor titled by a window manager: a widget inside the owner's window.
  EXPECT_FALSE(strip.Widget()->isWindow());
  EXPECT_EQ(strip.Widget()->window(), top.Widget());
  // MoveWindow gets screen coordinates even though the strip is a child widget of the owner. The
  // position must therefore be converted back to (30, 40) inside the owner, while GetWindowRect
  // still answers in screen coordinates.
  const Rect at = top.ClientToScreen(Rect{30, 40, 90, 60});
  strip.MoveWindow(at, false);
  strip.ShowWindow(kSwShowNA);
  EXPECT_EQ(strip.GetWindowRect(), at);
  EXPECT_EQ(strip.Widget()->pos(), QPoint(30, 40));
  strip.DestroyWindow();
  ProcessPendingMessages();
}

TEST_F(WindowTest, AColourKeyedLayerShowsWhatLiesBelowItsBlackPixels) {
  InputWindow view;
  ASSERT_TRUE(view.CreateChild(&top, 1010, Rect{0, 0, 200, 150}));
  view.paints = true;
  view.fill = Rgb(200, 0, 0);
  view.Invalidate();
  // The layer's origin lies at (20, 20) in the view and its size is 100 by 80. A layer pixel (x,
  // y) is therefore seen at (x + 20, y + 20): the white box starting at (10, 10) shows from (30,
  // 30).
  Rect screen = view.ClientToScreen(Rect{20, 20, 120, 100});
  LayeredWindow layer;
  ASSERT_TRUE(layer.Create(&top, screen));
  layer.ShowWindow(kSwShowNA);
  {
    DeviceContext dc(&layer);
    dc.FillRect(Rect{10, 10, 30, 30}, Rgb(255, 255, 255));
    dc.FillRect(Rect{40, 10, 60, 30}, Rgb(1, 0, 0));  // near black is not the key
  }
  ProcessPendingMessages();
  // Capture gives what shows at the view's place, including windows lying over it, and not just
  // the view's own pixels.
  QImage shown = view.Capture();
  ASSERT_EQ(shown.size(), QSize(200, 150));
  // The last probe, (119, 99), is the layer's bottom right pixel (99, 79), and it must still be
  // transparent.
  struct Probe {
    int x, y;
    QRgb expected;
  } probes[] = {
      {5, 5, qRgb(200, 0, 0)},     // outside the layer
      {25, 25, qRgb(200, 0, 0)},   // the layer's black: the view shows through
      {35, 35, qRgb(255, 255, 255)},
      {65, 35, qRgb(1, 0, 0)},
      {119, 99, qRgb(200, 0, 0)},
  };
  // The mask drops the alpha byte, which carries no meaning in this comparison.
  for (const Probe& p : probes)
    EXPECT_EQ(shown.pixel(p.x, p.y) & 0xFFFFFF, p.expected & 0xFFFFFF) << p.x << "," << p.y;
  // Drawn again after it was shown: the next showing has the new pixels, a key made
  // transparent and another made opaque.
  {
    DeviceContext dc(&layer);
    dc.FillRect(Rect{10, 10, 30, 30}, 0);
    dc.FillRect(Rect{70, 50, 90, 70}, Rgb(0, 255, 0));
  }
  ProcessPendingMessages();
  shown = view.Capture();
  EXPECT_EQ(shown.pixel(35, 35) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(shown.pixel(95, 75) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
  {
    // Brings the white box back, since the check with a later child below needs an opaque pixel at
    // (35, 35).
    DeviceContext dc(&layer);
    dc.FillRect(Rect{10, 10, 30, 30}, Rgb(255, 255, 255));
    dc.FillRect(Rect{70, 50, 90, 70}, 0);
  }
  ProcessPendingMessages();
  // The layer passes the mouse to the view below it.
  QPoint inLayer = top.Widget()->mapFromGlobal(QPoint(screen.left + 5, screen.top + 5));
  EXPECT_EQ(top.Widget()->childAt(inLayer), view.Widget());
  // A child made later still lies below the layer.
  InputWindow late;
  // A new child normally goes on top of its siblings and would hide the layer. White at (35, 35)
  // shows that the layer stayed above, and blue at (25, 25) that the new child is what lies under
  // it.
  ASSERT_TRUE(late.CreateChild(&top, 1011, Rect{0, 0, 200, 150}));
  late.paints = true;
  late.fill = Rgb(0, 0, 200);
  late.Invalidate();
  ProcessPendingMessages();
  EXPECT_EQ(view.Capture().pixel(35, 35) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
  EXPECT_EQ(view.Capture().pixel(25, 25) & 0xFFFFFF, qRgb(0, 0, 200) & 0xFFFFFF);
  // Removed so that the view's red is again what shows through in the pixel loop that follows.
  late.DestroyWindow();
  // Text with its smoothed edges and a frame: every pixel not of the key, and only those,
  // covers the view.
  {
    DeviceContext dc(&layer);
    dc.FillRect(layer.GetClientRect(), 0);
    dc.FrameRect(layer.GetClientRect(), Rgb(0x6C, 0x6C, 0x6C));
    dc.SetTextColor(Rgb(250, 250, 0));
    dc.SetBkMode(kTransparent);
    dc.DrawText("Keyed 0.5 mm", Rect{4, 4, 96, 40}, 0);
  }
  ProcessPendingMessages();
  const QImage pixels = layer.SurfaceImage();
  shown = view.Capture();
  int covered = 0;
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb own = pixels.pixel(x, y) & 0xFFFFFF;
      covered += own != 0;
      ASSERT_EQ(shown.pixel(20 + x, 20 + y) & 0xFFFFFF, own ? own : qRgb(200, 0, 0) & 0xFFFFFF) << x << "," << y;
    }
  // A frame one pixel wide around 100 by 80 covers 356 pixels. Asking for more than 360 makes sure
  // that text was drawn too, so the loop did not pass on a nearly empty layer.
  EXPECT_GT(covered, 2 * (pixels.width() + pixels.height()));
  layer.Clear();
  ProcessPendingMessages();
  EXPECT_EQ(view.Capture().pixel(35, 35) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
}

// The pixels of a top-level window as the screen shows them, at the screen's pixel ratio. (On
// a doubled offscreen screen only the window's first quarter: it reads the window's size as
// pixels of the screen.)
QImage Shown(Window& top) {
  QWidget* w = top.Widget();
  // Reads back from the screen, so a paint may not have arrived yet and callers poll until it has.
  // The image is in device pixels, so a logical position has to be multiplied by its pixel ratio.
  return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A view whose pixels differ everywhere, moved by `shift` columns.
class PatternWindow : public Window {
 public:
  int shift = 0;
  // Red repeats only after 251 columns and green after 241 rows, more than the 205 columns and 150
  // rows used here. No two positions share a colour, so a piece painted in the wrong place is
  // noticed.
  static QRgb At(int x, int y) { return qRgb(x * 7 % 251, y * 5 % 241, (x ^ y) & 0xFF); }

 protected:
  void OnPaint() override {
    DeviceContext dc(this);
    const Rect r = GetClientRect();
    std::vector<uint32_t> pixels(size_t(r.Width()) * r.Height());
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) pixels[size_t(y) * r.Width() + x] = At(x + shift, y);
    dc.StretchPixels32(r, pixels.data(), r.Width(), r.Height(), r, false);
  }
};

TEST_F(WindowTest, AKeyedPiecesLayerShowsExactlyItsPixelsWhereverWhatLiesBelowIsRepainted) {
  // Below the layer: a patterned view with two small windows in it, repainted on their own
  // later, so that the layer is painted again over two separate parts only (both in the
  // view's first quarter, which every screen reads back).
  PatternWindow view;
  ASSERT_TRUE(view.CreateChild(&top, 1010, Rect{0, 0, 200, 150}));
  view.Invalidate();
  InputWindow small[2];
  // The view starts at the top window's origin and the layer covers it exactly, so these
  // rectangles hold unchanged in view, layer and window coordinates. Both end within 100 by 75,
  // the part that is read back on a doubled screen.
  const Rect smallAt[2] = {Rect{6, 40, 40, 72}, Rect{52, 6, 96, 30}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(small[i].CreateChild(&view, 1 + i, smallAt[i]));
    small[i].paints = true;
    small[i].fill = Rgb(30 + 100 * i, 60, 90);
    small[i].Invalidate();
  }
  LayeredWindow layer;
  ASSERT_TRUE(layer.Create(&top, view.ClientToScreen(view.GetClientRect())));
  layer.ShowWindow(kSwShowNA);
  {
    // What the viewer's layers hold: scattered marks that cross both small windows, a frame,
    // a filled text box and texts.
    DeviceContext dc(&layer);
    // Zero is the key colour, so each pixel not marked below stays transparent.
    std::vector<uint32_t> marks(200 * 150, 0);
    // About two pixels in eleven are marked: (5, 20) gives 155 + 340 = 495, remainder 0, a mark,
    // while (4, 20) gives 464, remainder 2, none. The multiplication wraps as unsigned and only
    // spreads the colours.
    for (int y = 20; y < 140; ++y)
      for (int x = 4; x < 196; ++x)
        if ((x * 31 + y * 17) % 11 < 2) marks[size_t(y) * 200 + x] = 0xFF000000u | uint32_t(x * y * 2654435761u) >> 8;
    dc.StretchPixels32(Rect{0, 0, 200, 150}, marks.data(), 200, 150, Rect{0, 0, 200, 150}, false);
    dc.FrameRect(layer.GetClientRect(), Rgb(0x6C, 0x6C, 0x6C));
    dc.FillRect(Rect{14, 8, 100, 40}, Rgb(0x54, 0x54, 0x54));
    dc.SetTextColor(Rgb(250, 250, 0));
    dc.SetBkMode(kTransparent);
    dc.DrawText("Keyed 0.5 mm", Rect{16, 10, 100, 40}, 0);
    dc.DrawText("12.5 mJ  36.5", Rect{100, 60, 200, 90}, 0);
  }
  ProcessPendingMessages();
  // The layer's own pixels are the reference for `check`, which captures this variable by
  // reference. It has to be read again after each drawing on the layer.
  QImage own = layer.SurfaceImage();
  // Every pixel of the layer not of the key, and only those, covers what lies below.
  const auto check = [&](const char* when) {
    const QImage shown = Shown(top);
    ASSERT_FALSE(shown.isNull()) << when;
    const int ratio = int(shown.devicePixelRatio() + 0.5);
    ASSERT_GE(ratio, 1);
    ASSERT_GE(shown.width(), 100 * ratio) << when;
    ASSERT_GE(shown.height(), 75 * ratio) << when;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        // At a ratio of 2 the screen pixels 10 and 11 both belong to logical pixel 5, so each is
        // compared with the same source pixel.
        const int lx = x / ratio, ly = y / ratio;
        QRgb below = PatternWindow::At(lx + view.shift, ly);
        // The fills keep red in the lowest byte and QRgb keeps it in the third, so the channels
        // are taken apart and put together again before comparing.
        for (int i = 0; i < 2; ++i)
          if (smallAt[i].Contains(Point{lx, ly})) below = qRgb(small[i].fill & 0xFF, (small[i].fill >> 8) & 0xFF, (small[i].fill >> 16) & 0xFF);
        const QRgb layered = own.pixel(lx, ly) & 0xFFFFFF;
        ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, (layered ? layered : below) & 0xFFFFFF) << when << " at " << x << "," << y;
      }
  };
  check("shown whole");
  // Only the two small windows are invalidated and not the view, which makes the system repaint
  // two separate parts under the layer.
  for (int i = 0; i < 2; ++i) {
    small[i].fill = Rgb(200, 40 + 100 * i, 10);
    small[i].Invalidate();
  }
  // Wait until both small windows show their new colours where the layer leaves them bare.
  const auto repainted = [&] {
    ProcessPendingMessages();
    const QImage shown = Shown(top);
    const int ratio = std::max(1, int(shown.devicePixelRatio() + 0.5));
    for (int i = 0; i < 2; ++i) {
      const QRgb want = qRgb(200, 40 + 100 * i, 10) & 0xFFFFFF;
      bool seen = false;
      for (int y = smallAt[i].top; y < smallAt[i].bottom && !seen; ++y)
        for (int x = smallAt[i].left; x < smallAt[i].right && !seen; ++x)
          seen = (own.pixel(x, y) & 0xFFFFFF) == 0 && (shown.pixel(x * ratio, y * ratio) & 0xFFFFFF) == want;
      if (!seen) return false;
    }
    return true;
  };
  // One limit of 30 seconds serves all the waits of this test. When it runs out the loops simply
  // end, and the following `check` reports what is wrong.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!repainted() && std::chrono::steady_clock::now() < deadline) QThread::msleep(5);
  check("two parts repainted");
  // The view itself repainted with other pixels: the layer over the new ones.
  view.shift = 5;
  view.Invalidate();
  const QRgb shifted = PatternWindow::At(5 + 1, 1) & 0xFFFFFF;  // at (1, 1): inside the frame, bare
  // The wait below watches this pixel, so it must be one the layer leaves bare. Otherwise the
  // view's new colour could not appear there.
  ASSERT_EQ(own.pixel(1, 1) & 0xFFFFFF, 0u);
  while (std::chrono::steady_clock::now() < deadline) {
    ProcessPendingMessages();
    const QImage shown = Shown(top);
    const int ratio = std::max(1, int(shown.devicePixelRatio() + 0.5));
    if ((shown.pixel(ratio, ratio) & 0xFFFFFF) == shifted) break;
    QThread::msleep(5);
  }
  check("the view repainted");
  // Lines drawn again near the layer's top and further down: shown as drawn there, and the
  // rows between as they were.
  {
    DeviceContext dc(&layer);
    dc.FillRect(Rect{14, 8, 100, 40}, 0);  // the text box taken away
    dc.FillRect(Rect{20, 56, 96, 72}, Rgb(0x54, 0x54, 0x54));
    dc.SetTextColor(Rgb(250, 250, 0));
    dc.SetBkMode(kTransparent);
    dc.DrawText("0.25 mm", Rect{22, 57, 96, 72}, 0);
  }
  // Without this the last check would compare the screen with the layer as it was before the text
  // box was removed.
  own = layer.SurfaceImage();
  while (std::chrono::steady_clock::now() < deadline) {
    ProcessPendingMessages();
    const QImage shown = Shown(top);
    const int ratio = std::max(1, int(shown.devicePixelRatio() + 0.5));
    // Waits for both halves of the change: the new box at (21, 57), just left of its text, and the
    // old box gone from (15, 9). Looking at one alone could end the wait on a half-updated screen.
    if ((shown.pixel(21 * ratio, 57 * ratio) & 0xFFFFFF) == 0x545454u &&
        (shown.pixel(15 * ratio, 9 * ratio) & 0xFFFFFF) != 0x545454u)
      break;
    QThread::msleep(5);
  }
  check("two lines drawn again");
  layer.DestroyWindow();
  for (InputWindow& w : small) w.DestroyWindow();
  view.DestroyWindow();
}

// A layer that takes the mouse takes it only where it shows something; when what it shows
// moves (a scale bar turned by the wheel), the place it left shows the view again at once,
// without the view being repainted.
TEST_F(WindowTest, ALayerThatTakesTheMouseLeavesNothingWhereItsPixelsWent) {
  InputWindow view;
  ASSERT_TRUE(view.CreateChild(&top, 1010, Rect{0, 0, 200, 150}));
  view.paints = true;
  view.fill = Rgb(200, 0, 0);
  view.Invalidate();
  LayeredWindow layer;
  // The last argument makes this a layer that takes the mouse. Its 100 by 75 area is the part of
  // the window that is read back on a doubled screen too.
  ASSERT_TRUE(layer.Create(&top, view.ClientToScreen(Rect{0, 0, 100, 75}), false));
  layer.ShowWindow(kSwShowNA);
  // The two boxes do not overlap, so drawing the second cannot hide pixels left over from the
  // first.
  const Rect first{10, 10, 40, 30}, second{50, 40, 90, 60};
  const auto shows = [&](const Rect& r, QRgb want) {
    const QImage shown = Shown(top);
    const int ratio = std::max(1, int(shown.devicePixelRatio() + 0.5));
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((shown.pixel(x * ratio, y * ratio) & 0xFFFFFF) != (want & 0xFFFFFF)) return false;
    return true;
  };
  // Polls for up to 30 seconds per call. The result comes from a fresh look at the screen after
  // the wait has ended, so running out of time returns whether the area is right at that moment.
  const auto waitFor = [&](const Rect& r, QRgb want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      ProcessPendingMessages();
      if (shows(r, want) || std::chrono::steady_clock::now() > deadline) return shows(r, want);
      QThread::msleep(5);
    }
  };
  {
    DeviceContext dc(&layer);
    dc.FillRect(first, Rgb(255, 255, 255));
  }
  ASSERT_TRUE(waitFor(first, qRgb(255, 255, 255)));
  {
    DeviceContext dc(&layer);
    dc.FillRect(layer.GetClientRect(), 0);
    dc.FillRect(second, Rgb(0, 255, 0));
  }
  ASSERT_TRUE(waitFor(second, qRgb(0, 255, 0)));
  // The view is not invalidated after the box has moved, so its red can only return here if the
  // layer's change uncovers it.
  EXPECT_TRUE(waitFor(first, qRgb(200, 0, 0))) << "the first box stays on the screen";
  layer.DestroyWindow();
  view.DestroyWindow();
}

TEST_F(WindowTest, AHiddenWindowHoldsNoPixelsUntilShownAndThenShowsWhatAShownOneWould) {
  // Sized and recoloured while hidden, then drawn on: the pixels made then are those the same
  // steps leave on a window shown all along.
  InputWindow hidden, shown;
  ASSERT_TRUE(hidden.CreateTopLevel(&top, {}, Rect{100, 100, 140, 130}, kWsPopup));
  ASSERT_TRUE(shown.CreateTopLevel(&top, {}, Rect{100, 100, 140, 130}, kWsPopup | kWsVisible));
  // Both windows go from 40 by 30 to 60 by 50 and then to 80 by 40, with another background colour
  // set before each step. An area keeps the colour that was in force when it was added.
  for (InputWindow* w : {&hidden, &shown}) {
    w->logSizes = true;
    w->SetBackgroundColor(Rgb(10, 20, 30));
    w->MoveWindow(Rect{100, 100, 160, 150}, false);
    w->SetBackgroundColor(Rgb(200, 100, 0));
    w->MoveWindow(Rect{100, 100, 180, 140}, false);
  }
  EXPECT_EQ(hidden.log, shown.log);  // told of every size alike
  // The surface is looked at directly because asking for a picture through the window might itself
  // create the pixels.
  EXPECT_TRUE(WindowAccess::SurfaceOf(&hidden)->image.isNull());
  EXPECT_FALSE(WindowAccess::SurfaceOf(&shown)->image.isNull());
  for (InputWindow* w : {&hidden, &shown}) {
    DeviceContext dc(w);
    dc.FillRect(Rect{70, 30, 80, 40}, Rgb(1, 2, 3));
  }
  hidden.ShowWindow(kSwShowNA);
  ProcessPendingMessages();
  const QImage made = hidden.SurfaceImage();
  EXPECT_EQ(made, shown.SurfaceImage());
  // One probe for each step: (5, 5) lies in the first size with the default background, (50, 35)
  // in the part added by the first resize, (70, 5) in that of the second, and (75, 35) in the box
  // drawn last.
  struct Probe {
    int x, y;
    QRgb expected;
  } probes[] = {{5, 5, qRgb(240, 240, 240)}, {50, 35, qRgb(10, 20, 30)}, {70, 5, qRgb(200, 100, 0)},
                {75, 35, qRgb(1, 2, 3)}};
  for (const Probe& p : probes) EXPECT_EQ(made.pixel(p.x, p.y) & 0xFFFFFF, p.expected & 0xFFFFFF) << p.x << "," << p.y;
  hidden.DestroyWindow();
  shown.DestroyWindow();
}

TEST_F(WindowTest, DroppedFilesArriveAsOneQueuedMessage) {
  top.DragAcceptFiles(true);
  PostDroppedFiles(&top, {"/data/a.raw", "/data/b.kdz"}, Point{3, 4});
  // Nothing may reach the handler before the queue is run. Afterwards both paths arrive in a
  // single call.
  EXPECT_TRUE(top.log.empty());
  ProcessPendingMessages();
  EXPECT_EQ(top.log, (std::vector<std::string>{"drop /data/a.raw /data/b.kdz 0 3,4"}));
}

TEST_F(WindowTest, GeometryOfChildAndTopLevelWindows) {
  InputWindow child;
  child.logSizes = true;
  ASSERT_TRUE(child.CreateChild(&top, 5, Rect{10, 20, 40, 60}));
  // The size is reported during creation itself, since no pending messages have been run at this
  // point.
  EXPECT_EQ(child.log, (std::vector<std::string>{"size 30x40"}));
  EXPECT_EQ(child.GetClientRect(), (Rect{0, 0, 30, 40}));
  Rect topRect = top.GetWindowRect();
  EXPECT_EQ(child.GetWindowRect(), (Rect{topRect.left + 10, topRect.top + 20, topRect.left + 40,
                                         topRect.top + 60}));
  EXPECT_EQ(child.ScreenToClient(child.ClientToScreen(Point{3, 4})), (Point{3, 4}));
  // The rectangle is in the parent's coordinates, so the new size is 50 by 10.
  child.MoveWindow(Rect{0, 0, 50, 10});
  EXPECT_EQ(child.log.back(), "size 50x10");
  EXPECT_EQ(child.Parent(), &top);
  EXPECT_EQ(top.GetDlgItem(5), &child);
  child.ShowWindow(kSwHide);
  EXPECT_FALSE(child.IsWindowVisible());
  child.ShowWindow(kSwShow);
  EXPECT_TRUE(child.IsWindowVisible());
}

TEST_F(WindowTest, FilesDroppedByTheDesktopReachAWindowThatAcceptsThem) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/data/x.RAW")});
  // Plays the desktop's part: a drag that enters and is then let go at (7, 8). The same steps run
  // before and after DragAcceptFiles, so the only difference is whether the window accepts files.
  auto drop = [&] {
    QDragEnterEvent enter(QPoint(7, 8), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top.Widget(), &enter);
    QDropEvent e(QPointF(7, 8), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top.Widget(), &e);
    ProcessPendingMessages();
  };
  drop();
  EXPECT_TRUE(top.log.empty());  // not accepting files yet
  top.DragAcceptFiles(true);
  drop();
  EXPECT_EQ(top.log, (std::vector<std::string>{"drop /data/x.RAW 0 7,8"}));
}

TEST_F(WindowTest, ZOrderDecidesWhichSiblingIsHit) {
  InputWindow lower, upper;
  ASSERT_TRUE(lower.CreateChild(&top, 1, Rect{0, 0, 50, 50}));
  ASSERT_TRUE(upper.CreateChild(&top, 2, Rect{0, 0, 50, 50}));
  EXPECT_EQ(top.Widget()->childAt(10, 10), upper.Widget());
  // With the no-move and no-size flags the four zeros are ignored and only the stacking order
  // changes.
  lower.SetWindowPos(ZOrder::Top, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
  EXPECT_EQ(top.Widget()->childAt(10, 10), lower.Widget());
  lower.SetWindowPos(&upper, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);  // behind upper
  EXPECT_EQ(top.Widget()->childAt(10, 10), upper.Widget());
  // The stacking flag makes ZOrder::Top count for nothing here: only position and size change.
  // `upper` moves away to (60, 0), which leaves `lower` alone at (10, 10).
  upper.SetWindowPos(ZOrder::Top, 60, 0, 20, 20, kSwpNoZOrder);
  EXPECT_EQ(upper.GetClientRect(), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(top.Widget()->childAt(10, 10), lower.Widget());
  upper.SetMouseTransparent(true);
  // (65, 5) lies inside `upper` but outside `lower`, which ends at x = 50. With `upper` skipped no
  // child is left, and Qt answers with a null pointer.
  EXPECT_EQ(top.Widget()->childAt(65, 5), nullptr);  // passes through to the parent
}

TEST_F(WindowTest, ThePointerMovesWhereTheDisplayAllowsIt) {
  SetCursorPos(123, 87);
  Point p = GetCursorPos();
  // Some displays ignore requests to move the pointer. That is a property of the display and not a
  // failure, so the test is skipped there.
  if (p != Point{123, 87}) GTEST_SKIP() << "this display does not move the pointer";
  EXPECT_EQ(p, (Point{123, 87}));
}

// Gives each test a session folder of its own, so titles published by other programs of the user
// cannot be found and the test's titles do not show up for them.
class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    setenv("VOLMIRA_SESSION_DIR", folder_.c_str(), 1);
    // Has to follow the change of the variable, here and in TearDown, so that the folder is worked
    // out anew and not kept from before.
    ResetSessionFolder();
  }
  void TearDown() override {
    unsetenv("VOLMIRA_SESSION_DIR");
    ResetSessionFolder();
  }
  ScopedTempFolder temp_{"titles"};
  std::filesystem::path folder_;
};

TEST_F(TitleTest, AShownUnownedTopLevelWindowIsFoundByItsTitle) {
  Window w;
  ASSERT_TRUE(w.CreateTopLevel(nullptr, "qim plug-in title", Rect{0, 0, 40, 40}, kWsPopup));
  EXPECT_FALSE(FindTopLevelWindow("qim plug-in title"));  // not shown yet
  w.ShowWindow(kSwShow);
  auto found = FindTopLevelWindow("qim plug-in title");
  ASSERT_TRUE(found);
  // The key in the registry is the window's own handle, so a caller can get from a found title
  // back to the window.
  EXPECT_EQ(found->windowKey, w.Handle());
  w.SetWindowText("qim renamed");
  // Renaming writes over the same entry, because its file name is built from process and key and
  // not from the title. The old title is therefore gone at once.
  EXPECT_FALSE(FindTopLevelWindow("qim plug-in title"));
  EXPECT_TRUE(FindTopLevelWindow("qim renamed"));
  Window owned;
  // This window is visible and has a title, but it has an owner, and that alone must keep it out
  // of the registry.
  ASSERT_TRUE(owned.CreateTopLevel(&w, "qim owned", Rect{0, 0, 10, 10}, kWsPopup | kWsVisible));
  EXPECT_FALSE(FindTopLevelWindow("qim owned"));
  w.ShowWindow(kSwHide);
  EXPECT_FALSE(FindTopLevelWindow("qim renamed"));
  // Shown again so that there is an entry for DestroyWindow to withdraw. Destroying the hidden
  // window would prove nothing.
  w.ShowWindow(kSwShow);
  w.DestroyWindow();
  EXPECT_FALSE(FindTopLevelWindow("qim renamed"));
  ProcessPendingMessages();
}

}  // namespace
}  // namespace platform
