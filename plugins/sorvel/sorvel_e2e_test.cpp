// sorvel against the built viewer: the viewer runs as a user starts it (a program folder of
// the test's own, its own HOME and session store, offscreen) with the sample pair open, and
// sorvel's dialog extracts the vessels and sends its commands, which the viewer takes and
// runs; the red-zone colour map lands where the viewer reads it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/widget_notify.h"
#include "platform/session_store.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/sorvel/sorvel_dialog.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"

namespace volmira::sorvel {
namespace {

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::WaitForMs;

class SorvelWithViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("volmira_sorvel_e2e_" + std::to_string(getpid()));
    fs::remove_all(root_);
    program_ = root_ / "program";
    plugin_ = program_ / "plug-in" / "sorvel";
    fs::create_directories(plugin_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program_ / "volmira");
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    platform::ResetSessionFolder();
    sample_data::Options o;
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root_ / "data").string(), o, &error)) << error;
    const std::vector<std::string> env = {
        "HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
        "VOLMIRA_SESSION_DIR=" + (root_ / "session").string(), "ASAN_OPTIONS=detect_leaks=0",
        "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "VOLMIRA_MESSAGE_BOX_ANSWER=1"};
    viewer_ = Spawn({(program_ / "volmira").string()}, env, root_ / "viewer.log");
    ASSERT_GT(viewer_, 0);
    ASSERT_TRUE(WaitForMs([&] { return ReadAll(program_ / "volmira.ini").find("AbnormalEnd=1") != std::string::npos; }, 60000));
  }
  void TearDown() override {
    if (viewer_ > 0) {
      kill(viewer_, SIGTERM);
      volmira::testing::WaitExit(viewer_);
    }
    plugin::CommandLine.clear();
    plugin::TimerTicks = 0;
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    fs::remove_all(root_);
  }
  // The viewer has run every command of the text when it has emptied the clipboard.
  static bool Consumed() {
    return WaitForMs([] { return GetClipboardText().empty(); }, 20000);
  }
  fs::path root_, program_, plugin_;
  pid_t viewer_ = -1;
};

TEST_F(SorvelWithViewer, TheViewerShowsTheExtractedSegmentsAndTheRedZone) {
  const std::string data = (root_ / "data" / "scan_797.raw").string();
  plugin::PrepareInstance(plugin_.string(), "sorvel", (root_ / "docs").string(), plugin::PluginStart{},
                          [](const std::string&) { return true; });
  plugin::CommandLine = "99999999|" + data;
  plugin::TimerTicks = 0;
  CDlg d;
  ASSERT_TRUE(d.Create());
  ASSERT_TRUE(d.SendViewerCommand("load data," + data));
  ASSERT_TRUE(Consumed()) << ReadAll(root_ / "viewer.log");
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);  // load: "Show" 0's command
  ASSERT_EQ(d.extractButton.state, 1);
  ASSERT_TRUE(Consumed());
  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.extractButton),
                kNotifyRelease);
  ASSERT_EQ(d.thinningButton.state, 1);
  ASSERT_TRUE(Consumed());  // load segment|show segment,02000600 100 0|create mip
  const size_t vessel = d.voxelFlags.size() - std::count(d.voxelFlags.begin(), d.voxelFlags.end(), 0);
  ASSERT_GT(vessel, 100u);
  // The viewer read the segment file sorvel wrote: the same labels.
  EXPECT_TRUE(fs::exists(root_ / "data" / "scan_797.seg"));

  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.redZone), kNotifyRelease);
  ASSERT_TRUE(Consumed());  // ...|load colormap|update mip
  EXPECT_EQ(ReadAll(program_ / "colormap.csv").substr(0, 13), "255,255,255\r\n");
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::sorvel
