#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

#include "platform/known_folders.h"

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
 protected:
  platform::ScopedTempFolder temp_{"files"};
  const std::string root_ = temp_.path();
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
  }
  void Touch(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(root_ + "/" + name) << bytes;
  }
};

TEST_F(Files, FindsByWildcardIgnoringCase) {
  Touch("a.raw");
  Touch("B.RAW", "12345");
  Touch("c.mhd");
  fs::create_directory(root_ + "/sub.raw");
  std::vector<std::string> names;
  for (const auto& e : platform::FindFiles(root_, "*.raw")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.RAW", "a.raw", "sub.raw"}));
  for (const auto& e : platform::FindFiles(root_, "b.raw")) EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(platform::FindFiles(root_, "*").size(), 6u);  // with "." and ".."
  EXPECT_TRUE(platform::FindFiles(root_ + "/none", "*").empty());
}

TEST_F(Files, SizesTimesAndLinks) {
  Touch("f", "abc");
  EXPECT_EQ(platform::GetFileSize(root_ + "/f"), 3);
  EXPECT_EQ(platform::GetFileSize(root_), 0);
  EXPECT_EQ(platform::GetFileSize(root_ + "/none"), -1);
  auto times = platform::GetFileTimes(root_ + "/f");
  ASSERT_TRUE(times);
  EXPECT_GT(times->modified, 0);
  EXPECT_LE(times->created, times->modified + 1);
  fs::create_directory_symlink(root_, root_ + "/link");
  EXPECT_TRUE(platform::IsSymbolicLink(root_ + "/link/"));
  EXPECT_TRUE(platform::IsFolder(root_ + "/link"));
  EXPECT_FALSE(platform::IsSymbolicLink(root_));
}

TEST_F(Files, CopyMoveDeleteAndRemoveTree) {
  Touch("f", "abc");
  EXPECT_TRUE(platform::CopyFile(root_ + "/f", root_ + "/g", true));
  EXPECT_FALSE(platform::CopyFile(root_ + "/f", root_ + "/g", true));
  EXPECT_TRUE(platform::MoveFile(root_ + "/g", root_ + "/h"));
  EXPECT_FALSE(fs::exists(root_ + "/g"));
  EXPECT_TRUE(platform::DeleteFile(root_ + "/h"));
  EXPECT_FALSE(platform::DeleteFile(root_));
  fs::create_directories(root_ + "/t/u");
  Touch("t/u/x");
  fs::create_directory(root_ + "/keep");
  Touch("keep/y");
  fs::create_directory_symlink(root_ + "/keep", root_ + "/t/link");
  EXPECT_TRUE(platform::RemoveFolderTree(root_ + "/t"));
  EXPECT_FALSE(fs::exists(root_ + "/t"));
  EXPECT_TRUE(fs::exists(root_ + "/keep/y"));  // a link is removed, not followed
}

TEST_F(Files, TrashKeepsTheFileAndWhereItCameFrom) {
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  Touch("old file.txt", "abc");
  ASSERT_TRUE(platform::MoveToTrash(root_ + "/old file.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/old file.txt"));
  EXPECT_TRUE(fs::exists(root_ + "/data/Trash/files/old file.txt"));
  std::ifstream info(root_ + "/data/Trash/info/old file.txt.trashinfo");
  std::string head, path;
  std::getline(info, head);
  std::getline(info, path);
  EXPECT_EQ(head, "[Trash Info]");
  EXPECT_EQ(path, "Path=" + root_ + "/old%20file.txt");
  Touch("old file.txt", "def");  // a second of the same name gets its own place
  ASSERT_TRUE(platform::MoveToTrash(root_ + "/old file.txt"));
  EXPECT_TRUE(fs::exists(root_ + "/data/Trash/files/old file.txt.2"));
  EXPECT_FALSE(platform::MoveToTrash(root_ + "/none"));
}

TEST(KnownFolders, ProgramFolderIsTheExecutablesFolder) {
  EXPECT_EQ(platform::ProgramFolder(), fs::canonical(VOLMIRA_TEST_BIN_DIR).string());
  std::string documents = platform::DocumentsFolder();
  EXPECT_FALSE(documents.empty());
  EXPECT_EQ(documents.front(), '/');
}

}  // namespace

