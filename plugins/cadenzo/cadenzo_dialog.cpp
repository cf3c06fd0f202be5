/*
 * Builds the sequencer's window and ties it to the script table and the runner. The list reads the
 * table through pointers, so LoadSequenceScript, called on a pick in the combo box or by
 * WatchScripts, only has to refill the table and redraw. The timer drives the rest: the first tick
 * lays out the window, later ones carry out a postponed list layout, look for changed scripts and
 * let the runner advance. The states of the run lamps are both what is drawn and what
 * OnProgramNotify accepts as a click, so SetRunLamps also decides which commands are open.
 */
#include "plugins/cadenzo/cadenzo_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "controls/clipboard_text.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/shell_program.h"
#include "controls/text_format.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "controls/window_placement.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window_capture.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::cadenzo {
namespace {

using platform::Rect;

LinkClock& DefaultClock() {
  // Built at the first call and kept until the program ends, so it outlives the dialogs that use
  // it.
  static SteadyClock clock;
  return clock;
}

// Template places: the dialog's units at 2 pixels across and 1.6 down.
platform::DialogControl Item(uint32_t id, int x, int y, int w, int h) {
  platform::DialogControl c;
  c.id = id;
  // Each edge is rounded down by itself, not the size: the title at y 13, height 8 runs from 104 /
  // 5 = 20 to 168 / 5 = 33.
  c.rect = Rect{x * 2, y * 8 / 5, (x + w) * 2, (y + h) * 8 / 5};
  return c;
}

platform::DialogTemplate SequencerTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {474, 496};
  t.controls = {Item(kSeqTitleId, 41, 13, 96, 8), Item(kScriptComboId, 7, 24, 171, 12),
                Item(kLoopId, 8, 43, 22, 8),      Item(kTextId, 33, 43, 22, 8),
                Item(kStartId, 64, 42, 30, 9),    Item(kStopId, 98, 42, 27, 9),
                Item(kStepId, 129, 42, 30, 9),    Item(kEditId, 194, 42, 30, 9),
                Item(kListId, 6, 60, 174, 246)};
  return t;
}

plugin::PluginFrame SequencerFrame() {
  plugin::PluginFrame f;
  f.version = 0.32;
  f.timerMs = 100;
  f.savesLanguage = true;
  f.closeLampRight = plugin::CloseLampRight::LeaveLink;
  f.shiftCtrlCommands = true;
  f.polls = false;  // the sequencer talks to the viewer through its own records only
  f.firstTickFront = plugin::FirstTickFront::Never;
  f.placementDefault = "100 100 600 600";
  f.captionJ = "シーケンサ";
  f.captionE = "Sequencer";
  f.captionC = 4;
  return f;
}

// Files older than this are left to the user's pick: the watch's first reference time.
int64_t WatchStartTime() {
  std::tm t{};
  t.tm_year = 120;
  t.tm_mday = 1;
  // A negative value lets mktime find out whether daylight saving applies; the time is read as
  // local time.
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

}  // namespace

// The runner is given the table while the members are still being constructed, so the class must
// go on declaring table before runner. Its last argument is the folder two levels above the
// program folder.
CDlg::CDlg(LinkClock* clock)
    : plugin::PluginDialog(SequencerTemplate(), SequencerFrame()),
      runner(*this, clock ? *clock : DefaultClock(), table, viewerId,
             GetPathFolder(GetPathFolder(plugin::ProgramFolder))),
      scriptTime_(WatchStartTime()) {
  // Nothing of an earlier run may drive the viewer, and the user's clipboard text stays.
  runner.Withdraw();
}

CDlg::~CDlg() = default;

void CDlg::BindProgramControls() {
  BindControl(kSeqTitleId, seqTitle);
  BindControl(kScriptComboId, scriptCombo);
  BindControl(kLoopId, loopLamp);
  BindControl(kTextId, textLamp);
  BindControl(kStartId, startLamp);
  BindControl(kStopId, stopLamp);
  BindControl(kStepId, stepLamp);
  BindControl(kEditId, editLamp);
  BindControl(kListId, list);
}

