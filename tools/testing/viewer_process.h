// A running viewer for a plug-in's end-to-end test: the built viewer copied into a program
// folder of the test's own and started as a user starts it (its own HOME and session store,
// offscreen), with the sample pair in <root>/data. The test's process shares the session
// store, so a plug-in dialog created in the test talks to the viewer through the clipboard
// exactly as a plug-in process does. Views are captured with the sender tool's sequencer
// record, which waits until the viewer reports the capture done.
//
// PluginWithViewer is the fixture of such a test: the viewer started before it and stopped
// after it, and the plug-in prepared as its process would be, addressed to that viewer. The
// test binary needs the viewer and the sender built first (add_dependencies with
// volmira_viewer and volmira_send) and links sample_data and plugin_shell.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "platform/files_testing.h"
#include "platform/session_store.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugin_shell/plugin_state.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"

namespace volmira::testing {

class ViewerProcess {
 public:
  ViewerProcess() = default;
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;
  ~ViewerProcess() { Stop(); }

  // Prepares `root` (emptied first) and starts the viewer; false with the reason in *error.
  bool Start(const std::filesystem::path& root, std::string* error) {
    if (!Prepare(root, error)) return false;
    pid_ = Spawn({(program() / "volmira").string()}, Environment({"QT_QPA_PLATFORM=offscreen"}), root_ / "viewer.log");
    const bool up = pid_ > 0 && WaitForMs([&] {
      return ReadAll(program() / "volmira.ini").find("AbnormalEnd=1") != std::string::npos;
    }, kStateDeadlineMs);
    if (!up && error) *error = "the viewer did not start:\n" + Log();
    return up;
  }

  // Everything Start does but starting the viewer: the program folder with the viewer in it,
  // the home, settings and session folders (this process joins the session) and the sample
  // pair. A test that stands in for the viewer publishes the window "volmira" itself.
  bool Prepare(const std::filesystem::path& root, std::string* error) {
    namespace fs = std::filesystem;
    root_ = root;
    fs::remove_all(root_);
    fs::create_directories(program());
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program() / "volmira");
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    platform::ResetSessionFolder();
    sample_data::Options o;
    o.writeKdz = false;
    o.writeAcquisition = false;
    if (!sample_data::WriteSampleData((root_ / "data").string(), o, error)) return false;
    env_ = {"HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "home").string(),
            "VOLMIRA_SESSION_DIR=" + (root_ / "session").string(), "ASAN_OPTIONS=detect_leaks=0",
            "LANG=C.UTF-8", "VOLMIRA_MESSAGE_BOX_ANSWER=1"};
    return true;
  }

  // The environment of a program of this session (the viewer, a plug-in) plus `extra`.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = env_;
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_);
      pid_ = -1;
    }
    if (root_.empty()) return;
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    std::filesystem::remove_all(root_);
    root_.clear();
  }

  std::filesystem::path program() const { return root_ / "program"; }
  std::string DataFile(const std::string& name) const { return (root_ / "data" / name).string(); }
  std::string Log() const { return ReadAll(root_ / "viewer.log"); }

  // The viewer has run every command of the text on the clipboard when it has emptied it.
  static bool Consumed() { return WaitForMs([] { return GetClipboardText().empty(); }, kStateDeadlineMs); }

  // The view as the viewer captures it (capture/<name>.jpg): 4 bytes a pixel, top row first.
  std::vector<uint8_t> CaptureView(const std::string& name, int& width, int& height) {
    namespace fs = std::filesystem;
    const fs::path sent = root_ / "send.out";
    const pid_t sender = Spawn({(fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send").string(),
                                "seq", "@volmira|99999999|seq capture,output," + name, "20000"},
                               Environment({"QT_QPA_PLATFORM=offscreen"}), sent);
    if (sender <= 0 || WaitExit(sender) != 0) return {};
    const std::string path = (program() / "capture" / (name + ".jpg")).string();
    if (ReadJpegHeader(path, &width, &height, nullptr, 0) <= 0) return {};
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (ReadJpegFile(path, pixels.data(), pixels.size(), true, 1) != 1) return {};
    return pixels;
  }

 private:
  std::filesystem::path root_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
};

// Pixels of a capture (4 bytes a pixel) brighter than the dark background.
inline int LitPixels(const std::vector<uint8_t>& p) {
  int lit = 0;
  for (size_t i = 0; i + 3 < p.size(); i += 4) lit += p[i] + p[i + 1] + p[i + 2] > 60;
  return lit;
}

// Pixels that differ clearly between two captures of one size (JPEG noise aside).
inline int ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int changed = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    changed += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 72;
  return changed;
}

class PluginWithViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    ASSERT_TRUE(viewer_.Start(std::filesystem::path(temp_.path()) / name, &error)) << error;
  }
  void TearDown() override {
    plugin::CommandLine.clear();
    plugin::TimerTicks = 0;
    viewer_.Stop();
  }
  // The plug-in `name` in the viewer's plug-in folder, started by the viewer on `dataPath`.
  void PreparePlugin(const std::string& name, const std::string& dataPath) {
    const std::filesystem::path folder = viewer_.program() / "plug-in" / name;
    std::filesystem::create_directories(folder);
    plugin::PrepareInstance(folder.string(), name, (viewer_.program() / "docs").string(), plugin::PluginStart{},
                            [](const std::string&) { return true; });
    plugin::CommandLine = "99999999|" + dataPath;  // the identity every viewer answers to
    plugin::TimerTicks = 0;
  }
  // The dialog created and the data set opened in the viewer: the view's capture `name`.
  std::vector<uint8_t> OpenInViewer(plugin::PluginDialog& dialog, const std::string& dataPath,
                                    const std::string& name, int& width, int& height) {
    if (!dialog.Create() || !dialog.SendViewerCommand("load data," + dataPath) || !ViewerProcess::Consumed())
      return {};
    return viewer_.CaptureView(name, width, height);
  }
  platform::ScopedTempFolder temp_{"with_viewer"};
  ViewerProcess viewer_;
};

}  // namespace volmira::testing
