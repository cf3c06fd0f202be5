// App's dialog on the offscreen platform, driven as a user drives it: the first tick loads
// the data set, Extract and Thinning write the segment file and tell the viewer to show it,
// Save and Load keep the skeleton, Capture writes the dialog itself as a JPEG.
#include "plugins/App/app_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "controls/process_values.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/run_watch_testing.h"
#include "plugins/filvane/filvane_test_support.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::app {
namespace {

namespace fs = std::filesystem;

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = store_.folder() + "/viewer/plug-in/App";
    fs::create_directories(program_);
    fs::create_directories(store_.folder() + "/viewer/capture");
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program_, "App", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    // A 5 × 5 × 16 bar at 2000 in a 48 × 40 × 18 volume; the rest 0 to 99.
    std::vector<uint16_t> v(48 * 40 * 18);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i % 100);
    for (int z = 1; z <= 16; ++z)
      for (int y = 10; y <= 14; ++y)
        for (int x = 20; x <= 24; ++x) v[x + 48 * (y + 40 * z)] = 2000;
    data_ = data.WriteRaw("scan", v, 48, 40, 18, "MET_USHORT");
    plugin::CommandLine = "12345678|" + data_;
    platform::PublishTopLevelWindow(0xFFFF0009u, "volmira");
  }
  void TearDown() override {
    plugin::CommandLine.clear();
    plugin::BusyFlag = 0;
    plugin::TimerTicks = 0;
    unsetenv("LANG");
  }
  static void Click(CDlg& d, platform::Window& w) {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&w),
                  kNotifyRelease);
  }
  platform::ScopedSessionStore store_;
  filvane::ThinTestData data;
  std::string program_, data_;
};

TEST_F(Dialog, ExtractThinSaveLoadAndCapture) {
  CDlg d;
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionE", ""), "Vascular density");
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionC", ""), "2");
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.GetWindowText(), "<App>");
  EXPECT_EQ(d.extract.state, 0);
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.sizeLine.caption, "48  40  18   ( 0.125mm )");
  EXPECT_EQ(d.data.whiteLevel, 2000);
  EXPECT_EQ(d.whiteLine.caption, "2000");
  EXPECT_EQ(d.lowCut.GetWindowText(), "1000");  // Threshold 50 %
  EXPECT_EQ(d.extract.state, 1);
  EXPECT_EQ(d.loadThin.state, 0);  // no skeleton file yet
  EXPECT_EQ(d.showPlain.state, 1);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kShowPlainCommand);

  Click(d, d.thinning);  // not lit yet: nothing
  EXPECT_FALSE(fs::exists(data.Path("scan.seg")));
  Click(d, d.extract);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load segment|show segment,10000000 90 0|create mip");
  EXPECT_EQ(d.showRegion.state, 1);
  EXPECT_EQ(d.showPlain.state, 0);
  EXPECT_EQ(d.thinning.state, 1);

  Click(d, d.thinning);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load segment|show segment,00000070 100 0|create mip");
  EXPECT_EQ(d.showSkeleton.state, 1);
  EXPECT_EQ(d.saveThin.state, 1);
  EXPECT_EQ(d.capture.state, 1);
  ASSERT_FALSE(d.data.points.empty());
  std::vector<uint8_t> seg(48 * 40 * 18);
  RecordingReporter r;
  ASSERT_TRUE(ReadLabelFile(data.Path("scan.seg"), seg.data(), seg.size(), r));
  EXPECT_EQ(seg[20 + 48 * (10 + 40 * 1)], 0x01);
  EXPECT_EQ(seg[0], 0x00);
  int kept = 0;
  for (uint8_t b : seg) kept += b == 0x41;
  EXPECT_EQ(size_t(kept), d.data.points.size());
  // The map at R = 50 counts every point near the axis; fewer than 26 of them stay black.
  EXPECT_EQ(size_t(d.maps.count[12 * 48 + 22]), d.data.points.size());
  EXPECT_LT(d.data.points.size(), 26u);
  EXPECT_EQ(d.maps.colours[12 * 48 + 22], 0u);

  Click(d, d.saveThin);
  EXPECT_EQ(d.saveThin.state, 0);
  EXPECT_TRUE(fs::exists(data.Path("scan.thin")));
  Click(d, d.loadThin);  // still off: Save does not light Load
  Click(d, d.showRegion);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kShowRegionCommand);

  Click(d, d.capture);
  ASSERT_FALSE(d.lastCapture.empty());
  EXPECT_EQ(fs::path(d.lastCapture).parent_path(), fs::path(store_.folder() + "/viewer/capture"));
  int w = 0, h = 0;
  ASSERT_EQ(ReadJpegHeader(d.lastCapture, &w, &h, nullptr, 0), 3);
  const platform::Rect client = d.GetClientRect();
  EXPECT_EQ(w, client.Width() - 12);
  EXPECT_EQ(h, client.Height() - 12);

  Click(d, d.closeLamp);
  EXPECT_EQ(platform::GetProfileString("config", "EdtThres0", ""), "1000");
  EXPECT_EQ(platform::GetProfileString("config", "SatColor", ""), "50 100");
}

// The bar beside the low-cut value moves with the slices read and is back at 0 at the end.
TEST_F(Dialog, ExtractMovesItsProgressBar) {
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  double furthest = 0;
  ASSERT_TRUE(plugin::WatchRun([&] { furthest = std::max(furthest, d.progress.position[0]); },
                               [&] { Click(d, d.extract); }));
  EXPECT_GE(furthest, 0.5);
  EXPECT_EQ(d.progress.position[0], 0);
  EXPECT_EQ(d.progress.barColor, RgbColor(255, 255, 128));  // light yellow
  d.DestroyWindow();
}

