// volmira_send: puts a command for a running viewer on the session's clipboard, as the
// plug-ins and the sequencer do, for scripts and tests.
//   volmira_send text "<text>"             the text as the Unicode clipboard text
//   volmira_send seq "<text>" [timeout_ms] the text, one sequencer command for a viewer
//                                          ("@volmira|<viewer id>|seq <verb>[,<arguments>]"),
//                                          as a HX_SEQ_CMD record, then waits until the
//                                          viewer reports that command finished
// The session is the one of VOLMIRA_SESSION_DIR (else the user's). Exit status: 0 done,
// 1 the clipboard could not be written, 2 no finish within the timeout, 3 wrong use (a "seq"
// text of another form is refused at once: no viewer would ever report it finished; so is a
// timeout that is not a number of milliseconds from 1 to 2^31 - 1), 4 the viewer reported the
// command failed.
// "seq" prints the milliseconds from the record's write to the finish seen.
#include <cstdint>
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

// The wait is measured on a 32-bit millisecond clock: at most 2^31 - 1, so that its
// differences never wrap.
constexpr uint32_t kMaxTimeoutMs = 2147483647u;

// Digits only (no sign, blank or unit), 1 to kMaxTimeoutMs.
bool ParseTimeout(const std::string& text, uint32_t* ms) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::stoull(text);
  if (value < 1 || value > kMaxTimeoutMs) return false;
  *ms = static_cast<uint32_t>(value);
  return true;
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
  uint32_t timeoutMs = 30000;
  if (argc > 3 && !ParseTimeout(argv[3], &timeoutMs)) {
    std::fprintf(stderr, "the timeout must be a whole number of milliseconds from 1 to %u: \"%s\"\n", kMaxTimeoutMs,
                 argv[3]);
    return WrongUse();
  }
  volmira::SteadyClock clock;
  volmira::SeqSender sender(clock);
  if (!sender.SendSeqCommand(text)) return 1;
  const uint32_t start = clock.NowMs();
  while (clock.NowMs() - start < timeoutMs) {
    if (const int state = sender.CheckSeqEnd(); state != 0) {
      std::printf("%u\n", clock.NowMs() - start);
      return state == volmira::kSeqEndFailed ? 4 : 0;
    }
  }
  std::fprintf(stderr, sender.Put() ? "no finish of the command within %u ms\n"
                                    : "the command could not be put within %u ms: another sender's waits there\n",
               timeoutMs);
  return 2;
}
