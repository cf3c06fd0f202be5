// The sequencer's run: a state machine stepped by the dialog's 100 ms timer that executes a
// script's rows one at a time. "text", "wait" and "stop" rows are carried out here; every
// other row goes to the viewer as a HX_SEQ_CMD record, and the run waits until the viewer
// reports it finished through HX_SEQ_END.
#pragma once

#include <string>

#include "plugins/cadenzo/seq_script.h"
#include "viewer/link/seq_sender.h"

namespace volmira::cadenzo {

enum class SeqState { Idle = 0, Execute = 1, WaitEnd = 2, Delay = 3 };

// What the run needs of its dialog.
class SeqRunHost {
 public:
  virtual ~SeqRunHost() = default;
  virtual void ShowSeqMessage(const std::string& title, const std::string& body) = 0;
  virtual void SetRunLamps(bool start, bool stop, bool step, bool edit) = 0;
  // Repaints the list with `row` current (-1 none) and `firstRow` first (-1 keeps it), as
  // CLcc::ShowRow does.
  virtual void ShowListRow(int row, int firstRow) = 0;
  virtual int FirstVisibleRow() const = 0;
  virtual int VisibleRows() const = 0;
  virtual bool LoopOn() const = 0;
  // The head label's "loops  %d" of the diagnostic mode.
  virtual void ShowLoops(int loops) = 0;
};

class SeqRunner {
 public:
  // `viewerId` addresses the commands; `diagnosticFolder` holds "App.sln" in diagnostic mode.
  SeqRunner(SeqRunHost& host, LinkClock& clock, const ScriptTable& table,
            std::string viewerId, std::string diagnosticFolder);

  void Start();
  void Stop();
  void Step();
  // One tick of the state machine.
  void Tick();
  // A new script in the table: back to idle with no row current, nothing left waiting.
  void Reset();

  SeqState state() const { return state_; }
  int currentRow = -1;
  int delay = -1;
  int loops = 0;
  SeqSender& sender() { return sender_; }
  // An all-zero command and a "running" finish state: nothing left for the viewer to take.
  void Withdraw();

  // "@volmira|<id>|seq <command>,<parameters>"
  static std::string CommandText(const std::string& viewerId, const std::string& command,
                                 const std::string& parameters);

 private:
  bool Diagnostic() const;
  void ShowText(int row);

  void Advance();
  void MoveTo(int row);

  SeqRunHost& host_;
  LinkClock& clock_;
  const ScriptTable& table_;
  std::string viewerId_, diagnosticFolder_;
  SeqSender sender_;
  SeqState state_ = SeqState::Idle;
};

}  // namespace volmira::cadenzo
