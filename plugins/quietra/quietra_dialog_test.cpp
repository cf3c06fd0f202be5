// quietra's dialog on the offscreen platform: the data check a new data set gets, and a run
// started from the START lamp as a user starts it, with its message line and viewer command,
// stopped by the same lamp, on signed data and on a data set without a size.
#include "plugins/quietra/quietra_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "controls/clipboard_text.h"
#include "controls/message_pump.h"
#include "controls/process_values.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::quietra {
namespace {

namespace fs = std::filesystem;
using namespace volmira::plugin;

struct TestDialog : QuietraDialog {
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }
  void Release(platform::Window& control) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control),
                kNotifyRelease);
  }
};

class Quietra : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = store_.folder() + "/viewer/plug-in/quietra";
    fs::create_directories(program);
    setenv("LANG", "en_US.UTF-8", 1);
    PrepareInstance(program, "quietra", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    data_ = store_.folder() + "/scan_797.raw";
    std::vector<uint16_t> volume(8 * 5 * 4, 300);
    volume[77] = 9000;
    WriteVolume(volume, "DimSize = 8 5 4\nElementType = MET_USHORT\nqimVoxelSize = 0.125\n");
    CommandLine = "12345678|" + data_;
  }
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
    StopFlag = 0;
    unsetenv("LANG");
  }
  void WriteVolume(const std::vector<uint16_t>& volume, const std::string& header) {
    std::ofstream(data_, std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
    std::ofstream(store_.folder() + "/scan_797.mhd") << header;
  }
  platform::ScopedSessionStore store_;
  std::string data_;
};

// Every pump is due: a run handles the queued messages at each slice.
uint64_t QuietraPumpClock() {
  static uint64_t now = 0;
  return now += 1000;
}

TEST_F(Quietra, ChecksTheDataSetAndRunsFromStart) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  EXPECT_EQ(dialog.messageLine.caption, "Reading completed");
  EXPECT_EQ(dialog.sizeLine.caption, "8  5  4   ( 0.125mm )");
  EXPECT_EQ(dialog.startLamp.state, 1);

  platform::PublishTopLevelWindow(0xFFFF0019u, "volmira");  // a viewer to send to
  dialog.Release(dialog.startLamp);
  EXPECT_FALSE(dialog.running());
  EXPECT_EQ(dialog.lastResult().outcome, MedianOutcome::Completed);
  EXPECT_TRUE(fs::exists(store_.folder() + "/scan_mf_797.raw"));
  EXPECT_EQ(dialog.messageLine.caption.rfind("Data output completed.", 0), 0u);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|update filer");
  EXPECT_EQ(dialog.startLamp.caption, "START");

  dialog.Release(dialog.highSpeedLamp);
  dialog.Release(dialog.startLamp);
  EXPECT_TRUE(fs::exists(store_.folder() + "/scan_hsmf_797.raw"));

  // An addressed text with an empty identity is taken off the clipboard and ignored.
  ASSERT_TRUE(ReplaceClipboardText("@quietra||" + store_.folder() + "/scan_797.mhd"));
  dialog.Tick();
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_EQ(dialog.dataPath, data_);

  // A folder wider than its line shows as its parent above its last component. The test's own
  // folder is as wide as the run's temporary folder makes it: on its line where it fits.
  const fs::path own = store_.folder();
  if (dialog.folderTop.caption.empty()) {
    EXPECT_EQ(dialog.folderMiddle.caption, own.string());
  } else {
    EXPECT_EQ(dialog.folderMiddle.caption, "");
    EXPECT_EQ(dialog.folderTop.caption, own.parent_path().string());
    EXPECT_EQ(dialog.folderBottom.caption, own.filename().string());
  }
  const std::string deep = store_.folder() + "/" + std::string(120, 'd');
  fs::create_directories(deep);
  fs::copy_file(data_, deep + "/scan_797.raw");
  dialog.dataPath = deep + "/scan_797.raw";
  EXPECT_TRUE(dialog.ShowDataInfo());
  EXPECT_EQ(dialog.folderMiddle.caption, "");
  EXPECT_EQ(dialog.folderTop.caption, store_.folder());
  EXPECT_EQ(dialog.folderBottom.caption, std::string(120, 'd'));

  // A kdz in capitals is taken; anything else is refused and START goes off.
  dialog.dataPath = store_.folder() + "/other.KDZ";
  std::ofstream(dialog.dataPath) << "x";
  EXPECT_TRUE(dialog.ShowDataInfo());
  dialog.dataPath = store_.folder() + "/slice.dcm";
  EXPECT_FALSE(dialog.ShowDataInfo());
  EXPECT_EQ(dialog.messageLine.caption, "Only RAW and KDZ are acceptable.");
  EXPECT_EQ(dialog.startLamp.state, 0);
  dialog.dataPath = store_.folder() + "/missing.raw";
  EXPECT_FALSE(dialog.ShowDataInfo());
  EXPECT_EQ(dialog.messageLine.caption, "No data");
  dialog.DestroyWindow();
}

