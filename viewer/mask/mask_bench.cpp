// The segment statistics' throughput beside a plain read of the same arrays on the same
// workers, and the cloth fit's time at Density 150.
//   mask_bench [width height depth]   (default 512 512 256)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "controls/worker_slots.h"
#include "tools/testing/bench_timing.h"
#include "viewer/mask/segment_stats.h"
#include "viewer/mask/skin_mask_fit.h"

using namespace volmira;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = volmira::bench::Quick();  // a small volume
  const uint32_t w = argc > 3 ? uint32_t(std::atoi(argv[1])) : quick ? 64 : 512;
  const uint32_t h = argc > 3 ? uint32_t(std::atoi(argv[2])) : quick ? 64 : 512;
  const uint32_t d = argc > 3 ? uint32_t(std::atoi(argv[3])) : quick ? 32 : 256;
  const uint64_t n = uint64_t(w) * h * d;
  const int workers = int(std::max(1u, std::min(36u, std::thread::hardware_concurrency())));
  std::vector<uint16_t> voxels(n + 1);
  std::vector<int8_t> diff(n + 1);
  std::vector<uint8_t> labels(n + 1);
  uint32_t seed = 12345;
  for (uint64_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    voxels[i] = uint16_t(seed >> 20);
    diff[i] = int8_t(int(seed >> 8 & 0xFF) % 41 - 20);
    labels[i] = uint8_t(seed >> 4 & 0x0F);  // nearly every voxel in one or more segments
  }
  SegmentVolume v{voxels.data(), diff.data(), labels.data(), w, h, d, true, 1000, {1000, 900, 800, 700}};
  const double gigabytes = double(n) * 4 / 1e9;  // 2 + 1 + 1 bytes a voxel

  // Plain read: every worker sums its slices of the three arrays.
  std::vector<uint64_t> sums(size_t(workers), 0);
  auto start = std::chrono::steady_clock::now();
  RunWorkerSlots(workers, [&](int a) {
    const size_t slice = size_t(w) * h;
    uint64_t s = 0;
    for (size_t i = size_t(BandFirstRow(a, workers, int(d))) * slice,
                e = size_t(BandEndRow(a, workers, int(d))) * slice;
         i < e; ++i)
      s += voxels[i] + uint8_t(diff[i]) + labels[i];
    sums[size_t(a)] = s;
  });
  const double plain = Seconds(start);
  uint64_t check = 0;
  for (uint64_t s : sums) check += s;

  SegmentTable table;
  for (const char* kind : {"dense labels", "labels on 1 voxel in 10"}) {
    start = std::chrono::steady_clock::now();
    ComputeSegmentStats(v, -1, workers, table);
    const double stats = Seconds(start);
    std::printf("segment statistics %ux%ux%u, %s, %d workers: %.2f GB/s; plain read %.2f GB/s; "
                "ratio %.2f (check %llu, N1 %llu)\n",
                w, h, d, kind, workers, gigabytes / stats, gigabytes / plain, plain / stats,
                static_cast<unsigned long long>(check % 1000), static_cast<unsigned long long>(table[0].n));
    for (uint64_t i = 0; i < n; ++i)
      if (i % 10) labels[i] = 0;
  }

  // The cloth at Density 150 on a 128 x 128 x 64 flat step, and on the benchmark's volume.
  for (int pass = 0; pass < (quick ? 1 : 2); ++pass) {  // a quick run: the step alone
    const uint32_t cw = pass ? w : quick ? 32 : 128, ch = pass ? h : quick ? 32 : 128, cd = pass ? d : quick ? 16 : 64;
    std::vector<uint16_t> step(size_t(cw) * ch * cd + 1, 0);
    for (size_t i = size_t(cw) * ch * (cd * 5 / 16); i < step.size() - 1; ++i) step[i] = 1000;
    MaskVolume mv;
    start = std::chrono::steady_clock::now();
    BuildMaskVolume(step.data(), cw, ch, cd, workers, mv);
    const double prepare = Seconds(start);
    SkinMaskFitter fitter;
    FitHost host;
    start = std::chrono::steady_clock::now();
    fitter.Fit(false, MaskParams{}, mv, FitVolume{cw, ch, cd, 0.1, false}, host);
    const double fit = Seconds(start);
    std::printf("cloth %ux%ux%u at Density 150: preparation %.3f s, fit %.2f s (%d iterations, "
                "%.2f ms each, capped %d)\n",
                cw, ch, cd, prepare, fit, fitter.iterations, fit * 1000 / std::max(1, fitter.iterations),
                fitter.capped);
  }
  return 0;
}
