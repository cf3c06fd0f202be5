// quietra's dialog on the offscreen platform: the data check a new data set gets, and a run
// started from the START lamp as a user starts it, with its message line and viewer command.
#include "plugins/quietra/quietra_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "controls/clipboard_text.h"
#include "controls/process_values.h"
#include "controls/widget_notify.h"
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
    std::ofstream(data_, std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
    std::ofstream(store_.folder() + "/scan_797.mhd")
        << "DimSize = 8 5 4\nElementType = MET_USHORT\nqimVoxelSize = 0.125\n";
    CommandLine = "12345678|" + data_;
  }
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
    StopFlag = 0;
    unsetenv("LANG");
  }
  platform::ScopedSessionStore store_;
  std::string data_;
};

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

}  // namespace
}  // namespace volmira::quietra
