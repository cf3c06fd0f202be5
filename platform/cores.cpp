/*
 * Reads the affinity mask, looks up the package and core id of each processor in it under the
 * topology root, and counts the distinct pairs.
 */
#include "platform/cores.h"

#include <sched.h>

#include <fstream>
#include <set>
#include <utility>

namespace platform {
namespace {

bool ReadNumber(const std::string& path, long& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

}  // namespace

std::vector<int> AffinityProcessors() {
  std::vector<int> processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  // An empty list stands for failure; CountCores then returns its defaults, 1 and 1.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) processors.push_back(i);
  return processors;
}

CoreCounts CountCores(const std::vector<int>& processors, const std::string& root) {
  CoreCounts counts;
  if (processors.empty()) return counts;
  counts.logical = static_cast<int>(processors.size());
  // Core ids can repeat from one package to the next, so the key is the pair.
  std::set<std::pair<long, long>> cores;
  for (int cpu : processors) {
    std::string topology = root + "/cpu" + std::to_string(cpu) + "/topology/";
    long package = 0, core = 0;
    if (!ReadNumber(topology + "physical_package_id", package) ||
        !ReadNumber(topology + "core_id", core)) {
      // One unreadable processor gives up the whole count, pairs already found included.
      counts.physical = counts.logical;
      return counts;
    }
    cores.insert({package, core});
  }
  counts.physical = static_cast<int>(cores.size());
  return counts;
}

CoreCounts CountCores() {
  return CountCores(AffinityProcessors(), "/sys/devices/system/cpu");
}

}  // namespace platform
