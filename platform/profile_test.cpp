/*
 * Checks reading, writing and deleting of ini keys against real files, in a temporary folder that
 * the fixture makes anew for each test. Reads are compared with expected values, including reads
 * that follow a change made behind an earlier read. Writes are compared with the exact bytes left
 * on the disk, and refused ones must leave those bytes alone. The application profile and its
 * failure handler are process-wide, so the test that sets them also resets them. The last test has
 * two helper processes write one file while a thread here keeps reading it.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

#include "platform/process.h"
#include "platform/session_store.h"
#include "tools/testing/wait_until.h"

namespace fs = std::filesystem;

namespace {

class ProfileFile : public ::testing::Test {
 protected:
  platform::ScopedTempFolder temp_{"profile"};
  // Initialised from temp_, so it must stay declared after it: members are built in the order of
  // their declaration.
  const std::string folder_ = temp_.path();
  void SetUp() override {
    file_ = folder_ + "/settings.ini";
  }
  // Binary mode keeps LF and CR LF exactly as given. The stream is a temporary that closes at the
  // end of the statement, so the bytes are in the file before the next call reads it.
  void Put(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  // The marker keeps a file that cannot be read apart from an empty one, which gives "".
  std::string Bytes() { return platform::ReadFileBytes(file_).value_or("<missing>"); }
  std::string file_;
};

TEST_F(ProfileFile, ReadsWithWin32Semantics) {
  Put("; note\n[Main]\nEmpty=\n  Spaced  =  a b  \nNum=12abc\r\n[Other]\nKey=other\n"
      "[main]\nKey=second section of the same name\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Main", "Missing", "dflt"},  // missing key: the default
      {"Main", "Empty", ""},        // present but empty: ""
      {"MAIN", "spaced", "a b"},    // case-insensitive, blanks trimmed
      {"Main", "Num", "12abc"},     // CR LF and LF both end lines
      {"Other", "Key", "other"},
      {"Main", "Key", "dflt"},      // the first section of a name is the one read
      {"Nowhere", "Key", "dflt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::GetPrivateProfileString(c.section, c.key, "dflt", file_), c.expected)
        << c.section << "/" << c.key;
  // The digits stop at the "a", so "12abc" gives 12. The next line's key is present without digits
  // and gives 0, not the default 5.
  EXPECT_EQ(platform::GetPrivateProfileInt("Main", "Num", 5, file_), 12);
  EXPECT_EQ(platform::GetPrivateProfileInt("Main", "Empty", 5, file_), 0);
  EXPECT_EQ(platform::GetPrivateProfileInt("Main", "Missing", 5, file_), 5);
  EXPECT_EQ(platform::GetPrivateProfileString("A", "B", "d", folder_ + "/none.ini"), "d");
}

// Truncates and refills the file in place, so an existing path keeps its inode; only a rename puts
// another file there.
void Write(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Whether the file's times lie behind the clock by more than the 3 s after which a read keeps
// what it read of it.
bool Settled(const std::string& file) {
  // Whole milliseconds lose up to 1 ms a time, which the 100 ms that the limit below adds to the 3
  // s easily absorbs.
  const auto ms = [](const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
  struct stat st {};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The later of the two times counts, since a change can leave an old mtime beside a new ctime. A
  // failed stat gives false, so the caller goes on waiting.
  return stat(file.c_str(), &st) == 0 && ms(now) - std::max(ms(st.st_mtim), ms(st.st_ctim)) > 3100;
}

TEST_F(ProfileFile, AReadAfterAChangeOfTheFileFindsTheChange) {
  // Each a change of a file read before that leaves it as long as it was.
  struct Case {
    const char* name;
    void (*change)(const std::string& file, const struct stat& was);
    const char* expected;
  } cases[] = {
      {"rewritten in place", [](const std::string& file, const struct stat&) { Write(file, "[Main]\nKey=2\n"); }, "2"},
      {"rewritten in place, its times put back",
       [](const std::string& file, const struct stat& was) {
         Write(file, "[Main]\nKey=2\n");
         const timespec times[2] = {was.st_atim, was.st_mtim};
         // Size, inode and mtime are now what they were. Only the ctime tells of the change, as
         // the kernel sets it and utimensat cannot put it back.
         utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       "2"},
      {"replaced by another file with its times",
       [](const std::string& file, const struct stat& was) {
         const std::string other = file + ".new";
         Write(other, "[Main]\nKey=2\n");
         const timespec times[2] = {was.st_atim, was.st_mtim};
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         // The path now names another inode, with the size and mtime of the old file.
         fs::rename(other, file);
       },
       "2"},
      {"written by this process",
       [](const std::string& file, const struct stat&) { platform::WritePrivateProfileString("Main", "Key", "2", file); },
       "2"},
      {"removed", [](const std::string& file, const struct stat&) { fs::remove(file); }, "none"},
  };
  // A file a case, all left until their times lie behind the clock; then each is read (and
  // kept), changed and read again.
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    files.push_back(folder_ + "/case" + std::to_string(i) + ".ini");
    Write(files.back(), "[Main]\nKey=1\n");
  }
  // Without this wait the first reads would not be kept, and the reads after the change would
  // prove nothing about a kept copy.
  for (const std::string& file : files) ASSERT_TRUE(volmira::testing::WaitUntil([&] { return Settled(file); })) << file;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& file = files[i];
    struct stat was {};
    ASSERT_EQ(stat(file.c_str(), &was), 0);
    EXPECT_EQ(platform::GetPrivateProfileString("Main", "Key", "none", file), "1") << c.name;
    // The second read may be answered from what the first one kept and must agree with it.
    EXPECT_EQ(platform::GetPrivateProfileString("Main", "Key", "none", file), "1") << c.name;
    c.change(file, was);
    EXPECT_EQ(platform::GetPrivateProfileString("Main", "Key", "none", file), c.expected) << c.name;
    // The removed file expects "none", whose first character is not '2', so the integer read must
    // fall back to its default 7.
    EXPECT_EQ(platform::GetPrivateProfileInt("Main", "Key", 7, file), c.expected[0] == '2' ? 2 : 7) << c.name;
  }
}

TEST_F(ProfileFile, WritesKeepOtherLinesAndUseCrLf) {
  EXPECT_FALSE(fs::exists(file_));
  ASSERT_TRUE(platform::WritePrivateProfileString("Main", "A", "1", file_));  // created
  ASSERT_TRUE(platform::WritePrivateProfileString("Main", "B", "2", file_));
  ASSERT_TRUE(platform::WritePrivateProfileString("(0,0)-(1920,1080)", "Dlg", "1 2 3 4", file_));
  // Finds [Main] and A despite the other spelling: the value changes in place and the file's own
  // spelling stays, with no second section or key added.
  ASSERT_TRUE(platform::WritePrivateProfileString("main", "a", "0.500000", file_));
  EXPECT_EQ(Bytes(), "[Main]\r\nA=0.500000\r\nB=2\r\n[(0,0)-(1920,1080)]\r\nDlg=1 2 3 4\r\n");
  ASSERT_TRUE(platform::DeletePrivateProfileKey("MAIN", "b", file_));
  ASSERT_TRUE(platform::DeletePrivateProfileSection("(0,0)-(1920,1080)", file_));
  EXPECT_EQ(Bytes(), "[Main]\r\nA=0.500000\r\n");
  EXPECT_FALSE(platform::WritePrivateProfileString("", "A", "1", file_));
  EXPECT_FALSE(platform::WritePrivateProfileString("Main", "", "1", file_));
  // A line break in the value would be read back as a line of its own, so the write is refused, as
  // it is for an empty section or key.
  EXPECT_FALSE(platform::WritePrivateProfileString("Main", "A", "two\nlines", file_));
  EXPECT_EQ(Bytes(), "[Main]\r\nA=0.500000\r\n");
}

TEST_F(ProfileFile, NewKeyGoesAtTheEndOfItsSectionBeforeBlankLines) {
  Put("[A]\nx=1\n\n[B]\ny=2\n");
  ASSERT_TRUE(platform::WritePrivateProfileString("A", "z", "3", file_));
  EXPECT_EQ(Bytes(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(ProfileFile, ARewriteKeepsTheFilesModeAndNeverWritesThroughALink) {
  Put("[a]\r\nk=1\r\n");
  // A rewrite makes a new file and renames it over the old one, so the mode survives only if it is
  // carried over. 0600 shows a loss, as a usual umask would give a new file wider bits.
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  EXPECT_TRUE(platform::WritePrivateProfileString("a", "k", "2", file_));
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Bytes(), "[a]\r\nk=2\r\n");

  // A link planted in the file's place: neither its target is made nor an existing one changed.
  const std::string link = folder_ + "/linked.ini";
  fs::create_symlink(folder_ + "/elsewhere.ini", link);
  // ReplaceFile by itself would put a plain file in the link's place; a profile write fails
  // instead.
  EXPECT_FALSE(platform::WritePrivateProfileString("a", "k", "3", link));
  EXPECT_FALSE(fs::exists(folder_ + "/elsewhere.ini"));
  fs::remove(link);
  fs::create_symlink(file_, link);
  EXPECT_FALSE(platform::WritePrivateProfileString("a", "k", "3", link));
  EXPECT_EQ(Bytes(), "[a]\r\nk=2\r\n");
}

TEST_F(ProfileFile, AFailedWriteOfTheApplicationProfileIsTold) {
  std::vector<std::pair<std::string, int>> told;
  platform::SetApplicationProfileWriteFailure(
      [&](const std::string& file, int error) { told.emplace_back(file, error); });
  fs::create_directory(file_);  // something else stands in the file's place
  platform::SetApplicationProfile(file_);
  EXPECT_FALSE(platform::WriteProfileString("config", "AbnormalEnd", "1"));
  // An "=" ends the key's name, so this key could not be read back. The write fails without
  // reaching the handler, which is why one entry is expected below.
  EXPECT_FALSE(platform::WriteProfileString("config", "bad=key", "1"));  // not the disk's fault
  platform::SetApplicationProfile(folder_ + "/fine.ini");
  EXPECT_TRUE(platform::WriteProfileString("config", "AbnormalEnd", "1"));
  // The handler refers to the local vector, so it must be gone before the test returns, and the
  // assertion below can return early.
  platform::SetApplicationProfileWriteFailure({});
  platform::SetApplicationProfile("");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, file_);
  EXPECT_NE(told[0].second, 0);
}

TEST_F(ProfileFile, TwoProcessesWritingOneFileLoseNoKeyAndNeverShowHalfAFile) {
  const std::string helper = std::string(VOLMIRA_TEST_BIN_DIR) + "/session_store_testprog";
  const int count = 150;
  // The helpers spell the section "Keys" and "keys", so both must settle on one section whichever
  // creates it.
  auto a = platform::StartProcess({helper, "ini", file_, "Keys", "a", std::to_string(count)});
  auto b = platform::StartProcess({helper, "ini", file_, "keys", "b", std::to_string(count)});
  ASSERT_TRUE(a && b);
  // While they write, every read shows a whole file: each writer's keys appear in order.
  bool done = false;
  std::thread watch([&] {
    while (!done) {
      std::optional<std::string> bytes = platform::ReadFileBytes(file_);
      // There is no file to check until the first write has made it.
      if (!bytes || bytes->empty()) continue;
      EXPECT_EQ(bytes->substr(bytes->size() - 2), "\r\n");
      for (const char* prefix : {"a", "b"}) {
        bool gap = false;
        for (int i = 0; i < count; ++i) {
          // The line break before and the "=" after pin the whole name: without the "=", looking
          // for a1 would also find a10.
          bool present = bytes->find(std::string("\n") + prefix + std::to_string(i) + "=") !=
                         std::string::npos;
          EXPECT_FALSE(present && gap) << prefix << i << " after a missing key";
          // Once one number is missing, no later one may be present: a0, a1 and a3 without a2
          // would mean a lost key.
          gap = gap || !present;
        }
      }
    }
  });
  EXPECT_EQ(platform::WaitProcess(*a), 0);
  EXPECT_EQ(platform::WaitProcess(*b), 0);
  done = true;
  watch.join();
  for (int i = 0; i < count; ++i) {
    // The default -1 lies outside the written values 0 to 149, so a lost key cannot pass for a
    // stored one.
    EXPECT_EQ(platform::GetPrivateProfileInt("KEYS", "a" + std::to_string(i), -1, file_), i);
    EXPECT_EQ(platform::GetPrivateProfileInt("KEYS", "b" + std::to_string(i), -1, file_), i);
  }
  EXPECT_EQ(platform::GetPrivateProfileSectionNames(file_).size(), 1u);  // one section, either spelling
}

}  // namespace
