// The clipboard text, records and window finder between real processes of one session.
#include "controls/clipboard_text.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "controls/window_finder.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "tools/testing/wait_until.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

const std::string kHelper = std::string(VOLMIRA_TEST_BIN_DIR) + "/clipboard_text_testprog";

// Runs the helper to its end and returns its exit code, or -1 if it could not be started. Because
// it waits, whatever the helper put on the clipboard is there when the call returns.
int RunHelper(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kHelper};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<int> pid = platform::StartProcess(argv);
  return pid ? platform::WaitProcess(*pid) : -1;
}

class Session : public ::testing::Test {
 protected:
  // Must stay declared before root_, which is initialised from its folder.
  platform::ScopedSessionStore store_;
  const std::string root_ = store_.folder();
};

TEST_F(Session, TextAndRecordsPassBetweenProcesses) {
  ASSERT_EQ(RunHelper({"text", "@set view|1|2"}), 0);
  const std::string payload(96, 'p');
  // The record is written after the text on purpose: the other way round, the text would wipe it.
  ASSERT_EQ(RunHelper({"record", "SeqCommandBlock", payload}), 0);
  EXPECT_EQ(GetClipboardText(), "@set view|1|2");  // a record leaves the text

  char big[100];
  // The record is intact here and only shorter than the caller asks for. It is refused whole, not
  // copied in part.
  EXPECT_FALSE(ReadClipboardRecord("SeqCommandBlock", big, 100, false));  // L = 96 < 100
  char got[96];
  ASSERT_TRUE(ReadClipboardRecord("SeqCommandBlock", got, 96, true));
  EXPECT_EQ(std::string(got, 96), payload);
  EXPECT_FALSE(ReadClipboardRecord("SeqCommandBlock", got, 96, false));  // cleared: L = 0
  EXPECT_EQ(GetClipboardText(), "@set view|1|2");  // clearing kept the text

  ASSERT_EQ(RunHelper({"record", "SeqEndBlock", "end"}), 0);
  // Sent after the end record, so that the failing read below shows the record was wiped by the
  // text.
  ASSERT_EQ(RunHelper({"text", "next"}), 0);  // a text empties every format
  EXPECT_FALSE(ReadClipboardRecord("SeqEndBlock", got, 1, false));
  EXPECT_EQ(GetClipboardText(), "next");
  EXPECT_TRUE(SetClipboardText(""));
  EXPECT_EQ(GetClipboardText(), "");
  // Nothing was ever stored under this name, so the read fails without any record to examine.
  EXPECT_FALSE(ReadClipboardRecord("Unknown", got, 1, false));
}

TEST_F(Session, RecordShorterThanItsLengthWordIsRefused) {
  // `word` is the length the helper claims, given as decimal text, and `size` is what the reader
  // asks for. The last case asks for 0 bytes, which shows that a length of 0 is refused even when
  // nothing would be copied.
  struct Case {
    const char* word;
    const char* payload;
    uint32_t size;
    bool accepted;
  } cases[] = {
      {"4", "abcd", 4, true},
      {"4", "abcdef", 4, true},           // bytes after the payload are ignored
      {"1000", "abcd", 4, false},         // claims more than it holds
      {"2147483647", "abcd", 4, false},
      {"-5", "abcd", 4, false},           // a negative length
      {"0", "abcd", 0, false},
  };
  for (const Case& c : cases) {
    // Goes round WriteClipboardRecord, which always stores the true length and so could not
    // produce these records.
    ASSERT_EQ(RunHelper({"raw", "ViewLinkRecord", c.word, c.payload}), 0);
    char got[8] = {};
    EXPECT_EQ(ReadClipboardRecord("ViewLinkRecord", got, c.size, false), c.accepted)
        << c.word << " " << c.payload;
    if (c.accepted) {
      EXPECT_EQ(std::string(got, c.size), std::string(c.payload, c.size));
    }
  }
}

