// The viewer's windows working together on a desktop, one scenario a row: the built viewer (and
// a plug-in) on a virtual screen under a window manager, used with the pointer and the keyboard
// through the X server (tools/testing/desktop_viewer.h) and watched on the screen. What is
// checked lies between windows and events: which window is on top, which key closes what, what
// a click does while a load or a long run holds the program (STOP ends the run long before it
// would have ended by itself), where the floating bars lie after a resize, what a tip, a
// preview or a question box shows, what a press on a label does. Each row runs in the
// languages the table gives it.
//
// Places are client pixels at 96 dpi, as the windows' templates lay them out.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "tools/testing/desktop_viewer.h"

namespace desktop_scenarios {

namespace fs = std::filesystem;
using volmira::testing::DesktopViewer;
using volmira::testing::kAnnotationLamp;
using volmira::testing::kInfoLamp;
using volmira::testing::kLassoLamp;
using volmira::testing::kMaskLamp;
using volmira::testing::kOptionsLamp;
using volmira::testing::kPanelPlaces;
using volmira::testing::kPreferencesLamp;
using volmira::testing::kTraceLamp;
using volmira::testing::kViewSpot;
using volmira::testing::MainLamp;
using volmira::testing::Near;
using volmira::testing::Picture;
using volmira::testing::Rgb;
using volmira::testing::ScreenArea;
using volmira::testing::ShownWindow;
using volmira::testing::VirtualScreen;
using volmira::testing::Voxels;
using volmira::testing::RepeatUntil;
using volmira::testing::WaitForMs;
using volmira::testing::WaitUntil;

std::string N(int v) { return std::to_string(v); }

// A panel: its window title, the main window's lamp that shows it, a spot of its background.
struct Panel {
  const char* title;
  MainLamp lamp;
  int backgroundX, backgroundY;
};
const Panel kOptions{"Options", kOptionsLamp, 10, 505};
const Panel kPreferences{"Preferences", kPreferencesLamp, 10, 505};
const Panel kMask{"Mask", kMaskLamp, 4, 446};
const Panel kTracker{"Trk", {}, 4, 494};
const Panel kSegments{"SegInfo", {}, 4, 316};
// The low-cut slider of the segment information panel.
constexpr int kLowCutX = 165, kLowCutY = 297;
// Places in the tracker panel and the preferences panel.
constexpr int kStepX = 328, kStepY = 427, kStartX = 258, kStartY = 453;
constexpr int kEnglishX = 40, kJapaneseX = 90, kLanguageY = 36;
// The contrast slider, the capture button and the export lamp "V" of the options panel.
constexpr int kContrastX = 110, kContrastY = 74;
constexpr int kCaptureX = 44, kCaptureY = 477, kExportX = 135, kExportY = 477;
// START of the tracer panel and of the mask panel, and the mask panel's SAVE.
constexpr int kTracerStartX = 305, kTracerStartY = 383;
constexpr int kMaskStartX = 287, kMaskStartY = 413, kMaskSaveX = 336, kMaskSaveY = 413;
// The data browser placed at (1000, 100): the mark cell of its first row, its Copy lamp.
constexpr int kMarkX = 14, kFirstRowY = 92, kCopyX = 759, kCopyY = 46;
const std::string kBrowserPlaces = std::string(kPanelPlaces) + "Filer=1000 100 900 600\r\n";

// The settings of a viewer that opens `set` again at its start, on the CPU.
std::string Reopening(const DesktopViewer& t, const std::string& set, const std::string& config = "LedData=0\r\n",
                      const std::string& more = {}, const std::string& places = kPanelPlaces) {
  return t.Settings("DataPath=" + t.Data(set) + "\r\n" + config, "[Prf]\r\nUseGpu=0\r\n" + more, places);
}

// The files of a folder whose names begin with `prefix` (an output and its temporary).
int FilesBeginning(const fs::path& folder, const std::string& prefix) {
  int n = 0;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(folder, e))
    n += entry.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}

// ---- Panels, keys, tips, boxes, placements, labels ----

// Panels restored at start lie above the main window, and stay there after a click on it.
void RestoredPanelsLieAboveTheMainWindow(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Opt=1\r\nPrf=1\r\nMask=1\r\nTraceMode=2\r\nTrace=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  auto expectAbove = [&](const char* when) {
    std::vector<std::string> stack;
    const bool above = WaitForMs([&] {
      stack = t.screen_.Stacking();
      const int main = t.StackPlace(stack, "volmira");
      for (const Panel& p : {kOptions, kPreferences, kMask, kTracker})
        if (main < 0 || t.StackPlace(stack, p.title) <= main) return false;
      return true;
    }, volmira::testing::kStateDeadlineMs);
    EXPECT_TRUE(above) << when << ": " << t.Joined(stack);
  };
  expectAbove("at start");
  ASSERT_TRUE(t.ClickMain(kViewSpot));
  ASSERT_TRUE(t.Settle());
  expectAbove("after a click on the main window");
}

// Enter and Escape on a panel's background leave it up with its lamp lit; Enter in a number
// popup takes the typed value and closes the popup only.
void EnterAndEscapeNeverHideAPanel(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Opt=1\r\nPrf=1\r\nMask=1\r\nTraceMode=2\r\nTrace=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  // A click on the panel's background, then the key: the panel is still up.
  auto keys = [&](const Panel& p) {
    SCOPED_TRACE(p.title);
    ASSERT_TRUE(t.WaitMapped(p.title, true, volmira::testing::kStateDeadlineMs));
    for (const char* key : {"Return", "Escape"}) {
      ASSERT_TRUE(t.ClickIn(p.title, p.backgroundX, p.backgroundY));
      ASSERT_TRUE(t.screen_.Key(key));
      ASSERT_TRUE(t.Settle());
      EXPECT_TRUE(t.Mapped(p.title)) << key << " hid the panel";
    }
  };
  // A slider's popup (Ctrl and a click), a value typed over its text, Enter: the popup goes,
  // its panel stays.
  auto popup = [&](const Panel& p, int x, int y, const char* value) {
    SCOPED_TRACE(p.title);
    const size_t windows = t.screen_.Stacking().size();
    ASSERT_TRUE(t.ClickIn(p.title, x, y, {"ctrl"}));
    ASSERT_TRUE(WaitForMs([&] { return t.screen_.Stacking().size() == windows + 1; }, volmira::testing::kStateDeadlineMs))
        << "no popup: " << t.Joined(t.screen_.Stacking());
    ASSERT_TRUE(t.screen_.Key("ctrl+a"));
    ASSERT_TRUE(t.screen_.Type(value));
    ASSERT_TRUE(t.screen_.Key("Return"));
    ASSERT_TRUE(WaitForMs([&] { return t.screen_.Stacking().size() == windows; }, volmira::testing::kStateDeadlineMs));
    ASSERT_TRUE(t.Settle());
    EXPECT_TRUE(t.Mapped(p.title)) << "Enter in the popup hid the panel";
  };
  for (const Panel& p : {kOptions, kPreferences, kMask, kTracker}) keys(p);
  popup(kOptions, kContrastX, kContrastY, "2.5");
  // The segment information panel and its low-cut slider.
  ASSERT_TRUE(t.Sequence("seginfo,open"));
  keys(kSegments);
  popup(kSegments, kLowCutX, kLowCutY, "2500");
  EXPECT_EQ(t.StopViewer(), 0);
  EXPECT_EQ(t.Setting("Option", "Contrast"), "2.500000");
  EXPECT_EQ(t.Setting("config", "LowCut"), "2500.000000");
  EXPECT_EQ(t.Setting("config", "Opt"), "1");
}