// The message window's first place, 500, 500 and 1500 × 500 in the screen's own pixels at
// any resolution (a default place's corner is in those pixels, its size in the window's).
std::string MessagePlacementDefault(double devicePixelRatio) {
  // A ratio of 2 gives "500 500 750 250", and 1.5 gives "500 500 1000 333". Zero or a negative
  // ratio counts as 1, which also avoids a division by zero.
  const double r = devicePixelRatio > 0 ? devicePixelRatio : 1;
  auto px = [r](int devicePixels) { return int(devicePixels / r + 0.5); };
  return FormatText("%d %d %d %d", 500, 500, px(1500), px(500));
}

void CDlg::InitProgram() {
  scriptCombo.Setup("config", "CmbSeqData", 18);
  scriptCombo.SetColors(RgbColor(0xD0, 0xD0, 0xD0), RgbColor(0x50, 0x50, 0x00));
  WriteSampleScript();
  seqTitle.fontHeight = 20;
  seqTitle.Setup(-1, "");
  loopLamp.Create("option", "SeqLoop", 0, "Loop", 5);
  textLamp.Create("option", "SeqMsg", 1, "Text", 4);
  startLamp.Create("", "", 0, "Start", 0x10005);
  stopLamp.Create("", "", 0, "Stop", 0x10002);
  stepLamp.Create("", "", 0, "Step", 0x10006);
  editLamp.Create("", "", 1, "Edit", 0x10003);
  list.rowBack = RgbColor(0x00, 0x14, 0x14);
  list.markedBack = RgbColor(0x14, 0x28, 0x28);
  // The list gets addresses, not copies: titles_ and table must stay where they are while the list
  // can draw.
  list.titles = &titles_;
  list.cells = &table.cells;
  list.rowCount = &table.rowCount;
  list.busy = &plugin::BusyFlag;
  LayOutList();
  // Owned by the dialog: kept above it, and taking the mouse while the dialog runs modal.
  messageWindow = std::make_unique<CMsg>();
  messageWindow->Create(this);
  RestoreWindowPlacement(messageWindow.get(), "Msg", MessagePlacementDefault(platform::DevicePixelRatio(*this)));
  messageWindow->ShowWindow(textLamp.state ? platform::kSwShow : platform::kSwHide);
}

void CDlg::SetCaptions() {
  seqTitle.SetText(LanguageJa ? "Volmira シーケンサ" : "Volmira Sequencer");
  SetLedTextJpEn(loopLamp, "Loop", "ループ");
  SetLedTextJpEn(textLamp, "Text", "テキスト");
  SetLedTextJpEn(startLamp, "Start", "開始");
  SetLedTextJpEn(stopLamp, "Stop", "停止");
  SetLedTextJpEn(stepLamp, "Step", "ステップ");
  SetLedTextJpEn(editLamp, "Edit", "編集");
  list.DrawHeader();
}

std::string CDlg::ScriptPath() const {
  return JoinPath(plugin::ProgramFolder, scriptCombo.GetItemText(-1));
}

void CDlg::WriteSampleScript() {
  const std::vector<std::string> names = PrepareScriptList(plugin::ProgramFolder);
  scriptCombo.ResetContent();
  for (const std::string& name : names) scriptCombo.AddString(name);
  scriptCount_ = names.size();
  // A selection that is already there wins; only without one is the remembered name looked up,
  // with sample.seq as the fallback.
  if (!scriptCombo.GetItemText(-1).empty()) return;
  scriptCombo.FindItem(scriptCombo.profile.LoadText("sample.seq"));
}

