// The orientation cube, the picture and the rotation kept in the data set's view settings tell
// one story: after a click on the cube, after the viewer is closed and started again, and
// after another data set without settings of its own opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "viewer/data/side_files.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

using namespace volmira;

namespace {
constexpr int kFront = 0, kBack = 2, kNeither = -1;
}  // namespace

// Not in the unnamed namespace: the test classes derived from it share its linkage.
class DlgOrientationTest : public dlg_testing::SampleDialogTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    prefix = "volmira_dlgorient_";
    SampleDialogTest::SetUp();
  }
  // The face the cube shows most of: front (grey) or back (green).
  static int ShownFace(CDlg& dlg) {
    CDiceCube& cube = dlg.interaction.diceCube;
    if (!cube.IsWindowVisible()) return kNeither;
    const QImage image = cube.SurfaceImage();
    int front = 0, back = 0;
    auto near = [](QRgb c, int r, int g, int b) {
      return std::abs(qRed(c) - r) <= 6 && std::abs(qGreen(c) - g) <= 6 && std::abs(qBlue(c) - b) <= 6;
    };
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        front += near(c, 150, 150, 150);
        back += near(c, 60, 160, 80);
      }
    if (front > 4 * back && front > 20) return kFront;
    if (back > 4 * front && back > 20) return kBack;
    return kNeither;
  }
  // The side the last image was drawn from: front along +z, back along -z (the viewing
  // direction of the matrix the projection used).
  static int ImageSide(CDlg& dlg) {
    const float z = dlg.loader.render.projection[8];
    return z == 1 ? kFront : z == -1 ? kBack : kNeither;
  }
  // The last image was drawn with the view's matrix.
  static bool Drawn(CDlg& dlg) {
    return std::equal(dlg.view.current.begin(), dlg.view.current.end(), dlg.loader.render.projection);
  }
  // The timer runs until the picture and the cube both show `side`, or a generous deadline.
  bool WaitShown(CDlg& dlg, int side) {
    return dlg_testing::TickUntil(&dlg, [&] { return ImageSide(dlg) == side && ShownFace(dlg) == side && Drawn(dlg); });
  }
  // A plain click in the middle of the cube, as the mouse gives it.
  static void ClickCube(CDlg& dlg) {
    CDiceCube& cube = dlg.interaction.diceCube;
    const platform::Rect r = cube.GetClientRect();
    const platform::Point centre{r.Width() / 2, r.Height() / 2};
    volmira::testing::Press(cube, centre);
    volmira::testing::Release(cube, centre);
  }
  std::string SettingsLine(const std::string& data, const std::string& key) {
    for (const std::string& line : side_files::ReadSideFileLines(GetPathWithoutExt(data) + ".ini"))
      if (line.rfind(key + " = ", 0) == 0) return line;
    return "";
  }
};

// Seen from the back after a click on the cube, closed, started again: as it was left; then
// another data set without settings of its own opens from the front, and the cube says so.
TEST_P(DlgOrientationTest, CubePictureAndSavedRotationAgreeAcrossARestartAndAnotherDataSet) {
  LanguageJa = GetParam();
  const std::string other = GetPathFolder(volume) + "/volume_756.raw";
  ASSERT_TRUE(std::filesystem::exists(other));
  ASSERT_FALSE(std::filesystem::exists(GetPathWithoutExt(other) + ".ini"));
  {
    CDlg dlg;
    Open(dlg);
    ASSERT_TRUE(WaitShown(dlg, kFront));
    ClickCube(dlg);  // seen from the other side: the back face and the mirrored picture
    ASSERT_TRUE(WaitShown(dlg, kBack));
    dlg.CloseOnce();
  }
  EXPECT_EQ(SettingsLine(volume, "Rotation"), "Rotation = -1.000 0.000 0.000 0.000 1.000 0.000 0.000 0.000 -1.000");
  EXPECT_EQ(SettingsLine(volume, "RotForDice"), "RotForDice = -1.000 0.000 0.000 0.000 1.000 0.000 0.000 0.000 -1.000");

  TimerTick = 0;  // a fresh start of the viewer
  CDlg dlg;
  Open(dlg);
  EXPECT_TRUE(WaitShown(dlg, kBack)) << "image " << ImageSide(dlg) << ", cube " << ShownFace(dlg);
  dlg.browser.OpenDataSet(other);  // as the browser opens it
  ASSERT_EQ(dlg.loader.data.dataPath, other);
  EXPECT_TRUE(WaitShown(dlg, kFront)) << "image " << ImageSide(dlg) << ", cube " << ShownFace(dlg);
  EXPECT_EQ(dlg.view.cube, dlg.view.current);
  dlg.CloseOnce();
  EXPECT_EQ(SettingsLine(other, "RotForDice"), "RotForDice = 1.000 0.000 0.000 0.000 1.000 0.000 0.000 0.000 1.000");
}

INSTANTIATE_TEST_SUITE_P(Languages, DlgOrientationTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param ? "Japanese" : "English"; });
