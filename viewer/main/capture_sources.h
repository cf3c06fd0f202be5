// The main dialog's view and overlay layers as a view capture reads them (the thumbnail of the
// view settings, later the options' capture buttons and the sequencer).
#pragma once

#include <array>

#include "platform/window.h"
#include "viewer/main/c_layer.h"
#include "viewer/render/capture.h"

namespace volmira {

// The floating windows over the view that a capture composes when shown.
struct FloatingCaptureWindows {
  platform::Window* colorBar = nullptr;
  platform::Window* scaleBar = nullptr;
  platform::Window* cube = nullptr;
};

class DlgCaptureSources : public CaptureSources {
 public:
  DlgCaptureSources(platform::Window& view, std::array<CLayer, 4>& layers,
                    FloatingCaptureWindows floating = {})
      : view_(view), layers_(layers), floating_(floating) {}
  PixelImage ViewPixels() override;
  // The three overlay layers, and the colour bar, the scale bar and the orientation cube
  // while they are shown.
  std::optional<CaptureWindow> Window(CaptureWindowId id) override;
  // BusyBits bit 3.
  void SetCaptureBusy(bool on) override;

 private:
  platform::Window& view_;
  std::array<CLayer, 4>& layers_;
  FloatingCaptureWindows floating_;
};

}  // namespace volmira
