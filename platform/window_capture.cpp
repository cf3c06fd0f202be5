#include "platform/window_capture.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/surface_paint.h"
#include "platform/window.h"

namespace platform {

double DevicePixelRatio(const Window& window) {
  return window.Widget() ? window.Widget()->devicePixelRatioF() : 1.0;
}

QImage ShownSurfaceImage(const Window& window) {
  QImage own = window.SurfaceImage();
  const double ratio = DevicePixelRatio(window);
  if (own.isNull() || ratio == 1) return own;
  // Through the painting the window's paint uses, so that every pixel is the one shown.
  QImage shown(int(std::lround(own.width() * ratio)), int(std::lround(own.height() * ratio)),
               QImage::Format_RGB32);
  shown.fill(0);
  shown.setDevicePixelRatio(ratio);
  {
    QPainter painter(&shown);
    detail::PaintOpaque(painter, own, QRegion());
  }
  shown.setDevicePixelRatio(1);
  return shown;
}

bool CaptureWindowPixels(Window& window, const Rect& area, std::vector<uint32_t>& pixels,
                         int* width, int* height) {
  pixels.clear();
  *width = *height = 0;
  if (!window.IsCreated()) return false;
  const Rect client = window.GetClientRect();
  const Rect r{std::max(area.left, client.left), std::max(area.top, client.top),
               std::min(area.right, client.right), std::min(area.bottom, client.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // Capture composes the window with its children and any layer over it, as shown: in the
  // screen's device pixels, so the area is taken there too.
  const QImage shown = window.Capture().convertToFormat(QImage::Format_RGB32);
  const double ratio = DevicePixelRatio(window);
  const auto device = [ratio](int v) { return int(std::lround(v * ratio)); };
  const Rect d{device(r.left), device(r.top), std::min(device(r.right), shown.width()),
               std::min(device(r.bottom), shown.height())};
  if (d.right <= d.left || d.bottom <= d.top) return false;
  const int w = d.Width(), h = d.Height();
  pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels[size_t(y) * w], shown.constScanLine(d.top + y) + size_t(d.left) * 4,
                size_t(w) * 4);
  *width = w;
  *height = h;
  return true;
}

}  // namespace platform
