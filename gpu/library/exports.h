// The thirteen exports over the device interface. Included once by exports_cuda.cu (the CUDA
// library) and once by exports_cpu.cpp (the CPU-backed library), so both run the same code.
//
// The device side is module-wide, as the viewer expects; a mutex keeps two callers from
// tearing it, although the viewer calls from one thread at a time.
#pragma once

#include <mutex>

#include "gpu/device.h"
#include "gpu/resident_slices.h"
#include "gpu/volmira_gpu.h"

namespace volmira_gpu {
namespace {

// Everything the exports keep between calls. The sizes are those of the last set-up, and offsets
// and byte counts are worked out from them. ready may be true with resident at 0, in which case
// volume stays null.
struct DeviceSide {
  RENDER* block = nullptr;
  GpuVoxel* volume = nullptr;
  uint16_t* trim = nullptr;
  uint16_t* image = nullptr;
  uint16_t* source = nullptr;
  uint16_t* surface = nullptr;
  PixelKey* keys = nullptr;
  uint16_t* smoothed = nullptr;
  float* depthGain = nullptr;
  float* diffGain = nullptr;
  int width = 0, height = 0, depth = 0, N = 0, resident = 0;
  bool ready = false;
};

DeviceSide g;
// Taken once by an export and held to its end. The helpers above the exports rely on it and must
// not lock it themselves, because std::mutex is not recursive.
std::mutex gLock;

VolmiraGpuStatus ToStatus(DevStatus s) {
  switch (s) {
    case DevStatus::ok: return VOLMIRA_GPU_OK;
    case DevStatus::noDevice: return VOLMIRA_GPU_NO_DEVICE;
    case DevStatus::outOfMemory: return VOLMIRA_GPU_OUT_OF_MEMORY;
    default: return VOLMIRA_GPU_DEVICE_ERROR;
  }
}

// Returns from the enclosing function on failure, so nothing that still needs releasing may be
// held across it. The do-while makes it one statement, which lets it follow an unbraced if.
#define VOLMIRA_CHECK(expr)                         \
  do {                                              \
    DevStatus status_ = (expr);                     \
    if (status_ != DevStatus::ok) return ToStatus(status_); \
  } while (0)

// count is in elements, not bytes.
template <class T>
DevStatus Alloc(T** p, size_t count) {
  void* v = nullptr;
  DevStatus s = DevMalloc(&v, count * sizeof(T));
  *p = static_cast<T*>(v);
  return s;
}

// Takes the pointer by reference to null it, so a second release does not free the same memory
// again.
template <class T>
void Release(T*& p) {
  DevFree(p);
  p = nullptr;
}

// Also clears up after a set-up that stopped halfway. The sizes keep their old values, but with
// ready false Usable turns callers away before comparing them.
void ReleaseAll() {
  Release(g.block);
  Release(g.volume);
  Release(g.trim);
  Release(g.image);
  Release(g.source);
  Release(g.surface);
  Release(g.keys);
  Release(g.smoothed);
  Release(g.depthGain);
  Release(g.diffGain);
  g.ready = false;
  g.resident = 0;
}

// Widened before multiplying: N = 65535 gives 4294836225, which does not fit an int.
size_t Pixels() { return size_t(g.N) * size_t(g.N); }
size_t SliceWords() { return size_t(g.width) * size_t(g.height); }

// The calls after set-up need it done, for a block of the sizes it was done with.
VolmiraGpuStatus Usable(const RENDER* r) {
  if (!r) return VOLMIRA_GPU_BAD_ARGUMENT;
  if (!g.ready) return VOLMIRA_GPU_NOT_INITIALISED;
  // The kernels index by the sizes in the caller's block, while the buffers were allocated by
  // those in g; a mismatch would let them run past the end.
  if (r->width != g.width || r->height != g.height || r->depth != g.depth || r->mipSize != g.N)
    return VOLMIRA_GPU_BAD_ARGUMENT;
  return VOLMIRA_GPU_OK;
}

// Adds in 64 bits, since first + count could overflow an int. With 100 resident slices, first 90
// and count 10 pass, count 11 does not; a count of 0 is accepted.
bool RangeResident(int first, int count) {
  return first >= 0 && count >= 0 && int64_t(first) + int64_t(count) <= int64_t(g.resident);
}

VolmiraGpuStatus Upload(void* dst, const void* src, size_t bytes) {
  if (!src) return VOLMIRA_GPU_BAD_ARGUMENT;
  return ToStatus(DevCopyToDevice(dst, src, bytes));
}

// Returns at the first failure with g partly filled; CudaRenderInit1 then releases it. ready is
// set last, so no other export can use a partial set-up.
VolmiraGpuStatus InitSteps(RENDER* r) {
  if (DevCount() < 1) return VOLMIRA_GPU_NO_DEVICE;
  // Sources are 16-bit positions: no axis may pass 65535.
  auto sizeOk = [](int v) { return v >= 1 && v <= 65535; };
  if (!sizeOk(r->width) || !sizeOk(r->height) || !sizeOk(r->depth) || !sizeOk(r->mipSize) ||
      !r->surfaceMap || !r->depthGain || !r->diffGain)
    return VOLMIRA_GPU_BAD_ARGUMENT;
  // Must come before the allocations, because Pixels and SliceWords read these.
  g.width = r->width;
  g.height = r->height;
  g.depth = r->depth;
  g.N = r->mipSize;
  VOLMIRA_CHECK(Alloc(&g.block, 1));
  // This copy still has residentSlices at 0; RenderSteps sends a fresh block before its launches.
  VOLMIRA_CHECK(DevCopyToDevice(g.block, r, sizeof(RENDER)));
  VOLMIRA_CHECK(Alloc(&g.trim, Pixels()));
  VOLMIRA_CHECK(DevMemset(g.trim, 0, Pixels() * 2));
  VOLMIRA_CHECK(Alloc(&g.image, Pixels()));
  VOLMIRA_CHECK(DevMemset(g.image, 0, Pixels() * 2));
  VOLMIRA_CHECK(Alloc(&g.keys, Pixels()));
  VOLMIRA_CHECK(DevMemset(g.keys, 0, Pixels() * 8));
  VOLMIRA_CHECK(Alloc(&g.source, Pixels() * 3));
  VOLMIRA_CHECK(DevMemset(g.source, 0, Pixels() * 6));
  VOLMIRA_CHECK(Alloc(&g.surface, SliceWords()));
  VOLMIRA_CHECK(DevCopyToDevice(g.surface, r->surfaceMap, SliceWords() * 2));
  VOLMIRA_CHECK(Alloc(&g.smoothed, Pixels()));
  VOLMIRA_CHECK(DevMemset(g.smoothed, 0, Pixels() * 2));
  VOLMIRA_CHECK(Alloc(&g.depthGain, size_t(g.depth)));
  VOLMIRA_CHECK(DevCopyToDevice(g.depthGain, r->depthGain, size_t(g.depth) * 4));
  VOLMIRA_CHECK(Alloc(&g.diffGain, 256));
  VOLMIRA_CHECK(DevCopyToDevice(g.diffGain, r->diffGain, 1024));
  size_t freeBytes = 0, totalBytes = 0;
  // Asked after the other buffers are allocated, so that a device reporting live figures has
  // already deducted them and the volume is sized from what remains.
  VOLMIRA_CHECK(DevMemInfo(&freeBytes, &totalBytes));
  int resident = ResidentSliceCount(int64_t(freeBytes >> 20), g.width, g.height, g.depth);
  // Zero resident slices is not an error: the last slice then ends up below the first in
  // RenderSteps, and the kernels touch no voxel.
  if (resident > 0) VOLMIRA_CHECK(Alloc(&g.volume, SliceWords() * size_t(resident)));
  g.resident = resident;
  r->residentSlices = resident;
  g.ready = true;
  return VOLMIRA_GPU_OK;
}

// Launches the projection kernels the slice size and the viewing axis call for: small slices
// run all three, large ones only the kernel whose threads walk along the viewing axis.
VolmiraGpuStatus LaunchProjection(int viewAxis) {
  ProjectArgs a{g.block, g.volume, g.keys, g.surface, g.depthGain, g.diffGain};
  uint32_t w = uint32_t(g.width), h = uint32_t(g.height), d = uint32_t(g.depth);
  // The grids may overshoot, and surplus threads return at once: a width of 512 gives 17 blocks of
  // 32. The 16 and 64 split each column's walk among that many threads.
  Dim xyGrid{w / 32 + 1, h / 32 + 1, 16}, xyBlock{32, 32, 1};
  Dim xzGrid{w / 4 + 1, d / 5 + 1, 64}, xzBlock{4, 5, 1};
  Dim yzGrid{(h + 2) / 3, (d + 6) / 7, 1}, yzBlock{3, 7, 1};
  uint64_t slice = uint64_t(w) * h;
  bool xy, xz, yz;
  // Each kernel covers the whole slab and a key keeps its maximum, so running several gives the
  // same image as running one. A 512x512 slice (262144) runs all three, 800x600 (480000) runs xy
  // plus one other, 1000x1000 runs one.
  if (slice < 409600) {
    xy = xz = yz = true;
  } else if (slice < 1000000) {
    xy = true;
    yz = viewAxis == 1;
    xz = !yz;
  } else {
    // An axis other than 1 or 2 falls back to xy, so some kernel runs whatever the value.
    xy = viewAxis != 1 && viewAxis != 2;
    yz = viewAxis == 1;
    xz = viewAxis == 2;
  }
  if (xy) VOLMIRA_CHECK(DevLaunch(RenderXY{a}, xyGrid, xyBlock));
  if (yz) VOLMIRA_CHECK(DevLaunch(RenderYZ{a}, yzGrid, yzBlock));
  if (xz) VOLMIRA_CHECK(DevLaunch(RenderXZ{a}, xzGrid, xzBlock));
  return VOLMIRA_GPU_OK;
}

// Also writes firstSlice, lastSlice, labelFilter and, after a trim pass, trimPassMs back to the
// caller's block. Both gain tables are sent afresh here, but the surface map is not: a changed map
// needs CudaUpdateMask.
VolmiraGpuStatus RenderSteps(RENDER* r) {
  if (r->runTrimPass && !r->trimImage) return VOLMIRA_GPU_BAD_ARGUMENT;
  // ResolveKeys skips pixels without a key and the keys only ever grow, so leftovers from the
  // previous render would show through without these clears.
  VOLMIRA_CHECK(DevMemset(g.source, 0, Pixels() * 6));
  VOLMIRA_CHECK(DevMemset(g.image, 0, Pixels() * 2));
  VOLMIRA_CHECK(DevMemset(g.keys, 0, Pixels() * 8));
  if (VolmiraGpuStatus s = Upload(g.depthGain, r->depthGain, size_t(g.depth) * 4)) return s;
  if (VolmiraGpuStatus s = Upload(g.diffGain, r->diffGain, 1024)) return s;

  // The slab, its end slice included; with the surface window every resident slice is a
  // candidate. Nothing at or beyond the resident slices is rendered.
  if (r->surfaceWindow < 1) {
    r->firstSlice = r->rangeLow < 0 ? 0 : r->rangeLow;
    r->lastSlice = r->rangeHigh;
  } else {
    r->firstSlice = 0;
    r->lastSlice = g.resident - 1;
  }
  // With 100 resident slices a rangeHigh of 149 becomes 99. A slab wholly beyond them ends up with
  // first above last and draws nothing.
  if (r->lastSlice > g.resident - 1) r->lastSlice = g.resident - 1;
  // Must name every setting ProjectVoxel applies, since the kernel skips them all when labelFilter
  // is -1. The threshold is 16-bit unsigned, so it cannot be mistaken for -1.
  bool plain = r->depthGainMode != 1 && r->depthGainMode != 2 && r->labelFilterValue == 0 &&
               r->useDiffGain == 0 && r->surfaceWindow == 0 && r->trimShowInverted == 0;
  r->labelFilter = plain ? -1 : int(r->labelFilterValue);

  // The resident count comes from g, not from the caller's field, because StampTrim checks it
  // before touching the volume.
  RENDER device = *r;
  device.residentSlices = g.resident;
  VOLMIRA_CHECK(DevCopyToDevice(g.block, &device, sizeof(RENDER)));

  // Runs before the projection so that the new labels already count in this image.
  if (r->runTrimPass) {
    VOLMIRA_CHECK(DevCopyToDevice(g.trim, r->trimImage, Pixels() * 2));
    DevTimer* timer = nullptr;
    VOLMIRA_CHECK(DevTimerStart(&timer));
    // The status is held until the timer is stopped, because DevTimerStop also frees the timer;
    // checking it here would leak the timer on failure.
    DevStatus s = DevLaunch(StampTrim{g.block, g.volume, g.trim},
                            Dim{uint32_t(g.width) / 32 + 1, uint32_t(g.height) / 32 + 1, 1},
                            Dim{32, 32, 1});
    float ms = 0;
    DevStatus t = DevTimerStop(timer, &ms);
    VOLMIRA_CHECK(s);
    VOLMIRA_CHECK(t);
    r->trimPassMs = int(ms);
  }

  if (VolmiraGpuStatus s = LaunchProjection(r->viewAxis)) return s;
  // Rounded up: N = 1000 gives 3907 blocks, and threads past the last pixel return.
  uint32_t resolveBlocks = uint32_t((Pixels() + 255) / 256);
  VOLMIRA_CHECK(DevLaunch(ResolveKeys{g.block, g.keys, g.image, g.source}, Dim{resolveBlocks, 1, 1},
                          Dim{256, 1, 1}));
  // Below 3 there is no interior, and N - 2 could wrap as unsigned. The kernel writes interior
  // pixels only, so the border of smoothed keeps the zeros from set-up.
  if (r->smoothMode != 0 && g.N >= 3) {
    uint32_t inner = uint32_t(g.N - 2);
    VOLMIRA_CHECK(DevLaunch(Smoothing{g.block, g.image, g.smoothed}, Dim{(inner + 3) / 4, inner, 1},
                            Dim{4, 1, 1}));
  }
  VOLMIRA_CHECK(DevSynchronize());
  return VOLMIRA_GPU_OK;
}

}  // namespace
}  // namespace volmira_gpu

