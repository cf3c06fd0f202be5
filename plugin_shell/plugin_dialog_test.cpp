// The frame every plug-in dialog shares, driven through its messages on the offscreen
// platform: start-up state, title, first tick, busy guard, the title lamps, the language and
// what a close saves.
#include "plugin_shell/plugin_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/replace_file.h"
#include "platform/session_store_testing.h"
#include "platform/window_icon.h"
#include "platform/window_registry.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {
namespace {

namespace fs = std::filesystem;

// The ids stay clear of 1000 to 1002, so the constructor adds all three title items. At 96 dpi and
// a width of 300 the close lamp spans x 274 to 296 and the title row ends at y 25, above these
// controls at y 40.
platform::DialogTemplate SmallTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {300, 100};
  platform::DialogControl start;
  start.id = 1100;
  start.rect = platform::Rect{10, 40, 80, 60};
  platform::DialogControl other = start;
  other.id = 1101;
  other.rect = platform::Rect{90, 40, 160, 60};
  t.controls = {start, other};
  return t;
}

// Records what the shell asks of a program through its hooks. The base constructor already writes
// the captions and parses CommandLine, so the profile and the command line must be ready before
// one is built.
struct TestDialog : PluginDialog {
  explicit TestDialog(PluginFrame f) : PluginDialog(SmallTemplate(), f) {}
  void BindProgramControls() override {
    BindControl(1100, start);
    BindControl(1101, other);
  }
  void LoadData() override {
    // Recorded before any message, so a load started while that message is up comes later in the
    // list.
    loads.push_back(dataPath);
    busyDuringLoad = BusyFlag;
    // The program's own word on a path of no data.
    if (!FileExists(dataPath)) ShowMessage("no data here");
  }
  void SaveProgramSettings() override { ++saves; }
  void OnProgramNotify(platform::Window* control, platform::LParam code) override {
    notified.push_back({control, code});
  }
  // Lets start stand for a button that stops its own run, while other is blocked by the busy
  // guard.
  bool PassesWhileBusy(platform::Window* control) const override { return control == &start; }
  void SetCaptions() override { ++captionCalls; }
  // Taking a Window reference fixes the pointer type before the cast, as OnWidgetNotify casts
  // wParam back to Window*. The message is sent, not posted, so its effects can be checked on
  // return.
  void Notify(platform::Window& control, platform::LParam code) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control), code);
  }
  // Drives OnTimer at once instead of waiting for the period; another timer id would be ignored.
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }

  CLed start, other;
  std::vector<std::string> loads;
  std::vector<std::pair<platform::Window*, platform::LParam>> notified;
  int busyDuringLoad = 0, saves = 0, captionCalls = 0;
};

