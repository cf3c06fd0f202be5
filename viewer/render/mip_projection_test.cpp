#include "viewer/render/mip_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "viewer/data/volume_data_set.h"
#include "viewer/render/mip_test_scene.h"

namespace volmira {
namespace {

using testing::MipScene;
using testing::ReferenceMip;
using testing::Rotation;

const std::vector<float> kAlongZ = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<float> kAlongX = {0, 0, 1, 0, 1, 0, -1, 0, 0};
const std::vector<float> kAlongY = {1, 0, 0, 0, 0, -1, 0, 1, 0};
const std::vector<float> kAlongZFlipped = {-1, 0, 0, 0, 1, 0, 0, 0, -1};

// Slice 0 holds 1 + x + 4y, slice 1 holds 13 - (1 + x + 4y): N = 5, pivot (2, 1, 1).
MipScene HandVolume() {
  MipScene sc(4, 3, 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      sc.at(x, y, 0) = static_cast<uint16_t>(1 + x + 4 * y);
      sc.at(x, y, 1) = static_cast<uint16_t>(13 - (1 + x + 4 * y));
    }
  return sc;
}

struct Pixel {
  int u, v, value, x, y, z;
};

struct HandCase {
  const char* name;
  std::vector<float> matrix;
  std::vector<Pixel> lit;  // every other pixel is 0 with source (0, 0, 0)
};

class HandMip : public ::testing::TestWithParam<std::tuple<HandCase, int>> {};

TEST_P(HandMip, ImageAndSourcesAsWorkedByHand) {
  const auto& [c, workers] = GetParam();
  MipScene sc = HandVolume();
  ASSERT_EQ(sc.size, 5);
  sc.SetMatrix(c.matrix);
  sc.Render(workers);
  std::vector<int> expect(25, 0);
  std::vector<std::array<int, 3>> from(25, {0, 0, 0});
  for (const Pixel& p : c.lit) {
    expect[p.v * 5 + p.u] = p.value;
    from[p.v * 5 + p.u] = {p.x, p.y, p.z};
  }
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(sc.image[i], expect[i]) << "pixel " << i % 5 << "," << i / 5;
    EXPECT_EQ(sc.source[3 * i], from[i][0]) << "pixel " << i;
    EXPECT_EQ(sc.source[3 * i + 1], from[i][1]) << "pixel " << i;
    EXPECT_EQ(sc.source[3 * i + 2], from[i][2]) << "pixel " << i;
  }
}

const HandCase kHandCases[] = {
    {"identity",
     kAlongZ,
     {{0, 1, 12, 0, 0, 1}, {1, 1, 11, 1, 0, 1}, {2, 1, 10, 2, 0, 1}, {3, 1, 9, 3, 0, 1},
      {0, 2, 8, 0, 1, 1}, {1, 2, 7, 1, 1, 1}, {2, 2, 7, 2, 1, 0}, {3, 2, 8, 3, 1, 0},
      {0, 3, 9, 0, 2, 0}, {1, 3, 10, 1, 2, 0}, {2, 3, 11, 2, 2, 0}, {3, 3, 12, 3, 2, 0}}},
    // u = 2.5 - dz: slice 0 on column 3, slice 1 on column 2; a row of voxels meets one pixel.
    {"along_x",
     kAlongX,
     {{3, 1, 4, 3, 0, 0}, {3, 2, 8, 3, 1, 0}, {3, 3, 12, 3, 2, 0},
      {2, 1, 12, 0, 0, 1}, {2, 2, 8, 0, 1, 1}, {2, 3, 4, 0, 2, 1}}},
    // v = 2.5 + dz: slice 0 on row 1, slice 1 on row 2.
    {"along_y",
     kAlongY,
     {{0, 1, 9, 0, 2, 0}, {1, 1, 10, 1, 2, 0}, {2, 1, 11, 2, 2, 0}, {3, 1, 12, 3, 2, 0},
      {0, 2, 12, 0, 0, 1}, {1, 2, 11, 1, 0, 1}, {2, 2, 10, 2, 0, 1}, {3, 2, 9, 3, 0, 1}}},
    // u = 2.5 - dx: columns 4..1.
    {"along_z_flipped",
     kAlongZFlipped,
     {{4, 1, 12, 0, 0, 1}, {3, 1, 11, 1, 0, 1}, {2, 1, 10, 2, 0, 1}, {1, 1, 9, 3, 0, 1},
      {4, 2, 8, 0, 1, 1}, {3, 2, 7, 1, 1, 1}, {2, 2, 7, 2, 1, 0}, {1, 2, 8, 3, 1, 0},
      {4, 3, 9, 0, 2, 0}, {3, 3, 10, 1, 2, 0}, {2, 3, 11, 2, 2, 0}, {1, 3, 12, 3, 2, 0}}},
};

// 8 workers on 3 rows: every band but the last is empty.
INSTANTIATE_TEST_SUITE_P(Views, HandMip,
                         ::testing::Combine(::testing::ValuesIn(kHandCases), ::testing::Values(1, 3, 8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_workers";
                         });

TEST(MipProjection, EqualValuesKeepTheFirstRowThenSliceThenColumn) {
  struct Case {
    std::vector<float> matrix;
    int x, y, z;  // the source every lit pixel must name, -1 for "the pixel's own"
  };
  for (const Case& c : {Case{kAlongZ, -1, -1, 0}, Case{kAlongX, 0, -1, -1}, Case{kAlongY, -1, 0, -1}}) {
    for (int workers : {1, 3, 8}) {
      MipScene sc(4, 3, 3);
      std::fill(sc.voxels.begin(), sc.voxels.end(), 7);
      sc.SetMatrix(c.matrix);
      sc.Render(workers);
      int lit = 0;
      for (size_t p = 0; p < sc.image.size(); ++p) {
        if (sc.image[p] == 0) continue;
        ++lit;
        EXPECT_EQ(sc.image[p], 7);
        if (c.x >= 0) {
          EXPECT_EQ(sc.source[3 * p], c.x);
        }
        if (c.y >= 0) {
          EXPECT_EQ(sc.source[3 * p + 1], c.y);
        }
        if (c.z >= 0) {
          EXPECT_EQ(sc.source[3 * p + 2], c.z);
        }
      }
      EXPECT_GT(lit, 0);
    }
  }
  // Two rows that fall on one image row (odd N: v = -0.5 and 0.5 both truncate to 0); the
  // smaller row wins although the banded walk meets the other one first in a later slice.
  std::vector<uint16_t> refImage, refSource;
  MipScene sc(2, 4, 3);  // N = 5, centre row 2: rows 0 and... are checked against the reference
  std::fill(sc.voxels.begin(), sc.voxels.end(), 5);
  sc.render.centerY = 3;
  for (int workers : {1, 3}) {
    sc.Render(workers);
    ReferenceMip(sc, refImage, refSource);
    EXPECT_EQ(sc.image, refImage);
    EXPECT_EQ(sc.source, refSource);
  }
}

// Two columns of one row on one pixel (u = -0.5 and 0.5 both truncate to 0) at the view along
// z: the equal value of the smaller slice wins although its column comes second.
TEST(MipProjection, EqualValuesOfTwoColumnsOnOnePixelKeepTheSmallerSlice) {
  MipScene sc(2, 1, 2);  // N = 3
  sc.render.centerX = 2;  // u = x - 2 + 1.5
  sc.render.centerY = 0;
  sc.render.centerZ = 0;
  sc.at(0, 0, 1) = 7;
  sc.at(1, 0, 0) = 7;
  for (int workers : {1, 3}) {
    sc.Render(workers);
    const int p = 1 * 3 + 0;  // v = 1.5
    EXPECT_EQ(sc.image[p], 7);
    EXPECT_EQ(sc.source[3 * p], 1);
    EXPECT_EQ(sc.source[3 * p + 2], 0);
  }
}

// Every path the processor runs (the SSE2 baseline, AVX2, AVX-512 one word at a time, gathered
// and carried) gives the same picture: the tests below take each in turn.
const std::vector<MipPath> kPaths = AvailableMipPaths();
struct PathScope {
  explicit PathScope(MipPath path) { SetMipPath(path); }
  ~PathScope() { SetMipPath(MipPath::kAuto); }
};

// Random scenes with every option against the single-pass form, at 1, 3 and 8 workers.
TEST(MipProjection, BandedRenderEqualsTheSinglePassForAnyWorkerCount) {
  std::mt19937 rng(12345);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  MipWorkspace workspace;  // reused across sizes, as between data sets
  for (int round = 0; round < 150; ++round) {
    MipScene sc(uni(1, round % 2 ? 11 : 21), uni(1, 10), uni(1, 7));  // 8-wide steps need 16+
    const int valueRange = round % 3 == 0 ? 3 : 60000;  // small ranges make many ties
    for (auto& v : sc.voxels) v = static_cast<uint16_t>(uni(0, valueRange));
    for (auto& d : sc.diff) d = static_cast<int8_t>(uni(-100, 100));
    for (auto& l : sc.trim) l = static_cast<uint8_t>(uni(0, 4));
    for (auto& s : sc.surface) s = static_cast<uint16_t>(uni(0, 30));
    for (auto& l : sc.lasso) l = static_cast<uint16_t>(uni(0, 3));
    for (auto& g : sc.depthGain) g = std::uniform_real_distribution<float>(0.3f, 3.0f)(rng);
    for (auto& g : sc.diffGain) g = std::uniform_real_distribution<float>(0.0f, 2.5f)(rng);
    const int view = round % 4;
    sc.SetMatrix(view == 0 ? kAlongZ : view == 1 ? kAlongX : view == 2 ? kAlongY
                            : Rotation(uni(-100, 100) / 100.0f, uni(-100, 100) / 100.0f,
                                       uni(-100, 100) / 100.0f));
    sc.render.centerX = uni(0, sc.width);
    sc.render.centerY = uni(0, sc.height);
    sc.render.centerZ = uni(0, sc.depth);
    sc.render.rangeLow = uni(-1, sc.depth - 1);
    sc.render.rangeHigh = uni(0, sc.depth);
    const int options = round / 4;
    sc.render.depthGainMode = options % 3;
    sc.render.useDiffGain = (options / 3) % 2;
    sc.render.labelFilterValue = static_cast<uint16_t>(uni(0, 1) ? uni(0, 4) : 0);
    sc.render.trimShowInverted = static_cast<uint16_t>(uni(0, 4) == 0);
    sc.volume.surfaceWindow = uni(0, 3) == 0;  // the slab above as offsets below the surface
    sc.render.runTrimPass = uni(0, 3) == 0;
    sc.render.trimValue = static_cast<uint16_t>(uni(1, 5));
    const std::vector<uint8_t> labelsBefore = sc.trim;
    std::vector<uint16_t> refImage, refSource;
    ReferenceMip(sc, refImage, refSource);
    const std::vector<uint8_t> refLabels = sc.trim;
    for (MipPath path : kPaths)
      for (int workers : {1, 3, 8}) {
        PathScope scope(path);
        sc.trim = labelsBefore;
        sc.Render(workers, &workspace);
        ASSERT_EQ(sc.image, refImage) << "round " << round << " workers " << workers << " path " << MipPathName(path);
        ASSERT_EQ(sc.source, refSource) << "round " << round << " workers " << workers << " path " << MipPathName(path);
        ASSERT_EQ(sc.trim, refLabels) << "round " << round << " workers " << workers << " path " << MipPathName(path);
      }
  }
}

// At full resolution and at the interactive stride, on each worker count and path,
// the picture is the single pass over the voxels sampled.
void ExpectTheSinglePassAtBothStrides(MipScene& sc, MipWorkspace& workspace,
                                      std::initializer_list<int> workerCounts, int round) {
  for (int state : {0, 2})
    for (int workers : workerCounts) {
      sc.state = state;
      std::vector<uint16_t> refImage, refSource;
      ReferenceMip(sc, refImage, refSource, workers);
      for (MipPath path : kPaths) {
        PathScope scope(path);
        sc.state = state;
        sc.Render(workers, &workspace);
        ASSERT_EQ(sc.image, refImage) << "round " << round << " state " << state << " workers " << workers
                                      << " path " << MipPathName(path);
        ASSERT_EQ(sc.source, refSource) << "round " << round << " state " << state << " workers " << workers
                                        << " path " << MipPathName(path);
      }
    }
}

// The interactive stride samples every second column, row and slice; whatever shortcut a
// view takes (the turned views too), the picture is the single pass over those voxels.
TEST(MipProjection, InteractiveStrideAndTurnedViewsEqualTheSinglePass) {
  std::mt19937 rng(777);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  MipWorkspace workspace;
  for (int round = 0; round < 80; ++round) {
    MipScene sc(uni(1, round % 2 ? 19 : 40), uni(1, 14), uni(1, 9));
    const int valueRange = round % 3 == 0 ? 3 : 60000;
    for (auto& v : sc.voxels) v = static_cast<uint16_t>(uni(0, valueRange));
    for (auto& d : sc.diff) d = static_cast<int8_t>(uni(-100, 100));
    for (auto& l : sc.trim) l = static_cast<uint8_t>(uni(0, 4));
    for (auto& s : sc.surface) s = static_cast<uint16_t>(uni(0, 30));
    for (auto& g : sc.depthGain) g = std::uniform_real_distribution<float>(0.3f, 3.0f)(rng);
    for (auto& g : sc.diffGain) g = std::uniform_real_distribution<float>(0.0f, 2.5f)(rng);
    const int view = round % 5;
    sc.SetMatrix(view == 0 ? kAlongZ : view == 1 ? kAlongX : view == 2 ? kAlongY
                 : view == 3 ? kAlongZFlipped
                             : Rotation(uni(-100, 100) / 100.0f, uni(-100, 100) / 100.0f,
                                        uni(-100, 100) / 100.0f));
    sc.render.centerX = uni(0, sc.width);
    sc.render.centerY = uni(0, sc.height);
    sc.render.centerZ = uni(0, sc.depth);
    sc.render.rangeLow = uni(-1, sc.depth - 1);
    sc.render.rangeHigh = uni(0, sc.depth);
    // Half the rounds plain, so that the no-gain shortcuts are met at the stride.
    const bool gained = round % 2 == 1;
    sc.render.depthGainMode = gained ? uni(0, 2) : 0;
    sc.render.useDiffGain = gained ? uni(0, 1) : 0;
    sc.render.labelFilterValue = static_cast<uint16_t>(gained && uni(0, 1) ? uni(0, 4) : 0);
    sc.volume.surfaceWindow = gained && uni(0, 3) == 0;
    ExpectTheSinglePassAtBothStrides(sc, workspace, {1, 3, 8}, round);
    if (HasFatalFailure()) return;
  }
}

// Bands tall enough that rows far apart in a block are met together, at random turns (some
// where rows lie too close for that), sizes and options: the picture is the single pass.
TEST(MipProjection, TurnedViewsOfTallBandsEqualTheSinglePass) {
  std::mt19937 rng(4242);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  MipWorkspace workspace;
  for (int round = 0; round < 40; ++round) {
    MipScene sc(uni(1, 50), uni(33, 90), uni(1, 6));
    const int valueRange = round % 3 == 0 ? 3 : 60000;
    for (auto& v : sc.voxels) v = static_cast<uint16_t>(uni(0, valueRange));
    for (auto& d : sc.diff) d = static_cast<int8_t>(uni(-100, 100));
    for (auto& l : sc.trim) l = static_cast<uint8_t>(uni(0, 4));
    for (auto& g : sc.depthGain) g = std::uniform_real_distribution<float>(0.3f, 3.0f)(rng);
    for (auto& g : sc.diffGain) g = std::uniform_real_distribution<float>(0.0f, 2.5f)(rng);
    sc.SetMatrix(Rotation(uni(-100, 100) / 100.0f, uni(-100, 100) / 100.0f, uni(-100, 100) / 100.0f));
    sc.render.centerX = uni(0, sc.width);
    sc.render.centerY = uni(0, sc.height);
    sc.render.centerZ = uni(0, sc.depth);
    const bool gained = round % 2 == 1;
    sc.render.depthGainMode = gained ? uni(0, 2) : 0;
    sc.render.useDiffGain = gained ? uni(0, 1) : 0;
    sc.render.labelFilterValue = static_cast<uint16_t>(gained && uni(0, 1) ? uni(0, 4) : 0);
    ExpectTheSinglePassAtBothStrides(sc, workspace, {1, 2}, round);
    if (HasFatalFailure()) return;
  }
}

// Fingerprints of whole pictures, recorded from the straightforward renderer: any faster path
// must reproduce them bit for bit, image and sources, at the stride as at full resolution.
uint64_t PinnedPictureHash(const MipScene& sc) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint16_t v) {
    h = (h ^ (v & 0xFF)) * 1099511628211ull;
    h = (h ^ (v >> 8)) * 1099511628211ull;
  };
  for (uint16_t v : sc.image) mix(v);
  for (uint16_t v : sc.source) mix(v);
  return h;
}