// Each panel shown and hidden by its lamp twenty times in a row, the language switched between
// the rounds by the preferences panel's own lamps: every click shows or hides it for good (a
// panel shown stays up while the viewer handles what follows).
void EachPanelOpensAndClosesTwentyTimes(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Opt=0\r\nPrf=0\r\nMask=0\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  bool japanese = t.japanese_;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (const Panel& p : {kOptions, kPreferences, kMask}) {
      SCOPED_TRACE(p.title);
      ASSERT_TRUE(t.ClickMain(p.lamp));
      ASSERT_TRUE(t.WaitMapped(p.title, true, volmira::testing::kStateDeadlineMs)) << "not shown";
    }
    ASSERT_TRUE(t.Settle());
    for (const Panel& p : {kOptions, kPreferences, kMask}) {
      SCOPED_TRACE(p.title);
      ASSERT_TRUE(t.Mapped(p.title)) << "shown, then gone";
      if (&p == &kPreferences) {
        // The other language, by the panel's own lamp; the panel stays up.
        japanese = !japanese;
        ASSERT_TRUE(t.ClickIn(kPreferences.title, japanese ? kJapaneseX : kEnglishX, kLanguageY));
        ASSERT_TRUE(WaitForMs([&] { return t.Setting("Option", "LanguageJa") == (japanese ? "1" : "0"); }, volmira::testing::kStateDeadlineMs));
        ASSERT_TRUE(t.Settle());
        ASSERT_TRUE(t.Mapped(kPreferences.title)) << "the language lamp hid the panel";
      }
      ASSERT_TRUE(t.ClickMain(p.lamp));
      ASSERT_TRUE(t.WaitMapped(p.title, false, volmira::testing::kStateDeadlineMs)) << "not hidden";
    }
  }
}

// The tracker's run in step mode pauses at its steps: SHOT goes on, Step turned off during the
// run lets it run out, and the viewer's × during a pause ends the run and leaves the viewer
// up, a second × closing it.
void TheTrackersControlsReachARun(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("TraceMode=2\r\nTrace=1\r\nLedData=0\r\n",
                           "[Trk]\r\nPostSelector=0\r\nGlobalMin=85\r\nMaxGeneration=400\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.Command("load data," + t.Data()));
  // The load puts the tools away; "T" brings the tracker back.
  ASSERT_TRUE(t.Settle());
  if (!t.Mapped(kTracker.title)) {
    ASSERT_TRUE(t.ClickMain(kTraceLamp));
  }
  ASSERT_TRUE(t.WaitMapped(kTracker.title, true, volmira::testing::kStateDeadlineMs));
  // Two roots on the sample's first vessel: a run pauses after the first root's edge.
  ASSERT_TRUE(t.Sequence("tracking,node,20,11,11"));
  ASSERT_TRUE(t.Sequence("tracking,node,45,13,11"));
  ASSERT_TRUE(t.Settle());
  const std::vector<uint8_t> idle = t.LookIn(kTracker.title, kStartX, kStartY);
  auto look = [&] { return t.LookIn(kTracker.title, kStartX, kStartY); };
  auto stepLamp = [&] {
    ASSERT_TRUE(t.ClickIn(kTracker.title, kStepX, kStepY));
    ASSERT_TRUE(t.Settle());
  };
  // A run in step mode: START pauses it at once (its look turns to SHOT's).
  auto pausedRun = [&] {
    EXPECT_TRUE(t.ClickIn(kTracker.title, kStartX, kStartY));
    EXPECT_TRUE(WaitForMs([&] { const auto now = look(); return !now.empty() && now != idle; }, volmira::testing::kStateDeadlineMs)) << "no pause";
    return look();
  };
  stepLamp();  // on; START as it was
  const std::vector<uint8_t> shot = pausedRun();
  // SHOT, as often as the run pauses, until it ends: START in its idle look again.
  bool ended = false;
  for (int press = 0; press < 40 && !ended; ++press) {
    ASSERT_TRUE(t.ClickIn(kTracker.title, kStartX, kStartY));
    ended = WaitForMs([&] { return look() == idle; }, 1000);
  }
  ASSERT_TRUE(ended) << "SHOT did not carry the run to its end";
  // Step turned off during a pause: the run goes on by itself to its end.
  EXPECT_EQ(pausedRun(), shot);
  ASSERT_TRUE(t.ClickIn(kTracker.title, kStepX, kStepY));
  ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, volmira::testing::kStateDeadlineMs)) << "Step did not reach the run";
  // × during a pause: the run ends, the viewer stays; the next × closes it.
  stepLamp();  // on again
  EXPECT_EQ(pausedRun(), shot);
  ASSERT_TRUE(t.Click(t.CloseLamp()));
  ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, volmira::testing::kStateDeadlineMs)) << "× did not end the run";
  EXPECT_TRUE(t.Alive());
  ASSERT_TRUE(t.Click(t.CloseLamp()));
  EXPECT_TRUE(t.ViewerEnded(volmira::testing::kStateDeadlineMs)) << t.Log();
}

// A tip shows over a panel that is not the active window, and a long tip breaks at the tips'
// width, not a fraction of it.
void ATipShowsOverAnInactivePanel(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Opt=1\r\nPrf=1\r\nLedData=0\r\n", "[Prf]\r\nToolTip=2\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped(kOptions.title, true, volmira::testing::kStateDeadlineMs));
  // The preferences panel active: neither the options panel nor the main window is.
  ASSERT_TRUE(t.ClickIn(kPreferences.title, kPreferences.backgroundX, kPreferences.backgroundY));
  ASSERT_TRUE(t.Settle());
  ASSERT_TRUE(t.ClickIn(kPreferences.title, kPreferences.backgroundX, kPreferences.backgroundY));
  const auto options = t.screen_.FindClientArea(kOptions.title);
  ASSERT_TRUE(options.has_value());
  // The pointer rests on the contrast slider, whose tip is two lines of Japanese.
  ASSERT_TRUE(t.screen_.Move(options->x + kContrastX, options->y + kContrastY));
  ASSERT_TRUE(t.screen_.Move(options->x + kContrastX + 2, options->y + kContrastY));
  // The tip is a window of its own, right below the pointer.
  const ScreenArea below{options->x + kContrastX - 40, options->y + kContrastY + 12, 360, 40};
  const std::vector<uint8_t> without = t.screen_.Grab(below);
  ASSERT_TRUE(WaitForMs([&] { return VirtualScreen::Differing(t.screen_.Grab(below), without) > 2000; }, volmira::testing::kStateDeadlineMs))
      << "no tip over the inactive panel";
  // The tip: the viewer's window that lies just below the pointer, listed by the X server a
  // while after its pixels show. Its second line, some 30 characters of Japanese, stands whole
  // on one line: wider than a fraction of the width.
  int width = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (const ScreenArea& w : t.screen_.WindowsOf(t.pid_))
      if (w.height < 100 && w.y >= options->y + kContrastY && w.y < options->y + kContrastY + 60) width = w.width;
    return width > 0;
  })) << "the tip is no window of the viewer's";
  EXPECT_GT(width, 300) << "the tip breaks its lines too early";
  EXPECT_LE(width, 512 + 40);
}

