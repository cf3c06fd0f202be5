#pragma once
// The trim shape of a middle drag: a rectangle from corner to corner (mode 0), a rectangle
// about the press point (1) or a circle about it (2), its size labels, and the lasso image it
// fills on release (the shape kept, or with `invert` cut away).

#include <cstdint>
#include <string>

namespace volmira {

struct TrimShape {
  int left = 0, top = 0, right = 0, bottom = 0;
  int cx = 0, cy = 0;  // the press point, view pixels
};

// All sides and the centre at the press point.
void StartTrimShape(TrimShape& s, int x, int y);
// The rubber band for the cursor (x, y) in view pixels.
void UpdateTrimShape(TrimShape& s, int mode, int x, int y);

// "%.0fmm" from 10, "%.1fmm" from 1, else "%.2fmm".
std::string FormatTrimSize(double mm);
struct TrimShapeLabels {
  bool shown = false;
  std::string first, second;  // above the shape, right of its middle
};
// The labels with the display scale (mm per view pixel); none when the scale is 0 or the
// shape is 9 of the screen's device pixels or less either way (`pixelRatio` device pixels to
// a view pixel).
TrimShapeLabels TrimShapeSizeLabels(const TrimShape& s, int mode, double scale, bool showSize,
                                    double pixelRatio = 1);

// Fills the N x N lasso image for the corners x0 <= x1, y0 <= y1 (projection pixels): the
// background is 0 (cut), the shape 1 (kept); `invert` swaps them.
void FillTrimShape(uint16_t* image, int n, int mode, int x0, int y0, int x1, int y1, bool invert);

}  // namespace volmira
