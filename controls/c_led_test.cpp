#include "controls/c_led.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/device_context.h"

#include "controls/control_test_support.h"
#include "controls/widget_notify.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using platform::Point;
using CodeList = std::vector<platform::LParam>;

class LampTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateHost(host, 300, 200); }
  void TearDown() override {
    lamp.DestroyWindow();
    host.DestroyWindow();
    platform::ProcessPendingMessages();
  }
  void Make(unsigned style, const std::string& caption = "Show", int width = 80, int height = 24) {
    ASSERT_TRUE(lamp.CreateChild(&host, 1001, platform::Rect{10, 10, 10 + width, 10 + height}));
    lamp.Create("", "", 0, caption, style);
    lamp.Draw();
  }
  CodeList Got() const { return host.CodesFrom(&lamp); }
  NotifyLog host;
  CLed lamp;
};

TEST_F(LampTest, ReleaseReportsOnlyNearThePress) {
  Make(3);
  // A release less than 30 pixels from the press reports; at 30 and beyond it does not
  // (outside the lamp the mouse is captured).
  const struct {
    int dx, dy;
    CodeList codes;
  } cases[] = {{15, 20, {513, 514}},   // 25 pixels
               {18, 23, {513, 514}},   // 29.2 pixels
               {18, 24, {513}},        // exactly 30
               {24, 32, {513}}};       // 40
  for (const auto& c : cases) {
    host.events.clear();
    Press(lamp, {2, 2});
    Release(lamp, {2 + c.dx, 2 + c.dy});
    EXPECT_EQ(Got(), c.codes) << c.dx << "," << c.dy;
  }
}

// The limit counts the pixels the pointer moved on the screen, also where the layer scales
// the window (run at 192 dpi as well).
TEST_F(LampTest, DevicePixelsCountTheReleaseLimit) {
  Make(3);
  const struct {
    int dx, dy;
    CodeList codes;
  } cases[] = {{25, 0, {513, 514}}, {29, 0, {513, 514}}, {0, 29, {513, 514}},
               {30, 0, {513}},      {40, 0, {513}},      {18, 24, {513}}};
  for (const auto& c : cases) {
    host.events.clear();
    PressAtDevice(lamp, {5, 5});
    ReleaseAtDevice(lamp, {5 + c.dx, 5 + c.dy});
    EXPECT_EQ(Got(), c.codes) << c.dx << "," << c.dy;
    EXPECT_EQ(lamp.releaseOffset, (Point{c.dx, c.dy}));  // what the snapping lamp reads
  }
}

TEST_F(LampTest, AnyReleaseStyleReportsAfterALongDrag) {
  Make(3 | kLedAnyRelease);
  Press(lamp, {2, 2});
  Release(lamp, {200, 150});
  EXPECT_EQ(Got(), (CodeList{513, 514}));
}

TEST_F(LampTest, ShiftClickReportsAsTheRightButton) {
  Make(3);
  Click(lamp, {5, 5}, Qt::LeftButton, Qt::ShiftModifier);
  Click(lamp, {5, 5}, Qt::RightButton);
  Click(lamp, {5, 5}, Qt::MiddleButton);
  Wheel(lamp, {5, 5}, 120);
  Wheel(lamp, {5, 5}, -120);
  EXPECT_EQ(Got(), (CodeList{516, 517, 516, 517, 519, 520, 522, 526}));
}

TEST_F(LampTest, DisabledLampReportsOnlyMovements) {
  Make(3 | kLedReportMove);
  lamp.disabled = 1;
  Click(lamp, {5, 5});
  Click(lamp, {5, 5}, Qt::RightButton);
  Wheel(lamp, {5, 5}, 120);
  EXPECT_TRUE(Got().empty());
  Move(lamp, {7, 7});
  EXPECT_EQ(Got(), (CodeList{512}));
}