// A question box's standard buttons say what the interface's language says.
void AQuestionBoxSpeaksTheInterfacesLanguage(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(t.Settings("Annotation=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  // "A" with Shift, the lamp on: the question whether to delete every annotation.
  ASSERT_TRUE(t.ClickMain(kAnnotationLamp, {"shift"}));
  ASSERT_TRUE(WaitForMs([&] { return t.Log().find("message box buttons") != std::string::npos; }, volmira::testing::kStateDeadlineMs)) << t.Log();
  const std::string log = t.Log();
  const std::string buttons = log.substr(log.find("message box buttons"));
  EXPECT_NE(buttons.find(t.japanese_ ? "キャンセル" : "Cancel"), std::string::npos) << buttons;
  EXPECT_EQ(buttons.find(t.japanese_ ? "Cancel" : "キャンセル"), std::string::npos) << buttons;
}

// At 192 dpi the main window's default placement comes up whole inside the work area.
void TheDefaultMainWindowFitsTheWorkAreaAt192Dpi(DesktopViewer& t) {
  t.StartScreen(192);
  t.StartViewer(t.Settings("LedData=0\r\n", {}, {}));
  if (::testing::Test::HasFatalFailure()) return;
  const ScreenArea m = t.Main();
  const auto frame = t.screen_.FrameExtents("volmira");
  ASSERT_TRUE(frame.has_value());
  const int left = (*frame)[0], right = (*frame)[1], top = (*frame)[2], bottom = (*frame)[3];
  EXPECT_GE(m.x - left, 0);
  EXPECT_GE(m.y - top, 0);
  EXPECT_LE(m.x + m.width + right, 1920);
  EXPECT_LE(m.y + m.height + bottom, 1200) << m.height << " high at " << m.y;
  EXPECT_EQ(m.width, (4 + 4) * 1300 / 6);  // the default's width fits and stays
}

// A plug-in's labels pass presses to its window: the window drags from its heading, and App's
// Ctrl+click on its data-name line sends "update filer".
void APluginWindowTakesPressesOnItsLabels(DesktopViewer& t) {
  t.StartScreen();
  // The viewer as App finds it (its window and its settings file, which gives the language).
  std::ofstream(t.Ini(), std::ios::binary) << t.Settings("LedData=0\r\n");
  DesktopViewer::PublishWindow("volmira", 0x766965776572u);
  const auto window = t.StartPlugIn("App", t.Data());
  ASSERT_TRUE(window.has_value()) << t.PlugInLog();
  const std::string to = "@volmira|99999999|";
  ASSERT_TRUE(WaitForMs([&] { return volmira::GetClipboardText().rfind(to, 0) == 0; }, volmira::testing::kStateDeadlineMs)) << t.PlugInLog();
  ASSERT_TRUE(volmira::SetClipboardText(""));
  // Ctrl+click on the data-name line, again until the window, mapped before it takes input,
  // has taken one.
  ASSERT_TRUE(RepeatUntil([&] { return t.screen_.Click(window->x + 150, window->y + 92, {"ctrl"}); },
                          [&] { return volmira::GetClipboardText() == to + "update filer"; }))
      << volmira::GetClipboardText();
  // Dragged by its heading (again while it has not moved: a drag taken late is not repeated).
  ASSERT_TRUE(RepeatUntil([&] { return t.screen_.Drag(window->x + 20, window->y + 12, window->x + 220, window->y + 112); },
                          [&] {
                            const auto moved = t.screen_.FindClientArea("<App>");
                            return moved && moved->x == window->x + 200 && moved->y == window->y + 100;
                          }))
      << "the window did not follow its heading";
}

// ---- The view and its loads ----

// The user clicks × while the data set loads: the load stops (its message is acknowledged
// with Enter) and a second × at once falls into the load's last steps, where nothing pumps;
// the viewer stays open until a × after the load. `startLoad` begins the load of `set`.
void CloseDuringALoad(DesktopViewer& t, const std::string& set, const std::function<void()>& startLoad) {
  ASSERT_TRUE(volmira::SetClipboardText(""));
  DesktopViewer::PublishWindow("<keystash>");  // told of every load the viewer begins
  startLoad();
  if (::testing::Test::HasFatalFailure()) return;
  // The viewer held from the load's beginning on, let go a moment at a time until the main
  // window is there too, and held while its × is clicked: the × meets the load however fast
  // the machine reads.
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.pid_, [&] { return DesktopViewer::LoadBegun() && t.UpdateMain(); }))
      << "no load began\n" << t.Log();
  ASSERT_TRUE(t.Click(t.CloseLamp()));
  ASSERT_TRUE(volmira::testing::Release(t.pid_));
  // Stopped while it read: its message, answered with Enter, and the second × behind the key.
  // Both are sent while the viewer is held, so that they wait in its queue together: the ×
  // comes before the load's last steps are over however fast the machine runs them.
  if (WaitUntil([&] { return !t.Boxes().empty() || !t.Alive(); }) && t.Alive()) {
    const std::pair<int, int> x = t.CloseLamp();
    ASSERT_TRUE(t.screen_.Xdotool({"windowactivate", "--sync", t.Boxes().front().id}));
    ASSERT_TRUE(volmira::testing::Hold(t.pid_));
    const bool sent = t.screen_.Xdotool({"key", "Return", "mousemove", N(x.first), N(x.second), "click", "1"});
    ASSERT_TRUE(volmira::testing::Release(t.pid_));
    ASSERT_TRUE(sent);
  }
  // The load's end: the viewer idle again, or gone.
  ASSERT_TRUE(WaitUntil([&] { return !t.Alive() || (t.Boxes().empty() && t.WaitStill()); })) << "the load never ended";
  ASSERT_TRUE(t.Alive()) << "a × during the load closed the viewer\n" << t.Log();
  EXPECT_TRUE(t.Boxes().empty());
  // Nothing of that stop is left over: the next load runs to its end without a message.
  ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + t.Data(set)));
  ASSERT_TRUE(WaitUntil(DesktopViewer::LoadBegun));
  // Its end: a box, or the window still (a × before it would meet the load, not the viewer).
  ASSERT_TRUE(WaitUntil([&] { return !t.Boxes().empty() || (t.WaitStill() && t.Boxes().empty()); }))
      << "the next load never ended";
  EXPECT_TRUE(t.Boxes().empty()) << "the next load was stopped too";
  for (const ShownWindow& box : t.Boxes()) t.screen_.Xdotool({"windowactivate", "--sync", box.id, "key", "Return"});
  // After the load a × closes it.
  ASSERT_TRUE(t.Click(t.CloseLamp()));
  EXPECT_TRUE(t.ViewerEnded(volmira::testing::kStateDeadlineMs)) << "the × after the load did not close it";
}

