/*
 * Runs the folder functions against real files and links inside a temporary folder, with the
 * message box and the folder chooser replaced by responders. The fixture records each message
 * text, so a refusal (one message) can be told from a path that is simply missing (no message).
 * The responders and the list of guarded folders outlive a single test, so what a test installs is
 * undone when it ends.
 */
#include "controls/folders.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

#include "platform/folder_chooser.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

class Folders : public ::testing::Test {
 protected:
  // Declared before root_, because members are initialised in declaration order and root_ reads
  // its path.
  platform::ScopedTempFolder temp_{"folders"};
  const std::string root_ = temp_.path();
  void SetUp() override {
    // The previous responder is kept so that TearDown can put it back. The lambda captures this,
    // so it must not stay installed once the fixture is gone.
    previous_ = platform::SetMessageBoxResponder(
        [this](const std::string& text, const std::string&, unsigned) {
          messages_.push_back(text);
          return 1;
        });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous_);
    // The guarded list is a global of folders.cpp. Left filled, it would change what later tests
    // may delete.
    SetGuardedFolders({});
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next call looks at it.
  void Touch(const std::string& name) { std::ofstream(root_ + "/" + name) << "x"; }
  std::vector<std::string> messages_;
  platform::MessageBoxResponder previous_;
};

TEST_F(Folders, ListsFilesOrSubFolders) {
  Touch("a.raw");
  Touch("b.raw");
  Touch("c.mhd");
  fs::create_directory(root_ + "/sub");
  // A folder whose name fits "*.raw": it must be missing from the file list below and present in
  // the sub-folder list.
  fs::create_directory(root_ + "/dir.raw");
  std::optional<LineArray> names;
  EXPECT_EQ(ListFolderFiles(root_ + "/", names, "*.raw"), 2);
  ASSERT_TRUE(names);
  // Entries come in directory order, which is not fixed, so they are sorted before comparing.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (LineArray{"a.raw", "b.raw"}));
  EXPECT_EQ(ListFolderFiles(root_, names, "*.raw"), 0);  // the array must be empty on entry
  std::optional<LineArray> folders;
  EXPECT_EQ(ListFolderFiles(root_, folders, ""), 2);
  std::sort(folders->begin(), folders->end());
  EXPECT_EQ(*folders, (LineArray{"dir.raw", "sub"}));
  std::optional<LineArray> none;
  // "*" is not an empty pattern, so this asks for files. The folder has none, and the optional
  // must stay without a value rather than hold an empty array.
  EXPECT_EQ(ListFolderFiles(root_ + "/sub", none, "*"), 0);
  EXPECT_FALSE(none);
}

TEST_F(Folders, DeleteFilesCountsEveryEntryFound) {
  Touch("a.tmp");
  Touch("b.tmp");
  fs::create_directory(root_ + "/c.tmp");  // found, not deleted as a file
  // Two files and one folder match, giving 3, although only the two files go away.
  EXPECT_EQ(DeleteFilesInFolder(root_, "*.tmp"), 3);
  EXPECT_FALSE(fs::exists(root_ + "/a.tmp"));
  EXPECT_TRUE(fs::exists(root_ + "/c.tmp"));
  EXPECT_EQ(DeleteFilesInFolder(root_, "*.none"), 0);
}

