// Median time of one tracing step (candidates, then their evaluation and the move) on a
// 512 x 512 x 256 volume with a bright tube, with the default directions and with the most
// the parameters allow (TrSphereDivide 10, TrMovableRange -1, TrMoveDistance 15), beside the
// 10 ms timer tick a step has to fit in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tools/testing/bench_timing.h"
#include "viewer/tracing/trace_engine.h"

using namespace volmira;

namespace {

double MedianStepMs(const TraceVolume& v, const TracerParams& p, const std::vector<Direction>& dirs) {
  std::vector<double> times;
  TraceRecord trace;
  trace.inputNodes = {{40, 256, 128, 0}, {470, 256, 128, 0}};
  const int runs = volmira::bench::Quick() ? 3 : 41;  // a quick run: three
  for (int run = 0; run < runs; ++run) {
    TraceEngine engine;
    engine.Start(trace);
    engine.Step(trace, v, p, dirs);  // set-up
    engine.SetFronts({40 + run * 5, 256, 128, 0}, {470, 256, 128, 0});
    const auto t0 = std::chrono::steady_clock::now();
    engine.TraceStep(v, p, dirs);
    engine.AutoTrace(trace, v, p);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const uint32_t w = 512, h = 512, d = 256;
  std::vector<uint16_t> voxels(size_t(w) * h * d, 20);
  for (uint32_t z = 0; z < d; ++z)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int dy = int(y) - 256, dz = int(z) - 128;
        if (dy * dy + dz * dz <= 16) voxels[(size_t(z) * h + y) * w + x] = 1000;
      }
  const TraceVolume v{voxels.data(), w, h, d, 1000.0};
  TracerParams defaults;
  const double base = MedianStepMs(v, defaults, BuildSearchDirections(5, -0.33));
  TracerParams most = defaults;
  most.moveDistance = 15;
  const std::vector<Direction> all = BuildSearchDirections(10, -1.0);
  const double heavy = MedianStepMs(v, most, all);
  std::printf("one tracing step, median of 41, 512x512x256\n");
  std::printf("  defaults (89 directions, step 6):      %.3f ms  = %.3f of the 10 ms tick\n", base, base / 10);
  std::printf("  most (%zu directions, step 15):        %.3f ms  = %.3f of the 10 ms tick (%.1fx defaults)\n",
              all.size(), heavy, heavy / 10, heavy / base);
  return 0;
}
