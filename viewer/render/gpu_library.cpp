/*
 * Loads the GPU library's C exports into a table of function pointers and forwards the viewer's
 * calls through it. Open resolves the exports into a local table and replaces the current one only
 * when none is missing, so a failed load leaves the earlier library in use. OpenFromFolder calls
 * it for two files in order and chooses by device count. The forwarding methods test their pointer
 * first, so they can be called before a library is loaded.
 */
#include "viewer/render/gpu_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace volmira {
namespace {

template <class F>
bool Find(void* handle, const char* name, F* out, std::string* missing) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  // Only the first name not found is kept, so the error text names one export even when several
  // are absent.
  if (!*out && missing->empty()) *missing = name;
  return *out != nullptr;
}

}  // namespace

GpuLibrary::~GpuLibrary() {
  // The pointers in api_ lead into these libraries, so no call may be made through the table once
  // this has run.
  for (int i = 0; i < handleCount_; ++i) dlclose(handles_[i]);
}

bool GpuLibrary::Open(const std::string& path) {
  // Each successful Open takes a slot until destruction, so a third one is refused before anything
  // is loaded.
  if (handleCount_ == kMaxHandles) {
    error_ = "too many GPU libraries loaded";
    return false;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    error_ = e ? e : ("cannot load " + path);
    return false;
  }
  Api api;
  std::string missing;
  Find(handle, "CudaGetDeviceCount", &api.getDeviceCount, &missing);
  Find(handle, "CudaGetFreeMemSize", &api.getFreeMemSize, &missing);
  Find(handle, "CudaRenderInit1", &api.renderInit1, &missing);
  Find(handle, "CudaRenderFinish", &api.renderFinish, &missing);
  Find(handle, "CudaSetSlice", &api.setSlice, &missing);
  Find(handle, "CudaGetSlice", &api.getSlice, &missing);
  Find(handle, "CudaUpdateDepGain", &api.updateDepGain, &missing);
  Find(handle, "CudaUpdateDifGain", &api.updateDifGain, &missing);
  Find(handle, "CudaUpdateMask", &api.updateMask, &missing);
  Find(handle, "CudaRenderStart", &api.renderStart, &missing);
  Find(handle, "CudaRenderCopyMip", &api.renderCopyMip, &missing);
  Find(handle, "CudaUpdateTrimVol", &api.updateTrimVol, &missing);
  Find(handle, "CudaDeviceReset", &api.deviceReset, &missing);
  if (!missing.empty()) {
    // Nothing has been stored yet, so closing the handle here leaves api_ and path_ as they were.
    dlclose(handle);
    error_ = path + " lacks " + missing;
    return false;
  }
  handles_[handleCount_++] = handle;
  api_ = api;
  path_ = path;
  error_.clear();
  return true;
}

bool GpuLibrary::OpenFromFolder(const std::string& folder) {
  if (Open(folder + "/libvolmira.so") && DeviceCount() > 0) return true;
  // Opening the second library overwrites the table, so the first result is saved. Its pointers
  // stay valid because its handle is still held.
  Api cuda = api_;
  std::string cudaPath = path_, cudaError = error_;
  if (Open(folder + "/libvolmira_cpu.so") && DeviceCount() > 0) return true;
  // With both files loaded and both reporting 0 devices, the table and path go back to the first
  // one.
  if (cuda.getDeviceCount) {
    api_ = cuda;
    path_ = cudaPath;
    error_.clear();
  } else if (!loaded() && !cudaError.empty()) {
    error_ = cudaError + "; " + error_;
  }
  return loaded();
}

int GpuLibrary::DeviceCount() const { return api_.getDeviceCount ? api_.getDeviceCount() : 0; }

#define VOLMIRA_FORWARD(member, ...) \
  return api_.member ? api_.member(__VA_ARGS__) : VOLMIRA_GPU_NO_LIBRARY

VolmiraGpuStatus GpuLibrary::GetFreeMemSize(int* freeMiB, int* totalMiB) const {
  // Written out instead of using the macro because the outputs must be set to 0 when no library
  // can fill them.
  if (!api_.getFreeMemSize) {
    if (freeMiB) *freeMiB = 0;
    if (totalMiB) *totalMiB = 0;
    return VOLMIRA_GPU_NO_LIBRARY;
  }
  return api_.getFreeMemSize(freeMiB, totalMiB);
}
VolmiraGpuStatus GpuLibrary::RenderInit1(RENDER* r) const { VOLMIRA_FORWARD(renderInit1, r); }
VolmiraGpuStatus GpuLibrary::RenderFinish(RENDER* r) const { VOLMIRA_FORWARD(renderFinish, r); }
VolmiraGpuStatus GpuLibrary::SetSlice(RENDER* r, int first, int count) const {
  VOLMIRA_FORWARD(setSlice, r, first, count);
}
VolmiraGpuStatus GpuLibrary::GetSlice(RENDER* r, int first, int count) const {
  VOLMIRA_FORWARD(getSlice, r, first, count);
}
VolmiraGpuStatus GpuLibrary::UpdateDepGain(RENDER* r) const { VOLMIRA_FORWARD(updateDepGain, r); }
VolmiraGpuStatus GpuLibrary::UpdateDifGain(RENDER* r) const { VOLMIRA_FORWARD(updateDifGain, r); }
VolmiraGpuStatus GpuLibrary::UpdateMask(RENDER* r) const { VOLMIRA_FORWARD(updateMask, r); }
VolmiraGpuStatus GpuLibrary::RenderStart(RENDER* r) const { VOLMIRA_FORWARD(renderStart, r); }
VolmiraGpuStatus GpuLibrary::RenderCopyMip(RENDER* r) const { VOLMIRA_FORWARD(renderCopyMip, r); }
VolmiraGpuStatus GpuLibrary::UpdateTrimVol(RENDER* r, unsigned char label) const {
  VOLMIRA_FORWARD(updateTrimVol, r, label);
}
VolmiraGpuStatus GpuLibrary::DeviceReset() const { VOLMIRA_FORWARD(deviceReset); }

std::string ExecutableFolder() {
  std::error_code ec;
  // The link leads to the running executable, so the result does not depend on the working
  // directory unless reading it fails.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

const char* GpuStatusText(VolmiraGpuStatus status) {
  switch (status) {
    case VOLMIRA_GPU_OK: return "ok";
    case VOLMIRA_GPU_NO_DEVICE: return "no GPU device";
    case VOLMIRA_GPU_OUT_OF_MEMORY: return "GPU memory is insufficient";
    case VOLMIRA_GPU_NOT_INITIALISED: return "the GPU side is not set up";
    case VOLMIRA_GPU_BAD_ARGUMENT: return "invalid request to the GPU library";
    case VOLMIRA_GPU_DEVICE_ERROR: return "GPU operation failed";
    case VOLMIRA_GPU_NO_LIBRARY: return "no GPU library";
    default: return "unknown GPU status";
  }
}

}  // namespace volmira