TEST(MipProjection, PicturesAtObliqueViewsStayAsPinned) {
  struct PinCase {
    float a, b, g;
    bool gained;
    int state;
    uint64_t hash[2];  // on 1 and on 4 workers (the stride samples each band from its first row)
  };
  const PinCase cases[] = {
      {0.13f, 0.21f, 0.07f, false, 2, {5613841052402516103ull, 15444860690715455732ull}},
      {0.13f, 0.21f, 0.07f, false, 0, {9050450634117752670ull, 9050450634117752670ull}},
      {0.13f, 0.21f, 0.07f, true, 2, {14516483044878072329ull, 4585922484118836249ull}},
      {0.13f, 0.21f, 0.07f, true, 0, {8674306374324821455ull, 8674306374324821455ull}},
      {-0.62f, 0.35f, 0.9f, false, 2, {12716304720068043156ull, 4132742445529706750ull}},
      {-0.62f, 0.35f, 0.9f, true, 2, {9522323012431532260ull, 4524822928735720133ull}},
      {0.5f, 0.0f, 0.0f, false, 2, {8354932118622009639ull, 9617145763255033440ull}},
      {0.0f, 0.25f, 0.0f, true, 2, {9740587099766302209ull, 16161220234651640945ull}},
  };
  MipScene sc(67, 45, 29);
  // Smooth tissue, noise and a few bright tubes, with ties where values saturate.
  uint32_t h = 2463534242u;
  for (int z = 0; z < sc.depth; ++z)
    for (int y = 0; y < sc.height; ++y)
      for (int x = 0; x < sc.width; ++x) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        const int dx = (x + z) % 23 - 11, dy = (y + 2 * z) % 17 - 8;
        int v = 300 + 10 * x + 7 * y + static_cast<int>(h % 900);
        if (dx * dx + dy * dy < 6) v = 40000 + static_cast<int>((h >> 10) % 64);
        sc.at(x, y, z) = static_cast<uint16_t>(v);
        const size_t i = (static_cast<size_t>(z) * sc.height + y) * sc.width + x;
        sc.diff[i] = static_cast<int8_t>(static_cast<int>((h >> 8) % 201) - 100);
        sc.trim[i] = static_cast<uint8_t>((h >> 20) % 4);
      }
  for (size_t i = 0; i < sc.surface.size(); ++i) sc.surface[i] = static_cast<uint16_t>(21 + i % 7);
  for (int k = 0; k < sc.depth; ++k) sc.depthGain[k] = 1.0f + 0.03f * k;
  for (int k = 0; k < 256; ++k) sc.diffGain[k] = 0.5f + k / 100.0f;
  MipWorkspace workspace;
  for (const PinCase& c : cases) {
    sc.SetMatrix(Rotation(c.a, c.b, c.g));
    sc.render.depthGainMode = c.gained ? 2 : 0;
    sc.render.useDiffGain = c.gained ? 1 : 0;
    sc.render.labelFilterValue = c.gained ? 1 : 0;
    for (MipPath path : kPaths)
      for (int k = 0; k < 2; ++k) {
        PathScope scope(path);
        const int workers = k == 0 ? 1 : 4;
        sc.state = c.state;
        sc.Render(workers, &workspace);
        std::vector<uint16_t> refImage, refSource;
        ReferenceMip(sc, refImage, refSource, workers);
        EXPECT_EQ(sc.image, refImage);
        EXPECT_EQ(sc.source, refSource);
        EXPECT_EQ(PinnedPictureHash(sc), c.hash[k])
            << "view " << c.a << " " << c.b << " " << c.g << " gained " << c.gained << " state "
            << c.state << " workers " << workers << " path " << MipPathName(path);
      }
  }
}

