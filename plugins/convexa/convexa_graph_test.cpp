#include "plugins/convexa/convexa_graph.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ConvexaGraphTest, DrawsBarsGridAndAnInterruptedLine) {
  const int width = 283, height = 122;  // a plot of 200 x 100 pixels
  std::vector<uint32_t> pixels(size_t(width) * height, 0);
  platform::DeviceContext dc(pixels.data(), width, height);
  CDrawGraph graph;
  graph.Setup(CDrawGraph::Kind::Estimate, 199, 9, 5, width, height, platform::Rgb(30, 40, 50));
  std::vector<double> bars(200, 50), line(200, 0);
  for (int i = 100; i < 200; ++i) line[size_t(i)] = 150;  // above the top: on row 2
  graph.DrawChart(dc, 0, 100, bars.data(), platform::Rgb(0, 188, 0));
  graph.DrawLine(dc, line.data());
  // A bar of 50 % fills the lower half of the plot; the plot above it stays dark.
  EXPECT_EQ(dc.GetPixel(40 + 30, 90), platform::Rgb(0, 188, 0));
  EXPECT_EQ(dc.GetPixel(40 + 30, 30), platform::Rgb(60, 60, 60));
  // The line is drawn only where both ends are above 0, clamped to the top: two rows below the
  // plot's edge, which lies under the room of the top labels (half their 14-pixel height).
  EXPECT_EQ(dc.GetPixel(40 + 170, 6 + 2), platform::Rgb(255, 100, 100));
  EXPECT_NE(dc.GetPixel(40 + 30, 100), platform::Rgb(255, 100, 100));
  // The margin carries the background, above the plot too.
  EXPECT_EQ(dc.GetPixel(5, 115), platform::Rgb(30, 40, 50));
  EXPECT_EQ(dc.GetPixel(40 + 30, 2), platform::Rgb(30, 40, 50));
}

// Every grid label stands whole in the window: the top line's labels are not cut by its edge.
TEST(ConvexaGraphTest, TheTopLabelsHaveTheirRoom) {
  const int width = 283, height = 122;
  std::vector<uint32_t> pixels(size_t(width) * height, 0);
  platform::DeviceContext dc(pixels.data(), width, height);
  CDrawGraph graph;
  graph.Setup(CDrawGraph::Kind::RawData, 200, 9, 2, width, height, platform::Rgb(30, 40, 50));
  graph.DrawChart(dc, 0, 100, nullptr, platform::Rgb(0, 188, 0));
  auto labelPixels = [&](int y0, int y1, platform::Color colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < width; ++x) n += dc.GetPixel(x, y) == colour ? 1 : 0;
    return n;
  };
  for (const platform::Color colour : {platform::Rgb(80, 220, 80), platform::Rgb(255, 160, 160)}) {
    EXPECT_EQ(labelPixels(0, 0, colour), 0);        // nothing on the window's top row
    EXPECT_GT(labelPixels(1, 12, colour), 4);       // the top labels drawn below it
  }
}
