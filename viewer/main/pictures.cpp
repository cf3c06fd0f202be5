/*
 * Draws the logo, the icon and the cube faces into memory and rescales pictures. The Make
 * functions take a zeroed buffer from Blank, put a device context over its pixels and paint from
 * back to front, so later calls cover earlier ones. Logo and icon share the recursive Vessel,
 * whose shape comes from an Lcg seeded afresh in each call. AreaAverage works on the pixels alone,
 * in a gathering pass and a dividing pass.
 */
#include "viewer/main/pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/device_context.h"

namespace volmira {

namespace {

using platform::DeviceContext;
using platform::Rgb;

constexpr double kPi = 3.14159265358979323846;

// A fixed sequence, so that every run draws the same tree.
struct Lcg {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    // The state wraps modulo 2^32; dropping its low 8 bits leaves 24, and dividing by 2^24 gives a
    // value from 0 up to, but not including, 1.
    return (state >> 8) / 16777216.0;
  }
};

// A vessel and its branches, thinner and dimmer at each generation, the way a projection
// shows a vessel tree.
void Vessel(DeviceContext& dc, double x, double y, double angle, double length, int width,
            int generation, Lcg& rng) {
  // In the logo it is the width that ends the recursion: 9 shrinks to 6, 4, 2, 1 and then 0, so
  // five of the six generations are drawn.
  if (generation == 0 || width < 1 || length < 2) return;
  const double x1 = x + length * std::cos(angle);
  // Rows run downwards, so the sine is subtracted to make an angle of pi / 2 point up.
  const double y1 = y - length * std::sin(angle);
  const int glow = 255 - (6 - generation) * 22;
  dc.SelectPen(platform::Pen::Solid(Rgb(glow, glow * 3 / 4, glow / 3), width));
  dc.MoveTo(static_cast<int>(x), static_cast<int>(y));
  dc.LineTo(static_cast<int>(x1), static_cast<int>(y1));
  // Between 0.35 and 0.65 radians, about 20 to 37 degrees. It is drawn before the calls, and each
  // call draws one number, because C++ does not fix the order in which arguments are evaluated.
  // The first branch uses up the numbers of its whole subtree before the second starts.
  const double spread = 0.35 + 0.3 * rng.Next();
  Vessel(dc, x1, y1, angle + spread, length * (0.62 + 0.15 * rng.Next()), width * 2 / 3,
         generation - 1, rng);
  Vessel(dc, x1, y1, angle - spread, length * (0.62 + 0.15 * rng.Next()), width * 2 / 3,
         generation - 1, rng);
}

Picture Blank(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

}  // namespace

Picture MakeLogo() {
  Picture p = Blank(kLogoWidth, kLogoHeight);
  // The context draws straight into p.pixels, so the vector must not be resized while dc is in
  // use.
  DeviceContext dc(p.pixels.data(), p.width, p.height);
  dc.FillRect({0, 0, p.width, p.height}, Rgb(30, 40, 50));  // the panel's background
  Lcg rng{835};
  Vessel(dc, 70, 134, kPi / 2, 46, 9, 6, rng);
  platform::Font font;
  font.Create(96, 0, platform::kFwSemibold, "Yu Gothic UI Semibold");
  dc.SelectFont(font);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(Rgb(214, 226, 238));
  dc.DrawText("volmira", platform::Rect{150, 0, 476, 118},
              platform::kDtLeft | platform::kDtVCenter | platform::kDtSingleLine);
  dc.FillRect({156, 118, 470, 122}, Rgb(235, 160, 70));
  return p;
}

Picture MakeIcon(int side) {
  Picture p = Blank(side, side);
  DeviceContext dc(p.pixels.data(), side, side);
  dc.FillRect({0, 0, side, side}, Rgb(30, 40, 50));
  dc.FrameRect({0, 0, side, side}, Rgb(235, 160, 70));
  Lcg rng{756};
  // A 16-pixel icon would get width 1 and show just a trunk; the minimum of 2 gives it one pair of
  // branches.
  Vessel(dc, side / 2.0, side - 2.0, kPi / 2, side * 0.33, std::max(2, side / 10), 5, rng);
  return p;
}

Picture MakeCubeFace(int face, int languageJa) {
  struct FaceLook {
    const char* japanese;
    const char* english;
    platform::Color tile;
    platform::Color sign;
  };
  static const FaceLook kFaces[6] = {
      {"前", "A", Rgb(150, 150, 150), Rgb(255, 255, 255)},
      {"左", "L", Rgb(60, 110, 210), Rgb(255, 255, 255)},
      {"後", "P", Rgb(60, 160, 80), Rgb(255, 255, 255)},
      {"右", "R", Rgb(200, 60, 60), Rgb(255, 255, 255)},
      {"上", "U", Rgb(220, 200, 40), Rgb(70, 50, 10)},
      {"下", "D", Rgb(140, 90, 50), Rgb(255, 255, 255)},
  };
  // Wraps any number into the table, negative ones too: 6 gives 0 and -1 gives 5.
  const FaceLook& look = kFaces[(face % 6 + 6) % 6];
  Picture p = Blank(kCubeFaceSide, kCubeFaceSide);
  DeviceContext dc(p.pixels.data(), p.width, p.height);
  // The 8 added to each byte keeps the rim from being black however dark the tile is; a byte of 40
  // becomes 32.
  const platform::Color edge =
      Rgb(platform::RedOf(look.tile) * 3 / 5 + 8, platform::GreenOf(look.tile) * 3 / 5 + 8,
          platform::BlueOf(look.tile) * 3 / 5 + 8);
  dc.FillRect({0, 0, p.width, p.height}, edge);
  dc.FillRect({10, 10, p.width - 10, p.height - 10}, look.tile);
  platform::Font font;
  font.Create(150, 0, platform::kFwSemibold, "Yu Gothic UI Semibold");
  dc.SelectFont(font);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(look.sign);
  dc.DrawText(languageJa ? look.japanese : look.english, platform::Rect{0, 0, p.width, p.height},
              platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
  return p;
}

Picture AreaAverage(const Picture& source, int width, int height) {
  Picture p = Blank(width, height);
  // An empty source leaves the picture black at the size asked for.
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return p;
  std::vector<uint32_t> sums(static_cast<size_t>(width) * height * 3, 0);
  std::vector<uint32_t> counts(static_cast<size_t>(width) * height, 0);
  for (int i = 0; i < source.height; ++i) {
    // Each source pixel counts wholly towards one target pixel: 4 rows onto 2 land on 0, 0, 1, 1,
    // and 4 onto 8 land on 0, 2, 4, 6, leaving gaps for the second pass. The 64-bit product keeps
    // large sizes from overflowing.
    const int ty = static_cast<int>(static_cast<int64_t>(i) * height / source.height);
    for (int j = 0; j < source.width; ++j) {
      const int tx = static_cast<int>(static_cast<int64_t>(j) * width / source.width);
      const size_t t = static_cast<size_t>(ty) * width + tx;
      const uint32_t s = source.At(j, i);
      sums[3 * t] += s & 0xFF;
      sums[3 * t + 1] += (s >> 8) & 0xFF;
      sums[3 * t + 2] += (s >> 16) & 0xFF;
      ++counts[t];
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t t = static_cast<size_t>(y) * width + x;
      if (counts[t] == 0) {
        // Enlarged: no source pixel falls here, so the nearest one is taken (black stripes
        // otherwise run through a logo drawn larger than its picture).
        const int sx = static_cast<int>(static_cast<int64_t>(x) * source.width / width);
        const int sy = static_cast<int>(static_cast<int64_t>(y) * source.height / height);
        p.pixels[t] = source.At(sx, sy) & 0x00FFFFFF;
        continue;
      }
      const uint32_t n = counts[t];
      // The means round down, and the top byte stays 0 because it is never summed.
      p.pixels[t] = (sums[3 * t] / n) | ((sums[3 * t + 1] / n) << 8) | ((sums[3 * t + 2] / n) << 16);
    }
  }
  return p;
}

}  // namespace volmira
