/*
 * Checks the generated and user-supplied maps, the window and lookup arithmetic, and the slider
 * memory of each display mode against values worked out by hand. Tests that build maps each use a
 * folder name of their own, because a colormap.csv found there would replace entries of the third
 * map.
 */
#include "platform/files_testing.h"
#include "viewer/render/color_maps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace volmira {
namespace {

struct Rgb {
  int r, g, b;
};
Rgb RgbOf(uint32_t e) { return {static_cast<int>((e >> 16) & 255), static_cast<int>((e >> 8) & 255), static_cast<int>(e & 255)}; }

std::string EmptyFolder(const char* name) { return platform::TestSubfolder(std::string("render_") + name); }

TEST(ColorMaps, TellingEntries) {
  ColorMapSet maps;
  BuildColorMaps(maps, EmptyFolder("maps"));
  // The cases sit on both sides of the segment joins, where an off-by-one would show. The last
  // entry of map 2 is 255, 2, 2 and not pure red, since 255 * 127 / 128 truncates to 253.
  struct Case {
    int map, i, r, g, b;
  } cases[] = {
      {0, 0, 0, 128, 255},   {0, 63, 0, 254, 4},     {0, 64, 0, 255, 0},     {0, 127, 251, 255, 0},
      {0, 128, 255, 255, 0}, {0, 255, 255, 2, 0},    {1, 0, 0, 64, 255},     {1, 1, 1, 65, 255},
      {1, 64, 64, 128, 223}, {1, 65, 65, 129, 221},  {1, 127, 127, 191, 128}, {1, 128, 128, 192, 127},
      {1, 129, 130, 192, 126}, {1, 191, 223, 223, 64}, {1, 192, 224, 224, 63}, {1, 193, 224, 224, 62},
      {1, 254, 255, 255, 1}, {1, 255, 255, 255, 0},  {2, 0, 0, 0, 255},      {2, 64, 127, 127, 255},
      {2, 128, 255, 255, 255}, {2, 255, 255, 2, 2},
  };
  for (const Case& c : cases) {
    const Rgb e = RgbOf(maps[c.map][c.i]);
    EXPECT_EQ(e.r, c.r) << c.map << "/" << c.i;
    EXPECT_EQ(e.g, c.g) << c.map << "/" << c.i;
    EXPECT_EQ(e.b, c.b) << c.map << "/" << c.i;
    EXPECT_EQ(maps[c.map][c.i] >> 24, static_cast<uint32_t>(c.i));
  }
  // Map 1 moves each channel evenly: no step larger than two within the table.
  for (int i = 1; i < 256; ++i)
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(static_cast<int>((maps[1][i] >> shift) & 255) - static_cast<int>((maps[1][i - 1] >> shift) & 255)), 2);
}

TEST(ColorMaps, UserFileReplacesTheThirdMapLineByLine) {
  const std::string dir = EmptyFolder("user_map");
  {
    // Binary mode keeps the line ends exactly as written on every platform.
    std::ofstream out(dir + "/colormap.csv", std::ios::binary);
    // The second line has four fields and the third has one, so neither uses up an entry and the
    // fourth line lands in entry 1. Its blank before the 9 is skipped by strtol.
    out << "1,2,3\r\n" << "4,5,6,7\r\n" << "text\r\n" << "257,-1, 9\r\n";
    for (int i = 0; i < 300; ++i) out << i << ",0,0\r\n";
  }
  ColorMapSet maps;
  BuildColorMaps(maps, dir);
  EXPECT_EQ(maps[2][0], 0x00030201u);              // blue first, then green, then red
  EXPECT_EQ(maps[2][1], 0x01090000u | 0xFF00 | 1);  // low 8 bits of each number
  EXPECT_EQ(maps[2][2] & 0xFFFFFF, 0u);             // the 300 lines fill what is left
  // Entry 2 takes the line for 0, so entry 255 takes the one for 253 and the remaining 46 lines
  // are ignored.
  EXPECT_EQ(maps[2][255], (255u << 24) | 253u);
}

TEST(ColorMaps, UserFileWithByteOrderMarkAndBareLineFeeds) {
  const std::string dir = EmptyFolder("user_map_mark");
  {
    std::ofstream out(dir + "/colormap.csv", std::ios::binary);
    // BuildColorMaps does not strip the mark itself; left in the first field, it would make strtol
    // return 0 instead of 10. The last line has no line end and must still count.
    out << "\xEF\xBB\xBF" << "10,20,30\n" << "40,50,60";
  }
  ColorMapSet maps;
  BuildColorMaps(maps, dir);
  EXPECT_EQ(maps[2][0], 0x001E140Au);
  EXPECT_EQ(maps[2][1], 0x013C3228u);
}

