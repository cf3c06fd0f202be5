#include "platform/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

TEST_F(ReplaceFileTest, ALinkWhereTheFileIsWrittenIsReplacedNotFollowed) {
  const std::string victim = temp_.path() + "/victim";
  std::ofstream(victim, std::ios::binary) << "precious";
  ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
  fs::remove(target_);
  fs::create_symlink(victim, target_);
  ReplaceFile out(target_);
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("written", 7));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Contents(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(Contents(target_), "written");
}

TEST(ReplaceTemporary, OneNamingRuleForWriterAndReaders) {
  EXPECT_TRUE(IsReplaceTemporary(ReplaceTemporaryName("w-12-51", 345, 6)));
  EXPECT_TRUE(IsReplaceTemporary("clip-13.tmp1.0"));
  for (const char* name : {"w-12-51", "clip-13", "a.tmp", "a.tmp1", "a.tmp.1", "a.tmpx.1",
                           "a.tmp1.", "data.tmp1.raw"})
    EXPECT_FALSE(IsReplaceTemporary(name)) << name;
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
