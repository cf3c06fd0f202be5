// filvane's dialog on the offscreen platform: the data check on the first tick, START, the
// files beside the data and the command the viewer gets; the settings a close writes.
#include "plugins/filvane/filvane_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/process_values.h"
#include "controls/widget_notify.h"
#include "platform/profile.h"
#include "platform/window_registry.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/filvane/filvane_test_support.h"
#include "platform/message_box.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::filvane {
namespace {

namespace fs = std::filesystem;

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = store_.folder() + "/viewer/plug-in/filvane";
    fs::create_directories(program_);
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program_, "filvane", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    // A 3 × 3 × 10 bar at 1000 in a 30 × 30 × 14 volume; the trimming keeps x 2..8.
    std::vector<uint16_t> v(30 * 30 * 14, 0);
    for (int z = 2; z <= 11; ++z)
      for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) v[x + 30 * (y + 30 * z)] = 1000;
    data_ = data.WriteRaw("scan_797", v, 30, 30, 14);
    std::vector<uint8_t> trim(v.size(), 0);
    for (int z = 0; z < 14; ++z)
      for (int y = 0; y < 30; ++y)
        for (int x = 2; x <= 8; ++x) trim[x + 30 * (y + 30 * z)] = 1;
    RecordingReporter r;
    ASSERT_TRUE(WriteLabelFile(data.Path("scan_797.trim"), trim.data(), trim.size(), r));
    plugin::CommandLine = "12345678|" + data_;
  }
  void TearDown() override {
    plugin::CommandLine.clear();
    plugin::BusyFlag = 0;
    unsetenv("LANG");
  }
  static void Click(CDlg& d, platform::Window& w) {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&w),
                  kNotifyRelease);
  }
  platform::ScopedSessionStore store_;
  ThinTestData data;
  std::string program_, data_;
};

TEST_F(Dialog, FirstTickChecksAndStartWritesTheResult) {
  CDlg d;
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionE", ""), "Thinning vessels");
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionC", ""), "6");
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.GetWindowText(), "<filvane>");
  EXPECT_EQ(d.startLamp.state, 0);
  EXPECT_EQ(d.outSeg[4].state, 1);
  EXPECT_EQ(d.delSeg[2].state, 1);
  EXPECT_DOUBLE_EQ(d.threshold.value, 50);
  EXPECT_EQ(d.isolationSize.intValue, 5);

  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.startLamp.state, 1);
  EXPECT_EQ(d.sizeLine.caption, "30  30  14   ( 0.125mm )");
  EXPECT_EQ(d.boxLine.caption, "( 2  0  0 ) - ( 8  29  13 )");
  EXPECT_EQ(d.boxSizeLine.caption, "7  30  14  ( 23% )");
  EXPECT_EQ(d.info().level, 1000);
  EXPECT_EQ(d.levelLine.caption, "100% : 1000  ( 99.99 p-tile )");

  platform::PublishTopLevelWindow(0xFFFF0009u, "volmira");  // the viewer, as the link finds it
  // The data has no view settings; those of an older result must not stay beside the new one.
  ASSERT_FALSE(fs::exists(data.Path("scan_797.ini")));
  ThinTestData::WriteText(data.Path("scan_thin_797.ini"), "ZoomRatio=9\n");
  Click(d, d.outSeg[0]);
  Click(d, d.showByViewer);
  Click(d, d.startLamp);
  EXPECT_EQ(d.startLamp.state, 1);
  ASSERT_TRUE(d.lastRun.ok);
  EXPECT_EQ(GetClipboardText(),
            "@volmira|12345678|load data," + data.Path("scan_thin_797.raw"));
  EXPECT_EQ(fs::file_size(data.Path("scan_thin_797.raw")), 7u * 30 * 14 * 2);
  std::vector<uint8_t> seg(7 * 30 * 14);
  RecordingReporter r;
  ASSERT_TRUE(ReadLabelFile(data.Path("scan_thin_797.seg"), seg.data(), seg.size(), r));
  EXPECT_EQ(seg[2 + 7 * (4 + 30 * 6)], 1);  // segment "1", on the bar's axis
  EXPECT_EQ(d.messageLine.caption, "細線化データを出力しました.");  // [config] Language 1
  ASSERT_TRUE(fs::exists(data.Path("scan_thin_797.ini")));
  EXPECT_EQ(fs::file_size(data.Path("scan_thin_797.ini")), 0u);

  Click(d, d.closeLamp);
  EXPECT_EQ(platform::GetProfileString("config", "LedOutSeg", ""), "0");
  EXPECT_EQ(platform::GetProfileString("config", "LedDelSeg", ""), "2");
  EXPECT_EQ(platform::GetProfileString("config", "ShowByViewer", ""), "1");
}

