// The viewer's own window as a user meets it on a desktop: the built viewer, a process of its
// own, on a virtual screen with a window manager, driven with the pointer and the keys through
// the X server (xdotool) and watched on the screen. Each scenario is a row of the table below,
// run in Japanese and in English: a close during a load (at the reopen at start, after "load
// data", after "seq read data"), the floating bars placed again after a resize and a snap, the
// cube clicked where the scale bar's square covers it, the main sliders' number popups, a
// preview hidden once the pointer leaves the list for the view, the full-resolution note seen
// during its render, and a lasso begun while the viewer is held.
//
// Places are the main window's client pixels at 96 dpi, as its template lays it out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "platform/session_store.h"
#include "platform/window_registry.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/virtual_screen.h"
#include "viewer/link/seq_records.h"

namespace {

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::ScreenArea;
using volmira::testing::Spawn;
using volmira::testing::VirtualScreen;
using volmira::testing::WaitForMs;

// A pixel of a grab (3 bytes a pixel, top row first).
struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Picture {
  ScreenArea area;
  std::vector<uint8_t> bytes;
  Rgb At(int x, int y) const {  // screen coordinates
    const size_t i = (size_t(y - area.y) * size_t(area.width) + size_t(x - area.x)) * 3;
    return Rgb{bytes[i], bytes[i + 1], bytes[i + 2]};
  }
  bool Holds(int x, int y) const {
    return !bytes.empty() && x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
  }
  // Pixels of `inside` (screen coordinates) that `is` accepts.
  int Count(const ScreenArea& inside, const std::function<bool(Rgb)>& is) const {
    int n = 0;
    for (int y = inside.y; y < inside.y + inside.height; ++y)
      for (int x = inside.x; x < inside.x + inside.width; ++x) n += Holds(x, y) && is(At(x, y));
    return n;
  }
};

bool Near(Rgb p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

class Scenario;

struct Row {
  const char* name;
  // The data set opened at start: the sample at this size, its voxels all zero when `dark`
  // (then only what floats over the view shows), with its second wavelength or without.
  int width = 64, height = 48, depth = 40;
  bool dark = false;
  bool partner = false;
  std::string config;  // more [config] lines, CR LF each
  std::string more;    // more sections
  std::function<void(Scenario&)> run;  // after the viewer has started and drawn, unless...
  bool startsItself = false;           // ...the scenario starts it
  std::function<void(Scenario&)> prepare = {};  // the data set's side files before the start
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Scenario : public ::testing::TestWithParam<std::tuple<Row, bool>> {
 public:
  // ---- The viewer ----
  const Row& row() const { return std::get<0>(GetParam()); }
  bool japanese() const { return std::get<1>(GetParam()); }
  fs::path program() const { return root_ / "program"; }
  std::string Data(const std::string& set, const std::string& name = "scan_797.raw") const {
    return (root_ / set / name).string();
  }

  // The sample data set written into <root>/<set>.
  void WriteData(const std::string& set, int width, int height, int depth, bool dark, bool partner) {
    sample_data::Options o;
    o.width = uint32_t(width), o.height = uint32_t(height), o.depth = uint32_t(depth);
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root_ / set).string(), o, &error)) << error;
    if (!partner) fs::remove(root_ / set / "scan_756.raw"), fs::remove(root_ / set / "scan_756.mhd");
    if (dark) {
      const std::string zeros(size_t(width) * height * depth * 2, '\0');
      for (const char* wave : {"797", "756"})
        if (fs::exists(root_ / set / (std::string("scan_") + wave + ".raw")))
          std::ofstream(root_ / set / (std::string("scan_") + wave + ".raw"), std::ios::binary) << zeros;
    }
  }

