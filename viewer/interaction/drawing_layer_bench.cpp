// Redrawing the drawing layer with 100,000 imported nodes on a 1600 x 1200 view, beside a
// plain fill of that layer in the same run: the marks go into one pixel buffer and onto the
// layer with one drawing call, so a redraw should stay within a few times the fill.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/device_context.h"
#include "tools/testing/bench_timing.h"
#include "viewer/interaction/drawing_layer.h"

using namespace volmira;

namespace {
template <typename F>
double BestMs(F f, int runs) {
  if (bench::Quick()) runs = 1;  // a quick run: one
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int w = 1600, h = 1200;
  std::vector<uint32_t> layer(static_cast<size_t>(w) * h);
  platform::DeviceContext dc(layer.data(), w, h, false);

  ViewTransform view;
  view.viewWidth = w, view.viewHeight = h;
  view.pivot = {256, 256, 128};
  MarkContext c;
  c.view = &view;
  c.mipSize = 512;
  c.size = VolumeSize{512, 512, 256};
  c.viewWidth = w, c.viewHeight = h;
  std::mt19937 random(7);
  std::vector<PointRecord> nodes(bench::Quick() ? 1000 : 100000);
  for (PointRecord& p : nodes)
    p = PointRecord{static_cast<uint16_t>(random() % 512), static_cast<uint16_t>(random() % 512),
                    static_cast<uint16_t>(random() % 256), 0};  // imported nodes carry no size of their own
  std::vector<uint32_t> colourMap(256);
  for (int i = 0; i < 256; ++i) colourMap[i] = 0x010203u * static_cast<uint32_t>(i);
  DepthColourInput depth;
  depth.p = 0, depth.q = 25.6, depth.colourMap = colourMap.data();
  std::vector<uint32_t> buffer;
  // The depth colour of every slice, worked out once a redraw.
  std::vector<uint32_t> slices(256);
  auto colours = [&] {
    for (int z = 0; z < 256; ++z) slices[z] = NodeDepthColour(depth, z);
  };
  const platform::Rect all{0, 0, w, h};

  const double fill = BestMs([&] { dc.FillRect(all, 0); }, 20);
  const double redraw = BestMs(
      [&] {
        dc.FillRect(all, 0);
        colours();
        DrawImportedNodeMarks(c, nodes, 4, 0, [&](int z) { return slices[z]; }, buffer);
        dc.StretchPixels32(all, buffer.data(), w, h, all, false);
      },
      20);
  const double marks = BestMs(
      [&] {
        colours();
        DrawImportedNodeMarks(c, nodes, 4, 0, [&](int z) { return slices[z]; }, buffer); }, 20);
  const double blit = BestMs([&] { dc.StretchPixels32(all, buffer.data(), w, h, all, false); }, 20);
  std::printf("  (marks %.2f ms, one drawing call %.2f ms)\n", marks, blit);
  std::printf("drawing layer 1600x1200, 100000 imported nodes (Node1Size 4, depth colours)\n");
  std::printf("  plain fill    %8.2f ms\n", fill);
  std::printf("  redraw        %8.2f ms   %.1fx the fill\n", redraw, redraw / fill);
  return 0;
}
