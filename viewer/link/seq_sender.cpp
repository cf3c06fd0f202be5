/*
 * Carries one command at a time from sending to its end. SendSeqCommand fixes payload and tag,
 * TryPut offers them to the clipboard, and each CheckSeqEnd call moves matters one step: put a
 * refused command, read its state, or send a lost one again. Nothing happens between calls, so the
 * caller must keep polling.
 */
#include "viewer/link/seq_sender.h"

#include "platform/clipboard.h"

namespace volmira {

SeqSender::SeqSender(LinkClock& clock)
    : clock_(clock), commandWriter_(kSeqCommandFormat, "SetClipHxSeqCmd", clock, log) {}

bool SeqSender::SendSeqCommand(const std::string& text) {
  sent_ = MakeSeqCommandPayload(text);
  put_ = false;
  if (text.empty()) {
    pending_ = waitsForPlace_ = false;
    // Written without asking whether the place is free, so another sender's waiting command is
    // blanked too.
    return commandWriter_.WriteRecord(SeqCommandRecord(sent_));
  }
  tag_ = NewSeqTag();
  pending_ = true;
  return TryPut();
}

bool SeqSender::TryPut() {
  bool refused = false;
  const bool written = commandWriter_.WriteRecordIf(SeqCommandRecord(sent_), kSeqSenderFormat,
                                                    SeqSenderRecord(sent_, tag_), SeqCommandPlaceFree, &refused);
  waitsForPlace_ = refused;
  // Stays true when a later resend is refused.
  put_ = put_ || written;
  return written || refused;
}

int SeqSender::CheckSeqEnd() {
  if (!pending_) {
    clock_.SleepMs(300);
    return 0;
  }
  if (waitsForPlace_) {
    TryPut();
    clock_.SleepMs(300);
    return 0;
  }
  const SeqHandshake seen = ReadSeqHandshake(sent_, tag_);
  clock_.SleepMs(300);
  if (!seen.read || seen.commandWaiting) return 0;
  if (seen.end == kSeqCommandLost) {
    // Replaced before any viewer took it: never carried out, so it goes again.
    ++resent;
    // Goes out under the same tag; if refused, later calls keep trying.
    TryPut();
    return 0;
  }
  if (seen.end == 0) return 0;
  // Each end is reported once; further calls return 0.
  pending_ = false;
  return seen.end;
}

void SeqSender::SetLogFile(const std::string& folder, const std::string& fileName) {
  commandWriter_.SetLogFolder(folder);
  commandWriter_.SetLogFileName(fileName);
}

void ResetSeqEnd() {
  const unsigned format = platform::RegisterClipboardFormat(kSeqEndFormat);
  if (format == 0) return;
  platform::Clipboard clipboard;
  if (clipboard.IsOpen()) clipboard.SetData(format, SeqEndRecord(0));
}

}  // namespace volmira
