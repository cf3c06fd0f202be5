#include "controls/panel_handlers.h"

#include <gtest/gtest.h>

#include "controls/c_lcc.h"
#include "controls/control_test_support.h"
#include "controls/dib_painter.h"
#include "platform/dialog.h"
#include "platform/key_state.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using platform::Point;
using platform::Rect;

// A frameless floating panel moved by dragging its background, as the viewer's panels are.
class TestPanel : public platform::Dialog {
 public:
  TestPanel()
      : platform::Dialog(platform::DialogTemplate{
            "panel", platform::Point{200, 150}, platform::Size{240, 160}, platform::kWsPopup | platform::kWsVisible,
            0, {{1060, platform::ControlKind::Static, Rect{20, 60, 220, 150}, "", platform::kWsVisible}}}) {}

  bool PreTranslateMessage(platform::Message& m) override {
    return PanelPreTranslateMessage(m) || platform::Dialog::PreTranslateMessage(m);
  }
  PanelDrag drag;
  CLcc list;

 protected:
  void DoDataExchange() override { BindControl(1060, list); }
  void OnLButtonDown(unsigned, Point at) override { PanelBeginDrag(*this, drag, at); }
  void OnMouseMove(unsigned, Point) override { PanelDragMove(*this, drag); }
  void OnLButtonUp(unsigned, Point) override { PanelEndDrag(drag); }
};

// Real pointer movement: the pointer is put where the event says, then the event follows.
void PointerTo(platform::Window& w, Point client) {
  const Point s = w.ClientToScreen(client);
  platform::SetCursorPos(s.x, s.y);
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ProcessPendingMessages();
    ASSERT_TRUE(panel.Create());
    platform::ProcessPendingMessages();
  }
  void TearDown() override {
    panel.DestroyWindow();
    platform::ProcessPendingMessages();
  }
  TestPanel panel;
};

TEST_F(PanelTest, DragMovesThePanelByExactlyThePointerMovement) {
  const Rect before = panel.GetWindowRect();
  const Point press{10, 10};
  PointerTo(panel, press);
  Press(panel, press);
  // Wander about (also outside the panel: the mouse is captured), then end 50 to the right.
  for (Point p : {Point{30, 40}, Point{-20, 90}, Point{70, -5}}) {
    const Point screen = panel.ClientToScreen(p);
    platform::SetCursorPos(screen.x, screen.y);
    Move(panel, p, Qt::LeftButton);
  }
  const Point end{before.left + press.x + 50, before.top + press.y};
  platform::SetCursorPos(end.x, end.y);
  Move(panel, panel.ScreenToClient(end), Qt::LeftButton);
  Release(panel, panel.ScreenToClient(end));
  const Rect after = panel.GetWindowRect();
  EXPECT_EQ(after.left - before.left, 50);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_FALSE(panel.drag.Active());
  EXPECT_EQ(platform::Window::GetCapture(), nullptr);
}

// On a busy machine the press is taken after the hand has moved on: the drag still counts from
// where the press was, so the panel ends under the point that was grabbed.
TEST_F(PanelTest, APressTakenLateStillMovesThePanelByThePointerMovementSinceThePress) {
  const Rect before = panel.GetWindowRect();
  const Point press{10, 10}, pressed = panel.ClientToScreen(press);
  platform::SetCursorPos(pressed.x + 30, pressed.y + 20);  // already moved when the press is handled
  Press(panel, press);
  const Point end{pressed.x + 50, pressed.y + 40};
  platform::SetCursorPos(end.x, end.y);
  Move(panel, panel.ScreenToClient(end), Qt::LeftButton);
  Release(panel, panel.ScreenToClient(end));
  const Rect after = panel.GetWindowRect();
  EXPECT_EQ(after.left - before.left, 50);
  EXPECT_EQ(after.top - before.top, 40);
}

TEST_F(PanelTest, EscapeLeavesThePanelOpen) {
  Key(panel, QEvent::KeyPress, Qt::Key_Escape);
  Key(panel, QEvent::KeyRelease, Qt::Key_Escape);
  EXPECT_TRUE(panel.IsWindowVisible());
  // Nor does the key end a modeless dialog without the handler.
  platform::Dialog plain(panel.Template());
  ASSERT_TRUE(plain.Create());
  platform::ProcessPendingMessages();
  Key(plain, QEvent::KeyPress, Qt::Key_Escape);
  EXPECT_TRUE(plain.IsWindowVisible());
  plain.DestroyWindow();
}

TEST_F(PanelTest, AListHandsADragOnItsRowsToThePanel) {
  std::vector<std::string> cells = {"a", "b", "c"};
  int rows = 3;
  const int widths[] = {180, 10};
  const unsigned flags[] = {0, 0};
  CLcc& list = panel.list;
  list.Setup(1, widths, flags, 20, 16);
  list.cells = &cells;
  list.rowCount = &rows;
  list.headerHeight = 2;
  list.clientHeight = 90;
  list.visibleRows = (90 - 3) / list.rowHeight;
  list.Paint(-1);
  const Rect before = panel.GetWindowRect();
  const Point press{40, 12};
  PointerTo(list, press);
  Move(list, press);
  Press(list, press);
  for (int dx : {10, 25, 40}) {
    PointerTo(list, {press.x + dx, press.y});
    Move(list, {press.x + dx, press.y}, Qt::LeftButton);
  }
  Release(list, {press.x + 40, press.y});
  // The hand-off happens at the move of 25 pixels (17 or more); from there the panel follows.
  EXPECT_EQ(panel.GetWindowRect().left - before.left, 40 - 25);
  EXPECT_EQ(list.selectedRow, -1);
}

TEST(DibPainterTest, StretchesFlipsAndFillsGrey) {
  NotifyLog host;
  CreateHost(host, 100, 100);
  platform::Window view;
  ASSERT_TRUE(view.CreateChild(&host, 1, Rect{0, 0, 40, 20}));
  DibPainter painter;
  // 2 x 2 buffer: first row red, second row blue (blue in the lowest byte).
  const std::uint32_t px[4] = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
  painter.DrawPixelsToWindow(2, 2, px, &view, true);  // first row on top
  EXPECT_EQ(PixelAt(view, 5, 2), RgbColor(255, 0, 0));
  EXPECT_EQ(PixelAt(view, 35, 18), RgbColor(0, 0, 255));
  painter.DrawPixelsToWindow(2, 2, px, &view, false);  // a display bitmap: first row at the bottom
  EXPECT_EQ(PixelAt(view, 5, 2), RgbColor(0, 0, 255));
  const std::uint8_t level = 77;
  painter.FillWindowWithPixel(&level, &view);
  EXPECT_EQ(PixelAt(view, 20, 10), RgbColor(77, 77, 77));
  const std::uint8_t bytes[2] = {10, 200};  // one row of two pixels
  painter.DrawBytePixels(2, 1, bytes, &view);
  EXPECT_EQ(PixelAt(view, 5, 10), RgbColor(10, 10, 10));
  EXPECT_EQ(PixelAt(view, 30, 10), RgbColor(200, 200, 200));
  view.DestroyWindow();
  host.DestroyWindow();
  platform::ProcessPendingMessages();
}

}  // namespace
}  // namespace volmira