  // Starts the viewer and waits until its window is shown and still; false when it is not.
  bool StartViewer() { return Launch() && WaitShown(); }
  bool Launch() {
    const std::vector<std::string> screenEnv = screen_.Environment();
    std::vector<std::string> env = {"HOME=" + (root_ / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (root_ / "home").string(),
                                    "VOLMIRA_SESSION_DIR=" + (root_ / "session").string(),
                                    "ASAN_OPTIONS=detect_leaks=0", "LANG=C.UTF-8"};
    env.insert(env.end(), screenEnv.begin(), screenEnv.end());
    pid_ = Spawn({(program() / "volmira").string()}, env, root_ / "viewer.log", program());
    return pid_ > 0;
  }
  bool WaitShown() {
    const bool marked = WaitForMs([&] { return ReadAll(program() / "volmira.ini").find("AbnormalEnd=1") != std::string::npos; }, 60000);
    return marked && WaitForMs([&] { return MainArea().has_value(); }, 30000) && Settle();
  }
  bool Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  int exitStatus() const { return exitStatus_; }
  std::string Log() const { return ReadAll(root_ / "viewer.log"); }

  // ---- The screen ----
  // Runs an X tool on the screen to its end: its output, or nothing when it failed.
  std::optional<std::string> Tool(std::vector<std::string> argv) const {
    const fs::path out = root_ / "tool.out";
    fs::remove(out);
    const pid_t pid = Spawn(argv, {"DISPLAY=" + screen_.display()}, out);
    if (pid <= 0 || volmira::testing::WaitForExit(pid, 60) != 0) return std::nullopt;
    return ReadAll(out);
  }
  bool X(const std::vector<std::string>& xdotoolArgs) const {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), xdotoolArgs.begin(), xdotoolArgs.end());
    return Tool(argv).has_value();
  }
  struct Shown {
    std::string id;
    ScreenArea area;
  };
  // The visible windows of that title (the main window "volmira" and its message boxes).
  std::vector<Shown> ViewerWindows(const std::string& title = "volmira") const {
    std::vector<Shown> found;
    const auto ids = Tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!ids) return found;
    std::istringstream lines(*ids);
    for (std::string id; std::getline(lines, id);) {
      const auto info = Tool({"/usr/bin/xwininfo", "-id", id});
      if (!info) continue;
      auto value = [&](const std::string& key) {
        const size_t at = info->find(key);
        return at == std::string::npos ? -1 : std::atoi(info->c_str() + at + key.size());
      };
      const ScreenArea a{value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                         value("Height:")};
      if (a.width > 0 && a.height > 0) found.push_back({id, a});
    }
    return found;
  }
  // The main window's client area: the largest of them.
  std::optional<ScreenArea> MainArea() const {
    std::optional<ScreenArea> best;
    for (const Shown& w : ViewerWindows())
      if (!best || w.area.width * w.area.height > best->width * best->height) best = w.area;
    if (best && best->width > 300) return best;
    return std::nullopt;
  }
  std::string MainId() const {
    std::string id;
    int most = 0;
    for (const Shown& w : ViewerWindows())
      if (w.area.width * w.area.height > most) most = w.area.width * w.area.height, id = w.id;
    return id;
  }
  // The message boxes the viewer shows (its smaller windows of the same title).
  std::vector<Shown> Boxes() const {
    std::vector<Shown> all = ViewerWindows(), boxes;
    const std::optional<ScreenArea> main = MainArea();
    for (const Shown& w : all)
      if (main && w.area.width * w.area.height < main->width * main->height) boxes.push_back(w);
    return boxes;
  }
  ScreenArea Main() const {
    const std::optional<ScreenArea> m = MainArea();
    return m ? *m : ScreenArea{};
  }
  // The view control 1010 on the screen.
  ScreenArea View() const {
    const ScreenArea m = Main();
    return ScreenArea{m.x + 6, m.y + 86, m.width - 12, m.height - 92};
  }
  // A point of the main window's client area on the screen.
  std::pair<int, int> At(int x, int y) const {
    const ScreenArea m = Main();
    return {m.x + x, m.y + y};
  }
  std::pair<int, int> Close() const { return At(Main().width - 18, 26); }    // lamp 1003, "×"
  std::pair<int, int> Minimise() const { return At(Main().width - 50, 26); }  // lamp 1002, "-"
  Picture Grab(const ScreenArea& a) const { return Picture{a, screen_.Grab(a)}; }
  // The main window drawn what it had to draw.
  bool Settle() {
    const std::optional<ScreenArea> m = MainArea();
    return m && screen_.WaitUntilStill(*m, 30000, 1000);
  }
  bool Click(std::pair<int, int> p, int button = 1, const std::vector<std::string>& held = {}) {
    return screen_.Click(p.first, p.second, held, button);
  }
  static std::string N(int v) { return std::to_string(v); }
  // The set the close-during-load rows load: the one opened at start, else "large".
  std::string largeSet() const { return row().width >= 512 ? "data" : "large"; }

  // ---- The session the viewer shares with this process ----
  // A window of that title in the session's registry, as another program's.
  void PublishWindow(const std::string& title) { platform::PublishTopLevelWindow(0x7669657773636eu, title); }
  // A sequencer command for the viewer, as the sender tool puts it; the tool runs on.
  void SendSeq(const std::string& commands) {
    senderPid_ = Spawn({(fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send").string(), "seq",
                        "@volmira|99999999|" + commands, "60000"},
                       {"VOLMIRA_SESSION_DIR=" + (root_ / "session").string()}, root_ / "send.out");
  }
  // The sender's end: the viewer has reported the command done (false: still waiting).
  bool SenderDone() {
    if (senderPid_ <= 0) return true;
    int status = 0;
    if (waitpid(senderPid_, &status, WNOHANG) != senderPid_) return false;
    senderPid_ = -1;
    return true;
  }
  // The sequencer command waiting on the clipboard ("" when none waits or it was taken).
  static std::string WaitingSeqCommand() {
    return volmira::TakeSeqCommandIf([](const std::string&, void*) { return false; }, nullptr);
  }

 protected:
  void SetUp() override {
    if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->name()) + "_" + std::to_string(getpid());
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    root_ = fs::temp_directory_path() / ("volmira_view_" + name);
    fs::remove_all(root_);
    for (const char* f : {"program", "home", "config", "session"}) fs::create_directories(root_ / f);
    for (const char* f : {"home", "session"}) fs::permissions(root_ / f, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program() / "volmira");
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    platform::ResetSessionFolder();
    std::string error;
    ASSERT_TRUE(screen_.Start(root_ / "screen", &error)) << error;
    const Row& r = row();
    WriteData("data", r.width, r.height, r.depth, r.dark, r.partner);
    ASSERT_FALSE(HasFatalFailure());
    std::ofstream(program() / "volmira.ini", std::ios::binary)
        << "[config]\r\nDataPath=" << Data("data") << "\r\n"
        << (r.config.find("LedData=") == std::string::npos ? "LedData=0\r\n" : "") << r.config << "[Option]\r\nLanguageJa="
        << (japanese() ? 1 : 0) << "\r\n[Prf]\r\nUseGpu=0\r\n" << r.more;
  }
  void TearDown() override {
    if (pid_ > 0) volmira::testing::EndAndWait(pid_, 20);
    if (senderPid_ > 0) volmira::testing::EndAndWait(senderPid_, 5);
    platform::WithdrawAllTopLevelWindows();
    screen_.Stop();
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  VirtualScreen screen_;
  pid_t pid_ = -1, senderPid_ = -1;
  int exitStatus_ = -1;
};

