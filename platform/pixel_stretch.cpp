#include "platform/pixel_stretch.h"

#include <QImage>

#include "platform/device_context.h"
#include "platform/stretch_rows.h"

namespace platform {

PixelStretch::PixelStretch(DeviceContext& dc, const Rect& destination, const uint32_t* pixels, int width,
                           int height, const Rect& sourceRect, bool bottomUp)
    : destination_(destination), clip_(dc.ClipRect()), sourceRect_(sourceRect), pixels_(pixels), width_(width),
      height_(height), bottomUp_(bottomUp) {
  if (!dc.IsValid() || !pixels || width <= 0 || height <= 0) return;
  // A stretch over no pixels: what a painter drew on a bottom-up buffer is written back first,
  // so that the parts meet the same rows.
  dc.StretchPixels32(Rect{}, pixels, width, height, sourceRect, bottomUp);
  // The rows are found from the first one, made writable here once, not by each part.
  QImage* image = dc.Image();
  bits_ = image->bits();
  bytesPerLine_ = image->bytesPerLine();
  targetHeight_ = image->height();
  targetBottomUp_ = dc.BottomUp();
}

void PixelStretch::DrawSourceRows(int first, int end) const {
  if (!bits_) return;
  detail::Stretch(
      destination_, clip_, width_, height_, sourceRect_, bottomUp_,
      [this](int y) {
        const int memoryRow = targetBottomUp_ ? targetHeight_ - 1 - y : y;
        return reinterpret_cast<uint32_t*>(bits_ + memoryRow * bytesPerLine_);
      },
      [this](int row, int sx) { return pixels_[static_cast<size_t>(row) * width_ + sx]; }, first, end);
}

}  // namespace platform
