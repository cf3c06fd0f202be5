#include "viewer/link/command_link.h"

#include "controls/clipboard_text.h"
#include "viewer/link/seq_verbs.h"

namespace volmira {

CommandLink::CommandLink(LinkHost& host)
    : host_(host), endWriter_(kSeqEndFormat, "SetClipHxSeqEnd", host, clipErrorLog) {}

void CommandLink::Poll() {
  // A message box of a command keeps the timer running: no second text meanwhile.
  if (seqCommandStart != 0 || polling_) return;
  const std::string id = host_.ViewerId();
  std::vector<std::string> fields;
  bool held = false;
  std::string text = TakeSeqCommand(
      [&](const std::string& t) {
        fields = SplitCommandFields(t);
        return t[0] == '@' && AddressedToViewer(fields, id);
      },
      seqEnds_, &held);
  if (held) return;  // ours but still there: run once, on the look that clears it
  const bool fromRecord = !text.empty() && text[0] == '@';
  if (!fromRecord) {
    text = GetClipboardText();
    if (text.empty()) return;
    fields = SplitCommandFields(text);
    // Consumed before its first command runs, and only while it is still the text read.
    if (!AddressedToViewer(fields, id) || !DiscardClipboardText(text)) return;
  } else if (!AddressedToViewer(fields, id)) {
    return;  // for another viewer: its record stays
  }
  polling_ = true;
  RunCommands(fields, fromRecord);
  polling_ = false;
}

void CommandLink::RunCommands(const std::vector<std::string>& fields, bool fromRecord) {
  for (size_t i = 2; i < fields.size(); ++i) {
    const Command c = SplitCommand(fields[i]);
    std::string verb;
    if (IsSeqVerb(c.verb, &verb))
      RunSeqCommand(verb, c.arguments, fromRecord);
    else
      RunPlainCommand(c.verb, c.arguments);
  }
}

void CommandLink::RunSeqCommand(const std::string& verb, const std::string& arguments, bool reportsEnd) {
  const SeqArgs args = ParseSeqArgs(arguments);
  const uint32_t now = host_.NowMs();
  seqCommandStart = now != 0 ? now : 1;
  seqCommandActive = 1;
  reportsEnd_ = reportsEnd;
  endWriter_.SetLogFolder(host_.DataFolder());
  if (reportsEnd_) endWriter_.WriteRecord(SeqEndRecord(0), kSeqEndsFormat, seqEnds_.Record());
  SeqVerbContext c{host_, args, arguments};
  RunSeqVerb(LowerAscii(verb), c);
  if (!c.deferEnd) FinishSeqCommand(c.failed);
  if (c.redraw) {
    // The CPU frame is shown with its layers by the render; the GPU one is fetched, then shown
    // with them.
    host_.RequestRender();
    if (host_.GpuPath()) {
      host_.ToneMapAndBlit();
      host_.RedrawView();
    }
  }
}

void CommandLink::FinishSeqCommand(bool failed) {
  if (seqCommandStart == 0) return;
  const uint32_t elapsed = host_.NowMs() - seqCommandStart;
  if (elapsed < 500) host_.SleepMs(static_cast<int>(500 - elapsed));
  if (reportsEnd_) {
    // The end names its command: with several senders, each is told of its own.
    const int32_t state = failed ? kSeqEndFailed : kSeqEndDone;
    seqEnds_.Finish(state);
    endWriter_.WriteRecord(SeqEndRecord(state), kSeqEndsFormat, seqEnds_.Record());
  }
  seqCommandActive = 0;
  seqCommandStart = 0;
  host_.PumpOneMessage();
}

}  // namespace volmira