// ---- The scenarios ----

// The user clicks × while the data set loads: the load stops (its message is acknowledged
// with Enter) and a second × at once falls into the load's last steps, where nothing pumps;
// the viewer stays open until a × after the load. `startLoad` begins the load.
void CloseDuringALoad(Scenario& s, const std::function<void()>& startLoad) {
  ASSERT_TRUE(volmira::SetClipboardText(""));
  s.PublishWindow("<keystash>");  // the load's notice to it says that the load has begun
  startLoad();
  ASSERT_TRUE(WaitForMs([] { return volmira::GetClipboardText().rfind("@keystash|", 0) == 0; }, 60000))
      << "no load began\n" << s.Log();
  ASSERT_TRUE(WaitForMs([&] { return s.MainArea().has_value(); }, 30000));
  ASSERT_TRUE(s.Click(s.Close()));
  // Stopped while it read: its message, answered with Enter, and the second × sent at once
  // behind the key, so that it comes while the load takes its last steps.
  if (WaitForMs([&] { return !s.Boxes().empty() || !s.Alive(); }, 4000) && s.Alive()) {
    const std::pair<int, int> x = s.Close();
    ASSERT_TRUE(s.X({"windowactivate", "--sync", s.Boxes().front().id, "key", "Return", "mousemove",
                     Scenario::N(x.first), Scenario::N(x.second), "click", "1"}));
  }
  // The load's end: the viewer idle again, or gone.
  WaitForMs([&] { return !s.Alive() || (s.Boxes().empty() && s.Settle()); }, 60000);
  ASSERT_TRUE(s.Alive()) << "a × during the load closed the viewer\n" << s.Log();
  EXPECT_TRUE(s.Boxes().empty());
  // Nothing of that stop is left over: the next load runs to its end without a message.
  ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + s.Data(s.largeSet())));
  ASSERT_TRUE(WaitForMs([] { return volmira::GetClipboardText().rfind("@keystash|", 0) == 0; }, 60000));
  WaitForMs([&] { return !s.Boxes().empty() || (s.Settle() && s.Boxes().empty()); }, 60000);
  EXPECT_TRUE(s.Boxes().empty()) << "the next load was stopped too";
  for (const Scenario::Shown& box : s.Boxes()) s.X({"windowactivate", "--sync", box.id, "key", "Return"});
  // After the load a × closes it.
  ASSERT_TRUE(s.Click(s.Close()));
  EXPECT_TRUE(WaitForMs([&] { return !s.Alive(); }, 30000)) << "the × after the load did not close it";
  EXPECT_EQ(s.exitStatus(), 0);
}

