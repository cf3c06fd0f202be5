// Throughput of the 3 x 3 x 3 median pipeline on 1 and all workers, beside a plain
// std::nth_element median of the same 27 clamped values over the same volume, with a check
// that both give the same output.
#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "plugins/quietra/median_filters.h"
#include "tools/testing/bench_timing.h"

using namespace volmira::quietra;

namespace {

constexpr int kW = 512, kH = 512, kD = 24;

// The slices go in and out as a run moves them between files: into the pipeline's input and
// out of its result, into a volume that exists before the clock starts (a fresh one would
// time the page faults of its first touch, which on some machines cost more than the filter).
void RunPipeline(const std::vector<uint16_t>& in, int workers, std::vector<uint16_t>& out) {
  MedianPipeline pipeline(kW, kH, false, false, workers);
  const size_t n = size_t(kW) * kH;
  uint16_t* o = out.data();
  for (int k = 0; k < kD; ++k) {
    std::copy_n(in.begin() + k * n, n, pipeline.NextInput());
    if (const uint16_t* s = pipeline.Push()) o = std::copy_n(s, n, o);
  }
  std::copy_n(pipeline.Finish(), n, o);
}

void RunNthElement(const std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
  auto at = [&](int x, int y, int z) {
    x = std::clamp(x, 0, kW - 1);
    y = std::clamp(y, 0, kH - 1);
    z = std::clamp(z, 0, kD - 1);
    return in[(size_t(z) * kH + y) * kW + x];
  };
  uint16_t v[27];
  for (int z = 0; z < kD; ++z)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int i = 0;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) v[i++] = at(x + dx, y + dy, z + dz);
        std::nth_element(v, v + 13, v + 27);
        out[(size_t(z) * kH + y) * kW + x] = v[13];
      }
}

}  // namespace

int main() {
  std::mt19937 random(3);
  std::vector<uint16_t> in(size_t(kW) * kH * kD);
  for (auto& v : in) v = uint16_t(random() % 4096);
  const double mvox = double(in.size()) / 1e6;
  const int all = std::max(1u, std::thread::hardware_concurrency());

  std::vector<uint16_t> reference(in.size()), one(in.size()), many(in.size());
  const double tRef = volmira::bench::MedianMs(3, [&] { RunNthElement(in, reference); });
  const double tOne = volmira::bench::MedianMs(5, [&] { RunPipeline(in, 1, one); });
  const double tAll = volmira::bench::MedianMs(5, [&] { RunPipeline(in, all, many); });
  std::printf("3x3x3 median, %dx%dx%d voxels\n", kW, kH, kD);
  std::printf("  nth_element, 1 thread : %8.1f Mvoxel/s\n", mvox / tRef * 1000);
  std::printf("  pipeline, 1 worker    : %8.1f Mvoxel/s  (%.2fx nth_element)\n",
              mvox / tOne * 1000, tRef / tOne);
  std::printf("  pipeline, %2d workers  : %8.1f Mvoxel/s  (%.2fx nth_element)\n", all,
              mvox / tAll * 1000, tRef / tAll);
  std::printf("  outputs identical: %s\n", reference == one && one == many ? "yes" : "NO");
  return reference == one && one == many ? 0 : 1;
}
