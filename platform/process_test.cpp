/*
 * Runs small system programs as real children and checks what the parent gets back: output, exit
 * status, a refused start, a time limit and the error file. Children are reaped through the wait
 * functions, so the tests leave no zombies.
 */
#include "platform/process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "platform/files_testing.h"
#include "tools/testing/wait_until.h"

namespace {

TEST(Process, StartsFromAnArgumentVectorWithoutAShell) {
  // A shell would expand the variable and run the second command.
  std::optional<std::string> out = platform::RunAndRead({"echo", "$HOME; rm -rf x", "*"});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "$HOME; rm -rf x *\n");
}

TEST(Process, MissingProgramDoesNotStart) {
  // Three ways to fail before spawning: a path that is not there, a name not on PATH, and an empty
  // vector.
  EXPECT_FALSE(platform::StartProcess({"/nonexistent/program"}));
  EXPECT_FALSE(platform::StartProcess({"no-such-program-volmira"}));
  EXPECT_FALSE(platform::StartProcess({}));
  EXPECT_EQ(platform::FindProgram("no-such-program-volmira"), "");
}

TEST(Process, ReportsTheExitStatus) {
  auto pid = platform::StartProcess({"sh", "-c", "exit 3"});
  ASSERT_TRUE(pid);
  EXPECT_EQ(platform::WaitProcess(*pid), 3);
}

TEST(Process, TimedWaitEndsAHungChild) {
  auto quick = platform::StartProcess({"sh", "-c", "exit 4"});
  ASSERT_TRUE(quick);
  EXPECT_EQ(platform::WaitProcessFor(*quick, volmira::testing::kStateDeadlineMs), 4);
  auto hung = platform::StartProcess({"sleep", "30"});
  ASSERT_TRUE(hung);
  // 100 ms against a sleep of 30 s, so the limit is what ends the wait.
  EXPECT_EQ(platform::WaitProcessFor(*hung, 100), platform::kProcessTimedOut);
  // Signal 0 merely probes for the process. A zombie would still be found, so failure here shows
  // the child was reaped as well.
  EXPECT_NE(kill(*hung, 0), 0);  // killed and reaped
}

TEST(Process, StandardErrorGoesToTheNamedFile) {
  platform::ScopedTempFolder folder("process");
  const std::string errors = folder.path() + "/errors.txt";
  // Longer than "refused\n", so leftovers would show if the file were overwritten without being
  // emptied.
  platform::WriteTestFile(errors, std::string("an older run's text that is longer"));
  auto pid = platform::StartProcess({"sh", "-c", "echo refused >&2; echo said; exit 1"}, {}, errors);
  ASSERT_TRUE(pid);
  EXPECT_EQ(platform::WaitProcess(*pid), 1);
  EXPECT_EQ(platform::ReadTestFile(errors), "refused\n");  // emptied first; the output is not in it
  // A file that cannot be made: the program is not started.
  EXPECT_FALSE(platform::StartProcess({"true"}, {}, folder.path() + "/none/errors.txt"));
}

}  // namespace
