// The disc count of the vessel programs' maps: for every pixel of a top view (x, y) of the
// volume, how many skeleton points lie within a disc of radius r around it (App's density
// map), and optionally the sum of a value the points carry (sorvel's saturation map).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace volmira::vessel {

// A skeleton point seen from above; z plays no part. `value` is summed when sums are asked.
struct DiscPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
};

// Half widths of the disc's rows: entry dy (0..r) is the largest dx with dx² + dy² ≤ r².
std::vector<int> DiscRowHalfWidths(int radius);

// counts (and sums, when not null) are width × height int32 (index y * width + x); both are
// overwritten. Pixel (x, y) gets 1 (and the point's value) for every point with
// (x − px)² + (y − py)² ≤ r²; disc parts outside the map are dropped. Each of `workers`
// threads owns a band of map rows and counts every point's disc rows that fall in it as
// runs (one start and one end mark a row, then one running sum), so the result is the same
// for any worker count and no pixel is written by two threads. `whileWaiting` runs on the
// calling thread now and then (the caller's pump).
void CountDiscs(const std::vector<DiscPoint>& points, int width, int height, int radius,
                int workers, int32_t* counts, int32_t* sums = nullptr,
                const std::function<void()>& whileWaiting = {});

}  // namespace volmira::vessel
