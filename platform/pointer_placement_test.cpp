// The pointer put on a control of a window that is not shown yet: it moves once the window is.
#include "platform/pointer_placement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include "platform/window.h"
#include "tools/testing/wait_until.h"

namespace platform {
namespace {

bool WaitForPointer(Point where) {
  return volmira::testing::WaitUntil([&] { return GetCursorPos() == where; }, volmira::testing::kStateDeadlineMs,
                                     [] { QCoreApplication::processEvents(); });
}

TEST(PointerPlacement, ThePointerMovesOnceTheWindowIsShown) {
  SetCursorPos(5, 5);
  if (GetCursorPos() != Point{5, 5}) GTEST_SKIP() << "this display does not move the pointer";
  Window top, button;
  ASSERT_TRUE(top.CreateTopLevel(nullptr, "placement", Rect{200, 150, 400, 300}, kWsPopup));
  ASSERT_TRUE(button.CreateChild(&top, 1, Rect{20, 40, 80, 60}));
  PlacePointerOnMiddle(&button);
  // Not yet shown: the pointer stays.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(GetCursorPos(), (Point{5, 5}));
  top.ShowWindow(kSwShow);
  const Rect r = button.GetClientRect();
  const Point middle = button.ClientToScreen(Point{r.Width() / 2, r.Height() / 2});
  EXPECT_TRUE(WaitForPointer(middle)) << GetCursorPos().x << ", " << GetCursorPos().y;
  // A later request for the same window replaces a waiting one.
  top.ShowWindow(kSwHide);
  PlacePointerWhenShown(&button, Point{0, 0});
  PlacePointerWhenShown(&top, Point{1, 2});
  top.ShowWindow(kSwShow);
  EXPECT_TRUE(WaitForPointer(top.ClientToScreen(Point{1, 2})));
  top.DestroyWindow();
}

TEST(PointerPlacement, AWindowClosedBeforeItIsShownTakesItsRequestWithIt) {
  SetCursorPos(7, 9);
  if (GetCursorPos() != Point{7, 9}) GTEST_SKIP() << "this display does not move the pointer";
  {
    Window top;
    ASSERT_TRUE(top.CreateTopLevel(nullptr, "closed", Rect{200, 150, 400, 300}, kWsPopup));
    PlacePointerWhenShown(&top, Point{10, 10});
    top.DestroyWindow();
  }
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(GetCursorPos(), (Point{7, 9}));
}

}  // namespace
}  // namespace platform