// Where each floating bar lies in the view, by the fractions of the view it keeps; true when
// each shows there. A dark data set: nothing else is drawn in these places.
void ExpectBarsPlaced(Scenario& s, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_TRUE(s.Settle());
  const ScreenArea v = s.View();
  const Picture p = s.Grab(v);
  ASSERT_FALSE(p.bytes.empty());
  const double m = std::min(v.width, v.height);
  auto box = [&](double cx, double cy, double halfWidth, double halfHeight) {
    return ScreenArea{int(v.x + cx - halfWidth), int(v.y + cy - halfHeight), int(2 * halfWidth), int(2 * halfHeight)};
  };
  // The cube at (0.925, 0.875), half its side 0.045 of the shorter side; its front face's tile.
  const ScreenArea cube = box(0.925 * v.width, 0.875 * v.height, 0.045 * m + 4, 0.045 * m + 4);
  EXPECT_GT(p.Count(cube, [](Rgb c) { return Near(c, 150, 150, 150, 4); }), 50) << "the cube";
  // The scale bar centred at (0.85, 0.95), 0.2 of the view's width: its darker segments.
  const ScreenArea scale = box(0.85 * v.width, 0.95 * v.height, 0.1 * v.width, 8);
  EXPECT_GT(p.Count(scale, [](Rgb c) { return Near(c, 160, 120, 80, 12); }), 20) << "the scale bar";
  // The colour bar's left edge at 0.07 of the width, centred at 0.7 of the height: its grey
  // strip, 0.02 of the shorter side wide, 0.25 of it high.
  const ScreenArea colour{int(v.x + 0.07 * v.width - 2), int(v.y + 0.7 * v.height - 0.06 * m),
                          int(0.02 * m + 4), int(0.12 * m)};
  EXPECT_GT(p.Count(colour, [](Rgb c) { return c.r == c.g && c.g == c.b && c.r > 60; }), 40) << "the colour bar";
}

void ResizeAndSnap(Scenario& s) {
  ExpectBarsPlaced(s, "at start");
  const std::string main = s.MainId();
  for (const auto& [w, h] : {std::pair{1000, 1000}, std::pair{700, 800}}) {
    ASSERT_TRUE(s.X({"windowsize", "--sync", main, Scenario::N(w), Scenario::N(h)}));
    WaitForMs([&] { return s.Main().width == w; }, 10000);
    ExpectBarsPlaced(s, "resized to " + std::to_string(w) + " x " + std::to_string(h));
  }
  // Dragging the "-" lamp to the left snaps the window to the left half of the screen; a click
  // on it brings the window back.
  const ScreenArea before = s.Main();
  const std::pair<int, int> lamp = s.Minimise();
  ASSERT_TRUE(s.X({"mousemove", Scenario::N(lamp.first), Scenario::N(lamp.second), "mousedown", "1", "sleep", "0.1",
                   "mousemove", Scenario::N(lamp.first - 30), Scenario::N(lamp.second), "sleep", "0.1", "mousemove",
                   Scenario::N(lamp.first - 80), Scenario::N(lamp.second), "sleep", "0.1", "mouseup", "1"}));
  ASSERT_TRUE(WaitForMs([&] { return s.Main().height > before.height + 100; }, 10000)) << "no snap";
  ExpectBarsPlaced(s, "snapped to the left half");
  ASSERT_TRUE(s.Click(s.Minimise()));
  ASSERT_TRUE(WaitForMs([&] { return s.Main().height == before.height; }, 10000)) << "not brought back";
  ExpectBarsPlaced(s, "brought back");
}