// The load of the last data set begins with the first ticks. The loads are of blank volumes
// (made at once, nothing written): what is checked is where the × falls, not what is shown.
void CloseDuringTheReopenAtStart(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 512, 512, 256, Voxels::kBlank);
  if (::testing::Test::HasFatalFailure()) return;
  CloseDuringALoad(t, "data", [&] { ASSERT_TRUE(t.Launch(Reopening(t, "data"), true)); });
}
// A small data set open, boxes shown, and a large one beside it whose load takes a while.
void StartWithALargeSetBeside(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  t.WriteData("large", 512, 512, 256, Voxels::kBlank);
  t.StartViewer(Reopening(t, "data"), true);
}
void CloseDuringALoadData(DesktopViewer& t) {
  StartWithALargeSetBeside(t);
  if (::testing::Test::HasFatalFailure()) return;
  CloseDuringALoad(t, "large", [&] { ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + t.Data("large"))); });
}
void CloseDuringASeqReadData(DesktopViewer& t) {
  StartWithALargeSetBeside(t);
  if (::testing::Test::HasFatalFailure()) return;
  CloseDuringALoad(t, "large", [&] { ASSERT_TRUE(t.SendSeq("read data," + t.Data("large"))); });
}

// SIGTERM while a data set loads: the close meets the load as × does, so the load stops (its
// message goes to standard error unanswered) and the viewer ends at the first tick after it,
// rather than once the whole set would have been read.
void SigtermDuringALoadStopsItAndEnds(DesktopViewer& t) {
  StartWithALargeSetBeside(t);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(volmira::SetClipboardText(""));
  DesktopViewer::PublishWindow("<keystash>");  // told of every load the viewer begins
  ASSERT_TRUE(volmira::SetClipboardText("@volmira|99999999|load data," + t.Data("large")));
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.pid_, [] { return DesktopViewer::LoadBegun(); }))
      << "no load began\n" << t.Log();
  // Taken when the viewer goes on: inside the load.
  ASSERT_EQ(kill(t.pid_, SIGTERM), 0);
  ASSERT_TRUE(volmira::testing::Release(t.pid_));
  ASSERT_TRUE(WaitForMs([&] { return !t.Alive(); }, volmira::testing::kStateDeadlineMs)) << "the viewer did not end";
  const std::string log = t.Log();
  EXPECT_NE(log.find(t.japanese_ ? "読み込みを中止しました" : "Reading stopped at slice"), std::string::npos)
      << "the load ran to its end before the viewer closed\n" << log;
  EXPECT_EQ(t.Setting("config", "AbnormalEnd"), "0");
}

// Where each floating bar lies in the view, by the fractions of the view it keeps; true when
// each shows there. A blank data set: nothing else is drawn in these places.
void ExpectBarsPlaced(DesktopViewer& t, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_TRUE(t.WaitStill());
  const ScreenArea v = t.View();
  const Picture p = t.Grab(v);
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

void TheBarsFollowAResizeAndASnap(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kBlank);
  t.StartViewer(Reopening(t, "data"));
  if (::testing::Test::HasFatalFailure()) return;
  ExpectBarsPlaced(t, "at start");
  const std::string main = t.MainId();
  for (const auto& [w, h] : {std::pair{1000, 1000}, std::pair{700, 800}}) {
    ASSERT_TRUE(t.screen_.Xdotool({"windowsize", "--sync", main, N(w), N(h)}));
    WaitForMs([&] { return t.UpdateMain() && t.Main().width == w; }, volmira::testing::kStateDeadlineMs);
    ExpectBarsPlaced(t, "resized to " + std::to_string(w) + " x " + std::to_string(h));
  }
  // Dragging the "-" lamp to the left snaps the window to the left half of the screen; a click
  // on it brings the window back.
  const ScreenArea before = t.Main();
  const std::pair<int, int> lamp = t.MinimiseLamp();
  ASSERT_TRUE(t.screen_.Xdotool({"mousemove", N(lamp.first), N(lamp.second), "mousedown", "1", "sleep", "0.1",
                                 "mousemove", N(lamp.first - 30), N(lamp.second), "sleep", "0.1", "mousemove",
                                 N(lamp.first - 80), N(lamp.second), "sleep", "0.1", "mouseup", "1"}));
  ASSERT_TRUE(WaitForMs([&] { return t.UpdateMain() && t.Main().height > before.height + 100; }, volmira::testing::kStateDeadlineMs)) << "no snap";
  ExpectBarsPlaced(t, "snapped to the left half");
  ASSERT_TRUE(t.Click(t.MinimiseLamp()));
  ASSERT_TRUE(WaitForMs([&] { return t.UpdateMain() && t.Main().height == before.height; }, volmira::testing::kStateDeadlineMs)) << "not brought back";
  ExpectBarsPlaced(t, "brought back");
}

// In the default place the scale bar's square covers the lower part of the cube; a click on
// the cube there turns it to its back face.
void TheCubeTakesAClickUnderTheScaleBar(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kBlank);
  t.StartViewer(Reopening(t, "data"));
  if (::testing::Test::HasFatalFailure()) return;
  const ScreenArea v = t.View();
  const Picture p = t.Grab(v);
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
  auto backFace = [&] { return t.Grab(cube).Count(cube, [](Rgb c) { return Near(c, 60, 160, 80, 6); }); };
  ASSERT_EQ(backFace(), 0);
  ASSERT_TRUE(t.Click(target));
  EXPECT_TRUE(WaitForMs([&] { return backFace() > 50; }, volmira::testing::kStateDeadlineMs)) << "the click did not reach the cube";
}

