// annulo's dialog on the offscreen platform, driven as a user drives it: a data set with one
// .user point, Save, NoComp and CSV, and a header without a voxel size.
#include "plugins/annulo/annulo_dialog.h"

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

namespace volmira::annulo {
namespace {

namespace fs = std::filesystem;
using namespace volmira::plugin;

struct TestDialog : AnnuloDialog {
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }
  void Release(platform::Window& control) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control),
                kNotifyRelease);
  }
};

class Annulo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = store_.folder() + "/viewer/plug-in/annulo";
    fs::create_directories(program);
    setenv("LANG", "en_US.UTF-8", 1);
    PrepareInstance(program, "annulo", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    base_ = store_.folder() + "/scan_797";
    std::vector<uint16_t> volume(40 * 30 * 2, 50);
    std::ofstream(base_ + ".raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
    std::ofstream(base_ + ".user") << "0020 0015 0001 00 00\n";
    CommandLine = "12345678|" + base_ + ".raw";
  }
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
    unsetenv("LANG");
  }
  void WriteHeader(const std::string& voxelLine) {
    std::ofstream(base_ + ".mhd") << "DimSize = 40 30 2\nElementType = MET_USHORT\n" << voxelLine;
  }
  platform::ScopedSessionStore store_;
  std::string base_;
};

TEST_F(Annulo, SavesTheRingAndTellsTheViewer) {
  WriteHeader("qimvoxelsize = 0.5\n");  // the key in any case
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  EXPECT_EQ(dialog.areaLine.caption, "0.0 mm × 0.0 mm   ( 0.2 mm² )");
  ASSERT_EQ(dialog.saveLamp.state, 1);
  EXPECT_EQ(dialog.noCompLamp.state, 0);
  EXPECT_EQ(dialog.diameterLine.caption, "D = 16.0 mm");

  platform::PublishTopLevelWindow(0xFFFF0029u, "volmira");
  dialog.Release(dialog.holeLamps[kHoleNone]);
  dialog.Release(dialog.saveLamp);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load trim|create mip");
  ASSERT_TRUE(fs::exists(base_ + ".trim"));
  EXPECT_EQ(dialog.diameters[kHoleMinD].caption, "1.0");
  EXPECT_EQ(dialog.noCompLamp.state, 1);
  dialog.Release(dialog.noCompLamp);
  dialog.Release(dialog.csvLamp);
  EXPECT_EQ(fs::file_size(base_ + ".trim2"), 40u * 30 * 2);
  EXPECT_TRUE(fs::exists(base_ + ".trim2.csv"));

  // The .trim now holds the ring: a new load reads it and darkens the options.
  dialog.ShowDataInfo();
  EXPECT_EQ(dialog.noCompLamp.state, 0);
  EXPECT_EQ(dialog.saveLamp.state, 1);
  dialog.DestroyWindow();
}

TEST_F(Annulo, AHeaderWithoutVoxelSizeIsRefused) {
  WriteHeader("");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  EXPECT_EQ(dialog.areaLine.caption, "The header has no qimVoxelSize.");
  EXPECT_EQ(dialog.saveLamp.state, 0);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace volmira::annulo
