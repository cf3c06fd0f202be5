/*
 * Checks the path functions against tables of inputs and expected results. The string cases need
 * no files, while the existence and creation cases work below a temporary folder held by the
 * fixture, which the test framework builds anew for each test.
 */
#include "controls/paths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

// Only the last dot splits, so "x.tar.gz" has the extension "gz". A backslash is an ordinary
// character, so "C:\data\x" is a name as a whole and its folder is empty.
TEST(SplitPath, LinuxPaths) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* withoutExt;
    const char* fileName;  // with extension
    const char* extLower;
  } cases[] = {
      {"/data/a/x.raw", "/data/a", "x", "raw", "/data/a/x", "x.raw", "raw"},
      {"/x.RAW", "/", "x", "RAW", "/x", "x.RAW", "raw"},
      {"/data/a/noext", "/data/a", "noext", "", "/data/a/noext", "noext", ""},
      {"/data/a/dot.", "/data/a", "dot", "", "/data/a/dot", "dot", ""},
      {"/data//a//x.tar.gz", "/data//a", "x.tar", "gz", "/data//a/x.tar", "x.tar.gz", "gz"},
      {"x.mhd", "", "x", "mhd", "x", "x.mhd", "mhd"},
      {"rel/dir/", "rel/dir", "", "", "rel/dir/", "", ""},
      {"/data.d/file", "/data.d", "file", "", "/data.d/file", "file", ""},
      {"C:\\data\\x.raw", "", "C:\\data\\x", "raw", "C:\\data\\x", "C:\\data\\x.raw", "raw"},
      {"", "", "", "", "", "", ""},
  };
  // Each path goes through SplitPath and then through the functions built on it, so a failure
  // shows which of the two disagrees. The path is printed because the rows have no names.
  for (const Case& c : cases) {
    std::string folder, name, extension;
    SplitPath(c.path, folder, name, extension);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(GetPathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(GetPathWithoutExt(c.path), c.withoutExt) << c.path;
    EXPECT_EQ(GetPathFileName(c.path, true), c.fileName) << c.path;
    EXPECT_EQ(GetPathFileName(c.path, false), c.name) << c.path;
    EXPECT_EQ(GetPathExtLower(c.path), c.extLower) << c.path;
  }
  // The extension is added when there is none and replaced otherwise; the last case also checks
  // that the root's "/" is not doubled.
  EXPECT_EQ(ChangePathExt("/d/x", "mhd"), "/d/x.mhd");
  EXPECT_EQ(ChangePathExt("/d/x.raw", "mhd"), "/d/x.mhd");
  EXPECT_EQ(ChangePathExt("/x.raw", "kdz"), "/x.kdz");
}

class PathTests : public ::testing::Test {
 protected:
  // Must stay before root_: members are initialized in declaration order, and root_ reads this
  // one's path.
  platform::ScopedTempFolder temp_{"paths"};
  const std::string root_ = temp_.path();
};

// FileExists asks whether something is there, so a folder passes both tests, while a plain file
// passes only the first.
TEST_F(PathTests, ExistenceRules) {
  std::ofstream(root_ + "/a.raw") << "x";
  struct Case {
    std::string path;
    bool file, folder;
  } cases[] = {
      {"", false, false},
      {root_ + "/a.raw", true, false},
      {root_ + "/a.raw ", false, false},  // a trailing blank is never there
      {root_ + "/*.raw", true, false},
      {root_ + "/a.*", true, false},
      {root_ + "/*.kdz", false, false},
      {root_, true, true},
      {root_ + "/", true, true},
      {root_ + "//", true, true},
      {"/", true, true},
      {"Q:", false, false},  // no drives: a two-character path is nothing special
      {root_ + "/none", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << "'" << c.path << "'";
    EXPECT_EQ(FolderExists(c.path), c.folder) << "'" << c.path << "'";
  }
}

TEST_F(PathTests, CreateFolderTreeFromTheRoot) {
  EXPECT_TRUE(CreateFolderTree(root_ + "/a/b/c"));
  EXPECT_TRUE(FolderExists(root_ + "/a/b/c"));
  EXPECT_TRUE(CreateFolderTree(root_ + "/a/b/c/"));  // already there
  EXPECT_TRUE(CreateFolderTree("/"));
  EXPECT_FALSE(CreateFolderTree(""));
  // A plain file now stands where a parent folder is needed, so that prefix is not a folder and
  // the call must fail.
  std::ofstream(root_ + "/file") << "x";
  EXPECT_FALSE(CreateFolderTree(root_ + "/file/sub"));
}

}  // namespace
}  // namespace volmira
