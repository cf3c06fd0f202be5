#include "viewer/main/pictures.h"

#include <gtest/gtest.h>
#include <set>

using namespace volmira;

namespace {

// How many pixels differ from the most common one: a measure of what is drawn on a picture.
size_t DrawnPixels(const Picture& p, uint32_t background) {
  size_t n = 0;
  for (uint32_t px : p.pixels) n += (px & 0xFFFFFF) != (background & 0xFFFFFF);
  return n;
}

}  // namespace

TEST(Pictures, LogoHasItsSizeAndSomethingOnIt) {
  const Picture logo = MakeLogo();
  ASSERT_EQ(logo.width, 480);
  ASSERT_EQ(logo.height, 141);
  const uint32_t background = logo.At(479, 0);
  EXPECT_EQ(background & 0xFFFFFF, 0x1E2832u);  // RGB(30, 40, 50) as a pixel
  const size_t drawn = DrawnPixels(logo, background);
  EXPECT_GT(drawn, 480u * 141 / 20);  // the name and the vessel tree
  EXPECT_LT(drawn, 480u * 141 / 2);
}

TEST(Pictures, CubeFacesAreDistinctAndNeverBlack) {
  std::set<uint32_t> tiles;
  for (int lang = 0; lang < 2; ++lang) {
    for (int face = 0; face < 6; ++face) {
      const Picture p = MakeCubeFace(face, lang);
      ASSERT_EQ(p.width, 200);
      ASSERT_EQ(p.height, 200);
      for (uint32_t px : p.pixels) ASSERT_NE(px & 0xFFFFFF, 0u) << face;
      const uint32_t tile = p.At(20, 20);
      if (lang == 0) tiles.insert(tile & 0xFFFFFF);
      EXPECT_GT(DrawnPixels(p, tile), 1000u) << "a sign on face " << face;
    }
  }
  EXPECT_EQ(tiles.size(), 6u);
  // Japanese and English faces carry different signs on the same tile.
  EXPECT_NE(MakeCubeFace(0, 1).pixels, MakeCubeFace(0, 0).pixels);
  EXPECT_EQ(MakeCubeFace(0, 1).At(20, 20), MakeCubeFace(0, 0).At(20, 20));
}

TEST(Pictures, IconIsDrawn) {
  const Picture icon = MakeIcon(64);
  ASSERT_EQ(icon.pixels.size(), 64u * 64);
  EXPECT_GT(DrawnPixels(icon, icon.At(32, 4)), 64u);
}

TEST(AreaAverage, MeansOfTheBytesThatFallTogether) {
  Picture src;
  src.width = 4;
  src.height = 2;
  // Two 2x2 blocks: one of 10/20/30 and 30/40/50 alternating, one plain.
  src.pixels = {0xFF1E140A, 0xFF32281E, 0xFF0000FF, 0xFF0000FF,
                0xFF32281E, 0xFF1E140A, 0xFF0000FF, 0xFF0000FF};
  const Picture r = AreaAverage(src, 2, 1);
  EXPECT_EQ(r.At(0, 0), 0x00281E14u);  // the fourth byte is 0
  EXPECT_EQ(r.At(1, 0), 0x000000FFu);

  const Picture big = AreaAverage(src, 8, 4);  // enlarged: no empty pixels
  for (uint32_t px : big.pixels) EXPECT_NE(px, 0u);
}
