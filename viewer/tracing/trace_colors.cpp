#include "viewer/tracing/trace_colors.h"

#include "controls/c_led_colors.h"
#include "platform/geometry.h"

namespace volmira {

namespace {

// Spread unevenly around the circle so that neighbouring ids stay distinguishable where the
// eye separates hues poorly (greens, blues).
constexpr std::array<int, TraceColorTable::kCount> kHues = {
    0,   14,  26,  36,  44,  50,  54,  58,  62,  68,  76,  86,  98,  110, 132, 154, 168, 178,
    184, 190, 196, 202, 210, 218, 226, 234, 256, 262, 272, 280, 286, 294, 302, 310, 324, 344};

// 0x00RRGGBB: the overlay layers key on black, so no alpha byte.
uint32_t PlainPixel(ColorRef c) { return platform::PixelOf(c) & 0x00FFFFFFu; }

}  // namespace

ColorRef HueToRgb(int hue) { return HsvToRgb(hue, 100, 255); }

TraceColorTable BuildTraceColors() {
  TraceColorTable table;
  for (int i = 0; i < TraceColorTable::kCount; ++i) {
    const ColorRef c = HueToRgb(kHues[i]);
    const int r = platform::RedOf(c), g = platform::GreenOf(c), b = platform::BlueOf(c);
    TraceShades& s = table.colors[i];
    s.dark = RgbColor(r / 2, g / 3, b / 2);
    s.main = RgbColor(r, 3 * g / 4, b);
    s.light = RgbColor(192 + r / 4, 192 + g / 4, 192 + b / 4);
    table.pixels[i] = {PlainPixel(s.dark), PlainPixel(s.main), PlainPixel(s.light)};
  }
  return table;
}

const TraceColorTable& TraceColors() {
  static const TraceColorTable table = BuildTraceColors();
  return table;
}

}  // namespace volmira