TEST_F(Session, DiscardRemovesOnlyTheTextThatWasRead) {
  ASSERT_EQ(RunHelper({"text", "cmd 1"}), 0);
  ASSERT_EQ(RunHelper({"record", "SeqCommandBlock", "r"}), 0);
  const std::string read = GetClipboardText();
  // Replaces the text between the read and the discard, the moment in which a newer command could
  // be lost.
  ASSERT_EQ(RunHelper({"text", "cmd 2"}), 0);  // another program wrote meanwhile
  EXPECT_FALSE(DiscardClipboardText(read));
  EXPECT_EQ(GetClipboardText(), "cmd 2");
  // The record has to be sent again, because "cmd 2" emptied every format.
  ASSERT_EQ(RunHelper({"record", "SeqCommandBlock", "r"}), 0);
  EXPECT_TRUE(DiscardClipboardText("cmd 2"));
  EXPECT_EQ(GetClipboardText(), "");
  char got[1];
  EXPECT_TRUE(ReadClipboardRecord("SeqCommandBlock", got, 1, false));  // nobody's record wiped
}

TEST_F(Session, ATextWithNullsAfterItIsDiscardedAsItWasRead) {
  for (const char* nulls : {"1", "3"}) {
    ASSERT_EQ(RunHelper({"nultext", "@volmira|99999999|create mip", nulls}), 0);
    ASSERT_EQ(RunHelper({"record", "SeqEndBlock", "e"}), 0);
    const std::string read = GetClipboardText();
    ASSERT_EQ(read, "@volmira|99999999|create mip");
    // A mere beginning of the text is not enough. Only the nulls at the end are forgiven, not
    // missing characters.
    EXPECT_FALSE(DiscardClipboardText("@volmira|99999999|create"));
    EXPECT_TRUE(DiscardClipboardText(read)) << nulls;
    EXPECT_EQ(GetClipboardText(), "");  // consumed: the next poll finds nothing to run
    char got[1];
    EXPECT_TRUE(ReadClipboardRecord("SeqEndBlock", got, 1, false));
  }
}

// Another program holds the clipboard for a moment, longer than a reader waits (it tries again
// at its next tick): a text or a record sent meanwhile waits its turn and is not lost.
TEST_F(Session, WhatIsSentWaitsWhileAnotherProgramHoldsTheClipboard) {
  // Without a text in place, the empty result during the hold would prove nothing.
  ASSERT_TRUE(SetClipboardText("before"));
  const std::string quit = root_ + "/quit";
  std::optional<int> pid = platform::StartProcess({kHelper, "hold", quit});
  ASSERT_TRUE(pid);
  // The helper creates the .ready file only once it has the clipboard open, so from here on it is
  // surely held.
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(quit + ".ready"); }));
  EXPECT_EQ(GetClipboardText(), "");  // held: the reader has given up
  // The release needs its own thread, because the main one is blocked in the write below until the
  // helper lets go.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the other program's moment
    std::FILE* f = std::fopen(quit.c_str(), "w");
    if (f) std::fclose(f);
  });
  EXPECT_TRUE(WriteClipboardRecord("SeqEndBlock", "done", 4));
  // This text empties every format, including the record just written, so only the text is checked
  // at the end.
  EXPECT_TRUE(SetClipboardText("@volmira|99999999|update filer"));
  release.join();
  EXPECT_EQ(platform::WaitProcess(*pid), 0);
  EXPECT_EQ(GetClipboardText(), "@volmira|99999999|update filer");
}

