// The exports on their own, over the CPU-backed library: device reporting, the resident-slice
// count, status checks, slice ranges, trim stamping and clamping, and smoothing.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "gpu/gpu_test_support.h"
#include "gpu/resident_slices.h"

namespace volmira_gpu::testing {
namespace {

TEST(GpuExports, TheCpuLibraryReportsNoDeviceUnlessATestAsksForOne) {
  GpuLibrary& lib = CpuLibrary();
  unsetenv("VOLMIRA_FAKE_GPU");
  EXPECT_EQ(lib.DeviceCount(), 0);
  int freeMiB = -1, totalMiB = -1;
  EXPECT_EQ(lib.GetFreeMemSize(&freeMiB, &totalMiB), VOLMIRA_GPU_NO_DEVICE);
  EXPECT_EQ(freeMiB, 0);
  EXPECT_EQ(totalMiB, 0);
  Block b(4, 4, 2, 6);
  b.r.residentSlices = 9;
  EXPECT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_NO_DEVICE);
  EXPECT_EQ(b.r.residentSlices, 0);

  FakeDevice device(1234);
  EXPECT_EQ(lib.DeviceCount(), 1);
  EXPECT_EQ(lib.GetFreeMemSize(&freeMiB, &totalMiB), VOLMIRA_GPU_OK);
  EXPECT_EQ(freeMiB, 1234);
  EXPECT_GE(totalMiB, 1234);
}

TEST(GpuExports, ResidentSlicesFollowTheFreeMemoryIn64Bits) {
  struct Case {
    int64_t freeMiB;
    int width, height, depth, slices;
  } cases[] = {
      {1124, 1024, 1024, 1024, 256},   // 1024 MiB beyond the reserve: 256 slices of 4 MiB
      {2148, 1024, 1024, 1024, 512},   // a 32-bit product is negative from here
      {4196, 1024, 1024, 2048, 1024},  // and wraps to exactly 0 here
      {4196, 1024, 1024, 700, 700},    // limited to the depth
      {100, 64, 64, 10, 0},            // 100 MiB or less holds no slice
      {50, 64, 64, 10, 0},
      {101, 512, 512, 10, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResidentSliceCount(c.freeMiB, c.width, c.height, c.depth), c.slices)
        << c.freeMiB << " MiB, " << c.width << "x" << c.height << "x" << c.depth;

  // Through the export: 1 MiB beyond the reserve holds 64 slices of 64 x 64 voxels.
  FakeDevice device(101);
  Block b(64, 64, 100, 8);
  ASSERT_EQ(CpuLibrary().RenderInit1(&b.r), VOLMIRA_GPU_OK);
  EXPECT_EQ(b.r.residentSlices, 64);
  device.SetFree(100);
  ASSERT_EQ(CpuLibrary().RenderInit1(&b.r), VOLMIRA_GPU_OK);
  EXPECT_EQ(b.r.residentSlices, 0);
  EXPECT_EQ(CpuLibrary().SetSlice(&b.r, 0, 1), VOLMIRA_GPU_BAD_ARGUMENT);
  EXPECT_EQ(CpuLibrary().SetSlice(&b.r, 0, 0), VOLMIRA_GPU_OK);
  // A render with nothing resident draws nothing, trim pass included.
  b.r.runTrimPass = 1;
  b.r.trimValue = 1;
  EXPECT_EQ(CpuLibrary().RenderStart(&b.r), VOLMIRA_GPU_OK);
  EXPECT_EQ(b.r.lastSlice, -1);
}

TEST(GpuExports, CallsWithoutASetUpDeviceSideReturnAStatus) {
  FakeDevice device;
  GpuLibrary& lib = CpuLibrary();
  Block b(4, 4, 2, 6);
  b.r.trimValue = 1;
  auto expectAll = [&](VolmiraGpuStatus want) {
    EXPECT_EQ(lib.SetSlice(&b.r, 0, 1), want);
    EXPECT_EQ(lib.GetSlice(&b.r, 0, 1), want);
    EXPECT_EQ(lib.UpdateDepGain(&b.r), want);
    EXPECT_EQ(lib.UpdateDifGain(&b.r), want);
    EXPECT_EQ(lib.UpdateMask(&b.r), want);
    EXPECT_EQ(lib.RenderStart(&b.r), want);
    EXPECT_EQ(lib.RenderCopyMip(&b.r), want);
    EXPECT_EQ(lib.UpdateTrimVol(&b.r, 0), want);
  };
  expectAll(VOLMIRA_GPU_NOT_INITIALISED);

  // An allocation that does not fit leaves nothing set up behind it.
  device.SetFree(1);
  Block big(4, 4, 2, 1024);  // 8 MiB of pixel keys
  EXPECT_EQ(lib.RenderInit1(&big.r), VOLMIRA_GPU_OUT_OF_MEMORY);
  EXPECT_EQ(big.r.residentSlices, 0);
  expectAll(VOLMIRA_GPU_NOT_INITIALISED);

  // A missing host table is refused, not read.
  device.SetFree(4096);
  b.r.depthGain = nullptr;
  EXPECT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_BAD_ARGUMENT);
  b.Bind();
  ASSERT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_OK);
  // A block whose sizes changed since the set-up is refused.
  Block other(5, 4, 2, 6);
  other.r.trimValue = 1;
  EXPECT_EQ(lib.RenderStart(&other.r), VOLMIRA_GPU_BAD_ARGUMENT);
  EXPECT_EQ(lib.UpdateTrimVol(&other.r, 0), VOLMIRA_GPU_BAD_ARGUMENT);
  b.r.diffGain = nullptr;
  EXPECT_EQ(lib.UpdateDifGain(&b.r), VOLMIRA_GPU_BAD_ARGUMENT);
  EXPECT_EQ(lib.RenderStart(&b.r), VOLMIRA_GPU_BAD_ARGUMENT);
  b.Bind();
  b.r.runTrimPass = 1;
  b.r.trimImage = nullptr;
  EXPECT_EQ(lib.RenderStart(&b.r), VOLMIRA_GPU_BAD_ARGUMENT);
  b.Bind();
  EXPECT_EQ(lib.RenderFinish(&b.r), VOLMIRA_GPU_OK);
  expectAll(VOLMIRA_GPU_NOT_INITIALISED);
}