// The floored path passes over the voxels below the floor of the tiles they can reach. The
// cases where a fault in that would show, each against the single pass on every path, at both
// strides, on one and three workers: equal values that win by their place, groups whose pixels
// span the most tiles, groups near the image's edge and outside it, gained values, columns past
// the last group, rows long enough to be tested eight groups at a time, and a matrix that
// stretches so far that the path meets every voxel.
TEST(MipProjection, TheFlooredPathMeetsEveryVoxelThatCanWin) {
  ASSERT_EQ(std::count(kPaths.begin(), kPaths.end(), MipPath::kAvx2Floor), MipPathAvailable(MipPath::kAvx2Floor));
  std::vector<float> stretched = Rotation(0.13f, 0.21f, 0.07f);
  for (float& m : stretched) m *= 2.5f;
  struct Case {
    const char* what;
    std::vector<float> matrix;
    int shiftX;  // the pivot moved along x by this share of N
    bool ties;   // every voxel one value: each pixel's source is decided by its place alone
    bool gained;
    int width = 80;
  };
  const Case cases[] = {
      {"equal values win by their place", Rotation(0.13f, 0.21f, 0.07f), 0, true, false},
      {"a column a pixel along u: groups span the most tiles", Rotation(0.01f, 0.05f, 0.03f), 0, false, false},
      {"diagonal groups", Rotation(0.25f, 0.1f, 0.05f), 0, false, false},
      {"the volume half outside the image's left edge", Rotation(-0.2f, 0.15f, 0.1f), 1, false, false},
      {"the volume half outside the image's right edge", Rotation(0.2f, -0.15f, 0.1f), -1, false, false},
      {"gained values", Rotation(0.13f, 0.21f, 0.07f), 0, false, true},
      {"columns past the last group", Rotation(0.13f, 0.21f, 0.07f), 0, false, false, 83},
      {"rows of many groups, tested eight groups at a time", Rotation(0.13f, 0.21f, 0.07f), 0, false, false, 280},
      {"a stretching matrix", stretched, 0, false, false},
  };
  MipWorkspace workspace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MipScene sc(c.width, 100, 40);
    uint32_t h = 99;
    for (int z = 0; z < sc.depth; ++z)
      for (int y = 0; y < sc.height; ++y)
        for (int x = 0; x < sc.width; ++x) {
          h = h * 1664525u + 1013904223u;
          const int dx = (x + z) % 29 - 14, dy = (y + 2 * z) % 31 - 15;
          const int v = dx * dx + dy * dy < 9 ? 20000 + static_cast<int>(h >> 20) : static_cast<int>(h >> 21);
          sc.at(x, y, z) = static_cast<uint16_t>(c.ties ? 7 : v);
        }
    for (int k = 0; k < sc.depth; ++k) sc.depthGain[k] = 0.8f + 0.02f * k;
    sc.render.depthGainMode = c.gained ? 1 : 0;
    sc.SetMatrix(c.matrix);
    sc.render.centerX = sc.width / 2 + c.shiftX * sc.size / 2;
    ExpectTheSinglePassAtBothStrides(sc, workspace, {1, 3}, 0);
    if (HasFatalFailure()) return;
  }
}

