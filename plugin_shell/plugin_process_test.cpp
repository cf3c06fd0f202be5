// A plug-in built from the shell, run as a process of its own beside a stand-in viewer: its
// folders and captions, its language, the link's poll and send over the session's clipboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/clipboard_text.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "tools/testing/process_testing.h"

namespace fs = std::filesystem;
using volmira::testing::EndAndWait;
using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::WaitFor;
using volmira::testing::WaitForExit;

namespace {

// Data of another reader on the same clipboard, which has to survive while the plug-in takes and
// sends text.
const char kEndRecord[] = "HX_SEQ_END";

// Gives each test a session folder of its own and runs a real plug-in process against it. The
// tests follow that process from outside, through its log, ini file, published window, clipboard
// text and exit code.
class PluginProcess : public ::testing::Test {
 protected:
  // Lays out <viewer>/plug-in/<name>/<name> with a copy of the test plug-in.
  fs::path Install(const fs::path& viewerFolder) {
    const fs::path folder = viewerFolder / "plug-in" / "testplug";
    fs::create_directories(folder);
    // The program is copied because the place it runs from decides where its settings go, and each
    // test needs a different place.
    fs::copy_file(fs::path(VOLMIRA_TEST_BIN_DIR) / "plugin_shell_testprog", folder / "testplug",
                  fs::copy_options::overwrite_existing);
    return folder / "testplug";
  }
  // The Japanese locale contradicts the viewer settings of the first test, so a plug-in that went
  // by the locale would be noticed. HOME lies under the session folder, which keeps the Documents
  // path of the second test inside it.
  pid_t Start(const fs::path& program, const std::string& commandLine) {
    return Spawn({program.string(), commandLine},
                 {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0",
                  "HOME=" + (root_ / "home").string(),
                  "XDG_CONFIG_HOME=" + (root_ / "config").string(), "LANG=ja_JP.UTF-8",
                  "VOLMIRA_MESSAGE_BOX_ANSWER=1"});
  }
  fs::path Data(const std::string& name) {
    fs::create_directories(root_ / "data");
    const fs::path p = root_ / "data" / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("voxels", f);
    std::fclose(f);
    return p;
  }
  // The newline makes the match run to the end of a log line, so a half-written line or a longer
  // path with the same beginning does not count.
  static bool Logged(const fs::path& log, const std::string& line) {
    return ReadAll(log).find(line + "\n") != std::string::npos;
  }
  static bool EndRecordThere() {
    char state[8];
    return volmira::ReadClipboardRecord(kEndRecord, state, 8, false);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
  // because the helper returns void.
  static void PutEndRecord() {
    const char state[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(volmira::WriteClipboardRecord(kEndRecord, state, 8));
  }

  // Must stay declared before root_: members are initialised in order of declaration, and root_
  // asks store_ for its folder.
  platform::ScopedSessionStore store_;
  const fs::path root_ = store_.folder();
};

TEST_F(PluginProcess, StartsFromTheViewerAndTalksThroughTheClipboard) {
  const fs::path viewer = root_ / "viewer";
  const fs::path program = Install(viewer);
  const fs::path config = program.parent_path();
  const fs::path ini = config / "testplug.ini", log = config / "testplug.log";
  // Install has to come first, since fopen makes no folders and `viewer` exists only because
  // Install created it.
  std::FILE* f = std::fopen((viewer / "volmira.ini").c_str(), "wb");
  // The two lines disagree on purpose: a reader that trims blanks and takes the first key would
  // get 1, while the log has to say 0.
  std::fputs("[Option]\r\nLanguageJa = 1\r\nLanguageJa=0\r\n", f);
  std::fclose(f);
  const fs::path a = Data("a_797.raw"), b = Data("b.raw"), c = Data("c.raw");

  pid_t pid = Start(program, "12345678|" + a.string());
  ASSERT_GT(pid, 0);
  // Waiting for the load line also covers the checks below that do not wait: the language line and
  // the captions have to be written before the first load is logged. The window may come later and
  // gets a wait of its own.
  ASSERT_TRUE(WaitFor([&] { return Logged(log, "load 12345678 " + a.string()); }, 60)) << ReadAll(log);
  EXPECT_TRUE(Logged(log, "lang 0"));  // the viewer's exact line, not its locale or [config]
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionJ", "", ini), "テスト");
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionE", "", ini), "Test");
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionC", "", ini), "5");
  EXPECT_FALSE(fs::exists(config / "check.$$$"));
  ASSERT_TRUE(WaitFor([&] { return platform::FindTopLevelWindow("<testplug>").has_value(); }, 120));
  EXPECT_EQ(platform::FindTopLevelWindow("<testplug>")->processId, pid);
  EXPECT_EQ(volmira::GetClipboardText(), "");  // no viewer window: the command was dropped

  // Texts for other programs stay, and so does the sequencer's record.
  for (const std::string& other : {"@testplugX|99999999|" + b.string(), "@other|99999999|" + b.string()}) {
    ASSERT_TRUE(volmira::SetClipboardText(other));
    PutEndRecord();
    // That nothing happens cannot be waited for, so the plug-in gets 400 ms to poll. "@testplugX"
    // begins with the plug-in's own name and shows that the name must match up to the "|".
    usleep(400000);
    EXPECT_EQ(volmira::GetClipboardText(), other);
    EXPECT_TRUE(EndRecordThere());
  }

  // The record put in the last round of the loop is not put again, so this call has to change the
  // text and leave the record in place for the check below.
  ASSERT_TRUE(volmira::ReplaceClipboardText("@testplug|99999999|" + b.string()));
  ASSERT_TRUE(WaitFor([&] { return Logged(log, "load 99999999 " + b.string()); }, 120));
  // This does not wait, so the plug-in has to empty the text before it logs the load.
  EXPECT_EQ(volmira::GetClipboardText(), "");  // consumed, the record left for its reader
  EXPECT_TRUE(EndRecordThere());

  // From here on a window with the viewer's name can be found, so a load is answered with a
  // command on the clipboard instead of being dropped.
  platform::PublishTopLevelWindow(7, "volmira");
  ASSERT_TRUE(volmira::ReplaceClipboardText("@testplug|99999999|" + c.string()));
  const std::string sent = "@volmira|99999999|load data," + c.string();
  ASSERT_TRUE(WaitFor([&] { return volmira::GetClipboardText() == sent; }, 120)) << volmira::GetClipboardText();
  // The plug-in's own sending must spare the record too, not just its reading.
  EXPECT_TRUE(EndRecordThere());

  // A path that names no file goes to the program's load like any other, and the next one too.
  ASSERT_TRUE(volmira::SetClipboardText("@testplug|55555555|" + (root_ / "none.raw").string()));
  ASSERT_TRUE(WaitFor([&] { return Logged(log, "load 55555555 " + (root_ / "none.raw").string()); }, 120));
  ASSERT_TRUE(WaitFor([&] {
    return volmira::GetClipboardText() == "@volmira|55555555|load data," + (root_ / "none.raw").string();
  }, 120));
  // Until the plug-in answers, the clipboard holds this request, so the text waited for cannot be
  // the equal one sent earlier. It also makes c the last path loaded, which is the DataPath
  // expected after the close.
  ASSERT_TRUE(volmira::SetClipboardText("@testplug|99999999|" + c.string()));
  ASSERT_TRUE(WaitFor([&] { return volmira::GetClipboardText() == sent; }, 120)) << volmira::GetClipboardText();

  ASSERT_TRUE(volmira::SetClipboardText("@testplug|99999999|close"));
  // The ini file and the window registry are looked at only once the process has ended, when its
  // settings are saved and its window is withdrawn.
  EXPECT_EQ(WaitForExit(pid, volmira::testing::kStateDeadlineMs / 1000), 0);
  EXPECT_EQ(platform::GetPrivateProfileString("config", "DataPath", "", ini), c.string());
  EXPECT_EQ(platform::GetPrivateProfileString("config", "Language", "", ini), "0");
  EXPECT_FALSE(platform::FindTopLevelWindow("<testplug>").has_value());

  // Second start: the captions are the user's now, and the saved path comes back.
  platform::WritePrivateProfileString("PlugIn", "CaptionJ", "mine", ini);
  // Nothing follows the "|", so the path can only come from the DataPath saved by the first run.
  pid = Start(program, "12345678|");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return Logged(log, "load 12345678 " + c.string()); }, 60)) << ReadAll(log);
  EXPECT_EQ(EndAndWait(pid, 20), 0);
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionJ", "", ini), "mine");
}

