// What the main dialog provides to the viewer's GPU side (upload and render path), and the
// fall-back to the CPU when the GPU library fails.
#pragma once

#include <cstdint>
#include <string>

namespace volmira {

class GpuViewerHost {
 public:
  virtual ~GpuViewerHost() = default;
  virtual bool LanguageJa() const { return false; }
  // The preferences' GPU choice ([Prf] UseGpu).
  virtual bool GpuInUse() const { return true; }
  // `CDlg::SetInfoText`: a key with text sets a line; "-" and the key clears it.
  virtual void SetInfoText(const std::string& /*key*/, const std::string& /*text*/) {}
  virtual void ShowMessage(const std::string& /*text*/) {}
  // GPU lamp off, CPU lamp on, [Prf] UseGpu off, then `CDlg::ApplyGpuOption`.
  virtual void SwitchToCpu() {}
  // On the display thread, while the device renders: BusyBits bit 2 around `CDlg::ToneMapMip`
  // of the previous frame, `CDlg::BlitMipToView` into the view's buffer, the drawing layer
  // (unless it is being moved) and the annotation window. Only buffers: no widget is touched.
  virtual void DisplayPreviousFrame() {}
  // On the user-interface thread, after the display thread has ended: show what it drew.
  virtual void PresentDisplayedFrame() {}
  // `CDlg::ShowDebugLine`.
  virtual void ShowDebugLine(const std::string& /*text*/) {}
  // The millisecond clock and the 1 ms sleep of the poll.
  virtual uint32_t NowMs();
  virtual void SleepMs(int ms);
};

// A GPU library call failed: say so the way a short device memory is said, and render on the
// CPU from now on.
void FallBackToCpu(GpuViewerHost& host);

}  // namespace volmira
