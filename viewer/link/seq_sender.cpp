#include "viewer/link/seq_sender.h"

namespace volmira {

SeqSender::SeqSender(LinkClock& clock)
    : clock_(clock),
      commandWriter_(kSeqCommandFormat, "SetClipHxSeqCmd", clock, log),
      endWriter_(kSeqEndFormat, "SetClipHxSeqEnd", clock, log) {}

bool SeqSender::SendSeqCommand(const std::string& text) {
  sent_ = MakeSeqCommandPayload(text);
  return commandWriter_.Write(sent_.data(), kSeqCommandBytes);
}

int SeqSender::CheckSeqEnd() {
  const SeqHandshake seen = ReadSeqHandshake(sent_);
  clock_.SleepMs(300);
  if (!seen.read || seen.commandWaiting || seen.end == 0) return 0;
  WriteSeqEnd(endWriter_, 0);
  return seen.end;
}

void SeqSender::SetLogFile(const std::string& folder, const std::string& fileName) {
  for (ThrottledRecordWriter* writer : {&commandWriter_, &endWriter_}) {
    writer->SetLogFolder(folder);
    writer->SetLogFileName(fileName);
  }
}

}  // namespace volmira
