// The floating overlays over the view: the number popup, the colour bar's ticks, the scale
// bar's step and label, the orientation cube's snapping and its click on a real window.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>

#include "controls/c_bar.h"
#include "controls/control_test_support.h"
#include "controls/theme.h"
#include "platform/clock.h"
#include "platform/layered_window.h"
#include "platform/messages.h"
#include "tools/testing/wait_until.h"
#include "platform/profile.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/overlays/color_bar.h"
#include "viewer/overlays/dice_cube.h"
#include "viewer/overlays/scale_bar.h"

using namespace volmira;

TEST(ScaleBar, StepAndLabelFollowTheDisplayScale) {
  struct Case {
    double scale;
    int unit;
    bool px;
    double step;
    int segments;
    const char* label;
    const char* number;
  } cases[] = {
      {0.035, 0, false, 2, 3, "6  mm", "2"},
      {0.035, 1, false, 1, 7, "7  mm", "1"},
      {0.035, -1, false, 3, 2, "6  mm", "3"},
      {1.0 / 600, 0, false, 0.1, 3, "0.3  mm", ".1"},
      {0.035, 0, true, 2, 3, "6  px", "2"},
      {0.035, 9, false, 0.1, 70, "7.0  mm", ".1"},  // the index stops at the table's end
  };
  for (const Case& c : cases) {
    const ScaleBarPlan p = PlanScaleBar(c.scale, 1000, 200, c.unit, c.px);
    EXPECT_DOUBLE_EQ(p.step, c.step) << c.scale << " " << c.unit;
    EXPECT_EQ(p.segments, c.segments) << c.scale << " " << c.unit;
    EXPECT_EQ(p.label, c.label);
    EXPECT_EQ(p.segmentText, c.number);
  }
  EXPECT_EQ(ScaleSegmentText(0.5), ".5");
  EXPECT_EQ(ScaleSegmentText(20), "20");
}

TEST(ColorBar, TickStepsAndLabels) {
  EXPECT_EQ(ColorBarStep(100, 0), 20);
  EXPECT_EQ(ColorBarStep(100, 1), 40);
  EXPECT_EQ(ColorBarStep(0.004, 0), 0);
  std::vector<std::string> texts;
  for (const ColorBarLabel& l : ColorBarLabels(0, 100, 20, 200)) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" 0", "20", "40", "60", "80", "100"}));
  // Labels that would read the same get one more decimal.
  EXPECT_EQ(ColorBarFormat(0, 0.2, 0.04), "%.2f");
  EXPECT_EQ(ColorBarFormat(0, 100, 20), "%.0f");
  double low, high;
  GreyBarRange(0, 0, 1, &low, &high);
  EXPECT_DOUBLE_EQ(low, 0);
  EXPECT_DOUBLE_EQ(high, 10000);
}