// Lays the program two folders below the viewer's, where LoadLanguageSetting looks for the
// viewer's settings, and prepares the process-wide state that a dialog reads when it is built.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_ = store_.folder() + "/viewer";
    program_ = viewer_ + "/plug-in/sorvel";
    fs::create_directories(program_);
    // Must precede PrepareInstance, which takes the default language from LANG.
    setenv("LANG", "ja_JP.UTF-8", 1);
    PrepareInstance(program_, "sorvel", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    data_ = store_.folder() + "/scan_797.raw";
    // An empty file is enough: LoadData here checks only that the path exists.
    std::fclose(std::fopen(data_.c_str(), "wb"));
    // Viewer id, then data path; the dialog's constructor splits them.
    CommandLine = "12345678|" + data_;
  }
  // These values belong to the process, not the dialog, and a test may end with BusyFlag and
  // StopFlag still set.
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
    StopFlag = 0;
    unsetenv("LANG");
  }
  void WriteViewerSettings(const std::string& text) {
    // Binary mode keeps the line ends exactly as the case spells them.
    std::FILE* f = std::fopen((viewer_ + "/volmira.ini").c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  static PluginFrame SorvelFrame() {
    PluginFrame f;
    f.version = 0.33;
    f.titleFontHeight = 18;
    f.savesLanguage = true;
    f.closeLampRight = CloseLampRight::LeaveLink;
    f.shiftCtrlCommands = true;
    f.firstTickFront = FirstTickFront::WithLoad;
    f.captionJ = "酸素飽和度";
    f.captionE = "S-factor";
    f.captionC = 2;
    return f;
  }

  platform::ScopedSessionStore store_;
  std::string viewer_, program_, data_;
};

TEST_F(Frame, StartUpPointsTheSettingsAtTheConfigurationFolder) {
  EXPECT_EQ(ConfigFolder, program_);
  EXPECT_EQ(platform::ApplicationProfile(), program_ + "/sorvel.ini");
  // PrepareInstance reads the language without storing it, so the second call below can still
  // follow a changed LANG.
  EXPECT_EQ(LanguageJa, 1);  // no [DlgConf] LanguageJa: the locale's default
  EXPECT_EQ(TimerTicks, 0);
  EXPECT_GE(PhysicalCoreCount, 1);
  EXPECT_LE(CodecWorkerCount, 16);
  EXPECT_EQ(WindowBackgroundColor, kDarkBackground);
  setenv("LANG", "en_US.UTF-8", 1);
  PrepareInstance(program_, "sorvel", store_.folder() + "/docs", PluginStart{},
                  [](const std::string&) { return true; });
  EXPECT_EQ(LanguageJa, 0);
}

TEST_F(Frame, OpensWithTitleCaptionsAndFirstTickLoad) {
  TestDialog dialog(SorvelFrame());
  // The captions are in the profile before the window exists, since the constructor writes them.
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionJ", ""), "酸素飽和度");
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionC", ""), "2");
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.GetWindowText(), "<sorvel>");
  EXPECT_TRUE(platform::FindTopLevelWindow("<sorvel>").has_value());
  EXPECT_EQ(dialog.titleLabel.caption, "sorvel  0.33");
  EXPECT_EQ(platform::WindowIconSizeCount(dialog), 2);
  EXPECT_EQ(dialog.viewerId, "12345678");
  // What a killed run left half written beside the data goes with the first load.
  const std::string stale = platform::ReplaceTemporaryName(store_.folder() + "/scan_mf_797.raw", 999999, 0);
  // The leftover belongs to a different data name, as the sweep covers the folder of dataPath and
  // not just the file being loaded.
  std::fclose(std::fopen(stale.c_str(), "wb"));
  ::truncate(stale.c_str(), 4096);
  // On this first tick RunLoad sweeps the folder, then calls LoadData inside its BusyScope.
  dialog.Tick();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(TimerTicks, 1);
  EXPECT_EQ(dialog.loads, std::vector<std::string>{data_});
  EXPECT_EQ(dialog.busyDuringLoad, 1);  // a load that pumps is never re-entered by the timer

  // OnTimer returns before it counts, so a busy tick neither advances TimerTicks nor polls.
  BusyFlag = 1;
  dialog.Tick();
  EXPECT_EQ(TimerTicks, 1);  // skipped
  BusyFlag = 0;

  // Captions are written only into a new settings file.
  SaveProfileText("PlugIn", "CaptionJ", "mine");
  // The settings file exists by now, so this constructor leaves the captions alone.
  TestDialog second(SorvelFrame());
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionJ", ""), "mine");
  dialog.DestroyWindow();
}

TEST_F(Frame, DuringARunOnlyWhatTheRunOffersActs) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  dialog.Notify(dialog.other, kNotifyRelease);
  EXPECT_EQ(dialog.notified.size(), 1u);
  {
    // Sets BusyFlag for the block and clears it at the end, as the check below confirms.
    BusyScope run;
    dialog.Notify(dialog.other, kNotifyRelease);  // dropped
    dialog.Notify(dialog.start, kNotifyRelease);  // START as stop
  }
  ASSERT_EQ(dialog.notified.size(), 2u);
  EXPECT_EQ(dialog.notified[1].first, &dialog.start);
  EXPECT_EQ(BusyFlag, 0);
  dialog.DestroyWindow();
}

