#include "viewer/render/render_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace volmira {

namespace {
constexpr uint32_t kDimColor = 0xB4B4;
constexpr uint32_t kBrightColor = 0xFFFF;
constexpr int kTimeLabel = 0, kGpuLabel = 1, kCpuLabel = 2;
}  // namespace

std::string RenderDriver::FormatRenderTime(int ms) {
  char text[32];
  if (ms < 1000)
    std::snprintf(text, sizeof text, "%d ms", ms);
  else
    std::snprintf(text, sizeof text, "%.2f s", ms * 0.001);
  return text;
}

void RenderDriver::RequestRender(bool interactive) {
  // A render that input asks for is shown before the next input is taken: the moves a drag
  // queues during a render would otherwise each render again before the image is painted,
  // and only every other render would reach the screen.
  if (host_.GpuPath()) {
    RenderMip(true);
    host_.PresentViewNow();
    return;
  }
  if (host_.TrimPassPending()) interactive = false;
  if (lastFullMs_ < host_.ProgressiveThresholdMs())
    state_ = 0;
  else if (interactive)
    state_ = 2;
  else if (state_ == 3)
    state_ = 4;
  RenderMip(true);
  host_.PresentViewNow();
  if (state_ == 2) {
    state_ = 3;
  } else if (state_ == 4) {
    state_ = 0;
    host_.SetInfoText("Location", "");
  } else if (state_ == 5) {
    state_ = 3;
  }
}

void RenderDriver::RenderMip(bool busy) {
  if (busy) host_.SetBusyBit(1, true);
  Render();
  if (busy) host_.SetBusyBit(1, false);
}

void RenderDriver::ClearFrameTimes() {
  frames_ = 0;
  ringSum_ = 0;
}

void RenderDriver::SetGpuLabels(const std::string& gpuText, bool gpuDim, const std::string& cpuText,
                                bool cpuDim) {
  gpuLabelsSet_ = true;
  gpuLabels_[kGpuLabel] = Label{gpuText, gpuDim};
  gpuLabels_[kCpuLabel] = Label{cpuText, cpuDim};
}

void RenderDriver::Render() {
  if (!host_.DataOpen()) return;
  gpuLabelsSet_ = false;
  const int64_t start = host_.NowMs();
  host_.PrepareRender();
  const bool gpu = host_.GpuPath();
  if (!gpu) {
    if (state_ == 4) {
      host_.SetInfoText("Reading", host_.LanguageJa() ? "オリジナル解像度のMIPを作成中"
                                                      : "making original-resolution MIP");
      host_.ShowInfoTextsNow();  // on the screen while the render holds the window
    }
    host_.ProjectOnCpu();
    host_.SetInfoText("-Reading", "");
    if (state_ == 5) {
      // Abandoned: the previous image stays; the partial one is neither shown nor timed.
      host_.ClearTrimPassPending();
      return;
    }
    host_.SetBusyBit(2, true);
    host_.ToneMapAndShow();
    host_.SetBusyBit(2, false);
    host_.SetInfoText("DataInfo", "");
  } else {
    host_.RenderOnGpu();
  }
  ReportTiming(static_cast<int>(host_.NowMs() - start));
  host_.ClearTrimPassPending();
}

void RenderDriver::ReportTiming(int elapsed) {
  const bool gpu = host_.GpuPath();
  std::array<bool, 3> dim;
  for (int i = 0; i < 3; ++i) dim[i] = labels_[i].dim;
  std::array<std::string, 3> text;
  // The GPU path's device and display times: the label that finished last stays bright.
  if (gpu && gpuLabelsSet_)
    for (int i : {kGpuLabel, kCpuLabel}) {
      text[i] = gpuLabels_[i].text;
      dim[i] = gpuLabels_[i].dim;
    }
  // The CPU path at low resolution (or spinning): GPU and CPU labels bright, "lo-reso" on the
  // GPU label, the time on the CPU label, the time label dimmed.
  auto lowResolution = [&](const std::string& t) {
    dim[kGpuLabel] = dim[kCpuLabel] = false;
    if (labels_[kGpuLabel].text != "lo-reso") text[kGpuLabel] = "lo-reso";
    text[kCpuLabel] = t;
    dim[kTimeLabel] = true;
  };
  if (!host_.ContinuousRotation()) {
    if (state_ != 2) lastFullMs_ = elapsed;
    if (std::abs(elapsed - lastShownMs_) > 1) {
      const std::string t = FormatRenderTime(elapsed);
      if (gpu) {
        text[kTimeLabel] = t;
      } else if (state_ == 2) {
        lowResolution(t);
      } else {
        text[kTimeLabel] = t;
        dim[kTimeLabel] = false;
        dim[kGpuLabel] = dim[kCpuLabel] = true;
      }
    }
    lastShownMs_ = elapsed;
    ClearFrameTimes();
  } else {
    // A full-resolution frame of the spin is measured too, so that a spin whose frames take
    // longer than the threshold turns to low resolution from its next frame.
    if (state_ != 2) lastFullMs_ = elapsed;
    if (frames_ >= 100) ringSum_ -= ring_[frames_ % 100];
    ring_[frames_ % 100] = elapsed;
    ringSum_ += elapsed;
    ++frames_;
    const int average = static_cast<int>(ringSum_ / std::min(frames_, 100));
    if (average != lastAverage_) {
      char t[32];
      std::snprintf(t, sizeof t, "%d ms", average);
      if (gpu) {
        text[kTimeLabel] = t;
        dim[kTimeLabel] = false;
      } else {
        lowResolution(t);
      }
      lastAverage_ = average;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const bool dimChanged = dim[i] != labels_[i].dim;
    labels_[i].dim = dim[i];
    const uint32_t color = dim[i] ? kDimColor : kBrightColor;
    if (!text[i].empty()) {
      labels_[i].text = text[i];
      host_.ShowTimingLabel(i, text[i], color);
    } else if (dimChanged) {
      host_.ShowTimingLabel(i, "", color);
    }
  }
}

}  // namespace volmira
