// The nearest-pixel stretch of device contexts and of stretches drawn in parts (not for the
// system's code).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/geometry.h"

namespace platform::detail {

// Nearest-pixel sampling: destination pixel i of n takes source pixel
// first + floor((i + 1/2) * span / n), mirrored when the destination extent is negative.
struct Axis {
  int start = 0;   // first destination coordinate
  int count = 0;   // destination pixels
  bool mirrored = false;
  int source(int i, int srcStart, int srcSpan) const {
    int k = mirrored ? count - 1 - i : i;
    int64_t num = (2 * static_cast<int64_t>(k) + 1) * srcSpan;
    int64_t den = 2 * static_cast<int64_t>(count);
    int64_t q = num >= 0 ? num / den : -((-num + den - 1) / den);
    return srcStart + static_cast<int>(q);
  }
};

inline Axis AxisOf(int a, int b) {
  Axis ax;
  ax.mirrored = b < a;
  ax.start = std::min(a, b);
  ax.count = std::abs(b - a);
  return ax;
}

// Walks the destination pixels of a stretch inside the clip; `fetch(row, sx)` gives the source
// pixel of source row `row` (memory order) at column sx. Only the destination rows whose source
// rows lie in [firstSourceRow, endSourceRow) are drawn.
template <class RowOf, class Fetch>
void Stretch(const Rect& destination, const Rect& clip, int width, int height,
             const Rect& sourceRect, bool bottomUp, RowOf destinationRow, Fetch fetch,
             int firstSourceRow = INT_MIN, int endSourceRow = INT_MAX) {
  Axis ax = AxisOf(destination.left, destination.right);
  Axis ay = AxisOf(destination.top, destination.bottom);
  if (!ax.count || !ay.count) return;
  int sw = sourceRect.Width(), sh = sourceRect.Height();
  // The source column of every destination column inside the clip, once per call.
  int x0 = std::max(ax.start, clip.left), x1 = std::min(ax.start + ax.count, clip.right);
  if (x0 >= x1) return;
  std::vector<int> columns(x1 - x0);
  for (int x = x0; x < x1; ++x) {
    int sx = ax.source(x - ax.start, sourceRect.left, sw);
    columns[x - x0] = sx >= 0 && sx < width ? sx : -1;
  }
  for (int j = 0; j < ay.count; ++j) {
    int y = ay.start + j;
    if (y < clip.top || y >= clip.bottom) continue;
    int sy = ay.source(j, sourceRect.top, sh);
    if (sy < 0 || sy >= height || sy < firstSourceRow || sy >= endSourceRow) continue;
    int row = bottomUp ? height - 1 - sy : sy;
    uint32_t* dst = destinationRow(y) + x0;
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] >= 0) dst[i] = fetch(row, columns[i]) | 0xFF000000u;
  }
}

}  // namespace platform::detail
