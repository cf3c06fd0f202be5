/*
 * Checks the core counts against small made-up topology trees and then against the machine itself.
 * The made-up trees are written under a test folder, passed to CountCores as its root, and removed
 * again. The last test compares the real counts with the scheduler's mask and with what lscpu
 * prints.
 */
#include "platform/cores.h"

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files_testing.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// A topology tree of processors 0..n-1 with the given (package, core) of each.
std::string MakeTopology(const std::vector<std::pair<int, int>>& cores) {
  std::string root = platform::TestSubfolder("cpu-topology");
  for (size_t i = 0; i < cores.size(); ++i) {
    std::string dir = root + "/cpu" + std::to_string(i) + "/topology";
    fs::create_directories(dir);
    std::ofstream(dir + "/physical_package_id") << cores[i].first << "\n";
    std::ofstream(dir + "/core_id") << cores[i].second << "\n";
  }
  return root;
}

TEST(CountCores, CountsDistinctPackageCorePairs) {
  // Each row's processors are numbered by position, so the pair at index i becomes cpu<i>; the
  // logical count expected is the length of the list.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cores;
    int physical;
  };
  std::vector<Case> cases = {
      {"8 cores, threads numbered pairwise",
       {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 3}, {0, 3},
        {0, 4}, {0, 4}, {0, 5}, {0, 5}, {0, 6}, {0, 6}, {0, 7}, {0, 7}}, 8},
      // Numbering that runs through the cores twice is still 8 cores, not 16.
      {"8 cores, numbering twice through",
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7},
        {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}}, 8},
      {"two packages with the same core ids", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 4},
      {"one processor", {{0, 0}}, 1},
  };
  for (const Case& c : cases) {
    std::string root = MakeTopology(c.cores);
    std::vector<int> all;
    for (size_t i = 0; i < c.cores.size(); ++i) all.push_back(static_cast<int>(i));
    platform::CoreCounts counts = platform::CountCores(all, root);
    EXPECT_EQ(counts.logical, static_cast<int>(c.cores.size())) << c.name;
    EXPECT_EQ(counts.physical, c.physical) << c.name;
    // Only the processors the process may use count.
    if (c.cores.size() > 2) {
      // Passing two processors of a larger tree shows that the count follows the list given, not
      // the folders present.
      EXPECT_EQ(platform::CountCores({0, 1}, root).logical, 2) << c.name;
    }
    fs::remove_all(root);
  }
}

TEST(CountCores, FallsBackToTheLogicalCountWithoutTopology) {
  std::string root = MakeTopology({{0, 0}, {0, 0}});
  // Both processors share core (0, 0), so a complete tree would give 1 physical core. With cpu1
  // gone the count must be the logical one, 2, which tells the fallback apart from a normal count.
  fs::remove_all(root + "/cpu1");
  platform::CoreCounts counts = platform::CountCores({0, 1}, root);
  EXPECT_EQ(counts.physical, 2);
  fs::remove_all(root);
}

TEST(CountCores, MatchesThisMachineAndLeavesTheAffinityAlone) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  platform::CoreCounts counts = platform::CountCores();
  cpu_set_t after;
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
  EXPECT_EQ(counts.logical, CPU_COUNT(&before));
  // lscpu reads the same topology independently: distinct (socket, core) of usable processors.
  std::optional<std::string> table = platform::RunAndRead({"lscpu", "-p=cpu,core,socket"});
  // The skip comes after the affinity checks, so those still run on a machine without lscpu.
  if (!table) GTEST_SKIP() << "no lscpu";
  std::set<std::pair<int, int>> cores;
  std::istringstream lines(*table);
  for (std::string line; std::getline(lines, line);) {
    int cpu = 0, core = 0, socket = 0;
    // Passes over lscpu's header lines, which start with '#', and rows without three numbers.
    if (line.empty() || line[0] == '#' ||
        std::sscanf(line.c_str(), "%d,%d,%d", &cpu, &core, &socket) != 3)
      continue;
    // lscpu also lists processors outside this process's mask; the bound keeps CPU_ISSET within
    // the set.
    if (cpu < CPU_SETSIZE && CPU_ISSET(cpu, &before)) cores.insert({socket, core});
  }
  EXPECT_EQ(counts.physical, static_cast<int>(cores.size()));
}

}  // namespace