TEST_F(Dialog, LoadReadsTheSkeletonFileAndCircleShowsTheRing) {
  {
    // A skeleton file written before: one column at (24, 20).
    std::vector<uint8_t> thin(48 * 40 * 18, 0);
    for (int z = 0; z < 18; ++z) thin[24 + 48 * (20 + 40 * z)] = 1;
    RecordingReporter r;
    ASSERT_TRUE(WriteLabelFile(data.Path("scan.thin"), thin.data(), thin.size(), r));
  }
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.loadThin.state, 1);
  Click(d, d.loadThin);
  EXPECT_EQ(d.loadThin.state, 0);
  EXPECT_EQ(d.data.points.size(), 18u);
  EXPECT_EQ(d.maps.count[20 * 48 + 24], 18);
  Click(d, d.circle);
  EXPECT_EQ(d.circle.state, 1);
  EXPECT_TRUE(d.maps.sectors);
}

TEST_F(Dialog, AHeaderLargerThanItsRawSizesNothing) {
  // 10^13 voxels named beside a raw of 48 x 40 x 18: the size message, no flags made for them.
  filvane::ThinTestData::WriteText(fs::path(data_).replace_extension("mhd").string(),
                                   "DimSize = 100000 100000 1000\r\nElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\n");
  std::vector<std::string> shown;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  CDlg d;
  ASSERT_TRUE(d.Create());
  LanguageJa = 0;
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("does not match"), std::string::npos) << shown[0];
  EXPECT_EQ(d.data.voxels(), 0u);
  EXPECT_TRUE(d.data.flags.empty());
  platform::SetMessageBoxResponder(previous);
}

// The viewer hands over a file that is gone: "File open error", and the next hand-over, made
// while that box is up, is taken.
TEST_F(Dialog, AHandOverOfAMissingFileSaysSoAndHoldsNoLaterOne) {
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  const std::string gone = fs::path(data_).replace_filename("gone.raw").string();
  std::vector<std::string> shown;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    if (shown.size() == 1) {
      EXPECT_TRUE(SetClipboardText("@App|12345678|" + data_));
      d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    }
    return platform::kIdOk;
  });
  ASSERT_TRUE(SetClipboardText("@App|12345678|" + gone));
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  platform::SetMessageBoxResponder(previous);
  EXPECT_EQ(shown, std::vector<std::string>{"File open error"});
  EXPECT_EQ(d.dataPath, data_);
  EXPECT_EQ(d.sizeLine.caption, "48  40  18   ( 0.125mm )");
  d.DestroyWindow();
}

// The viewer hands over a file that is gone or no data set: it is said, and the data set shown
// stays, with nothing left to run on the path.
TEST_F(Dialog, AHandOverOfAFileThatIsNoDataSetIsSaidAndTheShownOneStays) {
  const std::string notes = fs::path(data_).replace_filename("notes.txt").string();
  const std::string sizeless = fs::path(data_).replace_filename("sizeless.raw").string();
  const std::string header = fs::path(data_).replace_extension("mhd").string();
  filvane::ThinTestData::WriteText(notes, "not a volume\n");
  filvane::ThinTestData::WriteText(sizeless, "0123456789");
  filvane::ThinTestData::WriteText(fs::path(sizeless).replace_extension("mhd").string(), "ElementType = MET_USHORT\r\n");
  const struct {
    std::string path, said;
  } cases[] = {{notes, "ERROR : The mhd header file is not found.\n" + notes},
               {sizeless, "ERROR : No \"DimSize\" in the header file.\n" + sizeless},
               {fs::path(data_).replace_filename("gone.raw").string(), "File open error"},
               // The viewer's MetaImage data set hands over its header: read as raw, it is not
               // the volume the header names.
               {header, FormatText("The data file's size (%d bytes) does not match its header's 48 x 40 x 18.\n",
                                   int(fs::file_size(header))) + header}};
  for (const auto& c : cases) {
    plugin::TimerTicks = 0;  // each dialog's first tick loads
    CDlg d;
    ASSERT_TRUE(d.Create());
    LanguageJa = 0;
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    ASSERT_EQ(d.extract.state, 1);
    std::vector<std::string> shown;
    auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
      shown.push_back(text);
      return platform::kIdOk;
    });
    ASSERT_TRUE(SetClipboardText("@App|12345678|" + c.path));
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    platform::SetMessageBoxResponder(previous);
    EXPECT_EQ(shown, std::vector<std::string>{c.said});
    EXPECT_EQ(d.dataName.caption, "scan.raw") << c.path;
    EXPECT_EQ(d.sizeLine.caption, "48  40  18   ( 0.125mm )") << c.path;
    EXPECT_EQ(d.data.voxels(), 48u * 40 * 18) << c.path;
    EXPECT_EQ(d.extract.state, 0) << c.path;
    d.DestroyWindow();
  }
}

// Shift+× (the lamp reports it as a right release) detaches: the viewer no longer finds the
// window, and the title turns grey while the head line keeps its colour.
TEST_F(Dialog, DetachingGreysTheTitle) {
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  const ColorRef head = d.titleLabel.textColor;
  ASSERT_NE(d.title.textColor, 0x8C8C8Cu);
  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.closeLamp),
                kNotifyRightRelease);
  EXPECT_TRUE(d.leftLink());
  EXPECT_EQ(d.GetWindowText(), "");
  EXPECT_EQ(d.title.textColor, 0x8C8C8Cu);
  EXPECT_EQ(d.titleLabel.textColor, head);
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::app