// A turned view times the paths on its first renders and then keeps the fastest for its kind;
// every render meanwhile, whichever path it took, is the single pass. The axis views and a
// held path choose nothing.
TEST(MipProjection, TheFirstRendersOfAKindChooseItsPathAndEveryOneIsTheSinglePass) {
  ForgetMipPathChoices();
  MipScene sc(48, 40, 24);
  std::mt19937 rng(55);
  for (auto& v : sc.voxels) v = static_cast<uint16_t>(rng() % 5000);
  for (int state : {0, 2}) {
    sc.SetMatrix(Rotation(0.13f, 0.21f, 0.07f));
    sc.state = state;
    MipJob job;
    job.render = &sc.render;
    job.volume = sc.volume;
    job.renderState = &sc.state;
    job.workerCount = 3;
    MipPathKey key;
    ASSERT_TRUE(MipPathKeyOf(job, &key));
    EXPECT_EQ(key.stride, state == 2 ? 2 : 1);
    std::vector<uint16_t> refImage, refSource;
    ReferenceMip(sc, refImage, refSource, 3);
    MipWorkspace workspace;
    int renders = 0;
    for (; renders < 200 && ChosenMipPath(key) == MipPath::kAuto; ++renders) {
      sc.Render(3, &workspace);
      ASSERT_EQ(sc.image, refImage) << "render " << renders << " state " << state;
      ASSERT_EQ(sc.source, refSource) << "render " << renders << " state " << state;
    }
    const MipPath chosen = ChosenMipPath(key);
    ASSERT_NE(chosen, MipPath::kAuto);
    EXPECT_TRUE(MipPathAvailable(chosen));
    // Each path met at least once before the choice, the first render not counted.
    EXPECT_GT(renders, static_cast<int>(kPaths.size()));
    sc.Render(3, &workspace);
    EXPECT_EQ(ChosenMipPath(key), chosen);
    EXPECT_EQ(NextMipPath(key), chosen);
    EXPECT_EQ(sc.image, refImage);
  }
  sc.SetMatrix(kAlongZ);
  MipJob axis;
  axis.render = &sc.render;
  axis.volume = sc.volume;
  MipPathKey key;
  EXPECT_FALSE(MipPathKeyOf(axis, &key));
  ForgetMipPathChoices();
  {
    PathScope scope(MipPath::kAvx2);
    sc.SetMatrix(Rotation(0.3f, 0.1f, 0.2f));
    sc.state = 0;
    MipJob job;
    job.render = &sc.render;
    job.volume = sc.volume;
    job.workerCount = 2;
    ASSERT_TRUE(MipPathKeyOf(job, &key));
    for (int i = 0; i < 20; ++i) sc.Render(2);
    EXPECT_EQ(ChosenMipPath(key), MipPath::kAuto);
  }
}

