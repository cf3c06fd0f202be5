#include "platform/window_capture.h"

#include <QImage>

#include <algorithm>
#include <cstring>

#include "platform/window.h"

namespace platform {

bool CaptureWindowPixels(Window& window, const Rect& area, std::vector<uint32_t>& pixels,
                         int* width, int* height) {
  pixels.clear();
  *width = *height = 0;
  if (!window.IsCreated()) return false;
  const Rect client = window.GetClientRect();
  const Rect r{std::max(area.left, client.left), std::max(area.top, client.top),
               std::min(area.right, client.right), std::min(area.bottom, client.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // Capture composes the window with its children and any layer over it, as shown.
  const QImage shown = window.Capture().convertToFormat(QImage::Format_RGB32);
  if (shown.width() < r.right || shown.height() < r.bottom) return false;
  const int w = r.Width(), h = r.Height();
  pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&pixels[size_t(y) * w], shown.constScanLine(r.top + y) + size_t(r.left) * 4,
                size_t(w) * 4);
  *width = w;
  *height = h;
  return true;
}

}  // namespace platform
