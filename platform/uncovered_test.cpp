// What a closed window covered shows again before the program goes on, on an X server with
// openbox and no compositing manager (uncovered_testprog.cpp sets each scene up).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tools/testing/virtual_screen.h"

namespace {

using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::TestFolder;
using volmira::testing::VirtualScreen;
using volmira::testing::WaitForExit;

const std::string kUncoveredProgram = std::string(VOLMIRA_TEST_BIN_DIR) + "/uncovered_testprog";

TEST(UncoveredOnTheScreen, WhatAClosedWindowCoveredShowsBeforeTheProgramGoesOn) {
  if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
    GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
  const std::filesystem::path root = TestFolder("volmira_uncovered_");
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "runtime");
  chmod((root / "runtime").c_str(), 0700);
  VirtualScreen screen;
  std::string error;
  ASSERT_TRUE(screen.Start(root / "screen", &error)) << error;
  // A message box answered, a modal dialog ended, a panel of the program hidden, a combo box's
  // list closed by a choice, a tip taken away by a press: each over the panel.
  for (const char* cover : {"box", "dialog", "panel", "popup", "tip"}) {
    std::vector<std::string> env = screen.Environment();
    env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    env.push_back("VOLMIRA_SESSION_DIR=" + (root / cover).string());
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the desktop's libraries keep theirs to the end
    const std::filesystem::path log = root / (std::string(cover) + ".log");
    const pid_t pid = Spawn({kUncoveredProgram, cover}, env, log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 120), 0) << cover << ": " << ReadAll(log);
  }
  screen.Stop();
  std::filesystem::remove_all(root);
}

}  // namespace
