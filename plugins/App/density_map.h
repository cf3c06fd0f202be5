// App's density map: for every pixel of the top view, the skeleton points within a disc of
// radius R (or, in Circle mode, the points of its 15-degree sector of a ring around the
// centre), coloured between the two ends of the colour range.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugins/vessel/disc_density.h"

namespace volmira::app {

struct DensityMaps {
  int width = 0, height = 0;
  std::vector<int32_t> coverage;  // A
  std::vector<int32_t> count;     // B
  std::vector<uint32_t> colours;  // C: 32-bit pixels, 0 black
  bool sectors = false;           // filled by the Circle mode
  void Allocate(int w, int h);
};

// Disc mode: A = B = the points within trunc(radius) of each pixel, on `workers` threads.
void ComputeDiscDensity(const std::vector<vessel::DiscPoint>& points, double radius, int workers,
                        DensityMaps& maps, const std::function<void()>& whileWaiting = {});
// Circle mode: inside the ring 0.1 M ≤ d ≤ 0.9 M (M = (W/2 + H/2)/2) A = 100 and B = the
// points of the pixel's sector.
void ComputeSectorDensity(const std::vector<vessel::DiscPoint>& points, DensityMaps& maps);
// C from A and B: pixels whose coverage exceeds trunc(R)/2 (in disc mode; every ring pixel in
// Circle mode) take the table colour of min(255, B·300 / trunc(R²)) between lo and hi.
void ColourDensityMap(DensityMaps& maps, double radius, int lo, int hi);

}  // namespace volmira::app
