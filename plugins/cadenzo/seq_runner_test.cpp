// The run over the records as the viewer reads them: what lies on the clipboard after each
// step, the finish handshake, Start, Stop and Step, local rows and the loop.
#include "plugins/cadenzo/seq_runner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "controls/clipboard_text.h"
#include "platform/clipboard.h"
#include "platform/session_store_testing.h"

namespace volmira::cadenzo {
namespace {

// Sleeping just moves the time on, so a throttled write costs no real time and a test can read the
// pause from now or slept.
class FakeClock : public LinkClock {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(int ms) override {
    now += static_cast<uint32_t>(ms);
    slept += ms;
  }
  uint32_t now = 100000;
  int slept = 0;
};

// Keeps the latest of what the run shows. The lamps read as four places, start, stop, step and
// edit, with a dash for a dark one: "-T--" while running, "S-PE" at rest.
class FakeHost : public SeqRunHost {
 public:
  void ShowSeqMessage(const std::string& t, const std::string& b) override { message = t + "|" + b; }
  void SetRunLamps(bool start, bool stop, bool step, bool edit) override {
    lamps = std::string(start ? "S" : "-") + (stop ? "T" : "-") + (step ? "P" : "-") + (edit ? "E" : "-");
  }
  void ShowListRow(int row, int) override { shown = row; }
  int FirstVisibleRow() const override { return 0; }
  int VisibleRows() const override { return 20; }
  bool LoopOn() const override { return loop; }
  void ShowLoops(int) override {}
  std::string message, lamps;
  int shown = -2;
  bool loop = false;
};

std::optional<std::string> Record(const char* format) {
  platform::Clipboard clipboard;
  return clipboard.GetData(platform::RegisterClipboardFormat(format));
}

// The command text of HX_SEQ_CMD, checking its layout: length word 1024, 1024 bytes.
std::string CommandOnClipboard() {
  const std::optional<std::string> r = Record(kSeqCommandFormat);
  if (!r) return "<none>";
  EXPECT_EQ(r->size(), 4u + kSeqCommandBytes);
  uint32_t length = 0;
  std::memcpy(&length, r->data(), 4);
  EXPECT_EQ(length, kSeqCommandBytes);
  SeqCommandPayload payload;
  std::memcpy(payload.data(), r->data() + 4, kSeqCommandBytes);
  return SeqCommandText(payload);
}

// The record is two 32-bit words, the length 4 and then the state. As -1 stands for no record, an
// expected 0 also proves that the record exists.
int EndOnClipboard() {
  const std::optional<std::string> r = Record(kSeqEndFormat);
  if (!r) return -1;
  EXPECT_EQ(r->size(), 8u);
  int32_t v[2];
  std::memcpy(v, r->data(), 8);
  EXPECT_EQ(v[0], 4);
  return v[1];
}

// As the viewer ends a command: withdrawn (an all-zero text) when taken, then the end.
void ViewerFinishes(int32_t state = kSeqEndDone) {
  const SeqCommandPayload withdrawn{};
  ASSERT_TRUE(WriteClipboardRecord(kSeqCommandFormat, withdrawn.data(), kSeqCommandBytes));
  const int32_t v[1] = {state};
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, v, 4));
}

// Fills columns 1 and 2, the command and its parameters, and leaves column 0 as it was built. The
// command of row 2 goes to cell 2 * kSeqColumns + 1.
ScriptTable Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  ScriptTable t;
  for (const auto& [c, p] : rows) {
    t.cells[size_t(t.rowCount) * kSeqColumns + 1] = c;
    t.cells[size_t(t.rowCount) * kSeqColumns + 2] = p;
    ++t.rowCount;
  }
  return t;
}

// GoogleTest builds a new fixture for each test, so the clock and the host start afresh. The store
// is declared first and is therefore destroyed last.
class SeqRun : public ::testing::Test {
 protected:
  platform::ScopedSessionStore store_;
  FakeClock clock_;
  FakeHost host_;
};

