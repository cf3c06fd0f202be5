// The sequencer's dialog driven through its messages on the offscreen platform: the first
// start in an empty folder, Start through the list's rows, the file watch, the message
// window, the editor and what closing keeps.
#include "plugins/cadenzo/cadenzo_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include <QComboBox>
#include <QImage>

#include "controls/clipboard_text.h"
#include "controls/profile_access.h"
#include "controls/text_files.h"
#include "controls/widget_notify.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/screens.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/cadenzo/c_msg.h"

namespace volmira::cadenzo {
namespace {

namespace fs = std::filesystem;

class DialogClock : public LinkClock {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(int ms) override { now += static_cast<uint32_t>(ms); }
  uint32_t now = 50000;
};

std::string DialogCommandOnClipboard() {
  platform::Clipboard clipboard;
  const auto r = clipboard.GetData(platform::RegisterClipboardFormat(kSeqCommandFormat));
  if (!r || r->size() != 4 + kSeqCommandBytes) return "<none>";
  SeqCommandPayload payload;
  std::memcpy(payload.data(), r->data() + 4, kSeqCommandBytes);
  return SeqCommandText(payload);
}

class Sequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_ = store_.folder() + "/viewer";
    program_ = viewer_ + "/plug-in/cadenzo";
    fs::create_directories(program_);
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program_, "cadenzo", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    plugin::CommandLine = "12345678|" + viewer_ + "/scan.raw";
    plugin::TimerTicks = 0;
  }
  void TearDown() override {
    plugin::CommandLine.clear();
    plugin::TimerTicks = 0;
    platform::SetMessageBoxResponder({});
    unsetenv("LANG");
  }
  static void Tick(CDlg& d, int n = 1) {
    for (int i = 0; i < n; ++i) d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  }
  static void Click(CDlg& d, platform::Window& control) {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control), kNotifyRelease);
  }
  // The script is also the one remembered as selected.
  void WriteScript(const std::string& name, const std::string& text, bool select = true) {
    WriteTextLines(program_ + "/" + name, text, "");
    if (select) SaveProfileText("config", "CmbSeqData", name);
  }

  platform::ScopedSessionStore store_;
  std::string viewer_, program_;
  DialogClock clock_;
};

TEST_F(Sequencer, FirstStartWritesTheSampleAndRunsIt) {
  ASSERT_TRUE(SetClipboardText("keep me"));
  CDlg dialog(&clock_);
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionE", ""), "Sequencer");
  EXPECT_EQ(DialogCommandOnClipboard(), "");  // nothing of an earlier run survives the start
  EXPECT_EQ(GetClipboardText(), "keep me");
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.GetWindowText(), "<cadenzo>");
  EXPECT_EQ(dialog.titleLabel.caption, "cadenzo  0.32");
  EXPECT_EQ(dialog.scriptCombo.GetItemText(-1), "sample.seq");
  EXPECT_EQ(dialog.startLamp.state, 0);
  Tick(dialog, 10);  // the file watch loads it
  EXPECT_EQ(dialog.table.rowCount, 8);
  EXPECT_EQ(dialog.startLamp.state, 1);
  EXPECT_EQ(dialog.stepLamp.state, 1);

  Click(dialog, dialog.startLamp);
  EXPECT_EQ(dialog.stopLamp.state, 1);
  EXPECT_EQ(dialog.editLamp.state, 0);
  Tick(dialog);
  EXPECT_EQ(dialog.messageWindow->titleLabel.caption, "Welcome!");
  EXPECT_EQ(dialog.messageWindow->bodyLabel.caption, "This is a sample script.");
  Tick(dialog, 2);
  EXPECT_EQ(dialog.list.selectedRow, 1);
  EXPECT_EQ(DialogCommandOnClipboard(), "@volmira|12345678|seq move,center");

  Click(dialog, dialog.stopLamp);
  EXPECT_EQ(dialog.runner.state(), SeqState::Idle);
  EXPECT_EQ(dialog.list.selectedRow, 2);  // the next Start goes on after the running row
  EXPECT_EQ(DialogCommandOnClipboard(), "");
  EXPECT_EQ(GetClipboardText(), "keep me");
  Click(dialog, dialog.stopLamp);  // dark: nothing
  EXPECT_EQ(dialog.list.selectedRow, 2);

  // Narrowed below the run buttons' reach, the dialog snaps back.
  const platform::Rect before = dialog.GetWindowRect();
  dialog.MoveWindow(platform::Rect{before.left, before.top, before.left + 60, before.bottom});
  EXPECT_EQ(dialog.GetWindowRect().Width(), before.Width());
  dialog.MoveWindow(platform::Rect{before.left, before.top, before.right + 40, before.bottom});
  EXPECT_EQ(dialog.GetWindowRect().Width(), before.Width() + 40);
  dialog.DestroyWindow();
}

