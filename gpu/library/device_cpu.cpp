// The CPU backend of the device interface: the tests' stand-in for a CUDA device. Device memory
// is host memory, a launch runs the grid's blocks on worker threads, and the device exists only
// when the environment asks for it (VOLMIRA_FAKE_GPU=1), with the free memory it is given
// (VOLMIRA_FAKE_GPU_FREE_MIB, default 4096). An allocation larger than that free memory fails as
// it would on a device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "gpu/device.h"

namespace volmira_gpu {
namespace {

long long EnvMiB(const char* name, long long fallback) {
  const char* s = std::getenv(name);
  if (!s || !*s) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  return (end && *end == 0 && v >= 0) ? v : fallback;
}

bool Present() {
  const char* s = std::getenv("VOLMIRA_FAKE_GPU");
  return s && std::strcmp(s, "1") == 0;
}

long long FreeMiB() { return EnvMiB("VOLMIRA_FAKE_GPU_FREE_MIB", 4096); }

}  // namespace

struct DevTimer {
  std::chrono::steady_clock::time_point start;
};

int DevCount() { return Present() ? 1 : 0; }

DevStatus DevMemInfo(size_t* freeBytes, size_t* totalBytes) {
  if (!Present()) return DevStatus::noDevice;
  long long f = FreeMiB();
  long long t = std::max(f, EnvMiB("VOLMIRA_FAKE_GPU_TOTAL_MIB", 8192));
  *freeBytes = size_t(f) << 20;
  *totalBytes = size_t(t) << 20;
  return DevStatus::ok;
}

DevStatus DevMalloc(void** p, size_t bytes) {
  *p = nullptr;
  if (!Present()) return DevStatus::noDevice;
  if (bytes > (size_t(FreeMiB()) << 20)) return DevStatus::outOfMemory;
  *p = std::malloc(std::max<size_t>(bytes, 1));
  return *p ? DevStatus::ok : DevStatus::outOfMemory;
}

void DevFree(void* p) { std::free(p); }

DevStatus DevMemset(void* p, int value, size_t bytes) {
  if (bytes) std::memset(p, value, bytes);
  return DevStatus::ok;
}

DevStatus DevCopyToDevice(void* dst, const void* src, size_t bytes) {
  if (bytes) std::memcpy(dst, src, bytes);
  return DevStatus::ok;
}

DevStatus DevCopyToHost(void* dst, const void* src, size_t bytes) {
  if (bytes) std::memcpy(dst, src, bytes);
  return DevStatus::ok;
}

DevStatus DevSynchronize() { return Present() ? DevStatus::ok : DevStatus::noDevice; }

DevStatus DevReset() { return Present() ? DevStatus::ok : DevStatus::noDevice; }

DevStatus DevTimerStart(DevTimer** t) {
  *t = new DevTimer{std::chrono::steady_clock::now()};
  return DevStatus::ok;
}

DevStatus DevTimerStop(DevTimer* t, float* ms) {
  *ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t->start).count();
  delete t;
  return DevStatus::ok;
}

// Blocks are handed out in small runs from a shared counter, so that uneven blocks (a column
// walk that misses the image does nothing) spread over the workers.
void DevRunBlocks(uint64_t blocks, BlockRangeFn body, const void* context) {
  unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  uint64_t run = std::max<uint64_t>(1, blocks / (uint64_t(workers) * 16));
  if (workers == 1 || blocks <= run) {
    body(context, 0, blocks);
    return;
  }
  std::atomic<uint64_t> next{0};
  auto work = [&] {
    for (;;) {
      uint64_t first = next.fetch_add(run);
      if (first >= blocks) return;
      body(context, first, std::min(blocks, first + run));
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
}

}  // namespace volmira_gpu
