#include "platform/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t EntriesIn(const std::string& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  ScopedTempFolder temp_{"replacefile"};
  const std::string target_ = temp_.path() + "/out.bin";
  void SetUp() override { std::ofstream(target_, std::ios::binary) << "old"; }
};

TEST_F(ReplaceFileTest, AppendsThenFillsInAHeaderAndRenamesOnCommit) {
  ReplaceFile out(target_);
  ASSERT_TRUE(out.Open());
  EXPECT_EQ(Contents(target_), "old");  // nothing replaced before the commit
  EXPECT_TRUE(out.Write("....", 4));
  EXPECT_TRUE(out.Write("body", 4));
  EXPECT_TRUE(out.WriteAt(0, "HEAD", 4));
  EXPECT_TRUE(out.Write("!", 1));  // appending goes on after the header
  EXPECT_TRUE(out.Commit());
  EXPECT_EQ(Contents(target_), "HEADbody!");
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);
}

TEST_F(ReplaceFileTest, AnUncommittedWriterLeavesTheOldFileAndNoTemporary) {
  {
    ReplaceFile out(target_);
    ASSERT_TRUE(out.Open());
    EXPECT_TRUE(out.Write("half", 4));
  }
  EXPECT_EQ(Contents(target_), "old");
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);
}

TEST_F(ReplaceFileTest, TwoWritersOfOneTargetHaveTheirOwnTemporaries) {
  ReplaceFile first(target_), second(target_);
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  EXPECT_TRUE(first.Write("first", 5));
  EXPECT_TRUE(second.Write("second", 6));
  EXPECT_EQ(EntriesIn(temp_.path()), 3u);
  EXPECT_TRUE(first.Commit());
  EXPECT_TRUE(second.Commit());
  EXPECT_EQ(Contents(target_), "second");
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);
}

TEST_F(ReplaceFileTest, AGivenModeIsTheNewFilesModeExactly) {
  for (int mode : {0600, 0644, 0666}) {
    ReplaceFile out(target_, mode);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Commit());
    struct stat st;
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 0777), mode);
  }
}

