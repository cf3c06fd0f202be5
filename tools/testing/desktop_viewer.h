// The viewer as a user has it on a desktop: the built viewer in a program folder of the test's
// own (its home, settings and session, its data sets beside the program), on a virtual screen
// with a window manager (virtual_screen.h), driven by the pointer and the keyboard through the
// X server. A fixture for tests of what happens between the viewer's windows: which one is on
// top, what a key or a click does to which window, what a click does while a run or a load
// holds the program, where the floating bars lie after a resize.
//
// A test starts the screen (at the resolution it needs), writes the data sets it needs, then
// starts the viewer with the settings it needs, clicks at the main window's and the panels'
// controls by their places in the client areas, and waits for what it checks: a window mapped
// or gone, the stacking order, a lamp's look, a pixel's colour, a file the viewer wrote or
// took away. Nothing waits a fixed time.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "platform/profile.h"
#include "platform/window_registry.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/viewer_process.h"
#include "tools/testing/virtual_screen.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/seq_sender.h"
#include "viewer/link/steady_clock.h"

namespace volmira::testing {

// Places of the main window's lamps in its client area, at 96 dpi in the default layout.
struct MainLamp {
  int x, y;
};
inline constexpr MainLamp kInfoLamp{783, 25};
inline constexpr MainLamp kOptionsLamp{792, 53};
inline constexpr MainLamp kPreferencesLamp{839, 53};
inline constexpr MainLamp kMaskLamp{496, 33};
inline constexpr MainLamp kTraceLamp{621, 33};
inline constexpr MainLamp kLassoLamp{560, 33};
inline constexpr MainLamp kAnnotationLamp{592, 61};
inline constexpr MainLamp kViewSpot{433, 600};

// The panels' places on the screen, apart from each other and from the main window (at 96
// dpi): settings lines for the section of a 1920 x 1200 screen.
inline const char* const kPanelPlaces =
    "[(0,0)-(1920,1200)]\r\nOpt=1000 40\r\nPrf=1400 40\r\nMask=1000 600\r\nTrk=1450 600\r\nTrc=1450 600\r\n"
    "SegInfo=100 700\r\n";

// What a data set written by the test holds.
enum class Voxels {
  kPhantom,      // the sample's vessels at one wavelength
  kPhantomPair,  // the same with its second wavelength
  kBlank,        // every voxel zero (made at once, whatever the size): only what floats shows
};

class DesktopViewer : public ::testing::Test {
 public:
  void SetUp() override {
    if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
    root_ = TestFolder("volmira_desktop_");
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // The program folder, home, session and the sample pair (64 x 48 x 40) in "data".
    std::string error;
    ASSERT_TRUE(viewer_.Prepare(root_ / "viewer", &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) EndAndWait(pid_, 30);
    pid_ = -1;
    if (plugInPid_ > 0) EndAndWait(plugInPid_, 10);
    plugInPid_ = -1;
    platform::WithdrawAllTopLevelWindows();
    screen_.Stop();
    viewer_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // ---- The screen and the viewer ----

  // The virtual screen, 1920 x 1200 at `dpi`; with `qtScales` as many pixels more as Qt
  // scales the programs by (VirtualScreen::Start), so that they see 1920 x 1200 of its own.
  void StartScreen(int dpi = 96, bool qtScales = false) {
    std::string error;
    const int scale = qtScales ? dpi / 96 : 1;
    ASSERT_TRUE(screen_.Start(root_ / "screen", &error, 1920 * scale, 1200 * scale, dpi, qtScales)) << error;
  }

  // The folder of a data set beside the program, and a file of it.
  std::filesystem::path SetFolder(const std::string& set) const { return viewer_.program().parent_path() / set; }
  std::string Data(const std::string& set = "data", const std::string& name = "scan_797.raw") const {
    return (SetFolder(set) / name).string();
  }
  // A data set of that size written into its folder (emptied first), scan_797 and, for a pair,
  // scan_756.
  void WriteData(const std::string& set, int width, int height, int depth, Voxels voxels) {
    namespace fs = std::filesystem;
    const fs::path folder = SetFolder(set);
    fs::remove_all(folder);
    sample_data::Options o;
    if (voxels != Voxels::kBlank) o.width = uint32_t(width), o.height = uint32_t(height), o.depth = uint32_t(depth);
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData(folder.string(), o, &error)) << error;
    if (voxels != Voxels::kPhantomPair) fs::remove(folder / "scan_756.raw"), fs::remove(folder / "scan_756.mhd");
    if (voxels != Voxels::kBlank) return;
    // The sample's header with the size asked for; the voxels a file of zeros, left sparse.
    const std::string size = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(depth);
    std::string header;
    std::istringstream lines(ReadAll(folder / "scan_797.mhd"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("DimSize = ", 0) == 0) line = "DimSize = " + size + "\r";
      if (line.rfind("qimDimSize = ", 0) == 0) line = "qimDimSize = " + size + "\r";
      header += line + "\n";
    }
    std::ofstream(folder / "scan_797.mhd", std::ios::binary) << header;
    fs::resize_file(folder / "scan_797.raw", 0);
    fs::resize_file(folder / "scan_797.raw", uintmax_t(width) * uintmax_t(height) * uintmax_t(depth) * 2);
  }

  // Settings for the viewer: the [config] lines (CR LF each), the screen's placements (the
  // panels apart), more sections, and the interface language the test runs in (in the
  // [Option] section of `more` when it has one).
  std::string Settings(const std::string& config, const std::string& more = {},
                       const std::string& places = kPanelPlaces) const {
    const std::string option = "[Option]\r\n", language = std::string("LanguageJa=") + (japanese_ ? "1" : "0") + "\r\n";
    std::string sections = more;
    if (const size_t at = sections.find(option); at != std::string::npos)
      sections.insert(at + option.size(), language);
    else
      sections += option + language;
    return "[config]\r\n" + config + places + sections;
  }

  // The viewer started on the screen with `ini` as its settings file, as a user starts it; its
  // message boxes answered at once (their texts in its output) unless `boxesShown`.
  bool Launch(const std::string& ini, bool boxesShown = false, const std::vector<std::string>& extraEnv = {}) {
    std::ofstream(Ini(), std::ios::binary) << ini;
    std::vector<std::string> env = screen_.Environment();
    if (boxesShown) env.push_back("VOLMIRA_MESSAGE_BOX_ANSWER=");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid_ = Spawn({(viewer_.program() / "volmira").string()}, Environment(env), root_ / "viewer.log", viewer_.program());
    return pid_ > 0;
  }
  // Its first tick done, its main window up and drawn.
  void WaitShown() {
    ASSERT_TRUE(WaitForMs([&] { return ReadAll(Ini()).find("AbnormalEnd=1") != std::string::npos; }, kStateDeadlineMs)) << Log();
    ASSERT_TRUE(WaitForMs([&] { return UpdateMain(); }, kStateDeadlineMs)) << Log();
    ASSERT_TRUE(WaitStill(30000)) << "the main window keeps changing";
  }
  void StartViewer(const std::string& ini, bool boxesShown = false) {
    ASSERT_TRUE(Launch(ini, boxesShown));
    WaitShown();
  }

  // Closed as the desktop closes it; its exit status.
  int StopViewer() {
    if (pid_ <= 0) return -1;
    const int status = EndAndWait(pid_, 30);
    pid_ = -1;
    return status;
  }
  // Still running; once it has ended by itself, its exit status is kept.
  bool Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  // Ended by itself (its × clicked) within `ms`, with status 0.
  bool ViewerEnded(int ms) { return WaitForMs([&] { return !Alive(); }, ms) && exitStatus_ == 0; }

  std::string Ini() const { return (viewer_.program() / "volmira.ini").string(); }
  std::string Setting(const std::string& section, const std::string& key) const {
    return platform::GetPrivateProfileString(section, key, "(none)", Ini());
  }
  std::string Log() const { return ReadAll(root_ / "viewer.log"); }

  // ---- The main window ----

  // The main window's client area: the largest window titled "volmira" (its message boxes
  // have its title too), as it was found last.
  std::optional<ScreenArea> FindMain() const {
    std::optional<ScreenArea> best;
    for (const ShownWindow& w : screen_.VisibleWindows("volmira", pid_))
      if (!best || w.area.width * w.area.height > best->width * best->height) best = w.area;
    if (best && best->width > 300) return best;
    return std::nullopt;
  }
  bool UpdateMain() { return (main_ = FindMain()).has_value(); }
  const ScreenArea& Main() const { return *main_; }
  std::string MainId() const {
    const ScreenArea m = Main();
    for (const ShownWindow& w : screen_.VisibleWindows("volmira", pid_))
      if (w.area.width == m.width && w.area.height == m.height) return w.id;
    return {};
  }
  // The message boxes it shows: its smaller windows of its title.
  std::vector<ShownWindow> Boxes() const {
    std::vector<ShownWindow> boxes;
    const std::optional<ScreenArea> main = FindMain();
    for (const ShownWindow& w : screen_.VisibleWindows("volmira", pid_))
      if (main && w.area.width * w.area.height < main->width * main->height) boxes.push_back(w);
    return boxes;
  }
  // The view control on the screen.
  ScreenArea View() const {
    const ScreenArea m = Main();
    return ScreenArea{m.x + 6, m.y + 86, m.width - 12, m.height - 92};
  }
  // A point of the main window's client area on the screen; its × and "-" lamps, which keep
  // to its right edge.
  std::pair<int, int> At(int x, int y) const { return {Main().x + x, Main().y + y}; }
  std::pair<int, int> CloseLamp() const { return At(Main().width - 18, 26); }
  std::pair<int, int> MinimiseLamp() const { return At(Main().width - 50, 26); }

  // The main window unchanged for a second: it has drawn what it had to draw.
  bool WaitStill(int ms = 30000) {
    if (!WaitForMs([&] { return UpdateMain(); }, kStateDeadlineMs)) return false;
    return screen_.WaitUntilStill(Seen(Main()), ms, 1000);
  }
  // Everything the viewer was given before has been handled once this returns true: the
  // information lamp, clicked, has changed its look (and is clicked back).
  // A click that came while a load ran may go with the load's other input: the lamp is clicked
  // again until it shows a click.
  bool Settle() {
    for (int round = 0; round < 2; ++round) {
      const std::vector<uint8_t> before = Look(Main(), kInfoLamp.x, kInfoLamp.y);
      bool changed = false;
      for (int click = 0; click < 6 && !changed; ++click) {
        if (!ClickMain(kInfoLamp)) return false;
        changed = WaitForMs([&] { return Look(Main(), kInfoLamp.x, kInfoLamp.y) != before; }, 10000);
      }
      if (!changed) return false;
    }
    return true;
  }

  // ---- Clicks and looks ----

  bool Click(std::pair<int, int> at, int button = 1, const std::vector<std::string>& held = {}) {
    return screen_.Click(at.first, at.second, held, button);
  }
  // A click at a point of the main window's or of a window's client area.
  bool ClickMain(MainLamp at, const std::vector<std::string>& held = {}, int button = 1) {
    return screen_.Click(Main().x + at.x, Main().y + at.y, held, button);
  }
  bool ClickIn(const std::string& title, int x, int y, const std::vector<std::string>& held = {}, int button = 1) {
    const auto area = screen_.FindClientArea(title);
    return area && screen_.Click(area->x + x, area->y + y, held, button);
  }
  Picture Grab(const ScreenArea& a) const { return screen_.GrabPicture(a); }
  // The screen's pixels around a point of a window's client area (a lamp's middle).
  std::vector<uint8_t> Look(const ScreenArea& area, int x, int y) const {
    return screen_.Grab(ScreenArea{area.x + x - 5, area.y + y - 3, 10, 6});
  }
  std::vector<uint8_t> LookIn(const std::string& title, int x, int y) const {
    const auto area = screen_.FindClientArea(title);
    return area ? Look(*area, x, y) : std::vector<uint8_t>{};
  }
  // Waits until the look at that point is no longer `before`, or is `look`.
  bool WaitForChange(const std::string& title, int x, int y, const std::vector<uint8_t>& before, int ms) {
    return WaitForMs([&] {
      const std::vector<uint8_t> now = LookIn(title, x, y);
      return !now.empty() && now != before;
    }, ms);
  }
  bool WaitForLook(const std::string& title, int x, int y, const std::vector<uint8_t>& look, int ms) {
    return WaitForMs([&] { return LookIn(title, x, y) == look; }, ms);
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

  // ---- The command link, as a plug-in uses it ----

  // A plain command, run once the viewer has taken it.
  bool Command(const std::string& commands) {
    return SetClipboardText("@volmira|99999999|" + commands) && ViewerProcess::Consumed();
  }
  // A sequencer command ("zoom,2.5,60") put on the clipboard as the sequencer puts it: it
  // waits there once this returns, until the viewer takes it.
  bool SendSeq(const std::string& command) { return seqSender_.SendSeqCommand("@volmira|99999999|seq " + command); }
  // The viewer has reported the command done.
  bool SeqDone() { return seqSender_.CheckSeqEnd() != 0; }
  // A sequencer command, waited for until the viewer reports it done (not failed).
  // Its end waited for up to five minutes: a load of a gigabyte in the sanitized build on a
  // loaded machine takes minutes.
  bool Sequence(const std::string& command) {
    if (!SendSeq(command)) return false;
    int state = 0;
    WaitForMs([&] { return (state = seqSender_.CheckSeqEnd()) != 0; }, 300000);
    return state != 0 && state != kSeqEndFailed;
  }
  // The sequencer command waiting on the clipboard ("" when none waits or it was taken).
  static std::string WaitingSeqCommand() {
    return TakeSeqCommandIf([](const std::string&, void*) { return false; }, nullptr);
  }
  // A window of that title in the session, as another program's ("<keystash>": the viewer
  // tells it of every load it begins).
  static void PublishWindow(const std::string& title, uint64_t key = 0x7669657773636eu) {
    platform::PublishTopLevelWindow(key, title);
  }
  static bool LoadBegun() { return GetClipboardText().rfind("@keystash|", 0) == 0; }

  // ---- Plug-ins ----

  // The built plug-in in the viewer's plug-in folder, started as the viewer starts it on
  // `dataPath`; its window "<name>" up and still.
  std::optional<ScreenArea> StartPlugIn(const std::string& name, const std::string& dataPath) {
    namespace fs = std::filesystem;
    const fs::path folder = viewer_.program() / "plug-in" / name;
    fs::create_directories(folder);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / name / name, folder / name,
                  fs::copy_options::overwrite_existing);
    plugInPid_ = Spawn({(folder / name).string(), "99999999|" + dataPath}, Environment(screen_.Environment()),
                       root_ / "plug-in.log", folder);
    if (plugInPid_ <= 0) return std::nullopt;
    const std::string title = "<" + name + ">";
    std::optional<ScreenArea> window;
    if (!WaitForMs([&] { return (window = screen_.FindClientArea(title)).has_value(); }, kStateDeadlineMs)) return std::nullopt;
    if (!screen_.WaitUntilStill(*window, kStateDeadlineMs)) return std::nullopt;
    return screen_.FindClientArea(title);
  }
  std::string PlugInLog() const { return ReadAll(root_ / "plug-in.log"); }

  std::filesystem::path root_;
  VirtualScreen screen_;
  ViewerProcess viewer_;
  bool japanese_ = false;  // the interface language of the run
  pid_t pid_ = -1, plugInPid_ = -1;

 private:
  // The session's environment with `extra`, a later entry replacing an earlier of its name.
  std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    for (const std::string& e : viewer_.Environment(extra)) {
      const std::string name = e.substr(0, e.find('=') + 1);
      env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }),
                env.end());
      env.push_back(e);
    }
    return env;
  }
  // What of an area lies on the screen (a window too large for the screen reaches past it).
  static ScreenArea Seen(ScreenArea a) {
    const int right = std::min(a.x + a.width, 1920), bottom = std::min(a.y + a.height, 1200);
    a.x = std::max(a.x, 0), a.y = std::max(a.y, 0);
    a.width = right - a.x, a.height = bottom - a.y;
    return a;
  }

  std::optional<ScreenArea> main_;
  int exitStatus_ = -1;
  SteadyClock clock_;
  SeqSender seqSender_{clock_};
};

}  // namespace volmira::testing