TEST_F(LampTest, PostedUnlessSynchronous) {
  Make(3);
  bool seenDuringPress = false;
  // Post: the parent hears 513 only after the press message is done.
  lamp.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(3, 3));
  seenDuringPress = !Got().empty();
  EXPECT_FALSE(seenDuringPress);
  platform::ProcessPendingMessages();
  EXPECT_EQ(Got(), (CodeList{513}));
  lamp.SendMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(3, 3));
  platform::ProcessPendingMessages();
  host.events.clear();
  lamp.style |= kLedSync;
  lamp.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(3, 3));
  EXPECT_EQ(Got(), (CodeList{513}));  // before SendMessage returned
  lamp.SendMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(3, 3));
}

TEST_F(LampTest, PaintsTheSchemeColoursByState) {
  Make(5, "", 60, 24);
  const int cx = 30, cy = 12;  // inside, away from the caption (none) and corners
  EXPECT_EQ(PixelAt(lamp, cx, cy), RgbColor(95, 100, 95));
  lamp.state = 1;
  lamp.Draw();
  EXPECT_EQ(PixelAt(lamp, cx, cy), RgbColor(200, 255, 200));
  EXPECT_EQ(PixelAt(lamp, cx, 0), RgbColor(120, 160, 120));  // outline
  Press(lamp, {cx, cy});
  EXPECT_EQ(PixelAt(lamp, cx, cy), RgbColor(120, 160, 120));  // pressed: frame colour fill
  Release(lamp, {cx, cy});
  lamp.SetColorFromRgb(255, 0, 0);
  EXPECT_EQ(PixelAt(lamp, cx, cy), RgbColor(255, 204, 204));
}

TEST_F(LampTest, CheckBoxIsEmptyWhileOffAndSynchronous) {
  Make(4, kCheckMark, 22, 22);
  EXPECT_EQ(lamp.fontHeight, 16);
  EXPECT_TRUE(lamp.style & kLedSync);
  const QImage off = lamp.SurfaceImage();
  const platform::Color fill = RgbColor(100, 100, 90);
  int inked = 0;
  for (int y = 3; y < 19; ++y)
    for (int x = 3; x < 19; ++x) inked += platform::ColorOfPixel(off.pixel(x, y)) != fill;
  EXPECT_EQ(inked, 0);
  lamp.state = 1;
  lamp.Draw();
  const QImage on = lamp.SurfaceImage();
  inked = 0;
  for (int y = 3; y < 19; ++y)
    for (int x = 3; x < 19; ++x)
      inked += platform::ColorOfPixel(on.pixel(x, y)) == RgbColor(1, 1, 1);
  EXPECT_GT(inked, 5);  // the check mark
  lamp.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(3, 3));
  EXPECT_EQ(Got(), (CodeList{513}));
  lamp.SendMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(3, 3));
}

// A lamp set again after every render is drawn only when it would change, and then exactly as
// a drawing of its own would leave it.
TEST_F(LampTest, DrawnUnlessShownIsWhatADrawingLeaves) {
  Make(5, "Axis", 60, 24);
  const platform::Rect all = lamp.GetClientRect();
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changes;  // whether the lamp's look changes
  } cases[] = {
      {"nothing", [] {}, false},
      {"the state", [&] { lamp.state = 1; }, true},
      {"the scheme", [&] { lamp.SetColorScheme(6, 0); }, true},
      {"the caption", [&] { lamp.caption = "Other"; }, true},
      {"the pixels, drawn over by another", [&] {
         platform::DeviceContext dc(&lamp);
         dc.FillRect(platform::Rect{10, 6, 30, 18}, RgbColor(9, 9, 9));  // inside the frame
       }, false},  // drawn again as it was
      {"the pixels, erased by a paint to come", [&] { lamp.Invalidate(true); }, false},
  };
  lamp.DrawUnlessShown();
  for (const Case& c : cases) {
    const std::vector<uint32_t> before = lamp.SurfacePixels(all);
    c.change();
    lamp.DrawUnlessShown();
    const std::vector<uint32_t> shown = lamp.SurfacePixels(all);
    lamp.Draw();
    EXPECT_EQ(shown, lamp.SurfacePixels(all)) << c.what;
    EXPECT_EQ(shown != before, c.changes) << c.what;
    platform::ProcessPendingMessages();
  }
}

}  // namespace
}  // namespace volmira
