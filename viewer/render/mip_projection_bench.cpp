// Speed of the CPU projection against the floor of reading every voxel once.
//
// A 16-bit volume (512 x 512 x 256 unless sizes are given) is projected at the six axis
// presets and an oblique view, on 1, 4 and all workers, plain and with every gain and the
// label filter, at full resolution and at the interactive stride. Beside each figure:
//   floor    a sum over the same arrays on the same number of workers, measured alternately
//            with the projection so both see the same load;
//   forward  at the oblique view, a straightforward forward projection (every voxel through
//            the matrix, a compare and a store) on the same workers.
// Every run starts after a short pause, so that the workers' threads wake for it as they do
// for a frame of a rotation. The ratios are what to compare between machines.
//
// Usage: mip_projection_bench [view] [WxHxD ...] [vectors=N]
//   e.g. mip_projection_bench oblique 256x256x256; vectors=1 holds the projection to AVX2,
//   vectors=0 to its baseline, to compare the paths on one machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "viewer/render/mip_projection.h"
#include "viewer/render/mip_test_scene.h"
#include "controls/worker_slots.h"
#include "tools/testing/bench_timing.h"

using namespace volmira;
using volmira::bench::Median;
using volmira::bench::TimeMs;
using volmira::testing::Rotation;

namespace {

const int kRepeats = volmira::bench::Quick() ? 1 : 7;  // a quick run: one

uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

struct View {
  const char* name;
  std::vector<float> m;
};

// The baseline for the oblique view: each worker projects its band of rows into its own image
// with no shortcut at all, the form a first implementation would take. The images (one a
// worker, mipSize squared) exist before the clock starts, as the projection's own buffers do;
// clearing them is part of the run.
void ForwardProjection(const RENDER& r, const uint16_t* voxels, int workers,
                       std::vector<std::vector<uint16_t>>& images) {
  const int n = r.mipSize;
  RunWorkerSlots(workers, [&](int slot) {
    std::vector<uint16_t>& img = images[slot];
    std::fill(img.begin(), img.end(), uint16_t(0));
    const float* m = r.projection;
    const int y0 = BandFirstRow(slot, workers, r.height), y1 = BandEndRow(slot, workers, r.height);
    for (int z = 0; z < r.depth; ++z)
      for (int y = y0; y < y1; ++y) {
        const uint16_t* row = voxels + (static_cast<size_t>(z) * r.height + y) * r.width;
        const float dy = static_cast<float>(y - r.centerY), dz = static_cast<float>(z - r.centerZ);
        for (int x = 0; x < r.width; ++x) {
          const float dx = static_cast<float>(x - r.centerX);
          const int u = static_cast<int>(m[0] * dx + m[3] * dy + m[6] * dz + n * 0.5f);
          const int v = static_cast<int>(m[1] * dx + m[4] * dy + m[7] * dz + n * 0.5f);
          if (u < 0 || u >= n || v < 0 || v >= n) continue;
          uint16_t& p = img[static_cast<size_t>(v) * n + u];
          if (row[x] > p) p = row[x];
        }
      }
  });
}

std::string RunSize(int kW, int kH, int kD, const std::string& only, int all) {
  const size_t count = static_cast<size_t>(kW) * kH * kD;
  const int n = static_cast<int>(std::sqrt(static_cast<double>(kW) * kW + static_cast<double>(kH) * kH +
                                           static_cast<double>(kD) * kD));
  std::vector<uint16_t> voxels(count);
  std::vector<int8_t> diff(count);
  std::vector<uint8_t> labels(count + 1);
  std::vector<uint16_t> surface(static_cast<size_t>(kW) * kH);
  // Noise with a few bright tubes, roughly what a vessel volume looks like to the maxima.
  RunWorkerSlots(all, [&](int slot) {
    for (int z = BandFirstRow(slot, all, kD); z < BandEndRow(slot, all, kD); ++z)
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
  });
  for (size_t i = 0; i < surface.size(); ++i) surface[i] = static_cast<uint16_t>(30 + Hash(static_cast<uint32_t>(i)) % 20);
  std::vector<float> depthGain(kD), diffGain(256);
  for (int k = 0; k < kD; ++k) depthGain[k] = 1.0f + k * 0.01f;
  for (int k = 0; k < 256; ++k) diffGain[k] = 0.5f + k / 128.0f;
  std::vector<uint16_t> image(static_cast<size_t>(n) * n), source(3 * image.size()),
      lasso(image.size());

  // The floors: every voxel read once (plain), and every array the gained render reads.
  std::vector<unsigned long long> sums(all);
  auto floorRun = [&](bool gained, int workers) {
    RunWorkerSlots(workers, [&](int slot) {
      const size_t a = count * slot / workers, b = count * (slot + 1) / workers;
      unsigned long long s = 0;
      for (size_t i = a; i < b; ++i) s += voxels[i];
      if (gained) {
        for (size_t i = a; i < b; ++i) s += static_cast<uint8_t>(diff[i]) + labels[i];
      }
      sums[slot] = s;
    });
  };
  std::printf("volume %dx%dx%d, N %d, %d workers at most\n", kW, kH, kD, n, all);
  std::printf("%-9s %-5s %7s %6s %10s %10s %7s %10s %7s %9s\n", "view", "gains", "workers", "stride",
              "median ms", "floor ms", "ratio", "forward", "ratio", "s2 / s1");

  const View views[] = {{"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                        {"back", {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
                        {"along x", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
                        {"along -x", {0, 0, -1, 0, 1, 0, 1, 0, 0}},
                        {"along y", {1, 0, 0, 0, 0, -1, 0, 1, 0}},
                        {"along -y", {1, 0, 0, 0, 0, 1, 0, -1, 0}},
                        {"oblique", Rotation(0.13f, 0.21f, 0.07f)}};
  MipWorkspace workspace;
  std::vector<std::vector<uint16_t>> forwardImages;
  char summary[512] = "";
  for (const View& view : views)
    for (int gained = 0; gained < 2; ++gained) {
      if (!only.empty() && only != view.name) continue;
      for (int workers : {1, 4, all}) {
        double strideOne = 0;
        for (int stride : {1, 2}) {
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
          int32_t state = stride == 2 ? 2 : 0;
          MipJob job;
          job.render = &r;
          job.volume.voxels = voxels.data();
          job.volume.diffPercent = diff.data();
          job.volume.trimMask = labels.data();
          job.renderState = &state;
          job.workspace = &workspace;
          job.workerCount = workers;
          const bool forward = stride == 1 && !gained && std::string(view.name) == "oblique";
          // Floor, projection and baseline alternate, so that all see the same load. Each run
          // starts after a pause, as a frame of a rotation does: the workers have gone to sleep.
          std::vector<double> floors, times, forwards;
          if (forward) forwardImages.assign(size_t(workers), std::vector<uint16_t>(size_t(n) * n, 1));
          auto rested = [](auto&& run) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return TimeMs(run);
          };
          for (int i = 0; i < kRepeats; ++i) {
            floors.push_back(rested([&] { floorRun(gained != 0, workers); }));
            times.push_back(rested([&] { RenderMipOnWorkers(job); }));
            if (forward) forwards.push_back(rested([&] { ForwardProjection(r, voxels.data(), workers, forwardImages); }));
          }
          const double ms = Median(times);
          const double floor = Median(floors);
          if (stride == 1) strideOne = ms;
          char fw[32] = "-", fr[32] = "-", s2[32] = "-";
          if (forward) {
            std::snprintf(fw, sizeof fw, "%.2f", Median(forwards));
            std::snprintf(fr, sizeof fr, "%.2f", ms / Median(forwards));
          }
          if (stride == 2) std::snprintf(s2, sizeof s2, "%.3f", ms / strideOne);
          // The goals: what 60 frames a second of a turned view need.
          if (forward && (workers == 1 || workers == all)) {
            const size_t used = std::strlen(summary);
            std::snprintf(summary + used, sizeof summary - used,
                          "%dx%dx%d oblique, %d workers: %.2fx the read floor (goal <= %dx), %.2f ms, %.2fx the forward "
                          "projection | load %s\n",
                          kW, kH, kD, workers, ms / floor, workers == 1 ? 8 : 3, ms, ms / Median(forwards),
                          volmira::bench::LoadAverage().c_str());
          }
          std::printf("%-9s %-5s %7d %6d %10.2f %10.2f %7.2f %10s %7s %9s\n", view.name,
                      gained ? "all" : "none", workers, stride, ms, floor, ms / floor, fw, fr, s2);
        }
      }
    }
  std::printf("\n");
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  std::vector<std::array<int, 3>> sizes;
  for (int i = 1; i < argc; ++i) {
    int w, h, d;
    int level;
    if (std::sscanf(argv[i], "%dx%dx%d", &w, &h, &d) == 3 && w > 0 && h > 0 && d > 0)
      sizes.push_back({w, h, d});
    else if (std::sscanf(argv[i], "vectors=%d", &level) == 1)
      SetMipVectorLimit(level);
    else
      only = argv[i];
  }
  if (sizes.empty()) sizes.push_back(volmira::bench::Quick() ? std::array<int, 3>{64, 64, 32} : std::array<int, 3>{512, 512, 256});
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string summaries;
  for (const auto& s : sizes) summaries += RunSize(s[0], s[1], s[2], only, all);
  std::printf("%s", summaries.c_str());
  return 0;
}