// In the default place the scale bar's square covers the lower part of the cube; a click on
// the cube there turns it to its back face.
void CubeUnderTheScaleBar(Scenario& s) {
  const ScreenArea v = s.View();
  const Picture p = s.Grab(v);
  ASSERT_FALSE(p.bytes.empty());
  // The scale bar's square: 0.2 of the view's width, centred at (0.85, 0.95).
  const int squareLeft = v.x + int(0.75 * v.width), squareTop = v.y + int(0.95 * v.height - 0.1 * v.width);
  std::vector<std::pair<int, int>> under;
  for (int y = squareTop + 4; y < v.y + v.height; ++y)
    for (int x = squareLeft + 4; x < v.x + v.width; ++x)
      if (Near(p.At(x, y), 150, 150, 150, 4)) under.emplace_back(x, y);
  ASSERT_GT(under.size(), 20u) << "the cube does not lie under the scale bar's square";
  const std::pair<int, int> target = under[under.size() / 2];
  const ScreenArea cube{target.first - 60, target.second - 60, 120, 120};
  auto backFace = [&] { return s.Grab(cube).Count(cube, [](Rgb c) { return Near(c, 60, 160, 80, 6); }); };
  ASSERT_EQ(backFace(), 0);
  ASSERT_TRUE(s.Click(target));
  EXPECT_TRUE(WaitForMs([&] { return backFace() > 50; }, 10000)) << "the click did not reach the cube";
}

// A middle click on the colour-window slider (1032) and on the slab slider (1031) opens each
// one's number popup under it; Escape closes it. After one slider's popup, a Shift+click on
// the other opens the other's.
void SliderPopups(Scenario& s) {
  struct Slider {
    int x, y;  // the slider's middle
  };
  const Slider colour{299, 62}, slab{455, 62};
  // The band under a slider, where its popup opens.
  auto band = [&](const Slider& t) {
    const std::pair<int, int> c = s.At(t.x, 76);
    return ScreenArea{c.first - 60, c.second, 120, 28};
  };
  const Picture quiet[2] = {s.Grab(band(colour)), s.Grab(band(slab))};
  auto open = [&](int which) {
    const ScreenArea a = band(which == 0 ? colour : slab);
    return VirtualScreen::Differing(s.Grab(a).bytes, quiet[which].bytes) > 300;
  };
  auto expectOpen = [&](int which, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(WaitForMs([&] { return open(which); }, 5000)) << "no popup under the slider";
    EXPECT_FALSE(open(1 - which)) << "a popup under the other slider";
    ASSERT_TRUE(s.X({"key", "Escape"}));
    EXPECT_TRUE(WaitForMs([&] { return !open(which); }, 5000)) << "Escape left the popup";
  };
  ASSERT_TRUE(s.Click(s.At(colour.x, colour.y), 2));
  expectOpen(0, "middle click on the colour window");
  ASSERT_TRUE(s.Click(s.At(slab.x, slab.y), 2));
  expectOpen(1, "middle click on the slab");
  ASSERT_TRUE(s.Click(s.At(colour.x, colour.y), 1, {"shift"}));
  expectOpen(0, "Shift+click on the colour window");
  ASSERT_TRUE(s.Click(s.At(slab.x, slab.y), 1, {"shift"}));
  expectOpen(1, "Shift+click on the slab after the colour window");
}

