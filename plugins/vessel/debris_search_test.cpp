#include "plugins/vessel/debris_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace volmira::vessel {
namespace {

TEST(MarkDebris, PiecesBelowTheLimitAndLongLinesWhole) {
  // Row y=0: a 4-voxel line and a diagonal 5-voxel piece; a 203-voxel line along x at y=4.
  const int w = 210, h = 6, d = 3;
  std::vector<uint8_t> f(size_t(w) * h * d, 0);
  auto at = [&](int x, int y, int z) -> uint8_t& { return f[x + size_t(w) * (y + size_t(h) * z)]; };
  for (int x = 0; x < 4; ++x) at(x, 0, 0) = kSkeletonBit | 1;
  for (int k = 0; k < 5; ++k) at(10 + k, k % 2, k % 2) = kSkeletonBit;  // diagonal steps
  for (int x = 0; x < 203; ++x) at(x, 4, 1) = kSkeletonBit;
  at(100, 2, 2) = 1;  // object without skeleton: never debris

  struct Case { int limit; uint64_t debris; };
  for (Case c : std::vector<Case>{{5, 4}, {6, 9}, {1, 0}, {0, 0}, {204, 212}}) {
    std::vector<uint8_t> g = f;
    EXPECT_EQ(MarkDebris(g.data(), w, h, d, c.limit), c.debris) << c.limit;
    for (size_t i = 0; i < g.size(); ++i) {
      if (f[i] & kSkeletonBit) {
        EXPECT_TRUE(g[i] & kVisitedBit);
      }
      EXPECT_EQ(g[i] & ~(kDebrisBit | kVisitedBit), f[i]);
    }
    // The long line is one piece: all of it or none of it.
    const bool first = g[0 + size_t(w) * (4 + size_t(h) * 1)] & kDebrisBit;
    for (int x = 0; x < 203; ++x) EXPECT_EQ(bool(g[x + size_t(w) * (4 + size_t(h))] & kDebrisBit), first);
    EXPECT_FALSE(g[100 + size_t(w) * (2 + size_t(h) * 2)] & kDebrisBit);
  }
}

}  // namespace
}  // namespace volmira::vessel
