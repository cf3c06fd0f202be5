/*
 * Counts discs by marking the ends of their rows and then summing along each map row. The half
 * widths are worked out once and only read by the workers. Every worker goes through all points
 * but writes only the rows of its own band, so no locking is needed.
 */
#include "plugins/vessel/disc_density.h"

#include <algorithm>
#include <cstring>

#include "controls/worker_slots.h"

namespace volmira::vessel {

// Since dx never grows again, the cost stays linear in the radius. Radius 2 gives 2, 1, 0; a
// negative radius gives an empty list.
std::vector<int> DiscRowHalfWidths(int radius) {
  std::vector<int> half(size_t(std::max(radius, -1) + 1));
  const int64_t r2 = int64_t(radius) * radius;
  int dx = radius;
  for (int dy = 0; dy <= radius; ++dy) {
    while (int64_t(dx) * dx + int64_t(dy) * dy > r2) --dx;  // shrinks as dy grows
    half[size_t(dy)] = dx;
  }
  return half;
}

void CountDiscs(const std::vector<DiscPoint>& points, int width, int height, int radius,
                int workers, int32_t* counts, int32_t* sums,
                const std::function<void()>& whileWaiting) {
  if (width <= 0 || height <= 0) return;
  const size_t pixels = size_t(width) * height;
  // Cleared before the early return below, so no points or a negative radius leaves a map of
  // zeros.
  std::memset(counts, 0, pixels * sizeof(int32_t));
  if (sums) std::memset(sums, 0, pixels * sizeof(int32_t));
  if (radius < 0 || points.empty()) return;
  const std::vector<int> half = DiscRowHalfWidths(radius);
  const int bands = std::clamp(workers, 1, height);

  RunWorkerSlots(bands, [&](int band) {
    const int first = BandFirstRow(band, bands, height), end = BandEndRow(band, bands, height);
    // Marks: +1 where a disc row starts and -1 just behind its end; a running sum along each
    // row then gives the count. Each disc row costs two marks instead of 2r + 1 additions.
    for (const DiscPoint& p : points) {
      const int y0 = std::max(p.y - radius, first), y1 = std::min(p.y + radius, end - 1);
      for (int y = y0; y <= y1; ++y) {
        const int w = half[size_t(std::abs(y - p.y))];
        const int x0 = std::max(p.x - w, 0), x1 = std::min(p.x + w + 1, width);
        // This disc row lies wholly left or right of the map.
        if (x0 >= x1) continue;
        int32_t* row = counts + size_t(y) * width;
        ++row[x0];
        // A run reaching the right edge needs no end mark; row[width] would be the next row's
        // first pixel, or past the buffer. A run over 2..4 has +1 at 2 and -1 at 5.
        if (x1 < width) --row[x1];
        if (sums) {
          int32_t* sumRow = sums + size_t(y) * width;
          sumRow[x0] += p.value;
          if (x1 < width) sumRow[x1] -= p.value;
        }
      }
    }
    // Only after all points are marked, since a mark set later would not be carried along the row.
    for (int y = first; y < end; ++y) {
      int32_t* row = counts + size_t(y) * width;
      for (int x = 1; x < width; ++x) row[x] += row[x - 1];
      if (sums) {
        int32_t* sumRow = sums + size_t(y) * width;
        for (int x = 1; x < width; ++x) sumRow[x] += sumRow[x - 1];
      }
    }
  }, whileWaiting);
}

}  // namespace volmira::vessel