TEST(ColorBar, LabelStepFromTheBarsAndTheLabelsHeight) {
  struct Case {
    double range;
    int unit, hc, labelHeight;
    double step;
  } cases[] = {
      {100, 0, 150, 15, 20},         // the table's step fits: kept
      {100, 1, 150, 15, 40},
      {100, 0, 40, 15, 100},         // a small bar: wider steps of 1, 2, 4, 5 a decade
      {100000, 0, 150, 15, 20000},   // 21 labels would lie 5.6 pixels apart
      {100000, 0, 1000, 15, 5000},   // a tall bar takes the table's step again
      {1e6, 0, 150, 15, 200000},
      {0.05, 0, 150, 15, 0.01},
      {0.05, 0, 60, 15, 0.02},
      {0.004, 0, 150, 15, 0},        // no step fits, as before
      {1e300, 0, 150, 15, 2e299},
      {HUGE_VAL, 0, 150, 15, 0},
      {0, 0, 150, 15, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ColorBarLabelStep(c.range, c.unit, c.hc, c.labelHeight), c.step)
        << c.range << " " << c.unit << " " << c.hc;
}

TEST(DiceCube, SnapsToTheNearestOrientationAndFlipsAnAlignedView) {
  CubeFaces faces;
  for (auto& f : faces) f.assign(200 * 200, 0x808080);
  std::array<bool, 6> drawn;
  Matrix3 m{1, 0, 0, 0, 1, 0, 0, 0, 1}, a = m;
  DrawCubePixels(a, 100, faces, &drawn);
  EXPECT_TRUE(drawn[0]);
  EXPECT_FALSE(drawn[2]);
  ASSERT_TRUE(SnapOrientation(m, a));  // aligned: seen from the far side
  EXPECT_EQ(m, (Matrix3{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
  DrawCubePixels(a, 100, faces, &drawn);
  EXPECT_TRUE(drawn[2]);
  EXPECT_FALSE(drawn[0]);

  // 30 degrees about the viewing axis snaps back to the identity, then flips.
  const float c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  m = Matrix3{c, s, 0, -s, c, 0, 0, 0, 1};
  a = m;
  ASSERT_TRUE(SnapOrientation(m, a));
  EXPECT_EQ(m, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_TRUE(SnapOrientation(m, a));
  EXPECT_EQ(m, (Matrix3{-1, 0, 0, 0, 1, 0, 0, 0, -1}));

  // Equal viewing components in m2 and m8: m8 is preferred.
  const float h = std::sqrt(0.5f);
  m = Matrix3{h, 0, h, 0, 1, 0, -h, 0, h};
  a = m;
  ASSERT_TRUE(SnapOrientation(m, a));
  EXPECT_EQ(std::abs(m[8]), 1.0f);
}

namespace {

class FakeHost : public OverlayHost {
 public:
  platform::Rect ViewScreenRect() const override { return view; }
  bool DataOpen() const override { return true; }
  int ColorMode() const override { return mode; }
  int ToolTipMode() const override { return tipMode; }
  double DisplayScale() const override { return 0.035; }
  double VoxelSize() const override { return 0.1; }
  ViewTransform& View() override { return transform; }
  void RequestRedraw(uint32_t bits) override { requests |= bits; }
  bool RedrawPending() const override { return false; }
  bool ReverseFlag(int) const override { return false; }
  int ColorMapIndex() const override { return 0; }
  const uint32_t* ColorMap() const override { return map.data(); }
  void ColorWindow(int, double* l, double* h) const override { *l = low, *h = high; }
  void ColorLimits(int, double* l, double* h) const override { *l = 0, *h = 100; }
  void SetColorWindow(int, double l, double h) override { low = l, high = h; }
  int BrightnessValue() const override { return bright; }
  double BrightnessReal() const override { return 0; }
  void SetBrightnessValue(int v) override { bright = v; }
  int64_t SeqCommandStart() const override { return seqStart; }
  int64_t NowMs() const override { return static_cast<int64_t>(platform::MonotonicMilliseconds()); }
  void FinishSeqCommand() override { finishedAt = NowMs(); }
  void SleepMs(int ms) override { platform::Sleep(static_cast<unsigned>(ms)); }

  platform::Rect view{0, 0, 800, 600};
  int mode = 4;
  int tipMode = 2;
  ViewTransform transform;
  uint32_t requests = 0;
  std::array<uint32_t, 256> map{};
  double low = 20, high = 60;
  int bright = 100;
  int64_t seqStart = 0, finishedAt = 0;
};

class OverlayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = ::testing::TempDir() + "overlays_" + std::to_string(getpid()) + ".ini";
    platform::SetApplicationProfile(ini);
    ASSERT_TRUE(top.CreateTopLevel(nullptr, "top", platform::Rect{0, 0, 800, 600}, platform::kWsPopup | platform::kWsVisible));
    host.view = top.GetWindowRect();
    for (int i = 0; i < 256; ++i) host.map[i] = 0x010101u * static_cast<uint32_t>(i);
  }
  void TearDown() override { std::remove(ini.c_str()); }
  void ShowCube(CDiceCube& cube) {
    CubeFaces faces;
    for (auto& f : faces) f.assign(200 * 200, 0x808080);
    ASSERT_TRUE(cube.CreateCube(&top, faces));
    cube.PlaceInView();
  }
  std::string ini;
  platform::Window top;
  FakeHost host;
};

TEST_F(OverlayWindowTest, CubeClickSnapsUnlessTheMouseMovedTenPixels) {
  double pos[2] = {0.5, 0.5};
  CDiceCube cube(host, pos);
  ShowCube(cube);
  const float c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  host.transform.current = host.transform.cube = Matrix3{c, s, 0, -s, c, 0, 0, 0, 1};
  platform::SendMessage(&cube, platform::kWmLButtonDown, 0, platform::MakeLParam(10, 10));
  platform::SendMessage(&cube, platform::kWmLButtonUp, 0, platform::MakeLParam(16, 18));  // 10 pixels
  EXPECT_EQ(host.transform.current[0], c);
  platform::SendMessage(&cube, platform::kWmLButtonDown, 0, platform::MakeLParam(10, 10));
  platform::SendMessage(&cube, platform::kWmLButtonUp, 0, platform::MakeLParam(15, 18));
  EXPECT_EQ(host.transform.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(host.transform.base, host.transform.current);
  EXPECT_EQ(host.requests & 1u, 1u);

  // During a sequencer command the release reports it done, no sooner than 500 ms after it began.
  // 0 means no command: a test run within 100 ms of the clock's start must not land on it.
  host.seqStart = std::max<int64_t>(host.NowMs() - 100, 1);
  platform::SendMessage(&cube, platform::kWmLButtonDown, 0, platform::MakeLParam(10, 10));
  platform::SendMessage(&cube, platform::kWmLButtonUp, 0, platform::MakeLParam(10, 10));
  EXPECT_GE(host.finishedAt - host.seqStart, 500);

  // The wheel keeps the side between 6 % and 13.5 % of the shorter view side.
  for (int i = 0; i < 20; ++i) platform::SendMessage(&cube, platform::kWmMouseWheel, platform::MakeWParam(0, 120), 0);
  EXPECT_DOUBLE_EQ(cube.size, 0.0675);
  for (int i = 0; i < 20; ++i)
    platform::SendMessage(&cube, platform::kWmMouseWheel, platform::MakeWParam(0, static_cast<unsigned>(-120)), 0);
  EXPECT_DOUBLE_EQ(cube.size, 0.03);
}

// The ten pixels are the screen's, also where Qt scales the window (run at 192 dpi as well).
TEST_F(OverlayWindowTest, CubeClickCountsDevicePixels) {
  double pos[2] = {0.5, 0.5};
  CDiceCube cube(host, pos);
  ShowCube(cube);
  const float c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const Matrix3 turned{c, s, 0, -s, c, 0, 0, 0, 1};
  const struct {
    int dx, dy;
    bool snaps;
  } cases[] = {{6, 8, false}, {10, 0, false}, {5, 8, true}, {9, 0, true}};
  for (const auto& k : cases) {
    host.transform.current = host.transform.cube = turned;
    volmira::testing::PressAtDevice(cube, {20, 20});
    volmira::testing::ReleaseAtDevice(cube, {20 + k.dx, 20 + k.dy});
    EXPECT_EQ(host.transform.current == turned, !k.snaps) << k.dx << "," << k.dy;
  }
}

TEST_F(OverlayWindowTest, BarsDrawAndTheColourBarWheelMovesTheWindow) {
  double scalePos[3] = {0.5, 0.5, 0};
  CScaleBar scale(host, scalePos);
  ASSERT_TRUE(scale.CreateBar(&top));
  scale.PlaceInView();
  EXPECT_EQ(scale.GetClientRect().Width(), 160);  // 0.2 of the view's width
  int lit = 0;
  const QImage bar = scale.SurfaceImage();
  for (int y = 0; y < bar.height(); ++y)
    for (int x = 0; x < bar.width(); ++x) lit += (bar.pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 100);
  // A middle click stands it upright, a second one level.
  platform::SendMessage(&scale, platform::kWmMButtonUp, 0, 0);
  EXPECT_DOUBLE_EQ(scale.Angle(), 1.570796326795);
  platform::SendMessage(&scale, platform::kWmMButtonUp, 0, 0);
  EXPECT_DOUBLE_EQ(scale.Angle(), 0);

  double colorPos[2] = {0.07, 0.7};
  CColorBar color(host, colorPos);
  ASSERT_TRUE(color.CreateBar(&top));
  color.PlaceInView();
  const platform::Rect r = color.GetWindowRect();
  // The middle half moves both ends, without limits; the upper quarter only the high end.
  color.Wheel(120, r.top + r.Height() / 2, false, false, false);
  EXPECT_DOUBLE_EQ(host.low, 19);
  EXPECT_DOUBLE_EQ(host.high, 59);
  color.Wheel(-120, r.top + 1, false, false, false);
  EXPECT_DOUBLE_EQ(host.high, 60);
  EXPECT_DOUBLE_EQ(host.low, 19);
  host.high = 99.5;
  color.Wheel(-120, r.top + 1, false, false, false);  // 100.5 would cross the limit
  EXPECT_DOUBLE_EQ(host.high, 99.5);
  host.mode = 1;
  color.Wheel(120, r.top + 1, true, false, false);
  EXPECT_EQ(host.bright, 105);
}

TEST_F(OverlayWindowTest, ColourBarLabelsNeverTouchAndEndForAnyRange) {
  double pos[2] = {0.07, 0.5};
  CColorBar color(host, pos);
  ASSERT_TRUE(color.CreateBar(&top));
  // The heights of the runs of rows that hold text in the label column, below the unit sign.
  auto textRuns = [&] {
    const QImage bar = color.SurfaceImage();
    const int x0 = static_cast<int>(600 * 2 * 10 * 0.001) * 12 / 10;
    std::vector<int> runs;
    int run = 0;
    for (int y = bar.height() * 3 / 20; y <= bar.height(); ++y) {
      bool text = false;
      for (int x = x0; y < bar.height() && x < bar.width(); ++x) text |= (bar.pixel(x, y) & 0xFFFFFF) != 0;
      if (text) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
    return runs;
  };
  host.low = 0, host.high = 100;
  color.PlaceInView();
  const std::vector<int> part = textRuns();
  EXPECT_GE(part.size(), 4u);  // the step of 20 fits
  EXPECT_LE(part.size(), 6u);
  const int labelHeight = *std::max_element(part.begin(), part.end());
  EXPECT_LT(labelHeight, 24);
  for (double high : {1000.0, 100000.0, 1e6, 3e7}) {
    SCOPED_TRACE(high);
    host.high = high;
    color.DrawScale(1);
    const std::vector<int> runs = textRuns();
    EXPECT_GE(runs.size(), 2u);
    for (int h : runs) EXPECT_LE(h, labelHeight);  // one label a run: none touches the next
  }
  // Ranges whose labels no step of 1 could count: the bar is drawn, and drawing ends.
  const double ranges[][2] = {{-1e308, 1e308}, {-2e304, -1e304}, {1e300, 1e300 * (1 + 1e-15)}, {-1e-300, 1e-300}};
  for (const auto& r : ranges) {
    host.low = r[0], host.high = r[1];
    color.DrawScale(1);
    for (int h : textRuns()) EXPECT_LE(h, labelHeight) << r[0] << " " << r[1];
  }
}

TEST_F(OverlayWindowTest, NumberPopupValidatesWritesAndTimesOut) {
  BarNumEntry two;
  two.twoValues = true;
  two.lower = 0, two.upper = 100;
  struct Case {
    const char *a, *b;
    bool first, second;
  } cases[] = {
      {"10", "20", false, false}, {"20", "20", true, true}, {"-", "20", true, false},
      {"", "20", true, false},    {"abc", "20", false, false}, {"-5", "20", true, false},
      {"10", "101", false, true},
  };
  for (const Case& c : cases) {
    two.Validate(c.a, c.b);
    EXPECT_EQ(two.invalid[0], c.first) << c.a << " " << c.b;
    EXPECT_EQ(two.invalid[1], c.second) << c.a << " " << c.b;
  }
  BarNumEntry one;
  one.lower = 0, one.upper = 10;
  one.Validate("11", "");
  EXPECT_FALSE(one.invalid[0]);
  EXPECT_TRUE(one.invalid[1]);  // the upper label shows it

  uint32_t busy = 0;
  CBarNum::SetBusyWord(&busy);
  CBar bar;
  ASSERT_TRUE(bar.CreateChild(&top, 5, platform::Rect{100, 100, 300, 124}));
  bar.SetupLog("", "", 1, 0.1, 100, 0);
  bar.decimals = 1;
  {
    CBarNum popup(bar);
    EXPECT_DOUBLE_EQ(popup.entry.lower, 0.1);
    EXPECT_DOUBLE_EQ(popup.entry.upper, 100);
    CBarNum::SetOpenObserver([&](CBarNum& p) {
      EXPECT_EQ(busy, 0x20000u);
      EXPECT_EQ(p.Label(0).caption, "0.1\u2266");
      EXPECT_EQ(p.Label(1).caption, "\u2266100.0");
      p.Edit(0).SetWindowText("250");  // above the range: Enter does nothing
      p.Accept();
      EXPECT_TRUE(p.IsCreated());
      p.Edit(0).SetWindowText("42.5");
      p.PostMessage(platform::kWmKeyDown, 0x0D, 0);
    });
    EXPECT_EQ(popup.DoModal(), platform::kIdOk);
  }
  EXPECT_DOUBLE_EQ(bar.value, 42.5);
  EXPECT_EQ(busy, 0u);
  {
    CBarNum popup(bar);
    CBarNum::SetOpenObserver([&](CBarNum& p) {
      p.Edit(0).SetWindowText("7");
      // About ten seconds of ticks without a key: the popup cancels itself.
      for (int i = 0; i < 102; ++i) p.PostMessage(platform::kWmTimer, 1, 0);
    });
    EXPECT_EQ(popup.DoModal(), platform::kIdCancel);
  }
  CBarNum::SetOpenObserver(nullptr);
  EXPECT_DOUBLE_EQ(bar.value, 42.5);

  // A depth range from 2.0 to 17.9 mm is a hair below 15.9 wide: the untouched values, shown
  // within the limits the labels show, are taken by Enter, and stay within the slider's range.
  CBar2 slab;
  ASSERT_TRUE(slab.CreateChild(&top, 6, platform::Rect{100, 130, 300, 154}));
  slab.SetupDouble("", "", 0, 17.9 - 2.0, 0, 17.9 - 2.0, 0);
  slab.decimals = 1;
  slab.SetValues(0, 17.9 - 2.0);
  {
    CBarNum popup(slab);
    CBarNum::SetOpenObserver([&](CBarNum& p) {
      EXPECT_EQ(p.Label(1).caption, "\u226615.9");
      EXPECT_EQ(p.Edit(1).GetWindowText(), "15.9");
      p.Edit(0).SetWindowText("3.5");
      p.Accept();
      EXPECT_FALSE(p.entry.invalid[1]) << "the untouched upper value is refused";
      for (int i = 0; i < 102; ++i) p.PostMessage(platform::kWmTimer, 1, 0);  // else it times out
    });
    EXPECT_EQ(popup.DoModal(), platform::kIdOk);
  }
  CBarNum::SetOpenObserver(nullptr);
  EXPECT_DOUBLE_EQ(slab.value[0], 3.5);
  EXPECT_LE(slab.value[1], 17.9 - 2.0);
  EXPECT_GT(slab.value[1], 15.89);
  EXPECT_EQ(busy, 0u);
  CBarNum::SetBusyWord(nullptr);
}

// A two-value entry left by Enter from its second field (Tab, then the new high value) opens
// there again, its text selected, so that the high value can be typed at once; left from the
// first field it opens in the first.
TEST_F(OverlayWindowTest, NumberPopupOfTwoValuesOpensInTheFieldEnterLeft) {
  CBar2 window;
  ASSERT_TRUE(window.CreateChild(&top, 7, platform::Rect{100, 160, 300, 184}));
  window.SetupDouble("", "", 0, 100, 0, 100, 0);
  window.decimals = 1;
  window.SetValues(10, 50);
  struct Round {
    int openIn;        // the field in focus when the popup opens
    bool tab;          // Tab pressed before the value is typed
    const char* text;  // typed into the field in focus
    double low, high;  // the slider's values after Enter
  } rounds[] = {
      {0, true, "60", 10, 60},
      {1, false, "70", 10, 70},
      {1, true, "20", 20, 70},
      {0, false, "30", 30, 70},
  };
  for (const Round& r : rounds) {
    int openedIn = -1;
    CBarNum popup(window);
    CBarNum::SetOpenObserver([&](CBarNum& p) {
      // Once the popup is up and has the keys, as the user types into it.
      QTimer::singleShot(0, [&] {
        EXPECT_TRUE(volmira::testing::WaitUntil([&] {
          platform::ProcessPendingMessages();
          return p.Edit(0).HasFocus() || p.Edit(1).HasFocus();
        })) << "no field of the popup has the keys";
        openedIn = p.Edit(1).HasFocus() ? 1 : 0;
        if (r.tab) volmira::testing::Key(p.Edit(openedIn), QEvent::KeyPress, Qt::Key_Tab);
        const int in = p.Edit(1).HasFocus() ? 1 : 0;
        p.Edit(in).SetWindowText(r.text);
        p.PostMessage(platform::kWmKeyDown, 0x0D, 0);
      });
    });
    EXPECT_EQ(popup.DoModal(), platform::kIdOk);
    CBarNum::SetOpenObserver(nullptr);
    EXPECT_EQ(openedIn, r.openIn) << r.text;
    EXPECT_DOUBLE_EQ(window.value[0], r.low) << r.text;
    EXPECT_DOUBLE_EQ(window.value[1], r.high) << r.text;
  }
}

}  // namespace
