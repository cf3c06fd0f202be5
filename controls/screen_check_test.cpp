// The screen check on a window made for it: each rule is seen to catch its fault and to pass
// the sound form of the same controls.
#include "tools/testing/screen_check.h"

#include <gtest/gtest.h>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/control_test_support.h"

namespace volmira {
namespace {

using testing::CheckWindow;
using testing::ScreenCheckOptions;
using testing::ScreenFailure;

class ScreenCheckWindow : public ::testing::Test {
 protected:
  void SetUp() override { testing::CreateHost(host_, 300, 120); }
  void Label(CSta& label, uint32_t id, platform::Rect r, const std::string& text) {
    ASSERT_TRUE(label.CreateChild(&host_, id, r));
    label.SetText(text);
  }
  std::vector<ScreenFailure> Check(const ScreenCheckOptions& options = {}) {
    ScreenCheckOptions o = options;
    o.window = "test";
    return CheckWindow(host_, o);
  }
  static std::vector<std::string> Rules(const std::vector<ScreenFailure>& failures, uint32_t id) {
    std::vector<std::string> rules;
    for (const ScreenFailure& f : failures)
      if (f.id == id) rules.push_back(f.rule);
    return rules;
  }
  testing::NotifyLog host_;
};

TEST_F(ScreenCheckWindow, ASoundWindowPasses) {
  CSta title, value;
  CLed lamp;
  Label(title, 10, {4, 4, 150, 26}, "Folder");
  Label(value, 11, {4, 30, 290, 50}, "/data/scan_797.raw");
  ASSERT_TRUE(lamp.CreateChild(&host_, 12, {200, 80, 290, 104}));
  lamp.Create("", "", 0, "START", 6);
  const auto failures = Check();
  EXPECT_TRUE(failures.empty()) << testing::FormatFailures(failures);
}

TEST_F(ScreenCheckWindow, EachRuleCatchesItsFault) {
  CSta undrawn, cut, outside, under, frame, inFrame;
  CLed covered, cover;
  ASSERT_TRUE(undrawn.CreateChild(&host_, 20, {4, 4, 100, 24}));
  undrawn.SetText("Size");
  undrawn.textColor = undrawn.fillColor;  // a text the label draws in its fill
  undrawn.Draw();
  Label(cut, 21, {110, 4, 140, 24}, "White level");
  Label(outside, 22, {250, 4, 340, 24}, "Map");
  Label(frame, 23, {4, 60, 120, 116}, "");
  Label(inFrame, 24, {10, 70, 110, 90}, "Inside");
  ASSERT_TRUE(covered.CreateChild(&host_, 25, {150, 60, 230, 84}));
  covered.Create("", "", 0, "Save", 6);
  ASSERT_TRUE(cover.CreateChild(&host_, 26, {140, 50, 240, 100}));
  cover.Create("", "", 0, "Capture", 6);
  ScreenCheckOptions o;
  o.behind = {23};
  o.required = {27};
  const auto failures = Check(o);
  const std::string all = testing::FormatFailures(failures);
  EXPECT_EQ(Rules(failures, 20), std::vector<std::string>{"drawn"}) << all;
  EXPECT_EQ(Rules(failures, 21), std::vector<std::string>{"fits"}) << all;
  EXPECT_EQ(Rules(failures, 22), std::vector<std::string>{"inside"}) << all;
  EXPECT_TRUE(Rules(failures, 23).empty()) << all;  // declared behind: the label may lie on it
  EXPECT_TRUE(Rules(failures, 24).empty()) << all;
  EXPECT_EQ(Rules(failures, 25), (std::vector<std::string>{"overlap", "reachable"})) << all;
  EXPECT_TRUE(Rules(failures, 26).empty()) << all;
  EXPECT_EQ(Rules(failures, 27), std::vector<std::string>{"present"}) << all;
  EXPECT_NE(all.find("test @"), std::string::npos);
  EXPECT_NE(all.find("id 21 \"White level\": fits"), std::string::npos) << all;
  // The check's presses reach no control.
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(ScreenCheckWindow, ALabelThatNarrowsItsFontFits) {
  CSta narrowed;
  ASSERT_TRUE(narrowed.CreateChild(&host_, 30, {4, 4, 60, 24}));
  narrowed.fitWidthPercent = 44;
  narrowed.SetText("Thinning vessels");
  const auto failures = Check();
  EXPECT_TRUE(failures.empty()) << testing::FormatFailures(failures);
}

}  // namespace
}  // namespace volmira
