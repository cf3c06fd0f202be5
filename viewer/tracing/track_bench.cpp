// The tracker's costs: the work-volume build per method on one and on four workers, beside
// a plain read of the same voxels on four workers (medians of 7, the methods taken in turn
// with the read so that a change of the machine's load touches all alike; each figure names
// its thread count and the load), and the growth's labelled voxels per second on a thick
// straight tube through the volume.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "controls/core_count.h"
#include "controls/worker_slots.h"
#include "tools/testing/bench_timing.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/region_growth.h"
#include "viewer/tracing/track_work_volume.h"

using namespace volmira;

namespace {

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string Load() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  return load.substr(0, load.find(' '));
}

}  // namespace

int main() {
  VolumeDataSet data;
  const bool quick = bench::Quick();  // a small volume, one round
  const uint32_t w = quick ? 96 : 384, h = quick ? 96 : 384, d = quick ? 48 : 192;
  const int rounds = quick ? 1 : 7;
  data.SetDimensions(w, h, d);
  data.GrowVoxelArrays();
  for (uint32_t z = 0; z < d; ++z)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int dy = int(y) - int(h / 2), dz = int(z) - int(d / 2);
        const bool tube = x >= 8 && x < w - 8 && dy * dy + dz * dz <= 400;
        data.voxels[uint64_t(z) * data.sliceSize + y * w + x] = uint16_t(tube ? 1000 : (x * 7 + y * 3 + z) % 200);
      }
  data.valueLevels = {1000, 1000, 1000, 1000, 1000};
  int physical = 0;
  CountPhysicalCores(physical);
  const int all = std::max(1, std::min(physical, 4));  // a shared machine: at most four
  std::printf("volume %ux%ux%u (%.1f M voxels), medians of 7\n", w, h, d, data.voxelCount / 1e6);

  // Baseline: every voxel read once on all workers.
  std::vector<uint64_t> sums(size_t(all), 0);
  auto read = [&] {
    RunWorkerSlots(all, [&](int s) {
      const uint64_t a = BandFirstRow(s, all, int(d)) * uint64_t(data.sliceSize);
      const uint64_t b = BandEndRow(s, all, int(d)) * uint64_t(data.sliceSize);
      uint64_t sum = 0;
      for (uint64_t i = a; i < b; ++i) sum += data.voxels[i];
      sums[size_t(s)] = sum;
    });
  };
  std::vector<uint8_t> work;
  const char* names[] = {"direct", "linear", "median"};
  const int counts[] = {1, all};
  std::vector<double> readRuns, runs[3][2];
  for (int round = 0; round < rounds; ++round) {
    readRuns.push_back(bench::TimeMs(read));
    for (int method = 0; method < 3; ++method)
      for (int c = 0; c < 2; ++c)
        runs[method][c].push_back(bench::TimeMs([&] { BuildWorkValues(data, method, counts[c], work); }));
  }
  const double readMs = bench::Median(readRuns);
  std::printf("plain read, %d threads: %.1f ms (checksum %llu) | load %s\n", all, readMs,
              static_cast<unsigned long long>(sums[0]), Load().c_str());
  for (int method = 0; method < 3; ++method)
    for (int c = 0; c < 2; ++c) {
      const double ms = bench::Median(runs[method][c]);
      std::printf("work volume %-6s, %d thread%s: %8.1f ms  (%.1f x the plain read on %d threads) | load %s\n",
                  names[method], counts[c], counts[c] == 1 ? " " : "s", ms, ms / readMs, all, Load().c_str());
    }

  TrackVolumes vol;
  vol.work = work;
  vol.labels.assign(data.voxelCount, 0);
  TrackSettings settings;
  settings.maxGeneration = 8000;
  GrowthHost host;
  RegionGrower grower(vol, settings, host);
  grower.SetDimensions(int(w), int(h), int(d));
  grower.AddInputNode(8, int(h / 2), int(d / 2));
  const auto t0 = std::chrono::steady_clock::now();
  grower.RunTracking();
  const double growMs = Ms(t0);
  std::printf("growth: %lld voxels labelled in %.1f ms, %.2f M voxels/s, %zu nodes\n",
              static_cast<long long>(grower.counters.labelled), growMs,
              grower.counters.labelled / growMs / 1000.0, grower.nodes.size());
  return 0;
}
