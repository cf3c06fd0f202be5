// The viewer's end of the command link: the poll of the clipboard every 500 ms, the plain
// commands, and the sequencer's commands with their start and end reports.
//
// A text is taken from the sequencer's record HX_SEQ_CMD, else from the Unicode clipboard
// text, only when it is addressed to this viewer; it is consumed once, before its first
// command runs (the record cleared in the opening that read it, the text removed while it is
// still the one read), so no command runs twice and nobody else's record is wiped.
// HX_SEQ_END answers the sequencer's record alone: a sequencer command that comes as a text
// has nobody waiting for its end, and its end written there would be taken by a sender whose
// own command is still waiting.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/link/command_message.h"
#include "viewer/link/link_host.h"
#include "viewer/link/seq_records.h"

namespace volmira {

class CommandLink {
 public:
  explicit CommandLink(LinkHost& host);

  // `CDlg::PollCommandLink`: nothing while a sequencer command runs (or a poll is under way
  // below a message box of the last one).
  void Poll();
  // Runs the commands of one accepted text's fields 3 and on; `fromRecord`: the text came in
  // HX_SEQ_CMD, and its sequencer commands report their ends in HX_SEQ_END.
  void RunCommands(const std::vector<std::string>& fields, bool fromRecord = false);
  void RunPlainCommand(const std::string& verb, const std::string& arguments);
  void RunSeqCommand(const std::string& verb, const std::string& arguments, bool reportsEnd = true);
  // The end report of the running sequencer command (not sooner than 500 ms after its start);
  // also called by the tracer and by the orientation cube. `failed`: the end says so.
  void FinishSeqCommand(bool failed = false);
  bool SequencerBusy() const { return seqCommandActive != 0; }

  int seqCommandActive = 0;
  uint32_t seqCommandStart = 0;
  std::string clipErrorLog;

 private:
  friend struct SeqVerbContext;
  LinkHost& host_;
  ThrottledRecordWriter endWriter_;
  SeqEnds seqEnds_;  // the commands taken from the record, named in HX_SEQ_END
  bool polling_ = false;
  bool reportsEnd_ = true;  // the running sequencer command's end goes to HX_SEQ_END
};

}  // namespace volmira