TEST_F(Session, FindTitledWindowOfAnotherProcess) {
  const std::string quit = root_ + "/quit";
  auto pid = platform::StartProcess({kHelper, "window", "sorvel", quit});
  ASSERT_TRUE(pid);
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(quit + ".ready"); }));
  // A second window, owned by the test process itself. Its title starts like the helper's, so
  // exact and prefix searches give different processes.
  platform::PublishTopLevelWindow(3, "sorvel plug-in");

  auto exact = FindTitledWindow("sorvel");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->processId, *pid);
  // Without an asterisk the whole title must match, and case counts.
  EXPECT_FALSE(FindTitledWindow("sorve"));
  EXPECT_FALSE(FindTitledWindow("Sorvel"));
  // Trailing asterisks ask for a prefix match, which fits both windows.
  auto prefix = FindTitledWindow("sorv**");
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->processId, getpid());  // of several, the last one

  std::vector<std::string> shown;
  // Catches the message box in place of a user, so the test can tell which searches show one.
  auto previous = platform::SetMessageBoxResponder(
      [&](const std::string& text, const std::string&, unsigned style) {
        shown.push_back(text);
        EXPECT_EQ(style & platform::kMbIconInformation, platform::kMbIconInformation);
        return 1;
      });
  EXPECT_FALSE(FindTitledWindow("*"));  // gathers the list only
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(TitledWindowList(), "  1 : sorvel\r\n  2 : sorvel plug-in\r\n");
  // Unlike "*", an empty title shows the list in a message box.
  EXPECT_FALSE(FindTitledWindow(""));
  EXPECT_EQ(shown, std::vector<std::string>{"  1 : sorvel\r\n  2 : sorvel plug-in\r\n"});
  // The responder refers to the local `shown`, so the previous one must be back before this test
  // returns.
  platform::SetMessageBoxResponder(previous);

  fclose(fopen(quit.c_str(), "w"));
  EXPECT_EQ(platform::WaitProcess(*pid), 0);
  // The helper has exited, so its window is no longer found, while the prefix still finds the one
  // of this process.
  EXPECT_FALSE(FindTitledWindow("sorvel"));
  EXPECT_EQ(FindTitledWindow("sorvel*")->processId, getpid());
}

TEST_F(Session, ReplacingTheTextLeavesTheRecords) {
  const char end[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(WriteClipboardRecord("HX_SEQ_END", end, 8));
  ASSERT_EQ(RunHelper({"text", "@sorvel|1|x"}), 0);  // a full text write wipes it
  // A null destination is allowed with size 0: the call only asks whether the record is there.
  EXPECT_FALSE(ReadClipboardRecord("HX_SEQ_END", nullptr, 0, false));
  // Written again because the full text write above removed it; the replacing calls below must
  // leave it alone.
  ASSERT_TRUE(WriteClipboardRecord("HX_SEQ_END", end, 8));
  EXPECT_TRUE(ReplaceClipboardText("@volmira|1|update filer"));
  EXPECT_EQ(GetClipboardText(), "@volmira|1|update filer");
  char got[8] = {};
  EXPECT_TRUE(ReadClipboardRecord("HX_SEQ_END", got, 8, false));
  EXPECT_EQ(got[0], 1);
  EXPECT_TRUE(ReplaceClipboardText(""));
  EXPECT_EQ(GetClipboardText(), "");
  // Removing the text with an empty replacement must spare the record as well.
  EXPECT_TRUE(ReadClipboardRecord("HX_SEQ_END", got, 8, false));
}

TEST_F(Session, ATextForTheSenderIsNotReplaced) {
  ASSERT_EQ(RunHelper({"text", "@sorvel|1|/data/b.raw"}), 0);
  // False here means the text was left for its reader, so the sender's own text was not written.
  EXPECT_FALSE(ReplaceClipboardTextUnlessFor("@volmira|1|create mip", "sorvel"));
  EXPECT_EQ(GetClipboardText(), "@sorvel|1|/data/b.raw");
  // Another program's text, or one for a longer name, is replaced as always.
  for (const char* other : {"@sorvelX|1|/data/b.raw", "@App|1|/data/b.raw"}) {
    // Each round puts a fresh text in place, since the round before ended with it replaced.
    ASSERT_TRUE(SetClipboardText(other));
    EXPECT_TRUE(ReplaceClipboardTextUnlessFor("@volmira|1|create mip", "sorvel"));
    EXPECT_EQ(GetClipboardText(), "@volmira|1|create mip");
  }
}

}  // namespace
}  // namespace volmira
