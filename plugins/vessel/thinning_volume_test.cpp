/*
 * Tests the thinning of a voxel volume to its skeleton, from the lookup tables up to whole shapes.
 * The tests build a small Volume, fill its object bit, thin it in place and read the skeleton bit
 * back as a set of coordinates. Shape cases compare that set with an expected line, size, loop or
 * component count, then thin the skeleton again to see that it stays put. Other tests run
 * PrepareThinning on its own to look into the work buffer, or check which source bits survive and
 * what progress is reported.
 */
#include "plugins/vessel/thinning_volume.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

namespace volmira::vessel {
namespace {

// A test volume with x running fastest, then y, then z. In each byte, bit 0 marks the object and
// bit 1 the skeleton; the thinning works on this buffer directly, so both are read from the same
// array.
struct Volume {
  int w, h, d;
  std::vector<uint8_t> v;
  Volume(int w_, int h_, int d_) : w(w_), h(h_), d(d_), v(size_t(w_) * h_ * d_, 0) {}
  uint8_t& at(int x, int y, int z) { return v[x + size_t(w) * (y + size_t(h) * z)]; }
  // Sets bit 0 by OR, so bits already in a voxel stay, and a second Fill adds to the first.
  void Fill(const std::function<bool(int, int, int)>& inside) {
    for (int z = 0; z < d; ++z)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (inside(x, y, z)) at(x, y, z) |= 1;
  }
  std::set<std::tuple<int, int, int>> Skeleton() {
    std::set<std::tuple<int, int, int>> s;
    for (int z = 0; z < d; ++z)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (at(x, y, z) & 2) s.insert({x, y, z});
    return s;
  }
  void Thin() { ThinningVolume(v.data(), w, h, d).Run(); }
  // The skeleton becomes the object.
  void SkeletonAsObject() {
    // Overwrites the whole byte, so the old skeleton bits are gone and a later Skeleton() shows
    // only what the next Thin() marked.
    for (auto& b : v) b = (b & 2) ? 1 : 0;
  }
};

bool Box(int x, int y, int z, int x0, int x1, int y0, int y1, int z0, int z1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
}

// 26-connected components of a voxel set.
int Components(const std::set<std::tuple<int, int, int>>& s) {
  std::set<std::tuple<int, int, int>> left = s;
  int n = 0;
  while (!left.empty()) {
    ++n;
    std::vector<std::tuple<int, int, int>> front{*left.begin()};
    left.erase(left.begin());
    while (!front.empty()) {
      auto [x, y, z] = front.back();
      front.pop_back();
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            auto it = left.find({x + dx, y + dy, z + dz});
            if (it != left.end()) {
              // The voxel is copied before the erase ends the iterator. Erasing as it is queued
              // means no voxel is queued twice, and the offset (0,0,0) finds nothing because its
              // voxel has already left the set.
              front.push_back(*it);
              left.erase(it);
            }
          }
    }
  }
  return n;
}

TEST(ThinEulerTable, PublishedEntries) {
  const auto& t = ThinEulerTable();
  const int first[8] = {1, -1, -1, 1, -3, -1, -1, 1};
  // Checks the odd entries 1 to 15; the even ones are all expected to be 0 below.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(t[2 * k + 1], first[k]) << 2 * k + 1;
  EXPECT_EQ(t[129], -7);
  EXPECT_EQ(t[105], 5);
  EXPECT_EQ(t[255], -1);
  for (int n = 0; n < 256; n += 2) EXPECT_EQ(t[n], 0);
}

TEST(DistanceOrderedNeighbours, ByClassThenDzDyDx) {
  // Entries are (dx, dy, dz): the voxel itself at 0, 6 face neighbours at 1 to 6, 12 edge
  // neighbours at 7 to 18 and 8 corners at 19 to 26. Within a class dz sorts first, so (0,0,-1)
  // comes before (-1,0,0).
  auto n = DistanceOrderedNeighbours();
  EXPECT_EQ(n[0], (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(n[1], (std::array<int, 3>{0, 0, -1}));
  EXPECT_EQ(n[3], (std::array<int, 3>{-1, 0, 0}));
  EXPECT_EQ(n[6], (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(n[7], (std::array<int, 3>{0, -1, -1}));
  EXPECT_EQ(n[26], (std::array<int, 3>{1, 1, 1}));
}

struct ShapeCase {
  const char* name;
  int w, h, d;
  std::function<bool(int, int, int)> inside;
  std::function<void(Volume&, const std::set<std::tuple<int, int, int>>&)> check;
};

// Pins the line's x and y and its number of voxels, not the slice it starts at. The cylinder fills
// 30 slices, z 2 to 31, yet its line is expected to have 28.
void ExpectLineAlongZ(const std::set<std::tuple<int, int, int>>& s, int x, int y, int length) {
  EXPECT_EQ(int(s.size()), length);
  std::set<int> zs;
  for (auto [sx, sy, sz] : s) {
    EXPECT_EQ(sx, x);
    EXPECT_EQ(sy, y);
    zs.insert(sz);
  }
  EXPECT_EQ(int(zs.size()), length);
}

TEST(ThinningVolume, ShapesWithThePaddedBox) {
  const std::vector<ShapeCase> cases = {
      {"cube 3", 7, 7, 7, [](int x, int y, int z) { return Box(x, y, z, 2, 4, 2, 4, 2, 4); },
       [](Volume&, const auto& s) {
         EXPECT_EQ(s.size(), 3u);
         EXPECT_EQ(Components(s), 1);
       }},
      {"bar 3x3x10", 7, 7, 14, [](int x, int y, int z) { return Box(x, y, z, 2, 4, 2, 4, 2, 11); },
       [](Volume&, const auto& s) { ExpectLineAlongZ(s, 3, 3, 10); }},
      {"bar 7x7x20", 11, 11, 24,
       [](int x, int y, int z) { return Box(x, y, z, 2, 8, 2, 8, 2, 21); },
       [](Volume&, const auto& s) {
         // Only voxels on the axis x = y = 5 are counted, so the skeleton may have others off it
         // as long as everything is connected.
         int onAxis = 0;
         for (auto [x, y, z] : s) onAxis += (x == 5 && y == 5);
         EXPECT_EQ(onAxis, 16);
         EXPECT_EQ(Components(s), 1);
       }},
      {"cylinder r3 l30", 11, 11, 34,
       [](int x, int y, int z) {
         return (x - 5) * (x - 5) + (y - 5) * (y - 5) <= 9 && z >= 2 && z <= 31;
       },
       [](Volume&, const auto& s) { ExpectLineAlongZ(s, 5, 5, 28); }},
      {"square annulus", 14, 14, 7,
       [](int x, int y, int z) {
         // A 10 x 10 square with a 4 x 4 hole, which leaves a ring 3 voxels wide and 3 deep.
         return Box(x, y, z, 2, 11, 2, 11, 2, 4) && !Box(x, y, z, 5, 8, 5, 8, 2, 4);
       },
       [](Volume&, const auto& s) {
         ASSERT_FALSE(s.empty());
         EXPECT_EQ(Components(s), 1);
         // A closed loop: every voxel has exactly two skeleton neighbours.
         for (auto [x, y, z] : s) {
           int n = 0;
           for (auto [a, b, c] : s)
             n += std::max({std::abs(a - x), std::abs(b - y), std::abs(c - z)}) == 1;
           EXPECT_EQ(n, 2) << x << " " << y << " " << z;
         }
       }},
      {"slab 2x5x5", 6, 9, 9, [](int x, int y, int z) { return Box(x, y, z, 2, 3, 2, 6, 2, 6); },
       [](Volume&, const auto& s) {
         EXPECT_EQ(s.size(), 3u);
         EXPECT_EQ(Components(s), 1);
       }},
      // One border pass takes the whole plate: the re-check tests only simplicity.
      {"bar 2x2x10", 6, 6, 14, [](int x, int y, int z) { return Box(x, y, z, 2, 3, 2, 3, 2, 11); },
       [](Volume&, const auto& s) { EXPECT_TRUE(s.empty()); }},
      {"lone voxel", 5, 5, 5, [](int x, int y, int z) { return x == 2 && y == 2 && z == 2; },
       [](Volume&, const auto& s) { EXPECT_EQ(s.size(), 1u); }},
      {"object at the volume's faces", 3, 3, 10, [](int, int, int) { return true; },
       [](Volume&, const auto& s) { ExpectLineAlongZ(s, 1, 1, 10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Volume vol(c.w, c.h, c.d);
    vol.Fill(c.inside);
    vol.Thin();
    auto skeleton = vol.Skeleton();
    c.check(vol, skeleton);
    // Thinning the skeleton again changes nothing.
    vol.SkeletonAsObject();
    vol.Thin();
    EXPECT_EQ(vol.Skeleton(), skeleton);
  }
}

TEST(ThinningVolume, HoleFillingNeedsTenCopiedNeighbours) {
  // A 3x3x3 block with an empty centre has 26 copied neighbours there: filled.
  Volume hollow(7, 7, 7);
  hollow.Fill([](int x, int y, int z) { return Box(x, y, z, 2, 4, 2, 4, 2, 4) && !(x == 3 && y == 3 && z == 3); });
  ThinningVolume t(hollow.v.data(), 7, 7, 7);
  ASSERT_TRUE(t.PrepareThinning());
  auto n = t.workSize();
  auto m = t.boxMin();
  auto work = [&](int x, int y, int z) {
    // The work buffer has a one-voxel margin before the box, hence the + 1 on each axis: source x
    // lies at x - m[0] + 1.
    return t.work()[(x - m[0] + 1) + size_t(n[0]) * ((y - m[1] + 1) + size_t(n[1]) * (z - m[2] + 1))];
  };
  EXPECT_EQ(work(3, 3, 3), 1);

  // 10 and 9 copied neighbours around an empty voxel at (3,3,3).
  for (int count : {10, 9}) {
    Volume v(7, 7, 7);
    int placed = 0;
    // Neighbours are placed in raster order. Nine fill the plane z = 2, and the tenth is (2,2,3),
    // so the two counts differ by that one voxel.
    for (int dz = -1; dz <= 1 && placed < count; ++dz)
      for (int dy = -1; dy <= 1 && placed < count; ++dy)
        for (int dx = -1; dx <= 1 && placed < count; ++dx)
          if (dx || dy || dz) {
            v.at(3 + dx, 3 + dy, 3 + dz) = 1;
            ++placed;
          }
    ThinningVolume tv(v.v.data(), 7, 7, 7);
    ASSERT_TRUE(tv.PrepareThinning());
    auto nn = tv.workSize();
    auto mm = tv.boxMin();
    uint8_t centre = tv.work()[(3 - mm[0] + 1) + size_t(nn[0]) * ((3 - mm[1] + 1) + size_t(nn[1]) * (3 - mm[2] + 1))];
    EXPECT_EQ(centre, count >= 10 ? 1 : 0) << count;
  }
}

TEST(ThinningVolume, SkeletonBitOnlyInsideTheBoxOtherBitsKept) {
  Volume v(9, 9, 14);
  v.Fill([](int x, int y, int z) { return Box(x, y, z, 3, 5, 3, 5, 2, 11); });
  v.at(4, 4, 5) |= 0x80;   // a caller's own bit
  v.at(3, 3, 3) |= 2;      // stale skeleton bit inside the box
  v.at(0, 0, 0) |= 2;      // outside the box: kept
  v.at(8, 8, 13) |= 2;
  v.Thin();
  EXPECT_EQ(v.at(3, 3, 3) & 2, 0);
  EXPECT_EQ(v.at(0, 0, 0), 2);
  EXPECT_EQ(v.at(8, 8, 13), 2);
  // (4,4,5) is on the axis of the 3 x 3 bar, so it gains the skeleton bit while its object bit and
  // 0x80 remain.
  EXPECT_EQ(v.at(4, 4, 5), 0x80 | 1 | 2);
  EXPECT_EQ(v.at(3, 3, 3) & 1, 1);
}

TEST(ThinningVolume, EmptyObjectLeavesTheSourceAlone) {
  Volume v(4, 4, 4);
  // Only the skeleton bit is set, so there is no object. The later steps are called even after
  // PrepareThinning returned false, and must then change and report nothing.
  v.at(1, 1, 1) = 2;
  ThinningVolume t(v.v.data(), 4, 4, 4);
  std::vector<std::string> texts;
  t.progress = [&](const std::string& s) { texts.push_back(s); };
  EXPECT_FALSE(t.PrepareThinning());
  t.ThinVolume3d();
  t.FinishThinning();
  EXPECT_EQ(v.at(1, 1, 1), 2);
  EXPECT_TRUE(texts.empty());
}

TEST(ThinningVolume, OneSliceDeepObjectReportsProgress) {
  Volume v(7, 7, 1);
  v.Fill([](int x, int y, int) { return Box(x, y, 0, 1, 5, 3, 3, 0, 0); });
  ThinningVolume t(v.v.data(), 7, 7, 1);
  t.preText = "Pre %d";
  t.postText = "Post %d";
  std::vector<std::string> texts;
  t.progress = [&](const std::string& s) { texts.push_back(s); };
  t.Run();
  EXPECT_EQ(v.Skeleton().size(), 5u);  // a line is its own skeleton
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Pre 50");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Border:6"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Post 0"), texts.end());
  EXPECT_EQ(texts.back(), "");
}

}  // namespace
}  // namespace volmira::vessel
