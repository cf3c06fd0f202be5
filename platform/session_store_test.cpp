// The clipboard and the window registry between real processes of one session.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/session_store.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "tools/testing/wait_until.h"

namespace fs = std::filesystem;

namespace {

const std::string kHelper = std::string(VOLMIRA_TEST_BIN_DIR) + "/session_store_testprog";

// Returns after the helper has ended, so what it stored is there for the next line of a test. A
// helper that can't be started gives -1, which the checks for 0 catch.
int RunHelper(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kHelper};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<int> pid = platform::StartProcess(argv);
  return pid ? platform::WaitProcess(*pid) : -1;
}

// Each test its own store, as each test run has.
class SessionStore : public ::testing::Test {
 protected:
  platform::ScopedSessionStore store_;
  // Initialised from store_, so it has to be declared after it.
  const std::string folder_ = store_.folder();
};

// The opening ends with the function, so a helper started afterwards does not have to wait for
// this process.
std::optional<std::string> ReadText() {
  platform::Clipboard clipboard;
  return clipboard.GetText();
}

TEST_F(SessionStore, FolderIsPrivateToTheUser) {
  ASSERT_EQ(platform::SessionFolder(), folder_ + "/store");
  struct stat st {};
  ASSERT_EQ(stat(platform::SessionFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SessionStore, NamedFolderIsMadeWithItsParents) {
  // Neither a nor b exists yet, which makes the store create a chain of parents. The reset is
  // needed because SessionFolder would otherwise return the folder it has cached.
  setenv("VOLMIRA_SESSION_DIR", (folder_ + "/a/b/store").c_str(), 1);
  platform::ResetSessionFolder();
  EXPECT_EQ(platform::SessionFolder(), folder_ + "/a/b/store");
  struct stat st {};
  // The topmost new parent is checked, as parents must come out as private as the store itself.
  ASSERT_EQ(stat((folder_ + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Both helpers have exited before anything is read, so the data must live in the store and not
// with its writer. The text mixes separators and non-ASCII characters that have to come back
// unchanged.
TEST_F(SessionStore, TextAndRecordOfAnotherProcessSurviveItsExit) {
  ASSERT_EQ(RunHelper({"text", "@load data|/d/x.raw|日本語"}), 0);
  ASSERT_EQ(RunHelper({"record", "VolmiraLink", "payload-1"}), 0);
  EXPECT_EQ(ReadText(), "@load data|/d/x.raw|日本語");
  platform::Clipboard clipboard;
  EXPECT_EQ(clipboard.GetData(platform::RegisterClipboardFormat("VolmiraLink")), "payload-1");
}

// The order matters: text first, then a record that joins it, then a second text that drops the
// record. Registering a name twice must give the same number, or processes could not agree on a
// format.
TEST_F(SessionStore, SettingTextEmptiesEveryFormatWritingARecordKeepsTheText) {
  unsigned link = platform::RegisterClipboardFormat("VolmiraLink");
  EXPECT_EQ(link, platform::RegisterClipboardFormat("VolmiraLink"));
  EXPECT_NE(link, platform::RegisterClipboardFormat("Other"));
  ASSERT_EQ(RunHelper({"text", "first"}), 0);
  ASSERT_EQ(RunHelper({"record", "VolmiraLink", "rec"}), 0);
  EXPECT_EQ(ReadText(), "first");
  EXPECT_TRUE(platform::IsClipboardFormatAvailable(link));
  ASSERT_EQ(RunHelper({"text", "second"}), 0);
  EXPECT_FALSE(platform::IsClipboardFormatAvailable(link));
  EXPECT_EQ(ReadText(), "second");
}

// The removal compares first: "cmd 0" does not match and leaves the text, "cmd 1" matches and
// takes it away. This lets a reader consume a command without deleting a newer one.
TEST_F(SessionStore, RemovesAFormatOnlyWhileItHoldsWhatWasRead) {
  platform::Clipboard clipboard;
  ASSERT_TRUE(clipboard.IsOpen());
  ASSERT_TRUE(clipboard.SetText("cmd 1"));
  EXPECT_FALSE(clipboard.RemoveDataIf(platform::kClipboardUnicodeText, "cmd 0"));
  EXPECT_EQ(clipboard.GetText(), "cmd 1");
  EXPECT_TRUE(clipboard.RemoveDataIf(platform::kClipboardUnicodeText, "cmd 1"));
  EXPECT_EQ(clipboard.GetText(), std::nullopt);
}

TEST_F(SessionStore, SequenceNumberRisesWithEveryChange) {
  uint32_t before = platform::GetClipboardSequenceNumber();
  ASSERT_EQ(RunHelper({"text", "a"}), 0);  // empty and set: two changes
  uint32_t after = platform::GetClipboardSequenceNumber();
  EXPECT_EQ(after, before + 2);
  { platform::Clipboard clipboard; EXPECT_FALSE(clipboard.RemoveDataIf(platform::kClipboardUnicodeText, "b")); }
  // A refused removal changes nothing and so must not move the number.
  EXPECT_EQ(platform::GetClipboardSequenceNumber(), after);
}

TEST_F(SessionStore, OpeningWaitsWhileAnotherHolderHasIt) {
  auto holder = std::make_unique<platform::Clipboard>();
  ASSERT_TRUE(holder->IsOpen());
  // Openings exclude each other within one process too; 5 ms is too short while the holder lives.
  EXPECT_FALSE(platform::Clipboard(5).IsOpen());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    holder.reset();
  });
  // The limit of 5000 ms is far above the 20 ms after which the thread lets go, so the release
  // should end this wait, not the deadline.
  platform::Clipboard patient(5000);
  EXPECT_TRUE(patient.IsOpen());
  // The thread uses holder by reference and must end before it goes out of scope.
  release.join();
}

TEST_F(SessionStore, AnOpeningHeldByAnotherProcessIsWaitedForUntilTheDeadline) {
  const std::string ready = folder_ + "/held", quit = folder_ + "/quit";
  std::optional<int> pid = platform::StartProcess({kHelper, "hold", quit, ready});
  ASSERT_TRUE(pid);
  // The file shows that the helper has its opening; without this wait the 30 ms attempt could get
  // in first.
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(ready); }));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::Clipboard(30).IsOpen());
  const auto waited = std::chrono::steady_clock::now() - start;
  // The clock starts before the attempt, so giving up early would show as less than 30 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  // The deadline ends the wait: the holder keeps it until told.
  EXPECT_LT(waited, std::chrono::milliseconds(20000));
  { std::FILE* f = std::fopen(quit.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // The helper has just been told to quit but may not have let go yet, so this opening gets a
  // generous limit.
  platform::Clipboard patient(volmira::testing::kStateDeadlineMs);
  EXPECT_TRUE(patient.IsOpen());  // as soon as the holder lets go
  EXPECT_EQ(platform::WaitProcess(*pid), 0);
}

TEST_F(SessionStore, WindowOfAnotherProcessIsFoundByTitleAndPrefixUntilItEnds) {
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "process ends without withdrawing" : "process ends normally");
    std::string quit = folder_ + "/quit";
    // Files left from the first round would tell the second helper to quit at once and make it
    // look ready before it is.
    fs::remove(quit);
    fs::remove(quit + ".ready");
    std::vector<std::string> argv{kHelper, "window", "<keystash>", quit};
    if (abandon) argv.push_back("abandon");
    std::optional<int> pid = platform::StartProcess(argv);
    ASSERT_TRUE(pid);
    ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(quit + ".ready"); }));
    // Published after the helper's window, so that the prefix search below has two matches and
    // must choose the later one.
    platform::PublishTopLevelWindow(7, "<keystash> mine");
    auto exact = platform::FindTopLevelWindow("<keystash>");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->processId, *pid);
    // Without the asterisk the whole title has to match, and upper and lower case differ.
    EXPECT_FALSE(platform::FindTopLevelWindow("<keystash"));
    EXPECT_FALSE(platform::FindTopLevelWindow("<KEYSTASH>"));
    auto prefix = platform::FindTopLevelWindow("<keystash*");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->processId, getpid());  // the last one published
    { std::FILE* f = std::fopen(quit.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_EQ(platform::WaitProcess(*pid), 0);
    // This must hold in both rounds: an entry whose process has ended no longer counts, even if it
    // was not withdrawn.
    EXPECT_FALSE(platform::FindTopLevelWindow("<keystash>"));
    EXPECT_EQ(platform::EnumerateTopLevelWindows().size(), 1u);
    // Leaves the registry empty for the next round.
    platform::WithdrawTopLevelWindow(7);
    EXPECT_TRUE(platform::EnumerateTopLevelWindows().empty());
  }
}

