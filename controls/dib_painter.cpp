/*
 * Hands pixel buffers to a device context opened on the target window for the length of one call.
 * A null pointer, an empty size or a context that is not valid ends the call with nothing drawn.
 * Colour buffers all pass through DrawPixels; grey bytes are looked up in the palette that the
 * constructor fills.
 */
#include "controls/dib_painter.h"

#include "platform/device_context.h"

namespace volmira {

using platform::DeviceContext;
using platform::Rect;

DibPainter::DibPainter() {
  for (std::uint32_t i = 0; i < 256; ++i) grey_[i] = 0xFF000000u | i << 16 | i << 8 | i;
}

void DibPainter::DrawPixels(int width, int height, const std::uint32_t* pixels, const Rect& source,
                            platform::Window* window, const Rect& destination, bool flip) {
  if (!window || !pixels || width <= 0 || height <= 0) return;
  DeviceContext dc(window);
  if (!dc.IsValid()) return;
  // Unflipped buffers are display bitmaps: bottom row first.
  dc.StretchPixels32(destination, pixels, width, height, source, !flip);
}

void DibPainter::DrawPixelsToWindow(int width, int height, const std::uint32_t* pixels,
                                    platform::Window* window, bool flip) {
  // Checked here as well as in DrawPixels, because GetClientRect runs on the window before that
  // call is entered.
  if (!window) return;
  DrawPixels(width, height, pixels, Rect{0, 0, width, height}, window, window->GetClientRect(),
             flip);
}

void DibPainter::FillWindowWithPixel(const std::uint8_t* level, platform::Window* window) {
  if (!window || !level) return;
  // One pixel in a row of 4 bytes, the stride passed below; the three zeros are padding and are
  // not drawn.
  const std::uint8_t buffer[4] = {*level, 0, 0, 0};
  DeviceContext dc(window);
  if (!dc.IsValid()) return;
  dc.StretchPixels8(window->GetClientRect(), buffer, 1, 1, 4, grey_, Rect{0, 0, 1, 1}, false);
}

void DibPainter::DrawBytePixels(int width, int height, const std::uint8_t* bytes,
                                platform::Window* window) {
  if (!window || !bytes || width <= 0 || height <= 0) return;
  DeviceContext dc(window);
  if (!dc.IsValid()) return;
  dc.StretchPixels8(window->GetClientRect(), bytes, width, height, width, grey_,
                    Rect{0, 0, width, height}, false);
}

}  // namespace volmira
