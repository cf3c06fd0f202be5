// Speed of the CPU projection against the floor of reading every voxel once.
//
// A 16-bit volume (512 x 512 x 256 unless sizes are given) is projected at the six axis
// presets and an oblique view, on 1, 4 and all workers, plain and with every gain and the
// label filter, at full resolution and at the interactive stride. Beside each figure:
//   floor    the read floor, the memory's bandwidth: a vectorised maximum over the same arrays
//            on the same number of workers, measured alternately with the projection so both
//            see the same load;
//   forward  at the oblique view, a straightforward forward projection (every voxel through
//            the matrix, a compare and a store) on the same workers;
//   path     at the oblique view, the path the projection chose by timing its first renders,
//            and below the row each path's own time, held to it, measured alternately too.
// Every run starts after a short pause, so that the workers' threads wake for it as they do
// for a frame of a rotation. The ratios are what to compare between machines.
//
// Usage: mip_projection_bench [view] [WxHxD ...] [path=NAME] [workers=A,B,...] [gains=none]
//   e.g. mip_projection_bench oblique 256x256x256 workers=1,8; path=avx2 holds the projection
//   to one path (sse2, avx2, avx2-floor, avx2-floor-exact, avx512, avx512-gather, avx512-carry, avx512-readback) in place of
//   its choice.
#include <algorithm>
#include <array>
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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The largest of `count` entries, read with the widest vectors: the memory's bandwidth, which
// no projection can pass.
#if defined(__x86_64__)
template <typename T>
__attribute__((target("avx2"))) inline __m256i MaxOf(__m256i a, __m256i b) {
  if constexpr (sizeof(T) == 2) return _mm256_max_epu16(a, b);
  else return _mm256_max_epu8(a, b);
}
template <typename T>
__attribute__((target("avx2"))) uint32_t VectorMax(const T* v, size_t count) {
  constexpr size_t kLanes = 32 / sizeof(T);
  __m256i m[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t i = 0;
  for (; i + 4 * kLanes <= count; i += 4 * kLanes)
    for (int k = 0; k < 4; ++k)
      m[k] = MaxOf<T>(m[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + kLanes * k)));
  alignas(32) T lanes[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), MaxOf<T>(MaxOf<T>(m[0], m[1]), MaxOf<T>(m[2], m[3])));
  uint32_t best = 0;
  for (T l : lanes) best = std::max<uint32_t>(best, l);
  for (; i < count; ++i) best = std::max<uint32_t>(best, v[i]);
  return best;
}
#else
template <typename T>
uint32_t VectorMax(const T* v, size_t count) {
  return count ? *std::max_element(v, v + count) : 0;
}
#endif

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

struct Options {
  std::string only;               // one view
  std::vector<int> workers;       // worker counts (the last one "all")
  bool gainsToo = true;
};

std::string RunSize(int kW, int kH, int kD, const Options& options, int all) {
  const std::string& only = options.only;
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
      unsigned long long s = VectorMax(voxels.data() + a, b - a);
      if (gained)
        s += VectorMax(reinterpret_cast<const uint8_t*>(diff.data()) + a, b - a) + VectorMax(labels.data() + a, b - a);
      sums[slot] = s;
    });
  };
  std::printf("volume %dx%dx%d, N %d, %d workers at most\n", kW, kH, kD, n, all);
  std::printf("%-9s %-5s %7s %6s %10s %10s %7s %10s %7s %9s  %s\n", "view", "gains", "workers", "stride",
              "median ms", "floor ms", "ratio", "forward", "ratio", "s2 / s1", "path");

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
      if (gained && !options.gainsToo) continue;
      for (int workers : options.workers) {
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
          // A turned view: first the renders that time the paths, until one is kept; then each
          // path held to, beside the choice.
          MipPathKey key;
          const bool paths = MipPathKeyOf(job, &key) && ForcedMipPath() == MipPath::kAuto;
          const std::vector<MipPath> each = paths ? AvailableMipPaths() : std::vector<MipPath>{};
          std::vector<std::vector<double>> pathTimes(each.size());
          if (paths) {
            ForgetMipPathChoices();
            for (int i = 0; i < 60 && ChosenMipPath(key) == MipPath::kAuto; ++i) RenderMipOnWorkers(job);
          }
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
            for (size_t p = 0; p < each.size(); ++p) {
              MipJob held = job;
              held.path = each[p];
              pathTimes[p].push_back(rested([&] { RenderMipOnWorkers(held); }));
            }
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
          const MipPath chosen = paths ? ChosenMipPath(key) : ForcedMipPath();
          std::printf("%-9s %-5s %7d %6d %10.2f %10.2f %7.2f %10s %7s %9s  %s\n", view.name,
                      gained ? "all" : "none", workers, stride, ms, floor, ms / floor, fw, fr, s2,
                      MipPathName(chosen));
          if (!each.empty()) {
            std::printf("%-9s", "  paths:");
            for (size_t p = 0; p < each.size(); ++p)
              std::printf(" %s %.2f (%.2fx)%s", MipPathName(each[p]), Median(pathTimes[p]), Median(pathTimes[p]) / ms,
                          each[p] == chosen ? " *" : "");
            std::printf("\n");
          }
        }
      }
    }
  std::printf("\n");
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::array<int, 3>> sizes;
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    int w, h, d;
    if (std::sscanf(argv[i], "%dx%dx%d", &w, &h, &d) == 3 && w > 0 && h > 0 && d > 0) {
      sizes.push_back({w, h, d});
    } else if (a.rfind("path=", 0) == 0) {
      bool known = false;
      for (int p = -1; p < kMipPathCount; ++p)
        if (a.substr(5) == MipPathName(static_cast<MipPath>(p))) {
          SetMipPath(static_cast<MipPath>(p));
          known = true;
        }
      if (!known) {
        std::fprintf(stderr, "unknown path: %s\n", a.c_str());
        return 2;
      }
    } else if (a.rfind("workers=", 0) == 0) {
      for (size_t at = 8; at < a.size();) {
        const size_t comma = a.find(',', at);
        const int k = std::atoi(a.substr(at, comma - at).c_str());
        if (k >= 1) options.workers.push_back(std::min(k, all));
        at = comma == std::string::npos ? a.size() : comma + 1;
      }
    } else if (a == "gains=none") {
      options.gainsToo = false;
    } else {
      options.only = a;
    }
  }
  if (options.workers.empty()) options.workers = {1, 4, all};
  if (sizes.empty()) sizes.push_back(volmira::bench::Quick() ? std::array<int, 3>{64, 64, 32} : std::array<int, 3>{512, 512, 256});
  std::string summaries;
  for (const auto& s : sizes) summaries += RunSize(s[0], s[1], s[2], options, all);
  std::printf("%s", summaries.c_str());
  return 0;
}
