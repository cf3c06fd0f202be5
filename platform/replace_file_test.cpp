#include "platform/replace_file.h"

#include <sys/stat.h>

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

TEST_F(ReplaceFileTest, AFolderThatCannotTakeATemporaryGivesNoFile) {
  ReplaceFile out(temp_.path() + "/missing/out.bin");
  EXPECT_EQ(out.Open(), nullptr);
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Commit());
}

}  // namespace
}  // namespace platform
