/*
 * Paints into small in-memory buffers through a plain host and reads single pixels back, which
 * fixes the disc radii, the margins and the shades.
 */
#include "viewer/tracing/trace_drawing.h"

#include <gtest/gtest.h>

#include "viewer/tracing/tracer_test_host.h"
#include "viewer/tracing/trace_colors.h"

namespace volmira {
namespace {

TEST(TraceDrawing, PointDiscsTakeTheLightShadeInsideAndTheDarkOneAround) {
  PlainTracerHost host;
  std::vector<uint32_t> pixels(40 * 30, 0);
  TraceCanvas c{host, 40, 30, nullptr, pixels.data()};
  // With r = 3 the limits are 9 / 2 = 4 and 9: offset (1,1) has squared distance 2 and is light,
  // (2,0) has 4 and is already dark, (3,0) has 9 and stays unpainted.
  PaintPointDiscs(c, {{20, 15, 0, 0}, {3, 3, 0, 0}}, 3, 0xAAAAAA, 0x555555);
  auto at = [&](int x, int y) { return pixels[size_t(y) * 40 + x]; };
  for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) EXPECT_EQ(at(20 + dx, 15 + dy), 0xAAAAAAu);
  for (const auto& [dx, dy] : {std::pair{2, 0}, std::pair{2, 1}, std::pair{2, 2}}) EXPECT_EQ(at(20 + dx, 15 + dy), 0x555555u);
  EXPECT_EQ(at(23, 15), 0u);
  EXPECT_EQ(at(3, 3), 0u);  // nearer than r + 1 to the edge: not painted
}

TEST(TraceDrawing, InputNodeDiscsScaleWithTheViewAndGrowForIds) {
  PlainTracerHost host;
  TraceCanvas c{host, 800, 600};
  // 600 * (5 + 3) / 1600 = 3; with IDs shown the floor 2 * 0 + 8 = 8 takes over.
  EXPECT_EQ(InputNodeRadius(c, 5), 3);
  c.showId = true;
  EXPECT_EQ(InputNodeRadius(c, 5), 8);

  // The discs and the line land on the layer in the trace's shades.
  std::vector<uint32_t> layer(100 * 80, 0);
  TraceRecord t;
  t.colorIndex = 0;
  t.inputNodes = {{20, 40, 0, 0}, {80, 40, 0, 0}};
  t.resultNodes = {{20, 40, 0, 0}, {50, 40, 0, 0}, {80, 40, 0, 0}};
  {
    // The inner scope ends the context before the layer is read.
    platform::DeviceContext dc(layer.data(), 100, 80);
    TraceCanvas d{host, 100, 80, &dc, nullptr};
    DrawTraceLine(d, t, 3);
    // Radius 80 * 63 / 1600 = 3. IDs are off, so no text covers the disc centre read below.
    DrawInputNodes(d, t, 60);
  }
  const TracePixels& shade = TraceColors().Pixel(0);
  EXPECT_EQ(layer[40 * 100 + 50] & 0xFFFFFF, shade.main);
  EXPECT_EQ(layer[40 * 100 + 20] & 0xFFFFFF, shade.main);  // the disc's fill
  EXPECT_EQ(layer[10 * 100 + 50], 0u);
}

}  // namespace
}  // namespace volmira
