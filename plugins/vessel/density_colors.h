// The colours of the vessel programs' maps (App's density map, sorvel's saturation map): the
// 256-entry blue-green-yellow-red table, the index of a value between the two ends of the
// "Color gradation range", the map fitted into its square picture and the colour bar with
// its value labels.
#pragma once

#include <array>
#include <cstdint>

#include "platform/font.h"
#include "platform/geometry.h"

namespace platform {
class Window;
}

namespace volmira::vessel {

// Entry j: blue in the low byte, then green, red, and j in the fourth byte (not shown).
// 0..63 light blue to green, 64..127 green to yellow, 128..255 yellow to red.
using DensityColourTable = std::array<uint32_t, 256>;
const DensityColourTable& DensityColours();

// 255 − trunc(255·t) with t = (value − hi) / (lo − hi) clamped to 0..1: values at or below lo
// take 0 (blue), at or above hi 255 (red). With lo = hi the lower end is taken as lo − 0.01,
// so the scale keeps its direction (lo + 0.01 would turn it over: everything above hi blue).
int DensityColourIndex(double value, int lo, int hi);

// The width × height map (first row y = 0, shown at the top) scaled into the square
// `picture` (client width S), centred, the free bands black: with width ≥ height it fills
// (0, S(W−H)/2/W)–(S, S(H+W)/2/W), else (S(H−W)/2/H, 0)–(S(H+W)/2/H, S).
void DrawMapInSquare(platform::Window* picture, const uint32_t* pixels, int width, int height);

// The bar: 10 × entry 0, the 256 entries, 10 × entry 255, bottom to top, stretched over the
// left third of `bar`; the rest in `background`; labels "%d" of 0, step, 2·step … below 200
// (step 5 when hi − lo < 41, else 10) at y = H − H/10 − (8H/10)(v − lo)/(hi − lo), those
// outside H/20..19H/20 left out, light grey in `font` from the middle to the right edge.
// No labels when hi ≤ lo.
void DrawDensityColourBar(platform::Window* bar, int lo, int hi, const platform::Font& font,
                          platform::Color background);

}  // namespace volmira::vessel
