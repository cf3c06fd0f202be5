/*
 * Counts skeleton points for the pixels of the top view and turns the counts into colours. After
 * Allocate, either ComputeDiscDensity or ComputeSectorDensity fills coverage and count and sets
 * `sectors`; ColourDensityMap must follow, since it reads both maps and picks its threshold by
 * that flag. The three maps share the index y * width + x.
 */
#include "plugins/App/density_map.h"

#include <algorithm>
#include <cmath>

#include "plugins/vessel/density_colors.h"

namespace volmira::app {

void DensityMaps::Allocate(int w, int h) {
  width = w;
  height = h;
  // A negative side counts as 0 and gives empty maps.
  const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
  coverage.assign(n, 0);
  count.assign(n, 0);
  colours.assign(n, 0);
  sectors = false;
}

void ComputeDiscDensity(const std::vector<vessel::DiscPoint>& points, double radius, int workers,
                        DensityMaps& maps, const std::function<void()>& whileWaiting) {
  maps.sectors = false;
  if (maps.coverage.empty()) return;
  vessel::CountDiscs(points, maps.width, maps.height, int(radius), workers, maps.count.data(),
                     nullptr, whileWaiting);
  maps.coverage = maps.count;
}

namespace {

// 24 sectors of 15 degrees: 12 bands of the arcsine on each side.
int SectorOf(double dx, double dy) {
  // The caller must rule out dx = dy = 0, which would divide by zero below; inRing does so with d2
  // > 0.
  const double d = std::sqrt(dx * dx + dy * dy);
  const double a = std::asin(dy / d);
  static const double kBounds[11] = {1.309,   1.0472,  0.7854,  0.5236,  0.2618, 0,
                                     -0.2618, -0.5236, -0.7854, -1.0472, -1.309};
  int band = 11;
  // The bounds fall, so the first one below the angle names the band. For dx = 30, dy = 0 the
  // angle 0 is not above bound 5 (0) but is above bound 6, giving sector 6; dx = -30 gives 18.
  for (int k = 0; k < 11; ++k)
    if (a > kBounds[k]) {
      band = k;
      break;
    }
  return (dx >= 0 ? 0 : 12) + band;
}

}  // namespace

void ComputeSectorDensity(const std::vector<vessel::DiscPoint>& points, DensityMaps& maps) {
  std::fill(maps.coverage.begin(), maps.coverage.end(), 0);
  std::fill(maps.count.begin(), maps.count.end(), 0);
  maps.sectors = true;
  const double cx = maps.width / 2.0, cy = maps.height / 2.0;
  // Squares of 0.1 m and 0.9 m, compared with squared distances: a 100 x 100 map has m = 50 and
  // takes 25 to 2025, distances 5 to 45.
  const double m = (cx + cy) / 2, inner = 0.01 * m * m, outer = 0.81 * m * m;
  auto inRing = [&](double dx, double dy) {
    const double d2 = dx * dx + dy * dy;
    return d2 >= inner && d2 <= outer && d2 > 0;
  };
  int32_t perSector[24] = {};
  for (const vessel::DiscPoint& p : points) {
    const double dx = p.x - cx, dy = p.y - cy;
    if (inRing(dx, dy)) ++perSector[SectorOf(dx, dy)];
  }
  for (int y = 0; y < maps.height; ++y)
    for (int x = 0; x < maps.width; ++x) {
      const double dx = x - cx, dy = y - cy;
      if (!inRing(dx, dy)) continue;
      const size_t i = size_t(y) * maps.width + x;
      maps.coverage[i] += 100;
      maps.count[i] = perSector[SectorOf(dx, dy)];
    }
}

void ColourDensityMap(DensityMaps& maps, double radius, int lo, int hi) {
  std::fill(maps.colours.begin(), maps.colours.end(), 0u);
  // At least 1, as a radius below 1 would truncate to a divisor of 0.
  const int64_t k = std::max<int64_t>(int64_t(radius * radius), 1);
  // In Circle mode the coverage only marks the ring: a disc threshold would leave the map
  // black at R = 200, where it reaches the ring's 100.
  const int threshold = maps.sectors ? 0 : int(radius) / 2;
  const vessel::DensityColourTable& table = vessel::DensityColours();
  for (size_t i = 0; i < maps.colours.size(); ++i) {
    if (maps.coverage[i] <= threshold) continue;
    // The product is taken in 64 bits. With R = 10.9, k is 118 and 40 points give 40 * 300 / 118 =
    // 101.
    const int64_t v = std::min<int64_t>(255, int64_t(maps.count[i]) * 300 / k);
    maps.colours[i] = table[size_t(vessel::DensityColourIndex(double(v), lo, hi))];
  }
}

}  // namespace volmira::app