// The data's header gone between the load and START: the result's header still gives the
// result's size, whether an older result's header stands beside it (its other lines kept) or
// none does.
TEST_F(Dialog, WithoutTheDatasHeaderTheResultsHeaderGetsTheResultsSize) {
  struct Case {
    const char* name;
    std::string older;  // the older result's header, "" for none
    std::string want;
  };
  const Case cases[] = {
      {"an older result's header", "ObjectType = Image\r\nDimSize = 30 30 14\r\nqimVoxelSize = 0.125\r\n",
       "ObjectType = Image\r\nDimSize = 7 30 14\r\nqimVoxelSize = 0.125\r\n"},
      {"no header", "", "DimSize = 7 30 14\r\n"},
  };
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  fs::remove(data.Path("scan_797.mhd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(d.startLamp.state, 1);
    fs::remove(data.Path("scan_thin_797.mhd"));
    if (!c.older.empty()) ThinTestData::WriteText(data.Path("scan_thin_797.mhd"), c.older);
    Click(d, d.startLamp);
    ASSERT_TRUE(d.lastRun.ok);
    EXPECT_EQ(ThinTestData::ReadText(data.Path("scan_thin_797.mhd")), c.want);
  }
}

// A 64 × 64 × 1 volume gives fewer samples than a ten-thousandth could count: its 100 % level
// is its brightest voxel, as sorvel's white level of the same volume, not the level of the
// data set before it.
TEST_F(Dialog, ASmallVolumesLevelIsItsBrightestVoxel) {
  std::vector<uint16_t> small(64 * 64, 200);
  small[100] = 30872;
  const std::string smallPath = data.WriteRaw("small_797", small, 64, 64, 1);
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.info().level, 1000);
  ASSERT_TRUE(SetClipboardText("@filvane|12345678|" + smallPath));  // the viewer's hand-over
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.dataPath, smallPath);
  EXPECT_EQ(d.levelLine.caption, "100% : 30872  ( 99.99 p-tile )");
}

// The folder's width decides between one line and two: a folder of fewer than 60 characters
// (and bytes) too wide for the middle line goes on two.
TEST_F(Dialog, AWideFolderOfFewCharactersTakesTwoLines) {
  if (plugin::CharacterCount(data.folder.path()) + 3 > 60) GTEST_SKIP() << "the temporary folder alone is as long";
  const std::string name(60 - plugin::CharacterCount(data.folder.path()) - 2, 'W');
  const std::string folder = data.Path(name);
  fs::create_directories(folder);
  fs::copy_file(data.Path("scan_797.mhd"), folder + "/scan_797.mhd");
  fs::copy_file(data_, folder + "/scan_797.raw");
  plugin::CommandLine = "12345678|" + folder + "/scan_797.raw";
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_LE(folder.size(), 60u);
  // Too wide for the line however long the temporary folder's name leaves the W's.
  ASSERT_FALSE(plugin::FitsOnLine(d.folderLines[1], folder)) << folder;
  EXPECT_EQ(d.folderLines[0].caption, data.folder.path());
  EXPECT_EQ(d.folderLines[1].caption, "");
  EXPECT_EQ(d.folderLines[2].caption, name);
}

TEST_F(Dialog, BadDataKeepsStartOff) {
  plugin::CommandLine = "12345678|" + data.Path("scan_797.mhd");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.startLamp.state, 0);
  EXPECT_EQ(d.messageLine.caption, "ERROR : Data is not \"raw\" nor \"kdz\".");
  Click(d, d.startLamp);  // off: nothing runs
  EXPECT_FALSE(d.lastRun.ok);
  EXPECT_FALSE(fs::exists(data.Path("scan_thin_797.raw")));
}

// A hand-over of a file that is gone says so on the message line, without a box that would
// hold the next hand-over.
TEST_F(Dialog, AHandOverOfAMissingFileKeepsStartOffAndTheNextOneIsTaken) {
  int boxes = 0;
  platform::MessageBoxResponder previous = platform::SetMessageBoxResponder(
      [&](const std::string&, const std::string&, unsigned) { return ++boxes, platform::kIdOk; });
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.startLamp.state, 1);
  ASSERT_TRUE(SetClipboardText("@filvane|12345678|" + data.Path("gone_797.raw")));
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.dataPath, data.Path("gone_797.raw"));
  EXPECT_EQ(d.startLamp.state, 0);
  EXPECT_EQ(d.messageLine.caption, "ERROR : No source data exists.");
  ASSERT_TRUE(SetClipboardText("@filvane|12345678|" + data_));
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.startLamp.state, 1);
  platform::SetMessageBoxResponder(previous);
  EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace volmira::filvane
