/*
 * Checks CountDiscs against answers known by other means. PerPointDiscs builds reference maps by
 * brute force, and the middle test compares both the count map and the value-sum map with them
 * over several radii and worker counts. The other tests use hand-known pixel totals and inputs
 * that must give all zeros, with maps prefilled with nonzero values so that anything left
 * unwritten shows.
 */
#include "plugins/vessel/disc_density.h"

#include <gtest/gtest.h>

#include <random>

namespace volmira::vessel {
namespace {

// The plain count: every point's whole disc tested pixel by pixel.
void PerPointDiscs(const std::vector<DiscPoint>& points, int w, int h, int r,
                   std::vector<int32_t>& counts, std::vector<int32_t>& sums) {
  counts.assign(size_t(w) * h, 0);
  sums.assign(size_t(w) * h, 0);
  for (const DiscPoint& p : points)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int x = p.x + dx, y = p.y + dy;
        // The rim belongs to the disc, so r = 0 still covers the point's own pixel. The point
        // itself may lie off the map; only its pixels inside count.
        if (dx * dx + dy * dy > r * r || x < 0 || y < 0 || x >= w || y >= h) continue;
        ++counts[size_t(y) * w + x];
        sums[size_t(y) * w + x] += p.value;
      }
}

TEST(CountDiscs, OnePointCoversItsDiscInsideTheMap) {
  const int w = 40, h = 30;
  std::vector<int32_t> counts(size_t(w) * h, 7);
  struct Case { DiscPoint p; int r; int covered; };
  // r = 10: 317 pixels; at a corner only the quarter disc inside (with its two edges) is left.
  for (Case c : {Case{{20, 15, 0}, 10, 317}, Case{{0, 0, 0}, 10, 90}, Case{{5, 5, 0}, 0, 1}}) {
    CountDiscs({c.p}, w, h, c.r, 3, counts.data());
    int covered = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int dx = x - c.p.x, dy = y - c.p.y;
        EXPECT_EQ(counts[size_t(y) * w + x], dx * dx + dy * dy <= c.r * c.r ? 1 : 0) << x << "," << y;
        covered += counts[size_t(y) * w + x];
      }
    // 317 is the centre, 4 x 10 axis pixels and 4 x 69 between the axes; the corner keeps 1 + 2 x
    // 10 + 69 = 90.
    EXPECT_EQ(covered, c.covered);
  }
}

TEST(CountDiscs, EqualsThePerPointCountForAnyWorkerCount) {
  // Points inside, on the border and a little outside the map, some on top of each other.
  const int w = 97, h = 61;
  std::mt19937 random(5);
  std::vector<DiscPoint> points;
  // x runs from -10 to 106 on a map of 0 to 96, so centres fall up to 10 pixels outside on either
  // side.
  for (int i = 0; i < 300; ++i)
    points.push_back({int(random() % (w + 20)) - 10, int(random() % (h + 20)) - 10, int(random() % 101)});
  // Where these six overlap, they alone add 6 to the count and 420 to the sum.
  points.insert(points.end(), 6, DiscPoint{30, 30, 70});
  // At r = 150 each disc covers the whole map, so every count is 306.
  for (int r : {0, 1, 7, 40, 150}) {
    std::vector<int32_t> expectCounts, expectSums;
    PerPointDiscs(points, w, h, r, expectCounts, expectSums);
    // 200 workers are more than the map has rows or columns.
    for (int workers : {1, 3, 8, 200}) {
      std::vector<int32_t> counts(size_t(w) * h), sums(size_t(w) * h);
      CountDiscs(points, w, h, r, workers, counts.data(), sums.data());
      EXPECT_EQ(counts, expectCounts) << r << " " << workers;
      EXPECT_EQ(sums, expectSums) << r << " " << workers;
    }
  }
}

TEST(CountDiscs, NoPointsOrNoRadiusLeaveEmptyMaps) {
  std::vector<int32_t> counts(12, 3), sums(12, 3);
  CountDiscs({}, 4, 3, 10, 4, counts.data(), sums.data());
  EXPECT_EQ(counts, std::vector<int32_t>(12, 0));
  EXPECT_EQ(sums, std::vector<int32_t>(12, 0));
  counts.assign(12, 3);
  // A negative radius covers nothing, unlike radius 0, which covers one pixel.
  CountDiscs({{1, 1, 5}}, 4, 3, -1, 4, counts.data());
  EXPECT_EQ(counts, std::vector<int32_t>(12, 0));
  // Entry dy is the largest dx with dx * dx + dy * dy <= 25: for dy = 3 that is 4, for dy = 5 it
  // is 0.
  EXPECT_EQ(DiscRowHalfWidths(5), (std::vector<int>{5, 4, 4, 4, 3, 0}));
}

}  // namespace
}  // namespace volmira::vessel
