// The viewer's windows as they come up, one scenario a row, on a virtual screen under a window
// manager (tools/testing/desktop_viewer.h): a second viewer started beside the first, panels
// restored over the data browser, the pointer put on a dialog's button, the browser's folder
// box after a pick, a plug-in started during a load, the panels at 192 dpi. Each row runs in both languages;
// the pointer's rows also at 192 dpi, the program scaling itself and Qt scaling it.
//
// Places are client pixels at 96 dpi, as the windows' templates lay them out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/testing/desktop_viewer.h"

namespace desktop_windows {

namespace fs = std::filesystem;
using volmira::testing::DesktopViewer;
using volmira::testing::kPanelPlaces;
using volmira::testing::MainLamp;
using volmira::testing::ReadAll;
using volmira::testing::ScreenArea;
using volmira::testing::ShownWindow;
using volmira::testing::Spawn;
using volmira::testing::Voxels;
using volmira::testing::WaitForExit;
using volmira::testing::WaitForMs;

// The main window's link lamp "L".
constexpr MainLamp kLinkLamp{621, 62};
// The data browser placed at (1000, 100): its folder box, the first row of its list.
constexpr int kFolderBoxX = 68, kFolderBoxY = 4, kFolderBoxWidth = 640, kFolderBoxHeight = 26;
constexpr int kRowX = 300, kFirstRowY = 92, kRowHeight = 22;
const std::string kBrowserPlaces = std::string(kPanelPlaces) + "Filer=1000 100 900 600\r\n";
const char kPlacements[] = "(0,0)-(1920,1200)";

// The settings of a viewer that opens `set` again at its start, on the CPU, with `more`.
std::string Reopening(const DesktopViewer& t, const std::string& set, const std::string& config,
                      const std::string& more = {}, const std::string& places = kBrowserPlaces) {
  return t.Settings("DataPath=" + t.Data(set) + "\r\n" + config, "[Prf]\r\nUseGpu=0\r\n" + more, places);
}

// The files of a folder whose names end in `suffix`.
int FilesEnding(const fs::path& folder, const std::string& suffix) {
  int n = 0;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(folder, e)) {
    const std::string name = entry.path().filename().string();
    n += name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  return n;
}

// Where the X server has the pointer.
std::optional<std::pair<int, int>> Pointer(DesktopViewer& t) {
  const fs::path out = t.root_ / "pointer.txt";
  fs::remove(out);
  const pid_t pid = Spawn({"/usr/bin/xdotool", "getmouselocation", "--shell"}, {"DISPLAY=" + t.screen_.display()}, out);
  if (pid <= 0 || WaitForExit(pid, volmira::testing::kStateDeadlineMs / 1000) != 0) return std::nullopt;
  int x = -1, y = -1;
  const std::string said = ReadAll(out);
  if (std::sscanf(said.c_str(), "X=%d\nY=%d", &x, &y) != 2) return std::nullopt;
  return std::pair{x, y};
}
// The pointer inside `area` (screen pixels).
bool WaitForPointerIn(DesktopViewer& t, const ScreenArea& area, std::pair<int, int>* seen) {
  return volmira::testing::WaitUntil([&] {
    const auto p = Pointer(t);
    if (p) *seen = *p;
    return p && p->first >= area.x && p->first < area.x + area.width && p->second >= area.y &&
           p->second < area.y + area.height;
  });
}

// The processes started from the viewer's program with that command line (the second viewer
// of a linked pair, which the first starts on its own).
std::vector<pid_t> ViewersStartedWith(DesktopViewer& t, const std::string& argument) {
  std::vector<pid_t> found;
  const std::string program = (t.viewer_.program() / "volmira").string();
  std::error_code e;
  for (const auto& entry : fs::directory_iterator("/proc", e)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadAll(entry.path() / "cmdline");
    if (cmdline == program + std::string(1, '\0') + argument + std::string(1, '\0')) {
      const std::string stat = ReadAll(entry.path() / "stat");
      const size_t close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
        found.push_back(pid_t(std::stoi(name)));
    }
  }
  return found;
}

// The running processes of that program file.
std::vector<pid_t> ProcessesOf(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator("/proc", e)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadAll(entry.path() / "cmdline");
    if (cmdline.rfind(program.string() + std::string(1, '\0'), 0) == 0) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

// The viewer's placement key as its settings file holds it: left, top, width, height.
std::vector<int> Placement(const DesktopViewer& t, const std::string& key) {
  std::vector<int> v(4, -1);
  const std::string text = t.Setting(kPlacements, key);
  std::sscanf(text.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
  return v;
}

// ---- The linked second viewer ----

// With Options and Preferences up and the link lamp off, a right click on "L" starts a second
// viewer beside the first: it shows none of the floating panels (nor the browser), its client
// area lies at the first one's height right of it, and that place is what it saves at its close.
void TheLinkedViewerShowsNoPanelsBesideItsPartner(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Opt=1\r\nPrf=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Options", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.WaitMapped("Preferences", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.Settle());
  const ScreenArea first = t.Main();
  const std::string firstId = t.MainId();
  const auto frame = t.screen_.FrameExtents("volmira");
  ASSERT_TRUE(frame.has_value());
  ASSERT_TRUE(t.ClickMain(kLinkLamp, {}, 3));
  // The second viewer's main window: the other large window of that title.
  std::optional<ShownWindow> second;
  ASSERT_TRUE(WaitForMs([&] {
    for (const ShownWindow& w : t.screen_.VisibleWindows("volmira"))
      if (w.id != firstId && w.area.width > 300) second = w;
    return second.has_value();
  }, volmira::testing::kStateDeadlineMs)) << "no second viewer";
  const std::vector<int> partnerPlace = Placement(t, "Dlg");  // written before it was started
  std::vector<pid_t> pids;
  ASSERT_TRUE(WaitForMs([&] { return (pids = ViewersStartedWith(t, "link_pos_r")).size() == 1; }, volmira::testing::kStateDeadlineMs));
  struct Ender {
    pid_t pid;
    ~Ender() {
      if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    }
  } ender{pids[0]};
  // Its first tick done, its window framed and still.
  ASSERT_TRUE(WaitForMs([&] { return ReadAll(t.Ini()).find("AbnormalEnd=1") != std::string::npos; }, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(WaitForMs([&] {
    const auto area = t.screen_.ClientAreaOf(second->id);
    if (area) second->area = *area;
    return area && t.screen_.WaitUntilStill(*area, volmira::testing::kStateDeadlineMs, 1000);
  }, volmira::testing::kStateDeadlineMs));
  second->area = *t.screen_.ClientAreaOf(second->id);
  EXPECT_EQ(t.screen_.VisibleWindows("Options").size(), 1u) << "the second viewer shows its options";
  EXPECT_EQ(t.screen_.VisibleWindows("Preferences").size(), 1u) << "the second viewer shows its preferences";
  EXPECT_TRUE(t.screen_.VisibleWindows("Data").empty()) << "a browser is shown";
  const int frameWidth = (*frame)[0] + (*frame)[1];
  EXPECT_EQ(second->area.y, first.y) << "not at its partner's height";
  EXPECT_GE(second->area.x, first.x + first.width) << "not beside its partner";
  EXPECT_LE(second->area.x, first.x + first.width + frameWidth) << "not beside its partner";
  // Closed by its ×: the place it saves is the one it had.
  ASSERT_TRUE(t.Click({second->area.x + second->area.width - 18, second->area.y + 26}));
  ASSERT_TRUE(WaitForMs([&] { return kill(ender.pid, 0) != 0 || ViewersStartedWith(t, "link_pos_r").empty(); }, volmira::testing::kStateDeadlineMs))
      << "the second viewer did not close";
  const std::vector<int> saved = Placement(t, "Dlg");
  EXPECT_EQ(saved[1], partnerPlace[1]) << t.Setting(kPlacements, "Dlg");
  EXPECT_EQ(saved[0], second->area.x - (*frame)[0]) << t.Setting(kPlacements, "Dlg");
}

// ---- Panels restored over the browser ----

// Options and Preferences left over the browser come back over it at the next start.
void RestoredPanelsComeBackOverTheBrowser(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  const std::string places = std::string("[(0,0)-(1920,1200)]\r\nOpt=1100 150\r\nPrf=1500 150\r\n") +
                             "Filer=1000 100 900 600\r\n";
  t.StartViewer(Reopening(t, "data", "LedData=1\r\nOpt=1\r\nPrf=1\r\n", "[Filer]\r\nCmbDataDir=" +
                                                                             t.SetFolder("data").string() + "\r\n",
                          places));
  if (::testing::Test::HasFatalFailure()) return;
  for (const char* title : {"Data", "Options", "Preferences"}) ASSERT_TRUE(t.WaitMapped(title, true, volmira::testing::kStateDeadlineMs)) << title;
  std::vector<std::string> stack;
  const bool above = WaitForMs([&] {
    stack = t.screen_.Stacking();
    const int data = t.StackPlace(stack, "Data");
    return data >= 0 && t.StackPlace(stack, "Options") > data && t.StackPlace(stack, "Preferences") > data;
  }, volmira::testing::kStateDeadlineMs);
  EXPECT_TRUE(above) << t.Joined(stack);
  // And they stay there once the start is over.
  ASSERT_TRUE(t.Settle());
  stack = t.screen_.Stacking();
  EXPECT_GT(t.StackPlace(stack, "Options"), t.StackPlace(stack, "Data")) << t.Joined(stack);
}

// The mask maker and Options over the browser; a set without view settings opened by a click on
// its row: the click brings the browser to the front, and the panels the open leaves shown come
// back over it, as a panel that a set's view settings show again does.
void PanelsOverTheBrowserStayOverItWhenItOpensASet(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantomPair);
  // Both over the browser's lower part, clear of its first rows.
  const std::string places = std::string("[(0,0)-(1920,1200)]\r\nOpt=1500 400\r\nMask=1050 450\r\n") +
                             "Filer=1000 100 900 600\r\n";
  t.StartViewer(Reopening(t, "data", "LedData=1\r\nMask=1\r\nOpt=1\r\n",
                          "[Filer]\r\nCmbDataDir=" + t.SetFolder("data").string() + "\r\n", places));
  if (::testing::Test::HasFatalFailure()) return;
  for (const char* title : {"Data", "Mask", "Options"}) ASSERT_TRUE(t.WaitMapped(title, true, volmira::testing::kStateDeadlineMs)) << title;
  auto panelsAbove = [&](std::vector<std::string>& stack) {
    return WaitForMs([&] {
      stack = t.screen_.Stacking();
      const int data = t.StackPlace(stack, "Data");
      return data >= 0 && t.StackPlace(stack, "Mask") > data && t.StackPlace(stack, "Options") > data;
    }, volmira::testing::kStateDeadlineMs);
  };
  std::vector<std::string> stack;
  ASSERT_TRUE(panelsAbove(stack)) << t.Joined(stack);
  ASSERT_TRUE(t.Settle());
  // The other wavelength's set, in one of the two rows (a click on the open one's does
  // nothing); the set left writes its view settings.
  const fs::path left = fs::path(t.Data()).replace_extension("ini");
  ASSERT_FALSE(fs::exists(t.SetFolder("data") / "scan_756.ini"));
  for (int row = 0; row < 2 && !fs::exists(left); ++row) {
    ASSERT_TRUE(t.ClickIn("Data", kRowX, kFirstRowY + row * kRowHeight));
    ASSERT_TRUE(t.Settle());
  }
  ASSERT_TRUE(WaitForMs([&] { return fs::exists(left); }, volmira::testing::kStateDeadlineMs)) << "no set opened";
  ASSERT_TRUE(t.Settle());
  EXPECT_TRUE(t.Mapped("Mask"));
  EXPECT_TRUE(panelsAbove(stack)) << "the panels lie behind the browser: " << t.Joined(stack);
}

// ---- The pointer on a dialog's button ----

// The open row's box, its .ini lamp remembered: the pointer lies on that lamp. × chosen there,
// the next box puts the pointer on ×, where a click without moving closes it. The one after
// that, its 圧縮 lamp clicked, opens the low-cut dialog, which puts the pointer on its 実行
// lamp, where a click without moving compresses the data set. `qtScales`: Qt doubles the
// program's pixels on the screen, the program laid out as at 96 dpi.
void ThePointerLandsOnTheButtonsItIsPutOn(DesktopViewer& t, int dpi, bool qtScales) {
  t.StartScreen(dpi, qtScales);
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  const int s = dpi / 96;                // screen pixels a 96-dpi layout pixel
  // Places are kept in the screen's device pixels, whichever scales the program (Qt's screen
  // is the doubled one).
  const int screen = qtScales ? s : 1;
  const std::string places = "[(0,0)-(" + std::to_string(1920 * screen) + "," + std::to_string(1200 * screen) +
                             ")]\r\nFiler=200 100 " + std::to_string(800 * s) + " " + std::to_string(500 * s) + "\r\n";
  t.StartViewer(Reopening(t, "data", "LedData=1\r\n",
                          "[Filer]\r\nCmbDataDir=" + t.SetFolder("data").string() + "\r\nLedPushed=4\r\n", places));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Data", true, volmira::testing::kStateDeadlineMs));
  // The set reopened (its view drawn) and the browser listing it; the browser covers the main
  // window's lamps, so nothing is clicked to settle.
  ASSERT_TRUE(t.WaitStill());
  const auto browser = t.screen_.FindClientArea("Data", t.pid_);
  ASSERT_TRUE(browser.has_value());
  ASSERT_TRUE(t.screen_.WaitUntilStill(*browser, volmira::testing::kStateDeadlineMs, 1000));
  // A right click on the open row: the item box, found by its size.
  std::optional<ScreenArea> box;
  const auto openBox = [&] {
    box.reset();
    return t.ClickIn("Data", kRowX * s, kFirstRowY * s, {}, 3) && WaitForMs([&] {
      for (const ScreenArea& w : t.screen_.WindowsOf(t.pid_))
        if (w.width == 430 * s && w.height == 30 * s) box = w;
      return box.has_value();
    }, volmira::testing::kStateDeadlineMs);
  };
  const auto boxGone = [&] {
    return WaitForMs([&] {
      for (const ScreenArea& w : t.screen_.WindowsOf(t.pid_))
        if (w.width == 430 * s && w.height == 30 * s) return false;
      return true;
    }, volmira::testing::kStateDeadlineMs);
  };
  const auto lamp = [&](int index) { return ScreenArea{box->x + (3 + 66 * index) * s, box->y + 3 * s, 64 * s, 24 * s}; };
  std::pair<int, int> seen{-1, -1};
  ASSERT_TRUE(openBox()) << "no item box";
  const ScreenArea ini = lamp(4);
  ASSERT_TRUE(WaitForPointerIn(t, ini, &seen)) << "the pointer at " << seen.first << ", " << seen.second
                                                << ", not on the box's .ini lamp at " << ini.x << ", " << ini.y;
  const ScreenArea close{box->x + 402 * s, box->y + 3 * s, 24 * s, 24 * s};
  ASSERT_TRUE(t.screen_.Click(close.x + close.width / 2, close.y + close.height / 2));
  ASSERT_TRUE(boxGone()) << "× did not close the box";
  ASSERT_TRUE(openBox()) << "no item box the second time";
  ASSERT_TRUE(WaitForPointerIn(t, close, &seen)) << "the pointer at " << seen.first << ", " << seen.second
                                                  << ", not on the box's × at " << close.x << ", " << close.y;
  ASSERT_TRUE(t.screen_.Xdotool({"click", "1"}));
  ASSERT_TRUE(boxGone()) << "a click where the pointer was put did not close the box";
  ASSERT_TRUE(openBox()) << "no item box the third time";
  const ScreenArea compress = lamp(2);
  ASSERT_TRUE(t.screen_.Click(compress.x + compress.width / 2, compress.y + compress.height / 2));
  // The low-cut dialog, framed; the pointer on its OK lamp.
  ASSERT_TRUE(WaitForMs([&] { return t.Mapped("kdz") && t.screen_.Framed("kdz"); }, volmira::testing::kStateDeadlineMs)) << "no low-cut dialog";
  std::optional<ScreenArea> dialog;
  ASSERT_TRUE(WaitForMs([&] { return (dialog = t.screen_.FindClientArea("kdz", t.pid_)).has_value(); }, volmira::testing::kStateDeadlineMs));
  const ScreenArea ok{dialog->x + 110 * s, dialog->y + 106 * s, 100 * s, 26 * s};
  ASSERT_TRUE(WaitForPointerIn(t, ok, &seen)) << "the pointer at " << seen.first << ", " << seen.second
                                               << ", not on the OK lamp at " << ok.x << ", " << ok.y;
  ASSERT_TRUE(t.screen_.Xdotool({"click", "1"}));
  EXPECT_TRUE(WaitForMs([&] { return FilesEnding(t.SetFolder("data"), ".kdz") > 0; }, volmira::testing::kStateDeadlineMs))
      << "a click on the OK lamp compressed nothing";
  EXPECT_TRUE(t.WaitMapped("kdz", false, volmira::testing::kStateDeadlineMs));
}
void ThePointerLandsOnTheButtonsItIsPutOnAt96Dpi(DesktopViewer& t) { ThePointerLandsOnTheButtonsItIsPutOn(t, 96, false); }
void ThePointerLandsOnTheButtonsItIsPutOnAt192Dpi(DesktopViewer& t) { ThePointerLandsOnTheButtonsItIsPutOn(t, 192, false); }
void ThePointerLandsOnTheButtonsItIsPutOnAt192DpiScaledByQt(DesktopViewer& t) {
  ThePointerLandsOnTheButtonsItIsPutOn(t, 192, true);
}

// ---- The screen's scale ----

// At 192 dpi, the program scaling itself, the panels restored at the start are laid out at the
// screen's scale like the main window: twice their 96-dpi client size of 346 x 512.
void ThePanelsComeUpAtTheScreensScale(DesktopViewer& t) {
  t.StartScreen(192);
  t.StartViewer(t.Settings("Opt=1\r\nPrf=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  for (const char* panel : {"Options", "Preferences"}) {
    SCOPED_TRACE(panel);
    ASSERT_TRUE(t.WaitMapped(panel, true, volmira::testing::kStateDeadlineMs));
    const auto area = t.screen_.FindClientArea(panel, t.pid_);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->width, 692);
    EXPECT_EQ(area->height, 1024);
  }
}

// ---- The window on top ----

// The first plug-in button of the preferences panel (placed at 1400, 40).
constexpr int kPlugInButtonX = 252, kPlugInButtonY = 292;

// A plug-in started from the preferences panel while a large set loads: it comes up on top
// and stays there after the load has ended, the viewer's windows below it.
void APlugInStartedDuringALoadStaysOnTop(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  t.WriteData("large", 512, 512, 256, Voxels::kBlank);
  const std::string name = "tomsel", title = "<" + name + ">";
  const fs::path folder = t.viewer_.program() / "plug-in" / name;
  fs::create_directories(folder);
  fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / name / name, folder / name, fs::copy_options::overwrite_existing);
  t.StartViewer(Reopening(t, "data", "Prf=1\r\nLedData=0\r\n", {}, kPanelPlaces), true);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Preferences", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.Settle());
  ASSERT_TRUE(volmira::SetClipboardText(""));
  DesktopViewer::PublishWindow("<keystash>");  // told of every load the viewer begins
  ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + t.Data("large")));
  // Held from the load's beginning while the button is clicked: the click meets the load.
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.pid_, DesktopViewer::LoadBegun)) << "no load began\n" << t.Log();
  ASSERT_TRUE(t.ClickIn("Preferences", kPlugInButtonX, kPlugInButtonY));
  ASSERT_TRUE(volmira::testing::Release(t.pid_));
  ASSERT_TRUE(t.WaitMapped(title, true, volmira::testing::kStateDeadlineMs)) << "the plug-in did not start\n" << t.Log();
  // Ended with the test.
  const std::vector<pid_t> started = ProcessesOf(folder / name);
  ASSERT_EQ(started.size(), 1u);
  t.plugInPid_ = started.front();
  // The load's end: the main window still.
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return t.WaitStill(); })) << "the load never ended";
  std::vector<std::string> stack;
  const bool onTop = WaitForMs([&] {
    stack = t.screen_.Stacking();
    const int plugIn = t.StackPlace(stack, title);
    if (plugIn < 0) return false;
    for (const char* viewer : {"volmira", "Preferences"})
      if (t.StackPlace(stack, viewer) > plugIn) return false;
    return true;
  }, 2000);
  EXPECT_TRUE(onTop) << "the plug-in lies below the viewer: " << t.Joined(stack);
}