TEST(MipProjection, GainedValuesSaturateInsteadOfWrapping) {
  MipScene sc(1, 1, 1);
  sc.at(0, 0, 0) = 35000;
  sc.depthGain[0] = 2.0f;  // 70000 would keep its low bits as 4464
  sc.render.depthGainMode = 1;
  sc.Render(1);
  EXPECT_EQ(sc.image[0], 65535);
  sc.render.depthGainMode = 0;
  sc.render.useDiffGain = 1;
  sc.diffGain[128] = 2.0f;
  sc.Render(1);
  EXPECT_EQ(sc.image[0], 65535);
}

TEST(MipProjection, TheSlabEndSliceIsProjected) {
  MipScene sc(1, 1, 3);
  sc.at(0, 0, 2) = 9;
  sc.render.rangeLow = 1;
  sc.render.rangeHigh = 2;
  sc.Render(2);
  EXPECT_EQ(sc.image[1 * 3 + 1], 9);  // N = 3, the voxel column on the centre pixel
  EXPECT_EQ(sc.source[3 * (1 * 3 + 1) + 2], 2);
  sc.render.rangeLow = 3;  // an empty slab
  sc.Render(2);
  EXPECT_EQ(sc.image, std::vector<uint16_t>(sc.image.size(), 0));
  EXPECT_EQ(sc.source, std::vector<uint16_t>(sc.source.size(), 0));
}

