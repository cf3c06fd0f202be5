/*
 * Turns values into colours and paints them. One table, built once, serves the colour bar and
 * callers that look up entries by index. The two drawing functions are independent of each other:
 * each opens its own device context on the window it is given and returns quietly when the window
 * is null or the context is not valid.
 */
#include "plugins/vessel/density_colors.h"

#include <algorithm>
#include <string>

#include "platform/device_context.h"
#include "platform/window.h"

namespace volmira::vessel {

using platform::DeviceContext;
using platform::Rect;

namespace {

DensityColourTable BuildTable() {
  DensityColourTable t{};
  for (int j = 0; j < 256; ++j) {
    int r, g, b;
    if (j < 64) {
      r = 0, g = 128 + 2 * j, b = 255 - 255 * j / 64;
    } else if (j < 128) {
      r = 255 * (j - 64) / 64, g = 255, b = 0;
    } else {
      // The quotient is zero or negative here: j = 255 gives 255 · (-127) / 128 = -253, so green
      // ends at 2.
      r = 255, g = 255 + 255 * (128 - j) / 128, b = 0;  // C++ division truncates towards zero
    }
    t[size_t(j)] = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(j) << 24;
  }
  return t;
}

}  // namespace

// Built on the first call; later calls return the same table, and C++ makes that first
// initialisation safe between threads.
const DensityColourTable& DensityColours() {
  static const DensityColourTable table = BuildTable();
  return table;
}

int DensityColourIndex(double value, int lo, int hi) {
  const double low = lo == hi ? lo - 0.01 : lo;
  // t is 1 at the low end and 0 at hi. For 75 in 50..100, t = 0.5 and 127.5 is cut to 127, giving
  // 128. With both ends 80, the value 81 gives t = -100, clamped to 0, hence 255.
  const double t = std::clamp((value - hi) / (low - hi), 0.0, 1.0);
  return 255 - int(255 * t);
}

void DrawMapInSquare(platform::Window* picture, const uint32_t* pixels, int width, int height) {
  if (!picture || !pixels || width <= 0 || height <= 0) return;
  DeviceContext dc(picture);
  if (!dc.IsValid()) return;
  // Only the width is read, so the window must be square. The arithmetic is unsigned; the branch
  // on w >= h keeps the differences below from wrapping.
  const unsigned s = unsigned(picture->GetClientRect().Width());
  const unsigned w = unsigned(width), h = unsigned(height);
  Rect map;
  if (w >= h) {
    // A 4 × 2 map in a 100-pixel square runs from 100 · 2 / 2 / 4 = 25 to 100 · 6 / 2 / 4 = 75.
    map = Rect{0, int(s * (w - h) / 2 / w), int(s), int(s * (h + w) / 2 / w)};
    dc.FillRect(Rect{0, 0, int(s), map.top}, 0);
    dc.FillRect(Rect{0, map.bottom, int(s), int(s)}, 0);
  } else {
    map = Rect{int(s * (h - w) / 2 / h), 0, int(s * (h + w) / 2 / h), int(s)};
    dc.FillRect(Rect{0, 0, map.left, int(s)}, 0);
    dc.FillRect(Rect{map.right, 0, int(s), int(s)}, 0);
  }
  dc.StretchPixels32(map, pixels, width, height, Rect{0, 0, width, height}, false);
}

void DrawDensityColourBar(platform::Window* bar, int lo, int hi, const platform::Font& font,
                          platform::Color background) {
  if (!bar) return;
  DeviceContext dc(bar);
  if (!dc.IsValid()) return;
  const Rect client = bar->GetClientRect();
  const int wb = client.Width(), hb = client.Height();
  const DensityColourTable& table = DensityColours();
  uint32_t column[276];  // bottom row first
  std::fill(column, column + 10, table[0]);
  std::copy(table.begin(), table.end(), column + 10);
  std::fill(column + 266, column + 276, table[255]);
  // Also wipes the labels of an earlier call.
  dc.FillRect(Rect{wb / 3, 0, wb, hb}, background);
  dc.StretchPixels32(Rect{0, 0, wb / 3, hb}, column, 1, 276, Rect{0, 0, 1, 276}, true);

  const int g = hi - lo;
  // Leaves after the bar is painted and before the division by g.
  if (g <= 0) return;
  const int step = g < 41 ? 5 : 10;
  dc.SelectFont(font);
  dc.SetTextColor(platform::Rgb(236, 236, 236));
  dc.SetBkMode(platform::kTransparent);
  for (int v = 0; v < 200; v += step) {
    // For 50..100 and height 276, v = 50 lies at 249 and v = 100 at 29. v = 40 would be at 293,
    // beyond the limit of 262, and is skipped.
    const int y = hb - hb / 10 - (hb * 8 / 10) * (v - lo) / g;
    if (y < hb / 20 || y > 19 * hb / 20) continue;
    dc.DrawText(std::to_string(v), Rect{wb / 2, y - 10, wb, y + 10},
                platform::kDtLeft | platform::kDtVCenter | platform::kDtSingleLine |
                    platform::kDtNoPrefix);
  }
}

}  // namespace volmira::vessel
