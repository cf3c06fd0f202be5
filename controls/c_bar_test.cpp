#include "controls/c_bar.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/c_led.h"
#include "controls/control_test_support.h"
#include "controls/widget_notify.h"
#include "platform/files_testing.h"
#include "platform/profile.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using CodeList = std::vector<platform::LParam>;
namespace fs = std::filesystem;

class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = fs::path(temp_.path()) / "volmira.ini";
    fs::remove(ini);
    platform::SetApplicationProfile(ini.string());
    CreateHost(host, 960, 200);
  }
  void TearDown() override {
    bar.DestroyWindow();
    pair.DestroyWindow();
    host.DestroyWindow();
    platform::ProcessPendingMessages();
    fs::remove(ini);
  }
  void Place(platform::Window& w, int width, int height = 20) {
    ASSERT_TRUE(w.CreateChild(&host, 1010, platform::Rect{0, 10, width, 10 + height}));
  }
  std::string Stored(const char* key) {
    return platform::GetPrivateProfileString("Bar", key, "<none>", ini.string());
  }
  void Drag(platform::Window& w, int fromX, int toX, int y = 10) {
    Press(w, {fromX, y});
    Move(w, {toX, y}, Qt::LeftButton);
    Release(w, {toX, y});
  }
  platform::ScopedTempFolder temp_{"slider"};
  fs::path ini;
  NotifyLog host;
  CBar bar;
  CBar2 pair;
};

TEST_F(SliderTest, StepSliderStoresItsIndexAsARealAndComesBack) {
  Place(bar, 900);
  bar.SetupStep("Bar", "Step");
  EXPECT_EQ(bar.intValue, 33);  // default index 3
  Drag(bar, 300, 333);          // from 1/3 to 37 % of the track
  EXPECT_NEAR(bar.value, 3.33, 1e-9);
  EXPECT_EQ(bar.intValue, 33);
  bar.SaveProfile();
  EXPECT_EQ(Stored("Step"), "3.330000");
  bar.DestroyWindow();

  CBar again;
  Place(again, 900);
  again.SetupStep("Bar", "Step");
  EXPECT_NEAR(again.position[0], 0.37, 1e-9);
  EXPECT_EQ(again.intValue, 33);
  again.DestroyWindow();
}

TEST_F(SliderTest, DragReportsMovesThenSettlesAndTwoRightClicksRestore) {
  Place(bar, 200);
  bar.SetupInt("Bar", "Level", 10, 0, 100, 2, 0);
  Press(bar, {20, 10});
  Move(bar, {60, 10}, Qt::LeftButton);
  Move(bar, {100, 10}, Qt::LeftButton);
  Release(bar, {100, 10});
  EXPECT_EQ(bar.intValue, 50);
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{513, 513, 514}));
  Click(bar, {5, 10}, Qt::RightButton);
  EXPECT_EQ(bar.intValue, 10);
  Click(bar, {5, 10}, Qt::RightButton);
  EXPECT_EQ(bar.intValue, 50);
  bar.SaveProfile();
  EXPECT_EQ(Stored("Level"), "50");
}

TEST_F(SliderTest, ShiftOrCtrlReleaseAsksForTheNumberEntryOnly) {
  Place(bar, 200);
  bar.SetupInt("Bar", "Level", 10, 0, 100, 2, 0);
  Click(bar, {30, 10}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{520}));
  EXPECT_EQ(bar.intValue, 10);

  // After a drag the knob stays with the value in use, so the entered value is shown where
  // it belongs.
  host.events.clear();
  Press(bar, {30, 10});
  Move(bar, {80, 10}, Qt::LeftButton);
  Release(bar, {80, 10}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{513, 520}));  // no settle report
  EXPECT_EQ(bar.intValue, 35);
  bar.intValue = 60;  // what the number entry gives
  bar.Refresh();
  EXPECT_EQ(bar.barRect.right, 120);
}

