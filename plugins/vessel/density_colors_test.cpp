/*
 * Checks the colour table and the index as plain numbers, and the two drawing functions by reading
 * pixels back from a popup window's surface. Window sizes are chosen so that the expected edges
 * fall on whole pixels. Colours are compared without the fourth byte, which holds the entry number
 * in the table.
 */
#include "plugins/vessel/density_colors.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "platform/window.h"

namespace volmira::vessel {
namespace {

uint32_t Pixel(int r, int g, int b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

TEST(DensityColours, TableEntries) {
  const DensityColourTable& t = DensityColours();
  struct Case { int j; uint32_t rgb; };
  // Entries on both sides of each change of slope, and the two ends. At 63 blue is 255 - 251 = 4,
  // not yet 0.
  for (Case c : {Case{0, Pixel(0, 128, 255)}, Case{63, Pixel(0, 254, 4)}, Case{64, Pixel(0, 255, 0)},
                 Case{127, Pixel(251, 255, 0)}, Case{128, Pixel(255, 255, 0)},
                 Case{255, Pixel(255, 2, 0)}}) {
    EXPECT_EQ(t[size_t(c.j)] & 0xFFFFFF, c.rgb) << c.j;
    EXPECT_EQ(t[size_t(c.j)] >> 24, uint32_t(c.j));
  }
}

TEST(DensityColours, IndexBetweenTheEnds) {
  struct Case { double value; int lo, hi, index; };
  for (Case c : std::vector<Case>{{70, 50, 100, 102},   // 255 − trunc(255 · 0.6)
                                  {50, 50, 100, 0}, {10, 50, 100, 0}, {100, 50, 100, 255},
                                  {255, 50, 100, 255}, {75, 50, 100, 128},
                                  // Equal ends: the scale keeps its direction.
                                  {80, 80, 80, 255}, {81, 80, 80, 255}, {79, 80, 80, 0}}) {
    EXPECT_EQ(DensityColourIndex(c.value, c.lo, c.hi), c.index) << c.value << " " << c.lo << " " << c.hi;
  }
}

class Picture : public platform::Window {};

TEST(DensityColours, MapFillsItsSquareAndTheBandsAreBlack) {
  Picture picture;
  ASSERT_TRUE(picture.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 100, 100}, platform::kWsPopup));
  const std::vector<uint32_t> red(4 * 2, Pixel(255, 0, 0));
  // The free height is half of the square, 25 rows above and 25 below; the four reads straddle
  // both edges.
  DrawMapInSquare(&picture, red.data(), 4, 2);  // wide: rows 25..74
  QImage shown = picture.SurfaceImage();
  EXPECT_EQ(shown.pixel(50, 24) & 0xFFFFFF, 0u);
  EXPECT_EQ(shown.pixel(50, 25) & 0xFFFFFF, Pixel(255, 0, 0));
  EXPECT_EQ(shown.pixel(50, 74) & 0xFFFFFF, Pixel(255, 0, 0));
  EXPECT_EQ(shown.pixel(50, 75) & 0xFFFFFF, 0u);
  const std::vector<uint32_t> rows = {Pixel(0, 0, 255), Pixel(0, 255, 0)};  // tall: 1 × 2
  // The map now covers columns 25..74. The two colours meet at y = 50, so they are read well away
  // from there, at 10 and 90.
  DrawMapInSquare(&picture, rows.data(), 1, 2);
  shown = picture.SurfaceImage();
  EXPECT_EQ(shown.pixel(24, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(shown.pixel(30, 10) & 0xFFFFFF, Pixel(0, 0, 255));  // row 0 at the top
  EXPECT_EQ(shown.pixel(30, 90) & 0xFFFFFF, Pixel(0, 255, 0));
  EXPECT_EQ(shown.pixel(75, 90) & 0xFFFFFF, 0u);
}

TEST(DensityColours, BarRunsBlueToRedUpwardsWithLabels) {
  Picture bar;
  // The height equals the 276 entries of the bar's column, so each pixel row shows one entry
  // unscaled.
  ASSERT_TRUE(bar.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 60, 276}, platform::kWsPopup));
  platform::Font font;
  font.Create(18, 0, 600, "Yu Gothic UI Semibold");
  const platform::Color background = platform::Rgb(30, 40, 50);
  // Counts only pixels of the exact label colour, in the right half where the labels begin (60 / 2
  // = 30).
  auto labelPixels = [&] {
    QImage shown = bar.SurfaceImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 30; x < 60; ++x) n += (shown.pixel(x, y) & 0xFFFFFF) == Pixel(236, 236, 236);
    return n;
  };
  DrawDensityColourBar(&bar, 50, 100, font, background);
  QImage shown = bar.SurfaceImage();
  const DensityColourTable& t = DensityColours();
  EXPECT_EQ(shown.pixel(5, 275) & 0xFFFFFF, t[0] & 0xFFFFFF);
  EXPECT_EQ(shown.pixel(5, 0) & 0xFFFFFF, t[255] & 0xFFFFFF);
  // Counted from the bottom this is row 275 - 138 = 137, and the 10 rows of padding leave entry
  // 127.
  EXPECT_EQ(shown.pixel(5, 10 + 128) & 0xFFFFFF, t[127] & 0xFFFFFF);  // row 138 from the top: entry 127
  // Column 25 lies between the bar, which ends at 60 / 3 = 20, and the labels from 30.
  EXPECT_EQ(shown.pixel(25, 3) & 0xFFFFFF, Pixel(30, 40, 50));
  EXPECT_GT(labelPixels(), 0);
  // Drawn over the labelled bar, so zero also proves that the old labels were wiped.
  DrawDensityColourBar(&bar, 60, 60, font, background);  // no span: no labels
  EXPECT_EQ(labelPixels(), 0);
}

}  // namespace
}  // namespace volmira::vessel