TEST_F(Folders, GuardedDeleteRefusesProtectedFolders) {
  fs::create_directories(root_ + "/data/slot1");
  fs::create_directories(root_ + "/data/slot2");
  fs::create_directories(root_ + "/other/slot3");
  fs::create_directory_symlink(root_ + "/data", root_ + "/link-to-data");
  fs::create_directory_symlink(root_ + "/other", root_ + "/link-to-other");
  fs::create_directory_symlink(root_, root_ + "/link-to-root");
  // By its text, "other/link-into-data/.." is "other", which is not protected. Followed on disk,
  // it is the parent of data/slot1, which is the guarded "data".
  fs::create_directory_symlink(root_ + "/data/slot1", root_ + "/other/link-into-data");
  SetGuardedFolders({root_ + "/data"});
  const std::string home = platform::HomeFolder();
  const std::string program = platform::ProgramFolder();
  struct Case {
    std::string path;
    bool refused;
  } cases[] = {
      {"/", true},
      {"/usr", true},
      {"/usr/", true},
      {"/tmp", true},
      {home, true},
      {home + "/", true},
      {program, true},
      {fs::path(program).parent_path().string(), true},  // holds the program folder
      {root_ + "/data", true},
      {root_ + "/data/", true},
      {root_ + "/data/../data", true},
      {root_ + "/link-to-data", true},
      {root_ + "/link-to-other", true},  // a link itself
      {root_ + "/link-to-root/data", true},  // the protected folder, reached through a link
      {root_ + "/link-to-root", true},
      {root_ + "/other/link-into-data/..", true},  // ".." after a link leads into the data folder
      {root_, true},  // holds the data folder
  };
  // Every path here must exist, since DeleteFolderGuarded returns false without a message for a
  // missing one. Exactly one message therefore proves a refusal.
  for (const Case& c : cases) {
    messages_.clear();
    EXPECT_FALSE(DeleteFolderGuarded(c.path)) << c.path;
    ASSERT_EQ(messages_.size(), 1u) << c.path;
    // The message quotes the path as the caller wrote it, including trailing slashes and "..", not
    // the normal form used for the check.
    EXPECT_EQ(messages_[0], "このフォルダ[" + c.path + "]は削除できません");
  }
  EXPECT_TRUE(fs::exists(root_ + "/data/slot1"));
  EXPECT_TRUE(fs::exists(root_ + "/other"));
  // Below the protected folders deletion goes ahead, permanently.
  messages_.clear();
  // The guard covers a protected folder and whatever holds it, not what lies inside it, so slots
  // under "data" can be deleted.
  EXPECT_TRUE(DeleteFolderGuarded(root_ + "/data/slot1"));
  // So does it below folders that are links: the folder named is the one deleted.
  EXPECT_TRUE(DeleteFolderGuarded(root_ + "/link-to-data/slot2"));
  EXPECT_TRUE(DeleteFolderGuarded(root_ + "/link-to-other/slot3/"));
  // "other" still contains a link pointing into "data". Deleting it must leave "data" itself in
  // place, as checked below.
  EXPECT_TRUE(DeleteFolderGuarded(root_ + "/other/"));
  EXPECT_FALSE(fs::exists(root_ + "/data/slot1"));
  EXPECT_FALSE(fs::exists(root_ + "/data/slot2"));
  EXPECT_FALSE(fs::exists(root_ + "/other"));
  EXPECT_TRUE(fs::exists(root_ + "/data"));
  EXPECT_FALSE(DeleteFolderGuarded(root_ + "/missing"));  // nothing there: no message
  // Covers all the deletions since the last clear: neither the successful ones nor the missing
  // path showed a message.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(Folders, BrowseKeepsTheFolderOnCancel) {
  // The caption arrives as the choice's title, which lets one responder act out both a cancel and
  // a choice.
  auto previous = platform::SetFolderChooserResponder(
      [](const platform::FolderChoice& choice) -> std::optional<std::string> {
        if (choice.title == "cancel") return std::nullopt;
        return choice.startFolder + "/chosen";
      });
  std::string folder = "/data";
  EXPECT_FALSE(BrowseForFolder(folder, 0, "desktop", "prompt", "cancel"));
  EXPECT_EQ(folder, "/data");
  EXPECT_TRUE(BrowseForFolder(folder, 1, "desktop", "prompt", "choose"));
  EXPECT_EQ(folder, "/data/chosen");
  // The fixture does not restore the chooser's responder, so the test does it itself.
  platform::SetFolderChooserResponder(previous);
}

// The chooser is given the caller's root, prompt and new-folder choice.
TEST_F(Folders, BrowseHandsOnRootPromptAndNewFolderFlag) {
  // The folder is "/data/scans/x" in every case, so "parent" gives "/data/scans". The "computer"
  // and "desktop" cases leave the root empty, and a plain folder loses its trailing slash.
  struct Case {
    const char* root;
    int newFolder;
    const char* expectedRoot;
  } cases[] = {{"computer", 1, ""},          {"desktop", 0, ""},
               {"parent", 0, "/data/scans"}, {"drive", 1, "/"},
               {"/data/", 1, "/data"}};
  for (const Case& c : cases) {
    platform::FolderChoice seen;
    auto previous = platform::SetFolderChooserResponder(
        [&](const platform::FolderChoice& choice) -> std::optional<std::string> {
          // The request is copied out and then cancelled: only what the chooser was handed matters
          // here, not the result.
          seen = choice;
          return std::nullopt;
        });
    std::string folder = "/data/scans/x";
    BrowseForFolder(folder, c.newFolder, c.root, "Choose the output folder", "Export");
    platform::SetFolderChooserResponder(previous);
    EXPECT_EQ(seen.root, c.expectedRoot) << c.root;
    EXPECT_EQ(seen.prompt, "Choose the output folder") << c.root;
    EXPECT_EQ(seen.title, "Export") << c.root;
    EXPECT_EQ(seen.startFolder, "/data/scans/x") << c.root;
    EXPECT_EQ(seen.newFolderButton, c.newFolder != 0) << c.root;
  }
}

}  // namespace
}  // namespace volmira
