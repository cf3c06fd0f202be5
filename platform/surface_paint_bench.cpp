// Cost of painting a frame of the viewer's main window as the layer paints it: the dialog's
// surface under a view and three labels (a clip of four rectangles), the view, and its four
// colour-keyed layers (information texts, a frame, two empty ones), into a window-sized image.
// Against the same frame painted through clips (each surface drawn whole through its area, a
// layer through its shape), measured in the same run: the wall time a frame and the process's
// CPU time a frame (Qt's thread pool counts there too).
//
// Usage: surface_paint_bench [frames, default 400; a quick run (VOLMIRA_BENCH_QUICK) 20]
#include <time.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/surface_paint.h"
#include "tools/testing/bench_timing.h"

using platform::detail::KeyedShape;

namespace {

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Surface {
  QPoint at;
  QImage image;
  bool keyed = false;
  KeyedShape shape;
};

// A layer of the view's size with lines of text in its corners, as the information layer holds
// them (text drawn without smoothing, as the layer's contexts draw it).
QImage TextLayer(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  QFont font;
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QColor(250, 250, 0));
  const char* top[] = {"/data/study(20240105093000)scan(20240105094512)", "recon(20240105101530.123_1540.0)",
                       "Size : 512 x 512 x 512", "Study : phantom study", "Scan : phantom series",
                       "Recon : phantom reconstruction"};
  for (int i = 0; i < 6; ++i) p.drawText(12, 24 + 17 * i, top[i]);
  const char* bottom[] = {"Resolution : 0.125 mm", "Sonic speed : 1540.2 m/s", "Depth : 2.0 ~ 65.9 mm",
                          "l=797 nm, 12.5 mJ, 36.5C", "Scan : 09:45 01/05/2024"};
  for (int i = 0; i < 5; ++i) p.drawText(12, size.height() - 95 + 17 * i, bottom[i]);
  p.drawText(size.width() - 140, size.height() - 60, "12 mm");
  p.fillRect(size.width() - 160, size.height() - 50, 100, 8, QColor(0xC0, 0x80, 0x30));
  return image;
}

QImage FrameLayer(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  QPainter p(&image);
  p.setPen(QColor(0x6C, 0x6C, 0x6C));
  p.drawRect(0, 0, size.width() - 1, size.height() - 1);
  return image;
}

// Paints the frame: every surface over its part of the region that changed.
void PaintFrame(QImage& window, const std::vector<Surface>& surfaces, const QRegion& changed, bool inPieces) {
  for (const Surface& s : surfaces) {
    const QRegion area = (changed & QRect(s.at, s.image.size())).translated(-s.at);
    if (area.isEmpty()) continue;
    QPainter p(&window);
    p.translate(s.at);
    if (inPieces) {
      if (s.keyed) platform::detail::PaintKeyed(p, s.image, 0, s.shape, area);
      else platform::detail::PaintOpaque(p, s.image, area);
      continue;
    }
    if (s.keyed) {
      QRegion shape;
      if (!s.shape.empty()) shape.setRects(s.shape.rects.data(), int(s.shape.rects.size()));
      p.setClipRegion(shape & area);
    } else {
      p.setClipRegion(area);
    }
    p.drawImage(0, 0, s.image);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int frames = volmira::bench::Quick() ? 20 : std::max(20, argc > 1 ? std::atoi(argv[1]) : 400);
  const QSize windowSize(866, 1106), viewSize(854, 1014);
  const QPoint viewAt(6, 86);
  QImage dialog(windowSize, QImage::Format_RGB32), view(viewSize, QImage::Format_RGB32);
  dialog.fill(0xFF1A2A3Au);
  for (int y = 0; y < view.height(); ++y) {
    auto* px = reinterpret_cast<uint32_t*>(view.scanLine(y));
    for (int x = 0; x < view.width(); ++x) px[x] = 0xFF000000u | uint32_t((x * y) & 0xFF) * 0x010101u;
  }
  std::vector<Surface> surfaces = {{QPoint(0, 0), dialog, false, {}}, {viewAt, view, false, {}}};
  const QImage empty = [&] {
    QImage e(viewSize, QImage::Format_RGB32);
    e.fill(0xFF000000u);
    return e;
  }();
  for (const QImage& layer : {TextLayer(viewSize), FrameLayer(viewSize), empty, empty})
    surfaces.push_back({viewAt, layer, true, platform::detail::FindKeyedShape(layer, 0)});
  // The view and three labels above it change every frame of a spin.
  QRegion changed(QRect(viewAt, viewSize));
  for (int x : {70, 102, 134}) changed += QRect(x, 20, 30, 26);
  const double shapeMs = volmira::bench::MedianMs(21, [&] { platform::detail::FindKeyedShape(surfaces[2].image, 0); });

  QImage window(windowSize, QImage::Format_RGB32);
  window.fill(0);
  struct Figure {
    std::vector<double> wall, cpu;
  } pieces, clipped;
  // Alternate rounds, so that a change in the machine's load meets both alike.
  for (int round = 0; round < 10; ++round)
    for (const bool inPieces : {true, false}) {
      Figure& f = inPieces ? pieces : clipped;
      const double cpu0 = CpuMs();
      const double wall = volmira::bench::TimeMs([&] {
        for (int i = 0; i < frames / 10; ++i) PaintFrame(window, surfaces, changed, inPieces);
      });
      f.wall.push_back(wall / (frames / 10));
      f.cpu.push_back((CpuMs() - cpu0) / (frames / 10));
    }
  const double pw = volmira::bench::Median(pieces.wall), cw = volmira::bench::Median(clipped.wall);
  const double pc = volmira::bench::Median(pieces.cpu), cc = volmira::bench::Median(clipped.cpu);
  std::printf("a frame of the main window (866x1106, the view 854x1014 with four layers), medians of 10 rounds of %d "
              "frames | %u processors, load %s\n",
              frames / 10, std::thread::hardware_concurrency(), volmira::bench::LoadAverage().c_str());
  std::printf("  in pieces:      %.3f ms wall, %.3f ms CPU\n", pw, pc);
  std::printf("  through clips:  %.3f ms wall, %.3f ms CPU\n", cw, cc);
  std::printf("  pieces / clips: %.2fx wall, %.2fx CPU\n", pw / cw, pc / cc);
  std::printf("  the text layer's shape found again (after it changed): %.3f ms\n", shapeMs);
  return 0;
}
