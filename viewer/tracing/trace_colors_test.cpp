/*
 * Checks the hue conversion at chosen angles, then the shades derived from it in both stored
 * forms, COLORREF and pixel, and the wrapping of the table index.
 */
#include "viewer/tracing/trace_colors.h"

#include <gtest/gtest.h>

#include "platform/geometry.h"

namespace volmira {
namespace {

TEST(TraceColors, HueSectorsAtFullSaturation) {
  struct Case { int hue, r, g, b; } cases[] = {
      {0, 255, 0, 0}, {60, 255, 255, 0}, {120, 0, 255, 0}, {240, 0, 0, 255},
      {30, 255, 127, 0},  // up = (100 - 3000/60) * 255 / 100, truncated
      {-30, 255, 0, 127}, {390, 255, 127, 0}};
  // Hues outside 0..359 wrap round the circle: -30 gives the colour of 330, and 390 that of 30.
  for (const Case& c : cases) {
    const ColorRef rgb = HueToRgb(c.hue);
    EXPECT_EQ(platform::RedOf(rgb), c.r) << c.hue;
    EXPECT_EQ(platform::GreenOf(rgb), c.g) << c.hue;
    EXPECT_EQ(platform::BlueOf(rgb), c.b) << c.hue;
  }
}

TEST(TraceColors, ShadesOfTheFirstEntriesInBothForms) {
  const TraceColorTable& t = TraceColors();
  EXPECT_EQ(t.colors[0].main, RgbColor(255, 0, 0));
  EXPECT_EQ(t.colors[0].dark, RgbColor(127, 0, 0));
  // 192 + 255 / 4 = 255 for red, and 192 + 0 for the other two.
  EXPECT_EQ(t.colors[0].light, RgbColor(255, 192, 192));
  EXPECT_EQ(t.pixels[0].main, 0x00FF0000u);
  EXPECT_EQ(t.pixels[0].light, 0x00FFC0C0u);
  // Hue 132: sector 2, green full, blue (100 - 4800/60)*255/100 = 51.
  EXPECT_EQ(t.colors[14].main, RgbColor(0, 191, 51));
  EXPECT_EQ(t.colors[14].dark, RgbColor(0, 85, 25));
  EXPECT_EQ(t.pixels[14].main, 0x0000BF33u);
  for (int i = 0; i < TraceColorTable::kCount; ++i)
    EXPECT_EQ(t.pixels[i].dark, platform::PixelOf(t.colors[i].dark) & 0xFFFFFFu) << i;
  // Comparing addresses proves that the same entry is returned. For -1 the remainder is -1, and
  // adding 36 brings it to 35.
  EXPECT_EQ(&t.Color(36), &t.Color(0));
  EXPECT_EQ(&t.Color(-1), &t.Color(35));
}

}  // namespace
}  // namespace volmira