TEST_F(ReplaceFileTest, ARewrittenFileKeepsItsModeAndGroup) {
  for (int mode : {0600, 0640, 0664}) {
    ASSERT_EQ(::chmod(target_.c_str(), mode_t(mode)), 0);
    // Root may give the file any group; others keep theirs.
    const gid_t group = ::geteuid() == 0 ? gid_t(4242) : ::getegid();
    ASSERT_EQ(::chown(target_.c_str(), uid_t(-1), group), 0);
    for (bool durable : {true, false}) {
      ReplaceFile out(target_, ReplaceFile::kKeepMode, durable);
      ASSERT_TRUE(out.Open());
      ASSERT_TRUE(out.Write("new", 3));
      ASSERT_TRUE(out.Commit());
      struct stat st {};
      ASSERT_EQ(::stat(target_.c_str(), &st), 0);
      EXPECT_EQ(int(st.st_mode & 0777), mode);
      EXPECT_EQ(st.st_gid, group);
      EXPECT_EQ(Contents(target_), "new");
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ReplaceFile fresh(temp_.path() + "/fresh.bin");
  ASSERT_TRUE(fresh.Open());
  ASSERT_TRUE(fresh.Commit());
  struct stat st {};
  ASSERT_EQ(::stat((temp_.path() + "/fresh.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The plain file in the link's place is no more readable than the link's target was.
TEST_F(ReplaceFileTest, ALinkWhereTheFileIsWrittenIsReplacedNotFollowed) {
  const std::string victim = temp_.path() + "/victim";
  for (int mode : {0600, 0640, 0644}) {
    std::ofstream(victim, std::ios::binary) << "precious";
    ASSERT_EQ(::chmod(victim.c_str(), mode_t(mode)), 0);
    fs::remove(target_);
    fs::create_symlink(victim, target_);
    ReplaceFile out(target_);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("written", 7));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Contents(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target_));
    EXPECT_EQ(Contents(target_), "written");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 0777), mode);
  }
  // A link to nothing: a new file's mode.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  fs::remove(target_);
  fs::create_symlink(temp_.path() + "/nothing", target_);
  ReplaceFile out(target_);
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Commit());
  struct stat st {};
  ASSERT_EQ(::lstat(target_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_FALSE(fs::exists(temp_.path() + "/nothing"));
}

// A large durable file goes to the disk while it is written, appended or in pieces that
// several threads put side by side, so that the pages waiting for the disk stay bounded and the
// flush before the rename has little left; its bytes are exactly those written.
TEST_F(ReplaceFileTest, ALargeDurableFileIsOnItsWayToTheDiskWhileItIsWritten) {
  constexpr uint64_t kMiB = 1 << 20, kHalf = 64 * kMiB, kPiece = 100003;
  constexpr int kThreads = 4;
  auto byteAt = [](uint64_t i) { return uint8_t((i * 2654435761u) >> 13); };
  std::vector<uint8_t> expected(2 * kHalf);
  for (uint64_t i = 0; i < expected.size(); ++i) expected[i] = byteAt(i);
  std::memcpy(expected.data(), "HEADER--", 8);
  ReplaceFile out(target_);
  ASSERT_TRUE(out.Open());
  // The first half appended in blocks of several sizes, a large one among them.
  ASSERT_TRUE(out.Write(expected.data(), 8));
  uint64_t at = 8;
  for (uint64_t block : {kMiB - 8, 3 * kMiB + 17, 40 * kMiB, uint64_t{1000}}) {
    ASSERT_TRUE(out.Write(expected.data() + at, block));
    at += block;
  }
  for (; at < kHalf; at += std::min(kMiB, kHalf - at)) ASSERT_TRUE(out.Write(expected.data() + at, std::min(kMiB, kHalf - at)));
  // The second half in rounds of one piece a thread, the threads' pieces side by side.
  std::barrier round(kThreads);
  std::vector<std::thread> threads;
  std::vector<char> failed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (uint64_t p = kHalf + t * kPiece; p < 2 * kHalf + kThreads * kPiece; p += kThreads * kPiece) {
        if (p < 2 * kHalf && !out.WriteAt(p, expected.data() + p, std::min(kPiece, 2 * kHalf - p))) failed[t] = 1;
        round.arrive_and_wait();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
  std::memcpy(expected.data(), "HEAD", 4);
  ASSERT_TRUE(out.WriteAt(0, "HEAD", 4));  // a header filled in at the end
  if (const std::optional<uint64_t> waiting = PagesNotOnDisk(temp_.path())) {
    EXPECT_LE(*waiting * 4096, 80 * kMiB) << "of " << 2 * kHalf / kMiB << " MiB";
  }
  ASSERT_TRUE(out.Commit());
  std::vector<uint8_t> written(expected.size() + 1);
  std::ifstream in(target_, std::ios::binary);
  in.read(reinterpret_cast<char*>(written.data()), std::streamsize(written.size()));
  EXPECT_EQ(uint64_t(in.gcount()), expected.size());
  written.pop_back();
  EXPECT_TRUE(written == expected);
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);
}

TEST(ReplaceTemporary, OneNamingRuleForWriterAndReaders) {
  EXPECT_TRUE(IsReplaceTemporary(ReplaceTemporaryName("w-12-51", 345, 6)));
  EXPECT_TRUE(IsReplaceTemporary("clip-13.vmtmp1.0"));
  // A user's own names stay theirs, also one like an old or a foreign temporary.
  for (const char* name : {"w-12-51", "clip-13", "a.vmtmp", "a.vmtmp1", "a.vmtmp.1", "a.vmtmpx.1",
                           "a.vmtmp1.", "data.vmtmp1.raw", "a.tmp1.0", "scan.raw.tmp12.3"})
    EXPECT_FALSE(IsReplaceTemporary(name)) << name;
}

// What a killed writer leaves goes with the next write into its folder; a writer at work, a
// user's file, a link and a FIFO with a temporary's name stay.
TEST_F(ReplaceFileTest, TheNextWriterSweepsWhatAKilledWriterLeft) {
  const std::string stale = ReplaceTemporaryName(temp_.path() + "/scan_mf.raw", 999999, 4);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplaceFile out(temp_.path() + "/killed.raw");
    if (!out.Open() || !out.Write("half a volume", 13) || std::fflush(nullptr) != 0) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(EntriesIn(temp_.path()), 2u);  // the target and the killed writer's temporary
  std::ofstream(stale, std::ios::binary) << "left by a crash";
  const std::string users = temp_.path() + "/notes.tmp12.3", link = temp_.path() + "/l.raw.vmtmp1.2",
                    fifo = temp_.path() + "/f.raw.vmtmp1.3";
  std::ofstream(users, std::ios::binary) << "mine";
  fs::create_symlink(users, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ReplaceFile working(temp_.path() + "/other.raw");
  ASSERT_TRUE(working.Open());
  ASSERT_TRUE(working.Write("at work", 7));
  ASSERT_TRUE(working.Finish());  // closed and complete, but still held until its rename
  ReplaceFile next(target_);
  ASSERT_TRUE(next.Open());
  ASSERT_TRUE(next.Commit());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(temp_.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 5u) << ::testing::PrintToString(left);
  EXPECT_EQ(left[0], "f.raw.vmtmp1.3");
  EXPECT_EQ(left[1], "l.raw.vmtmp1.2");
  EXPECT_EQ(left[2], "notes.tmp12.3");
  EXPECT_TRUE(IsReplaceTemporary(left[3]) && left[3].rfind("other.raw", 0) == 0) << left[3];
  EXPECT_EQ(left[4], "out.bin");
  EXPECT_TRUE(working.Commit());
  EXPECT_EQ(Contents(temp_.path() + "/other.raw"), "at work");
}

TEST_F(ReplaceFileTest, AFolderThatCannotTakeATemporaryGivesNoFile) {
  ReplaceFile out(temp_.path() + "/missing/out.bin");
  EXPECT_EQ(out.Open(), nullptr);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Commit());
}

}  // namespace
}  // namespace platform
