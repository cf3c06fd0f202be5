// The cutter's dialog driven as a user drives it: the data path of the command line loads on
// the first tick, the lamps follow the name checks, START writes the cut.
#include "plugins/cubrio/cubrio_dialog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/files_testing.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::cubrio {
namespace {

namespace fs = std::filesystem;

struct TestCutter : CDlg {
  void Notify(platform::Window& control, platform::LParam code) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control), code);
  }
  void Tick() { SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0); }
};

class CutterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = store_.folder() + "/viewer/plug-in/cubrio";
    fs::create_directories(program);
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program, "cubrio", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    data_ = store_.folder() + "/scan.raw";
    WriteBytes(data_, std::vector<uint8_t>(4 * 3 * 2 * 2, 7));
    WriteText(store_.folder() + "/scan.mhd", "DimSize = 4 3 2\r\nqimVoxelSize = 0.1\r\n");
    std::vector<uint8_t> labels(24, 0);
    labels[1 + 4 * 1] = 3;
    SilentReporter quiet;
    WriteLabelFile(store_.folder() + "/scan.trim", labels.data(), labels.size(), quiet);
    plugin::CommandLine = "12345678|" + data_;
  }
  void TearDown() override {
    plugin::CommandLine.clear();
    unsetenv("LANG");
  }
  platform::ScopedSessionStore store_;
  std::string data_;
};

// A hand-over with an empty identity or path is taken off the clipboard and dropped.
TEST_F(CutterDialog, AHandOverWithAnEmptyFieldIsDropped) {
  const std::string other = store_.folder() + "/other.raw";
  WriteBytes(other, std::vector<uint8_t>(4 * 3 * 2 * 2, 7));
  WriteText(store_.folder() + "/other.mhd", "DimSize = 4 3 2\r\n");
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Tick();
  ASSERT_EQ(dialog.dataLabel.caption, "scan.raw");
  for (const std::string& text : {"@cubrio||" + other, std::string("@cubrio|12345678|")}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(ReplaceClipboardText(text));
    dialog.Tick();
    EXPECT_EQ(GetClipboardText(), "");
    EXPECT_EQ(dialog.dataPath, data_);
    EXPECT_EQ(dialog.dataLabel.caption, "scan.raw");
  }
  dialog.DestroyWindow();
}

// A path too long for the dialog shows its folder and file name on two lines; a folder too
// long for its line keeps its end readable after an ellipsis, at the label's own width.
TEST_F(CutterDialog, AFolderTooLongForItsLineKeepsItsEnd) {
  std::string deep = store_.folder();
  for (int i = 1; i <= 6; ++i) deep += "/measurement_folder_0" + std::to_string(i);
  fs::create_directories(deep);
  for (const char* ext : {".raw", ".mhd", ".trim"}) fs::copy_file(store_.folder() + "/scan" + ext, deep + "/scan" + ext);
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Tick();
  ASSERT_TRUE(ReplaceClipboardText("@cubrio|12345678|" + deep + "/scan.raw"));
  dialog.Tick();
  EXPECT_EQ(dialog.pathLabel.caption, "");
  EXPECT_EQ(dialog.fileLabel.caption, "scan.raw");
  const std::string shown = dialog.folderLabel.caption, ellipsis = "\u2026";
  ASSERT_EQ(shown.rfind(ellipsis + "/", 0), 0u) << shown;
  const std::string end = shown.substr(ellipsis.size());
  EXPECT_EQ(deep.substr(deep.size() - end.size()), end);
  EXPECT_TRUE(plugin::FitsOnLine(dialog.folderLabel, shown)) << shown;
  dialog.DestroyWindow();
}

TEST_F(CutterDialog, LoadsNamesAndCuts) {
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;  // [config] Language defaults to Japanese
  dialog.Tick();
  EXPECT_EQ(dialog.dataLabel.caption, "scan.raw");
  EXPECT_EQ(dialog.sizeLabel.caption, "4  3  2   ( 0.100mm )");
  EXPECT_EQ(dialog.boxLabel.caption, "( 1  1  0 ) - ( 1  1  0 )");
  EXPECT_EQ(dialog.addedLabel.caption, "_01");  // AddNameType 1 by default
  EXPECT_EQ(dialog.startLamp.state, 1);
  EXPECT_EQ(dialog.bothLamp.state, 0);  // no partner

  // "None" names the data itself: refused.
  dialog.Notify(dialog.nameLamps[0], kNotifyRelease);
  EXPECT_EQ(dialog.startLamp.state, 0);
  EXPECT_EQ(dialog.messageLabel.caption,
            "Unable to write to the original data. Change the base name or additional name.");
  dialog.Notify(dialog.startLamp, kNotifyRelease);  // dark: nothing happens
  EXPECT_FALSE(FileExists(store_.folder() + "/scan_01.raw"));

  dialog.Notify(dialog.nameLamps[1], kNotifyRelease);
  EXPECT_EQ(dialog.nameLamps[0].state, 0);
  ASSERT_EQ(dialog.startLamp.state, 1);
  dialog.Notify(dialog.startLamp, kNotifyRelease);
  EXPECT_EQ(ReadBytes(store_.folder() + "/scan_01.raw"), std::vector<uint8_t>({7, 7}));
  EXPECT_TRUE(FileExists(store_.folder() + "/scan_01.mhd"));
  EXPECT_EQ(dialog.startLamp.state, 0);
  EXPECT_EQ(dialog.messageLabel.caption, "Output the volume of trimmed area.");

  // Without a .trim the user is told to trim first.
  fs::remove(store_.folder() + "/scan.trim");
  dialog.ShowDataInfo();
  EXPECT_EQ(dialog.dataLabel.caption,
            "　　　　　Perform trimming first, then execute this plug-in module.");
  EXPECT_EQ(dialog.startLamp.state, 0);
  EXPECT_EQ(dialog.messageLabel.caption, "");  // the last cut's message is no longer about this
  dialog.SendMessage(platform::kWmClose, 0, 0);
  EXPECT_EQ(platform::GetProfileString("config", "AddNameType", ""), "1");
}