// A middle click on the colour-window slider and on the slab slider opens each one's number
// popup under it; Escape closes it. After one slider's popup, a Shift+click on the other
// opens the other's.
void TheMainSlidersOpenTheirPopups(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  t.StartViewer(Reopening(t, "data"));
  if (::testing::Test::HasFatalFailure()) return;
  const MainLamp colour{299, 62}, slab{455, 62};  // the sliders' middles
  // The band under a slider, where its popup opens.
  auto band = [&](const MainLamp& s) {
    const std::pair<int, int> c = t.At(s.x, 76);
    return ScreenArea{c.first - 60, c.second, 120, 28};
  };
  const std::vector<uint8_t> quiet[2] = {t.screen_.Grab(band(colour)), t.screen_.Grab(band(slab))};
  auto open = [&](int which) {
    return VirtualScreen::Differing(t.screen_.Grab(band(which == 0 ? colour : slab)), quiet[which]) > 300;
  };
  auto expectOpen = [&](int which, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(WaitForMs([&] { return open(which); }, volmira::testing::kStateDeadlineMs)) << "no popup under the slider";
    EXPECT_FALSE(open(1 - which)) << "a popup under the other slider";
    ASSERT_TRUE(t.screen_.Key("Escape"));
    EXPECT_TRUE(WaitForMs([&] { return !open(which); }, volmira::testing::kStateDeadlineMs)) << "Escape left the popup";
  };
  ASSERT_TRUE(t.Click(t.At(colour.x, colour.y), 2));
  expectOpen(0, "middle click on the colour window");
  ASSERT_TRUE(t.Click(t.At(slab.x, slab.y), 2));
  expectOpen(1, "middle click on the slab");
  ASSERT_TRUE(t.Click(t.At(colour.x, colour.y), 1, {"shift"}));
  expectOpen(0, "Shift+click on the colour window");
  ASSERT_TRUE(t.Click(t.At(slab.x, slab.y), 1, {"shift"}));
  expectOpen(1, "Shift+click on the slab after the colour window");
}

// The tracer's "Divided" slider: a Shift+click opens its number entry under it and Escape
// closes it; Shift pressed then, the pointer still on the slider, opens it again, since the
// keys went back to the panel and not to the main window.
void TheTracersSliderEntryOpensAgainOnShift(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantom);
  t.StartViewer(Reopening(t, "data", "LedData=0\r\nTraceMode=1\r\nTrace=1\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  if (!t.Mapped("Trc")) {
    ASSERT_TRUE(t.ClickMain(kTraceLamp));
  }
  ASSERT_TRUE(t.WaitMapped("Trc", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.Settle());
  const auto panel = t.screen_.FindClientArea("Trc");
  ASSERT_TRUE(panel.has_value());
  const int sliderX = panel->x + 100, sliderY = panel->y + 79;  // "Divided", at 96 dpi
  const ScreenArea band{panel->x + 50, panel->y + 86, 150, 34};  // where its entry opens
  const std::vector<uint8_t> quiet = t.screen_.Grab(band);
  auto open = [&] { return VirtualScreen::Differing(t.screen_.Grab(band), quiet) > 300; };
  auto closeWithEscape = [&] {
    ASSERT_TRUE(t.screen_.Key("Escape"));
    ASSERT_TRUE(WaitForMs([&] { return !open(); }, volmira::testing::kStateDeadlineMs)) << "Escape left the entry";
  };
  ASSERT_TRUE(t.Click({sliderX, sliderY}, 1, {"shift"}));
  ASSERT_TRUE(WaitForMs(open, volmira::testing::kStateDeadlineMs)) << "no entry under the slider";
  closeWithEscape();
  ASSERT_TRUE(t.screen_.Key("shift"));
  EXPECT_TRUE(WaitForMs(open, volmira::testing::kStateDeadlineMs)) << "Shift on the slider did not open its entry again";
  if (open()) closeWithEscape();
}

// The data list's preview of a row, shown while the pointer is on its name, goes once the
// pointer leaves the list straight for the view.
void APreviewGoesWhenThePointerLeavesTheList(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 64, 48, 40, Voxels::kPhantomPair);
  // Each row's picture: a green square.
  std::vector<uint8_t> green(size_t(64) * 64 * 4);
  for (size_t i = 0; i < green.size(); i += 4) green[i] = 60, green[i + 1] = 220, green[i + 2] = 40;
  for (const char* name : {"scan_756.jpg", "scan_797.jpg"})
    ASSERT_EQ(volmira::WriteJpegFile(t.Data("data", name), 64, 64, green.data(), 90, nullptr), 1);
  t.StartViewer(Reopening(t, "data", "LedData=1\r\n", {}, kBrowserPlaces));
  if (::testing::Test::HasFatalFailure()) return;
  const ScreenArea v = t.View();
  const ScreenArea middle{v.x + v.width / 2 - 20, v.y + v.height / 2 - 20, 40, 40};
  auto previewShown = [&] {
    return t.Grab(middle).Count(middle, [](Rgb c) { return c.g > 150 && c.r < 120 && c.b < 120; }) > 1000;
  };
  ASSERT_FALSE(previewShown());
  // The name column of the browser's first and its second row, one of which is the open data
  // set's, which has no preview.
  const std::vector<ShownWindow> browser = t.screen_.VisibleWindows("Data");
  ASSERT_EQ(browser.size(), 1u);
  const ScreenArea b = browser[0].area;
  bool shown = false;
  for (int rowY : {91, 113}) {
    ASSERT_TRUE(t.screen_.Xdotool({"mousemove", N(b.x + 240), N(b.y + rowY), "sleep", "0.1", "mousemove",
                                   N(b.x + 228), N(b.y + rowY)}));
    if ((shown = WaitForMs(previewShown, 10000))) break;
  }
  ASSERT_TRUE(shown) << "no preview over the list";
  ASSERT_TRUE(t.screen_.Move(v.x + v.width / 3, v.y + v.height / 3));
  EXPECT_TRUE(WaitForMs([&] { return !previewShown(); }, volmira::testing::kStateDeadlineMs)) << "the preview stays over the view";
}

// The processors a program started meanwhile from this thread may run on: the first `count` of
// this thread's, the whole set again at the end.
class FewerProcessors {
 public:
  explicit FewerProcessors(int count) {
    CPU_ZERO(&all_);
    if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu)
      if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, &few), ++kept;
    narrowed_ = sched_setaffinity(0, sizeof few, &few) == 0;
  }
  ~FewerProcessors() {
    if (narrowed_) sched_setaffinity(0, sizeof all_, &all_);
  }
  bool narrowed() const { return narrowed_; }

 private:
  cpu_set_t all_;
  bool narrowed_ = false;
};

