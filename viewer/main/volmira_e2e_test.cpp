// The built viewer as a process of its own: its folders and settings, its window in the
// session's window registry, and a clean end that writes [config] and clears AbnormalEnd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "platform/window_registry.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/virtual_screen.h"

namespace fs = std::filesystem;

namespace {

using volmira::testing::EndAndWait;
using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::VirtualScreen;
using volmira::testing::WaitFor;

struct ViewerRun {
  platform::ScopedTempFolder temp{"e2e"};
  fs::path root = temp.path();  // everything of this run
  fs::path programDir;   // where the program file is copied
  fs::path home;
  fs::path session;
  std::vector<std::string> env;
  void SetUp(const fs::path& programFolder) {
    programDir = programFolder;
    home = root / "home";
    session = root / "session";
    fs::create_directories(programDir);
    fs::create_directories(home);
    fs::create_directories(root / "config");
    fs::create_directories(session);
    fs::permissions(session, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", programDir / "volmira",
                  fs::copy_options::overwrite_existing);
    env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
           "VOLMIRA_SESSION_DIR=" + session.string(), "ASAN_OPTIONS=detect_leaks=0",
           "LANG=C.UTF-8"};
    // This process looks at the same session's window registry.
    setenv("VOLMIRA_SESSION_DIR", session.c_str(), 1);
    platform::ResetSessionFolder();
  }
  ~ViewerRun() {
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    std::error_code ec;
    fs::remove_all(root, ec);
    if (!programDir.empty() && programDir.string().rfind(root.string(), 0) != 0)
      fs::remove_all(programDir, ec);
  }
};

// Runs the viewer until its first tick, checks its window, ends it, checks its settings.
void RunViewer(ViewerRun& run, const fs::path& expectedDataFolder, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = run.env;
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const fs::path ini = expectedDataFolder / "volmira.ini";
  const pid_t pid = Spawn({(run.programDir / "volmira").string()}, env);
  ASSERT_GT(pid, 0);
  // The first tick marks the run in the settings file.
  const bool marked = WaitFor([&] { return ReadAll(ini).find("AbnormalEnd=1") != std::string::npos; }, 60);
  EXPECT_TRUE(marked) << ReadAll(ini);
  EXPECT_TRUE(fs::is_directory(expectedDataFolder / "capture"));
  EXPECT_TRUE(fs::is_directory(expectedDataFolder / "plug-in"));
  const auto window = platform::FindTopLevelWindow("volmira");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->processId, pid);

  EXPECT_EQ(EndAndWait(pid, 30), 0);
  EXPECT_EQ(platform::GetPrivateProfileString("config", "AbnormalEnd", "?", ini.string()), "0");
  EXPECT_EQ(platform::GetPrivateProfileString("config", "MipColorMode", "?", ini.string()), "1");
  EXPECT_NE(platform::GetPrivateProfileString("config", "RotBase", "", ini.string()), "");
  EXPECT_FALSE(platform::FindTopLevelWindow("volmira").has_value());  // gone with its process
}

// The viewer started on `screen` with the run's environment, waited for until its first tick
// marks the run in `ini`; its output goes to viewer.txt of the run.
pid_t StartOnScreen(const ViewerRun& run, const VirtualScreen& screen, const fs::path& ini) {
  std::vector<std::string> env = run.env;
  const std::vector<std::string> shown = screen.Environment();
  env.insert(env.end(), shown.begin(), shown.end());
  const pid_t pid = Spawn({(run.programDir / "volmira").string()}, env, run.root / "viewer.txt");
  if (pid > 0) WaitFor([&] { return ReadAll(ini).find("AbnormalEnd=1") != std::string::npos; }, 60);
  return pid;
}

}  // namespace