void CDlg::LoadSequenceScript() {
  list.topRow = 0;
  runner.currentRow = -1;
  // The rows are new: none of them is the run's, nor marked as the one that was.
  list.selectedRow = -1;
  list.hoverRow = -1;
  const std::vector<std::string> lines =
      scriptCombo.GetItemText(-1).empty() ? std::vector<std::string>{} : ReadScriptLines(ScriptPath());
  // With nothing selected the parser gets no lines, so the table is still rebuilt and no file is
  // read.
  const ScriptCheck check = ParseScriptLines(lines, plugin::ProgramFolder, table);
  if (!check.missing.empty()) {
    plugin::BusyScope busy;  // no tick while the box is up
    const std::string text =
        (LanguageJa ? "シーケンスコマンドに誤りがあります. 続行しますか？\n\n"
                    : "Sequence command errors exist. continue?\n\n") + check.missing;
    // Setting the count to zero is enough to drop the script: the list and the lamps below go by
    // it.
    if (platform::MessageBox(this, text, plugin::ProgramName, platform::kMbYesNo) != platform::kIdYes)
      table.rowCount = 0;
  }
  // Skipped when the table is empty, so a user who has just declined the script gets no second
  // box.
  if (check.leftOut > 0 && table.rowCount > 0) {
    plugin::BusyScope busy;
    ShowMessage(LanguageJa
                    ? FormatText("%d 行を超えた %d 行は読み込まれませんでした", kMaxSeqRows, check.leftOut)
                    : FormatText("Only the first %d rows were loaded; %d more were left out.",
                                 kMaxSeqRows, check.leftOut));
  }
  list.ShowRow(-1, 0);
  for (CLed* lamp : {&startLamp, &stepLamp}) {
    // OnProgramNotify ignores these two lamps while they are off, so an empty table cannot be
    // started or stepped.
    lamp->state = table.rowCount > 0;
    lamp->Draw();
  }
}

void CDlg::ShowSeqMessage(const std::string& title, const std::string& body) {
  cadenzo::ShowSeqMessage(title, body);
}

void CDlg::SetRunLamps(bool start, bool stop, bool step, bool edit) {
  const std::pair<CLed*, bool> lamps[] = {{&startLamp, start}, {&stopLamp, stop}, {&stepLamp, step}, {&editLamp, edit}};
  for (const auto& [lamp, on] : lamps) {
    lamp->state = on;
    lamp->Draw();
  }
}

void CDlg::ShowListRow(int row, int firstRow) {
  list.selectedRow = row;
  // Clearing the selection clears the hover mark too, or the list would still show one row as
  // marked.
  if (row == -1) list.hoverRow = -1;
  list.ShowRow(row, firstRow);
}

// titleLabel is inherited from the plugin dialog and is not seqTitle, which carries the program's
// name.
void CDlg::ShowLoops(int loops) { titleLabel.SetTextF("loops  %d", loops); }

std::vector<std::string> CDlg::EditorCommand() const {
  const char* visual = std::getenv("VISUAL");
  // getenv returns null when VISUAL is unset, and a std::string must not be built from null.
  // Element 0 is the program and element 1 the script; the failure message in OnProgramNotify
  // relies on that order.
  return {ChooseTextEditor(visual ? visual : ""), ScriptPath()};
}

void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (code != kNotifyRelease) return;
  // The list's selection is where Start begins and what Step executes.
  runner.currentRow = list.selectedRow;
  if (control == &startLamp && startLamp.state) {
    runner.Start();
  } else if (control == &stopLamp && stopLamp.state) {
    runner.Stop();
  } else if (control == &stepLamp && stepLamp.state) {
    runner.Step();
  } else if (control == &editLamp && editLamp.state) {
    // Without an editor to start (no VISUAL, no desktop opener) the click would do nothing at all.
    const std::vector<std::string> command = EditorCommand();
    if (!platform::StartDetachedProcess(command)) {
      plugin::BusyScope busy;  // no tick while the box is up
      ShowMessage(TextEditorFailure(command[0], command[1], LanguageJa != 0));
    }
  } else if (control == &loopLamp) {
    // LoopOn reads this state directly, so a click during a run counts the next time the runner
    // asks.
    loopLamp.state = !loopLamp.state;
    loopLamp.Draw();
  } else if (control == &textLamp) {
    textLamp.state = !textLamp.state;
    textLamp.Draw();
    if (messageWindow) messageWindow->ShowWindow(textLamp.state ? platform::kSwShow : platform::kSwHide);
  }
}

