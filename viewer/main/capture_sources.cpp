/*
 * Turns the view and the windows over it into plain pixel images with positions, from which a
 * capture can be composed. Images and offsets have to be in the same unit, the screen's device
 * pixels: the images are taken from the shown surfaces, and the offsets are scaled to match.
 */
#include "viewer/main/capture_sources.h"

#include <QImage>

#include <cmath>

#include "platform/window_capture.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {

// A null surface gives an image without pixels. RGB32 fixes one 32-bit word a pixel whatever the
// surface's format, and the mask drops the unused top byte, so black 0xFF000000 becomes 0.
PixelImage PixelsOf(const QImage& surface) {
  PixelImage p;
  if (surface.isNull()) return p;
  const QImage image = surface.convertToFormat(QImage::Format_RGB32);
  p.width = image.width();
  p.height = image.height();
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = row[x] & 0xFFFFFFu;
  }
  return p;
}

}  // namespace

// In the screen's device pixels, as the view shows them: on a doubled screen the capture is
// twice the view's client size, and each overlay lands where the screen shows it.
PixelImage DlgCaptureSources::ViewPixels() { return PixelsOf(platform::ShownSurfaceImage(view_)); }

std::optional<CaptureWindow> DlgCaptureSources::Window(CaptureWindowId id) {
  platform::Window* window = nullptr;
  switch (id) {
    case CaptureWindowId::kOverlayLayer1: window = &layers_[0]; break;
    case CaptureWindowId::kOverlayLayer2: window = &layers_[1]; break;
    case CaptureWindowId::kOverlayLayer3: window = &layers_[2]; break;
    case CaptureWindowId::kColorBar: window = floating_.colorBar; break;
    case CaptureWindowId::kScaleBar: window = floating_.scaleBar; break;
    case CaptureWindowId::kOrientationCube: window = floating_.cube; break;
  }
  if (!window || !window->IsCreated()) return std::nullopt;
  const bool floating = id == CaptureWindowId::kColorBar || id == CaptureWindowId::kScaleBar ||
                        id == CaptureWindowId::kOrientationCube;
  // Visibility is asked of the floating windows alone; a layer that has been created is delivered
  // even while hidden.
  if (floating && !window->IsWindowVisible()) return std::nullopt;
  CaptureWindow w;
  w.image = PixelsOf(platform::ShownSurfaceImage(*window));
  const platform::Rect at = window->GetWindowRect(), view = view_.GetWindowRect();
  // The offset from the view's corner is scaled by the view's ratio: 10 to the right at ratio 1.5
  // gives 15. A window that starts left of or above the view gets a negative offset.
  const double ratio = platform::DevicePixelRatio(view_);
  w.left = static_cast<int>(std::lround((at.left - view.left) * ratio));
  w.top = static_cast<int>(std::lround((at.top - view.top) * ratio));
  return w;
}

void DlgCaptureSources::SetCaptureBusy(bool on) {
  if (on)
    BusyBits |= kBusyCapturing;
  else
    BusyBits &= ~kBusyCapturing;
}

}  // namespace volmira
