// A stretch of 32-bit pixels into a device context, as DeviceContext::StretchPixels32 draws it,
// made ready once and drawn a part at a time: so that a source can be shown as it is made, each
// part on the thread that made its rows, while they are in that thread's cache.
//
// A part is the destination rows whose source rows (top-down, as the source rectangle counts
// them) lie in [first, end). Parts that do not overlap may be drawn on several threads at once,
// while the context stays open and nothing else draws on it; the source rows a part reads must
// be written before it is drawn.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace platform {

class DeviceContext;

class PixelStretch {
 public:
  // Made on the thread that opened `dc`; draws nothing itself.
  PixelStretch(DeviceContext& dc, const Rect& destination, const uint32_t* pixels, int width, int height,
               const Rect& sourceRect, bool bottomUp);
  void DrawSourceRows(int first, int end) const;

 private:
  unsigned char* bits_ = nullptr;  // the target's first row in memory
  long long bytesPerLine_ = 0;
  int targetHeight_ = 0;
  bool targetBottomUp_ = false;
  Rect destination_{}, clip_{}, sourceRect_{};
  const uint32_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  bool bottomUp_ = false;
};

}  // namespace platform
