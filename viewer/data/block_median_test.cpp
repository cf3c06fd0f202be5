// Every vector level of the block ranks against plain references on the same clamped
// windows, at widths around the vector steps and the 256-column blocks.
#include "viewer/data/block_median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace volmira {
namespace {

// The three slices lie back to back in v, rows of w values. Reads clamp x and y to the slice, but
// s must be 0 to 2.
struct Slices {
  int w, h;
  std::vector<uint16_t> v;  // three slices
  uint16_t at(int s, int x, int y) const {
    return v[(size_t(s) * h + std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  }
};

Slices Random(int w, int h, uint32_t seed) {
  std::mt19937 random(seed);
  Slices s{w, h, std::vector<uint16_t>(size_t(3) * w * h)};
  // Few distinct values (ties) in some slices, the whole range with its ends in others.
  for (auto& x : s.v) {
    const uint32_t r = random();
    // The ends are those of the unsigned order: r = 11 gives 65535 and r = 22 gives 0. Under flip
    // 0x8000 the two are neighbours, -1 and 0.
    x = seed % 3 == 0 ? uint16_t(r % 5) : r % 11 == 0 ? uint16_t(r % 2 ? 65535 : 0) : uint16_t(r >> 16);
  }
  return s;
}

// Ranks of v ^ flip; ascending.
std::vector<uint16_t> Sorted(std::vector<uint16_t> v, uint16_t flip) {
  // XOR undoes itself, so the second pass restores the values. With flip 0x8000, 65535 becomes
  // 0x7FFF and sorts just before 0, which becomes 0x8000.
  for (auto& x : v) x ^= flip;
  std::sort(v.begin(), v.end());
  for (auto& x : v) x ^= flip;
  return v;
}

TEST(BlockMedian, EveryLevelMatchesThePlainRanks) {
  uint32_t seed = 1;
  for (int w : {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 255, 256, 257, 258, 530})
    for (int h : {1, 3, 4})
      for (uint16_t flip : {uint16_t(0), uint16_t(0x8000)}) {
        // Six seeds go to each width, so the slices with ties (seed a multiple of 3) fall on h = 3
        // with flip 0 and h = 4 with flip 0x8000.
        const Slices s = Random(w, h, seed++);
        const size_t n = size_t(w) * h;
        std::vector<uint16_t> median(n), separable(n);
        std::vector<uint32_t> upper(n);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            std::vector<uint16_t> block, z(9);
            for (int k = 0; k < 3; ++k)
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) block.push_back(s.at(k, x + dx, y + dy));
            const std::vector<uint16_t> ranked = Sorted(block, flip);
            median[size_t(y) * w + x] = ranked[13];
            // Ranked without flip whatever the loop's, because BlockUpperRankSums orders its
            // values as unsigned.
            const std::vector<uint16_t> plain = Sorted(block, 0);
            uint32_t sum = 0;
            for (int r = 13; r <= 20; ++r) sum += plain[r];
            upper[size_t(y) * w + x] = sum;
            for (int dy = -1, i = 0; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx, ++i)
                z[i] = Sorted({s.at(0, x + dx, y + dy), s.at(1, x + dx, y + dy), s.at(2, x + dx, y + dy)}, flip)[1];
            separable[size_t(y) * w + x] = Sorted(z, flip)[4];
          }
        const uint16_t* a = s.v.data();
        // A level is only a ceiling: on a processor without AVX-512, level 2 runs the best kernel
        // it has.
        for (int level : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << w << "x" << h << " flip " << flip << " level " << level);
          std::vector<uint16_t> out(n, 7);
          // Two row bands, as two workers would split it.
          BlockMedianRows(a, a + n, a + 2 * n, out.data(), w, h, 0, h / 2, flip, level);
          // At h = 1 the first band is empty and this one does the whole slice. Both get the full
          // h, so windows at the split still read rows across it.
          BlockMedianRows(a, a + n, a + 2 * n, out.data(), w, h, h / 2, h, flip, level);
          EXPECT_EQ(out, median);
          std::fill(out.begin(), out.end(), 7);
          SeparableMedianRows(a, a + n, a + 2 * n, out.data(), w, h, 0, h, flip, level);
          EXPECT_EQ(out, separable);
          // BlockUpperRankSums takes no flip, so one flip is enough. Below three columns no window
          // fits inside the row, and w - 2 would not be a usable size.
          if (flip == 0 && w >= 3)
            for (int y = 1; y + 1 < h; ++y) {
              std::vector<uint32_t> sums(w - 2, 1);
              BlockUpperRankSums(a, a + n, a + 2 * n, w, y, sums.data(), level);
              // sums[0] belongs to x = 1, hence the + 1 into the row of references.
              EXPECT_TRUE(std::equal(sums.begin(), sums.end(), upper.begin() + size_t(y) * w + 1)) << "row " << y;
            }
        }
      }
}

}  // namespace
}  // namespace volmira