TEST_F(Frame, CloseLampsSaveOnceAndRightReleaseLeavesTheLink) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  dialog.Notify(dialog.closeLamp, kNotifyRightRelease);
  EXPECT_TRUE(dialog.leftLink());
  EXPECT_EQ(dialog.GetWindowText(), "");
  EXPECT_FALSE(platform::FindTopLevelWindow("<sorvel>").has_value());
  // A hand-over in the form the poll accepts. A polling dialog would take it and empty the
  // clipboard, so its survival shows that the link was left.
  ASSERT_TRUE(SetClipboardText("@sorvel|99999999|" + data_));
  // The first tick still loads the command line's data; both ticks then return at leftLink_,
  // before the poll.
  dialog.Tick();
  dialog.Tick();
  EXPECT_EQ(GetClipboardText(), "@sorvel|99999999|" + data_);  // no longer polled

  // Set after Create, because OnInitDialog loads the language again. The close must store this 0.
  LanguageJa = 0;
  BusyFlag = 1;  // closing during a run stops the run
  dialog.Notify(dialog.closeLamp, kNotifyRelease);
  EXPECT_EQ(StopFlag.load(), 1);
  // A second close finds closing_ set and skips the saving, so the count stays at 1.
  dialog.SendMessage(platform::kWmClose);
  EXPECT_EQ(dialog.saves, 1);
  EXPECT_EQ(platform::GetProfileString("config", "DataPath", ""), data_);
  EXPECT_EQ(platform::GetProfileString("config", "Language", ""), "0");
  bool placed = false;
  // The placement's section name is not fixed here: a Dlg entry in one whose name starts with a
  // parenthesis will do.
  for (const std::string& section : platform::GetPrivateProfileSectionNames(platform::ApplicationProfile()))
    placed |= section[0] == '(' && !platform::GetProfileString(section, "Dlg", "").empty();
  EXPECT_TRUE(placed);
  EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(Frame, ViewerAsksToCloseAndTheSavedPathStaysAFile) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  // Spends the first-tick load, so that the next tick has only the command to act on.
  dialog.Tick();
  ASSERT_TRUE(SetClipboardText("@sorvel|99999999|close"));
  dialog.Tick();
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_EQ(dialog.saves, 1);
  // The word close arrives where a path would stand, yet it must not replace dataPath, which
  // OnClose saves.
  EXPECT_EQ(platform::GetProfileString("config", "DataPath", ""), data_);
  EXPECT_EQ(dialog.loads.size(), 1u);
}

TEST_F(Frame, AHandOverOfNoDataGoesToTheProgramAndHoldsNoLaterOne) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  dialog.Tick();
  const std::string none = store_.folder() + "/gone_797.raw", next = store_.folder() + "/next_797.raw";
  std::fclose(std::fopen(next.c_str(), "wb"));
  // While the program's box is up, the timer goes on and the viewer hands over the next data.
  std::vector<std::string> boxes;
  // The responder refers to locals of this test, so the previous one is put back before they go.
  platform::MessageBoxResponder previous =
      platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        // Only the first box hands over more data. The tick runs inside the outer OnTimer, and it
        // is not skipped because RunLoad ends its BusyScope before it shows the boxes.
        if (boxes.size() == 1) {
          EXPECT_TRUE(SetClipboardText("@sorvel|99999999|" + next));
          dialog.Tick();
        }
        return platform::kIdOk;
      });
  ASSERT_TRUE(SetClipboardText("@sorvel|55555555|" + none));
  dialog.Tick();
  platform::SetMessageBoxResponder(previous);
  EXPECT_EQ(boxes, std::vector<std::string>{"no data here"});  // the shell says nothing of its own
  // Command line, missing file, then the file handed over during the box: the nested load is
  // finished before the outer one returns.
  EXPECT_EQ(dialog.loads, (std::vector<std::string>{data_, none, next}));
  EXPECT_EQ(dialog.dataPath, next);
  EXPECT_EQ(dialog.viewerId, "99999999");
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_EQ(BusyFlag, 0);
  dialog.DestroyWindow();
}

TEST_F(Frame, LanguageToggleOnTheCloseLamp) {
  PluginFrame f;
  f.closeLampRight = CloseLampRight::ToggleLanguage;
  TestDialog dialog(f);
  ASSERT_TRUE(dialog.Create());
  // Counted after Create, since OnInitDialog already calls SetCaptions once.
  const int before = LanguageJa, calls = dialog.captionCalls;
  dialog.Notify(dialog.closeLamp, kNotifyRightRelease);
  EXPECT_EQ(LanguageJa, before ? 0 : 1);
  EXPECT_EQ(dialog.captionCalls, calls + 1);
  EXPECT_FALSE(dialog.leftLink());
  dialog.DestroyWindow();
}