bool CDlg::OnCommand(unsigned id, unsigned code, platform::WindowHandle control) {
  if (id == kScriptComboId && code == platform::kCbnSelChange) {
    LoadSequenceScript();
    // The watch then reloads the picked script only when it is saved again: not a second
    // question, nor a run started since ended.
    const std::optional<platform::FileTimes> times = platform::GetFileTimes(ScriptPath());
    // The reference time only moves forward. If it is 200 and the picked file has 150, it stays
    // 200, and a save at 210 triggers the reload.
    if (times && times->modified > scriptTime_) scriptTime_ = times->modified;
    return true;
  }
  return plugin::PluginDialog::OnCommand(id, code, control);
}

void CDlg::WatchScripts() {
  const std::optional<platform::FileTimes> times = platform::GetFileTimes(ScriptPath());
  // InitProgram makes no load call of its own; since the reference starts at WatchStartTime, the
  // first look here loads the remembered script if it is newer than that. An empty selection names
  // no script, so its path's time is not used.
  if (times && !scriptCombo.GetItemText(-1).empty() && times->modified > scriptTime_) {
    // Stored before the load, so one save brings one reload even when the user declines the
    // script.
    scriptTime_ = times->modified;
    LoadSequenceScript();
    // The rows have been replaced, so a run in progress cannot go on from its old position.
    runner.Reset();
  }
  // The combo box is refilled only between runs, and only when the number of scripts differs.
  if (runner.state() != SeqState::Idle) return;
  const std::vector<std::string> names = ListScripts(plugin::ProgramFolder);
  if (names.size() == scriptCount_) return;
  scriptCount_ = names.size();
  // Taken before ResetContent, which drops the selection along with the entries.
  const std::string kept = scriptCombo.GetItemText(-1);
  scriptCombo.ResetContent();
  for (const std::string& name : names) scriptCombo.AddString(name);
  scriptCombo.FindItem(kept);
}

void CDlg::OnProgramTick() {
  if (plugin::TimerTicks == 1) {
    // Gives OnSize a size to return to; until this tick it ignores every call.
    lastSize_ = GetWindowRect();
    LayOutControls();
    LayOutList();
    list.ShowRow(-1, -1);
    if (messageWindow) messageWindow->Layout();
  }
  // OnSize only sets the flag, so however many size messages a drag sends, the list is laid out at
  // most once a tick.
  if (relayList_) {
    relayList_ = false;
    LayOutList();
  }
  // At the frame's 100 ms timer this is about once a second. It comes before the runner's Tick, so
  // the runner sees a reloaded table at once.
  if (plugin::TimerTicks % 10 == 0) WatchScripts();
  // While idle the current row follows the user's selection; during a run the runner's own row
  // stands.
  runner.currentRow = runner.state() == SeqState::Idle ? list.selectedRow : runner.currentRow;
  runner.Tick();
}