// A data set without a trimming file, from the first tick: the refusal stands alone, red, with
// no "Loading trimming data." under it; the next data set's name is yellow again.
TEST_F(CutterDialog, ADataSetWithoutTrimmingIsRefusedAlone) {
  fs::remove(store_.folder() + "/scan.trim");
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  EXPECT_EQ(dialog.dataLabel.caption,
            "　　　　　Perform trimming first, then execute this plug-in module.");
  EXPECT_EQ(dialog.dataLabel.textColor, RgbColor(255, 100, 100));
  EXPECT_EQ(dialog.messageLabel.caption, "");
  EXPECT_EQ(dialog.startLamp.state, 0);
  std::vector<uint8_t> labels(24, 0);
  labels[5] = 1;
  SilentReporter quiet;
  WriteLabelFile(store_.folder() + "/scan.trim", labels.data(), labels.size(), quiet);
  dialog.ShowDataInfo();
  EXPECT_EQ(dialog.dataLabel.caption, "scan.raw");
  EXPECT_EQ(dialog.dataLabel.textColor, RgbColor(255, 255, 0));
  EXPECT_EQ(dialog.startLamp.state, 1);
  dialog.DestroyWindow();
}

// A disk with room for the cut but not for its header (the file-size limit of a child process,
// SIGXFSZ ignored, as a disk's end looks to a writer), and a header's place that is taken:
// each is said, and no cut is left without its header.
TEST_F(CutterDialog, ACutWithoutRoomForItsHeaderIsSaidAndNotLeft) {
  std::vector<std::string> shown;
  const platform::MessageBoxResponder previous = platform::SetMessageBoxResponder(
      [&](const std::string& text, const std::string&, unsigned) {
        shown.push_back(text);
        return platform::kIdOk;
      });
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  dialog.Notify(dialog.nameLamps[1], kNotifyRelease);
  ASSERT_EQ(dialog.startLamp.state, 1);
  const std::string raw = store_.folder() + "/scan_01.raw", mhd = store_.folder() + "/scan_01.mhd";
  const pid_t child = ::fork();
  if (child == 0) {
    dialog.ShowWindow(platform::kSwHide);  // no painting: the raster engine's threads stay behind
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, RLIM_INFINITY};  // the 4-byte cut fits, its header does not
    ::setrlimit(RLIMIT_FSIZE, &limit);
    dialog.Notify(dialog.startLamp, kNotifyRelease);
    ::_exit(shown.size() == 1 && shown[0].find("The MHD file cannot be written.\nThere is not enough free space on the disk.\n" + mhd) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(raw));
  EXPECT_FALSE(fs::exists(mhd));

  fs::create_directories(mhd + "/taken");
  dialog.Notify(dialog.startLamp, kNotifyRelease);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].find("The MHD file cannot be written.\n"), 0u) << shown[0];
  EXPECT_FALSE(fs::exists(raw));
  EXPECT_FALSE(platform::HoldsReplaceTemporary(store_.folder()));
  platform::SetMessageBoxResponder(previous);
  dialog.DestroyWindow();
}

TEST_F(CutterDialog, AHeaderLargerThanItsRawSizesNothing) {
  // Sizes of 10^13 and 10^8 voxels beside 48 bytes of raw: the size message, and neither the
  // mask nor the cut is sized by the header.
  std::vector<std::string> shown;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  TestCutter dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();  // the first load, of the sound header
  for (const char* sizes : {"100000 100000 1000", "1000 1000 100"}) {
    SCOPED_TRACE(sizes);
    WriteText(store_.folder() + "/scan.mhd", std::string("DimSize = ") + sizes + "\r\nqimVoxelSize = 0.1\r\n");
    shown.clear();
    dialog.ShowDataInfo();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("does not match"), std::string::npos) << shown[0];
    EXPECT_EQ(dialog.sizeLabel.caption, "");
    EXPECT_EQ(dialog.startLamp.state, 0);
    EXPECT_LE(dialog.source.mask.size(), 24u);  // at most the sound header's mask
  }
  dialog.SendMessage(platform::kWmClose, 0, 0);
  platform::SetMessageBoxResponder(previous);
}

}  // namespace
}  // namespace volmira::cubrio
