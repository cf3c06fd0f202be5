// A screen for tests that use the programs as a user does: Xvfb on a display it picks itself,
// with openbox on it; windows found by their title, the pointer moved and clicked through the
// X server (xdotool), so that a program gets its input by the window system's own path, and
// the screen read back (ImageMagick's import). tools/install-deps.sh installs them all.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/testing/process_testing.h"

namespace volmira::testing {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// A pixel of a grab.
struct Rgb {
  int r = 0, g = 0, b = 0;
};
inline bool Near(Rgb p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// A grab of an area of the screen, its pixels found by their screen coordinates.
struct Picture {
  ScreenArea area;
  std::vector<uint8_t> bytes;  // 3 bytes a pixel, top row first
  bool Holds(int x, int y) const {
    return !bytes.empty() && x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
  }
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y - area.y) * size_t(area.width) + size_t(x - area.x)) * 3;
    return Rgb{bytes[i], bytes[i + 1], bytes[i + 2]};
  }
  // Pixels of `inside` that `is` accepts.
  int Count(const ScreenArea& inside, const std::function<bool(Rgb)>& is) const {
    int n = 0;
    for (int y = inside.y; y < inside.y + inside.height; ++y)
      for (int x = inside.x; x < inside.x + inside.width; ++x) n += Holds(x, y) && is(At(x, y));
    return n;
  }
};

// A window as the X server shows it: its id and its client area on the screen.
struct ShownWindow {
  std::string id;
  ScreenArea area;
};

class VirtualScreen {
 public:
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() { Stop(); }