TEST_F(SliderTest, FineDragMovesATenthPerPixelUpwards) {
  Place(bar, 200);
  bar.SetupDouble("Bar", "Gain", 0, 0, 200, 2 | 0x10000);
  Press(bar, {0, 10});
  Move(bar, {20, 50}, Qt::LeftButton);   // leaves the bar vertically: fine mode from here
  Move(bar, {20, 10}, Qt::LeftButton);   // 40 pixels up: four pixels more
  Release(bar, {20, 10});
  EXPECT_NEAR(bar.value, 24, 1e-9);
}

TEST_F(SliderTest, FineDragReleasedAtThePressXKeepsItsAdjustment) {
  Place(bar, 200);
  bar.SetupDouble("Bar", "Gain", 0, 0, 200, 2 | 0x10000);
  Press(bar, {100, 10});
  Move(bar, {100, 50}, Qt::LeftButton);  // straight down out of the bar: fine mode
  Move(bar, {100, 10}, Qt::LeftButton);  // 40 pixels up: four units
  Release(bar, {100, 10});
  EXPECT_NEAR(bar.value, 4, 1e-9);
  Drag(bar, 100, 110);  // the next drag starts where the knob was left
  EXPECT_NEAR(bar.value, 14, 1e-9);
  Press(bar, {100, 10});
  Release(bar, {100, 10});  // a click without movement moves nothing
  Wheel(bar, {100, 10}, 120);
  EXPECT_NEAR(bar.value, 16, 1e-9);
}

TEST_F(SliderTest, WheelStepsByTrackFractions) {
  Place(bar, 200);
  bar.SetupInt("Bar", "Level", 50, 0, 100, 2, 0);
  Wheel(bar, {10, 10}, 120);
  EXPECT_EQ(bar.intValue, 51);
  Wheel(bar, {10, 10}, -120, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(bar.intValue, 48);
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{514, 514}));
}

TEST_F(SliderTest, RealWithoutDecimalsReadsAsInteger) {
  Place(bar, 200);
  bar.SetupDouble("Bar", "Gain", 1, 0, 100, 2 | 0x10000);
  bar.SetDouble(12.4);
  EXPECT_EQ(bar.intValue, 12);
}

TEST_F(SliderTest, SmallBarsGetALargerFont) {
  Place(bar, 100, 13);
  bar.SetupInt("", "", 1, 0, 5, 0, 0);
  EXPECT_EQ(bar.fontHeight, 17);
}

// The font rule counts the screen's device pixels, also where Qt scales the slider (run at
// 192 dpi as well): there a 12-pixel template bar is 24 pixels high and gets no extra pixels.
TEST_F(SliderTest, FontHeightCountsDevicePixels) {
  for (int height : {12, 13, 14, 16, 20}) {
    CBar b;
    ASSERT_TRUE(b.CreateChild(&host, 1011, platform::Rect{0, 40, 100, 40 + height}));
    b.SetupInt("", "", 1, 0, 5, 0, 0);
    const double r = b.PixelRatio();
    const int device = static_cast<int>(height * r);
    const int expected = device * 11 / 10 + (device <= 15) + (device <= 14) + (device <= 13);
    EXPECT_NEAR(b.fontHeight * r, expected, r / 2) << height;
    b.DestroyWindow();
  }
}

TEST_F(SliderTest, EmptyKeyKeepsTheDefaultAndWritesNothing) {
  platform::WritePrivateProfileString("Bar", "Level", "77", ini.string());
  Place(bar, 200);
  bar.SetupInt("Bar", "", 10, 0, 100, 2, 0);
  EXPECT_EQ(bar.intValue, 10);
  Drag(bar, 20, 60);
  bar.SaveProfile();
  std::ifstream in(ini);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[Bar]\r\nLevel=77\r\n");
}

TEST_F(SliderTest, PaintsBarAndTrackInTheSchemeOfTheDarkTheme) {
  WindowBackgroundColor = RgbColor(30, 40, 50);
  Place(bar, 200);
  bar.SetupInt("", "", 50, 0, 100, 2 | kBarNoText, 0);
  EXPECT_EQ(PixelAt(bar, 50, 10), RgbColor(200, 80, 80));
  EXPECT_EQ(PixelAt(bar, 150, 10), RgbColor(84, 84, 84));
  EXPECT_EQ(PixelAt(bar, 150, 0), RgbColor(108, 108, 108));
}

