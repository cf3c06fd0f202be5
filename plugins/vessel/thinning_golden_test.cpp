// The core against an independent implementation of the same algorithm: scikit-image's
// skeletonize_3d, run offline on these shapes (make_golden_skeletons.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "plugins/vessel/thinning_volume.h"

namespace volmira::vessel {
namespace {

#include "plugins/vessel/golden_skeletons.inc"

constexpr int W = 20, H = 18, D = 22;

// The shape numbers follow the order of the golden array in the test: bent tube, fork, ellipsoid.
bool Inside(int shape, int x, int y, int z) {
  switch (shape) {
    case 0: {
      // A quarter ring around the axis x = 2, y = 2: its centre line has radius 11 in slice z =
      // 10, and the tube radius is the root of 6.5, about 2.5.
      double r = std::sqrt((x - 2.0) * (x - 2.0) + (y - 2.0) * (y - 2.0));
      return (r - 11.0) * (r - 11.0) + (z - 10.0) * (z - 10.0) <= 6.5 && x >= 2 && y >= 2;
    }
    case 1: {
      bool a = (x - 10) * (x - 10) + (y - 9) * (y - 9) <= 5 && z <= 10;
      // The arms part by 0.6 voxels a slice each way from the stem's end: at z = 15 their centres
      // are x = 13 and x = 7.
      double bx = x - 10 - (z - 10) * 0.6, cx = x - 10 + (z - 10) * 0.6;
      bool b = bx * bx + (y - 9) * (y - 9) <= 5 && z > 10 && z < 20;
      bool c = cx * cx + (y - 9) * (y - 9) <= 5 && z > 10 && z < 20;
      return a || b || c;
    }
    default: {
      double ex = (x - 10) / 7.5, ey = (y - 9) / 4.5, ez = (z - 11) / 9.5;
      return ex * ex + ey * ey + ez * ez <= 1;
    }
  }
}

using Points = std::set<std::tuple<int, int, int>>;
// The array is flat x, y, z triples, so N must be a multiple of 3 or the last step reads past the
// end. A set makes the comparison independent of the order of the points.
template <size_t N>
Points Golden(const int (&p)[N]) {
  Points s;
  for (size_t i = 0; i < N; i += 3) s.insert({p[i], p[i + 1], p[i + 2]});
  return s;
}

// VOLMIRA_DUMP_WORK=<folder> writes the work volumes for make_golden_skeletons.py.
void DumpWork(const ThinningVolume& t, int shape) {
  const char* folder = std::getenv("VOLMIRA_DUMP_WORK");
  if (!folder) return;
  const auto n = t.workSize();
  const auto m = t.boxMin();
  char name[256];
  // The name carries the work size and the box minimum, since the raw bytes hold neither.
  std::snprintf(name, sizeof name, "%s/work%d_%d_%d_%d_%d_%d_%d.bin", folder, shape, n[0], n[1],
                n[2], m[0], m[1], m[2]);
  if (std::FILE* f = std::fopen(name, "wb")) {
    std::fwrite(t.work().data(), 1, t.work().size(), f);
    std::fclose(f);
  }
}

TEST(ThinningGolden, SameSkeletonAsTheReference) {
  const Points golden[3] = {Golden(k_bent_tube), Golden(k_fork), Golden(k_ellipsoid)};
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE(shape);
    std::vector<uint8_t> v(size_t(W) * H * D, 0);
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (Inside(shape, x, y, z)) v[x + W * (y + H * z)] = 1;
    // The volume works on v through a pointer and writes the skeleton back into it, so v has to
    // outlive t.
    ThinningVolume t(v.data(), W, H, D);
    ASSERT_TRUE(t.PrepareThinning());
    // Dumped between the steps: thinning overwrites the work volume, and FinishThinning empties
    // it.
    DumpWork(t, shape);
    t.ThinVolume3d();
    t.FinishThinning();
    Points s;
    // Bit 1 is the skeleton, in coordinates of v rather than of the padded work box.
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (v[x + W * (y + H * z)] & 2) s.insert({x, y, z});
    EXPECT_EQ(s, golden[shape]);
  }
}

}  // namespace
}  // namespace volmira::vessel
