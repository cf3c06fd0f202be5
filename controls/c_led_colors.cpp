/*
 * Supplies the three colours of a lamp, either from a fixed table by scheme number or derived from
 * an arbitrary colour. On the second path only the hue of the input survives: HueOfRgb reduces it
 * to degrees and HsvToRgb rebuilds three colours at fixed saturations and values. The arithmetic
 * is all integer, so divisions truncate, and nothing is kept between calls.
 */
#include "controls/c_led_colors.h"

#include <algorithm>

namespace volmira {

namespace {

const LampColors kSchemes[10] = {
    {RgbColor(0, 0, 0), RgbColor(0, 0, 0), RgbColor(0, 0, 0)},
    {RgbColor(110, 100, 80), RgbColor(230, 180, 140), RgbColor(150, 120, 120)},
    {RgbColor(110, 90, 90), RgbColor(255, 190, 190), RgbColor(180, 120, 120)},
    {RgbColor(110, 100, 85), RgbColor(255, 220, 160), RgbColor(180, 160, 100)},
    {RgbColor(100, 100, 90), RgbColor(255, 255, 180), RgbColor(160, 160, 0)},
    {RgbColor(95, 100, 95), RgbColor(200, 255, 200), RgbColor(120, 160, 120)},
    {RgbColor(90, 100, 110), RgbColor(200, 230, 255), RgbColor(120, 120, 200)},
    {RgbColor(100, 90, 110), RgbColor(200, 180, 255), RgbColor(160, 120, 180)},
    {RgbColor(100, 100, 100), RgbColor(200, 200, 200), RgbColor(120, 120, 120)},
    {RgbColor(100, 100, 100), RgbColor(255, 255, 255), RgbColor(100, 100, 100)},
};

}  // namespace

LampColors LampScheme(int scheme) {
  return scheme >= 0 && scheme <= 9 ? kSchemes[scheme] : kSchemes[0];
}

ColorRef HsvToRgb(int h, int s, int v) {
  if (s == 0) return RgbColor(v, v, v);
  // Brings negative hues into 0..359 as well, since % keeps the sign: -60 becomes 3540 % 360 =
  // 300.
  const int hh = ((h + 3600) % 360 + 360) % 360;
  const int sector = hh / 60;
  const int f = hh % 60;
  const int p = (100 - s) * v / 100;
  const int q = (100 - s * f / 60) * v / 100;
  // t rises and q falls across a sector, p is the floor. Hue 30, s 20, v 255 gives t = 90 * 255 /
  // 100 = 229 and p = 204.
  const int t = (100 - s * (60 - f) / 60) * v / 100;
  switch (sector) {
    case 0: return RgbColor(v, t, p);
    case 1: return RgbColor(q, v, p);
    case 2: return RgbColor(p, v, t);
    case 3: return RgbColor(p, q, v);
    case 4: return RgbColor(t, p, v);
    default: return RgbColor(v, p, q);
  }
}

int HueOfRgb(int r, int g, int b) {
  const int max = std::max({r, g, b});
  const int min = std::min({r, g, b});
  // A saturation that truncates to 0 percent counts as grey, as with (200, 199, 199). The test of
  // max comes first because it divides, and past this line d is above 0.
  if (max <= 0 || (max - min) * 100 / max == 0) return 0;
  const int d = max - min;
  const int gr = (max - g) * 60 / d;
  const int bl = (max - b) * 60 / d;
  const int rd = (max - r) * 60 / d;
  int hue = 0;
  if (r == max) hue = bl - gr;
  else if (g == max) hue = rd - bl + 120;
  else hue = gr - rd + 240;
  // Magenta has r == max, bl 0 and gr 60, so hue is -60 here and wraps to 300.
  return (hue + 3600) % 360;
}

LampColors LampColorsFromRgb(int r, int g, int b) {
  const int hue = HueOfRgb(r, g, b);
  return {HsvToRgb(hue, 10, 100), HsvToRgb(hue, 20, 255), HsvToRgb(hue, 80, 30)};
}

}  // namespace volmira
