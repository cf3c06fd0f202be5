/*
 * Drives a COpt panel without its real surroundings: a fake host records what the panel asks for,
 * and a fake group stands in for one that is made elsewhere. Each test builds the panel over
 * stored settings, then hands it control ids with mouse message numbers as if a lamp or slider had
 * been used, and checks the panel's fields, the host's records and the saved keys. The fixture
 * adds the group before the panel is created, because creation is when the panel places its
 * groups.
 */
#include <gtest/gtest.h>

#include "controls/profile_access.h"
#include "viewer/data/view_settings.h"
#include "viewer/settings/c_opt.h"
#include "viewer/settings/settings_test_support.h"

namespace volmira {
namespace {

// The counters and flags start at values the panel's calls change: `lamp` is -1 until the panel
// reports, so 0 proves that it said off.
struct FakeOptionsHost : OptionsHost {
  int ToolTipMode() const override { return tipMode; }
  bool DataOpen() const override { return dataOpen; }
  // Bits gather here until a test clears them, so a test that expects an exact value sets
  // `requests` to 0 first.
  void RequestRedraw(uint32_t bits) override { requests |= bits; }
  void SetOptionsLamp(bool on) override { lamp = on ? 1 : 0; }
  void ApplyViewPreset(int, int) override { ++presets; }
  void RebuildColorMaps() override { ++rebuilds; }
  std::string DataFolder() const override { return "/data"; }
  void OpenInTextEditor(const std::string& path) override { edited = path; }
  int tipMode = 2;
  bool dataOpen = true;
  uint32_t requests = 0;
  int lamp = -1, presets = 0, rebuilds = 0;
  std::string edited;
};

// A group made elsewhere, as the panel sees it.
struct FakeGroup : OptionsGroup {
  void Create(COpt&, platform::Point at) override { origin = at, ++created; }
  void Recaption() override { ++captions; }
  // Takes the event of one id and declines the rest.
  bool OnWidgetNotify(int id, int) override { return id == 2415 ? (++events, true) : false; }
  void ApplyViewSettings(const ViewSettings& s) override { applied = s.depthBoost; }
  void TakeViewSettings(ViewSettings& s) const override { s.depthBoost = true; }
  // Writes a key of its own, so that a test can see from the settings that the panel passed the
  // save on.
  void SaveSettings() override { SaveProfileInt("Option", "DepEnable", 1); }
  platform::Point origin{};
  int created = 0, captions = 0, events = 0;
  bool applied = false;
};

// The window messages for the left and the right mouse button released.
constexpr int kLeftUp = 514, kRightUp = 517;

class OptionsPanelTest : public testing::SettingsTree {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Make() {
    panel = std::make_unique<COpt>(host, nullptr);
    panel->AddGroup(group, 111, 4);
    ASSERT_TRUE(panel->Create());
  }
  // The window goes before the settings tree is taken down; the check covers a test whose panel
  // was never made or created.
  void TearDown() override {
    if (panel && panel->IsCreated()) panel->DestroyWindow();
    testing::SettingsTree::TearDown();
  }
  // Host and group are declared before the panel, so they are destroyed after it and its
  // references to them stay valid.
  FakeOptionsHost host;
  FakeGroup group;
  std::unique_ptr<COpt> panel;
};

// The brightness lamps stand for the steps from -2, lamp = step + 2. The stored step 3 would be
// lamp 5, so none lights, yet the step itself is kept as read.
TEST_F(OptionsPanelTest, ReadsItsKeysAndAnOutOfRangeRadioLeavesItsLampsOff) {
  WriteIni("[Option]\r\nMagBright=3\r\nContrast=2.5\r\nGammaSel=0\r\nSmooth=2\r\nColorMap=1\r\n"
           "ColorSat=-3\r\nRotBase=2\r\n");
  Make();
  for (const CLed& l : panel->brightnessLamps) EXPECT_EQ(l.state, 0);
  EXPECT_EQ(panel->brightnessStep, 3);
  EXPECT_NEAR(panel->Contrast(), 2.5, 1e-9);
  EXPECT_FALSE(panel->GammaCurve());
  EXPECT_EQ(panel->logLamp.state, 1);
  EXPECT_EQ(panel->qualityLamps[2].state, 1);
  EXPECT_EQ(panel->colorMapLamps[1].state, 1);
  // ColorSat is one key for the map that ColorMap names, here map 1, so the -3 lands in that map's
  // entry.
  EXPECT_EQ(panel->mapSaturation[1], -3);
  EXPECT_EQ(panel->orientationLamps[2].state, 1);
  // The group was placed at its frame and captioned.
  EXPECT_EQ(group.created, 1);
  EXPECT_EQ(group.origin.x, COpt::DuX(111));
  EXPECT_GE(group.captions, 1);
}

TEST_F(OptionsPanelTest, ImageControlsChangeTheSettingsAndAskForTheirRedraw) {
  Make();
  host.requests = 0x20;  // an unrelated list repaint is pending
  // Id 2014 is step 2, hence lamp 2 + 2 = 4; lamp 2, the one of step 0, goes dark.
  panel->OnWidgetNotify(2014, kLeftUp);
  EXPECT_EQ(panel->brightnessStep, 2);
  EXPECT_EQ(panel->brightnessLamps[4].state, 1);
  EXPECT_EQ(panel->brightnessLamps[2].state, 0);
  EXPECT_EQ(host.requests, 0x22u) << "the tone mapping is asked for beside the pending request";

  host.requests = 0;
  panel->OnWidgetNotify(2102, kLeftUp);  // "γ" while on: the curve becomes logarithmic
  EXPECT_FALSE(panel->GammaCurve());
  EXPECT_EQ(panel->logLamp.state, 1);
  // The curve returns to gamma. `requests` is the OR of both clicks, so 2 shows that neither asked
  // for more than the tone mapping.
  panel->OnWidgetNotify(2101, kLeftUp);
  EXPECT_TRUE(panel->GammaCurve());
  EXPECT_EQ(host.requests, 2u);

  host.requests = 0;
  // Without data the choice is still stored, but no projection is asked for; with data open the
  // same group of lamps raises bit 1.
  host.dataOpen = false;
  panel->OnWidgetNotify(2113, kLeftUp);
  EXPECT_EQ(panel->smoothMode, 2);
  EXPECT_EQ(host.requests, 0u) << "no data set: nothing to project";
  host.dataOpen = true;
  panel->OnWidgetNotify(2111, kLeftUp);
  EXPECT_EQ(host.requests, 1u);

  host.requests = 0;
  // An orientation does two things: the host applies the view preset and the projection is asked
  // for.
  panel->OnWidgetNotify(2132, kLeftUp);
  EXPECT_EQ(panel->rotBase, 1);
  EXPECT_EQ(host.presets, 1);
  EXPECT_EQ(host.requests, 1u);

  panel->OnWidgetNotify(2999, kLeftUp);
  EXPECT_FALSE(panel->IsWindowVisible());
  EXPECT_EQ(host.lamp, 0);
}

TEST_F(OptionsPanelTest, EachColourMapKeepsItsSaturationAndTheUserMapIsReadAfterAnEdit) {
  Make();
  // The slider's value is set by hand and its notification sent with the mouse-move message 512;
  // the panel then reads the value from the slider.
  panel->saturationBar.intValue = 3;
  panel->OnWidgetNotify(2104, 512);
  EXPECT_EQ(panel->mapSaturation[0], 3);
  // Map 1 has no saturation yet, so the slider falls to 0; going back to map 0 brings its 3 again.
  panel->OnWidgetNotify(2122, kLeftUp);
  EXPECT_EQ(panel->colorMap, 1);
  EXPECT_EQ(panel->saturationBar.intValue, 0);
  panel->OnWidgetNotify(2121, kLeftUp);
  EXPECT_EQ(panel->saturationBar.intValue, 3);

  panel->OnWidgetNotify(2123, kLeftUp);
  EXPECT_EQ(host.rebuilds, 0) << "a plain click does not reread colormap.csv";
  // The right click opens the user map's file in the editor and marks it for rereading. The next
  // left click rebuilds the maps and clears the mark, so the one after leaves the count at 1.
  panel->OnWidgetNotify(2123, kRightUp);
  EXPECT_EQ(host.edited, "/data/colormap.csv");
  panel->OnWidgetNotify(2123, kLeftUp);
  EXPECT_EQ(host.rebuilds, 1);
  panel->OnWidgetNotify(2123, kLeftUp);
  EXPECT_EQ(host.rebuilds, 1);

  // The stored saturation is the slider's, of the map chosen at the close.
  panel->OnWidgetNotify(2121, kLeftUp);
  panel->SaveSettings();
  // The fallback 99 differs from the expected value, so a key that was not written fails the
  // check.
  EXPECT_EQ(LoadProfileInt("Option", "ColorSat", 99), 3);
  EXPECT_EQ(LoadProfileInt("Option", "ColorMap", 99), 0);
  EXPECT_EQ(LoadProfileInt("Option", "DepEnable", 0), 1) << "the groups save their keys";
}

TEST_F(OptionsPanelTest, EventsOfAHostedGroupReachIt) {
  Make();
  panel->OnWidgetNotify(2415, kLeftUp);
  EXPECT_EQ(group.events, 1);
}

TEST_F(OptionsPanelTest, ViewSettingsTravelBothWays) {
  Make();
  ViewSettings s;
  s.magBright = -1, s.contrast = 0.5, s.gammaCurve = false, s.gamma = 1.5, s.smooth = 1;
  s.colorMap = 2, s.colorSat[0] = 1, s.colorSat[1] = -2, s.colorSat[2] = 4, s.rotBase = 3;
  panel->ApplyViewSettings(s);
  EXPECT_EQ(panel->brightnessLamps[1].state, 1);
  EXPECT_EQ(panel->saturationBar.intValue, 4);
  EXPECT_TRUE(group.applied == false);
  // One step is changed after the settings are applied, so `out` must come from the panel's
  // present state: -2 from id 2010, not the -1 applied.
  panel->OnWidgetNotify(2010, kLeftUp);
  ViewSettings out;
  panel->TakeViewSettings(out);
  EXPECT_EQ(out.magBright, -2);
  EXPECT_NEAR(out.contrast, 0.5, 1e-9);
  EXPECT_FALSE(out.gammaCurve);
  EXPECT_NEAR(out.gamma, 1.5, 1e-9);
  EXPECT_EQ(out.smooth, 1);
  EXPECT_EQ(out.colorMap, 2);
  EXPECT_EQ(out.colorSat[1], -2);
  EXPECT_EQ(out.rotBase, 3);
  // Only the fake group sets this, which shows that the panel collects its groups' settings too.
  EXPECT_TRUE(out.depthBoost);

  panel->ResetImageFunctions();
  EXPECT_NEAR(panel->Contrast(), 1.0, 1e-9);
  EXPECT_TRUE(panel->GammaCurve());
  EXPECT_EQ(panel->colorMap, 0);
  EXPECT_EQ(panel->brightnessStep, -2) << "the brightness step is not reset";
}

// Mode 2 joins the detail and the third text with a line break. After the host's mode changes,
// SetToolTips brings in the short texts.
TEST_F(OptionsPanelTest, TooltipsFollowTheMode) {
  Make();
  EXPECT_EQ(panel->ToolTipText(2020),
            "コントラストはウインドウ幅(WW)を変化させます\nWLとWWを設定する時は輝度⇒コントラストの順にセットします");
  host.tipMode = 1;
  panel->SetToolTips();
  EXPECT_EQ(panel->ToolTipText(2020), "コントラスト強調");
  EXPECT_EQ(panel->ToolTipText(2122), "黄から青に変化する色付けを行います");
}

}  // namespace
}  // namespace volmira