using namespace volmira_gpu;

extern "C" {

int CudaGetDeviceCount(void) {
  std::lock_guard lock(gLock);
  int n = DevCount();
  return n > 0 ? n : 0;
}

VolmiraGpuStatus CudaGetFreeMemSize(int* freeMiB, int* totalMiB) {
  if (!freeMiB || !totalMiB) return VOLMIRA_GPU_BAD_ARGUMENT;
  std::lock_guard lock(gLock);
  *freeMiB = 0;
  *totalMiB = 0;
  if (DevCount() < 1) return VOLMIRA_GPU_NO_DEVICE;
  size_t freeBytes = 0, totalBytes = 0;
  VOLMIRA_CHECK(DevMemInfo(&freeBytes, &totalBytes));
  *freeMiB = int(freeBytes >> 20);
  *totalMiB = int(totalBytes >> 20);
  return VOLMIRA_GPU_OK;
}

VolmiraGpuStatus CudaRenderInit1(RENDER* r) {
  std::lock_guard lock(gLock);
  // Done before the null check, so even a rejected call drops the previous set-up.
  ReleaseAll();
  if (!r) return VOLMIRA_GPU_BAD_ARGUMENT;
  r->residentSlices = 0;
  VolmiraGpuStatus s = InitSteps(r);
  if (s != VOLMIRA_GPU_OK) {
    ReleaseAll();
    r->residentSlices = 0;
  }
  return s;
}

VolmiraGpuStatus CudaRenderFinish(RENDER*) {
  std::lock_guard lock(gLock);
  ReleaseAll();
  return VOLMIRA_GPU_OK;
}

// The host buffer starts with slice first; only the device side is offset.
VolmiraGpuStatus CudaSetSlice(RENDER* r, int first, int count) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  if (!r->sliceBuffer || !RangeResident(first, count)) return VOLMIRA_GPU_BAD_ARGUMENT;
  // The pointer offset counts voxels, the length bytes, hence the 4 in the length alone.
  return ToStatus(DevCopyToDevice(g.volume + SliceWords() * size_t(first), r->sliceBuffer,
                                  SliceWords() * size_t(count) * 4));
}

