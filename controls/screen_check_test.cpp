// The screen check on a window made for it: each rule is seen to catch its fault and to pass
// the sound form of the same controls.
#include "tools/testing/screen_check.h"

#include <gtest/gtest.h>

#include <map>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/control_test_support.h"
#include "platform/device_context.h"

namespace volmira {
namespace {

using testing::CheckWindow;
using testing::ScreenCheckOptions;
using testing::ScreenFailure;

// Each test places its controls on the 300 by 120 host, runs the check once they are drawn and
// compares the broken rules by control id.
class ScreenCheckWindow : public ::testing::Test {
 protected:
  void SetUp() override { testing::CreateHost(host_, 300, 120); }
  // A failed ASSERT_TRUE here leaves only this helper; the test that called it goes on.
  void Label(CSta& label, uint32_t id, platform::Rect r, const std::string& text) {
    ASSERT_TRUE(label.CreateChild(&host_, id, r));
    label.SetText(text);
  }
  // The name is set on a copy, so the caller's options stay as they are; it appears in the
  // formatted failures as "test @".
  std::vector<ScreenFailure> Check(const ScreenCheckOptions& options = {}) {
    ScreenCheckOptions o = options;
    o.window = "test";
    return CheckWindow(host_, o);
  }
  // Keeps the order in which the check reported the rules, so the expected lists depend on that
  // order as well.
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

// One window holds all the faults, each under its own id, so a rule that also hits a neighbouring
// control shows up as a mismatch in that control's list.
TEST_F(ScreenCheckWindow, EachRuleCatchesItsFault) {
  CSta undrawn, cut, outside, under, frame, inFrame;
  CLed covered, cover;
  ASSERT_TRUE(undrawn.CreateChild(&host_, 20, {4, 4, 100, 24}));
  undrawn.SetText("Size");
  undrawn.textColor = undrawn.fillColor;  // a text the label draws in its fill
  undrawn.Draw();
  // Only 30 pixels wide (110 to 140), too narrow for this text.
  Label(cut, 21, {110, 4, 140, 24}, "White level");
  // Its right edge at 340 lies beyond the host's width of 300.
  Label(outside, 22, {250, 4, 340, 24}, "Map");
  Label(frame, 23, {4, 60, 120, 116}, "");
  // Lies wholly within label 23, an overlap that is accepted only because 23 is listed in behind.
  Label(inFrame, 24, {10, 70, 110, 90}, "Inside");
  ASSERT_TRUE(covered.CreateChild(&host_, 25, {150, 60, 230, 84}));
  covered.Create("", "", 0, "Save", 6);
  // Covers the whole of lamp 25, with 10 pixels to spare on the left, right and top. The faults
  // are booked to the covered control, and this one stays without any.
  ASSERT_TRUE(cover.CreateChild(&host_, 26, {140, 50, 240, 100}));
  cover.Create("", "", 0, "Capture", 6);
  ScreenCheckOptions o;
  o.behind = {23};
  // No control is created with id 27, so the check has to report it as not present.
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

// The label is 56 pixels wide, and the text passes the "fits" rule with fitWidthPercent set, where
// label 21 above fails it.
TEST_F(ScreenCheckWindow, ALabelThatNarrowsItsFontFits) {
  CSta narrowed;
  ASSERT_TRUE(narrowed.CreateChild(&host_, 30, {4, 4, 60, 24}));
  narrowed.fitWidthPercent = 44;
  narrowed.SetText("Thinning vessels");
  const auto failures = Check();
  EXPECT_TRUE(failures.empty()) << testing::FormatFailures(failures);
}

// A window that draws frames on its background, as the plug-ins draw their groups' frames.
class FramedHost : public testing::NotifyLog {
 public:
  // To be filled before the window is painted; OnPaint draws whatever rectangles stand here.
  std::vector<platform::Rect> frames;

 protected:
  void OnPaint() override {
    platform::DeviceContext dc(this);
    for (const platform::Rect& f : frames) dc.FrameRect(f, platform::Rgb(0x54, 0x54, 0x54));
  }
};

TEST_F(ScreenCheckWindow, TheWindowsBackgroundBetweenItsControls) {
  // The colour that the first check is told to expect between the controls.
  host_.SetBackgroundColor(platform::Rgb(30, 40, 50));
  CSta label;
  Label(label, 70, {4, 4, 100, 24}, "Scan 2");
  host_.Invalidate();
  ScreenCheckOptions o;
  o.background = platform::Rgb(30, 40, 50);
  // The message after << is evaluated only on failure, so the second Check does not run when the
  // first one passes.
  EXPECT_TRUE(Check(o).empty()) << testing::FormatFailures(Check(o));
  // The window stays the same and only the expected colour changes, so the single failure comes
  // from the background rule.
  o.background = platform::Rgb(240, 240, 240);
  const auto failures = Check(o);
  // An assertion that ends the test, since failures[0] below needs an element.
  ASSERT_EQ(failures.size(), 1u) << testing::FormatFailures(failures);
  EXPECT_EQ(failures[0].rule, "colour");
}

// Label 50 lies inside the first frame and 51 beside both. Label 52 lies inside the second frame,
// whose right edge at x = 150 is crossed by label 53, reaching from 100 to 200.
TEST(ScreenCheckGroups, AGroupNeedsOneFrameThatNoControlCrosses) {
  FramedHost host;
  testing::CreateHost(host, 300, 160);
  host.frames = {{10, 10, 150, 70}, {10, 90, 150, 150}};
  CSta framed, unframed, crossedInside, crossing;
  const std::pair<CSta*, platform::Rect> labels[] = {{&framed, {20, 20, 140, 40}},
                                                     {&unframed, {170, 20, 290, 40}},
                                                     {&crossedInside, {20, 100, 90, 120}},
                                                     {&crossing, {100, 124, 200, 144}}};
  // The ids follow the order of the array: framed is 50, unframed 51, crossedInside 52 and
  // crossing 53.
  uint32_t id = 50;
  for (const auto& [label, r] : labels) {
    ASSERT_TRUE(label->CreateChild(&host, id++, r));
    label->SetText("Map");
  }
  // The frames were filled in after the host was created, so a new painting is asked for.
  host.Invalidate();
  ScreenCheckOptions o;
  o.window = "frames";
  // Three groups of one control each; 53 belongs to none and is there only to cross the frame.
  o.groups = {{50}, {51}, {52}};
  const auto failures = CheckWindow(host, o);
  const std::string all = testing::FormatFailures(failures);
  // Only the "framed" failures are kept, by id with their detail text; other rules do not matter
  // to this test.
  std::map<uint32_t, std::string> framedFailures;
  for (const ScreenFailure& f : failures)
    if (f.rule == "framed") framedFailures[f.id] = f.detail;
  EXPECT_EQ(framedFailures.count(50), 0u) << all;
  EXPECT_EQ(framedFailures.count(51), 1u) << all;  // only the window's border around it
  // Must hold before the next line, because operator[] on the map would add an empty detail for a
  // missing id.
  ASSERT_EQ(framedFailures.count(52), 1u) << all;
  EXPECT_NE(framedFailures[52].find("crossed by id 53"), std::string::npos) << all;
}

// A panel's frames are lines of their own colour between the controls: allowed when named.
TEST(ScreenCheckGroups, FrameLinesMayStandOnTheBackgroundWhenNamed) {
  FramedHost host;
  testing::CreateHost(host, 300, 160);
  host.SetBackgroundColor(platform::Rgb(30, 40, 50));
  host.frames = {{10, 10, 150, 70}, {10, 90, 150, 150}, {160, 10, 290, 150}};
  host.Invalidate();
  ScreenCheckOptions o;
  o.window = "frames";
  o.background = platform::Rgb(30, 40, 50);
  // The set folds the failures into rule names, so the number of frame lines reported makes no
  // difference.
  EXPECT_EQ(BrokenRules(CheckWindow(host, o)), std::set<std::string>{"colour"});
  // The same window is checked again without repainting; naming the line colour is the only
  // change.
  o.frameLines = platform::Rgb(0x54, 0x54, 0x54);
  const auto failures = CheckWindow(host, o);
  EXPECT_TRUE(failures.empty()) << testing::FormatFailures(failures);
}

TEST_F(ScreenCheckWindow, ABareTemplateItemAndAWrongColourAreCaught) {
  platform::Window bare;  // what a template item stays when no control takes it
  ASSERT_TRUE(bare.CreateChild(&host_, 60, {4, 4, 100, 24}));
  CSta right, wrong;
  // The colours are set before Label creates the control and gives it its text, so no redraw is
  // needed.
  for (CSta* l : {&right, &wrong}) l->fillColor = platform::Rgb(60, 60, 60);
  right.textColor = platform::Rgb(255, 200, 100);
  wrong.textColor = platform::Rgb(255, 255, 0);
  Label(right, 61, {110, 4, 200, 28}, "scan");
  Label(wrong, 62, {110, 40, 200, 64}, "scan");
  ScreenCheckOptions o;
  // The fill colour comes first, then the text colour; label 62 differs from it in the text colour
  // alone.
  const ScreenCheckOptions::Colours orange{platform::Rgb(60, 60, 60), platform::Rgb(255, 200, 100)};
  // Id 63 has expected colours but no control, which has to count as a failure and not be passed
  // over.
  o.colours = {{61, orange}, {62, orange}, {63, orange}};
  const auto failures = Check(o);
  const std::string all = testing::FormatFailures(failures);
  EXPECT_EQ(Rules(failures, 60), std::vector<std::string>{"blank"}) << all;
  EXPECT_TRUE(Rules(failures, 61).empty()) << all;
  EXPECT_EQ(Rules(failures, 62), std::vector<std::string>{"colour"}) << all;
  EXPECT_EQ(Rules(failures, 63), std::vector<std::string>{"colour"}) << all;  // not there
}

}  // namespace
}  // namespace volmira