// A turn of the view by a left drag on a data set whose full render is slow shows a quick
// image; the full one follows, with its note "making original-resolution MIP" on the screen
// while it renders.
void TheFullResolutionNoteShowsWhileItRenders(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 512, 512, 256, Voxels::kPhantom);
  {
    // Slow on every machine: a drag goes through the quick image only where the last full
    // render took longer than the preferences' LoResoTime (here its least, 60 ms). With all of
    // this machine's processors a render of this set, the view turned a little, takes about
    // 100 ms, and a drag whose renders came in under the time went straight to full
    // resolution, without the note. The viewer takes a worker a processor: on one, its full
    // render takes several times the least LoResoTime.
    const FewerProcessors one(1);
    ASSERT_TRUE(one.narrowed());
    ASSERT_TRUE(t.Launch(Reopening(t, "data", "LedData=0\r\n", "LoResoTime=0\r\n")));
  }
  t.WaitShown();
  if (::testing::Test::HasFatalFailure()) return;
  const ScreenArea v = t.View();
  // The "Reading" block at the view's top right: 240 twentieths of a line of 18 pixels wide,
  // 18 pixels from the right, 58 pixels down.
  const ScreenArea note{v.x + v.width - 234, v.y + 58, 216, 18};
  auto noteShown = [&] {
    return t.Grab(note).Count(note, [](Rgb c) { return c.r > 200 && c.g > 90 && c.g < 170 && c.b > 90 && c.b < 170; }) > 15;
  };
  const int x = v.x + v.width / 2, y = v.y + v.height / 2;
  ASSERT_TRUE(t.screen_.Xdotool({"mousemove", N(x), N(y), "mousedown", "1", "sleep", "0.05", "mousemove", N(x + 20),
                                 N(y + 5), "sleep", "0.05", "mousemove", N(x + 40), N(y + 10), "sleep", "0.05",
                                 "mouseup", "1", "mousemove", N(v.x + 20), N(v.y - 60)}));
  EXPECT_TRUE(WaitForMs(noteShown, volmira::testing::kStateDeadlineMs)) << "the note of the full-resolution render never showed";
}

// The lasso lamp clicked and the middle button pressed while a sequencer command holds the
// viewer (as just after a switch to the GPU), then a loop drawn back to the press: the lasso
// closes and trims to the loop.
void ALassoBegunWhileTheViewerIsHeldCloses(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 512, 512, 256, Voxels::kPhantom);
  t.StartViewer(Reopening(t, "data"));
  if (::testing::Test::HasFatalFailure()) return;
  const ScreenArea v = t.View();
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
  // A loaded machine draws the full image a while after the window shows.
  ASSERT_TRUE(WaitForMs([&] { return litWhere(t.Grab(v), false) > 200; }, volmira::testing::kStateDeadlineMs)) << "no vessels to trim";
  // 2 s of zoom steps, in which nothing is pumped.
  ASSERT_TRUE(t.SendSeq("zoom,2.5,60"));
  ASSERT_TRUE(WaitForMs([] { return DesktopViewer::WaitingSeqCommand().empty(); }, volmira::testing::kStateDeadlineMs)) << "the command was not taken";
  const std::pair<int, int> lasso = t.At(kLassoLamp.x, kLassoLamp.y);
  ASSERT_TRUE(t.screen_.Xdotool({"mousemove", N(lasso.first), N(lasso.second), "click", "1", "sleep", "0.05",
                                 "mousemove", N(cx + r), N(cy), "mousedown", "2", "mousemove", N(cx + r), N(cy + 3),
                                 "sleep", "0.02", "mousemove", N(cx + r - 1), N(cy + 6)}));
  ASSERT_TRUE(WaitForMs([&] { return t.SeqDone(); }, volmira::testing::kStateDeadlineMs)) << "the sequencer command did not end";
  // The loop, drawn on once the viewer is free (its last zoom drawn: moves that come while it
  // draws are merged into one), ends where the press was.
  ASSERT_TRUE(t.WaitStill());
  std::vector<std::string> loop;
  for (int i = 3; i <= 240; ++i) {
    const double a = 2 * M_PI * i / 240;
    loop.insert(loop.end(), {"mousemove", N(cx + int(r * std::cos(a))), N(cy + int(r * std::sin(a))), "sleep", "0.008"});
  }
  loop.insert(loop.end(), {"mousemove", N(cx + r), N(cy), "mouseup", "2"});
  ASSERT_TRUE(t.screen_.Xdotool(loop));
  ASSERT_TRUE(t.screen_.Move(v.x + 20, v.y - 60));
  // The trimmed image, which a loaded machine may take seconds of a still screen to render.
  EXPECT_TRUE(WaitForMs([&] { return litWhere(t.Grab(v), false) < 20; }, volmira::testing::kStateDeadlineMs)) << "the loop trimmed nothing outside it";
  EXPECT_GT(litWhere(t.Grab(v), true), 20) << "the loop kept nothing inside it";
}

// ---- STOP of the long runs ----
//
// Each run is made long enough that one left to itself would still run far beyond the waits
// here, and each leaves something a finished run does not (an output that goes, a lamp that
// stays out, frames that stop coming): STOP must reach the run while it works, through the
// panel's own button, and end it at once. No wall-clock time is asserted; a run that STOP does
// not reach runs on past the deadline, or finishes and leaves what a finished run leaves; the
// deadlines are generous, for a loaded machine.

// The tracer's run along a vessel, slow (a short step, each drawn for 100 ms): the viewer takes
// clicks during it; STOP ends it, and START begins the trace again.
void StopEndsTheTracersRun(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("data", 256, 256, 128, Voxels::kPhantom);
  t.StartViewer(Reopening(t, "data", "LedData=0\r\nTraceMode=1\r\nTrace=1\r\n",
                          "[Tracer]\r\nTrcParamPreset=1\r\nParamPreset1=100 3 -0.33 5 1.0 0.25 1.0 3\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  if (!t.Mapped("Trc")) {
    ASSERT_TRUE(t.ClickMain(kTraceLamp));
  }
  ASSERT_TRUE(t.WaitMapped("Trc", true, volmira::testing::kStateDeadlineMs));
  // A trace from one end of the first vessel to the other.
  for (const char* command : {"tracing,new,1", "tracing,node,20,52,32", "tracing,node,236,76,38"})
    ASSERT_TRUE(t.Sequence(command)) << command;
  ASSERT_TRUE(t.Settle());
  auto look = [&] { return t.LookIn("Trc", kTracerStartX, kTracerStartY); };
  const std::vector<uint8_t> idle = look();  // START, lit: the trace has its two nodes
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "the first run" : "the run again");
    ASSERT_TRUE(t.ClickIn("Trc", kTracerStartX, kTracerStartY));
    ASSERT_TRUE(t.WaitForChange("Trc", kTracerStartX, kTracerStartY, idle, volmira::testing::kStateDeadlineMs)) << "no run";
    const std::vector<uint8_t> running = look();  // STOP
    ASSERT_TRUE(t.Settle());
    ASSERT_EQ(look(), running) << "the run ended before STOP";
    ASSERT_TRUE(t.ClickIn("Trc", kTracerStartX, kTracerStartY));
    ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, volmira::testing::kStateDeadlineMs)) << "STOP did not end the run";
    ASSERT_TRUE(t.Settle());
    EXPECT_EQ(look(), idle) << "a stopped trace is not ready to start again";
  }
}

