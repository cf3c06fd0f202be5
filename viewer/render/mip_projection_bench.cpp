// Speed of the CPU projection against the floor of reading every voxel once.
//
// A 512 x 512 x 256 16-bit volume is projected at the identity view, along x, along y and at
// an oblique view, on 1, 4 and all workers, plain and with every gain and the label filter.
// The floor is a sum over the same arrays on all workers, measured in the same run; the
// ratios are what to compare between machines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "viewer/render/mip_projection.h"
#include "viewer/render/mip_test_scene.h"
#include "controls/worker_slots.h"
#include "tools/testing/bench_timing.h"

using namespace volmira;
using volmira::bench::Median;
using volmira::bench::MedianMs;
using volmira::bench::TimeMs;
using volmira::testing::Rotation;

namespace {

constexpr int kW = 512, kH = 512, kD = 256;
constexpr int kRepeats = 7;

uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // Optional filter: a view name ("identity", "along x", ...) to run that view only.
  const std::string only = argc > 1 ? argv[1] : "";
  const size_t count = static_cast<size_t>(kW) * kH * kD;
  const int n = static_cast<int>(std::sqrt(static_cast<double>(kW * kW + kH * kH + kD * kD)));
  std::vector<uint16_t> voxels(count);
  std::vector<int8_t> diff(count);
  std::vector<uint8_t> labels(count + 1);
  std::vector<uint16_t> surface(static_cast<size_t>(kW) * kH);
  // Noise with a few bright tubes, roughly what a vessel volume looks like to the maxima.
  for (int z = 0; z < kD; ++z)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = (static_cast<size_t>(z) * kH + y) * kW + x;
        const uint32_t h = Hash(static_cast<uint32_t>(i));
        int v = static_cast<int>(h & 2047);
        const int dx = (x + z) % 64 - 32, dy = (y + 2 * z) % 96 - 48;
        if (dx * dx + dy * dy < 9) v += 20000 + static_cast<int>((h >> 11) & 4095);
        voxels[i] = static_cast<uint16_t>(v);
        diff[i] = static_cast<int8_t>(static_cast<int>((h >> 8) % 201) - 100);
        labels[i] = static_cast<uint8_t>((h >> 20) & 3);
      }
  for (size_t i = 0; i < surface.size(); ++i) surface[i] = static_cast<uint16_t>(30 + Hash(static_cast<uint32_t>(i)) % 20);
  std::vector<float> depthGain(kD), diffGain(256);
  for (int k = 0; k < kD; ++k) depthGain[k] = 1.0f + k * 0.01f;
  for (int k = 0; k < 256; ++k) diffGain[k] = 0.5f + k / 128.0f;
  std::vector<uint16_t> image(static_cast<size_t>(n) * n), source(3 * image.size()),
      lasso(image.size());

  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The floors: every voxel read once (plain), and every array the gained render reads.
  std::vector<unsigned long long> sums(all);
  auto floorRun = [&](bool gained) {
    RunWorkerSlots(all, [&](int slot) {
      const size_t a = count * slot / all, b = count * (slot + 1) / all;
      unsigned long long s = 0;
      for (size_t i = a; i < b; ++i) s += voxels[i];
      if (gained) {
        for (size_t i = a; i < b; ++i) s += static_cast<uint8_t>(diff[i]) + labels[i];
      }
      sums[slot] = s;
    });
  };
  const double floorPlain = MedianMs(kRepeats, [&] { floorRun(false); });
  const double floorGained = MedianMs(kRepeats, [&] { floorRun(true); });
  std::printf("volume %dx%dx%d, N %d, %d workers at most\n", kW, kH, kD, n, all);
  std::printf("floor, plain read of every voxel on %d workers: %.2f ms (%.2f Gvoxel/s)\n", all,
              floorPlain, count / floorPlain * 1e-6);
  std::printf("floor, voxels + differences + labels on %d workers: %.2f ms\n\n", all, floorGained);
  std::printf("%-9s %-7s %7s %10s %12s %10s %8s\n", "view", "gains", "workers", "median ms",
              "Gvoxel/s", "floor ms", "ratio");

  struct View {
    const char* name;
    std::vector<float> m;
  } views[] = {{"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
               {"along x", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
               {"along y", {1, 0, 0, 0, 0, -1, 0, 1, 0}},
               {"oblique", Rotation(0.13f, 0.21f, 0.07f)}};
  MipWorkspace workspace;
  for (const View& view : views)
    for (int gained = 0; gained < 2; ++gained) {
      if (!only.empty() && only != view.name) continue;
      for (int workers : {1, 4, all}) {
        RENDER r{};
        r.width = kW;
        r.height = kH;
        r.depth = kD;
        r.mipSize = n;
        r.rangeLow = 0;
        r.rangeHigh = kD - 1;
        r.centerX = kW / 2;
        r.centerY = kH / 2;
        r.centerZ = kD / 2;
        std::copy(view.m.begin(), view.m.end(), r.projection);
        r.surfaceMap = surface.data();
        r.trimImage = lasso.data();
        r.depthGain = depthGain.data();
        r.diffGain = diffGain.data();
        r.mipImage = image.data();
        r.mipSource = source.data();
        if (gained) {
          r.depthGainMode = 2;
          r.useDiffGain = 1;
          r.labelFilterValue = 1;
        }
        int32_t state = 0;
        MipJob job;
        job.render = &r;
        job.volume.voxels = voxels.data();
        job.volume.diffPercent = diff.data();
        job.volume.trimMask = labels.data();
        job.renderState = &state;
        job.workspace = &workspace;
        job.workerCount = workers;
        // Floor and projection alternate, so that both see the same load of the machine.
        std::vector<double> floors, times;
        for (int i = 0; i < kRepeats; ++i) {
          floors.push_back(TimeMs([&] { floorRun(gained != 0); }));
          times.push_back(TimeMs([&] { RenderMipOnWorkers(job); }));
        }
        const double ms = Median(times);
        const double floor = Median(floors);
        std::printf("%-9s %-7s %7d %10.2f %12.2f %10.2f %8.2f\n", view.name,
                    gained ? "all" : "none", workers, ms, count / ms * 1e-6, floor, ms / floor);
      }
    }
  return 0;
}
