// The render driver: every redraw of the projection goes through RequestRender, which picks the
// resolution of the next image, and RenderMip, which renders it and shows it.
//
// Interactive changes on a data set whose full render is slow get a quick image at half
// resolution; the next final request fills in the full resolution. The states live in
// VolumeDataSet::renderState: 0 full resolution, 2 low resolution requested, 3 low-resolution
// image shown, 4 refining to full resolution, 5 refinement abandoned (a mouse button was
// pressed during it).
//
// What the driver needs of the main window (the clock, the projection, tone mapping, labels,
// information texts) comes through RenderDriverHost, so the state machine runs in tests with
// a fake clock and a fake mouse button.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace volmira {

class RenderDriverHost {
 public:
  virtual ~RenderDriverHost() = default;
  virtual int64_t NowMs() = 0;  // millisecond tick counter
  virtual bool GpuPath() const = 0;
  virtual bool DataOpen() const = 0;  // voxel count above 0
  virtual bool ContinuousRotation() const = 0;
  virtual double ProgressiveThresholdMs() const = 0;
  virtual bool LanguageJa() const = 0;
  // Composes the rotation (unless the view link supplies it), refreshes the RENDER block,
  // publishes the view on the link and sets the view axis.
  virtual void PrepareRender() = 0;
  // The CPU projection on the worker threads; may set the state to 5.
  virtual void ProjectOnCpu() = 0;
  // Tone mapping, display, the drawing layer and the annotations.
  virtual void ToneMapAndShow() = 0;
  virtual void RenderOnGpu() = 0;
  virtual void SetInfoText(const std::string& key, const std::string& text) = 0;
  // The information texts on the screen now: the render that follows blocks the window.
  virtual void ShowInfoTextsNow() {}
  // The view's new image on the screen now, before the next input is taken.
  virtual void PresentViewNow() = 0;
  virtual void SetBusyBit(int bit, bool on) = 0;
  // Timing label 0 (time), 1 (GPU) or 2 (CPU) of the preferences panel: a new text (empty: the
  // old one again, so that the label repaints) and its colour.
  virtual void ShowTimingLabel(int label, const std::string& text, uint32_t color) = 0;
  virtual void ClearTrimPassPending() = 0;
  // A freshly drawn lasso waits to be stamped (VolumeDataSet::trimPassPending).
  virtual bool TrimPassPending() const { return false; }
};

class RenderDriver {
 public:
  RenderDriver(RenderDriverHost& host, int32_t& renderState) : host_(host), state_(renderState) {}

  // Entry point of every render: interactive 1 for an interactive change, 0 for a final image.
  // A render that stamps a trim lasso is always a final one: the lasso was drawn at full
  // scale and the labels must be stamped over every voxel.
  void RequestRender(bool interactive);
  // With busy true: BusyBits bit 1 around the render.
  void RenderMip(bool busy);
  // Switching between CPU and GPU empties the frame-time ring.
  void ClearFrameTimes();
  // The GPU path's labels of the render under way (its host calls this from RenderOnGpu):
  // the GPU and CPU labels' new texts (empty: none) and dim flags, applied with the timing.
  void SetGpuLabels(const std::string& gpuText, bool gpuDim, const std::string& cpuText, bool cpuDim);

  int lastFullRenderMs() const { return lastFullMs_; }
  const std::string& labelText(int i) const { return labels_[i].text; }
  bool labelDim(int i) const { return labels_[i].dim; }

  static std::string FormatRenderTime(int ms);  // "%d ms" below 1000, else "%.2f s"

 private:
  struct Label {
    std::string text;
    bool dim = false;
  };
  void Render();
  void ReportTiming(int elapsed);

  RenderDriverHost& host_;
  int32_t& state_;
  int lastFullMs_ = 0;
  int lastShownMs_ = 0;
  std::array<int, 100> ring_{};
  int frames_ = 0;
  long long ringSum_ = 0;
  int lastAverage_ = -1;
  std::array<Label, 3> labels_{Label{"--- ms", false}, Label{}, Label{}};
  bool gpuLabelsSet_ = false;
  std::array<Label, 3> gpuLabels_{};  // new texts and dim flags of the GPU and CPU labels
};

}  // namespace volmira
