// The S-factor map: the mean saturation of the skeleton points within a disc of the
// averaging radius around every pixel of the top view, counted by the vessel library's disc
// count with sums, and its colour image in the vessel programs' colour table.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugins/sorvel/skeleton_step.h"

namespace volmira::sorvel {

struct SfactorStats {
  int points = 0;
  double sum = 0, squares = 0;
  double mean() const { return points ? sum / points : 0; }
  double sigma() const;
};

// counts and sums: width × height each, overwritten.
SfactorStats ComputeSfactorMap(const SkeletonPointList& points, int width, int height, int radius,
                               int workers, int32_t* counts, int32_t* sums,
                               const std::function<void()>& whileWaiting = {});

// The colour image: pixels with more than radius / 2 contributions take the colour of their
// mean Σ / C (at most 255) between lo and hi; the others stay black.
void BuildSfactorImage(const int32_t* counts, const int32_t* sums, int width, int height, int radius,
                       int lo, int hi, uint32_t* image);

}  // namespace volmira::sorvel
