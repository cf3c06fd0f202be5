// The viewer's windows working together on a desktop, one scenario a row: the built viewer on
// a virtual screen under a window manager, used with the pointer and the keyboard through the
// X server (tools/testing/desktop_viewer.h). What is checked lies between windows: which one
// is on top, which key closes what, what a click does while a run holds the program, where a
// window comes up, what a tip or a question box shows, what a press on a label does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "platform/window_registry.h"
#include "tools/testing/desktop_viewer.h"

namespace desktop_scenarios {

namespace fs = std::filesystem;
using volmira::testing::DesktopViewer;
using volmira::testing::kAnnotationLamp;
using volmira::testing::kCloseLamp;
using volmira::testing::kMaskLamp;
using volmira::testing::kOptionsLamp;
using volmira::testing::kPanelPlaces;
using volmira::testing::kPreferencesLamp;
using volmira::testing::kViewSpot;
using volmira::testing::MainLamp;
using volmira::testing::ReadAll;
using volmira::testing::ScreenArea;
using volmira::testing::WaitForMs;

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
constexpr MainLamp kTraceLamp{621, 33};
// Places in the tracker panel and the preferences panel.
constexpr int kStepX = 328, kStepY = 427, kStartX = 258, kStartY = 453;
constexpr int kEnglishX = 40, kJapaneseX = 90, kLanguageY = 36;
// The contrast slider of the options panel.
constexpr int kContrastX = 110, kContrastY = 74;

std::string Settings(const std::string& config, const std::string& more = {}) {
  return "[config]\r\n" + config + kPanelPlaces + more;
}

struct Scenario {
  const char* name;
  std::function<void(DesktopViewer&)> run;
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Panels restored at start lie above the main window, and stay there after a click on it.
void RestoredPanelsLieAboveTheMainWindow(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Settings("Opt=1\r\nPrf=1\r\nMask=1\r\nTraceMode=2\r\nTrace=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  auto expectAbove = [&](const char* when) {
    std::vector<std::string> stack;
    const bool above = WaitForMs([&] {
      stack = t.screen_.Stacking();
      const int main = t.StackPlace(stack, "volmira");
      for (const Panel& p : {kOptions, kPreferences, kMask, kTracker})
        if (main < 0 || t.StackPlace(stack, p.title) <= main) return false;
      return true;
    }, 10000);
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
  t.StartViewer(Settings("Opt=1\r\nPrf=1\r\nMask=1\r\nTraceMode=2\r\nTrace=1\r\nLedData=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  // A click on the panel's background, then the key: the panel is still up.
  auto keys = [&](const Panel& p) {
    SCOPED_TRACE(p.title);
    ASSERT_TRUE(t.WaitMapped(p.title, true, 10000));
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
    ASSERT_TRUE(WaitForMs([&] { return t.screen_.Stacking().size() == windows + 1; }, 10000))
        << "no popup: " << t.Joined(t.screen_.Stacking());
    ASSERT_TRUE(t.screen_.Key("ctrl+a"));
    ASSERT_TRUE(t.screen_.Type(value));
    ASSERT_TRUE(t.screen_.Key("Return"));
    ASSERT_TRUE(WaitForMs([&] { return t.screen_.Stacking().size() == windows; }, 10000));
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
// the rounds by the preferences panel's own lamps: every click shows or hides it for good.
void EachPanelOpensAndClosesTwentyTimes(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Settings("Opt=0\r\nPrf=0\r\nMask=0\r\nLedData=0\r\n", "[Option]\r\nLanguageJa=0\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (const Panel& p : {kOptions, kPreferences, kMask}) {
      SCOPED_TRACE(p.title);
      ASSERT_TRUE(t.ClickMain(p.lamp));
      ASSERT_TRUE(t.WaitMapped(p.title, true, 5000)) << "not shown";
      ASSERT_TRUE(t.ClickMain(p.lamp));
      ASSERT_TRUE(t.WaitMapped(p.title, false, 5000)) << "not hidden";
    }
    if (round % 4 != 3) continue;
    // The language: the preferences panel's other language lamp; the panel stays up.
    ASSERT_TRUE(t.ClickMain(kPreferences.lamp));
    ASSERT_TRUE(t.WaitMapped(kPreferences.title, true, 5000));
    const bool toJapanese = (round / 4) % 2 == 0;
    ASSERT_TRUE(t.ClickIn(kPreferences.title, toJapanese ? kJapaneseX : kEnglishX, kLanguageY));
    ASSERT_TRUE(WaitForMs([&] { return t.Setting("Option", "LanguageJa") == (toJapanese ? "1" : "0"); }, 5000));
    ASSERT_TRUE(t.Settle());
    EXPECT_TRUE(t.Mapped(kPreferences.title)) << "the language lamp hid the panel";
    ASSERT_TRUE(t.ClickMain(kPreferences.lamp));
    ASSERT_TRUE(t.WaitMapped(kPreferences.title, false, 5000));
  }
}

// The tracker's run in step mode pauses at its steps: SHOT goes on, Step turned off during the
// run lets it run out, and the viewer's × during a pause ends the run and leaves the viewer
// up, a second × closing it.
void TheTrackersControlsReachARun(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Settings("TraceMode=2\r\nTrace=1\r\nLedData=0\r\n", "[Trk]\r\nPostSelector=0\r\nGlobalMin=85\r\nMaxGeneration=400\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.Command("load data," + t.viewer_.DataFile("scan_797.raw")));
  // The load puts the tools away; "T" brings the tracker back.
  ASSERT_TRUE(t.Settle());
  if (!t.Mapped(kTracker.title)) ASSERT_TRUE(t.ClickMain(kTraceLamp));
  ASSERT_TRUE(t.WaitMapped(kTracker.title, true, 10000));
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
    EXPECT_TRUE(WaitForMs([&] { const auto now = look(); return !now.empty() && now != idle; }, 10000)) << "no pause";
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
  ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, 10000)) << "Step did not reach the run";
  // × during a pause: the run ends, the viewer stays; the next × closes it.
  stepLamp();  // on again
  EXPECT_EQ(pausedRun(), shot);
  ASSERT_TRUE(t.ClickMain(kCloseLamp));
  ASSERT_TRUE(WaitForMs([&] { return look() == idle; }, 10000)) << "× did not end the run";
  EXPECT_TRUE(t.Running());
  ASSERT_TRUE(t.ClickMain(kCloseLamp));
  EXPECT_TRUE(t.ViewerEnded(30000)) << t.Log();
}

// A tip shows over a panel that is not the active window, and a long tip breaks at the tips'
// width, not a fraction of it.
void ATipShowsOverAnInactivePanel(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Settings("Opt=1\r\nPrf=1\r\nLedData=0\r\n", "[Option]\r\nLanguageJa=1\r\n[Prf]\r\nToolTip=2\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(t.WaitMapped(kOptions.title, true, 10000));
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
  ASSERT_TRUE(WaitForMs([&] { return volmira::testing::VirtualScreen::Differing(t.screen_.Grab(below), without) > 2000; }, 10000))
      << "no tip over the inactive panel";
  // The tip: the viewer's window that lies just below the pointer. Its second line, some 30
  // characters of Japanese, stands whole on one line: wider than a fraction of the width.
  int width = 0;
  for (const ScreenArea& w : t.screen_.WindowsOf(t.pid_))
    if (w.height < 100 && w.y >= options->y + kContrastY && w.y < options->y + kContrastY + 60) width = w.width;
  EXPECT_GT(width, 300) << "the tip breaks its lines too early";
  EXPECT_LE(width, 512 + 40);
}

// A question box's standard buttons say what the interface's language says.
void AQuestionBoxSpeaksTheInterfacesLanguage(DesktopViewer& t) {
  t.StartScreen();
  t.StartViewer(Settings("Annotation=1\r\nLedData=0\r\n", "[Option]\r\nLanguageJa=1\r\n"));
  if (::testing::Test::HasFatalFailure()) return;
  // "A" with Shift, the lamp on: the question whether to delete every annotation.
  ASSERT_TRUE(t.ClickMain(kAnnotationLamp, {"shift"}));
  ASSERT_TRUE(WaitForMs([&] { return t.Log().find("message box buttons") != std::string::npos; }, 10000)) << t.Log();
  const std::string log = t.Log();
  const std::string buttons = log.substr(log.find("message box buttons"));
  EXPECT_NE(buttons.find("キャンセル"), std::string::npos) << buttons;
  EXPECT_EQ(buttons.find("Cancel"), std::string::npos) << buttons;
}

// At 192 dpi the main window's default placement comes up whole inside the work area.
void TheDefaultMainWindowFitsTheWorkAreaAt192Dpi(DesktopViewer& t) {
  t.StartScreen(192);
  t.StartViewer("[config]\r\nLedData=0\r\n");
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
  std::string error;
  ASSERT_TRUE(t.viewer_.Prepare(t.root_ / "viewer", &error)) << error;
  platform::PublishTopLevelWindow(0x766965776572u, "volmira");  // the viewer, as App finds it
  const fs::path folder = t.viewer_.program() / "plug-in" / "App";
  fs::create_directories(folder);
  fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / "App" / "App", folder / "App");
  const std::string data = t.viewer_.DataFile("scan_797.raw");
  t.pid_ = volmira::testing::Spawn({(folder / "App").string(), "99999999|" + data},
                                   t.viewer_.Environment(t.screen_.Environment()), t.root_ / "viewer.log", folder);
  ASSERT_GT(t.pid_, 0);
  const auto window = t.screen_.WaitForWindow("<App>", 60000);
  ASSERT_TRUE(window.has_value()) << t.Log();
  const std::string to = "@volmira|99999999|";
  ASSERT_TRUE(WaitForMs([&] { return volmira::GetClipboardText().rfind(to, 0) == 0; }, 60000)) << t.Log();
  ASSERT_TRUE(t.screen_.WaitUntilStill(*window, 30000));
  ASSERT_TRUE(volmira::SetClipboardText(""));
  // Ctrl+click on the data-name line.
  ASSERT_TRUE(t.screen_.Click(window->x + 150, window->y + 92, {"ctrl"}));
  EXPECT_TRUE(WaitForMs([&] { return volmira::GetClipboardText() == to + "update filer"; }, 10000))
      << volmira::GetClipboardText();
  // Dragged by its heading.
  ASSERT_TRUE(t.screen_.Drag(window->x + 20, window->y + 12, window->x + 220, window->y + 112));
  EXPECT_TRUE(WaitForMs([&] {
    const auto moved = t.screen_.FindWindow("<App>");
    return moved && moved->x == window->x + 200 && moved->y == window->y + 100;
  }, 10000)) << "the window did not follow its heading";
  platform::WithdrawAllTopLevelWindows();
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> rows = {
      {"RestoredPanelsLieAboveTheMainWindow", RestoredPanelsLieAboveTheMainWindow},
      {"EnterAndEscapeNeverHideAPanel", EnterAndEscapeNeverHideAPanel},
      {"EachPanelOpensAndClosesTwentyTimes", EachPanelOpensAndClosesTwentyTimes},
      {"TheTrackersControlsReachARun", TheTrackersControlsReachARun},
      {"ATipShowsOverAnInactivePanel", ATipShowsOverAnInactivePanel},
      {"AQuestionBoxSpeaksTheInterfacesLanguage", AQuestionBoxSpeaksTheInterfacesLanguage},
      {"TheDefaultMainWindowFitsTheWorkAreaAt192Dpi", TheDefaultMainWindowFitsTheWorkAreaAt192Dpi},
      {"APluginWindowTakesPressesOnItsLabels", APluginWindowTakesPressesOnItsLabels},
  };
  return rows;
}

class DesktopScenarios : public DesktopViewer, public ::testing::WithParamInterface<Scenario> {};

TEST_P(DesktopScenarios, Row) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Viewer, DesktopScenarios, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace desktop_scenarios