TEST(ColorLookup, WindowOfTheSliderAndTheMode) {
  ColorMapper c;
  BuildColorMaps(c.maps, EmptyFolder("lookup"));
  c.mode = kModeDifference;
  c.sliderFirst = -20;
  c.sliderSecond = 20;
  c.UpdateWindow();
  EXPECT_DOUBLE_EQ(c.windowWidth(), 40);  // negated unless the difference lamp is reversed
  EXPECT_DOUBLE_EQ(c.windowLow(), -20);
  EXPECT_EQ(c.ColorLookup(0, 5), 0u);  // intensity 0 is black in every colour mode
  EXPECT_EQ(c.ColorLookup(255, -20) >> 24, 0u);
  EXPECT_EQ(c.ColorLookup(255, 20) >> 24, 255u);
  // The middle of the window is t = 0.5, and 0.5 * 255 = 127.5 truncates to 127.
  EXPECT_EQ(c.ColorLookup(255, 0) >> 24, 127u);
  // Half intensity at saturation 0: base 8 * 127 / 12 = 84 plus byte * 127 * 8 / 4096.
  const uint32_t h = c.maps[0][127];
  // Intensity 127.9 truncates to 127. Red is 251 in this entry, so it comes out as 84 + 62 = 146.
  const uint32_t dim = c.ColorLookup(127.9, 0);
  EXPECT_EQ(dim & 255, 84 + (h & 255) * 127 * 8 / 4096);
  EXPECT_EQ((dim >> 16) & 255, std::min(255u, 84 + ((h >> 16) & 255) * 127 * 8 / 4096));
  c.sliderFirst = c.sliderSecond = 10;  // equal values: a window of 0.01
  c.UpdateWindow();
  EXPECT_DOUBLE_EQ(c.windowWidth(), -0.01);
  // The low end is 10 + 0.005 = 10.005, so 9.99 gives t = 1.5, limited to 1, and 10.011 gives
  // -0.6, limited to 0.
  EXPECT_EQ(c.ColorLookup(255, 9.99) >> 24, 255u);  // the whole map within 0.01
  EXPECT_EQ(c.ColorLookup(255, 10.011) >> 24, 0u);
  // Depth modes take the value in slices * 0.1 and turn it into millimetres.
  c.mode = kModeDepthFromTop;
  c.voxelSize = 0.05;
  c.depthTop = 1;
  c.sliderFirst = 3;
  c.sliderSecond = 1;
  // Needed after setting voxelSize, which scale_ is derived from; depthTop is read directly by
  // Lookup.
  c.UpdateWindow();
  EXPECT_DOUBLE_EQ(c.depthScale(), 2.0);
  EXPECT_EQ(c.ColorLookup(255, 2.0) >> 24, 127u);  // 2.0 / 2 + 1 = 2 mm, the window's middle
}

TEST(DisplayMode, EachModeKeepsItsSliderValues) {
  ColorMapper c;
  c.mode = kModeDifference;
  c.sliderFirst = -5;
  c.sliderSecond = 5;
  // Seeds the memory of the mode about to be entered, so the switch must return these values and
  // not the current -5 and 5.
  c.savedSlider[kModeSaturation] = {10, 90};
  c.diffReversed = true;
  DisplayModeLamps l = c.SetDisplayMode(kModeSaturation);
  EXPECT_EQ(l.sliderFirst, 10);
  EXPECT_EQ(l.sliderSecond, 90);
  EXPECT_EQ(l.on, (std::array<bool, 3>{false, false, true}));
  EXPECT_EQ(l.scheme, (std::array<int, 3>{4, 4, 6}));
  // Moved while in saturation mode: the next switch stores 20 and 90 there, and the later return
  // must bring back 20, not the seeded 10.
  c.sliderFirst = 20;
  l = c.SetDisplayMode(kModeDifference);
  EXPECT_EQ(l.sliderFirst, -5);
  EXPECT_EQ(l.sliderSecond, 5);
  l = c.SetDisplayMode(kModeSaturation);
  EXPECT_EQ(l.sliderFirst, 20);
  EXPECT_EQ(CaptionsForMode(5, false)->thirdModeLamp, "S-fac");
  EXPECT_EQ(CaptionsForMode(4, true)->diffGainGroup, "差分強調");
  EXPECT_EQ(CaptionsForMode(4, true)->saturationSwitch, 0);
  EXPECT_FALSE(CaptionsForMode(2, false).has_value());
}

}  // namespace
}  // namespace volmira
