// The 36 trace colours shared by the tracer's panel, its drawing and the region tracker's
// drawing. Each entry has three shades, kept both as COLORREF (pens, brushes, lamps) and as
// 0x00RRGGBB pixels (painting into an overlay layer's buffer). Built once, never changed.
#pragma once

#include <array>
#include <cstdint>

#include "controls/theme.h"

namespace volmira {

struct TraceShades {
  ColorRef dark = 0;
  ColorRef main = 0;
  ColorRef light = 0;
};

struct TracePixels {
  uint32_t dark = 0;
  uint32_t main = 0;
  uint32_t light = 0;
};

struct TraceColorTable {
  static constexpr int kCount = 36;
  std::array<TraceShades, kCount> colors{};
  std::array<TracePixels, kCount> pixels{};

  // Index wraps into 0..35, so any trace id or colour field is safe to look up.
  const TraceShades& Color(int index) const { return colors[Wrap(index)]; }
  const TracePixels& Pixel(int index) const { return pixels[Wrap(index)]; }
  static int Wrap(int index) { return ((index % kCount) + kCount) % kCount; }
};

// Full saturation and value: (red, green, blue) of a hue in degrees, integer arithmetic.
ColorRef HueToRgb(int hue);

// The table filled from the 36 hues.
TraceColorTable BuildTraceColors();

// The one table of the program.
const TraceColorTable& TraceColors();

}  // namespace volmira
