/*
 * Checks the start-up and shutdown decisions: data folder, language default, worker limit, viewer
 * id, settings backup and text editor. Path choices are tested with plain strings and a counting
 * probe, while the backup and the real write probe run on files in a temporary folder made for
 * each test. SetProcessLocale is the exception to that separation, as it acts on the whole
 * process.
 */
#include "viewer/main/startup.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/files_testing.h"
#include "tools/testing/process_testing.h"

using namespace volmira;

namespace fs = std::filesystem;

namespace {

using volmira::testing::ReadAll;

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the test goes on to read it.
void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// path is initialised from folder, and members are initialised in the order they are declared, so
// folder has to stay first.
struct TempFolder {
  platform::ScopedTempFolder folder{"startup"};
  fs::path path = folder.path();
};

}  // namespace

// The /usr and /opt cases say writable and still expect the documents folder, so the place alone
// must decide there. /usrlocal and /optional merely begin with the same letters and must not
// match.
TEST(ChooseDataFolder, FollowsInstallPlaceAndWritability) {
  struct Case {
    const char* programFolder;
    bool writable;
    const char* expected;
  } cases[] = {
      {"/usr/bin", true, "/home/u/Documents/Zembrik/volmira"},
      {"/usr", true, "/home/u/Documents/Zembrik/volmira"},
      {"/opt/volmira", true, "/home/u/Documents/Zembrik/volmira"},
      {"/usrlocal/volmira", true, "/usrlocal/volmira"},  // only /usr itself and below
      {"/optional", true, "/optional"},
      {"/home/u/tools", true, "/home/u/tools"},
      {"/home/u/readonly", false, "/home/u/Documents/Zembrik/volmira"},
  };
  for (const Case& c : cases) {
    int probes = 0;
    auto probe = [&](const std::string&) {
      ++probes;
      return c.writable;
    };
    EXPECT_EQ(ChooseDataFolder(c.programFolder, "volmira", "/home/u/Documents", probe), c.expected)
        << c.programFolder;
    // An installed program is never probed: nothing is written into a system folder.
    EXPECT_EQ(probes, IsSystemProgramFolder(c.programFolder) ? 0 : 1) << c.programFolder;
  }
}

TEST(ChooseDataFolder, WritableFolderKeepsNoCheckFile) {
  TempFolder t;
  // No probe is passed, so the real one runs; had it failed, the result would lie under /nowhere.
  EXPECT_EQ(ChooseDataFolder(t.path.string(), "volmira", "/nowhere"), t.path.string());
  EXPECT_FALSE(fs::exists(t.path / "check.$$$"));
  EXPECT_FALSE(ProbeFolderWritable((t.path / "missing").string()));
}

TEST(ChooseDataFolder, ProbeLeavesAFileOfTheUsersNamedLikeIt) {
  TempFolder t;
  WriteAll(t.path / "check.$$$", "the user's notes");
  EXPECT_TRUE(ProbeFolderWritable(t.path.string()));
  EXPECT_EQ(ReadAll(t.path / "check.$$$"), "the user's notes");
  // The one entry is the user's file, so the probe left nothing of its own behind under another
  // name either.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 1);
}

TEST(Startup, SettingsFileAndLanguageAndCounts) {
  EXPECT_EQ(SettingsFilePath("/d/x", "volmira"), "/d/x/volmira.ini");
  EXPECT_EQ(DefaultLanguageJa("ja_JP.UTF-8"), 1);
  EXPECT_EQ(DefaultLanguageJa("ja"), 1);
  EXPECT_EQ(DefaultLanguageJa("en_US.UTF-8"), 0);
  EXPECT_EQ(DefaultLanguageJa("C"), 0);
  EXPECT_EQ(DefaultLanguageJa(nullptr), 0);
  // Above the limit of 36, below it, and 0, which is raised to 1.
  EXPECT_EQ(CapWorkerCount(64), 36);
  EXPECT_EQ(CapWorkerCount(32), 32);
  EXPECT_EQ(CapWorkerCount(0), 1);
}

TEST(Startup, LocaleKeepsPointInNumbers) {
  SetProcessLocale();
  char text[32];
  // With a decimal comma in the process locale this would print "2,5".
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  EXPECT_STREQ(text, "2.5");
}

TEST(Startup, ViewerIdIsDayHourMinuteSecond) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so the full stamp is 261205070309. The id is
  // its last 8 digits, which drops the year and month.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(MakeViewerId(t), "05070309");
}

TEST(SettingsBackup, AltMovesAsideAndAltCtrlRestores) {
  TempFolder t;
  const fs::path ini = t.path / "volmira.ini";
  const fs::path bak = t.path / "volmira.ini.bak";
  WriteAll(ini, "[config]\r\nInfo=1\r\n");

  // Alt is what triggers an action, so the Ctrl flag alone yields None.
  ApplySettingsBackup(ini.string(), SettingsBackupFor(false, true));  // Ctrl alone: nothing
  EXPECT_TRUE(fs::exists(ini));
  EXPECT_FALSE(fs::exists(bak));

  ApplySettingsBackup(ini.string(), SettingsBackupFor(true, false));
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_EQ(ReadAll(bak), "[config]\r\nInfo=1\r\n");

  // The content has to differ from the backup, or the check after the restore would pass even if
  // nothing had been copied.
  WriteAll(ini, "[config]\r\nInfo=0\r\n");  // the next run wrote fresh settings
  ApplySettingsBackup(ini.string(), SettingsBackupFor(true, true));
  EXPECT_EQ(ReadAll(ini), "[config]\r\nInfo=1\r\n");
  // Restoring copies the backup rather than moving it, so it can be restored again.
  EXPECT_TRUE(fs::exists(bak));
}

TEST(SettingsBackup, MissingFilesChangeNothing) {
  TempFolder t;
  const fs::path ini = t.path / "volmira.ini";
  // With neither file present, each action has to stop at its existence check and create nothing.
  ApplySettingsBackup(ini.string(), SettingsBackupAction::Restore);
  EXPECT_FALSE(fs::exists(ini));
  ApplySettingsBackup(ini.string(), SettingsBackupAction::MoveAside);
  EXPECT_FALSE(fs::exists(t.path / "volmira.ini.bak"));
  // A backup of an earlier close is kept when there is no settings file to replace it.
  WriteAll(t.path / "volmira.ini.bak", "old");
  // The existence check comes before the copy, so a missing settings file cannot replace the old
  // backup with an empty one.
  ApplySettingsBackup(ini.string(), SettingsBackupAction::MoveAside);
  EXPECT_EQ(ReadAll(t.path / "volmira.ini.bak"), "old");
}

TEST(Startup, TextEditorFallsBackToDesktopHandler) {
  EXPECT_EQ(ChooseTextEditor(""), "xdg-open");
  // A Windows path left in the settings gives the desktop handler, just as an empty entry does.
  EXPECT_EQ(ChooseTextEditor("C:\\Program Files\\EmEditor\\emeditor.exe"), "xdg-open");
  EXPECT_EQ(ChooseTextEditor("/bin/sh"), "/bin/sh");
}
