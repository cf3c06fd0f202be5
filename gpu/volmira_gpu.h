// The GPU rendering library libvolmira.so: its thirteen exports and their status codes.
//
// What lives in gpu/:
//   volmira_gpu.h          the exports (C linkage) the viewer finds with dlsym
//   render_block.h         the RENDER block shared byte for byte with the viewer
//   kernels.h              each kernel's per-thread body, written once for the device and the host
//   device.h               the device interface (allocation, copies, launches) and its two backends,
//                          library/device_cuda.cu (the CUDA runtime) and library/device_cpu.cpp
//                          (host memory, a launch as a loop over the grid on worker threads)
//   library/exports.h      the exports over the device interface, compiled once per backend into
//                          libvolmira.so (CUDA, when nvcc is found) and libvolmira_cpu.so (always)
// The viewer loads either library at run time (viewer/render/gpu_library.h).
//
// The CPU-backed library is what the tests call: it reports no device unless the environment
// asks for a stand-in one (VOLMIRA_FAKE_GPU=1, free memory VOLMIRA_FAKE_GPU_FREE_MIB, default
// 4096, total VOLMIRA_FAKE_GPU_TOTAL_MIB).
//
// Every call that can fail returns a status; a failed call leaves no half-made device state that
// a later call would use (the buffers are freed, and the calls that need them refuse).
#pragma once

#include "gpu/render_block.h"

extern "C" {

typedef int VolmiraGpuStatus;

enum {
  VOLMIRA_GPU_OK = 0,
  VOLMIRA_GPU_NO_DEVICE = 1,        // no device, or the runtime could not be used
  VOLMIRA_GPU_OUT_OF_MEMORY = 2,    // a device allocation failed
  VOLMIRA_GPU_NOT_INITIALISED = 3,  // CudaRenderInit1 has not run (or failed) since the last finish
  VOLMIRA_GPU_BAD_ARGUMENT = 4,     // a range beyond the resident slices, a null host table, a
                                    // block whose sizes differ from those it was set up with
  VOLMIRA_GPU_DEVICE_ERROR = 5,     // a copy, launch or synchronisation failed
  VOLMIRA_GPU_NO_LIBRARY = 6,       // used by the loader: no library is loaded
};

// Number of devices; 0 when there is none or the runtime fails.
int CudaGetDeviceCount(void);
// Free and total device memory in MiB; both 0 without a device.
VolmiraGpuStatus CudaGetFreeMemSize(int* freeMiB, int* totalMiB);
// Allocates the device side for the block's sizes, uploads the surface map and the gain tables
// and sets r->residentSlices. Buffers of an earlier set-up are released first.
VolmiraGpuStatus CudaRenderInit1(RENDER* r);
// Releases every device buffer.
VolmiraGpuStatus CudaRenderFinish(RENDER* r);
// Copies count slices between r->sliceBuffer and the device volume at slice first; a range
// beyond the resident slices is refused.
VolmiraGpuStatus CudaSetSlice(RENDER* r, int first, int count);
VolmiraGpuStatus CudaGetSlice(RENDER* r, int first, int count);
// Upload one table from the block's host pointer.
VolmiraGpuStatus CudaUpdateDepGain(RENDER* r);
VolmiraGpuStatus CudaUpdateDifGain(RENDER* r);
VolmiraGpuStatus CudaUpdateMask(RENDER* r);
// One render (with the trim pass when r->runTrimPass is set); returns when the device is done.
// Writes r->firstSlice, r->lastSlice, r->labelFilter and r->trimPassMs.
VolmiraGpuStatus CudaRenderStart(RENDER* r);
// Fetches the source positions and the image (the smoothed one when r->smoothMode is not 0).
VolmiraGpuStatus CudaRenderCopyMip(RENDER* r);
// When r->trimValue is not 0, lowers every resident trim label above label to label.
VolmiraGpuStatus CudaUpdateTrimVol(RENDER* r, unsigned char label);
// Releases the device side and resets the device.
VolmiraGpuStatus CudaDeviceReset(void);

}  // extern "C"
