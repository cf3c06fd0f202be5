// The GPU branch of the render driver: one render of the GPU library on a thread of its own
// while a second thread shows the previous GPU frame again, then the fetch of the new image and
// its sources once both threads have ended, and the timing labels' dim flags and texts.
#pragma once

#include <string>

#include "gpu/render_block.h"
#include "viewer/render/gpu_host.h"
#include "viewer/render/gpu_library.h"

namespace volmira {

struct GpuRenderOutcome {
  VolmiraGpuStatus status = VOLMIRA_GPU_OK;  // not OK: nothing fetched, the viewer is on the CPU
  bool displayRan = false;                   // a previous frame was shown during the render
  int renderMs = 0, displayMs = 0;           // render end and display end, less the start
  bool gpuLabelDim = false, cpuLabelDim = false;
  std::string gpuText, cpuText;  // new texts of the GPU and CPU labels ("" keeps the old one)
};

class GpuRenderPath {
 public:
  GpuRenderPath(const GpuLibrary& lib, GpuViewerHost& host) : lib_(lib), host_(host) {}

  // One render with the refreshed block; `continuousRotation` counts the frame in the benchmark.
  // The image and sources arrive in the block's host buffers.
  GpuRenderOutcome Render(RENDER& render, bool continuousRotation);

  // No previous frame to show (a data set opened, or the device side was set up again).
  void ForgetFrame() { hasFrame_ = false; }
  bool hasFrame() const { return hasFrame_; }
  // The continuous rotation was switched on.
  void ResetBenchmark() { benchCount_ = benchGpuMs_ = benchCpuMs_ = 0; }

  // The matrix and pivot the image now in the buffers was rendered with.
  const float* displayedMatrix() const { return displayedMatrix_; }
  const int* displayedPivot() const { return displayedPivot_; }

 private:
  const GpuLibrary& lib_;
  GpuViewerHost& host_;
  bool hasFrame_ = false;
  int benchCount_ = 0, benchGpuMs_ = 0, benchCpuMs_ = 0;
  float displayedMatrix_[9] = {};
  int displayedPivot_[3] = {};
};

}  // namespace volmira
