// The plug-in's end of the command link: what the poll takes, leaves and refuses, and when a
// command reaches the viewer.
#include "plugin_shell/viewer_link.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/profile_access.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {
namespace {

// The link holds references to id_ and path_, so a test sets the starting state by assigning the
// two strings and reads the outcome from them.
class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    // The poll compares the first field with "@" plus this global, so it has to be set before a
    // text addressed to "@sorvel" can match.
    ProgramName = "sorvel";
    data_ = store_.folder() + "/x_797.raw";
    std::FILE* f = std::fopen(data_.c_str(), "wb");
    std::fclose(f);
    platform::SetApplicationProfile(store_.folder() + "/sorvel.ini");
  }
  platform::ScopedSessionStore store_;
  std::string data_;
  std::string id_ = "old", path_ = "old path";
  ViewerLink link_{id_, path_};
};

// Each case polls once and checks the result, what remains on the clipboard and both strings, so
// an ignored text must also leave no trace.
TEST_F(Link, PollTakesOnlyItsOwnWellFormedText) {
  const std::string folder = store_.folder();
  // A FIFO, and a link to a device, named like data: opening either would hold or flood a load.
  const std::string fifo = folder + "/fifo_797.raw", device = folder + "/zero_797.raw";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", device);
  struct Case {
    std::string text;
    FieldCutting cutting;
    ViewerCommand result;
    // Separate from the result, since None covers both outcomes: "@sorvelX|..." stays for its
    // reader, while "@sorvel|12345678" is addressed here and is removed before its two fields are
    // found too few.
    bool consumed;
    std::string id, path;
  } cases[] = {
      {"@sorvel|99999999|" + data_, FieldCutting::KeepEmpty, ViewerCommand::NewData, true, "99999999", data_},
      {"@sorvelX|99999999|" + data_, FieldCutting::KeepEmpty, ViewerCommand::None, false, "old", "old path"},
      {"@Sorvel|99999999|" + data_, FieldCutting::KeepEmpty, ViewerCommand::None, false, "old", "old path"},
      {"@App|99999999|" + data_, FieldCutting::KeepEmpty, ViewerCommand::None, false, "old", "old path"},
      {"sorvel|99999999|" + data_, FieldCutting::KeepEmpty, ViewerCommand::None, false, "old", "old path"},
      {"@sorvel|12345678", FieldCutting::KeepEmpty, ViewerCommand::None, true, "old", "old path"},
      {"@sorvel|12345678|close", FieldCutting::KeepEmpty, ViewerCommand::Close, true, "12345678", "old path"},
      // Not looked at against the file system: the program's load answers a path of no data.
      {"@sorvel|12345678|" + folder, FieldCutting::KeepEmpty, ViewerCommand::NewData, true, "12345678", folder},
      {"@sorvel|12345678|" + folder + "/none.raw", FieldCutting::KeepEmpty, ViewerCommand::NewData, true, "12345678",
       folder + "/none.raw"},
      {"@sorvel|12345678|" + fifo, FieldCutting::KeepEmpty, ViewerCommand::BadPath, true, "12345678", "old path"},
      {"@sorvel|12345678|" + device, FieldCutting::KeepEmpty, ViewerCommand::BadPath, true, "12345678", "old path"},
      // An empty identity is kept by one cutting and leaves too few fields in the other.
      {"@sorvel||" + data_, FieldCutting::KeepEmpty, ViewerCommand::NewData, true, "", data_},
      {"@sorvel||" + data_, FieldCutting::SkipEmpty, ViewerCommand::None, true, "old", "old path"},
      {"@sorvel|1|" + data_ + "|more", FieldCutting::SkipEmpty, ViewerCommand::NewData, true, "1", data_},
  };
  for (const Case& c : cases) {
    // The poll writes through the link's references, so without this reset a NewData case would
    // pass its identity and path on to the next one.
    id_ = "old";
    path_ = "old path";
    ASSERT_TRUE(SetClipboardText(c.text));
    std::string refused;
    EXPECT_EQ(link_.PollViewerCommand(c.cutting, &refused), c.result) << c.text;
    if (c.result == ViewerCommand::BadPath) {
      // The path starts at offset 17: 8 characters of "@sorvel|", 8 of identity and the second
      // bar. A BadPath case with an identity of another length would need another offset.
      EXPECT_EQ(refused, c.text.substr(17)) << c.text;
    }
    EXPECT_EQ(GetClipboardText(), c.consumed ? "" : c.text) << c.text;
    EXPECT_EQ(id_, c.id) << c.text;
    EXPECT_EQ(path_, c.path) << c.text;
  }
  ASSERT_TRUE(SetClipboardText(""));
  EXPECT_EQ(link_.PollViewerCommand(FieldCutting::KeepEmpty), ViewerCommand::None);
}

