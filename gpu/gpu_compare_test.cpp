// The GPU library's image, sources and trim labels against the CPU renderer's on the same
// scene: the axis presets, oblique views, gains, the surface window, the label filter and its
// inverted view, the trim pass, a pivot that throws voxels to negative image coordinates, and
// thin volumes whose slice sizes reach every row of the kernel table.
#include <gtest/gtest.h>

#include <cmath>

#include "gpu/gpu_scene_runner.h"
#include "gpu/gpu_test_support.h"

namespace volmira_gpu::testing {
namespace {

using volmira::testing::MipScene;

enum Options : unsigned {
  kPlain = 0,
  kGains = 1,      // depth gain by slice and by depth, difference gain, saturating values
  kWindow = 2,     // surface window
  kLabels = 4,     // label filter at level 2
  kInverted = 8,   // its inverted view
  kTrimPass = 16,  // stamp a lasso at trim state 3
  kShifted = 32,   // pivot beyond the volume's corner: many voxels at negative u and v
  kBySurface = 64,  // with kGains: the depth gain by depth below the surface
};

// Preset 0's six matrices, and an oblique rotation.
const float kPresets[6][9] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0, 1, 0, -1, 0, 0},
    {0, 0, -1, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},  {1, 0, 0, 0, 0, 1, 0, -1, 0},
};

std::vector<float> Rotation(float a, float b, float c) {
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
              cc = std::cos(c), sc = std::sin(c);
  // Rz(c) * Ry(b) * Rx(a), row by row.
  return {cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa,
          sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa,
          -sb,     cb * sa,                cb * ca};
}

struct Case {
  const char* name;
  int w, h, d;
  int preset;  // 0..5, or -1 for the oblique angles
  float a, b, c;
  unsigned options;
};

