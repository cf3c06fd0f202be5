/*
 * Pins the colour conversions to exact integer results, truncation included, and checks the
 * fallback of the scheme table.
 */
#include "controls/c_led_colors.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

// The hues -60 and 420 lie outside one turn and must land on the colours of 300 and 60.
TEST(LampColors, HsvToRgbSectors) {
  struct Case {
    int h, s, v;
    ColorRef rgb;
  } cases[] = {
      {0, 0, 77, RgbColor(77, 77, 77)},      {0, 100, 255, RgbColor(255, 0, 0)},
      {120, 100, 255, RgbColor(0, 255, 0)},  {240, 100, 255, RgbColor(0, 0, 255)},
      {60, 100, 200, RgbColor(200, 200, 0)}, {300, 50, 100, RgbColor(100, 50, 100)},
      {-60, 50, 100, RgbColor(100, 50, 100)}, {30, 20, 255, RgbColor(255, 229, 204)},
      {420, 100, 255, RgbColor(255, 255, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(HsvToRgb(c.h, c.s, c.v), c.rgb) << c.h << " " << c.s;
}

TEST(LampColors, ColoursFromRgbFollowTheHue) {
  const LampColors red = LampColorsFromRgb(255, 0, 0);
  EXPECT_EQ(red.off, RgbColor(100, 90, 90));
  EXPECT_EQ(red.on, RgbColor(255, 204, 204));
  // Value 30 at saturation 80 leaves (100 - 80) * 30 / 100 = 6 for green and blue.
  EXPECT_EQ(red.frame, RgbColor(30, 6, 6));
  EXPECT_EQ(HueOfRgb(0, 255, 0), 120);
  EXPECT_EQ(HueOfRgb(0, 0, 255), 240);
  // Magenta comes out as -60 before the wrap, so this covers the negative case.
  EXPECT_EQ(HueOfRgb(255, 0, 255), 300);
  EXPECT_EQ(HueOfRgb(200, 200, 200), 0);  // grey: no hue
  EXPECT_EQ(HueOfRgb(0, 0, 0), 0);
}

TEST(LampColors, SchemesWithFallback) {
  EXPECT_EQ(LampScheme(4).on, RgbColor(255, 255, 180));
  EXPECT_EQ(LampScheme(9).frame, RgbColor(100, 100, 100));
  // 12 lies past the last scheme, so scheme 0 answers with black.
  EXPECT_EQ(LampScheme(12).on, RgbColor(0, 0, 0));
}

}  // namespace
}  // namespace volmira