// The surface window takes its offsets below the surface from the block's slab, so the slice
// sweep (slab = sweep slice - 1 .. + 1) moves the window below the surface on the CPU as on the
// GPU; outside the sweep the block holds the slab depths as slices, the same window.
TEST(MipProjection, TheSurfaceWindowIsTheBlocksSlabBelowTheSurface) {
  MipScene sc(1, 1, 6);  // N = 6: the voxel column lands on pixel (3, 3)
  for (int z = 0; z < 6; ++z) sc.at(0, 0, z) = static_cast<uint16_t>(10 * (z + 1));
  sc.surface[0] = 21;  // s0 = 1
  sc.volume.surfaceWindow = 1;
  sc.volume.depthTop = 0;
  sc.volume.depthBottom = 5;
  sc.volume.slabTopDepth = 0;  // the whole depth: the sweep must not fall back to it
  sc.volume.slabBottomDepth = 5;
  sc.render.rangeLow = 1;  // the sweep at slice 2: 1 + 1 < z <= 1 + 3
  sc.render.rangeHigh = 3;
  sc.Render(2);
  EXPECT_EQ(sc.image[3 * 6 + 3], 50);  // slices 3 and 4 (the whole depth would give 60)
  EXPECT_EQ(sc.source[3 * (3 * 6 + 3) + 2], 4);
  sc.render.rangeLow = -1;  // the sweep at slice 0: 1 - 1 < z <= 1 + 1
  sc.render.rangeHigh = 1;
  sc.Render(2);
  EXPECT_EQ(sc.image[3 * 6 + 3], 30);
}

