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

// Makes `bytes` of a buffer from the allocator read as zeros without writing them: the whole
// pages inside it go back to the system, which maps zero pages there again when they are
// next touched (reading maps the shared zero page, so an array that is only read costs no
// memory), and the bytes at either end are cleared. A fresh buffer is untouched by this, a
// used one gives its memory back. Small buffers, and systems without the advice, are cleared.
void ZeroPages(void* buffer, size_t bytes);

}  // namespace platform
