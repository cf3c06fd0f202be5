// Putting pixel buffers on the screen: 32-bit buffers (blue in the lowest byte, rows of width
// pixels, the first row the bottom row unless flipped) and one-byte grey buffers stretched into
// a window's client area, nearest pixel. One painter per process, user-interface thread only.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/window.h"

namespace volmira {

class DibPainter {
 public:
  DibPainter();

  // flip: the buffer's first row is shown at the top (else at the bottom). The source
  // rectangle is in picture coordinates (top row 0).
  void DrawPixels(int width, int height, const std::uint32_t* pixels, const platform::Rect& source,
                  platform::Window* window, const platform::Rect& destination, bool flip);
  void DrawPixelsToWindow(int width, int height, const std::uint32_t* pixels,
                          platform::Window* window, bool flip);
  void FillWindowWithPixel(const std::uint8_t* level, platform::Window* window);
  // One byte a pixel, rows top-down, stretched over the window's client area in grey.
  void DrawBytePixels(int width, int height, const std::uint8_t* bytes, platform::Window* window);

  // The grey palette of the 8-bit description: entry i is (i, i, i).
  const std::uint32_t* GreyPalette() const { return grey_; }

 private:
  std::uint32_t grey_[256];
};

}  // namespace volmira
