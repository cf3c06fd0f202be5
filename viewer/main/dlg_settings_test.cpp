// The options panel inside the main dialog on the offscreen platform: lamp 1004, its values
// reaching the tone mapping and the colour maps, and the data set's view settings applied at
// the open and taken from the panel when the file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_dlgset_");
    dlg_testing::ResetViewerState(root);
    volume = dlg_testing::WriteSampleAsDataPath(root);
    ASSERT_FALSE(HasFailure());
  }
  void TearDown() override { fs::remove_all(root); }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  std::string SettingsText() const {
    std::ifstream in(GetPathWithoutExt(volume) + ".ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  std::string volume;
};

TEST_F(DlgSettingsTest, TheOptionsPanelDrivesTheImageAndTravelsWithTheDataSet) {
  // The data set's own view settings: a contrast, the log curve, the second map.
  {
    std::ofstream ini(GetPathWithoutExt(volume) + ".ini", std::ios::binary);
    ini << "HxVersion = 6.53\r\nToneCurve = 100 1 2.00 0 0.50\r\nColorMap = 1 0 -2 3\r\n";
  }
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_TRUE(dlg.settingsPanels);
  COpt& opt = dlg.settingsPanels->options;
  EXPECT_NEAR(opt.Contrast(), 2.0, 1e-9);
  EXPECT_FALSE(opt.GammaCurve());
  EXPECT_EQ(opt.colorMap, 1);
  EXPECT_EQ(opt.saturationBar.intValue, -2);
  EXPECT_EQ(opt.brightnessLamps[3].state, 1);

  // Lamp 1004 shows the panel, and puts it away again.
  dlg.OnControlEvent(1004, 514);
  EXPECT_TRUE(opt.IsWindowVisible());
  opt.OnWidgetNotify(2999, 514);
  EXPECT_FALSE(opt.IsWindowVisible());
  EXPECT_FALSE(dlg.LampOn(1004));

  // A click reaches the tone settings and the colour maps.
  RedrawRequests = 0x20;
  opt.OnWidgetNotify(2014, 514);
  opt.OnWidgetNotify(2101, 514);  // back to the gamma curve
  opt.OnWidgetNotify(2123, 514);
  opt.saturationBar.intValue = -4;
  opt.OnWidgetNotify(2104, 512);
  EXPECT_TRUE(RedrawRequests & kRedrawToneMap);
  const ToneSettings t = dlg.CurrentToneSettings();
  EXPECT_EQ(t.brightStep, 2);
  EXPECT_TRUE(t.powerCurve);
  EXPECT_NEAR(t.contrast, 2.0, 1e-9);
  EXPECT_EQ(dlg.colors.mapChoice, 2);
  EXPECT_EQ(dlg.colors.mapSaturation[2], -4);
  EXPECT_EQ(dlg.colors.mapSaturation[1], -2);
  opt.OnWidgetNotify(2112, 514);
  EXPECT_EQ(dlg.CurrentToneSettings().smoothing, 1);
  opt.OnWidgetNotify(2133, 514);
  EXPECT_EQ(dlg.baseRotation, 2);

  // The values on screen are what the data set keeps.
  dlg.loader.SaveViewSettings();
  const std::string text = SettingsText();
  EXPECT_NE(text.find(" 2 2.00 1 0.50\r\n"), std::string::npos) << text;  // ToneCurve
  EXPECT_NE(text.find("SmtColRot = 1 2 2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ColorMap = 2 0 -2 -4\r\n"), std::string::npos) << text;
  dlg.CloseOnce();
  EXPECT_EQ(LoadProfileInt("Option", "ColorMap", -1), 2);
  EXPECT_EQ(LoadProfileInt("Option", "ColorSat", -1), -4);
}

// The user colour map's right click opens colormap.csv in the text editor: with no editor and no
// desktop handler to start, the user is told so, as nothing else shows the click was taken.
TEST_F(DlgSettingsTest, AColourMapEditWithNoEditorToStartSaysSo) {
  const fs::path noPrograms = root / "no programs";
  fs::create_directories(noPrograms);
  const std::string pathBefore = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string editorBefore = TextEditorPath;
  TextEditorPath = "";
  std::vector<std::string> said;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    said.push_back(text);
    return platform::kIdOk;
  });
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  ASSERT_TRUE(dlg.settingsPanels);
  setenv("PATH", noPrograms.c_str(), 1);
  dlg.settingsPanels->options.OnWidgetNotify(2123, 517);
  setenv("PATH", pathBefore.c_str(), 1);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "The text editor could not be started: xdg-open\n" + JoinPath(DataFolder, "colormap.csv"));
  dlg.CloseOnce();
  platform::SetMessageBoxResponder(previous);
  TextEditorPath = editorBefore;
}

}  // namespace
