// The viewer as a user has it on a desktop: the built viewer in a program folder of the test's
// own (its home, settings and session, the sample pair in <root>/viewer/data), on a virtual
// screen with a window manager (virtual_screen.h), driven by the pointer and the keyboard
// through the X server. A fixture for tests of what happens between the viewer's windows:
// which one is on top, what a key or a click does to which window, what a click does while a
// run holds the program.
//
// A test starts the screen (at the resolution it needs), then the viewer with the settings it
// needs, clicks at the main window's and the panels' controls by their places in the client
// areas, and waits for what it checks: a window mapped or gone, the stacking order, a lamp's
// look, a file the viewer wrote. Nothing waits a fixed time.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "platform/profile.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/viewer_process.h"
#include "tools/testing/virtual_screen.h"

namespace volmira::testing {

// Places of the main window's lamps in its client area, at 96 dpi in the default layout.
struct MainLamp {
  int x, y;
};
inline constexpr MainLamp kInfoLamp{783, 25};
inline constexpr MainLamp kCloseLamp{848, 25};
inline constexpr MainLamp kOptionsLamp{792, 53};
inline constexpr MainLamp kPreferencesLamp{839, 53};
inline constexpr MainLamp kMaskLamp{496, 33};
inline constexpr MainLamp kAnnotationLamp{592, 61};
inline constexpr MainLamp kViewSpot{433, 600};

// The panels' places on the screen, apart from each other and from the main window (at 96
// dpi): settings lines for the section of a 1920 x 1200 screen.
inline const char* const kPanelPlaces =
    "[(0,0)-(1920,1200)]\r\nOpt=1000 40\r\nPrf=1400 40\r\nMask=1000 600\r\nTrk=1450 600\r\nTrc=1450 600\r\n"
    "SegInfo=100 700\r\n";

class DesktopViewer : public ::testing::Test {
 public:
  void SetUp() override {
    if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
    root_ = TestFolder("volmira_desktop_");
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    if (pid_ > 0) EndAndWait(pid_, 30);
    pid_ = -1;
    screen_.Stop();
    viewer_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The virtual screen, 1920 x 1200 at `dpi`.
  void StartScreen(int dpi = 96) {
    std::string error;
    ASSERT_TRUE(screen_.Start(root_ / "screen", &error, 1920, 1200, dpi)) << error;
  }

  // The viewer's folders with `ini` as its settings file (CR LF lines), started on the screen
  // as a user starts it: its first tick done, its main window up and drawn.
  void StartViewer(const std::string& ini, const std::vector<std::string>& extraEnv = {}) {
    std::string error;
    ASSERT_TRUE(viewer_.Prepare(root_ / "viewer", &error)) << error;
    std::ofstream(Ini(), std::ios::binary) << ini;
    std::vector<std::string> env = screen_.Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid_ = Spawn({(viewer_.program() / "volmira").string()}, viewer_.Environment(env), root_ / "viewer.log");
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitForMs([&] { return ReadAll(Ini()).find("AbnormalEnd=1") != std::string::npos; }, 60000)) << Log();
    const auto shown = screen_.WaitForWindow("volmira", 30000);
    ASSERT_TRUE(shown.has_value()) << Log();
    ASSERT_TRUE(WaitForMs([&] { return (main_ = screen_.FindClientArea("volmira")).has_value(); }, 10000));
    // What of it lies on the screen (a window too large for the screen reaches past it).
    ScreenArea seen = *main_;
    seen.x = std::max(seen.x, 0), seen.y = std::max(seen.y, 0);
    seen.width = std::min(seen.width, 1920 - seen.x), seen.height = std::min(seen.height, 1200 - seen.y);
    ASSERT_TRUE(screen_.WaitUntilStill(seen, 30000, 800)) << "the main window keeps changing";
  }