void CDlg::LayOutControls() {
  const Rect w = GetWindowRect();
  const Rect c = closeLamp.GetWindowRect();
  const int W = w.Width(), cw = c.Width(), ch = c.Height();
  const Rect combo = scriptCombo.GetWindowRect();
  // Window rectangles share one origin, so the window's corner is subtracted to get places inside
  // it. With W 600 and a lamp width of 30, the box is 540 wide, Edit starts at 480, the close lamp
  // at 546 and the minimise lamp at 506.
  scriptCombo.MoveWindow(combo.left - w.left, combo.top - w.top, W - 2 * cw, combo.Height());
  // The title under the head row, 13/10 of a lamp down, as tall as its font: the template's
  // rows are lower than the lamps, so where that place would reach the script box the title
  // stands just above it.
  const Rect title = seqTitle.GetWindowRect();
  const int titleHeight = std::max(title.Height(), ScaledFontCell(seqTitle.fontHeight));
  // With lamps 30 high, the box at 38 and a title of 24, this is min(39, 14) = 14, so the title
  // ends where the box begins.
  const int titleTop = std::min(13 * ch / 10, combo.top - w.top - titleHeight);
  seqTitle.MoveWindow(W / 2 - title.Width() / 2, titleTop, title.Width(), titleHeight);
  const Rect start = startLamp.GetWindowRect(), edit = editLamp.GetWindowRect();
  editLamp.MoveWindow(W - 4 * cw, start.top - w.top, edit.Width(), edit.Height());
  closeLamp.MoveWindow(W - 18 * cw / 10, 3 * ch / 5, cw, ch);
  minimiseLamp.MoveWindow(W - 18 * cw / 10 - 4 * cw / 3, 3 * ch / 5, cw, ch);
  closeLamp.Draw();
  minimiseLamp.Draw();
}

void CDlg::LayOutList() {
  const int g = DpiStep;
  const Rect client = GetClientRect();
  const Rect start = startLamp.GetWindowRect();
  const Rect origin = GetWindowRect();
  const int startBottom = start.bottom - origin.top, startHeight = start.Height();
  // Column widths are given unscaled, so the client width is converted back first. With DpiStep 0
  // and a client width of 474, the parameters column gets 474 - 155 - 20 = 299; 155 is the sum of
  // the other three, and the total of 454 leaves 10 on either side.
  const int u = client.Width() * 4 / (g + 4);
  const int widths[4] = {40, 100, std::max(1, u - 155 - 20 * 4 / (g + 4)), 15};
  const unsigned flags[4] = {0, kListMarked, static_cast<unsigned>(kListLeft | (widths[2] < 1 ? kListMarked : 0)), 0};
  // Must precede the lines below, which read the list's totalWidth and rowHeight.
  list.Setup(3, widths, flags, 22, 18);
  // One button height is taken off below the Start button: half of it becomes the gap above the
  // list, the other half the gap beneath.
  const int height = std::max(1, client.Height() - (startBottom + startHeight));
  list.MoveWindow(10 * (g + 4) / 4, startBottom + startHeight / 2, list.totalWidth, height);
  list.headerHeight = list.rowHeight + 2;
  list.clientHeight = height;
  // The header and one pixel come off first: a height of 400 with rows of 18 gives (400 - 20 - 1)
  // / 18 = 21 whole rows. At least one row is counted however low the window is.
  list.visibleRows = std::max(1, (height - list.headerHeight - 1) / list.rowHeight);
  list.ShowRow(-1, -1);
}

void CDlg::OnSize(unsigned, int width, int height) {
  if (plugin::TimerTicks < 1 || width == 0 || height == 0) return;
  const Rect window = GetWindowRect(), step = stepLamp.GetWindowRect();
  // Too narrow for the run buttons: back to the size it had.
  if (window.Width() < step.right + step.Width() * 12 / 10 - window.left && lastSize_.Width() > 0) {
    MoveWindow(Rect{window.left, window.top, window.left + lastSize_.Width(), window.top + lastSize_.Height()});
    return;
  }
  lastSize_ = window;
  LayOutControls();
  relayList_ = true;
}

void CDlg::SaveProgramSettings() {
  scriptCombo.SaveProfile();
  if (messageWindow) {
    // The placement is read from the live window, so it is saved before the window is destroyed.
    // The CMsg object itself stays until the dialog goes.
    SaveWindowPlacement(messageWindow.get(), "Msg");
    messageWindow->DestroyWindow();
  }
  loopLamp.SaveProfile();
  textLamp.SaveProfile();
}

}  // namespace volmira::cadenzo
