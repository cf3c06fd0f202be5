/*
 * Moves a script's run on by at most one state change per Tick: Execute carries out or sends the
 * current row, WaitEnd polls for the viewer's finish, and Delay counts down before Advance picks
 * the next row. currentRow is shared by Start, Stop, Step and Tick, with -1 for no row. Start,
 * Stop, Step, Reset and a failed command go through Withdraw, which clears the command and the
 * finish, so that a stale finish does not end a later command.
 */
#include "plugins/cadenzo/seq_runner.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/paths.h"
#include "plugin_shell/plugin_helpers.h"

namespace volmira::cadenzo {

// The host, clock and table are kept by reference and must outlive the runner.
SeqRunner::SeqRunner(SeqRunHost& host, LinkClock& clock, const ScriptTable& table,
                     std::string viewerId, std::string diagnosticFolder)
    : host_(host),
      clock_(clock),
      table_(table),
      viewerId_(std::move(viewerId)),
      diagnosticFolder_(std::move(diagnosticFolder)),
      sender_(clock) {
  sender_.SetLogFile(diagnosticFolder_, "clipError_sq.txt");
}

std::string SeqRunner::CommandText(const std::string& viewerId, const std::string& command,
                                   const std::string& parameters) {
  return "@volmira|" + viewerId + "|seq " + command + "," + parameters;
}

bool SeqRunner::Diagnostic() const {
  return !diagnosticFolder_.empty() && FileExists(JoinPath(diagnosticFolder_, "App.sln"));
}

void SeqRunner::ShowText(int row) {
  std::vector<std::string> fields;
  plugin::TokenizeTextFields(table_.Parameters(row), ",", fields, 2);
  host_.ShowSeqMessage(fields[0], fields[1]);
}

void SeqRunner::Withdraw() {
  sender_.SendSeqCommand("");
  // One try, unthrottled: a finish left from an earlier command must not end the next one.
  // The names of the commands the viewer took stay, for the other senders.
  ResetSeqEnd();
}

// A row left current by Stop, Step or a failure is kept, so the run goes on from there; -1 becomes
// the first row.
void SeqRunner::Start() {
  state_ = SeqState::Execute;
  Withdraw();
  if (currentRow < 0) {
    currentRow = 0;
    host_.ShowListRow(0, -1);
  }
  host_.SetRunLamps(false, true, false, false);
  if (Diagnostic()) {
    loops = 1;
    host_.ShowLoops(loops);
  }
}

void SeqRunner::Stop() {
  state_ = SeqState::Idle;
  host_.SetRunLamps(true, false, true, true);
  // With 4 rows, stopping on row 2 leaves row 3 current, and stopping on row 3 wraps to row 0.
  currentRow = currentRow + 1 >= table_.rowCount ? 0 : currentRow + 1;
  host_.ShowListRow(currentRow, -1);
  loops = 0;
  Withdraw();
}

// Call it once the table is filled, since the row count decides the lamps. The list is not
// repainted here.
void SeqRunner::Reset() {
  state_ = SeqState::Idle;
  delay = 0;
  currentRow = -1;
  loops = 0;
  host_.SetRunLamps(table_.rowCount > 0, false, table_.rowCount > 0, true);
  Withdraw();
}

// The list scrolls when the row lies below the visible ones, and then the row before it goes on
// top: with rows 0 to 19 in view, row 20 is shown with row 19 first.
void SeqRunner::MoveTo(int row) {
  if (row < 0 || row < host_.FirstVisibleRow() + host_.VisibleRows())
    host_.ShowListRow(row, -1);
  else
    host_.ShowListRow(row, std::max(row - 1, 0));
}

// The finish of a sent command is not awaited; the next Start or Step clears it. Rows "wait" and
// "stop" are passed over, and after the last row currentRow is -1, so the next Step begins at row
// 0.
void SeqRunner::Step() {
  state_ = SeqState::Idle;
  delay = -1;
  Withdraw();
  if (table_.rowCount == 0) return;
  if (currentRow < 0) {
    currentRow = 0;
    host_.ShowListRow(0, -1);
    clock_.SleepMs(300);
  }
  const std::string& command = table_.Command(currentRow);
  if (command == "text") {
    ShowText(currentRow);
    clock_.SleepMs(300);
  } else if (command != "wait" && command != "stop") {
    sender_.SendSeqCommand(CommandText(viewerId_, command, table_.Parameters(currentRow)));
  }
  currentRow = currentRow + 1 >= table_.rowCount ? -1 : currentRow + 1;
  MoveTo(currentRow);
}

void SeqRunner::Advance() {
  const int next = currentRow + 1;
  if (next < table_.rowCount) {
    currentRow = next;
    state_ = SeqState::Execute;
    MoveTo(next);
  } else if (host_.LoopOn()) {
    state_ = SeqState::Execute;
    currentRow = 0;
    host_.ShowListRow(0, 0);
    if (Diagnostic() && loops > 0) host_.ShowLoops(++loops);
  } else {
    currentRow = -1;
    state_ = SeqState::Idle;
    host_.SetRunLamps(true, false, true, true);
    host_.ShowListRow(-1, -1);
  }
}

void SeqRunner::Tick() {
  switch (state_) {
    case SeqState::Execute: {
      if (table_.rowCount == 0) {
        state_ = SeqState::Idle;
        host_.SetRunLamps(false, false, false, true);
        return;
      }
      if (currentRow < 0 || currentRow >= table_.rowCount) {
        currentRow = 0;
        host_.ShowListRow(0, -1);
      }
      const std::string& command = table_.Command(currentRow);
      if (command == "text") {
        ShowText(currentRow);
        delay = 0;
        state_ = SeqState::Delay;
      } else if (command == "wait") {
        delay = WaitTicks(table_.Parameters(currentRow));
        state_ = SeqState::Delay;
      } else if (command == "stop") {
        Stop();
      } else {
        sender_.SendSeqCommand(CommandText(viewerId_, command, table_.Parameters(currentRow)));
        state_ = SeqState::WaitEnd;
      }
      break;
    }
    case SeqState::WaitEnd:
      if (const int end = sender_.CheckSeqEnd(); end == kSeqEndFailed) {
        // The viewer has said why; the run stops on the row that failed, to be run again.
        state_ = SeqState::Idle;
        host_.SetRunLamps(true, false, true, true);
        host_.ShowListRow(currentRow, -1);
        loops = 0;
        Withdraw();
      } else if (end != 0) {
        delay = 0;
        state_ = SeqState::Delay;
      }
      break;
    case SeqState::Delay:
      // A delay of 3 takes three ticks to reach 0 and a fourth to advance. Testing for less than 1
      // lets a negative wait advance at once.
      if (delay < 1)
        Advance();
      else
        --delay;
      break;
    case SeqState::Idle:
      break;
  }
}

}  // namespace volmira::cadenzo
