// The main dialog's view and overlay layers as a view capture reads them (the thumbnail of the
// view settings, later the options' capture buttons and the sequencer).
#pragma once

#include <array>

#include "platform/window.h"
#include "viewer/main/c_layer.h"
#include "viewer/render/capture.h"

namespace volmira {

class DlgCaptureSources : public CaptureSources {
 public:
  DlgCaptureSources(platform::Window& view, std::array<CLayer, 4>& layers)
      : view_(view), layers_(layers) {}
  PixelImage ViewPixels() override;
  // The three overlay layers; the colour bar, the scale bar and the orientation cube are
  // panels of their own and are not composed until they exist.
  std::optional<CaptureWindow> Window(CaptureWindowId id) override;
  // BusyBits bit 3.
  void SetCaptureBusy(bool on) override;

 private:
  platform::Window& view_;
  std::array<CLayer, 4>& layers_;
};

}  // namespace volmira
