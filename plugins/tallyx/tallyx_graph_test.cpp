/*
 * Renders the curves of a counted slice into plain pixel arrays and checks single pixels, with one
 * graph zoomed in by 20 and one showing the whole range.
 */
#include "plugins/tallyx/tallyx_graph.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TallyxGraphTest, DrawsTheHistogramOfAVolume) {
  VoxelHistogram h;
  std::vector<uint16_t> slice(10000, 0);
  for (size_t i = 0; i < slice.size(); ++i) slice[i] = uint16_t(i % 3 == 0 ? 1000 : 0);
  h.Begin(true, slice.size());
  h.CountSlice(slice.data());
  h.Finish();
  const HistogramCurves curves = h.Curves(4000, 20);

  const int width = 1044, height = 222;  // a plot of 961 x 200 pixels
  std::vector<uint32_t> pixels(size_t(width) * height, 0);
  platform::DeviceContext dc(pixels.data(), width, height);
  CDrawGraph graph;
  // The empty braces take the default margins, 40 pixels left and right, and the negative tick
  // grows the grid from the middle.
  graph.Setup(curves.xMin, curves.xMax, -120, {}, width, height);
  graph.barPoints = curves.linear.data();
  graph.linePoints = curves.log.data();
  graph.SetTopLabel(h.maxLabel());
  graph.DrawAxes(dc);
  graph.DrawLogCurve(dc);
  // Value 1000 on -200..200 lies beyond the range; zoom 1 on +-4000 shows it at 5/8 width.
  CDrawGraph wide;
  const HistogramCurves all = h.Curves(4000, 1);
  wide.Setup(all.xMin, all.xMax, -120, {}, width, height);
  wide.barPoints = all.linear.data();
  wide.linePoints = all.log.data();
  std::vector<uint32_t> widePixels(pixels.size(), 0);
  platform::DeviceContext wideDc(widePixels.data(), width, height);
  wide.DrawAxes(wideDc);
  wide.DrawLogCurve(wideDc);
  // Point 600 starts at 600 * 8000 / 960 - 4000 = 1000, and 600 * 961 / 960 truncates to 600, so
  // bar is 641.
  const int bar = 40 + 1 + 600 * 961 / 960;  // point 600 holds the value 1000
  EXPECT_EQ(wideDc.GetPixel(bar, 150), platform::Rgb(0, 0xA0, 0));  // 100 %: the full height
  EXPECT_EQ(wideDc.GetPixel(bar - 100, 150), platform::Rgb(0x3C, 0x3C, 0x3C));
  EXPECT_EQ(dc.GetPixel(5, 215), platform::Rgb(30, 40, 50));
}