// The mirror of CudaSetSlice; the words come back with any labels the trim passes changed.
VolmiraGpuStatus CudaGetSlice(RENDER* r, int first, int count) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  if (!r->sliceBuffer || !RangeResident(first, count)) return VOLMIRA_GPU_BAD_ARGUMENT;
  return ToStatus(DevCopyToHost(r->sliceBuffer, g.volume + SliceWords() * size_t(first),
                                SliceWords() * size_t(count) * 4));
}

VolmiraGpuStatus CudaUpdateDepGain(RENDER* r) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  return Upload(g.depthGain, r->depthGain, size_t(g.depth) * 4);
}

VolmiraGpuStatus CudaUpdateDifGain(RENDER* r) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  return Upload(g.diffGain, r->diffGain, 1024);
}

VolmiraGpuStatus CudaUpdateMask(RENDER* r) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  return Upload(g.surface, r->surfaceMap, SliceWords() * 2);
}

VolmiraGpuStatus CudaRenderStart(RENDER* r) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  return RenderSteps(r);
}

VolmiraGpuStatus CudaRenderCopyMip(RENDER* r) {
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  if (!r->mipImage || !r->mipSource) return VOLMIRA_GPU_BAD_ARGUMENT;
  VOLMIRA_CHECK(DevCopyToHost(r->mipSource, g.source, Pixels() * 6));
  // Goes by smoothMode as it is now, while smoothed is filled only by a render that had it
  // non-zero, so keep the mode unchanged between render and copy. The sources always belong to the
  // unsmoothed maxima.
  VOLMIRA_CHECK(DevCopyToHost(r->mipImage, r->smoothMode != 0 ? g.smoothed : g.image, Pixels() * 2));
  return VOLMIRA_GPU_OK;
}

