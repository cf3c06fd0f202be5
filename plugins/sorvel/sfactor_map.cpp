/*
 * Turns a skeleton point list into a map of local mean saturation, then into colours.
 * ComputeSfactorMap totals the list for the statistics while handing x, y and saturation to the
 * disc count, so depth plays no part. BuildSfactorImage works from the finished counts and sums
 * alone, so another colour range needs no recount.
 */
#include "plugins/sorvel/sfactor_map.h"

#include <algorithm>
#include <cmath>

#include "plugins/vessel/density_colors.h"
#include "plugins/vessel/disc_density.h"

namespace volmira::sorvel {

double SfactorStats::sigma() const {
  if (points == 0) return 0;
  const double m = mean();
  // Rounding can push the difference just below zero when the values are equal; the clamp keeps
  // the root from giving NaN.
  return std::sqrt(std::max(0.0, squares / points - m * m));
}

SfactorStats ComputeSfactorMap(const SkeletonPointList& points, int width, int height, int radius,
                               int workers, int32_t* counts, int32_t* sums,
                               const std::function<void()>& whileWaiting) {
  SfactorStats stats;
  std::vector<vessel::DiscPoint> discs;
  discs.reserve(points.size());
  for (const SkeletonPoint& p : points) {
    discs.push_back({p.x, p.y, p.saturation});
    stats.sum += p.saturation;
    stats.squares += double(p.saturation) * p.saturation;
  }
  stats.points = int(points.size());
  vessel::CountDiscs(discs, width, height, radius, workers, counts, sums, whileWaiting);
  return stats;
}

void BuildSfactorImage(const int32_t* counts, const int32_t* sums, int width, int height, int radius,
                       int lo, int hi, uint32_t* image) {
  const int threshold = radius / 2;
  const vessel::DensityColourTable& colours = vessel::DensityColours();
  const size_t n = size_t(width) * height;
  for (size_t i = 0; i < n; ++i) {
    // Radius 5 gives threshold 2, so 3 points are needed; zero counts stop here, before the
    // division.
    if (counts[i] <= threshold) {
      image[i] = 0;
      continue;
    }
    const int mean = std::min(sums[i] / counts[i], 255);
    image[i] = colours[vessel::DensityColourIndex(mean, lo, hi)];
  }
}

}  // namespace volmira::sorvel
