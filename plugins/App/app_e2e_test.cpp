// App and filvane against the built viewer: the viewer runs as a user starts it (a program
// folder of the test's own, its own HOME and session store, offscreen); filvane's START makes
// it open the thinning result ("load data"), and App's Extract and Thinning on that result
// make it reload and show the segments ("load segment|show segment,...|create mip"), which the
// viewer keeps in its [Seg] settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/widget_notify.h"
#include "platform/files_testing.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/App/app_dialog.h"
#include "plugins/filvane/filvane_dialog.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"

namespace volmira::app {
namespace {

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::WaitForMs;

// The viewer is a child process, while both plug-in dialogs run inside the test itself. They meet
// through the session folder, which carries the clipboard, so the test and the child must be given
// the same one.
class VesselProgramsWithViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::remove_all(root_);
    program_ = root_ / "program";
    fs::create_directories(program_ / "plug-in" / "App");
    fs::create_directories(program_ / "plug-in" / "filvane");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "session");
    // Replaces the mode instead of adding to it, so group and others lose whatever access the
    // umask had left them.
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    // The viewer keeps volmira.ini beside its program, so running a copy keeps its settings inside
    // the test's folder, where ViewerSetting reads them.
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program_ / "volmira");
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    // Has to follow setenv, so that this process takes up the new folder and not one it used
    // before.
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
    // This entry in the settings file is the sign that the viewer is up; no command goes out
    // before it.
    ASSERT_TRUE(WaitForMs([&] { return ReadAll(program_ / "volmira.ini").find("AbnormalEnd=1") != std::string::npos; }, volmira::testing::kStateDeadlineMs));
  }
  void TearDown() override {
    // viewer_ is -1 until Spawn has run, and kill with -1 would signal every process the user may
    // signal. The wait makes sure the viewer has ended before its folder is deleted.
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
  static void Click(platform::Window& dialog, platform::Window& w) {
    dialog.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&w), kNotifyRelease);
  }
  // The viewer has run the commands: its interpreter empties the clipboard.
  static bool Taken() {
    return WaitForMs([] { return GetClipboardText().empty(); }, volmira::testing::kStateDeadlineMs);
  }
  std::string ViewerSetting(const std::string& section, const std::string& key) {
    return platform::GetPrivateProfileString(section, key, "", (program_ / "volmira.ini").string());
  }

  platform::ScopedTempFolder temp_{"app_e2e"};
  fs::path root_, program_;
  pid_t viewer_ = -1;
};

TEST_F(VesselProgramsWithViewer, FilvaneOpensItsResultAndAppShowsTheSegments) {
  const std::string data = (root_ / "data" / "scan_797.raw").string();
  const std::string result = (root_ / "data" / "scan_thin_797.raw").string();
  {
    plugin::PrepareInstance((program_ / "plug-in" / "filvane").string(), "filvane", (root_ / "docs").string(),
                            plugin::PluginStart{}, [](const std::string&) { return true; });
    plugin::CommandLine = "99999999|" + data;
    // The shell counts ticks in a global, and a dialog loads its data on the first one, so the
    // count starts again for each dialog.
    plugin::TimerTicks = 0;
    filvane::CDlg thin;
    ASSERT_TRUE(thin.Create());
    thin.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    ASSERT_EQ(thin.startLamp.state, 1);
    // Set before START, since it decides that the run ends by telling the viewer to open the
    // result.
    thin.showByViewer.state = 1;
    Click(thin, thin.startLamp);
    ASSERT_TRUE(thin.lastRun.ok);
    EXPECT_EQ(thin.lastRun.command, "load data," + result);
    ASSERT_TRUE(Taken()) << ReadAll(root_ / "viewer.log");
    // Closed before App is prepared, because PrepareInstance, CommandLine and TimerTicks act on
    // state shared by the whole process.
    thin.DestroyWindow();
  }
  plugin::PrepareInstance((program_ / "plug-in" / "App").string(), "App", (root_ / "docs").string(),
                          plugin::PluginStart{}, [](const std::string&) { return true; });
  plugin::CommandLine = "99999999|" + result;
  plugin::TimerTicks = 0;
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_EQ(d.extract.state, 1);
  // Loading has already sent a show command. It must be taken first, or Extract's command would
  // replace it on the clipboard.
  ASSERT_TRUE(Taken());
  Click(d, d.extract);
  ASSERT_TRUE(Taken());
  // The clipboard empties after the first command; the settings follow.
  EXPECT_TRUE(WaitForMs([&] { return ViewerSetting("Seg", "Saturation") == "90"; }, volmira::testing::kStateDeadlineMs));
  Click(d, d.thinning);
  ASSERT_TRUE(Taken());
  // 100 is the second number in kShowSkeletonCommand, where kShowRegionCommand has 90, so the
  // value left by Extract cannot satisfy this wait.
  EXPECT_TRUE(WaitForMs([&] { return ViewerSetting("Seg", "Saturation") == "100"; }, volmira::testing::kStateDeadlineMs));
  // Written beside the data under its base name: scan_thin_797.raw gives scan_thin_797.seg.
  EXPECT_TRUE(fs::exists(root_ / "data" / "scan_thin_797.seg"));
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::app
