// The window in front as the window manager says it, on an X server with openbox
// (foreground_testprog.cpp sets the scene up and checks each activation).
#include <gtest/gtest.h>

#include <string>

#include "tools/testing/virtual_screen.h"

namespace {

TEST(ForegroundOnTheScreen, TheWindowInFrontFollowsEachActivationWhileNoEventLoopRuns) {
  volmira::testing::ExpectPassesOnAScreen(std::string(VOLMIRA_TEST_BIN_DIR) + "/foreground_testprog", "volmira_foreground_");
}

}  // namespace