TEST(GpuExports, SlicesBeyondTheResidentOnesAreRefused) {
  FakeDevice device(101);  // 64 x 64 slices: 64 resident of 100
  GpuLibrary& lib = CpuLibrary();
  Block b(64, 64, 100, 8);
  std::iota(b.slices.begin(), b.slices.end(), 1u);
  ASSERT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_OK);
  ASSERT_EQ(b.r.residentSlices, 64);
  struct Case {
    int first, count;
    VolmiraGpuStatus want;
  } cases[] = {
      {0, 64, VOLMIRA_GPU_OK},      {63, 1, VOLMIRA_GPU_OK},
      {64, 0, VOLMIRA_GPU_OK},      {64, 1, VOLMIRA_GPU_BAD_ARGUMENT},
      {0, 65, VOLMIRA_GPU_BAD_ARGUMENT}, {0, 100, VOLMIRA_GPU_BAD_ARGUMENT},
      {-1, 1, VOLMIRA_GPU_BAD_ARGUMENT}, {1, -1, VOLMIRA_GPU_BAD_ARGUMENT},
      {INT_MAX, 1, VOLMIRA_GPU_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lib.SetSlice(&b.r, c.first, c.count), c.want) << c.first << " " << c.count;
    EXPECT_EQ(lib.GetSlice(&b.r, c.first, c.count), c.want) << c.first << " " << c.count;
  }
  // What goes up comes back, at the slice it was sent to.
  ASSERT_EQ(lib.SetSlice(&b.r, 0, 64), VOLMIRA_GPU_OK);
  std::vector<GpuVoxel> sent(b.slices.begin() + 10 * 64 * 64, b.slices.begin() + 12 * 64 * 64);
  std::fill(b.slices.begin(), b.slices.end(), 0u);
  ASSERT_EQ(lib.GetSlice(&b.r, 10, 2), VOLMIRA_GPU_OK);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), b.slices.begin()));
}

// Identity view with the pivot at (2, 2, 1) on a 4 x 4 image: voxel (x, y, z) lands on pixel
// (x, y) of every slice.
TEST(GpuExports, TheTrimPassStampsKeptPixelsOfTheSlabWhoseLabelReachesTheState) {
  FakeDevice device;
  GpuLibrary& lib = CpuLibrary();
  Block b(4, 4, 3, 4);
  b.r.centerX = 2;
  b.r.centerY = 2;
  b.r.centerZ = 1;
  const uint8_t labels[] = {0, 1, 2, 3, 5};
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) b.at(x, y, z) = PackGpuVoxel(100, -3, labels[(x + 4 * y + z) % 5]);
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 4; ++u) b.trimImage[v * 4 + u] = u < 2 ? 1 : (u == 2 ? 2 : 0);  // 2: bit 0 clear
  b.r.rangeLow = 1;
  b.r.rangeHigh = 2;  // the slab is slices 1 and 2, the end slice included
  b.r.trimValue = 3;
  b.r.runTrimPass = 1;
  ASSERT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_OK);
  ASSERT_EQ(lib.SetSlice(&b.r, 0, 3), VOLMIRA_GPU_OK);
  std::vector<GpuVoxel> before = b.slices;
  ASSERT_EQ(lib.RenderStart(&b.r), VOLMIRA_GPU_OK);
  ASSERT_EQ(lib.GetSlice(&b.r, 0, 3), VOLMIRA_GPU_OK);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        GpuVoxel was = before[(z * 4 + y) * 4 + x], now = b.at(x, y, z);
        uint32_t label = was >> 24;
        bool stamped = z >= 1 && x < 2 && label + 1 >= 3;
        EXPECT_EQ(now >> 24, stamped ? 3u : label) << x << "," << y << "," << z;
        EXPECT_EQ(now & 0xFFFFFFu, was & 0xFFFFFFu);
      }
}

