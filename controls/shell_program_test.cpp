/*
 * Checks how programs are started, how parameter texts are taken apart, and that counting the
 * processor cores leaves the thread's affinity alone. The starting tests use a real program and
 * look for the file it creates, while the splitting tests call the two parsing functions directly.
 */
#include "controls/shell_program.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "controls/core_count.h"
#include "platform/files_testing.h"
#include "tools/testing/wait_until.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

TEST(RunShellProgram, MissingProgramReturnsFalse) {
  EXPECT_FALSE(RunShellProgram("/nonexistent/volmira", "link_pos_l"));
  EXPECT_FALSE(RunShellProgram("", ""));
  // The switches and the empty quotes leave an empty folder name, which is refused before the
  // desktop is asked.
  EXPECT_FALSE(RunShellProgram("explorer", "/n,/e,\"\""));  // no folder to open
  EXPECT_FALSE(RunShellProgram("Explorer.exe", "/n,/e,\"/nonexistent/volmira\""));
}

TEST(RunShellProgram, StartsFromAnArgumentVector) {
  platform::ScopedTempFolder temp("shell");
  const std::string root = temp.path();
  // A shell would run the second command; here it is only a file name.
  const std::string target = root + "/a b; touch injected";
  // The quotes keep the blanks and the semicolon within one argument, so touch creates a single
  // file of that name.
  ASSERT_TRUE(RunShellProgram("/usr/bin/touch", "\"" + target + "\""));
  // The process is detached and may still be running when the call returns, hence the wait.
  EXPECT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(target); }));
  EXPECT_FALSE(fs::exists(root + "/injected"));
  EXPECT_FALSE(fs::exists("injected"));
}

TEST(RunShellProgram, ParameterSplittingAndExplorerFolders) {
  EXPECT_EQ(SplitParameters("link_pos_l"), std::vector<std::string>{"link_pos_l"});
  // Leading blanks add no argument, but the empty pair of quotes adds an empty one.
  EXPECT_EQ(SplitParameters("  a \"b c\" \"\" d"), (std::vector<std::string>{"a", "b c", "", "d"}));
  EXPECT_EQ(SplitParameters(""), std::vector<std::string>{});
  struct Case {
    const char* parameters;
    const char* folder;
  } cases[] = {
      {"/data/x", "/data/x"},
      {"\"/data/a b\"", "/data/a b"},
      {"/n,/e,\"/data/a b\"", "/data/a b"},
      {"/N,/E,/n,/e,\"/data/c\"", "/data/c"},  // the switches are added again
      {"/n,/e,\"\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExplorerFolder(c.parameters), c.folder) << c.parameters;
}

TEST(CountPhysicalCores, LogicalAndPhysicalWithTheAffinityUnchanged) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int physical = 0;
  const int logical = CountPhysicalCores(physical);
  // The logical count is that of the processors this thread may use, not of all in the machine.
  EXPECT_EQ(logical, CPU_COUNT(&before));
  EXPECT_GE(physical, 1);
  EXPECT_LE(physical, logical);
  cpu_set_t after;
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
  // A thread started afterwards may run on every processor, as before.
  std::thread([&] {
    // On Linux a new thread inherits the mask of its creator, so a mask left narrowed would show
    // here.
    cpu_set_t inherited;
    CPU_ZERO(&inherited);
    ASSERT_EQ(sched_getaffinity(0, sizeof inherited, &inherited), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &inherited));
  }).join();
}

}  // namespace
}  // namespace volmira
