/*
 * The host's default clock and sleep use the platform layer, and the fall-back shows its message
 * before it switches to the CPU.
 */
#include "viewer/render/gpu_host.h"

#include "platform/clock.h"

namespace volmira {

uint32_t GpuViewerHost::NowMs() { return platform::TimeGetTime(); }

void GpuViewerHost::SleepMs(int ms) { platform::Sleep(unsigned(ms)); }

void FallBackToCpu(GpuViewerHost& host) {
  host.ShowMessage(host.LanguageJa() ? "GPUメモリが不足しているためCPUによる描画を行います."
                                     : "Due to insufficient GPU memory, drawing will be done by CPU.");
  host.SwitchToCpu();
}

}  // namespace volmira
