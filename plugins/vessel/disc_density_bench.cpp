// The density map's disc count (10,000 points, R = 150, a 512 × 400 map) beside a row-sum
// convolution of the points' histogram with the same disc, which gives the same counts.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <vector>

#include "controls/core_count.h"
#include "controls/worker_slots.h"
#include "plugins/vessel/disc_density.h"
#include "tools/testing/bench_timing.h"

using namespace volmira;
using Clock = std::chrono::steady_clock;

namespace {

// Each pixel sums, over the disc's rows, a span of the histogram's row prefix sums.
void RowSumConvolution(const std::vector<vessel::DiscPoint>& points, int w, int h, int r, int workers,
                       std::vector<int32_t>& out) {
  // One entry more than pixels per row: entry 0 stays 0, so a span starting at the left edge needs
  // no special case.
  std::vector<int32_t> prefix(size_t(w + 1) * h, 0);
  // Points outside the map are dropped here, while CountDiscs still counts the part of their disc
  // inside it. The results agree because main draws all points within the map.
  for (const auto& p : points)
    if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < h) ++prefix[size_t(p.y) * (w + 1) + p.x + 1];
  for (int y = 0; y < h; ++y)
    for (int x = 1; x <= w; ++x) prefix[size_t(y) * (w + 1) + x] += prefix[size_t(y) * (w + 1) + x - 1];
  const std::vector<int> half = vessel::DiscRowHalfWidths(r);
  out.assign(size_t(w) * h, 0);
  // The worker count is not limited to the rows as in CountDiscs; main passes at most 8 for at
  // least 50 rows.
  RunWorkerSlots(workers, [&](int band) {
    for (int y = BandFirstRow(band, workers, h); y < BandEndRow(band, workers, h); ++y)
      for (int x = 0; x < w; ++x) {
        int32_t sum = 0;
        // The disc is symmetric, so gathering points around a pixel counts the same pairs as
        // spreading each point's disc.
        for (int dy = -r; dy <= r; ++dy) {
          const int yy = y + dy;
          if (yy < 0 || yy >= h) continue;
          const int hw = half[size_t(std::abs(dy))];
          const int x0 = std::max(x - hw, 0), x1 = std::min(x + hw + 1, w);
          const int32_t* row = &prefix[size_t(yy) * (w + 1)];
          // Points in columns x0..x1 - 1: for x = 5 and hw = 2 that is row[8] - row[3], columns 3
          // to 7.
          sum += row[x1] - row[x0];
        }
        out[size_t(y) * w + x] = sum;
      }
  });
}

// Returns the shortest of five runs in seconds, as other load on the machine can only lengthen a
// run.
template <class F>
double Best(F&& f) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  int physical = 1;
  CountPhysicalCores(physical);
  const bool quick = volmira::bench::Quick();  // a small map
  const int w = quick ? 64 : 512, h = quick ? 50 : 400, r = quick ? 20 : 150, workers = std::min(std::max(1, physical), 8);
  // The fixed seed gives the same points on every run.
  std::mt19937 random(3);
  std::vector<vessel::DiscPoint> points(quick ? 100 : 10000);
  for (auto& p : points) p = {int(random() % w), int(random() % h), 0};
  // CountDiscs writes through a bare pointer, so its map is sized here; RowSumConvolution sizes
  // its own.
  std::vector<int32_t> discs(size_t(w) * h), rows;
  const double tDisc = Best([&] { vessel::CountDiscs(points, w, h, r, workers, discs.data()); });
  const double tRows = Best([&] { RowSumConvolution(points, w, h, r, workers, rows); });
  std::printf("disc map, %zu points, R = %d, %d x %d, %d workers\n", points.size(), r, w, h, workers);
  std::printf("  disc rows          %.4f s\n", tDisc);
  std::printf("  row-sum baseline   %.4f s\n", tRows);
  std::printf("  ratio disc/rows    %.2f (goal <= 1.5), same counts: %s\n", tDisc / tRows,
              discs == rows ? "yes" : "NO");
  // Only differing counts fail the run; the ratio is printed and does not affect the exit code.
  return discs == rows ? 0 : 1;
}