TEST_F(Link, ConsumingLeavesTheSequencersRecords) {
  ASSERT_TRUE(SetClipboardText("@sorvel|99999999|" + data_));
  const char end[8] = {1};
  ASSERT_TRUE(WriteClipboardRecord("HX_SEQ_END", end, 8));
  EXPECT_EQ(link_.PollViewerCommand(FieldCutting::KeepEmpty), ViewerCommand::NewData);
  char got[8] = {};
  EXPECT_TRUE(ReadClipboardRecord("HX_SEQ_END", got, 8, false));
  EXPECT_EQ(got[0], 1);
}

TEST_F(Link, CommandLineGivesIdentityAndPath) {
  SaveProfileText("config", "DataPath", data_);
  // An identity needs a line of more than 8 characters, a path more than 9: "12345678" alone
  // yields neither, and "12345678|" only the identity. The last case ends empty because the saved
  // path stands in for a missing path, not for one that names no file.
  struct Case {
    std::string line, id, path;
  } cases[] = {
      {"12345678|" + data_, "12345678", data_},
      {"12345678|", "12345678", data_},  // the path saved at the last close
      {"12345678", "", data_},
      {"", "", data_},
      {"12345678|" + store_.folder() + "/none.raw", "12345678", ""},
  };
  for (const Case& c : cases) {
    // ParseCommandLine leaves the identity alone for a short line and turns to the profile only
    // while the path is empty, so values from the case before would hide both.
    id_.clear();
    path_.clear();
    link_.ParseCommandLine(c.line);
    EXPECT_EQ(id_, c.id) << c.line;
    EXPECT_EQ(path_, c.path) << c.line;
  }
  // The last case left the path empty, and DataFilePath works from this same string.
  path_ = data_;
  EXPECT_EQ(link_.DataFilePath("seg"), store_.folder() + "/x_797.seg");
  EXPECT_EQ(link_.DataFilePath(""), store_.folder() + "/x_797");
}

TEST_F(Link, SendsOnlyWhileTheViewersWindowIsRegistered) {
  id_ = "12345678";
  const char end[8] = {1};
  ASSERT_TRUE(WriteClipboardRecord("HX_SEQ_END", end, 8));
  EXPECT_FALSE(link_.SendViewerCommand("update filer"));
  // A longer title and one differing in case must not count as the viewer's, so the send still
  // fails with two windows registered.
  platform::PublishTopLevelWindow(1, "volmira 2");
  platform::PublishTopLevelWindow(2, "Volmira");
  EXPECT_FALSE(link_.SendViewerCommand("update filer"));
  EXPECT_EQ(GetClipboardText(), "");
  platform::PublishTopLevelWindow(3, "volmira");
  EXPECT_TRUE(link_.SendViewerCommand("load segment|show segment,00305000 100 0|create mip"));
  // The bars inside the command text go out as they are, behind the identity.
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load segment|show segment,00305000 100 0|create mip");
  char got[8] = {};
  EXPECT_TRUE(ReadClipboardRecord("HX_SEQ_END", got, 8, false));  // sending replaced the text alone
}

}  // namespace
}  // namespace volmira::plugin