namespace platform {
namespace {

// Whole-file reads take regular files only, never wait on a FIFO, never read a device
// without end, and refuse what lies over their cap.
TEST(ReadFileBytesTest, RegularFilesOnlyAndWithinTheCap) {
  ScopedTempFolder folder("readbytes");
  const std::string dir = folder.path();
  {
    std::FILE* f = std::fopen((dir + "/a.txt").c_str(), "wb");
    std::fputs("line\r\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(ReadFileBytes(dir + "/a.txt"), "line\r\n");
  EXPECT_EQ(ReadFileHead(dir + "/a.txt", 4), "line");
  EXPECT_EQ(ReadFileHead(dir + "/a.txt", 100), "line\r\n");
  EXPECT_EQ(ReadFileBytes(dir + "/a.txt", 5), std::nullopt);  // over the cap
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(dir + "/fifo"), std::nullopt);  // returns at once
  EXPECT_EQ(OpenRegularFile(dir + "/fifo"), -1);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
  EXPECT_EQ(ReadFileBytes(dir + "/zero"), std::nullopt);
  EXPECT_EQ(ReadFileHead(dir + "/zero", 16), std::nullopt);
  EXPECT_EQ(ReadFileBytes(dir), std::nullopt);  // a folder
  EXPECT_EQ(ReadFileBytes(dir + "/missing"), std::nullopt);
  EXPECT_TRUE(ReadFileBytes("/proc/self/stat").has_value());  // no size, read to its end
  // The stream form and the readability and status checks refuse the same.
  for (const char* name : {"/fifo", "/zero", "", "/missing"}) {
    EXPECT_EQ(OpenRegularStream(dir + name), nullptr) << name;
    EXPECT_FALSE(CanReadRegularFile(dir + name)) << name;
    EXPECT_FALSE(IsRegularFile(dir + name)) << name;
  }
  EXPECT_FALSE(IsRegularFile(dir));
  EXPECT_TRUE(IsRegularFile(dir + "/a.txt"));
  ASSERT_EQ(symlink((dir + "/a.txt").c_str(), (dir + "/text").c_str()), 0);
  EXPECT_TRUE(IsRegularFile(dir + "/text"));  // a link to a regular file is one
  std::FILE* stream = OpenRegularStream(dir + "/a.txt");
  ASSERT_NE(stream, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 6u);
  std::fclose(stream);
  // A copy reads the same way: a FIFO or a device is no source, and nothing is made of it.
  EXPECT_FALSE(CopyFile(dir + "/fifo", dir + "/copy", false));
  EXPECT_FALSE(CopyFile(dir + "/zero", dir + "/copy", false));
  EXPECT_FALSE(std::filesystem::exists(dir + "/copy"));
}

// A copy lands whole under its name or not at all, replaces a link there instead of writing
// through it, keeps the source's mode when new and the replaced file's when not.
TEST(CopyFileTest, ThroughATemporaryNeverThroughALink) {
  ScopedTempFolder folder("copyfile");
  const std::string dir = folder.path();
  WriteTestFile(dir + "/src", "header text");
  ::chmod((dir + "/src").c_str(), 0640);
  WriteTestFile(dir + "/victim", "precious");
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/dst").c_str()), 0);
  ASSERT_TRUE(CopyFile(dir + "/src", dir + "/dst", false));
  EXPECT_EQ(ReadTestFile(dir + "/victim"), "precious");
  EXPECT_FALSE(IsSymbolicLink(dir + "/dst"));
  EXPECT_EQ(ReadTestFile(dir + "/dst"), "header text");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(CopyFile(dir + "/src", dir + "/dst", true));  // there already
  EXPECT_FALSE(CopyFile(dir + "/src", dir + "/no/such/folder", false));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += !e.path().empty();
  EXPECT_EQ(entries, 3u);  // src, victim, dst: no temporary left
}

}  // namespace
}  // namespace platform
