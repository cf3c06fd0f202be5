// Logical processors and physical cores from Linux's topology, for the processors this
// process may run on. Nothing here binds or moves any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct CoreCounts {
  int logical = 1;   // processors in the process's affinity mask
  int physical = 1;  // distinct (package, core) pairs among them
};

CoreCounts CountCores();
// The same for the given processors over a topology tree laid out as
// <root>/cpu<N>/topology/{physical_package_id,core_id}; where a processor's topology cannot be
// read, the physical count falls back to the logical count.
CoreCounts CountCores(const std::vector<int>& processors, const std::string& root);
// The processors of the calling thread's affinity mask.
std::vector<int> AffinityProcessors();

}  // namespace platform
