// The device interface under the library's exports: allocation, fills, copies, timing,
// synchronisation and kernel launches. Two backends implement it: library/device_cuda.cu over
// the CUDA runtime, and library/device_cpu.cpp, where device memory is host memory and a launch
// is a loop over the grid on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/kernels.h"

namespace volmira_gpu {

enum class DevStatus { ok, noDevice, outOfMemory, failed };

struct Dim {
  uint32_t x, y, z;
};

int DevCount();
DevStatus DevMemInfo(size_t* freeBytes, size_t* totalBytes);
DevStatus DevMalloc(void** p, size_t bytes);
void DevFree(void* p);
DevStatus DevMemset(void* p, int value, size_t bytes);
DevStatus DevCopyToDevice(void* dst, const void* src, size_t bytes);
DevStatus DevCopyToHost(void* dst, const void* src, size_t bytes);
DevStatus DevSynchronize();
DevStatus DevReset();

// Milliseconds between two points of the device's work (events on CUDA).
struct DevTimer;
DevStatus DevTimerStart(DevTimer** t);
DevStatus DevTimerStop(DevTimer* t, float* ms);  // also destroys the timer

#if defined(__CUDACC__)

// Every launch has at most 1024 threads a block; the bound keeps each kernel within the
// registers that allows on every architecture.
template <class Kernel>
__global__ void __launch_bounds__(1024) KernelEntry(Kernel k) {
  k(Index3{blockIdx.x, blockIdx.y, blockIdx.z}, Index3{threadIdx.x, threadIdx.y, threadIdx.z});
}

DevStatus DevLastLaunchStatus();

template <class Kernel>
DevStatus DevLaunch(const Kernel& k, Dim grid, Dim block) {
  if (grid.x == 0 || grid.y == 0 || grid.z == 0) return DevStatus::ok;
  KernelEntry<<<dim3(grid.x, grid.y, grid.z), dim3(block.x, block.y, block.z)>>>(k);
  return DevLastLaunchStatus();
}

#else

// Runs body(first, last) over block ranges [first, last) of 0..blocks on the worker threads.
using BlockRangeFn = void (*)(const void* context, uint64_t first, uint64_t last);
void DevRunBlocks(uint64_t blocks, BlockRangeFn body, const void* context);

template <class Kernel>
DevStatus DevLaunch(const Kernel& k, Dim grid, Dim block) {
  struct Context {
    const Kernel* k;
    Dim grid, block;
  } ctx{&k, grid, block};
  uint64_t blocks = uint64_t(grid.x) * grid.y * grid.z;
  if (blocks == 0) return DevStatus::ok;
  DevRunBlocks(
      blocks,
      [](const void* c, uint64_t first, uint64_t last) {
        const Context& x = *static_cast<const Context*>(c);
        for (uint64_t i = first; i < last; ++i) {
          Index3 b{uint32_t(i % x.grid.x), uint32_t((i / x.grid.x) % x.grid.y),
                   uint32_t(i / (uint64_t(x.grid.x) * x.grid.y))};
          for (uint32_t tz = 0; tz < x.block.z; ++tz)
            for (uint32_t ty = 0; ty < x.block.y; ++ty)
              for (uint32_t tx = 0; tx < x.block.x; ++tx) (*x.k)(b, Index3{tx, ty, tz});
        }
      },
      &ctx);
  return DevStatus::ok;
}

#endif

}  // namespace volmira_gpu
