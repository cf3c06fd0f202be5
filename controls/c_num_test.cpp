/*
 * Drives a CNum inside a host window with simulated mouse input and checks its index, text, pixels
 * and the codes the host logs. The fixture creates a 100 x 20 field and an ini file for the
 * profile; the tests call Create themselves, since range and style differ. In the logs 514 is the
 * ordinary report, while 517 and 520 are the right and middle release codes.
 */
#include "controls/c_num.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "controls/control_test_support.h"
#include "platform/files_testing.h"
#include "platform/profile.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using CodeList = std::vector<platform::LParam>;
namespace fs = std::filesystem;

class NumberFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = fs::path(temp_.path()) / "volmira.ini";
    // A file left behind would feed a stored index into Create.
    fs::remove(ini);
    platform::SetApplicationProfile(ini.string());
    CreateHost(host, 400, 100);
    ASSERT_TRUE(field.CreateChild(&host, 1030, platform::Rect{10, 10, 110, 30}));
  }
  void TearDown() override {
    field.DestroyWindow();
    host.DestroyWindow();
    // Reports may be posted, so the queue is emptied before the next test starts.
    platform::ProcessPendingMessages();
    fs::remove(ini);
  }
  CodeList Got() const { return host.CodesFrom(&field); }
  platform::ScopedTempFolder temp_{"num"};
  fs::path ini;
  NotifyLog host;
  CNum field;
};

TEST_F(NumberFieldTest, OutOfRangeStoredIndexFallsBackToTheDefault) {
  // 99 is above the maximum of 15, and the expected 5 shows that the default is taken instead of
  // the nearer end.
  platform::WritePrivateProfileString("Num", "Size", "99", ini.string());
  field.Create("Num", "Size", 5, 0, 15, 4);
  EXPECT_EQ(field.index, 5);
  field.SetValue(12);
  field.SaveProfile();
  EXPECT_EQ(platform::GetPrivateProfileString("Num", "Size", "", ini.string()), "12");
  // The second Create reads back the 12 just saved, which is in range and so beats the default.
  field.Create("Num", "Size", 5, 0, 15, 4);
  EXPECT_EQ(field.index, 12);
}

TEST_F(NumberFieldTest, ClicksStepByHalfAndTheMiddleStepsDown) {
  // The index runs 10, 13, 10, 25, 10: a step up, a step down, five steps at once with Shift, then
  // the reset, which ignores the half clicked.
  field.Create("", "", 10, 0, 100, 0x300);  // click step 3
  Click(field, {80, 10});
  EXPECT_EQ(field.index, 13);
  Click(field, {50, 10});  // exactly the middle
  EXPECT_EQ(field.index, 10);
  Click(field, {80, 10}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(field.index, 25);
  Click(field, {5, 10}, Qt::RightButton);  // reset
  EXPECT_EQ(field.index, 10);
  EXPECT_EQ(Got(), (CodeList{514, 514, 514, 514}));
}

TEST_F(NumberFieldTest, DragMovesOverTheRangeAndReturningIsAClick) {
  field.Create("", "", 0, 0, 47, 0);
  Press(field, {10, 10});
  Move(field, {110, 10}, Qt::LeftButton);  // 47 x 100 / 400
  EXPECT_EQ(field.index, 11);
  Move(field, {10, 10}, Qt::LeftButton);
  Release(field, {10, 10});  // back at the press point: a click on the left half
  // The click steps down from 0 to -1 and is held at 0. Two moves and one release make the three
  // reports.
  EXPECT_EQ(field.index, 0);
  EXPECT_EQ(Got(), (CodeList{514, 514, 514}));
}

// A drag sweeps by the pixels the pointer moved on the screen, also where the layer scales
// the window (run at 192 dpi as well); a one-pixel move is a drag, not a click.
TEST_F(NumberFieldTest, DevicePixelsSweepTheDrag) {
  field.Create("", "", 0, 0, 47, 0);
  // 47 x 9 / 400 is 1 while 8 pixels would still give 0, so 9 is the shortest drag that changes
  // the index.
  const struct {
    int dx, index;
  } cases[] = {{100, 11}, {200, 23}, {-100, 0}, {9, 1}, {18, 2}};
  for (const auto& c : cases) {
    // A leftward drag needs room to fall: 100 pixels take off 11, from 11 to 0.
    field.index = c.dx < 0 ? 11 : 0;
    PressAtDevice(field, {101, 10});
    MoveAtDevice(field, {101 + c.dx, 10});
    ReleaseAtDevice(field, {101 + c.dx, 10});
    EXPECT_EQ(field.index, c.index) << c.dx;
  }
  // One pixel gives 47 x 1 / 400 = 0, so the drag keeps 20, where a click step would have made it
  // 19 or 21.
  field.index = 20;
  PressAtDevice(field, {101, 10});
  MoveAtDevice(field, {102, 10});
  ReleaseAtDevice(field, {102, 10});
  EXPECT_EQ(field.index, 20);  // moved: no click step
}

TEST_F(NumberFieldTest, StylesReplaceSteppingAndResetByReports) {
  field.Create("", "", 3, 0, 10, kNumClickReports | kNumRightClickReports | kNumSync);
  Click(field, {80, 10});
  Click(field, {80, 10}, Qt::RightButton);
  EXPECT_EQ(field.index, 3);
  // The codes tell the right click apart: a reset would have sent 514, not 517.
  EXPECT_EQ(Got(), (CodeList{520, 517}));
}

TEST_F(NumberFieldTest, WheelStepsAndShowsTheSignedMappedValue) {
  field.Create("", "", 100, 0, 200, kNumSigned);
  field.linLow = -10;
  field.linHigh = 10;
  field.decimals = 1;
  // The scale was set after Create, so a new drawing is needed to bring text up to date.
  field.Draw();
  EXPECT_EQ(field.text, "±0");
  Wheel(field, {50, 10}, 120);
  EXPECT_EQ(field.text, "+0.1");
  Wheel(field, {50, 10}, -120, Qt::NoButton, Qt::ShiftModifier);
  // One step up to 101, then five down with Shift. Each index is worth 0.1, so 96 reads -0.4.
  EXPECT_EQ(field.index, 96);
  EXPECT_NEAR(field.realValue, -0.4, 1e-9);
  field.SnapToList(5.04);
  EXPECT_EQ(field.index, 150);
}

TEST_F(NumberFieldTest, PlateIsFilledInThePaletteColour) {
  field.Create("", "", 1, 0, 9, 5);
  field.Draw();
  // x 10 lies beyond the 4-pixel point and clear of the centred digit, so the plain fill shows.
  EXPECT_EQ(PixelAt(field, 10, 3), RgbColor(160, 220, 160));
  EXPECT_NE(PixelAt(field, 0, 1), RgbColor(160, 220, 160));  // the pointed end leaves the corner
}

}  // namespace
}  // namespace volmira
