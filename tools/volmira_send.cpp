// volmira_send: puts a command for a running viewer on the session's clipboard, as the
// plug-ins and the sequencer do, for scripts and tests.
//   volmira_send text "<text>"             the text as the Unicode clipboard text
//   volmira_send seq "<text>" [timeout_ms] the text, one sequencer command for a viewer
//                                          ("@volmira|<viewer id>|seq <verb>[,<arguments>]"),
//                                          as a HX_SEQ_CMD record, then waits until the
//                                          viewer reports that command finished
// The session is the one of VOLMIRA_SESSION_DIR (else the user's). Exit status: 0 done,
// 1 the clipboard could not be written, 2 no finish within the timeout, 3 wrong use (a "seq"
// text of another form is refused at once: no viewer would ever report it finished), 4 the
// viewer reported the command failed.
// "seq" prints the milliseconds from the record's write to the finish seen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/clipboard_text.h"
#include "viewer/link/command_message.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/seq_sender.h"
#include "viewer/link/steady_clock.h"

namespace {

int WrongUse() {
  std::fprintf(stderr, "use: volmira_send text <text>\n     volmira_send seq \"%s\" [timeout_ms]\n",
               volmira::kSeqCommandForm);
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return WrongUse();
  const std::string mode = argv[1], text = argv[2];
  if (mode == "text") return volmira::SetClipboardText(text) ? 0 : 1;
  if (mode != "seq") return WrongUse();
  if (!volmira::IsSeqCommandText(text)) {
    std::fprintf(stderr, "not a sequencer command: \"%s\"\n", text.c_str());
    return WrongUse();
  }
  const long timeoutMs = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 30000;
  volmira::SteadyClock clock;
  volmira::SeqSender sender(clock);
  if (!sender.SendSeqCommand(text)) return 1;
  const uint32_t start = clock.NowMs();
  while (clock.NowMs() - start < static_cast<uint32_t>(timeoutMs)) {
    if (const int state = sender.CheckSeqEnd(); state != 0) {
      std::printf("%u\n", clock.NowMs() - start);
      return state == volmira::kSeqEndFailed ? 4 : 0;
    }
  }
  return 2;
}
