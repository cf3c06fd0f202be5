// The sizes of the worker pools: logical processors and physical cores of the processors
// this process may run on, from Linux's topology. The caller's thread affinity is left as it
// was.
#pragma once

namespace volmira {

// The number of logical processors (the worker count); `physicalCores` gets the number of
// distinct physical cores among them (the logical count where the topology is unknown).
int CountPhysicalCores(int& physicalCores);

}  // namespace volmira