// The data list's preview of a row, shown while the pointer is on its name, goes once the
// pointer leaves the list straight for the view.
void PreviewLeavesWithThePointer(Scenario& s) {
  const ScreenArea v = s.View();
  const ScreenArea middle{v.x + v.width / 2 - 20, v.y + v.height / 2 - 20, 40, 40};
  auto previewShown = [&] { return s.Grab(middle).Count(middle, [](Rgb c) { return c.g > 150 && c.r < 120 && c.b < 120; }) > 1000; };
  ASSERT_FALSE(previewShown());
  // The data browser beside the main window (its placement): the name column of its first
  // and its second row, one of which is the open data set's, which has no preview.
  const std::vector<Scenario::Shown> browser = s.ViewerWindows("Data");
  ASSERT_EQ(browser.size(), 1u);
  const ScreenArea b = browser[0].area;
  bool shown = false;
  for (int rowY : {91, 113}) {
    ASSERT_TRUE(s.X({"mousemove", Scenario::N(b.x + 240), Scenario::N(b.y + rowY), "sleep", "0.1", "mousemove",
                     Scenario::N(b.x + 228), Scenario::N(b.y + rowY)}));
    if ((shown = WaitForMs(previewShown, 3000))) break;
  }
  ASSERT_TRUE(shown) << "no preview over the list";
  ASSERT_TRUE(s.X({"mousemove", Scenario::N(v.x + v.width / 3), Scenario::N(v.y + v.height / 3)}));
  EXPECT_TRUE(WaitForMs([&] { return !previewShown(); }, 5000)) << "the preview stays over the view";
}

// A turn of the view by a left drag on a data set whose full render is slow shows a quick
// image; the full one follows, with its note "making original-resolution MIP" on the screen
// while it renders.
void FullResolutionNote(Scenario& s) {
  const ScreenArea v = s.View();
  // The "Reading" block at the view's top right: 240 twentieths of a line of 18 pixels wide,
  // 18 pixels from the right, 58 pixels down.
  const ScreenArea note{v.x + v.width - 234, v.y + 58, 216, 18};
  auto noteShown = [&] { return s.Grab(note).Count(note, [](Rgb c) { return c.r > 200 && c.g > 90 && c.g < 170 && c.b > 90 && c.b < 170; }) > 15; };
  bool seen = false;
  for (int turn = 0; turn < 4 && !seen; ++turn) {
    const int x = v.x + v.width / 2, y = v.y + v.height / 2 + 40 * turn;
    ASSERT_TRUE(s.X({"mousemove", Scenario::N(x), Scenario::N(y), "mousedown", "1", "sleep", "0.05", "mousemove",
                     Scenario::N(x + 20), Scenario::N(y + 5), "sleep", "0.05", "mousemove", Scenario::N(x + 40),
                     Scenario::N(y + 10), "sleep", "0.05", "mouseup", "1", "mousemove", Scenario::N(v.x + 20),
                     Scenario::N(v.y - 60)}));
    seen = WaitForMs(noteShown, 4000);
  }
  EXPECT_TRUE(seen) << "the note of the full-resolution render never showed";
}

// The lasso lamp clicked and the middle button pressed while a sequencer command holds the
// viewer (as just after a switch to the GPU), then a loop drawn back to the press: the lasso
// closes and trims to the loop.
void LassoBegunWhileHeld(Scenario& s) {
  const ScreenArea v = s.View();
  const int cx = v.x + v.width / 2, cy = v.y + v.height / 2, r = std::min(v.width, v.height) / 5;
  // Where nothing floats over the view: below the texts, right of the colour bar, above the
  // colour bar's top, the cube and the scale bar.
  const ScreenArea outside{v.x + v.width * 12 / 100, v.y + 180, v.width * 83 / 100, v.height * 55 / 100 - 180};
  auto litWhere = [&](const Picture& p, bool inside) {
    int n = 0;
    for (int y = outside.y; y < outside.y + outside.height; y += 2)
      for (int x = outside.x; x < outside.x + outside.width; x += 2) {
        const double d = std::hypot(x - cx, y - cy);
        if ((inside ? d < r - 6 : d > r + 6) && p.Holds(x, y)) {
          const Rgb c = p.At(x, y);
          n += c.r > 120 && c.r == c.g && c.g == c.b;
        }
      }
    return n;
  };
  const Picture before = s.Grab(v);
  ASSERT_GT(litWhere(before, false), 200) << "no vessels to trim";
  // 2 s of zoom steps, in which nothing is pumped.
  s.SendSeq("seq zoom,2.5,60");
  ASSERT_TRUE(WaitForMs([] { return !Scenario::WaitingSeqCommand().empty(); }, 20000)) << "no command sent";
  ASSERT_TRUE(WaitForMs([] { return Scenario::WaitingSeqCommand().empty(); }, 20000)) << "the command was not taken";
  const std::pair<int, int> lasso = s.At(560, 33);  // lamp 1046
  ASSERT_TRUE(s.X({"mousemove", Scenario::N(lasso.first), Scenario::N(lasso.second), "click", "1", "sleep", "0.05",
                   "mousemove", Scenario::N(cx + r), Scenario::N(cy), "mousedown", "2", "mousemove",
                   Scenario::N(cx + r), Scenario::N(cy + 3), "sleep", "0.02", "mousemove", Scenario::N(cx + r - 1),
                   Scenario::N(cy + 6)}));
  ASSERT_TRUE(WaitForMs([&] { return s.SenderDone(); }, 30000)) << "the sequencer command did not end";
  // The loop, drawn on once the viewer is free, ends where the press was.
  std::vector<std::string> loop;
  for (int i = 3; i <= 240; ++i) {
    const double t = 2 * M_PI * i / 240;
    loop.insert(loop.end(), {"mousemove", Scenario::N(cx + int(r * std::cos(t))), Scenario::N(cy + int(r * std::sin(t))),
                             "sleep", "0.008"});
  }
  loop.insert(loop.end(), {"mousemove", Scenario::N(cx + r), Scenario::N(cy), "mouseup", "2"});
  ASSERT_TRUE(s.X(loop));
  ASSERT_TRUE(s.X({"mousemove", Scenario::N(v.x + 20), Scenario::N(v.y - 60)}));
  ASSERT_TRUE(s.Settle());
  const Picture after = s.Grab(v);
  EXPECT_LT(litWhere(after, false), 20) << "the loop trimmed nothing outside it";
  EXPECT_GT(litWhere(after, true), 20) << "the loop kept nothing inside it";
}

