// The CPU-backed GPU library's render time against the CPU renderer's, on the same volume and
// views. The CPU backend is the tests' stand-in for a device, not a product path: the ratio only
// shows that it is quick enough for tests.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gpu/gpu_scene_runner.h"
#include "tools/testing/bench_timing.h"

using volmira::testing::MipScene;
using namespace volmira_gpu::testing;

namespace {

constexpr int kW = 384, kH = 384, kD = 192, kRepeats = 5;

}  // namespace

int main() {
  setenv("VOLMIRA_FAKE_GPU", "1", 1);
  setenv("VOLMIRA_FAKE_GPU_FREE_MIB", "16384", 1);
  GpuLibrary lib;
  if (!lib.Open(VOLMIRA_PROGRAM_DIR "/libvolmira_cpu.so")) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  const bool quick = volmira::bench::Quick();  // a small volume, one repeat
  const int w = quick ? 48 : kW, h = quick ? 48 : kH, d = quick ? 24 : kD, repeats = quick ? 1 : kRepeats;
  MipScene sc(w, h, d);
  uint32_t s = 12345;
  for (auto& v : sc.voxels) v = uint16_t((s = s * 1664525u + 1013904223u) >> 16);
  const int workers = int(std::max(1u, std::thread::hardware_concurrency()));
  struct View {
    const char* name;
    std::vector<float> m;
  } views[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"along x", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {"along y", {1, 0, 0, 0, 0, -1, 0, 1, 0}},
      {"oblique", {0.8535534f, 0.1464466f, -0.5f, 0.1464466f, 0.8535534f, 0.5f, 0.5f, -0.5f,
                   0.7071068f}},
  };
  std::printf("%d x %d x %d, %d workers, median of %d\n", w, h, d, workers, repeats);
  std::printf("%-10s %12s %12s %8s\n", "view", "CPU ms", "GPU-CPU ms", "ratio");
  for (const View& v : views) {
    sc.SetMatrix(v.m);
    GpuSceneRun gpu(lib, sc, PackScene(sc));
    double cpu = volmira::bench::MedianMs(repeats, [&] { sc.Render(workers); });
    double dev = volmira::bench::MedianMs(repeats, [&] { gpu.Render(false); });
    if (gpu.Render(false).status != VOLMIRA_GPU_OK) {
      std::fprintf(stderr, "GPU library: %s\n", GpuStatusText(gpu.Render(false).status));
      return 1;
    }
    std::printf("%-10s %12.1f %12.1f %8.2f\n", v.name, cpu, dev, dev / cpu);
  }
  return 0;
}