TEST(MipProjection, InteractiveStrideDrawsHalfScaleFromEachBandsFirstRow) {
  MipScene sc = HandVolume();
  sc.state = 2;
  sc.Render(1);
  // Rows 0 and 2, slice 0, columns 0 and 2 at half scale about the centre.
  std::vector<uint16_t> expect(25, 0);
  expect[2 * 5 + 1] = 1;
  expect[2 * 5 + 2] = 3;
  expect[3 * 5 + 1] = 9;
  expect[3 * 5 + 2] = 11;
  EXPECT_EQ(sc.image, expect);
  // With three bands of one row each every row is sampled: row 1 lands on image row 2.
  sc.Render(3);
  EXPECT_EQ(sc.image[2 * 5 + 1], 5);
  EXPECT_EQ(sc.image[2 * 5 + 2], 7);
}

TEST(MipProjection, AHeldButtonAbandonsARefinement) {
  MipScene sc = HandVolume();
  sc.state = 4;
  sc.Render(3, nullptr, [] { return true; });
  EXPECT_EQ(sc.state, 5);
  sc.state = 0;  // not refining: the button is not asked
  sc.Render(3, nullptr, [] { return true; });
  EXPECT_EQ(sc.state, 0);
  EXPECT_EQ(sc.image[1 * 5 + 0], 12);
}

TEST(MipProjection, TrimPassStampsTheLassoAtFullResolutionAndMarksTheLabelsUnsaved) {
  MipScene sc = HandVolume();
  sc.lasso[1 * 5 + 0] = 1;  // pixel (0, 1): column 0 of row 0, both slices
  sc.lasso[3 * 5 + 3] = 3;  // pixel (3, 3): column 3 of row 2
  sc.trim.assign(sc.trim.size(), 2);
  sc.at(1, 1, 0) = 0;
  sc.trim[(0 * 3 + 2) * 4 + 3] = 1;  // (3, 2, 0): 1 + 1 < 3 keeps its label
  sc.render.runTrimPass = 1;
  sc.render.trimValue = 3;
  sc.state = 2;  // an interactive request still stamps at full scale
  sc.Render(3, nullptr, [] { return true; });
  auto label = [&](int x, int y, int z) { return sc.trim[(static_cast<size_t>(z) * 3 + y) * 4 + x]; };
  EXPECT_EQ(label(0, 0, 0), 3);
  EXPECT_EQ(label(0, 0, 1), 3);
  EXPECT_EQ(label(3, 2, 0), 1);
  EXPECT_EQ(label(3, 2, 1), 3);
  EXPECT_EQ(label(1, 0, 0), 2);
  EXPECT_EQ(sc.trim[24], 1);  // the unsaved flag
  EXPECT_EQ(sc.image[1 * 5 + 1], 11);  // full scale, full image
  sc.trim.assign(sc.trim.size(), 0);
  sc.lasso.assign(sc.lasso.size(), 0);
  sc.Render(1);
  EXPECT_EQ(std::count(sc.trim.begin(), sc.trim.end() - 1, 0), 24);
  EXPECT_EQ(sc.trim[24], 1);
}

TEST(MipProjection, LabelFilterLevelZeroInvertedShowsNothing) {
  MipScene sc = HandVolume();
  sc.render.trimShowInverted = 1;
  sc.Render(3);
  EXPECT_EQ(sc.image, std::vector<uint16_t>(sc.image.size(), 0));
}

