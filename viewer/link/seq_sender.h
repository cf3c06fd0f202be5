// The sequencer's end of the records: a command put as HX_SEQ_CMD, and its finish read from
// HX_SEQ_END (and reset to "running" once seen), for the sender tool, the sequencer and the
// tests. Several senders may share one viewer: a send never replaces another sender's command
// still waiting (it goes once the place is free), and only the sender's own command's end
// counts (the records name it, seq_records.h). A command that another record replaced before
// a viewer took it is sent again.
#pragma once

#include <string>

#include "viewer/link/seq_records.h"

namespace volmira {

class SeqSender {
 public:
  explicit SeqSender(LinkClock& clock);
  // `SendSeqCommand`: the text's first 511 units, put now or, while another sender's command
  // waits there, at a later CheckSeqEnd; false when the clipboard could not be written. An
  // empty text withdraws whatever command waits, and forgets the one sent.
  bool SendSeqCommand(const std::string& text);
  // `CheckSeqEnd`: the state the command sent last ended with, reset to 0 once seen; 0 while
  // it waits, runs or is still to be put (or there is none), after a 300 ms pause.
  int CheckSeqEnd();
  // The command sent last has been put on the clipboard at least once.
  bool Put() const { return put_; }
  // How often it had to be sent again after another record had replaced it.
  int resent = 0;
  // Failed writes are logged to `fileName` in `folder` while "App.sln" exists there.
  void SetLogFile(const std::string& folder, const std::string& fileName);

  std::string log;

 private:
  // Puts the command unless another sender's waits; false only when the clipboard failed.
  bool TryPut();

  LinkClock& clock_;
  ThrottledRecordWriter commandWriter_;
  SeqCommandPayload sent_{};
  SeqTag tag_{};
  bool pending_ = false;  // a command is sent and its end not yet seen
  bool waitsForPlace_ = false;
  bool put_ = false;
};

// Sets HX_SEQ_END's state to 0 (running): one try, without a pause (the viewer's names of its
// commands stay).
void ResetSeqEnd();

}  // namespace volmira