// The title stands under the head line, beside the lamps and above the script box, in
// letters taller than the head line's, whole.
TEST_F(Sequencer, TheTitleStandsUnderTheHeadLineInItsLargeFont) {
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  Tick(dialog);  // the first tick lays the controls out
  const QImage grab = dialog.Capture();
  const double scale = double(grab.width()) / dialog.GetClientRect().Width();
  // The rows of the label's own area (device pixels) that hold its text's colour.
  const auto inkRows = [&](CSta& label, int& first, int& last) {
    const platform::Rect r = dialog.ScreenToClient(label.GetWindowRect());
    const QRgb text = qRgb(int(label.textColor & 0xFF), int((label.textColor >> 8) & 0xFF), int((label.textColor >> 16) & 0xFF));
    first = -1, last = -1;
    for (int y = int(r.top * scale); y < int(r.bottom * scale); ++y)
      for (int x = int(r.left * scale); x < int(r.right * scale); ++x)
        if ((grab.pixel(x, y) | 0xFF000000u) == text) {
          if (first < 0) first = y;
          last = y;
          break;
        }
  };
  int titleTop, titleBottom, headTop, headBottom;
  inkRows(dialog.seqTitle, titleTop, titleBottom);
  inkRows(dialog.titleLabel, headTop, headBottom);
  ASSERT_GE(titleTop, 0);
  ASSERT_GE(headTop, 0);
  EXPECT_GT(titleBottom - titleTop, headBottom - headTop);
  const platform::Rect title = dialog.ScreenToClient(dialog.seqTitle.GetWindowRect());
  const platform::Rect combo = dialog.ScreenToClient(dialog.scriptCombo.GetWindowRect());
  EXPECT_GT(titleTop, headBottom);  // its letters under the head line's
  for (platform::Window* w : {static_cast<platform::Window*>(&dialog.titleLabel), static_cast<platform::Window*>(&dialog.closeLamp),
                              static_cast<platform::Window*>(&dialog.minimiseLamp)}) {
    const platform::Rect r = dialog.ScreenToClient(w->GetWindowRect());
    EXPECT_TRUE(r.right <= title.left || title.right <= r.left || r.bottom <= title.top || title.bottom <= r.top);
  }
  EXPECT_LE(title.bottom, combo.top);
  // Whole: the letters touch neither edge of the label.
  EXPECT_GT(titleTop, int(title.top * scale));
  EXPECT_LT(titleBottom, int(title.bottom * scale) - 1);
  dialog.DestroyWindow();
}

TEST_F(Sequencer, AnEditedScriptReloadsAndTheRunEnds) {
  WriteScript("a.seq", "move,center\naxis,sg");
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  Tick(dialog, 10);
  ASSERT_EQ(dialog.table.rowCount, 2);
  Click(dialog, dialog.startLamp);
  Tick(dialog);
  ASSERT_EQ(dialog.runner.state(), SeqState::WaitEnd);
  WriteScript("a.seq", "axis,co");
  fs::last_write_time(program_ + "/a.seq", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  WriteScript("b.seq", "axis,ax", false);
  Tick(dialog, 10);
  EXPECT_EQ(dialog.table.rowCount, 1);
  EXPECT_EQ(dialog.runner.state(), SeqState::Idle);
  EXPECT_EQ(dialog.stopLamp.state, 0);
  EXPECT_EQ(dialog.editLamp.state, 1);
  // No row of the new script stays marked as the run's.
  EXPECT_EQ(dialog.list.selectedRow, -1);
  EXPECT_EQ(dialog.list.hoverRow, -1);
  EXPECT_EQ(DialogCommandOnClipboard(), "");
  EXPECT_EQ(dialog.scriptCombo.GetCount(), 2);  // the new script, the selection kept
  EXPECT_EQ(dialog.scriptCombo.GetItemText(-1), "a.seq");
  dialog.DestroyWindow();
}

TEST_F(Sequencer, MissingDataPathsAskBeforeLoading) {
  WriteScript("a.seq", "read data,gone.raw\naxis,sg");
  std::string asked;
  int answer = platform::kIdNo;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    asked = text;
    return answer;
  });
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  dialog.LoadSequenceScript();
  EXPECT_EQ(asked, "シーケンスコマンドに誤りがあります. 続行しますか？\n\nMissing : gone.raw\n");
  EXPECT_EQ(dialog.table.rowCount, 0);
  EXPECT_EQ(dialog.startLamp.state, 0);
  answer = platform::kIdYes;
  dialog.LoadSequenceScript();
  EXPECT_EQ(dialog.table.rowCount, 2);
  EXPECT_EQ(dialog.startLamp.state, 1);

  // Too long a script loads its first rows and says so.
  std::string longScript;
  for (int i = 0; i < kMaxSeqRows + 3; ++i) longScript += "axis,ax\n";
  WriteScript("a.seq", longScript);
  asked.clear();
  dialog.LoadSequenceScript();
  EXPECT_EQ(dialog.table.rowCount, kMaxSeqRows);
  EXPECT_NE(asked.find("3 "), std::string::npos) << asked;
  dialog.DestroyWindow();
}