// Pivots and matrices from anywhere (a command, a view-link record), however far outside any
// view: nothing is written outside the image (the sanitizers watch) and nothing is drawn,
// trimmed or named, on every path and at every worker count. A pivot far along the viewing
// axis moves nothing on the screen: that image is the centred one.
TEST(MipProjection, APivotOrMatrixFromAnywhereNeverWritesOutsideTheImage) {
  MipScene sc(37, 23, 19);
  std::mt19937 rng(39);
  for (auto& v : sc.voxels) v = static_cast<uint16_t>(1 + rng() % 60000);
  std::vector<uint16_t> centred, centredSource;
  ReferenceMip(sc, centred, centredSource);
  const float big = 3e38f, inf = INFINITY, nan = NAN;
  const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  const struct {
    std::array<int, 3> pivot;
    std::vector<float> m;
  } hostile[] = {
      {{0, lo, 0}, kAlongZ},
      {{hi, hi, hi}, kAlongZ},
      {{0, lo, 0}, kAlongX},
      {{0, 0, lo}, kAlongY},
      {{lo, lo, lo}, Rotation(0.13f, 0.21f, 0.07f)},
      {{100000, 0, 0}, kAlongZ},
      {{18, 11, 9}, {big, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{18, 11, 9}, {1, 0, 0, 0, -big, 0, 0, 0, 1}},
      {{18, 11, 9}, {1, 0, 0, 0, 1, 0, nan, 0, 1}},
      {{18, 11, 9}, {inf, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{18, 11, 9}, {0, 0, 1e9f, 0, 1, 0, -1e9f, 0, 0}},
  };
  const std::vector<uint16_t> zeros(sc.image.size(), 0), zeroSources(sc.source.size(), 0);
  MipWorkspace workspace;
  for (const auto& c : hostile)
    for (MipPath path : kPaths)
      for (int workers : {1, 3, 8})
        for (int pass = 0; pass < 4; ++pass) {
          SCOPED_TRACE(::testing::Message() << c.pivot[0] << " " << c.pivot[1] << " " << c.pivot[2] << " m0 "
                                            << c.m[0] << " path " << MipPathName(path) << " workers " << workers
                                            << " pass " << pass);
          PathScope scope(path);
          sc.SetMatrix(c.m);
          sc.render.centerX = c.pivot[0];
          sc.render.centerY = c.pivot[1];
          sc.render.centerZ = c.pivot[2];
          sc.state = pass & 1 ? 2 : 0;          // full scale, and the interactive stride
          sc.render.runTrimPass = pass & 2 ? 1 : 0;  // with a lasso over the whole image
          sc.render.depthGainMode = pass & 2 ? 1 : 0;
          sc.render.trimValue = 3;
          std::fill(sc.lasso.begin(), sc.lasso.end(), uint16_t{1});
          std::fill(sc.trim.begin(), sc.trim.end(), uint8_t{0});
          sc.Render(workers, &workspace);
          ASSERT_EQ(sc.image, zeros);
          ASSERT_EQ(sc.source, zeroSources);
          ASSERT_EQ(std::count(sc.trim.begin(), sc.trim.end() - 1, 0), static_cast<long>(sc.voxels.size()));
        }
  sc.render.runTrimPass = 0;
  sc.render.depthGainMode = 0;
  sc.state = 0;
  sc.SetMatrix(kAlongZ);
  sc.render.centerX = 18, sc.render.centerY = 11;
  for (int z : {lo, hi}) {
    sc.render.centerZ = z;
    sc.Render(3, &workspace);
    EXPECT_EQ(sc.image, centred) << z;
    EXPECT_EQ(sc.source, centredSource) << z;
  }
  sc.SetMatrix(kAlongX);  // x is the viewing axis
  sc.render.centerZ = 9;
  ReferenceMip(sc, centred, centredSource);
  for (int x : {lo, hi}) {
    sc.render.centerX = x;
    sc.Render(3, &workspace);
    EXPECT_EQ(sc.image, centred) << x;
    EXPECT_EQ(sc.source, centredSource) << x;
  }
}

TEST(MipProjection, RendersTheOpenDataSet) {
  MipScene sc = HandVolume();
  VolumeDataSet data;
  data.width = 4;
  data.height = 3;
  data.depth = 2;
  data.voxelCount = 24;
  data.voxels = std::make_unique<uint16_t[]>(25);
  std::copy(sc.voxels.begin(), sc.voxels.end(), data.voxels.get());
  data.trimMask = std::make_unique<uint8_t[]>(25);
  data.diffPercent = std::make_unique<int8_t[]>(25);
  data.hasPartner = 0;  // the difference array is not read
  data.diffPercent[0] = 100;
  MipVolume vol = MipVolumeOf(data);
  EXPECT_EQ(vol.diffPercent, nullptr);
  EXPECT_EQ(vol.voxels, data.voxels.get());
  sc.Bind();
  std::vector<uint16_t> image(25), source(75);
  sc.render.mipImage = image.data();
  sc.render.mipSource = source.data();
  MipJob job;
  job.render = &sc.render;
  job.volume = vol;
  job.renderState = &data.renderState;
  job.workerCount = 3;
  RenderMipOnWorkers(job);
  sc.Render(1);
  EXPECT_EQ(image, sc.image);
  EXPECT_EQ(source, sc.source);
}

}  // namespace
}  // namespace volmira