  // Closed as the desktop closes it; its exit status.
  int StopViewer() {
    if (pid_ <= 0) return -1;
    const int status = EndAndWait(pid_, 30);
    pid_ = -1;
    return status;
  }
  // Ended by itself (its × clicked): true once the process is gone, with status 0.
  bool ViewerEnded(int ms) {
    int status = 0;
    const bool ended = WaitForMs([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (ended) pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }

  std::string Ini() const { return (viewer_.program() / "volmira.ini").string(); }
  std::string Setting(const std::string& section, const std::string& key) const {
    return platform::GetPrivateProfileString(section, key, "(none)", Ini());
  }
  std::string Log() const { return ReadAll(root_ / "viewer.log"); }
  const ScreenArea& Main() const { return *main_; }

  // A click at a point of the main window's or of a window's client area.
  bool ClickMain(MainLamp at, const std::vector<std::string>& held = {}, int button = 1) {
    return screen_.Click(main_->x + at.x, main_->y + at.y, held, button);
  }
  bool ClickIn(const std::string& title, int x, int y, const std::vector<std::string>& held = {}, int button = 1) {
    const auto area = screen_.FindClientArea(title);
    return area && screen_.Click(area->x + x, area->y + y, held, button);
  }
  // The screen's pixels around a point of a window's client area (a lamp's middle).
  std::vector<uint8_t> Look(const ScreenArea& area, int x, int y) const {
    return screen_.Grab(ScreenArea{area.x + x - 5, area.y + y - 3, 10, 6});
  }
  std::vector<uint8_t> LookIn(const std::string& title, int x, int y) const {
    const auto area = screen_.FindClientArea(title);
    return area ? Look(*area, x, y) : std::vector<uint8_t>{};
  }
  // Waits until the look at that point is no longer `before`.
  bool WaitForChange(const std::string& title, int x, int y, const std::vector<uint8_t>& before, int ms) {
    return WaitForMs([&] {
      const std::vector<uint8_t> now = LookIn(title, x, y);
      return !now.empty() && now != before;
    }, ms);
  }
  bool WaitForLook(const std::string& title, int x, int y, const std::vector<uint8_t>& look, int ms) {
    return WaitForMs([&] { return LookIn(title, x, y) == look; }, ms);
  }

  // Everything the viewer was given before has been handled once this returns true: the
  // information lamp, clicked, has changed its look (and is clicked back).
  bool Settle() {
    for (int round = 0; round < 2; ++round) {
      const std::vector<uint8_t> before = Look(*main_, kInfoLamp.x, kInfoLamp.y);
      if (!ClickMain(kInfoLamp)) return false;
      if (!WaitForMs([&] { return Look(*main_, kInfoLamp.x, kInfoLamp.y) != before; }, 10000)) return false;
    }
    return true;
  }

  bool Mapped(const std::string& title) const { return screen_.Mapped(title); }
  bool WaitMapped(const std::string& title, bool mapped, int ms) const {
    return WaitForMs([&] { return screen_.Mapped(title) == mapped; }, ms);
  }
  // Where a title lies in the stacking order, 0 at the bottom; -1 when not there.
  int StackPlace(const std::vector<std::string>& stack, const std::string& title) const {
    const auto it = std::find(stack.begin(), stack.end(), title);
    return it == stack.end() ? -1 : int(it - stack.begin());
  }
  static std::string Joined(const std::vector<std::string>& titles) {
    std::string all;
    for (const std::string& t : titles) all += "[" + t + "] ";
    return all;
  }

  // The command link, as a plug-in uses it: a plain command, run once the viewer has taken it.
  bool Command(const std::string& commands) {
    return SetClipboardText("@volmira|99999999|" + commands) && ViewerProcess::Consumed();
  }
  // A sequencer command, waited for until the viewer reports it done.
  bool Sequence(const std::string& command) {
    namespace fs = std::filesystem;
    const pid_t sender = Spawn({(fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send").string(),
                                "seq", "@volmira|99999999|seq " + command, "20000"},
                               viewer_.Environment({"QT_QPA_PLATFORM=offscreen"}), root_ / "send.out");
    return sender > 0 && WaitExit(sender) == 0;
  }

  std::filesystem::path root_;
  VirtualScreen screen_;
  ViewerProcess viewer_;
  std::optional<ScreenArea> main_;
  pid_t pid_ = -1;
};

}  // namespace volmira::testing