VolmiraGpuStatus CudaUpdateTrimVol(RENDER* r, unsigned char label) {
  if (!r) return VOLMIRA_GPU_BAD_ARGUMENT;
  // Comes before the set-up check, so with trimming off the call succeeds even when nothing is
  // initialised.
  if (r->trimValue == 0) return VOLMIRA_GPU_OK;
  std::lock_guard lock(gLock);
  if (VolmiraGpuStatus s = Usable(r)) return s;
  uint64_t count = uint64_t(SliceWords()) * uint64_t(g.resident);
  if (count == 0) return VOLMIRA_GPU_OK;
  // With label 3, a voxel labelled 5 becomes 3 and one labelled 2 stays.
  VOLMIRA_CHECK(DevLaunch(ClampTrim{g.volume, count, label}, Dim{uint32_t((count + 255) / 256), 1, 1},
                          Dim{256, 1, 1}));
  VOLMIRA_CHECK(DevSynchronize());
  return VOLMIRA_GPU_OK;
}

VolmiraGpuStatus CudaDeviceReset(void) {
  std::lock_guard lock(gLock);
  // Buffers go first, since a device reset would invalidate their pointers; CudaRenderInit1 is
  // needed again afterwards.
  ReleaseAll();
  if (DevCount() < 1) return VOLMIRA_GPU_NO_DEVICE;
  return ToStatus(DevReset());
}

}  // extern "C"
