// The CUDA backend of the device interface: every runtime call's result is turned into a status.
#include <cuda_runtime.h>

#include "gpu/device.h"

namespace volmira_gpu {
namespace {

DevStatus FromCuda(cudaError_t e) {
  switch (e) {
    case cudaSuccess: return DevStatus::ok;
    case cudaErrorMemoryAllocation: return DevStatus::outOfMemory;
    case cudaErrorNoDevice:
    case cudaErrorInsufficientDriver: return DevStatus::noDevice;
    default: return DevStatus::failed;
  }
}

}  // namespace

struct DevTimer {
  cudaEvent_t start = nullptr, stop = nullptr;
};

int DevCount() {
  int n = 0;
  if (cudaGetDeviceCount(&n) != cudaSuccess) {
    cudaGetLastError();  // clear the sticky error of a failed initialisation
    return 0;
  }
  return n;
}

DevStatus DevMemInfo(size_t* freeBytes, size_t* totalBytes) {
  return FromCuda(cudaMemGetInfo(freeBytes, totalBytes));
}

DevStatus DevMalloc(void** p, size_t bytes) {
  *p = nullptr;
  DevStatus s = FromCuda(cudaMalloc(p, bytes ? bytes : 1));
  if (s != DevStatus::ok) *p = nullptr;
  return s;
}

void DevFree(void* p) {
  if (p) cudaFree(p);
}

DevStatus DevMemset(void* p, int value, size_t bytes) {
  return bytes ? FromCuda(cudaMemset(p, value, bytes)) : DevStatus::ok;
}

DevStatus DevCopyToDevice(void* dst, const void* src, size_t bytes) {
  return bytes ? FromCuda(cudaMemcpy(dst, src, bytes, cudaMemcpyHostToDevice)) : DevStatus::ok;
}

DevStatus DevCopyToHost(void* dst, const void* src, size_t bytes) {
  return bytes ? FromCuda(cudaMemcpy(dst, src, bytes, cudaMemcpyDeviceToHost)) : DevStatus::ok;
}

DevStatus DevSynchronize() { return FromCuda(cudaDeviceSynchronize()); }

DevStatus DevReset() { return FromCuda(cudaDeviceReset()); }

DevStatus DevLastLaunchStatus() { return FromCuda(cudaGetLastError()); }

DevStatus DevTimerStart(DevTimer** t) {
  DevTimer* timer = new DevTimer;
  DevStatus s = FromCuda(cudaEventCreate(&timer->start));
  if (s == DevStatus::ok) s = FromCuda(cudaEventCreate(&timer->stop));
  if (s == DevStatus::ok) s = FromCuda(cudaEventRecord(timer->start));
  if (s != DevStatus::ok) {
    if (timer->start) cudaEventDestroy(timer->start);
    if (timer->stop) cudaEventDestroy(timer->stop);
    delete timer;
    timer = nullptr;
  }
  *t = timer;
  return s;
}

DevStatus DevTimerStop(DevTimer* t, float* ms) {
  *ms = 0;
  DevStatus s = FromCuda(cudaEventRecord(t->stop));
  if (s == DevStatus::ok) s = FromCuda(cudaEventSynchronize(t->stop));
  if (s == DevStatus::ok) s = FromCuda(cudaEventElapsedTime(ms, t->start, t->stop));
  cudaEventDestroy(t->start);
  cudaEventDestroy(t->stop);
  delete t;
  return s;
}

}  // namespace volmira_gpu
