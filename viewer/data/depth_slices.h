// The slice of a depth: the one formula the render block's slab, the depth gain and the
// dialog's slab slices share.
#pragma once

#include <algorithm>
#include <cmath>

// Slice of a depth `offset` mm below the top of the data (or below the surface) for `depth`
// slices over `range` mm: trunc((depth - 1) * offset / range), limited to 0 .. depth - 1; 0 for
// an empty range. An offset at or beyond the range is the bottom slice, and a quotient within
// a rounding error of a whole slice is that slice: in doubles (D - 1) * (mm - top) / range can
// fall a hair short of it (60.999... for 62 slices over 6.2 mm). An undefined depth is slice 0;
// an infinite one is limited like any other.
inline int SliceOfDepthOffset(double offset, double range, int depth) {
  if (range == 0 || depth <= 0 || std::isnan(offset) || std::isnan(range)) return 0;
  const double last = depth - 1.0;
  if (range > 0 ? offset >= range : offset <= range) return depth - 1;
  double v = last * offset / range;
  const double nearest = std::round(v);
  if (std::abs(v - nearest) <= 1e-9 * std::max(1.0, last)) v = nearest;
  return static_cast<int>(std::clamp(std::trunc(v), 0.0, last));
}
