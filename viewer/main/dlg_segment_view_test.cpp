// The segments a plug-in writes and asks for reach the main dialog's picture: "load segment",
// "show segment" and "create mip" through the command link colour the labelled voxels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "platform/files_testing.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "tools/sample_data.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgSegmentViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp_.path();
    fs::remove_all(root);
    fs::create_directories(root / "program");
    dlg_testing::ResetViewerState(root / "program");
    sample_data::Options o;
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root / "data").string(), o, &error)) << error;
    data = (root / "data" / "scan_797.raw").string();
    previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void SegmentTicks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // Pixels of segment 2's colour (9, 1, 2 on the 0..9 scale at full colour level).
  static int SegmentTwoPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += qRed(p) == 255 && qGreen(p) == 28 && qBlue(p) == 56;
      }
    return n;
  }

  platform::ScopedTempFolder temp_{"dlgsegview"};
  fs::path root;
  std::string data;
  platform::MessageBoxResponder previous;
  platform::ScopedSessionStore store;
};

TEST_F(DlgSegmentViewTest, LoadShowAndCreateMipColourTheLabelledVoxels) {
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  SegmentTicks(dlg, 3);
  dlg.commandLink.RunPlainCommand("load data", data);
  SegmentTicks(dlg, 5);
  VolumeDataSet& d = dlg.loader.data;
  ASSERT_GT(d.voxelCount, 0u);
  EXPECT_EQ(SegmentTwoPixels(dlg.View()->SurfaceImage()), 0);

  // Every voxel in segment 2 (label bit 1), the file in its plain form.
  {
    std::ofstream seg(fs::path(data).replace_extension("seg"), std::ios::binary);
    const std::string labels(d.voxelCount, '\x02');
    seg.write(labels.data(), std::streamsize(labels.size()));
  }
  dlg.commandLink.RunPlainCommand("load segment", "");
  dlg.commandLink.RunPlainCommand("show segment", "02000600 100 0");
  dlg.commandLink.RunPlainCommand("create mip", "");
  SegmentTicks(dlg, 5);
  const ToneSettings s = dlg.CurrentToneSettings();
  EXPECT_TRUE(s.segmentView);
  // Units 2 and 6 were switched on; segment 6 holds no voxel, so the statistics put its lamp
  // out again.
  EXPECT_EQ(s.segmentLamps, 0x02);
  EXPECT_EQ(s.segmentColorLevel, 100);
  EXPECT_EQ(s.segmentGrey, 0);
  const QImage shown = dlg.View()->SurfaceImage();
  EXPECT_GT(SegmentTwoPixels(shown), shown.width() * shown.height() / 20);

  // "hide segment" gives the plain picture back.
  dlg.commandLink.RunPlainCommand("hide segment", "");
  dlg.commandLink.RunPlainCommand("create mip", "");
  SegmentTicks(dlg, 5);
  EXPECT_EQ(SegmentTwoPixels(dlg.View()->SurfaceImage()), 0);
  dlg.DestroyWindow();
}

}  // namespace
