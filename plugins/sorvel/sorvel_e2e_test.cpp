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
#include "controls/jpeg_file.h"
#include "controls/widget_notify.h"
#include "platform/files_testing.h"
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
    root_ = temp_.path();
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
    env_ = {
        "HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
        "VOLMIRA_SESSION_DIR=" + (root_ / "session").string(), "ASAN_OPTIONS=detect_leaks=0",
        "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "VOLMIRA_MESSAGE_BOX_ANSWER=1"};
    viewer_ = Spawn({(program_ / "volmira").string()}, env_, root_ / "viewer.log");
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
  // The viewer has run every command of the text when it has emptied the clipboard.
  static bool Consumed() {
    return WaitForMs([] { return GetClipboardText().empty(); }, volmira::testing::kStateDeadlineMs);
  }
  // The viewer's picture as its sequencer's capture writes it (BGRA, rows top first).
  std::vector<uint8_t> ViewerCapture(const std::string& name) {
    const fs::path sender = fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send";
    const pid_t pid = Spawn({sender.string(), "seq", "@volmira|99999999|seq capture,output," + name, "20000"}, env_,
                            root_ / "send.out");
    EXPECT_EQ(volmira::testing::WaitExit(pid), 0);
    const std::string path = (program_ / "capture" / (name + ".jpg")).string();
    int w = 0, h = 0;
    if (ReadJpegHeader(path, &w, &h, nullptr, 0) <= 0) return {};
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    if (ReadJpegFile(path, pixels.data(), pixels.size(), true, 1) != 1) return {};
    return pixels;
  }
  static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (size_t c = 0; c < 3; ++c) n += std::abs(a[i + c] - b[i + c]) > 24;
    return n;
  }
  platform::ScopedTempFolder temp_{"sorvel_e2e"};
  fs::path root_, program_, plugin_;
  std::vector<std::string> env_;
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
  const std::vector<uint8_t> plain = ViewerCapture("plain");
  ASSERT_FALSE(plain.empty());
  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.extractButton),
                kNotifyRelease);
  ASSERT_EQ(d.thinningButton.state, 1);
  ASSERT_TRUE(Consumed());  // load segment|show segment,02000600 100 0|create mip
  const size_t vessel = d.voxelFlags.size() - std::count(d.voxelFlags.begin(), d.voxelFlags.end(), 0);
  ASSERT_GT(vessel, 100u);
  // The viewer read the segment file sorvel wrote: the same labels.
  EXPECT_TRUE(fs::exists(root_ / "data" / "scan_797.seg"));
  // ...and shows them: the picture is no longer the plain projection.
  const std::vector<uint8_t> segments = ViewerCapture("segments");
  EXPECT_GT(Differing(plain, segments), 1000) << ReadAll(root_ / "viewer.log") << ReadAll(program_ / "volmira.ini");

  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.redZone), kNotifyRelease);
  ASSERT_TRUE(Consumed());  // ...|load colormap|update mip
  EXPECT_EQ(ReadAll(program_ / "colormap.csv").substr(0, 13), "255,255,255\r\n");
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::sorvel