// Follows two sent rows from Start to the end of the script. Each needs a tick to send it, one to
// see its finish and one in Delay to move on; ticks before the finish leave the run in WaitEnd.
TEST_F(SeqRun, ACommandWaitsForTheViewersFinish) {
  const ScriptTable table = Table({{"move", ""}, {"zoom", "3.0,100"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  // The user's text lies on the same clipboard as the records; the end of the test checks that
  // writing them has not replaced it.
  ASSERT_TRUE(SetClipboardText("the user's text"));
  run.Start();
  EXPECT_EQ(host_.lamps, "-T--");
  EXPECT_EQ(CommandOnClipboard(), "");  // withdrawn
  EXPECT_EQ(EndOnClipboard(), 0);
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::WaitEnd);
  EXPECT_EQ(CommandOnClipboard(), "@volmira|12345678|seq move,");
  run.Tick();
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::WaitEnd);  // not finished yet
  ViewerFinishes();
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::Delay);
  EXPECT_EQ(EndOnClipboard(), 0);  // the finish seen is reset
  // The delay is 0, so this tick just advances to row 1; the next one sends it.
  run.Tick();
  EXPECT_EQ(run.currentRow, 1);
  const uint32_t before = clock_.now;
  run.Tick();
  EXPECT_EQ(CommandOnClipboard(), "@volmira|12345678|seq zoom,3.0,100");
  EXPECT_GE(clock_.now - before, 0u);
  ViewerFinishes();
  run.Tick();
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::Idle);
  EXPECT_EQ(run.currentRow, -1);
  EXPECT_EQ(host_.lamps, "S-PE");
  EXPECT_EQ(GetClipboardText(), "the user's text");
}

