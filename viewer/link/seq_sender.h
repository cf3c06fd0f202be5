// The sequencer's end of the records: a command put as HX_SEQ_CMD, and the finish read from
// HX_SEQ_END (and reset to "running" once seen), for the sender tool and the tests. A finish
// counts only once the viewer has withdrawn the command sent last: before that, whatever
// HX_SEQ_END holds is another command's end.
#pragma once

#include <string>

#include "viewer/link/seq_records.h"

namespace volmira {

class SeqSender {
 public:
  explicit SeqSender(LinkClock& clock);
  // `SendSeqCommand`: the text's first 511 units; an empty text withdraws a waiting command.
  bool SendSeqCommand(const std::string& text);
  // `CheckSeqEnd`: the state found (0 none, unreadable, running, or the command sent last
  // not yet withdrawn), after a 300 ms pause; a finish found is reset to 0 before it is
  // returned.
  int CheckSeqEnd();
  // Failed writes are logged to `fileName` in `folder` while "App.sln" exists there.
  void SetLogFile(const std::string& folder, const std::string& fileName);

  std::string log;

 private:
  LinkClock& clock_;
  ThrottledRecordWriter commandWriter_, endWriter_;
  SeqCommandPayload sent_{};
};

}  // namespace volmira
