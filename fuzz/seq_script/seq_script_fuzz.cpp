// A sequencer script (".seq") read and parsed as the sequencer's list loads it, then run: the
// run's ticks carry out "text", "wait" and "stop" rows and send every other row to a viewer,
// whose end report the target gives at once. The run's waits are on a clock of the target's
// own, and a run ends after 120 ticks (a script may loop or wait for long).
#include <algorithm>

#include "controls/clipboard_text.h"
#include "fuzz/support/fuzz_support.h"
#include "plugins/cadenzo/seq_runner.h"
#include "plugins/cadenzo/seq_script.h"
#include "viewer/link/seq_records.h"

namespace {

using namespace volmira;
using namespace volmira::cadenzo;

class Clock : public LinkClock {
 public:
  uint32_t NowMs() override { return now_ += 1; }
  void SleepMs(int ms) override { now_ += uint32_t(std::max(ms, 0)); }

 private:
  uint32_t now_ = 1000;
};

class RunHost : public SeqRunHost {
 public:
  void ShowSeqMessage(const std::string&, const std::string&) override {}
  void SetRunLamps(bool, bool, bool, bool) override {}
  void ShowListRow(int, int) override {}
  int FirstVisibleRow() const override { return 0; }
  int VisibleRows() const override { return 20; }
  bool LoopOn() const override { return false; }
  void ShowLoops(int) override {}
};

}  // namespace

VOLMIRA_FUZZ_TARGET(seq_script) {
  const std::string folder = fuzz::WorkSubfolder("seq_script/plug-in/cadenzo");
  const std::string path = folder + "/script.seq";
  fuzz::WriteBytes(path, data, size);
  static ScriptTable* table = new ScriptTable;
  *table = ScriptTable{};
  ParseScriptLines(ReadScriptLines(path), folder, *table);

  static Clock clock;
  static RunHost host;
  SeqRunner runner(host, clock, *table, "99999999", "");
  runner.Start();
  const uint8_t finished[8] = {1, 0, 0, 0};
  const SeqCommandPayload withdrawn{};
  for (int tick = 0; tick < 120 && runner.state() != SeqState::Idle; ++tick) {
    if (runner.state() == SeqState::WaitEnd) {  // as the viewer ends a command it took
      WriteClipboardRecord(kSeqCommandFormat, withdrawn.data(), kSeqCommandBytes);
      WriteClipboardRecord(kSeqEndFormat, finished, kSeqEndBytes);
    }
    runner.Tick();
    // Long waits are cut short: what they mean was computed when the row began.
    runner.delay = std::min(runner.delay, 2);
  }
  runner.Stop();
  return 0;
}
