// The viewer's run-time loader of the GPU library (dlopen and dlsym of the C exports). It tries
// the CUDA build libvolmira.so and then the CPU-backed libvolmira_cpu.so of the program folder,
// and works without either: a library that is not loaded reports no device and every call
// returns VOLMIRA_GPU_NO_LIBRARY, so the viewer renders on the CPU.
#pragma once

#include <string>

#include "gpu/volmira_gpu.h"

namespace volmira {

class GpuLibrary {
 public:
  GpuLibrary() = default;
  ~GpuLibrary();
  GpuLibrary(const GpuLibrary&) = delete;
  GpuLibrary& operator=(const GpuLibrary&) = delete;

  // Loads one library file; false, with the reason in error(), when it cannot be opened or
  // lacks an export. A library loaded before is kept in that case.
  bool Open(const std::string& path);
  // The CUDA build where it loads and has a device, else the CPU-backed one where that has a
  // (stand-in) device, else whichever loaded.
  bool OpenFromFolder(const std::string& folder);

  bool loaded() const { return api_.getDeviceCount != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  int DeviceCount() const;
  VolmiraGpuStatus GetFreeMemSize(int* freeMiB, int* totalMiB) const;
  VolmiraGpuStatus RenderInit1(RENDER* r) const;
  VolmiraGpuStatus RenderFinish(RENDER* r) const;
  VolmiraGpuStatus SetSlice(RENDER* r, int first, int count) const;
  VolmiraGpuStatus GetSlice(RENDER* r, int first, int count) const;
  VolmiraGpuStatus UpdateDepGain(RENDER* r) const;
  VolmiraGpuStatus UpdateDifGain(RENDER* r) const;
  VolmiraGpuStatus UpdateMask(RENDER* r) const;
  VolmiraGpuStatus RenderStart(RENDER* r) const;
  VolmiraGpuStatus RenderCopyMip(RENDER* r) const;
  VolmiraGpuStatus UpdateTrimVol(RENDER* r, unsigned char label) const;
  VolmiraGpuStatus DeviceReset() const;

 private:
  struct Api {
    int (*getDeviceCount)() = nullptr;
    VolmiraGpuStatus (*getFreeMemSize)(int*, int*) = nullptr;
    VolmiraGpuStatus (*renderInit1)(RENDER*) = nullptr;
    VolmiraGpuStatus (*renderFinish)(RENDER*) = nullptr;
    VolmiraGpuStatus (*setSlice)(RENDER*, int, int) = nullptr;
    VolmiraGpuStatus (*getSlice)(RENDER*, int, int) = nullptr;
    VolmiraGpuStatus (*updateDepGain)(RENDER*) = nullptr;
    VolmiraGpuStatus (*updateDifGain)(RENDER*) = nullptr;
    VolmiraGpuStatus (*updateMask)(RENDER*) = nullptr;
    VolmiraGpuStatus (*renderStart)(RENDER*) = nullptr;
    VolmiraGpuStatus (*renderCopyMip)(RENDER*) = nullptr;
    VolmiraGpuStatus (*updateTrimVol)(RENDER*, unsigned char) = nullptr;
    VolmiraGpuStatus (*deviceReset)() = nullptr;
  };
  static constexpr int kMaxHandles = 2;
  void* handles_[kMaxHandles] = {};
  int handleCount_ = 0;
  Api api_;
  std::string path_, error_;
};

// The folder of the running executable (its program folder).
std::string ExecutableFolder();

// A short English text for a status, for logs and messages.
const char* GpuStatusText(VolmiraGpuStatus status);

}  // namespace volmira