// The set a row that starts on the small one loads.
void WriteLargeSet(Scenario& s) { s.WriteData("large", 512, 512, 256, false, false); }

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // The load of the last data set begins with the first ticks.
      {"CloseDuringTheReopenAtStart", 512, 512, 256, false, false, "", "",
       [](Scenario& s) { CloseDuringALoad(s, [&] { ASSERT_TRUE(s.Launch()); }); }, true},
      {"CloseDuringALoadData", 64, 48, 40, false, false, "", "",
       [](Scenario& s) {
         CloseDuringALoad(s, [&] {
           ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + s.Data("large")));
         });
       },
       false, WriteLargeSet},
      {"CloseDuringASeqReadData", 64, 48, 40, false, false, "", "",
       [](Scenario& s) { CloseDuringALoad(s, [&] { s.SendSeq("seq read data," + s.Data("large")); }); }, false,
       WriteLargeSet},
      {"TheBarsFollowAResizeAndASnap", 64, 48, 40, true, false, "", "", ResizeAndSnap},
      {"TheCubeTakesAClickUnderTheScaleBar", 64, 48, 40, true, false, "", "", CubeUnderTheScaleBar},
      {"TheMainSlidersOpenTheirPopups", 64, 48, 40, false, false, "", "", SliderPopups},
      {"APreviewGoesWhenThePointerLeavesTheList", 64, 48, 40, false, true, "LedData=1\r\n",
       "[(0,0)-(1920,1200)]\r\nFiler=1000 100 900 600\r\n", PreviewLeavesWithThePointer, false,
       [](Scenario& s) {
         // Each row's picture: a green square.
         std::vector<uint8_t> green(size_t(64) * 64 * 4);
         for (size_t i = 0; i < green.size(); i += 4) green[i] = 60, green[i + 1] = 220, green[i + 2] = 40;
         for (const char* name : {"scan_756.jpg", "scan_797.jpg"})
           ASSERT_EQ(volmira::WriteJpegFile(s.Data("data", name), 64, 64, green.data(), 90, nullptr), 1);
       }},
      {"TheFullResolutionNoteShowsWhileItRenders", 512, 512, 256, false, false, "", "", FullResolutionNote},
      {"ALassoBegunWhileTheViewerIsHeldCloses", 512, 512, 256, false, false, "", "", LassoBegunWhileHeld},
  };
  return rows;
}

TEST_P(Scenario, AsAUserMeetsIt) {
  const Row& r = row();
  if (r.prepare) r.prepare(*this);
  if (HasFatalFailure()) return;
  if (!r.startsItself) ASSERT_TRUE(StartViewer()) << Log();
  r.run(*this);
  if (HasFailure()) ADD_FAILURE() << "viewer output:\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(Viewer, Scenario, ::testing::Combine(::testing::ValuesIn(Rows()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_ja" : "_en");
                         });

}  // namespace
