// How much memory the machine can still give this process: the kernel's estimate of what can
// be allocated without swapping (MemAvailable), within the limit of the process's control
// group where it has one.
#pragma once

#include <cstdint>

namespace platform {

uint64_t AvailableMemoryBytes();

}  // namespace platform
