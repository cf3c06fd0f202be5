#include "viewer/link/seq_sender.h"

#include "controls/clipboard_text.h"

namespace volmira {

SeqSender::SeqSender(LinkClock& clock)
    : clock_(clock),
      commandWriter_(kSeqCommandFormat, "SetClipHxSeqCmd", clock, log),
      endWriter_(kSeqEndFormat, "SetClipHxSeqEnd", clock, log) {}

bool SeqSender::SendSeqCommand(const std::string& text) {
  const SeqCommandPayload payload = MakeSeqCommandPayload(text);
  return commandWriter_.Write(payload.data(), kSeqCommandBytes);
}

int SeqSender::CheckSeqEnd() {
  uint8_t state[kSeqEndBytes] = {};
  const bool read = ReadClipboardRecord(kSeqEndFormat, state, kSeqEndBytes, false);
  clock_.SleepMs(300);
  const int32_t result = read ? static_cast<int32_t>(state[0] | state[1] << 8 | state[2] << 16 |
                                                     static_cast<uint32_t>(state[3]) << 24)
                              : 0;
  if (result == 0) return 0;
  WriteSeqEnd(endWriter_, 0);
  return result;
}

void SeqSender::SetLogFile(const std::string& folder, const std::string& fileName) {
  for (ThrottledRecordWriter* writer : {&commandWriter_, &endWriter_}) {
    writer->SetLogFolder(folder);
    writer->SetLogFileName(fileName);
  }
}

}  // namespace volmira