// The mask panel's cloth fit, which falls for a long while onto the sample and lights SAVE when
// it completes: STOP (the one control that reaches the fit while it runs) ends it, leaving no
// surface to save; the viewer takes clicks after it.
void StopEndsTheMaskFit(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Reopening(t, "data", "LedData=0\r\nMask=1\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Mask", true, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(t.Settle());
  auto look = [&] { return t.LookIn("Mask", kMaskStartX, kMaskStartY); };
  const std::vector<uint8_t> idle = look(), save = t.LookIn("Mask", kMaskSaveX, kMaskSaveY);
  ASSERT_TRUE(t.ClickIn("Mask", kMaskStartX, kMaskStartY));
  ASSERT_TRUE(t.WaitForChange("Mask", kMaskStartX, kMaskStartY, idle, volmira::testing::kStateDeadlineMs)) << "no fit";
  // STOP is the one control the fit takes while it runs (the main window's lamps wait).
  ASSERT_TRUE(t.ClickIn("Mask", kMaskStartX, kMaskStartY));
  ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, volmira::testing::kStateDeadlineMs)) << "STOP did not end the fit";
  ASSERT_TRUE(t.Settle());
  EXPECT_EQ(look(), idle);
  EXPECT_EQ(t.LookIn("Mask", kMaskSaveX, kMaskSaveY), save) << "a stopped fit left a surface to save";
}

// The data browser's copy queue on a 256 MiB volume: Stop during the copy ends it and takes the
// partial copy away; the viewer takes clicks after it. The viewer is held from the click on
// Copy and let go a moment at a time until the copy has begun, and held while Stop is clicked.
void StopEndsTheCopyQueue(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("large", 1024, 1024, 128, Voxels::kBlank);
  const fs::path out = t.root_ / "out";
  t.StartViewer(Reopening(t, "data", "LedData=1\r\n",
                          "[Filer]\r\nCmbDataDir=" + t.SetFolder("large").string() + "\r\nCopyDstDir=" + out.string() +
                              "\r\n",
                          kBrowserPlaces));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped("Data", true, volmira::testing::kStateDeadlineMs));
  // The item marked; Copy, lit by the mark, starts the queue.
  const std::vector<uint8_t> unlit = t.LookIn("Data", kCopyX, kCopyY);
  ASSERT_TRUE(t.ClickIn("Data", kMarkX, kFirstRowY));
  ASSERT_TRUE(t.WaitForChange("Data", kCopyX, kCopyY, unlit, volmira::testing::kStateDeadlineMs)) << "the mark did not light Copy";
  ASSERT_TRUE(volmira::testing::Hold(t.pid_));
  ASSERT_TRUE(t.ClickIn("Data", kCopyX, kCopyY));
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.pid_, [&] { return FilesBeginning(out, "scan_797.raw") > 0; }))
      << "no copy began";
  // Held while it copies: the copy's temporary there, the copy itself not yet.
  ASSERT_FALSE(fs::exists(out / "scan_797.raw")) << "the copy ended before Stop";
  ASSERT_TRUE(t.ClickIn("Data", kCopyX, kCopyY));
  ASSERT_TRUE(volmira::testing::Release(t.pid_));
  ASSERT_TRUE(WaitUntil([&] { return FilesBeginning(out, "scan_797") == 0; })) << "Stop did not end the copy";
  ASSERT_TRUE(t.Settle());
  EXPECT_EQ(FilesBeginning(out, "scan_797"), 0) << "the stopped copy left a file";
  EXPECT_TRUE(t.WaitForLook("Data", kCopyX, kCopyY, unlit, volmira::testing::kStateDeadlineMs)) << "Copy lit without marks";
}

// The options panel's export "V" of a 256 MiB volume, opened as a plug-in opens it: STOP (the
// same lamp, showing the percent left) during it ends it and leaves no export; the viewer
// takes clicks after it. The viewer is held from the click on "V" and let go a moment at a
// time until the lamp shows the percent left, and held while STOP is clicked.
void StopEndsTheVolumeExport(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("large", 1024, 1024, 128, Voxels::kBlank);
  t.StartViewer(Reopening(t, "data", "LedData=0\r\nOpt=1\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped(kOptions.title, true, volmira::testing::kStateDeadlineMs));
  // Reported done once the load has ended and "V" is usable.
  ASSERT_TRUE(t.Sequence("read data," + t.Data("large")));
  ASSERT_TRUE(t.Settle());
  const fs::path folder = t.SetFolder("large");
  auto look = [&] { return t.LookIn(kOptions.title, kExportX, kExportY); };
  const std::vector<uint8_t> idle = look();
  ASSERT_TRUE(volmira::testing::Hold(t.pid_));
  ASSERT_TRUE(t.ClickIn(kOptions.title, kExportX, kExportY));
  // The percent left on the lamp: the export runs, and the window is painted while it does.
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.pid_, [&] {
    const auto now = look();
    return FilesBeginning(folder, "scan_1_797") > 0 && !now.empty() && now != idle;
  })) << "no export began";
  // The main window's lamps wait for the export's end (their notifications are not pumped);
  // STOP, sent by the lamp at once, does not. An export it missed would leave its volume.
  ASSERT_TRUE(t.ClickIn(kOptions.title, kExportX, kExportY));
  ASSERT_TRUE(volmira::testing::Release(t.pid_));
  ASSERT_TRUE(WaitUntil([&] { return FilesBeginning(folder, "scan_1_797") == 0; })) << "STOP did not end the export";
  ASSERT_TRUE(t.Settle());
  EXPECT_EQ(FilesBeginning(folder, "scan_1_797"), 0) << "the stopped export left a file";
  EXPECT_TRUE(t.WaitForLook(kOptions.title, kExportX, kExportY, idle, volmira::testing::kStateDeadlineMs)) << "the lamp is not \"V\" again";
}

