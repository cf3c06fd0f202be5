// The process's memory: how much the machine can still give it, and advice for large buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The kernel's estimate of what can be allocated without swapping (MemAvailable), within the
// limit of the process's control group where it has one.
uint64_t AvailableMemoryBytes();

// Asks for large pages under a freshly allocated buffer of `bytes`, before it is first
// written. A volume of a gigabyte otherwise takes a quarter of a million page faults when it
// is read in, which costs more than the read on some machines. Buffers below a few large
// pages, and systems without the advice, are left as they are.
void AdviseLargePages(void* buffer, size_t bytes);

}  // namespace platform
