// volmira_send: puts a command for a running viewer on the session's clipboard, as the
// plug-ins and the sequencer do, for scripts and tests.
//   volmira_send text "<text>"             the text as the Unicode clipboard text
//   volmira_send seq "<text>" [timeout_ms] the text as a HX_SEQ_CMD record, then waits until
//                                          the viewer reports the command finished
// The session is the one of VOLMIRA_SESSION_DIR (else the user's). Exit status: 0 done,
// 1 the clipboard could not be written, 2 no finish within the timeout, 3 wrong use, 4 the
// viewer reported the command failed.
// "seq" prints the milliseconds from the record's write to the finish seen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/clipboard_text.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/seq_sender.h"
#include "viewer/link/steady_clock.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "use: volmira_send text|seq <text> [timeout_ms]\n");
    return 3;
  }
  const std::string mode = argv[1], text = argv[2];
  if (mode == "text") return volmira::SetClipboardText(text) ? 0 : 1;
  if (mode != "seq") return 3;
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
