/*
 * Tracks the rubber band of a drag, labels its size and rasterises the result. A press collapses
 * the shape to a point, and each move recomputes all sides from that fixed point, so no error
 * builds up. Filling takes plain corners rather than the tracked struct, so callers can pass them
 * in image pixels.
 */
#include "viewer/interaction/trim_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/text_format.h"

namespace volmira {

// The initialiser relies on the field order: left, top, right, bottom, then centre.
void StartTrimShape(TrimShape& s, int x, int y) { s = TrimShape{x, y, x, y, x, y}; }

void UpdateTrimShape(TrimShape& s, int mode, int x, int y) {
  if (mode == 0) {
    // Each side follows the cursor on its own side of the press point, and returns to the
    // press point once the cursor crosses it.
    s.left = std::min(x, s.cx);
    s.right = std::max(x, s.cx);
    s.top = std::min(y, s.cy);
    s.bottom = std::max(y, s.cy);
    return;
  }
  int hw = std::abs(x - s.cx), hh = std::abs(y - s.cy);
  if (mode == 2) {
    const int dx = x - s.cx, dy = y - s.cy;
    // Squared as doubles, since int products could overflow on long drags; offsets 3 and 4 give
    // radius 5.
    hw = hh = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  }
  s.left = s.cx - hw;
  s.top = s.cy - hh;
  s.right = s.cx + hw;
  s.bottom = s.cy + hh;
}

// The precision is chosen before rounding, so 9.96 prints as "10.0mm".
std::string FormatTrimSize(double mm) {
  if (mm >= 10) return FormatText("%.0fmm", mm);
  if (mm >= 1) return FormatText("%.1fmm", mm);
  return FormatText("%.2fmm", mm);
}

TrimShapeLabels TrimShapeSizeLabels(const TrimShape& s, int mode, double scale, bool showSize,
                                    double pixelRatio) {
  TrimShapeLabels l;
  // Written as a negation so that a NaN scale also yields no labels.
  if (!showSize || !(scale > 0) || (s.right - s.left) * pixelRatio <= 9 ||
      (s.bottom - s.top) * pixelRatio <= 9)
    return l;
  const double a = (s.right - s.left) * scale;
  double b = (s.bottom - s.top) * scale;
  // A circle's box is square, so its width is the diameter and half its height the radius.
  if (mode == 2) b /= 2;
  l.shown = true;
  l.first = (mode == 2 ? "D = " : "") + FormatTrimSize(a);
  l.second = (mode == 2 ? "r = " : "") + FormatTrimSize(b);
  return l;
}

void FillTrimShape(uint16_t* image, int n, int mode, int x0, int y0, int x1, int y1, bool invert) {
  if (!image || n <= 0) return;
  const uint16_t background = invert ? 1 : 0, shape = invert ? 0 : 1;
  std::fill(image, image + static_cast<size_t>(n) * n, background);
  if (mode == 2) {
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The corners act as ends of a diameter: (0,0) and (6,8) give centre (3,4), radius 5.
    const int m = static_cast<int>(
        0.5 * std::sqrt(static_cast<double>(y1 - y0) * (y1 - y0) + static_cast<double>(x1 - x0) * (x1 - x0)));
    // Every column of the circle, column 0 included.
    for (int o = std::max(0, cy - m); o <= std::min(cy + m, n - 1); ++o)
      for (int j = std::max(0, cx - m); j <= std::min(cx + m, n - 1); ++j)
        if ((j - cx) * (j - cx) + (o - cy) * (o - cy) < m * m) image[static_cast<size_t>(o) * n + j] = shape;
    return;
  }
  // Both corners are inclusive, and clamping keeps writes inside the image.
  for (int o = std::max(0, y0); o <= std::min(y1, n - 1); ++o)
    for (int j = std::max(0, x0); j <= std::min(x1, n - 1); ++j) image[static_cast<size_t>(o) * n + j] = shape;
}

}  // namespace volmira