// ---- The browser's folder box ----

// The box's text as the screen shows it.
std::vector<uint8_t> FolderBoxLook(DesktopViewer& t) {
  const auto browser = t.screen_.FindClientArea("Data", t.pid_);
  if (!browser) return {};
  return t.screen_.Grab(ScreenArea{browser->x + kFolderBoxX + 4, browser->y + kFolderBoxY + 3, kFolderBoxWidth - 40,
                                   kFolderBoxHeight - 6});
}
bool WaitForBoxLook(DesktopViewer& t, const std::vector<uint8_t>& look, bool same) {
  return WaitForMs([&] {
    const std::vector<uint8_t> now = FolderBoxLook(t);
    return !now.empty() && (now == look) == same;
  }, volmira::testing::kStateDeadlineMs);
}
std::string BrowserSettings(DesktopViewer& t, const std::string& copyTo) {
  return Reopening(t, "data", "LedData=1\r\n",
                   "[Filer]\r\nCmbDataDir=" + t.SetFolder("data").string() + "\r\nCopyDstDir=" + copyTo + "\r\n");
}

// A right click on the folder box drops its list for the copy destination; Escape closes it and
// the box shows the data folder again, the destination unchanged.
void EscapeInTheCopyDestinationPickKeepsTheDataFolder(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  t.WriteData("other", 64, 48, 40, Voxels::kPhantom);
  const std::string copyTo = t.SetFolder("other").string();
  t.StartViewer(BrowserSettings(t, copyTo));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Data", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.Settle());
  const std::vector<uint8_t> before = FolderBoxLook(t);
  ASSERT_FALSE(before.empty());
  const size_t windows = t.screen_.WindowsOf(t.pid_).size();
  ASSERT_TRUE(t.ClickIn("Data", kFolderBoxX + 200, kFolderBoxY + kFolderBoxHeight / 2, {}, 3));
  ASSERT_TRUE(WaitForMs([&] { return t.screen_.WindowsOf(t.pid_).size() > windows; }, volmira::testing::kStateDeadlineMs)) << "no list dropped";
  ASSERT_TRUE(t.screen_.Key("Escape"));
  ASSERT_TRUE(WaitForMs([&] { return t.screen_.WindowsOf(t.pid_).size() == windows; }, volmira::testing::kStateDeadlineMs)) << "the list stays";
  EXPECT_TRUE(WaitForBoxLook(t, before, true)) << "the box does not show the data folder again";
  ASSERT_TRUE(t.Settle());
  EXPECT_EQ(t.StopViewer(), 0);
  EXPECT_EQ(t.Setting("Filer", "CopyDstDir"), copyTo);
  EXPECT_EQ(t.Setting("Filer", "CmbDataDir"), t.SetFolder("data").string());
}