// A command the viewer reports failed (a capture it could not write) stops the run on that
// row, ready to be run again; nothing further goes to the viewer.
TEST_F(SeqRun, AFailedCommandStopsTheRunOnItsRow) {
  const ScriptTable table = Table({{"zoom", "2"}, {"capture", "output,a"}, {"zoom", "3"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.Start();
  run.Tick();
  ViewerFinishes();
  // Three ticks: see the finish of row 0, advance to row 1, send the capture.
  run.Tick();
  run.Tick();
  run.Tick();
  ASSERT_EQ(CommandOnClipboard(), "@volmira|12345678|seq capture,output,a");
  ViewerFinishes(kSeqEndFailed);
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::Idle);
  EXPECT_EQ(run.currentRow, 1);
  EXPECT_EQ(host_.shown, 1);
  EXPECT_EQ(host_.lamps, "S-PE");
  EXPECT_EQ(EndOnClipboard(), 0);
  EXPECT_EQ(CommandOnClipboard(), "");  // withdrawn
  // An idle run ignores the timer, so the third row is not sent.
  run.Tick();
  EXPECT_EQ(CommandOnClipboard(), "");
}

// Two writes in a row are kept 300 ms apart by sleeping on the given clock, while one made 1000 ms
// later goes out without a pause.
TEST_F(SeqRun, WritesOfOneRecordAreThrottled) {
  const ScriptTable table = Table({{"axis", "ax"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.sender().SendSeqCommand("a");
  const uint32_t t0 = clock_.now;
  run.sender().SendSeqCommand("b");
  EXPECT_EQ(clock_.now - t0, 300u);
  clock_.now += 1000;
  const int slept = clock_.slept;
  run.sender().SendSeqCommand("c");
  EXPECT_EQ(clock_.slept, slept);
}

// No finish is posted here: text, wait and stop get by without one. The stop row ends the run
// before the axis row, so no command reaches the clipboard.
TEST_F(SeqRun, LocalRowsRunWithoutAViewer) {
  const ScriptTable table = Table({{"text", "Title,Body"}, {"wait", "0.3"}, {"stop", ""}, {"axis", "co"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.Start();
  run.Tick();  // text
  EXPECT_EQ(host_.message, "Title|Body");
  run.Tick();  // delay 0 -> next
  run.Tick();  // wait 3 ticks
  EXPECT_EQ(run.delay, 3);
  // These ticks take the delay from 3 to 0 with row 1 still current; the tick after them advances.
  for (int i = 0; i < 3; ++i) run.Tick();
  EXPECT_EQ(run.currentRow, 1);
  run.Tick();
  EXPECT_EQ(run.currentRow, 2);
  run.Tick();  // stop: idle, the row after it current
  EXPECT_EQ(run.state(), SeqState::Idle);
  EXPECT_EQ(run.currentRow, 3);
  EXPECT_EQ(host_.lamps, "S-PE");
  EXPECT_EQ(CommandOnClipboard(), "");
}

// A wait is given in seconds and counted in tenths, so 1.5 gives 15. Values beyond an int are held
// at its limits, and nan becomes 0.
TEST_F(SeqRun, WaitsOfAnyLengthInAScript) {
  // As a script file may hold them: waits no int of tenths holds, and no number at all.
  const struct {
    const char* parameters;
    int delay;
  } cases[] = {{"1e300", 2147483647}, {"-1e300", -2147483647 - 1}, {"nan", 0}, {"inf", 2147483647}, {"1.5", 15}};
  for (const auto& c : cases) {
    const ScriptTable table = Table({{"wait", c.parameters}, {"stop", ""}});
    SeqRunner run(host_, clock_, table, "12345678", "");
    run.Start();
    run.Tick();
    EXPECT_EQ(run.delay, c.delay) << c.parameters;
    EXPECT_EQ(run.state(), SeqState::Delay) << c.parameters;
  }
}

TEST_F(SeqRun, LoopGoesBackToTheFirstRow) {
  const ScriptTable table = Table({{"text", "a"}, {"text", "b"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  host_.loop = true;
  run.Start();
  // Each row takes two ticks, one to show the text and one to advance. The fourth tick finds no
  // row 2 and, with the loop on, goes back to row 0.
  for (int i = 0; i < 4; ++i) run.Tick();
  EXPECT_EQ(run.state(), SeqState::Execute);
  EXPECT_EQ(run.currentRow, 0);
}

// Step does not wait for the finish, so one may lie on the clipboard when Start is called. If
// Start left it there, the second tick would take it for the end of "axis,sg".
TEST_F(SeqRun, StartAfterStepDoesNotTakeAnOldFinish) {
  const ScriptTable table = Table({{"move", "center"}, {"axis", "sg"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.Step();
  EXPECT_EQ(CommandOnClipboard(), "@volmira|12345678|seq move,center");
  EXPECT_EQ(run.currentRow, 1);
  EXPECT_EQ(run.state(), SeqState::Idle);
  ViewerFinishes();  // the viewer finished the stepped command
  run.Start();
  EXPECT_EQ(EndOnClipboard(), 0);
  run.Tick();
  EXPECT_EQ(CommandOnClipboard(), "@volmira|12345678|seq axis,sg");
  run.Tick();
  EXPECT_EQ(run.state(), SeqState::WaitEnd);  // still waiting for this command's own finish
  run.Stop();
  EXPECT_EQ(CommandOnClipboard(), "");
  EXPECT_EQ(EndOnClipboard(), 0);
  EXPECT_EQ(run.currentRow, 0);  // after the last row: the first
}

TEST_F(SeqRun, StepThroughTheEndLeavesNoRowThenStartsAgain) {
  const ScriptTable table = Table({{"text", "x,y"}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.currentRow = 0;
  run.Step();
  EXPECT_EQ(host_.message, "x|y");
  EXPECT_EQ(run.currentRow, -1);
  // Starting from -1, the second Step pauses 300 ms at row 0 and 300 ms again after its text.
  const int slept = clock_.slept;
  run.Step();
  EXPECT_GE(clock_.slept - slept, 300);  // the pause before starting again at row 0
  EXPECT_EQ(run.currentRow, -1);
}

// The reset comes while a command is still waiting for its finish. Without the withdrawal the
// viewer could yet take a command of the old script.
TEST_F(SeqRun, AReloadMidRunReturnsToIdleWithTheLampsOfIdle) {
  const ScriptTable table = Table({{"move", ""}});
  SeqRunner run(host_, clock_, table, "12345678", "");
  run.Start();
  run.Tick();
  ASSERT_EQ(run.state(), SeqState::WaitEnd);
  run.Reset();
  EXPECT_EQ(run.state(), SeqState::Idle);
  EXPECT_EQ(host_.lamps, "S-PE");
  EXPECT_EQ(CommandOnClipboard(), "");
}

// The limit counts the whole text: the part up to and including the comma takes 27 characters, so
// 484 of the 600 letters fit into the 511.
TEST_F(SeqRun, LongTextsAreCut) {
  const std::string text = SeqRunner::CommandText("12345678", "text", std::string(600, 'x'));
  SeqRunner run(host_, clock_, Table({}), "12345678", "");
  run.sender().SendSeqCommand(text);
  EXPECT_EQ(CommandOnClipboard(), text.substr(0, 511));
}

}  // namespace
}  // namespace volmira::cadenzo
