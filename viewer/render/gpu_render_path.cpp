/*
 * Runs a device render and the redisplay of the previous frame side by side, then fetches the new
 * image. The calling thread polls two flags to time each end, joins both threads and only then
 * reads the render status and starts the fetch. A success records the view the frame was rendered
 * with; a failure forgets the frame and switches to the CPU.
 */
#include "viewer/render/gpu_render_path.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace volmira {
namespace {

std::string Milliseconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d ms", ms);
  return text;
}

}  // namespace

GpuRenderOutcome GpuRenderPath::Render(RENDER& render, bool continuousRotation) {
  GpuRenderOutcome out;
  std::atomic<int> renderBusy{1}, displayBusy{1};
  VolmiraGpuStatus renderStatus = VOLMIRA_GPU_OK;
  const uint32_t start = host_.NowMs();

  std::thread renderThread([&] {
    renderStatus = lib_.RenderStart(&render);
    renderBusy.store(0, std::memory_order_release);
  });
  std::thread displayThread;
  out.displayRan = hasFrame_;
  if (hasFrame_) {
    displayThread = std::thread([&] {
      host_.DisplayPreviousFrame();
      displayBusy.store(0, std::memory_order_release);
    });
  } else {
    // With no frame to show, the display counts as ended at the loop's first check.
    displayBusy.store(0);
  }

  // Each end is taken at the first check that sees its flag down.
  bool renderDone = false, displayDone = false;
  uint32_t renderEnd = start, displayEnd = start;
  for (;;) {
    if (!displayDone && displayBusy.load(std::memory_order_acquire) == 0) {
      displayDone = true;
      displayEnd = host_.NowMs();
    }
    if (!renderDone && renderBusy.load(std::memory_order_acquire) == 0) {
      renderDone = true;
      renderEnd = host_.NowMs();
    }
    if (renderDone && displayDone) break;
    host_.SleepMs(1);
  }
  renderThread.join();
  if (displayThread.joinable()) displayThread.join();
  if (out.displayRan) host_.PresentDisplayedFrame();

  out.status = renderStatus;
  // The display thread may read the same host buffers, so fetching before its join could mix two
  // frames.
  if (out.status == VOLMIRA_GPU_OK) out.status = lib_.RenderCopyMip(&render);
  if (out.status != VOLMIRA_GPU_OK) {
    hasFrame_ = false;
    FallBackToCpu(host_);
    return out;
  }

  // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFFB to 5 gives 10.
  out.renderMs = int(renderEnd - start);
  out.displayMs = int(displayEnd - start);
  // The label of whichever finished last stays bright.
  out.gpuLabelDim = int(renderEnd - displayEnd) <= 0;
  // Equal ends dim the GPU label only.
  out.cpuLabelDim = int(displayEnd - renderEnd) < 0;
  out.gpuText = Milliseconds(out.renderMs);
  if (out.displayMs != 0) out.cpuText = Milliseconds(out.displayMs);

  if (continuousRotation) {
    // The count is raised after this test, so the first three frames since the reset stay out of
    // the sums.
    if (benchCount_ > 2) {
      benchGpuMs_ += out.renderMs;
      benchCpuMs_ += out.displayMs;
    }
    if (++benchCount_ == 102) {
      char line[64];
      std::snprintf(line, sizeof line, "GPU: %.1f ms CPU: %.1f ms", benchGpuMs_ * 0.01,
                    benchCpuMs_ * 0.01);
      host_.ShowDebugLine(line);
    }
  }

  hasFrame_ = true;
  for (int i = 0; i < 9; ++i) displayedMatrix_[i] = render.projection[i];
  displayedPivot_[0] = render.centerX;
  displayedPivot_[1] = render.centerY;
  displayedPivot_[2] = render.centerZ;
  return out;
}

}  // namespace volmira