// The data's header removed after the data arrived: the result's header still has its size.
TEST_F(Quietra, AResultWhoseDataLostItsHeaderKeepsItsSize) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  ASSERT_EQ(dialog.startLamp.state, 1);
  fs::remove(store_.folder() + "/scan_797.mhd");
  dialog.Release(dialog.startLamp);
  ASSERT_EQ(dialog.lastResult().outcome, MedianOutcome::Completed);
  std::ifstream in(store_.folder() + "/scan_mf_797.mhd");
  const std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(header.find("DimSize = 8 5 4"), std::string::npos) << header;
  EXPECT_NE(header.find("qimDescription2 = Median Filtered"), std::string::npos) << header;
}

TEST_F(Quietra, TheStartLampStopsARunAndLeavesNoOutput) {
  const PumpClock previous = SetPumpClock(&QuietraPumpClock);
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  // The user's second click on the lamp waits in the queue; the run's pump takes it.
  const platform::LParam at = 5 | 5 << 16;
  dialog.startLamp.PostMessage(platform::kWmLButtonDown, 0, at);
  dialog.startLamp.PostMessage(platform::kWmLButtonUp, 0, at);
  dialog.Release(dialog.startLamp);
  EXPECT_EQ(dialog.lastResult().outcome, MedianOutcome::Cancelled);
  EXPECT_EQ(dialog.messageLine.caption, "Cancelled");
  EXPECT_EQ(dialog.startLamp.caption, "START");
  EXPECT_FALSE(fs::exists(store_.folder() + "/scan_mf_797.raw"));
  EXPECT_FALSE(fs::exists(store_.folder() + "/scan_mf_797.mhd"));
  // The next START runs from the beginning.
  dialog.Release(dialog.startLamp);
  EXPECT_EQ(dialog.lastResult().outcome, MedianOutcome::Completed);
  SetPumpClock(previous);
  dialog.DestroyWindow();
}

// The user's right click on × during a run switches the language at once: the run goes on
// under the STOP caption and ends in the new language. A left click on × waits for the end.
TEST_F(Quietra, TheLanguageTogglesDuringARunAndACloseWaitsForItsEnd) {
  const PumpClock previous = SetPumpClock(&QuietraPumpClock);
  WriteVolume(std::vector<uint16_t>(8 * 5 * 12, 300),
              "DimSize = 8 5 12\nElementType = MET_USHORT\nqimVoxelSize = 0.125\n");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  const platform::LParam at = 5 | 5 << 16;
  for (uint32_t m : {platform::kWmRButtonDown, platform::kWmRButtonUp, platform::kWmLButtonDown,
                     platform::kWmLButtonUp})
    dialog.closeLamp.PostMessage(m, 0, at);
  dialog.Release(dialog.startLamp);
  EXPECT_EQ(dialog.lastResult().outcome, MedianOutcome::Completed);
  EXPECT_EQ(LanguageJa, 1);
  EXPECT_EQ(dialog.messageLine.caption.rfind("データ出力完了", 0), 0u) << dialog.messageLine.caption;
  EXPECT_EQ(dialog.startLamp.caption, "処理開始");
  // Not closed yet: closing writes the settings, the language among them.
  EXPECT_EQ(platform::GetProfileString("config", "Language", "none"), "none");
  SetPumpClock(previous);
  platform::ProcessPendingMessages();  // the close the run held back
  EXPECT_EQ(platform::GetProfileString("config", "Language", "none"), "1");
  dialog.DestroyWindow();
}

TEST_F(Quietra, SignedDataIsRankedSignedAndASizelessDataSetIsRefused) {
  // -3, 5, -1 along x in every slice: ranked as signed, the middle voxel's median is -1.
  std::vector<uint16_t> volume;
  for (int k = 0; k < 3; ++k)
    for (int16_t v : {-3, 5, -1}) volume.push_back(uint16_t(v));
  WriteVolume(volume, "DimSize = 3 1 3\nElementType = MET_SHORT\n");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  dialog.Release(dialog.startLamp);
  ASSERT_EQ(dialog.lastResult().outcome, MedianOutcome::Completed);
  std::vector<int16_t> out(volume.size());
  std::ifstream(dialog.lastResult().volumePath, std::ios::binary)
      .read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * 2));
  EXPECT_EQ(out[1], -1);

  // Without DimSize START is offered, and the run says why it cannot start.
  std::vector<std::string> shown;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return 1;
  });
  std::ofstream(store_.folder() + "/scan_797.mhd") << "ElementType = MET_USHORT\n";
  fs::remove(dialog.lastResult().volumePath);
  ASSERT_TRUE(dialog.ShowDataInfo());
  EXPECT_EQ(dialog.sizeLine.caption, "0  0  0   ( 0.000mm )");
  dialog.Release(dialog.startLamp);
  EXPECT_EQ(dialog.lastResult().outcome, MedianOutcome::Failed);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("The data size is unknown"), std::string::npos);
  EXPECT_EQ(dialog.messageLine.caption, "Not completed");
  EXPECT_FALSE(fs::exists(store_.folder() + "/scan_mf_797.raw"));
  platform::SetMessageBoxResponder({});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace volmira::quietra