TEST(VolmiraProcess, WritableProgramFolderIsTheDataFolder) {
  ViewerRun run;
  run.SetUp(run.root / "program");
  RunViewer(run, run.programDir, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_FALSE(fs::exists(run.programDir / "check.$$$"));
  EXPECT_FALSE(fs::exists(run.home / "Documents" / "Zembrik"));
}

TEST(VolmiraProcess, InstalledProgramKeepsItsDataUnderDocuments) {
  // The program one folder down in a folder of the test's own: the data browser searches from
  // the folder above the program folder, and /opt is not the test's.
  const fs::path opt = "/opt/volmira_e2e_" + std::to_string(getpid());
  std::error_code ec;
  fs::create_directories(opt / "program", ec);
  if (ec) GTEST_SKIP() << "cannot make a program folder under /opt";
  struct Removed {
    fs::path folder;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removed{opt};
  ViewerRun run;
  run.SetUp(opt / "program");
  RunViewer(run, run.home / "Documents" / "Zembrik" / "volmira", {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_FALSE(fs::exists(run.programDir / "volmira.ini"));
  EXPECT_FALSE(fs::exists(run.programDir / "check.$$$"));
}

TEST(VolmiraProcess, RunsUnderXvfb) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  ViewerRun run;
  run.SetUp(run.root / "program");
  // Xvfb picks a free display itself and writes its number to the pipe.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const char* xargs[] = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp", nullptr};
  pid_t xvfb = -1;
  const int spawned = posix_spawn(&xvfb, xargs[0], &actions, nullptr, const_cast<char**>(xargs), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  ASSERT_EQ(spawned, 0);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;
  RunViewer(run, run.programDir, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
}

// Under a window manager that frames the main window, start and close five times: after the
// first close every window's saved placement stays as it was.
TEST(VolmiraProcess, StartsAndClosesUnderAWindowManagerKeepEveryPlacement) {
  if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
    GTEST_SKIP() << "missing " << missing << " (tools/install-deps.sh installs them)";
  ViewerRun run;
  run.SetUp(run.root / "program");
  VirtualScreen screen;
  std::string error;
  ASSERT_TRUE(screen.Start(run.root / "screen", &error)) << error;
  // Every panel that saves a placement is up: options, preferences, mask, the tracer and the
  // browser with its records window.
  const fs::path ini = run.programDir / "volmira.ini";
  std::ofstream(ini, std::ios::binary)
      << "[config]\r\nOpt=1\r\nPrf=1\r\nMask=1\r\nTraceMode=1\r\nTrace=1\r\nLedData=1\r\n"
         "[Filer]\r\nRec=1\r\n";
  const std::string section = "(0,0)-(1920,1200)";
  const char* keys[] = {"Dlg", "Filer", "Opt", "Prf", "Mask", "SegInfo", "Trc", "Trk", "Rec"};
  std::vector<std::vector<std::string>> rounds;
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = StartOnScreen(run, screen, ini);
    ASSERT_GT(pid, 0);
    ASSERT_NE(ReadAll(ini).find("AbnormalEnd=1"), std::string::npos) << ReadAll(run.root / "viewer.txt");
    // Shown and framed by the window manager, and where it stays: the same place and size
    // twice running.
    std::optional<volmira::testing::ScreenArea> shown;
    ASSERT_TRUE(WaitFor([&] {
      const auto now = screen.FindClientArea("volmira");
      const bool same = now && shown && now->x == shown->x && now->y == shown->y &&
                        now->width == shown->width && now->height == shown->height;
      shown = now;
      return same && screen.Framed("volmira");
    }, 30)) << ReadAll(run.root / "viewer.txt");
    ASSERT_EQ(EndAndWait(pid, 30), 0) << ReadAll(run.root / "viewer.txt");
    std::vector<std::string> values;
    for (const char* key : keys)
      values.push_back(platform::GetPrivateProfileString(section, key, "(none)", ini.string()));
    rounds.push_back(values);
  }
  for (size_t k = 0; k < std::size(keys); ++k) {
    EXPECT_NE(rounds[0][k], "(none)") << keys[k];
    for (int round = 1; round < 5; ++round)
      EXPECT_EQ(rounds[size_t(round)][k], rounds[0][k]) << keys[k] << " after start " << round + 1;
  }
  // The main window is whole on the screen: its frame's corner and its client area's size.
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(rounds[0][0].c_str(), "%d %d %d %d", &left, &top, &width, &height), 4);
  EXPECT_EQ(width, 866);
  EXPECT_EQ(height, 1106);
  EXPECT_GE(top, 0);
  EXPECT_LE(top + height, 1200);
}

TEST(VolmiraProcess, FilesOfTheUsersInTheProgramFolderKeepContentAndMode) {
  ViewerRun run;
  run.SetUp(run.root / "program");
  std::ofstream(run.programDir / "check.$$$", std::ios::binary) << "the user's own";
  std::ofstream(run.programDir / "volmira.ini", std::ios::binary) << "[Option]\r\nLanguageJa=0\r\n";
  fs::permissions(run.programDir / "volmira.ini", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  RunViewer(run, run.programDir, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(ReadAll(run.programDir / "check.$$$"), "the user's own");
  EXPECT_EQ(fs::status(run.programDir / "volmira.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(VolmiraProcess, UnwritableSettingsAreSaidOnceAndTheViewerGoesOn) {
  ViewerRun run;
  run.SetUp(run.root / "program");
  if (geteuid() != 0) {
    // A read-only program folder sends the data under Documents, which is read-only too.
    const fs::path data = run.home / "Documents" / "Zembrik" / "volmira";
    fs::create_directories(data / "capture");
    fs::create_directories(data / "plug-in");
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    fs::permissions(run.programDir, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
  } else {
    fs::create_directory(run.programDir / "volmira.ini");  // root writes anywhere: the file's place is taken
  }
  const fs::path errors = run.root / "stderr.txt";
  std::vector<std::string> env = run.env;
  env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "VOLMIRA_MESSAGE_BOX_ANSWER=1"});
  const pid_t pid = Spawn({(run.programDir / "volmira").string()}, env, errors.string());
  ASSERT_GT(pid, 0);
  const std::string said = "The settings file cannot be written";
  EXPECT_TRUE(WaitFor([&] { return ReadAll(errors).find(said) != std::string::npos; }, 60))
      << ReadAll(errors);
  // Still running: the first write (the language, at start) may fail before the window is up.
  EXPECT_TRUE(WaitFor([] { return platform::FindTopLevelWindow("volmira").has_value(); }, 60));
  EXPECT_EQ(EndAndWait(pid, 30), 0);  // closing writes every setting: all fail, none said
  const std::string text = ReadAll(errors);
  size_t count = 0;
  for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
  fs::permissions(run.programDir, fs::perms::owner_all, fs::perm_options::replace);
  std::error_code ec;
  fs::permissions(run.home / "Documents" / "Zembrik" / "volmira", fs::perms::owner_all,
                  fs::perm_options::replace, ec);
}

// The data browser's Folder lamp, a folder typed whole into the picker and Enter, as a user
// does it: that folder becomes the data folder (the history keeps it newest), also when it
// lies above the folder the picker opened in.
TEST(VolmiraProcess, AFolderTypedIntoThePickerIsTheOneChosen) {
  if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
    GTEST_SKIP() << "missing " << missing << " (tools/install-deps.sh installs them)";
  ViewerRun run;
  run.SetUp(run.root / "program");
  VirtualScreen screen;
  std::string error;
  ASSERT_TRUE(screen.Start(run.root / "screen", &error)) << error;
  const fs::path chosen = run.root / "d" / "a" / "b" / "c", start = chosen / "acq";
  fs::create_directories(start);
  fs::create_directories(chosen / "s");
  const fs::path ini = run.programDir / "volmira.ini";
  std::ofstream(ini, std::ios::binary) << "[config]\r\nLedData=1\r\n[Option]\r\nLanguageJa=0\r\n[Filer]\r\nCmbDataDir="
                                       << start.string() << "\r\n";
  const pid_t pid = StartOnScreen(run, screen, ini);
  ASSERT_GT(pid, 0);
  ASSERT_NE(ReadAll(ini).find("AbnormalEnd=1"), std::string::npos) << ReadAll(run.root / "viewer.txt");
  std::optional<volmira::testing::ScreenArea> browser;
  ASSERT_TRUE(WaitFor([&] { return (browser = screen.FindClientArea("Data")).has_value(); }, 30));
  // The Folder lamp, at the browser's top left; the picker may take a click late.
  ASSERT_TRUE(volmira::testing::RepeatUntil(
      [&] { return screen.Click(browser->x + 32, browser->y + 17); },
      [&] { return screen.FindWindow("Folder selector").has_value(); }, 5000));
  // Typed at a hand's pace: the picker walks into each folder as its name is finished.
  ASSERT_TRUE(screen.Xdotool({"type", "--delay", "40", chosen.string()}));
  ASSERT_TRUE(screen.Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return !screen.FindWindow("Folder selector").has_value(); }, 30));
  ASSERT_EQ(EndAndWait(pid, 30), 0) << ReadAll(run.root / "viewer.txt");
  const std::string history = ReadAll(run.programDir / "dir_list.txt");
  std::string last = history.substr(0, history.find_last_not_of("\r\n") + 1);
  last = last.substr(last.find_last_of('\n') + 1);
  EXPECT_EQ(last, chosen.string()) << history;
}