// ---- The table ----

struct Row {
  const char* name;
  void (*run)(DesktopViewer&);
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"TheLinkedViewerShowsNoPanelsBesideItsPartner", TheLinkedViewerShowsNoPanelsBesideItsPartner},
      {"RestoredPanelsComeBackOverTheBrowser", RestoredPanelsComeBackOverTheBrowser},
      {"PanelsOverTheBrowserStayOverItWhenItOpensASet", PanelsOverTheBrowserStayOverItWhenItOpensASet},
      {"ThePointerLandsOnTheButtonsItIsPutOnAt96Dpi", ThePointerLandsOnTheButtonsItIsPutOnAt96Dpi},
      {"ThePointerLandsOnTheButtonsItIsPutOnAt192Dpi", ThePointerLandsOnTheButtonsItIsPutOnAt192Dpi},
      {"ThePointerLandsOnTheButtonsItIsPutOnAt192DpiScaledByQt", ThePointerLandsOnTheButtonsItIsPutOnAt192DpiScaledByQt},
      {"EscapeInTheCopyDestinationPickKeepsTheDataFolder", EscapeInTheCopyDestinationPickKeepsTheDataFolder},
      {"APlugInStartedDuringALoadStaysOnTop", APlugInStartedDuringALoadStaysOnTop},
      {"ThePanelsComeUpAtTheScreensScale", ThePanelsComeUpAtTheScreensScale},
  };
  return rows;
}

struct Case {
  const Row* row;
  bool japanese;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << (c.japanese ? " in Japanese" : " in English"); }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Rows())
    for (bool japanese : {true, false}) cases.push_back({&row, japanese});
  return cases;
}

class DesktopWindows : public DesktopViewer, public ::testing::WithParamInterface<Case> {};

TEST_P(DesktopWindows, Row) {
  japanese_ = GetParam().japanese;
  GetParam().row->run(*this);
  if (HasFailure()) ADD_FAILURE() << "viewer output:\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(Viewer, DesktopWindows, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) + (info.param.japanese ? "_ja" : "_en");
                         });

}  // namespace desktop_windows
