// Test helpers: the CPU-backed library loaded once, the stand-in device switched on per test,
// and a packed copy of a projection scene's arrays for the device volume.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/render/gain_tables.h"
#include "viewer/render/gpu_library.h"

namespace volmira_gpu::testing {

using volmira::GpuLibrary;
using volmira::GpuStatusText;
using volmira::PackGpuVoxel;

inline GpuLibrary& CpuLibrary() {
  static GpuLibrary lib;
  static bool opened = lib.Open(VOLMIRA_PROGRAM_DIR "/libvolmira_cpu.so");
  EXPECT_TRUE(opened) << lib.error();
  return lib;
}

// Switches the stand-in device on, with freeMiB free, for the lifetime of the object; the
// device side is released at the end so that tests do not see each other's buffers.
class FakeDevice {
 public:
  explicit FakeDevice(int freeMiB = 4096) {
    setenv("VOLMIRA_FAKE_GPU", "1", 1);
    SetFree(freeMiB);
  }
  ~FakeDevice() {
    CpuLibrary().RenderFinish(nullptr);
    unsetenv("VOLMIRA_FAKE_GPU");
    unsetenv("VOLMIRA_FAKE_GPU_FREE_MIB");
  }
  void SetFree(int freeMiB) { setenv("VOLMIRA_FAKE_GPU_FREE_MIB", std::to_string(freeMiB).c_str(), 1); }
};

// A small block with all host tables, for the tests of the exports on their own.
struct Block {
  RENDER r{};
  std::vector<uint16_t> surface, trimImage, image, source;
  std::vector<float> depthGain, diffGain;
  std::vector<GpuVoxel> slices;
  Block(int w, int h, int d, int n) {
    r.width = w;
    r.height = h;
    r.depth = d;
    r.mipSize = n;
    r.rangeLow = 0;
    r.rangeHigh = d - 1;
    r.projection[0] = r.projection[4] = r.projection[8] = 1;
    surface.assign(size_t(w) * h, 0);
    trimImage.assign(size_t(n) * n, 0);
    image.assign(size_t(n) * n, 0);
    source.assign(3 * image.size(), 0);
    depthGain.assign(d, 1.0f);
    diffGain.assign(256, 1.0f);
    slices.assign(size_t(w) * h * d, 0);
    Bind();
  }
  void Bind() {
    r.surfaceMap = surface.data();
    r.trimImage = trimImage.data();
    r.mipImage = image.data();
    r.mipSource = source.data();
    r.depthGain = depthGain.data();
    r.diffGain = diffGain.data();
    r.sliceBuffer = slices.data();
  }
  GpuVoxel& at(int x, int y, int z) { return slices[(size_t(z) * r.height + y) * r.width + x]; }
};

}  // namespace volmira_gpu::testing
