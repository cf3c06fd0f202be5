// The sequencer against the built viewer: the viewer runs as a user starts it (a program
// folder of the test's own with the sequencer in its plug-in folder, its own HOME and session
// store, offscreen) and the sequencer's dialog plays a script at it through the clipboard
// records, twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "controls/jpeg_file.h"
#include "controls/profile_access.h"
#include "controls/text_files.h"
#include "controls/widget_notify.h"
#include "platform/files_testing.h"
#include "platform/session_store.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/cadenzo/cadenzo_dialog.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"

namespace volmira::cadenzo {
namespace {

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::WaitForMs;

std::vector<uint8_t> Pixels(const fs::path& path, int& w, int& h) {
  if (ReadJpegHeader(path.string(), &w, &h, nullptr, 0) <= 0) return {};
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  if (ReadJpegFile(path.string(), p.data(), p.size(), true, 1) != 1) return {};
  return p;
}

class SequencerWithViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::remove_all(root_);
    program_ = root_ / "program";
    plugin_ = program_ / "plug-in" / "cadenzo";
    fs::create_directories(plugin_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program_ / "volmira");
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / "cadenzo" / "cadenzo", plugin_ / "cadenzo");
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
    ASSERT_TRUE(WaitForMs([&] { return ReadAll(program_ / "volmira.ini").find("AbnormalEnd=1") != std::string::npos; }, volmira::testing::kStateDeadlineMs));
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
  // Start, then the timer until the run has come back to idle.
  static bool Run(CDlg& d) {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.startLamp), kNotifyRelease);
    if (d.runner.state() != SeqState::Execute) return false;
    return WaitForMs([&] {
      // A tick waiting for the viewer pauses by itself; the others need not.
      d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
      return d.runner.state() == SeqState::Idle;
    }, volmira::testing::kStateDeadlineMs);
  }

  platform::ScopedTempFolder temp_{"cadenzo_e2e"};
  fs::path root_, program_, plugin_;
  pid_t viewer_ = -1;
};

TEST_F(SequencerWithViewer, AScriptDrivesTheViewerToItsCaptures) {
  const std::string data = (root_ / "data" / "scan_797.raw").string();
  WriteTextLines((plugin_ / "tour.seq").string(),
                 // The data set opens with the view it saved at its last close, so the
                 // script resets the view after the open: each run starts from the same view.
                 "// the sample set, then a turned view in a narrower window\nread data," + data +
                     "\ninit,all\nrotate,right,90,3\nwindow,800,400\ncapture,output,tour",
                 "");
  plugin::PrepareInstance(plugin_.string(), "cadenzo", (root_ / "docs").string(), plugin::PluginStart{},
                          [](const std::string&) { return true; });
  SaveProfileText("config", "CmbSeqData", "tour.seq");
  plugin::CommandLine = "99999999|" + data;  // the identity every viewer answers to
  plugin::TimerTicks = 0;
  CDlg dialog;
  ASSERT_TRUE(dialog.Create());
  for (int i = 0; i < 10; ++i) dialog.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_EQ(dialog.table.rowCount, 5);

  ASSERT_TRUE(Run(dialog));  // every command's end came back, or the run would still wait
  ASSERT_TRUE(Run(dialog));
  EXPECT_EQ(dialog.startLamp.state, 1);
  const fs::path first = program_ / "capture" / "tour.jpg", second = program_ / "capture" / "tour_1.jpg";
  int w = 0, h = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> a = Pixels(first, w, h), b = Pixels(second, w2, h2);
  ASSERT_FALSE(a.empty()) << ReadAll(root_ / "viewer.log");
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(w, w2);
  ASSERT_EQ(h, h2);
  int lit = 0, far = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    lit += a[i] + a[i + 1] + a[i + 2] > 60;
    for (size_t c = 0; c < 3; ++c) far += std::abs(a[i + c] - b[i + c]) > 24;
  }
  EXPECT_GT(lit, 100);  // the vessels are in the picture
  EXPECT_EQ(far, 0);    // and the second run shows the same
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace volmira::cadenzo