TEST_F(PluginProcess, InstalledPluginKeepsItsSettingsBesideTheViewersData) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const fs::path opt = "/opt/volmira_plugin_test_" + std::to_string(getpid());
  std::error_code ec;
  // With an error code the call does not throw, so an account that may not write to /opt skips the
  // test instead of failing it.
  fs::create_directories(opt, ec);
  if (ec) GTEST_SKIP() << "cannot make a program folder under /opt";
  const fs::path program = Install(opt);
  const fs::path viewerData = root_ / "home" / "Documents" / "Zembrik" / "volmira";
  const fs::path config = viewerData / "plug-in" / "testplug";

  const pid_t pid = Start(program, "12345678|");
  ASSERT_GT(pid, 0);
  // No data path is given or saved here, so the window, not a load line, tells that the start is
  // done.
  ASSERT_TRUE(WaitFor([&] { return platform::FindTopLevelWindow("<testplug>").has_value(); }, 60));
  EXPECT_EQ(EndAndWait(pid, 20), 0);
  // The launcher reads <viewer data>/plug-in/<name>/<name>.ini; the parents were made.
  EXPECT_EQ(platform::GetPrivateProfileString("PlugIn", "CaptionE", "", (config / "testplug.ini").string()), "Test");
  EXPECT_TRUE(Logged(config / "testplug.log", "lang 1"));  // no viewer settings: [config] Language 1
  // The program folder could be written, as Install just did, but neither settings nor the probe
  // file may be left there.
  EXPECT_FALSE(fs::exists(program.parent_path() / "testplug.ini"));
  EXPECT_FALSE(fs::exists(program.parent_path() / "check.$$$"));
  // This folder lies outside the session folder, so the test removes it itself.
  fs::remove_all(opt, ec);
}

}  // namespace