TEST(GpuExports, ClampingLowersLabelsAboveTheLimitOverEveryResidentVoxel) {
  FakeDevice device;
  GpuLibrary& lib = CpuLibrary();
  Block b(17, 13, 3, 4);  // 663 voxels: the last block of 256 threads is partial
  for (size_t i = 0; i < b.slices.size(); ++i)
    b.slices[i] = PackGpuVoxel(uint16_t(i), int8_t(i % 100 - 50), uint8_t(i % 7 + 1));
  const std::vector<GpuVoxel> original = b.slices;
  ASSERT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_OK);
  struct Case {
    uint16_t trimValue;
    unsigned char limit;
  } cases[] = {{0, 0}, {4, 2}, {4, 0}};  // trim state 0 changes nothing
  for (const Case& c : cases) {
    b.slices = original;
    ASSERT_EQ(lib.SetSlice(&b.r, 0, 3), VOLMIRA_GPU_OK);
    b.r.trimValue = c.trimValue;
    ASSERT_EQ(lib.UpdateTrimVol(&b.r, c.limit), VOLMIRA_GPU_OK);
    ASSERT_EQ(lib.GetSlice(&b.r, 0, 3), VOLMIRA_GPU_OK);
    for (size_t i = 0; i < b.slices.size(); ++i) {
      uint32_t label = original[i] >> 24;
      uint32_t want = c.trimValue == 0 ? label : std::min<uint32_t>(label, c.limit);
      ASSERT_EQ(b.slices[i] >> 24, want) << "voxel " << i << " trim " << c.trimValue;
      ASSERT_EQ(b.slices[i] & 0xFFFFFFu, original[i] & 0xFFFFFFu);
    }
  }
}

TEST(GpuExports, SmoothingFetchesTheMeanImageWithTheSourcesOfTheMaxima) {
  FakeDevice device;
  GpuLibrary& lib = CpuLibrary();
  const int n = 6;
  Block b(n, n, 1, n);  // identity, pivot (3, 3, 0): voxel (x, y) lands on pixel (x, y)
  b.r.centerX = 3;
  b.r.centerY = 3;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) b.at(x, y, 0) = PackGpuVoxel(uint16_t(1 + 7 * x + 13 * y * y), 0, 0);
  ASSERT_EQ(lib.RenderInit1(&b.r), VOLMIRA_GPU_OK);
  ASSERT_EQ(lib.SetSlice(&b.r, 0, 1), VOLMIRA_GPU_OK);
  for (int mode : {1, 2}) {
    b.r.smoothMode = mode;
    ASSERT_EQ(lib.RenderStart(&b.r), VOLMIRA_GPU_OK);
    ASSERT_EQ(lib.RenderCopyMip(&b.r), VOLMIRA_GPU_OK);
    auto value = [&](int x, int y) { return uint32_t(b.at(x, y, 0) & 0xFFFF); };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        uint32_t want = 0;
        if (x >= 1 && x <= n - 2 && y >= 1 && y <= n - 2) {
          if (mode == 2) {
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) want += value(x + dx, y + dy);
            want /= 9;
          } else {
            want = (value(x, y) + value(x - 1, y) + value(x + 1, y) + value(x, y - 1) +
                    value(x, y + 1)) / 5;
          }
        }
        EXPECT_EQ(b.image[y * n + x], want) << "mode " << mode << " at " << x << "," << y;
        EXPECT_EQ(b.source[3 * (y * n + x)], x);
        EXPECT_EQ(b.source[3 * (y * n + x) + 1], y);
      }
  }
}

// Where nvcc built the CUDA library, it loads anywhere and, with no device, refuses cleanly.
TEST(GpuExports, TheCudaBuildLoadsAndWithoutADeviceRefusesEveryCall) {
  GpuLibrary cuda;
  if (!cuda.Open(VOLMIRA_PROGRAM_DIR "/libvolmira.so")) GTEST_SKIP() << "no CUDA build: " << cuda.error();
  if (cuda.DeviceCount() > 0) GTEST_SKIP() << "a CUDA device is present";
  int freeMiB = -1, totalMiB = -1;
  EXPECT_EQ(cuda.GetFreeMemSize(&freeMiB, &totalMiB), VOLMIRA_GPU_NO_DEVICE);
  EXPECT_EQ(freeMiB, 0);
  EXPECT_EQ(totalMiB, 0);
  Block b(4, 4, 2, 6);
  EXPECT_EQ(cuda.RenderInit1(&b.r), VOLMIRA_GPU_NO_DEVICE);
  EXPECT_EQ(b.r.residentSlices, 0);
  EXPECT_EQ(cuda.RenderStart(&b.r), VOLMIRA_GPU_NOT_INITIALISED);
  EXPECT_EQ(cuda.RenderFinish(&b.r), VOLMIRA_GPU_OK);
}

}  // namespace
}  // namespace volmira_gpu::testing
