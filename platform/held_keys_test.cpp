// The held key and button as the X server tells them, on an X server with openbox
// (held_keys_testprog.cpp makes the steps and checks each).
#include <gtest/gtest.h>

#include <string>

#include "tools/testing/virtual_screen.h"

namespace {

TEST(HeldKeysOnTheScreen, SpaceAndTheLeftButtonAreSeenAsAnotherClientPressesThemWhileNoEventLoopRuns) {
  volmira::testing::ExpectPassesOnAScreen(std::string(VOLMIRA_TEST_BIN_DIR) + "/held_keys_testprog", "volmira_held_keys_");
}

}  // namespace
