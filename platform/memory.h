// The process's memory: how much the machine can still give it, and advice for large buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The kernel's estimate of what can be allocated without swapping (MemAvailable), within the
// limit of the process's control group where it has one.
uint64_t AvailableMemoryBytes();

// Asks for large pages under a freshly allocated buffer of `bytes`, before it is first
// written. A volume of a gigabyte otherwise takes a quarter of a million page faults when it
// is read in, which costs more than the read on some machines. Buffers below a few large
// pages, and systems without the advice, are left as they are.
void AdviseLargePages(void* buffer, size_t bytes);

// A buffer of `bytes` that reads as zeros, freed with std::free; null when there is no room.
// `scattered`: the buffer is read and written all over, as a projection's image is, and lies
// on large pages where the system gives them: each 4 KB page takes an entry of the processor's
// address cache, and an image of a few megabytes met along slanted lines wants more entries
// than it has. Such a buffer is rounded up to whole large pages, which are made, zeroed, where
// it is first touched.
void* AllocateZeroed(size_t bytes, bool scattered);

// Makes `bytes` of a buffer from the allocator read as zeros without writing them: the whole
// pages inside it go back to the system, which maps zero pages there again when they are
// next touched (reading maps the shared zero page, so an array that is only read costs no
// memory), and the bytes at either end are cleared. A fresh buffer is untouched by this, a
// used one gives its memory back. Small buffers, and systems without the advice, are cleared.
void ZeroPages(void* buffer, size_t bytes);

// Which pages of a buffer from the allocator may hold bytes other than zero: one entry for
// each page of the system's size that `bytes` from `buffer` reach into, from the page holding
// `buffer`; false where the page has never been written since the system gave it (or since
// ZeroPages gave it back), so that it reads as zeros, true where it has a page in memory or in
// swap. Reading a buffer only where this says true leaves the rest without pages. All true
// where the system does not tell.
std::vector<bool> WrittenPages(const void* buffer, size_t bytes);
// The system's page size.
size_t PageBytes();

}  // namespace platform