  // The programs it needs that are not installed, blank-separated ("" when all are there).
  static std::string Missing() {
    std::string missing;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"}) {
      bool found = false;
      for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        found |= access((std::string(dir) + tool).c_str(), X_OK) == 0;
      if (!found) missing += std::string(missing.empty() ? "" : " ") + tool;
    }
    return missing;
  }

  // A 96 dpi screen of width x height with its window manager; `folder` keeps the tools'
  // output. False with the reason in *error. Servers started at the same moment by tests run
  // side by side can meet on one display number, and the one that loses it cannot be opened:
  // such a start is made again.
  // With `dpi` other than 96 the screen says it has that many pixels an inch, and the programs
  // started with Environment() take it, as on a desktop of that resolution (Qt draws at one
  // pixel a pixel; the programs scale themselves). With `qtScales` Qt scales them instead, as
  // on a desktop that sets only the font resolution: the programs lay out at 96 dpi in Qt's
  // pixels, which are then `dpi` / 96 of the screen's each.
  bool Start(const std::filesystem::path& folder, std::string* error, int width = 1920, int height = 1200,
             int dpi = 96, bool qtScales = false) {
    dpi_ = dpi;
    qtScales_ = qtScales;
    // VOLMIRA_TEST_DISPLAYS="first-last" keeps the server on those display numbers, tried in
    // turn, where several users share the machine and each has numbers of their own.
    int first = -1, last = -1;
    if (const char* range = std::getenv("VOLMIRA_TEST_DISPLAYS"))
      if (std::sscanf(range, "%d-%d", &first, &last) < 1 || first < 0) first = -1;
    if (first >= 0 && last < first) last = first;
    const int attempts = first >= 0 ? last - first + 1 : 3;
    for (int attempt = 1;; ++attempt) {
      if (StartOnce(folder, error, width, height, first >= 0 ? first + attempt - 1 : -1)) return true;
      Stop();
      if (attempt >= attempts) return false;
      usleep(200000 * std::min(attempt, 3));
    }
  }

 private:
  // `display` -1: a free display the server picks itself.
  bool StartOnce(const std::filesystem::path& folder, std::string* error, int width, int height, int display) {
    folder_ = folder;
    std::filesystem::create_directories(folder_);
    int fds[2];
    if (pipe(fds) != 0) return Fail(error, "no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end first: it may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv = {FindTool("Xvfb"), "-displayfd", "3", "-screen", "0", size,
                                     "-dpi", std::to_string(dpi_), "-nolisten", "tcp"};
    // Given its number, the server still names it on the descriptor once it takes clients.
    if (display >= 0) argv.insert(argv.begin() + 1, ":" + std::to_string(display));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&xvfb_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (spawned != 0 || number.empty()) {
      xvfb_ = spawned == 0 ? xvfb_ : -1;
      return Fail(error, "Xvfb did not start");
    }
    display_ = ":" + number;
    wm_ = Spawn({FindTool("openbox")}, {"DISPLAY=" + display_}, folder_ / "openbox.log");
    // The window manager is up when it names its check window on the root window.
    const bool managed = wm_ > 0 && WaitForMs([&] {
      const auto said = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      return said && said->find("window id") != std::string::npos;
    }, kStateDeadlineMs);
    if (!managed) return Fail(error, "openbox did not start: " + ReadAll(folder_ / "openbox.log"));
    return true;
  }

 public:
  void Stop() {
    for (pid_t* pid : {&wm_, &xvfb_}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      WaitExit(*pid);
      *pid = -1;
    }
  }

  // What a program needs in its environment to show its windows here.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"};
    if (dpi_ != 96) env.push_back("QT_FONT_DPI=" + std::to_string(dpi_));
    if (dpi_ != 96 && !qtScales_) env.push_back("QT_ENABLE_HIGHDPI_SCALING=0");
    return env;
  }

  // The titles of the windows the window manager manages, bottom of the stack first
  // (_NET_CLIENT_LIST_STACKING).
  std::vector<std::string> Stacking() const {
    std::vector<std::string> titles;
    const auto list = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    if (!list) return titles;
    for (size_t at = list->find("0x"); at != std::string::npos; at = list->find("0x", at + 2)) {
      const std::string id = list->substr(at, list->find_first_of(", \n", at) - at);
      const auto name = Run({"xprop", "-id", id, "WM_NAME"});
      const size_t quote = name ? name->find('"') : std::string::npos;
      titles.push_back(quote == std::string::npos ? std::string() : name->substr(quote + 1, name->rfind('"') - quote - 1));
    }
    return titles;
  }
  // Whether a window of that exact title is mapped and viewable.
  bool Mapped(const std::string& title) const {
    const auto ids = Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Escaped(title) + "$"});
    return ids && !ids->empty();
  }
  // The visible windows of that exact title, with `pid` only those of that process (message
  // boxes share their owner's title), as the X server places them.
  std::vector<ShownWindow> VisibleWindows(const std::string& title, pid_t pid = 0) const {
    std::vector<std::string> search = {"xdotool", "search", "--onlyvisible"};
    // Both conditions: xdotool's search takes windows matching either by default.
    if (pid > 0) search.insert(search.end(), {"--all", "--pid", std::to_string(pid)});
    search.insert(search.end(), {"--name", "^" + Escaped(title) + "$"});
    return Found(search);
  }
  // xdotool with these arguments (a chain of its commands), run to its end.
  bool Xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv).has_value();
  }
  // The visible windows of a process (tips and popups too), as the X server places them.
  std::vector<ScreenArea> WindowsOf(pid_t pid) const {
    std::vector<ScreenArea> areas;
    for (const ShownWindow& w : Found({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}))
      areas.push_back(w.area);
    return areas;
  }
  // Keys typed as xdotool names them ("Return", "Escape", "ctrl+a"), and text typed.
  bool Key(const std::string& keys) const { return Run({"xdotool", "key", keys}).has_value(); }
  bool Type(const std::string& text) const { return Run({"xdotool", "type", text}).has_value(); }
  // The frame a window of that title has around its client area: left, right, top, bottom.
  std::optional<std::vector<int>> FrameExtents(const std::string& title) const {
    const auto ids = Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Escaped(title) + "$"});
    if (!ids || ids->empty()) return std::nullopt;
    const auto said = Run({"xprop", "-id", ids->substr(0, ids->find('\n')), "_NET_FRAME_EXTENTS"});
    std::vector<int> e(4, 0);
    if (!said || std::sscanf(said->c_str() + said->find('=') + 1, "%d, %d, %d, %d", &e[0], &e[1], &e[2], &e[3]) != 4)
      return std::nullopt;
    return e;
  }

  // The client area of the visible window of that exact title, in screen pixels.
  std::optional<ScreenArea> FindWindow(const std::string& title) const {
    const auto ids = Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Escaped(title) + "$"});
    if (!ids || ids->empty()) return std::nullopt;
    const std::string id = ids->substr(0, ids->find('\n'));
    const auto shell = Run({"xdotool", "getwindowgeometry", "--shell", id});
    if (!shell) return std::nullopt;
    ScreenArea a;
    auto value = [&](const std::string& key) {
      const size_t at = shell->find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(shell->c_str() + at + key.size() + 1);
    };
    a.x = value("X");
    a.y = value("Y");
    a.width = value("WIDTH");
    a.height = value("HEIGHT");
    if (a.width <= 0 || a.height <= 0) return std::nullopt;
    return a;
  }
  // The same window's client area where the X server has it (xwininfo's absolute corner):
  // under a reparenting window manager xdotool's position can count the frame's offset twice,
  // so a window placed by its program is best found this way before clicking into it.
  // With `pid`, only a window of that process (another program on the screen may show the
  // same title).
  std::optional<ScreenArea> FindClientArea(const std::string& title, pid_t pid = 0) const {
    std::vector<std::string> search = {"xdotool", "search", "--onlyvisible"};
    // Both conditions: xdotool's search takes windows matching either by default.
    if (pid > 0) search.insert(search.end(), {"--all", "--pid", std::to_string(pid)});
    search.insert(search.end(), {"--name", "^" + Escaped(title) + "$"});
    const auto ids = Run(search);
    if (!ids || ids->empty()) return std::nullopt;
    return ClientAreaOf(ids->substr(0, ids->find('\n')));
  }
  // The client area of the window of that id where the X server has it.
  std::optional<ScreenArea> ClientAreaOf(const std::string& id) const {
    const auto info = Run({"xwininfo", "-id", id});
    if (!info) return std::nullopt;
    auto value = [&](const std::string& key) {
      const size_t at = info->find(key);
      return at == std::string::npos ? -1 : std::atoi(info->c_str() + at + key.size());
    };
    ScreenArea a{value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                 value("Height:")};
    if (a.width <= 0 || a.height <= 0) return std::nullopt;
    return a;
  }
  // Whether the window manager has framed the visible window of that title (it tells a framed
  // window its frame's extents).
  bool Framed(const std::string& title) const {
    const auto ids = Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Escaped(title) + "$"});
    if (!ids || ids->empty()) return false;
    const auto said = Run({"xprop", "-id", ids->substr(0, ids->find('\n')), "_NET_FRAME_EXTENTS"});
    return said && said->find(" = ") != std::string::npos;
  }
  std::optional<ScreenArea> WaitForWindow(const std::string& title, int ms) const {
    std::optional<ScreenArea> found;
    WaitForMs([&] { return (found = FindWindow(title)).has_value(); }, ms);
    return found;
  }

  // A click of `button` at (x, y) of the screen, with the keys of `held` ("shift", "ctrl",
  // "alt") down around it.
  bool Click(int x, int y, const std::vector<std::string>& held = {}, int button = 1) const {
    // The server takes the move before the press (no --sync: it waits for a motion that does
    // not come when the pointer is there already).
    std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(x), std::to_string(y)};
    for (const std::string& key : held) argv.insert(argv.end(), {"keydown", key});
    argv.insert(argv.end(), {"click", std::to_string(button)});
    for (const std::string& key : held) argv.insert(argv.end(), {"keyup", key});
    return Run(argv).has_value();
  }

  // The pointer moved to (x, y) of the screen, no button pressed.
  bool Move(int x, int y) const { return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).has_value(); }

  // A drag with the left button from (x, y) to (toX, toY), moved in a few steps as a hand
  // moves it.
  bool Drag(int x, int y, int toX, int toY) const {
    std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    for (int step = 1; step <= 5; ++step)
      argv.insert(argv.end(), {"sleep", "0.05", "mousemove", std::to_string(x + (toX - x) * step / 5),
                               std::to_string(y + (toY - y) * step / 5)});
    argv.insert(argv.end(), {"sleep", "0.1", "mouseup", "1"});
    return Run(argv).has_value();
  }

  // A drag with the left button from (x, y) through the points of `path` (offsets from (x, y)),
  // one every `stepMs`, as a hand that keeps moving; released at the last point.
  bool DragThrough(int x, int y, const std::vector<std::pair<int, int>>& path, int stepMs) const {
    std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    const std::string pause = std::to_string(stepMs / 1000.0);
    for (const auto& [dx, dy] : path)
      argv.insert(argv.end(), {"sleep", pause, "mousemove", std::to_string(x + dx), std::to_string(y + dy)});
    argv.insert(argv.end(), {"mouseup", "1"});
    return Run(argv).has_value();
  }

  // The screen's pixels in the area, 3 bytes (RGB) a pixel, top row first; empty on failure.
  std::vector<uint8_t> Grab(const ScreenArea& a) const {
    const std::filesystem::path out = folder_ / "grab.rgb";
    std::filesystem::remove(out);
    const std::string crop = std::to_string(a.width) + "x" + std::to_string(a.height) + "+" +
                             std::to_string(a.x) + "+" + std::to_string(a.y);
    if (!Run({"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:" + out.string()}))
      return {};
    const std::string bytes = ReadAll(out);
    if (bytes.size() != size_t(a.width) * size_t(a.height) * 3) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  Picture GrabPicture(const ScreenArea& a) const { return Picture{a, Grab(a)}; }

  // Pixels that differ between two grabs of one area (all of them when a grab failed).
  static size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) return std::max(a.size(), b.size()) / 3 + 1;
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
  }

  // Waits until the area has not changed for `stillMs` (the program has drawn what it had to
  // draw, its first ticks included), a blinking caret aside; false when it still changes
  // after `ms`.
  bool WaitUntilStill(const ScreenArea& a, int ms, int stillMs = 1500) const {
    constexpr size_t kCaret = 64;  // pixels of an edit's caret
    std::vector<uint8_t> last = Grab(a);
    auto since = std::chrono::steady_clock::now();
    return WaitForMs([&] {
      usleep(200000);
      std::vector<uint8_t> now = Grab(a);
      if (now.empty() || Differing(now, last) > kCaret) {
        last = std::move(now);
        since = std::chrono::steady_clock::now();
        return false;
      }
      return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(stillMs);
    }, ms);
  }

  const std::string& display() const { return display_; }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  static std::string FindTool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
      if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return name;
  }
  // A title as an extended regular expression of itself.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
      out += c;
    }
    return out;
  }
  // The windows an xdotool search finds, with their client areas.
  std::vector<ShownWindow> Found(const std::vector<std::string>& search) const {
    std::vector<ShownWindow> found;
    const auto ids = Run(search);
    for (size_t at = 0; ids && at < ids->size();) {
      const size_t end = ids->find('\n', at);
      const std::string id = ids->substr(at, end - at);
      at = end == std::string::npos ? ids->size() : end + 1;
      const auto area = id.empty() ? std::nullopt : ClientAreaOf(id);
      if (area) found.push_back({id, *area});
    }
    return found;
  }
  // Runs a tool on this display to its end: its standard output, or nothing when it failed.
  std::optional<std::string> Run(std::vector<std::string> argv) const {
    argv[0] = FindTool(argv[0]);
    const std::filesystem::path out = folder_ / "tool.out";
    std::filesystem::remove(out);
    const pid_t pid = Spawn(argv, {"DISPLAY=" + display_}, out);
    if (pid <= 0 || WaitForExit(pid, kStateDeadlineMs / 1000) != 0) return std::nullopt;
    return ReadAll(out);
  }

  std::filesystem::path folder_;
  std::string display_;
  int dpi_ = 96;
  bool qtScales_ = false;
  pid_t xvfb_ = -1, wm_ = -1;
};

// Runs `program` (a test program, which sets its scene up and checks it itself) on a screen of
// its own with the window manager, and expects it to end with 0; its output comes with a
// failure. Skipped where the screen's tools are missing.
inline void ExpectPassesOnAScreen(const std::string& program, const std::string& prefix) {
  if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
    GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
  const std::filesystem::path root = TestFolder(prefix);
  std::filesystem::remove_all(root);
  VirtualScreen screen;
  std::string error;
  ASSERT_TRUE(screen.Start(root / "screen", &error)) << error;
  std::vector<std::string> env = screen.Environment();
  env.push_back("VOLMIRA_SESSION_DIR=" + (root / "session").string());
  env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the desktop's libraries keep theirs to the end
  const std::filesystem::path log = root / "program.log";
  const pid_t pid = Spawn({program}, env, log);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid, 180), 0) << ReadAll(log);
  screen.Stop();
  std::filesystem::remove_all(root);
}

}  // namespace volmira::testing