// The helper keeps renaming its window while this process lists windows as fast as it can for 600
// ms.
TEST_F(SessionStore, AWindowRenamedDuringListingsIsListedOnce) {
  const std::string quit = folder_ + "/quit";
  std::optional<int> pid = platform::StartProcess({kHelper, "renaming", quit});
  ASSERT_TRUE(pid);
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(quit + ".ready"); }));
  int wrong = 0, listings = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  for (; std::chrono::steady_clock::now() < end; ++listings) {
    int seen = 0;
    for (const platform::TopLevelWindow& window : platform::EnumerateTopLevelWindows())
      seen += window.processId == *pid;
    // Adds 1 for each listing that does not show the window exactly once: 0 means it was missed
    // during a rename, 2 that it appeared under both names.
    wrong += seen != 1;
  }
  { std::FILE* f = std::fopen(quit.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // The helper is told to quit and waited for before the count is checked, so it is gone whatever
  // the result.
  EXPECT_EQ(platform::WaitProcess(*pid), 0);
  EXPECT_EQ(wrong, 0) << "of " << listings << " listings";
  // A temporary a killed writer left beside an entry is no window either.
  platform::PublishTopLevelWindow(9, "mine");
  const std::string entries = platform::SessionFolder() + "/windows/";
  // Each copy has the content of a real entry, so its name alone has to keep it out of the
  // listing.
  for (const auto& item : fs::directory_iterator(entries))
    fs::copy_file(item.path(), item.path().string() + ".tmp99999.0");
  // One window was published here and the helper has ended, so a count of 2 would mean that a copy
  // was taken for a window.
  EXPECT_EQ(platform::EnumerateTopLevelWindows().size(), 1u);
  platform::WithdrawTopLevelWindow(9);
}

}  // namespace
