#include "platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {
namespace {

constexpr size_t kLargePage = size_t(2) << 20;

// "MemAvailable:   12345 kB" of /proc/meminfo, in bytes; 0 when it is not there.
uint64_t MemInfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  uint64_t value = 0;
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") return value * 1024;
  return 0;
}

// The room left under a cgroup v2 memory limit; UINT64_MAX without one.
uint64_t CgroupRoom() {
  std::ifstream maxFile("/sys/fs/cgroup/memory.max"), currentFile("/sys/fs/cgroup/memory.current");
  std::string max;
  uint64_t current = 0;
  if (!(maxFile >> max) || max == "max" || !(currentFile >> current)) return UINT64_MAX;
  const uint64_t limit = std::strtoull(max.c_str(), nullptr, 10);
  return limit > current ? limit - current : 0;
}

// The advice for the whole large pages inside the buffer: it must not reach a neighbour's
// memory. Only advice: without it the pages stay small.
void AdviseWholeLargePages(void* buffer, size_t bytes) {
  const uintptr_t start = (uintptr_t(buffer) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (uintptr_t(buffer) + bytes) & ~(kLargePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

uint64_t AvailableMemoryBytes() {
  uint64_t available = MemInfoAvailable();
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    available = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
  }
  return std::min(available, CgroupRoom());
}

void AdviseLargePages(void* buffer, size_t bytes) {
  if (buffer && bytes >= 4 * kLargePage) AdviseWholeLargePages(buffer, bytes);
}

void* AllocateZeroed(size_t bytes, bool scattered) {
  // Below half a large page the rounding would cost more memory than the pages save.
  if (!scattered || bytes < kLargePage / 2) {
    void* buffer = std::malloc(std::max<size_t>(bytes, 1));
    ZeroPages(buffer, bytes);
    return buffer;
  }
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* buffer = nullptr;
  if (::posix_memalign(&buffer, kLargePage, rounded) != 0) return nullptr;
  ZeroPages(buffer, rounded);
  AdviseWholeLargePages(buffer, rounded);
  return buffer;
}

size_t PageBytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? size_t(page) : 4096;
}

void ZeroPages(void* buffer, size_t bytes) {
  if (!buffer || bytes == 0) return;
  const uintptr_t page = PageBytes();
  const uintptr_t begin = uintptr_t(buffer), end = begin + bytes;
  const uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
  // Below a few pages the advice costs more than the clearing. Allocator memory is private
  // and anonymous, where the advice is defined to leave zero-filled pages; only pages wholly
  // inside the buffer are given, so no neighbour's bytes are touched.
  if (last <= first || last - first < 16 * page ||
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(buffer, 0, bytes);
    return;
  }
  std::memset(buffer, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

std::vector<bool> WrittenPages(const void* buffer, size_t bytes) {
  if (!buffer || bytes == 0) return {};
  const uintptr_t page = PageBytes();
  const uintptr_t first = uintptr_t(buffer) / page, last = (uintptr_t(buffer) + bytes - 1) / page;
  std::vector<bool> written(last - first + 1, true);
  // The process's page map: a word a page, bit 63 a page in memory, bit 62 one in swap. An
  // anonymous page with neither has not been made: it reads as zeros.
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return written;
  std::vector<uint64_t> entries(4096);
  for (uintptr_t at = first; at <= last;) {
    const size_t n = std::min<uintptr_t>(entries.size(), last - at + 1);
    const ssize_t got = ::pread(fd, entries.data(), n * sizeof(uint64_t), off_t(at * sizeof(uint64_t)));
    if (got != ssize_t(n * sizeof(uint64_t))) break;  // the rest stays true
    for (size_t i = 0; i < n; ++i) written[at - first + i] = (entries[i] >> 62) != 0;
    at += n;
  }
  ::close(fd);
  return written;
}

}  // namespace platform