// The rotation series of 720 frames (half a degree a frame): a click on the capture button
// during it stops it; the click is taken while the series runs, no frame comes after, and the
// viewer takes clicks.
void CaptureStopsTheRotationSeries(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Reopening(t, "data", "LedData=0\r\nOpt=1\r\n", "[Option]\r\nCapRotation=1\r\nCapDegree=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped(kOptions.title, true, volmira::testing::kStateDeadlineMs));
  const fs::path capture = t.viewer_.program() / "capture";
  auto frames = [&] {
    size_t n = 0;
    std::error_code e;
    for (const auto& series : fs::directory_iterator(capture, e))
      for (const auto& frame : fs::directory_iterator(series.path(), e)) n += frame.path().extension() == ".jpg";
    return n;
  };
  ASSERT_TRUE(t.ClickIn(kOptions.title, kCaptureX, kCaptureY));
  ASSERT_TRUE(WaitForMs([&] { return frames() >= 3; }, volmira::testing::kStateDeadlineMs)) << "no series";
  ASSERT_TRUE(t.Settle());
  ASSERT_TRUE(t.ClickIn(kOptions.title, kCaptureX, kCaptureY));
  // Stopped: the viewer goes on handling clicks, and no frame comes any more.
  ASSERT_TRUE(t.Settle());
  const size_t taken = frames();
  ASSERT_LT(taken, 720u) << "the series ended before the click";
  ASSERT_TRUE(t.Settle());
  ASSERT_TRUE(t.Settle());
  EXPECT_EQ(frames(), taken) << "frames came after the series was stopped";
}

// quietra's median filter of a 256 MiB volume: STOP ends it and takes its output away; the
// plug-in's controls work after it. The plug-in is held from the click on START and let go a
// moment at a time until START shows STOP, and held while STOP is clicked: the run is met while
// it works however fast the machine filters, and writes little of its output.
void StopEndsAPlugInsMedianFilter(DesktopViewer& t) {
  t.StartScreen();
  t.WriteData("large", 1024, 1024, 128, Voxels::kBlank);
  std::ofstream(t.Ini(), std::ios::binary) << t.Settings("LedData=0\r\n");
  DesktopViewer::PublishWindow("volmira", 0x766965776572u);
  const auto window = t.StartPlugIn("quietra", t.Data("large"));
  ASSERT_TRUE(window.has_value()) << t.PlugInLog();
  const fs::path folder = t.SetFolder("large");
  auto look = [&](int x, int y) { return t.Look(*window, x, y); };
  constexpr int kStartX = 390, kStartY = 190, kHighSpeedX = 328, kHighSpeedY = 163;
  const std::vector<uint8_t> idle = look(kStartX, kStartY);
  ASSERT_TRUE(volmira::testing::Hold(t.plugInPid_));
  ASSERT_TRUE(t.screen_.Click(window->x + kStartX, window->y + kStartY));
  ASSERT_TRUE(volmira::testing::RunHeldUntil(t.plugInPid_, [&] {
    const std::vector<uint8_t> now = look(kStartX, kStartY);
    return !now.empty() && now != idle;
  })) << "no filtering began";
  // Held while it works: its output's temporary there, the output itself not yet.
  ASSERT_GT(FilesBeginning(folder, "scan_mf_797"), 0) << "the lamp shows STOP without a run";
  ASSERT_FALSE(fs::exists(folder / "scan_mf_797.raw")) << "the filter ended before STOP";
  ASSERT_TRUE(t.screen_.Click(window->x + kStartX, window->y + kStartY));
  ASSERT_TRUE(volmira::testing::Release(t.plugInPid_));
  ASSERT_TRUE(WaitUntil([&] { return FilesBeginning(folder, "scan_mf_797") == 0; })) << "STOP did not end the filter";
  EXPECT_TRUE(WaitUntil([&] { return look(kStartX, kStartY) == idle; })) << "START not back";
  const std::vector<uint8_t> unchecked = look(kHighSpeedX, kHighSpeedY);
  ASSERT_TRUE(t.screen_.Click(window->x + kHighSpeedX, window->y + kHighSpeedY));
  EXPECT_TRUE(WaitUntil([&] { return look(kHighSpeedX, kHighSpeedY) != unchecked; }))
      << "the plug-in does not take clicks after STOP";
  EXPECT_EQ(FilesBeginning(folder, "scan_mf_797"), 0) << "the stopped filter left a file";
}

// ---- The table ----

enum Languages { kJapanese = 1, kEnglish = 2, kBoth = 3 };

struct Row {
  const char* name;
  void (*run)(DesktopViewer&);
  Languages languages;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"RestoredPanelsLieAboveTheMainWindow", RestoredPanelsLieAboveTheMainWindow, kBoth},
      {"EnterAndEscapeNeverHideAPanel", EnterAndEscapeNeverHideAPanel, kBoth},
      {"EachPanelOpensAndClosesTwentyTimes", EachPanelOpensAndClosesTwentyTimes, kBoth},
      {"TheTrackersControlsReachARun", TheTrackersControlsReachARun, kBoth},
      // The Parts show tips in the Japanese interface only.
      {"ATipShowsOverAnInactivePanel", ATipShowsOverAnInactivePanel, kJapanese},
      {"AQuestionBoxSpeaksTheInterfacesLanguage", AQuestionBoxSpeaksTheInterfacesLanguage, kBoth},
      {"TheDefaultMainWindowFitsTheWorkAreaAt192Dpi", TheDefaultMainWindowFitsTheWorkAreaAt192Dpi, kBoth},
      {"APluginWindowTakesPressesOnItsLabels", APluginWindowTakesPressesOnItsLabels, kBoth},
      {"CloseDuringTheReopenAtStart", CloseDuringTheReopenAtStart, kBoth},
      {"CloseDuringALoadData", CloseDuringALoadData, kBoth},
      {"CloseDuringASeqReadData", CloseDuringASeqReadData, kBoth},
      {"SigtermDuringALoadStopsItAndEnds", SigtermDuringALoadStopsItAndEnds, kBoth},
      {"TheBarsFollowAResizeAndASnap", TheBarsFollowAResizeAndASnap, kBoth},
      {"TheCubeTakesAClickUnderTheScaleBar", TheCubeTakesAClickUnderTheScaleBar, kBoth},
      {"TheMainSlidersOpenTheirPopups", TheMainSlidersOpenTheirPopups, kBoth},
      {"TheTracersSliderEntryOpensAgainOnShift", TheTracersSliderEntryOpensAgainOnShift, kBoth},
      {"APreviewGoesWhenThePointerLeavesTheList", APreviewGoesWhenThePointerLeavesTheList, kBoth},
      {"TheFullResolutionNoteShowsWhileItRenders", TheFullResolutionNoteShowsWhileItRenders, kBoth},
      {"ALassoBegunWhileTheViewerIsHeldCloses", ALassoBegunWhileTheViewerIsHeldCloses, kBoth},
      {"StopEndsTheTracersRun", StopEndsTheTracersRun, kBoth},
      {"StopEndsTheMaskFit", StopEndsTheMaskFit, kBoth},
      {"StopEndsTheCopyQueue", StopEndsTheCopyQueue, kBoth},
      {"StopEndsTheVolumeExport", StopEndsTheVolumeExport, kBoth},
      {"CaptureStopsTheRotationSeries", CaptureStopsTheRotationSeries, kBoth},
      {"StopEndsAPlugInsMedianFilter", StopEndsAPlugInsMedianFilter, kBoth},
  };
  return rows;
}

// A row in one of its languages.
struct Case {
  const Row* row;
  bool japanese;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << (c.japanese ? " in Japanese" : " in English"); }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    if (row.languages & kJapanese) cases.push_back({&row, true});
    if (row.languages & kEnglish) cases.push_back({&row, false});
  }
  return cases;
}

class DesktopScenarios : public DesktopViewer, public ::testing::WithParamInterface<Case> {};

TEST_P(DesktopScenarios, Row) {
  japanese_ = GetParam().japanese;
  GetParam().row->run(*this);
  if (HasFailure()) ADD_FAILURE() << "viewer output:\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(Viewer, DesktopScenarios, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) + (info.param.japanese ? "_ja" : "_en");
                         });

}  // namespace desktop_scenarios
