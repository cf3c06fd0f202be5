#include "viewer/main/capture_sources.h"

#include <QImage>

#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {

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

PixelImage DlgCaptureSources::ViewPixels() { return PixelsOf(view_.SurfaceImage()); }

std::optional<CaptureWindow> DlgCaptureSources::Window(CaptureWindowId id) {
  int index;
  switch (id) {
    case CaptureWindowId::kOverlayLayer1: index = 0; break;
    case CaptureWindowId::kOverlayLayer2: index = 1; break;
    case CaptureWindowId::kOverlayLayer3: index = 2; break;
    default: return std::nullopt;
  }
  CLayer& layer = layers_[index];
  if (!layer.IsCreated()) return std::nullopt;
  CaptureWindow w;
  w.image = PixelsOf(layer.SurfaceImage());
  const platform::Rect at = layer.GetWindowRect(), view = view_.GetWindowRect();
  w.left = at.left - view.left;
  w.top = at.top - view.top;
  return w;
}

void DlgCaptureSources::SetCaptureBusy(bool on) {
  if (on)
    BusyBits |= kBusyCapturing;
  else
    BusyBits &= ~kBusyCapturing;
}

}  // namespace volmira