void Fill(MipScene& sc, unsigned options, uint32_t seed) {
  uint32_t s = seed;
  auto next = [&] { return s = s * 1664525u + 1013904223u, s >> 8; };
  for (auto& v : sc.voxels) v = uint16_t(next() % 40 * 1500);  // few values: many ties
  // Rows whose brightest voxel sits in the first or the last column: a walk that misses an
  // end of a row shows.
  for (int z = 0; z < sc.depth; ++z)
    for (int y = 0; y < sc.height; ++y)
      if (y % 3 != 2) sc.at(y % 3 == 0 ? sc.width - 1 : 0, y, z) = uint16_t(60000 + y % 5 + z);
  for (auto& v : sc.diff) v = int8_t(int(next() % 201) - 100);
  for (size_t i = 0; i + 1 < sc.trim.size(); ++i) sc.trim[i] = uint8_t(next() % 5);
  for (auto& v : sc.surface) v = uint16_t(next() % uint32_t(sc.depth + 24));
  for (auto& v : sc.lasso) v = uint16_t(next() % 3);  // 2 has bit 0 clear: not kept
  if (options & kGains) {
    sc.render.depthGainMode = (options & kBySurface) ? 2 : 1;
    for (int z = 0; z < sc.depth; ++z) sc.depthGain[z] = 0.5f + 0.37f * float(z);
    sc.render.useDiffGain = 1;
    for (int k = 0; k < 256; ++k) sc.diffGain[k] = k < 100 ? 0.0f : 0.25f + float(k) / 64.0f;
  }
  if (options & kWindow) {
    sc.volume.surfaceWindow = 1;  // from 1 to depth - 2 slices below the surface
    sc.render.rangeLow = 1;
    sc.render.rangeHigh = sc.depth - 2;
  }
  if (options & (kLabels | kInverted)) sc.render.labelFilterValue = 2;
  if (options & kInverted) sc.render.trimShowInverted = 1;
  if (options & kTrimPass) {
    sc.render.trimValue = 3;
    sc.render.runTrimPass = 1;
  }
  if (options & kShifted) {
    sc.render.centerX = sc.width + 3;
    sc.render.centerY = -2;
  }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GpuMatchesCpu : public ::testing::TestWithParam<Case> {};

TEST_P(GpuMatchesCpu, ImageSourcesAndLabels) {
  const Case& c = GetParam();
  FakeDevice device;
  MipScene sc(c.w, c.h, c.d);
  if (c.preset >= 0)
    sc.SetMatrix(std::vector<float>(kPresets[c.preset], kPresets[c.preset] + 9));
  else
    sc.SetMatrix(Rotation(c.a, c.b, c.c));
  Fill(sc, c.options, uint32_t(c.w * 131 + c.h * 7 + c.d + c.options));
  std::vector<GpuVoxel> packed = PackScene(sc);

  GpuSceneRun gpu(CpuLibrary(), sc, std::move(packed));
  sc.Render(3);
  const GpuResult& got = gpu.Render(true);
  ASSERT_EQ(got.status, VOLMIRA_GPU_OK) << got.step;
  ASSERT_EQ(got.render.residentSlices, c.d);

  size_t bad = 0;
  for (size_t p = 0; p < sc.image.size() && bad < 10; ++p) {
    bool same = got.image[p] == sc.image[p] && got.source[3 * p] == sc.source[3 * p] &&
                got.source[3 * p + 1] == sc.source[3 * p + 1] &&
                got.source[3 * p + 2] == sc.source[3 * p + 2];
    if (!same) {
      ++bad;
      ADD_FAILURE() << "pixel " << p % sc.size << "," << p / sc.size << ": GPU " << got.image[p]
                    << " from " << got.source[3 * p] << "," << got.source[3 * p + 1] << ","
                    << got.source[3 * p + 2] << ", CPU " << sc.image[p] << " from "
                    << sc.source[3 * p] << "," << sc.source[3 * p + 1] << "," << sc.source[3 * p + 2];
    }
  }
  for (size_t i = 0; i + 1 < sc.trim.size(); ++i)
    ASSERT_EQ(got.labels[i], sc.trim[i]) << "label of voxel " << i;
  // The scene must show something, or the comparison proves little.
  EXPECT_GT(*std::max_element(sc.image.begin(), sc.image.end()), 0);
}

const Case kCases[] = {
    {"Identity", 9, 7, 5, 0, 0, 0, 0, kPlain},
    {"IdentityFlipped", 9, 7, 5, 1, 0, 0, 0, kPlain},
    {"AlongX", 9, 7, 5, 2, 0, 0, 0, kPlain},
    {"AlongXFlipped", 9, 7, 5, 3, 0, 0, 0, kPlain},
    {"AlongY", 9, 7, 5, 4, 0, 0, 0, kPlain},
    {"AlongYFlipped", 9, 7, 5, 5, 0, 0, 0, kPlain},
    {"Oblique", 16, 11, 6, -1, 0.4f, 0.7f, 0.2f, kPlain},
    {"ObliqueSteep", 12, 13, 9, -1, 1.3f, -0.5f, 2.1f, kPlain},
    {"ObliqueGains", 16, 11, 6, -1, 0.4f, 0.7f, 0.2f, kGains},
    {"GainsBySurfaceAlongX", 10, 9, 7, 2, 0, 0, 0, kGains | kBySurface},
    {"SurfaceWindow", 12, 10, 8, -1, 0.3f, -0.2f, 0.1f, kWindow | kGains | kBySurface},
    {"LabelFilter", 12, 10, 8, -1, 0.9f, 0.1f, -0.3f, kLabels},
    {"LabelFilterInverted", 12, 10, 8, 0, 0, 0, 0, kInverted},
    {"TrimPass", 14, 9, 6, -1, 0.2f, 0.3f, 0.4f, kTrimPass},
    {"TrimPassAlongX", 14, 9, 6, 2, 0, 0, 0, kTrimPass | kLabels},
    {"TrimPassWindow", 14, 9, 6, 4, 0, 0, 0, kTrimPass | kWindow},
    {"NegativeCoordinates", 11, 9, 4, -1, 0.1f, 0.2f, 0.3f, kShifted},
    {"NegativeCoordinatesAlongY", 11, 9, 4, 4, 0, 0, 0, kShifted | kGains},
    // Slices of 409 600 voxels take the middle row of the kernel table, of 1 000 000 the last.
    {"Slice409600Axis0", 640, 640, 2, 0, 0, 0, 0, kPlain},
    {"Slice409600Axis1", 640, 640, 2, 2, 0, 0, 0, kPlain},
    {"Slice409600Axis2", 640, 640, 2, 4, 0, 0, 0, kGains},
    {"Slice1000000Axis0", 1000, 1000, 2, 0, 0, 0, 0, kPlain},
    {"Slice1000000AlongX", 1000, 1000, 2, 2, 0, 0, 0, kPlain},
    {"Slice1000000NearlyAlongX", 1000, 1000, 2, -1, 0.001f, 1.5702f, 0.002f, kPlain},
    {"Slice1000000Axis2", 1000, 1000, 2, 5, 0, 0, 0, kLabels},
};

INSTANTIATE_TEST_SUITE_P(Scenes, GpuMatchesCpu, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random small scenes with every option at once (gains, window, label filter, inverted view,
// trim pass, odd pivots and slabs) at axis and oblique views: the device's image, sources and
// labels are the CPU renderer's.
TEST(GpuProjection, RandomScenesWithEveryOptionMatchTheCpu) {
  FakeDevice device;
  uint32_t s = 777;
  auto next = [&](int lo, int hi) { return lo + int((s = s * 1664525u + 1013904223u) >> 8) % (hi - lo + 1); };
  for (int round = 0; round < 60; ++round) {
    MipScene sc(next(1, 13), next(1, 9), next(1, 7));
    const int view = round % 4;
    if (view < 3)
      sc.SetMatrix(std::vector<float>(kPresets[2 * view + round / 4 % 2], kPresets[2 * view + round / 4 % 2] + 9));
    else
      sc.SetMatrix(volmira::testing::Rotation(next(-100, 100) / 100.0f, next(-100, 100) / 100.0f,
                                              next(-100, 100) / 100.0f));
    for (auto& v : sc.voxels) v = uint16_t(next(0, round % 3 == 0 ? 3 : 60000));
    for (auto& d : sc.diff) d = int8_t(next(-100, 100));
    for (size_t i = 0; i + 1 < sc.trim.size(); ++i) sc.trim[i] = uint8_t(next(0, 4));
    for (auto& v : sc.surface) v = uint16_t(next(0, 30));
    for (auto& v : sc.lasso) v = uint16_t(next(0, 3));
    for (auto& g : sc.depthGain) g = next(30, 300) / 100.0f;
    for (auto& g : sc.diffGain) g = next(0, 250) / 100.0f;
    sc.render.centerX = next(-2, sc.width + 2);
    sc.render.centerY = next(-2, sc.height + 2);
    sc.render.centerZ = next(0, sc.depth);
    sc.render.rangeLow = next(-1, sc.depth - 1);
    sc.render.rangeHigh = next(0, sc.depth);
    sc.render.depthGainMode = next(0, 2);
    sc.render.useDiffGain = next(0, 1);
    sc.render.labelFilterValue = uint16_t(next(0, 1) ? next(0, 4) : 0);
    sc.render.trimShowInverted = uint16_t(next(0, 4) == 0);
    sc.volume.surfaceWindow = next(0, 3) == 0;
    sc.render.runTrimPass = next(0, 2) == 0;
    sc.render.trimValue = uint16_t(next(1, 5));
    GpuSceneRun gpu(CpuLibrary(), sc, PackScene(sc));
    sc.Render(3);
    const GpuResult& got = gpu.Render(true);
    ASSERT_EQ(got.status, VOLMIRA_GPU_OK) << got.step << " round " << round;
    ASSERT_EQ(got.image, sc.image) << "round " << round;
    ASSERT_EQ(got.source, sc.source) << "round " << round;
    ASSERT_EQ(got.labels, std::vector<uint8_t>(sc.trim.begin(), sc.trim.end() - 1)) << "round " << round;
  }
}

// The mended rule for voxels left of the image: one at u = -0.5 lands in column 0, one at
// u = -1.5 is dropped (the kernels of old piled it into column 0).
TEST(GpuProjection, VoxelsAtOrBelowMinusOneAreDroppedAndAboveItLandInColumnZero) {
  FakeDevice device;
  MipScene sc(3, 1, 1);  // N = 3
  sc.render.centerX = 3;
  sc.render.centerY = 0;
  sc.render.centerZ = 0;
  // u = (x - 3) + 1.5: x = 0 at -1.5, x = 1 at -0.5, x = 2 at 0.5.
  sc.at(0, 0, 0) = 900;
  sc.at(1, 0, 0) = 100;
  sc.at(2, 0, 0) = 50;
  GpuSceneRun gpu(CpuLibrary(), sc, PackScene(sc));
  const GpuResult& got = gpu.Render(false);
  ASSERT_EQ(got.status, VOLMIRA_GPU_OK) << got.step;
  const int row = 1;  // v = 0 - 0 + 1.5
  EXPECT_EQ(got.image[row * 3 + 0], 100);
  EXPECT_EQ(got.source[3 * (row * 3 + 0)], 1);
  EXPECT_EQ(got.image[row * 3 + 1], 0);
}

// One rule for both paths: the depth-gain index stops at the last slice when the surface lies
// above the data, and a gained value saturates.
TEST(GpuProjection, DepthGainIndexIsClampedAndGainedValuesSaturate) {
  FakeDevice device;
  MipScene sc(2, 1, 4);
  sc.render.depthGainMode = 2;
  sc.depthGain = {1.0f, 2.0f, 3.0f, 40.0f};
  sc.surface = {0, 0};  // s0 = -20: every slice is 20 below the surface
  sc.at(0, 0, 0) = 100;   // at depth index min(20, 3): 4000
  sc.at(1, 0, 0) = 7000;  // 280000 saturates at 65535
  GpuSceneRun gpu(CpuLibrary(), sc, PackScene(sc));
  const GpuResult& got = gpu.Render(false);
  ASSERT_EQ(got.status, VOLMIRA_GPU_OK) << got.step;
  std::vector<uint16_t> image = got.image;
  std::sort(image.begin(), image.end());
  EXPECT_EQ(image.back(), 65535);
  EXPECT_EQ(image[image.size() - 2], 4000);
}

}  // namespace
}  // namespace volmira_gpu::testing