TEST_F(SliderTest, PairStoresTwoNumbersAndResetsToTheDefaults) {
  platform::WritePrivateProfileString("Bar", "Range", "20 500", ini.string());
  Place(pair, 400);
  pair.SetupInt("Bar", "Range", 10, 90, 0, 100);
  EXPECT_EQ(pair.intValue[0], 20);
  EXPECT_EQ(pair.intValue[1], 100);  // clamped
  Click(pair, {5, 10}, Qt::RightButton);
  EXPECT_EQ(pair.intValue[0], 10);
  EXPECT_EQ(pair.intValue[1], 90);
  pair.SaveProfile();
  EXPECT_EQ(Stored("Range"), "10 90");
  pair.DestroyWindow();

  CBar2 real;
  Place(real, 400);
  real.SetupDouble("Bar", "Span", 0.5, 2.25, 0, 10, 6);
  real.SaveProfile();
  EXPECT_EQ(Stored("Span"), "0.5 2.25");
  real.DestroyWindow();
}

TEST_F(SliderTest, PairSpanningTheTrackGrabsAThirdAtEachEnd) {
  Place(pair, 300);
  pair.SetupInt("", "", 0, 100, 0, 100);  // bar width 300
  Press(pair, {95, 10});
  EXPECT_EQ(pair.grabZone, 1);
  Release(pair, {95, 10});
  Press(pair, {150, 10});
  EXPECT_EQ(pair.grabZone, 2);
  Release(pair, {150, 10});
  Press(pair, {205, 10});
  EXPECT_EQ(pair.grabZone, 3);
  Release(pair, {205, 10});
}

TEST_F(SliderTest, PairWheelWaitsForThePointerToChooseAPart) {
  Place(pair, 300);
  pair.SetupInt("", "", 20, 60, 0, 100);
  Wheel(pair, {150, 10}, 120);
  EXPECT_EQ(pair.intValue[0], 20);
  EXPECT_TRUE(host.CodesFrom(&pair).empty());
  Move(pair, {5, 10});     // over the low knob: the next cursor request picks it
  Move(pair, {6, 10});
  Wheel(pair, {6, 10}, 120);
  EXPECT_EQ(pair.intValue[0], 21);
  EXPECT_EQ(pair.intValue[1], 60);
}

// A slider takes only its own waiting notification out of the queue: a timer tick and another
// control's notification that wait for the parent survive a drag.
TEST_F(SliderTest, DragLeavesOtherWaitingMessagesAlone) {
  Place(bar, 200);
  bar.SetupInt("", "", 0, 0, 100, 2, 0);
  CLed lamp;
  ASSERT_TRUE(lamp.CreateChild(&host, 1020, platform::Rect{0, 100, 60, 124}));
  lamp.Create("", "", 0, "L", 3);
  platform::ProcessPendingMessages();
  host.events.clear();

  host.PostMessage(platform::kWmTimer, 7, 0);
  lamp.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(2, 2));
  bar.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(10, 10));
  for (int x = 20; x <= 60; x += 10)
    bar.SendMessage(platform::kWmMouseMove, platform::kMkLButton, platform::MakeLParam(x, 10));
  bar.SendMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(60, 10));
  platform::ProcessPendingMessages();
  EXPECT_EQ(host.timers, (std::vector<uint32_t>{7}));
  EXPECT_EQ(host.CodesFrom(&lamp), (CodeList{513}));
  // Behind another control's report the slider's own reports still coalesce.
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{514}));
  lamp.DestroyWindow();

  // With nothing else waiting, the parent sees only the newest of the slider's reports.
  host.events.clear();
  bar.SendMessage(platform::kWmLButtonDown, platform::kMkLButton, platform::MakeLParam(60, 10));
  for (int x = 70; x <= 100; x += 10)
    bar.SendMessage(platform::kWmMouseMove, platform::kMkLButton, platform::MakeLParam(x, 10));
  bar.SendMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(100, 10));
  platform::ProcessPendingMessages();
  EXPECT_EQ(host.CodesFrom(&bar), (CodeList{514}));
  EXPECT_EQ(bar.intValue, 45);  // 25 + 40 pixels of 200
}

}  // namespace
}  // namespace volmira