TEST_F(Frame, BackgroundClickWithShiftOrCtrlSendsToTheViewer) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  platform::PublishTopLevelWindow(0xFFFF0009u, "volmira");  // a key no window of this process has
  // A point on the bare background, below and to the left of the two controls.
  const platform::LParam at = platform::LParamOfPoint({5, 90});
  auto click = [&](bool shift, bool ctrl, bool press) {
    // A known text that stays in place when no command is sent.
    ASSERT_TRUE(SetClipboardText("before"));
    platform::SetKeyDown(platform::kVkShift, shift);
    platform::SetKeyDown(platform::kVkControl, ctrl);
    // Without a press pressPoint_ is still (-1, -1), and OnLButtonUp returns before it looks at
    // the keys. Each completed click resets it to that value.
    if (press) dialog.SendMessage(platform::kWmLButtonDown, 0, at);
    dialog.SendMessage(platform::kWmLButtonUp, 0, at);
    platform::ClearKeyState();
  };
  click(true, false, true);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load data," + data_);
  click(false, true, true);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|update filer");
  click(true, true, false);  // pressed elsewhere
  EXPECT_EQ(GetClipboardText(), "before");
  click(false, false, true);
  EXPECT_EQ(GetClipboardText(), "before");

  // With shiftCtrlCommands off the release ends before the key checks, so Shift changes nothing.
  PluginFrame quiet;  // programs without these commands
  TestDialog other(quiet);
  ASSERT_TRUE(other.Create());
  platform::SetKeyDown(platform::kVkShift, true);
  other.SendMessage(platform::kWmLButtonDown, 0, at);
  other.SendMessage(platform::kWmLButtonUp, 0, at);
  platform::ClearKeyState();
  EXPECT_EQ(GetClipboardText(), "before");
  other.DestroyWindow();
  dialog.DestroyWindow();
}

TEST_F(Frame, EscapeAndEnterDoNotClose) {
  TestDialog dialog(SorvelFrame());
  ASSERT_TRUE(dialog.Create());
  for (unsigned key : {platform::kVkEscape, platform::kVkReturn}) {
    // Posted to a child control, so that the key passes through the message queue as typed input
    // does. Escape must not get as far as OnCancel, which would close the dialog.
    platform::PostMessage(dialog.GetDlgItem(1100), platform::kWmKeyDown, key, 0);
    platform::ProcessPendingMessages();
    EXPECT_TRUE(dialog.IsWindowVisible()) << key;
  }
  EXPECT_EQ(dialog.saves, 0);
  dialog.DestroyWindow();
}

TEST_F(Frame, LanguageTakesOnlyExactLinesOfTheViewersSettings) {
  // Never created as a window: LoadLanguageSetting needs just the two settings files.
  TestDialog dialog(SorvelFrame());
  struct Case {
    const char* viewerSettings;  // nullptr: no file
    int saved;                   // [config] Language, -1: none
    // The viewer's line beats the saved value, but spaces or another letter case make it no match.
    // In the last case the saved 0 becomes 1, 0 and 1 again, whatever the section, so the last
    // line wins.
    int expected;
  } cases[] = {
      {nullptr, -1, 1},
      {nullptr, 0, 0},
      {"[Option]\r\nLanguageJa=0\r\n", 1, 0},
      {"[Option]\r\nLanguageJa = 0\r\n", 1, 1},
      {"[Option]\r\nlanguageja=0\r\n", 1, 1},
      {"[Other]\nLanguageJa=1\n[Option]\nLanguageJa=0\nLanguageJa=1\n", 0, 1},
  };
  for (const Case& c : cases) {
    fs::remove(viewer_ + "/volmira.ini");
    if (c.viewerSettings) WriteViewerSettings(c.viewerSettings);
    // Removing the key, rather than storing a number, brings out the default of 1.
    if (c.saved < 0)
      platform::DeletePrivateProfileKey("config", "Language", platform::ApplicationProfile());
    else
      SaveProfileInt("config", "Language", c.saved);
    // No case expects 7, so a call that left the language untouched would fail.
    LanguageJa = 7;
    dialog.LoadLanguageSetting();
    EXPECT_EQ(LanguageJa, c.expected) << (c.viewerSettings ? c.viewerSettings : "none") << c.saved;
  }
}

}  // namespace
}  // namespace volmira::plugin