// A script picked in the combo box is loaded once: its question is asked once, and a run
// started after the pick goes on.
TEST_F(Sequencer, APickedScriptIsLoadedAndAskedAboutOnce) {
  WriteScript("a.seq", "axis,sg");
  WriteScript("b.seq", "read data,gone.raw\naxis,co\naxis,ax", false);
  fs::last_write_time(program_ + "/b.seq", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  int asked = 0;
  platform::SetMessageBoxResponder([&](const std::string&, const std::string&, unsigned) {
    ++asked;
    return platform::kIdYes;
  });
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  Tick(dialog, 10);
  ASSERT_EQ(dialog.table.rowCount, 1);
  auto* combo = qobject_cast<QComboBox*>(dialog.scriptCombo.Widget());
  ASSERT_NE(combo, nullptr);
  const int b = combo->findText("b.seq");
  combo->setCurrentIndex(b);
  emit combo->activated(b);
  platform::ProcessPendingMessages();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dialog.table.rowCount, 3);
  Click(dialog, dialog.startLamp);
  Tick(dialog, 20);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(dialog.runner.state(), SeqState::Idle);
  // Saved again, it is reloaded.
  fs::last_write_time(program_ + "/b.seq", fs::file_time_type::clock::now() + std::chrono::seconds(10));
  Tick(dialog, 10);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dialog.runner.state(), SeqState::Idle);
  dialog.DestroyWindow();
}

TEST_F(Sequencer, TextLampEditorAndWhatClosingKeeps) {
  WriteScript("my script.seq", "text,a,b");
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  EXPECT_TRUE(dialog.messageWindow->IsWindowVisible());
  Click(dialog, dialog.textLamp);
  EXPECT_FALSE(dialog.messageWindow->IsWindowVisible());
  Click(dialog, dialog.loopLamp);
  EXPECT_EQ(dialog.loopLamp.state, 1);

  setenv("VISUAL", "/bin/sh", 1);
  EXPECT_EQ(dialog.EditorCommand(), (std::vector<std::string>{"/bin/sh", program_ + "/my script.seq"}));
  setenv("VISUAL", "no such editor", 1);
  EXPECT_EQ(dialog.EditorCommand()[0], "xdg-open");
  unsetenv("VISUAL");

  dialog.SendMessage(platform::kWmClose);
  EXPECT_EQ(platform::GetProfileString("option", "SeqMsg", ""), "0");
  EXPECT_EQ(platform::GetProfileString("option", "SeqLoop", ""), "1");
  EXPECT_EQ(platform::GetProfileString("config", "CmbSeqData", ""), "my script.seq");
}

// Edit with no editor that can be started says so, naming the editor and the script.
TEST_F(Sequencer, EditWithoutAnEditorSaysSo) {
  WriteScript("a.seq", "axis,sg");
  const std::string emptyPath = store_.folder() + "/no programs";
  fs::create_directories(emptyPath);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", emptyPath.c_str(), 1);
  unsetenv("VISUAL");
  std::string said;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    said = text;
    return platform::kIdOk;
  });
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  ASSERT_EQ(dialog.editLamp.state, 1);
  Click(dialog, dialog.editLamp);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(said, "テキストエディタを起動できません: xdg-open\n" + program_ + "/a.seq");
  dialog.DestroyWindow();
}

// The message window's default place (1500 pixels wide at x 500) is wider than the screen here:
// it opens inside the work area, whole.
TEST_F(Sequencer, TheMessageWindowOpensInsideTheWorkArea) {
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  Tick(dialog);
  const platform::Rect r = dialog.messageWindow->GetWindowRect();
  bool inside = false;
  for (const platform::Rect& work : platform::WorkAreaRects()) inside = inside || work.Intersect(r) == r;
  EXPECT_TRUE(inside) << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
  EXPECT_GT(r.Width(), 0);
}

// A right release on × detaches: the title 1003 turns grey (the head line is dim already).
TEST_F(Sequencer, DetachingGreysTheTitle) {
  CDlg dialog(&clock_);
  ASSERT_TRUE(dialog.Create());
  Tick(dialog);
  const ColorRef head = dialog.titleLabel.textColor;
  ASSERT_NE(dialog.seqTitle.textColor, 0x8C8C8Cu);
  dialog.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&dialog.closeLamp),
                     kNotifyRightRelease);
  EXPECT_TRUE(dialog.leftLink());
  EXPECT_EQ(dialog.GetWindowText(), "");
  EXPECT_EQ(dialog.seqTitle.textColor, 0x8C8C8Cu);
  EXPECT_EQ(dialog.titleLabel.textColor, head);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace volmira::cadenzo
