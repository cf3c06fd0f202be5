// The thinning's bit forms against plain references: the simple-point test against a flood
// fill over coordinates, and the hole filling's running sums against the per-voxel count of
// copied neighbours, on random masks of every density.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plugins/vessel/thinning_volume.h"

namespace volmira::vessel {
namespace {

// At most one 26-connected component among the object points of the neighbourhood without
// its centre, by a flood fill over coordinates.
bool PlainSimple(uint32_t bits) {
  std::vector<int> label(27, 0);
  int components = 0;
  for (int start = 0; start < 27; ++start) {
    if (start == 13 || !((bits >> start) & 1) || label[start]) continue;
    ++components;
    std::vector<int> stack{start};
    label[start] = components;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      for (int q = 0; q < 27; ++q) {
        if (q == 13 || !((bits >> q) & 1) || label[q]) continue;
        if (std::abs(p % 3 - q % 3) <= 1 && std::abs(p / 3 % 3 - q / 3 % 3) <= 1 && std::abs(p / 9 - q / 9) <= 1) {
          label[q] = components;
          stack.push_back(q);
        }
      }
    }
  }
  return components <= 1;
}

TEST(ThinningPaths, SimplePointTestMatchesAFloodFill) {
  std::mt19937 random(17);
  std::vector<uint32_t> cases;
  // Every neighbourhood of up to two points and of all but up to two, then random ones of
  // each density.
  for (int a = 0; a < 27; ++a)
    for (int b = a; b < 27; ++b) {
      const uint32_t few = (1u << a) | (1u << b);
      cases.push_back(few);
      cases.push_back(~few & ((1u << 27) - 1));
    }
  for (int k = 0; k < 200000; ++k) {
    const uint32_t density = random() % 27;
    uint32_t bits = 0;
    for (int p = 0; p < 27; ++p)
      if (random() % 27 < density) bits |= 1u << p;
    cases.push_back(bits);
  }
  for (uint32_t bits : cases) ASSERT_EQ(IsSimpleNeighbourhood(bits), PlainSimple(bits)) << std::hex << bits;
}

TEST(ThinningPaths, HoleFillingMatchesThePlainCount) {
  std::mt19937 random(3);
  for (int density : {20, 45, 70, 90}) {
    const int w = 23, h = 17, d = 9;
    std::vector<uint8_t> mask(size_t(w) * h * d);
    for (auto& v : mask) v = uint8_t((int(random() % 100) < density ? 1 : 0) | (random() % 2 ? 0x40 : 0));
    ThinningVolume t(mask.data(), w, h, d);
    ASSERT_TRUE(t.PrepareThinning());
    const auto n = t.workSize();
    const auto m = t.boxMin();
    const int64_t sx = n[0], sxy = int64_t(n[0]) * n[1];
    auto copied = [&](int x, int y, int z) {  // work coordinates; the box is padded by one
      const int sx0 = x - 1 + m[0], sy0 = y - 1 + m[1], sz0 = z - 1 + m[2];
      if (x < 1 || y < 1 || z < 1 || x > n[0] - 2 || y > n[1] - 2 || z > n[2] - 2) return 0;
      return mask[(size_t(sz0) * h + sy0) * w + sx0] & 1;
    };
    for (int z = 0; z < n[2]; ++z)
      for (int y = 0; y < n[1]; ++y)
        for (int x = 0; x < n[0]; ++x) {
          int count = 0;
          for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) count += copied(x + dx, y + dy, z + dz);
          const bool inner = x > 0 && y > 0 && z > 0 && x < n[0] - 1 && y < n[1] - 1 && z < n[2] - 1;
          const int expected = copied(x, y, z) || (inner && count >= 10) ? 1 : 0;
          ASSERT_EQ(t.work()[x + sx * y + sxy * z], expected) << density << " at " << x << " " << y << " " << z;
        }
  }
}

}  // namespace
}  // namespace volmira::vessel
