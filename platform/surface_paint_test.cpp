// Surfaces painted in pieces: byte for byte what the image drawn through a clip (to the area
// painted, and for a colour-keyed layer to its shape) gives, for every kind of layer content,
// destination, scale and area.
#include "platform/surface_paint.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <cctype>
#include <ostream>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace platform::detail {
namespace {

constexpr int kWidth = 301, kHeight = 203;

// What lies below a layer: a pattern, so that a pixel painted at the wrong place shows.
QImage Below(QImage::Format format, qreal ratio) {
  QImage below(int(kWidth * ratio), int(kHeight * ratio), format);
  for (int y = 0; y < below.height(); ++y) {
    auto* px = reinterpret_cast<uint32_t*>(below.scanLine(y));
    for (int x = 0; x < below.width(); ++x) px[x] = 0xFF000000u | uint32_t(x * 7 % 251) << 16 | uint32_t(y * 5 % 241) << 8 | uint32_t((x ^ y) & 0xFF);
  }
  below.setDevicePixelRatio(ratio);
  return below;
}

void Put(QImage& image, int x, int y, uint32_t pixel) { reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = pixel; }

// Layer contents as the viewer's layers hold them, and the cases between.
QImage Layer(const std::string& kind, uint32_t key) {
  QImage layer(kWidth, kHeight, QImage::Format_RGB32);
  layer.fill(0xFF000000u | key);
  std::mt19937 random(7);
  if (kind == "frame and boxes") {
    QPainter p(&layer);
    p.setPen(QColor(0x6C, 0x6C, 0x6C));
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    p.fillRect(20, 30, 150, 90, QColor(0x54, 0x54, 0x54));
    p.fillRect(200, 10, 3, 180, QColor(250, 250, 0));
    p.fillRect(0, 150, kWidth, 40, QColor(10, 200, 30));
  } else if (kind == "smoothed text") {
    QPainter p(&layer);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font;
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(250, 250, 0));
    for (int line = 0; line < 9; ++line)
      p.drawText(4 + line * 3, 18 + line * 21, QString("0.125 mm  12.5 mJ  %1 frames").arg(line * 37));
    p.setPen(QColor(255, 255, 255));
    p.drawText(220, 190, "A");
  } else if (kind == "speckle") {
    // Many short runs, with stretches of repeated rows that make tall bands.
    for (int y = 0; y < kHeight; ++y) {
      const int from = y >= 60 && y < 120 ? 60 : y;
      std::mt19937 row{uint32_t(from)};
      for (int x = 0; x < kWidth; ++x)
        if (row() % 5 == 0) Put(layer, x, y, 0xFF000000u | (row() & 0xFFFFFFu));
    }
  } else if (kind == "alpha bytes") {
    // Pixels written raw: the key with other alpha bytes stays transparent, a colour with the
    // alpha byte 0 is shown opaque.
    for (int y = 10; y < 180; ++y)
      for (int x = 5; x < 290; ++x) {
        const uint32_t r = random();
        Put(layer, x, y, r % 3 == 0 ? (r & 0xFF000000u) | key : (r % 3 == 1 ? r & 0x00FFFFFFu : r));
      }
    for (int y = 185; y < 200; ++y)
      for (int x = 0; x < kWidth; ++x) Put(layer, x, y, 0x00405060u);
  }
  return layer;
}

QRegion ShapeRegion(const KeyedShape& shape) {
  QRegion region;
  if (!shape.empty()) region.setRects(shape.rects.data(), int(shape.rects.size()));
  return region;
}

// The reference: the layer drawn through a clip to its shape and to the area.
QImage DrawnThroughClip(QImage below, const QImage& layer, const KeyedShape& shape, const QRegion& area, QPoint at) {
  QPainter p(&below);
  p.translate(at);
  QRegion clip = ShapeRegion(shape);
  if (!area.isEmpty()) clip &= area;
  if (!clip.isEmpty()) {
    p.setClipRegion(clip);
    p.drawImage(0, 0, layer);
  }
  return below;
}

QImage DrawnInPieces(QImage below, const QImage& layer, uint32_t key, const KeyedShape& shape, const QRegion& area, QPoint at) {
  QPainter p(&below);
  p.translate(at);
  PaintKeyed(p, layer, key, shape, area);
  return below;
}

// The first differing pixel, or "" when the images are the same byte for byte.
std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return "size or format";
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (pa[x] != pb[x]) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d: %08x, through the clip %08x", x, y, pa[x], pb[x]);
        return text;
      }
  }
  return "";
}

// Squares of a checkerboard over part of the window: an area of many rectangles.
QRegion Checkerboard() {
  QRegion area;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if ((x + y) % 2 == 0) area += QRect(40 + 18 * x, 30 + 16 * y, 18, 16);
  return area;
}

const struct Area {
  const char* name;
  QRegion area;
} kAreas[] = {{"all", QRegion()},
              {"checkerboard", Checkerboard()},
              {"one part", QRegion(QRect(17, 23, 200, 140))},
              {"two parts", QRegion(QRect(0, 0, 120, 90)) + QRect(150, 100, 151, 103)},
              // A window's area around three children of its own.
              {"around children", QRegion(0, 0, kWidth, kHeight) - QRect(10, 150, 40, 40) - QRect(200, 5, 90, 30) -
                                      QRect(120, 60, 30, 30)}};

TEST(SurfacePaintTest, AnOpaqueWindowPaintedInPiecesGivesTheSamePixelsAsDrawnThroughItsArea) {
  QImage own = Layer("speckle", 0x123456u);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (const qreal ratio : {1.0, 2.0, 1.5})
      for (const auto& area : kAreas) {
        const QImage below = Below(format, ratio);
        QImage pieces = below, clipped = below;
        {
          QPainter p(&pieces);
          PaintOpaque(p, own, area.area);
        }
        {
          QPainter p(&clipped);
          if (!area.area.isEmpty()) p.setClipRegion(area.area);
          p.drawImage(0, 0, own);
        }
        EXPECT_EQ(FirstDifference(pieces, clipped), "") << "format " << format << ", ratio " << ratio << ", area " << area.name;
      }
}

// One layer a case, each against every target and area: a layer costs several seconds.
struct LayerCase {
  uint32_t key;
  const char* kind;
};

void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.kind << (c.key == 0 ? ", black key" : ", magenta key"); }

class SurfacePaintLayerTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(SurfacePaintLayerTest, LayerPiecesGiveTheSamePixelsAsTheLayerDrawnThroughItsShape) {
  const uint32_t key = GetParam().key;
  const char* const kind = GetParam().kind;
  const QImage layer = Layer(kind, key);
  const KeyedShape shape = FindKeyedShape(layer, key);
  // The shape holds exactly the pixels whose colour is not the key, each once.
  std::vector<int> covered(size_t(kWidth) * kHeight, 0);
  for (const QRect& r : shape.rects)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) ++covered[size_t(y) * kWidth + x];
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(covered[size_t(y) * kWidth + x], (layer.pixel(x, y) & 0xFFFFFFu) != key ? 1 : 0)
          << kind << " " << x << "," << y;
  EXPECT_EQ(shape.opaque, std::string(kind) != "alpha bytes") << kind;
  // Besides the areas of every window, the layer's own shape as its hit mask makes the area
  // it is painted through, and a part of it.
  std::vector<Area> areas(std::begin(kAreas), std::end(kAreas));
  areas.push_back({"its shape", ShapeRegion(shape)});
  areas.push_back({"a part of its shape", ShapeRegion(shape) & QRect(30, 20, 150, 160)});
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (const qreal ratio : {1.0, 2.0, 1.5})
      for (const QPoint at : {QPoint(0, 0), QPoint(7, -5)})
        for (const auto& area : areas) {
          const QImage below = Below(format, ratio);
          EXPECT_EQ(FirstDifference(DrawnInPieces(below, layer, key, shape, area.area, at),
                                    DrawnThroughClip(below, layer, shape, area.area, at)),
                    "")
              << kind << ", key " << key << ", format " << format << ", ratio " << ratio << ", at " << at.x()
              << "," << at.y() << ", area " << area.name;
        }
}

// A layer drawn on in some rows and its shape found again in those rows alone: the same
// rectangles as the shape of the whole layer found afresh, for rows at either edge, across
// bands, all of them, none, and drawing that changes nothing.
TEST_P(SurfacePaintLayerTest, TheShapeFoundAgainInTheRowsDrawnOnIsTheShapeOfTheWholeLayer) {
  const uint32_t key = GetParam().key;
  const char* const kind = GetParam().kind;
  const QImage layer = Layer(kind, key);
  struct Edit {
    int top, bottom;  // the rows found again
    const char* what;
  } edits[] = {{0, 12, "a box"},      {190, kHeight, "a box"}, {50, 130, "text"},    {0, kHeight, "a box"},
               {70, 70, "nothing"},   {40, 90, "nothing"},     {100, 101, "key"},    {5, 200, "key"},
               {60, 120, "a box"},    {17, 33, "text"}};
  // Each edit alone, and each with the next ones apart from it (lines at the top and the
  // bottom of one frame).
  for (size_t n = 0; n < std::size(edits); ++n) {
    std::vector<std::pair<int, int>> rows;
    QImage drawn = layer.copy();
    for (size_t m = n; m < std::size(edits); ++m) {
      const Edit& e = edits[m];
      if (!rows.empty() && e.top < rows.back().second + 1) continue;
      rows.emplace_back(e.top, e.bottom);
      {
        QPainter p(&drawn);
        p.setClipRect(QRect(0, e.top, kWidth, e.bottom - e.top));
        if (std::string(e.what) == "a box") {
          p.fillRect(30, e.top - 3, 120, e.bottom - e.top + 6, QColor(200, 40, 90));
        } else if (std::string(e.what) == "key") {
          p.fillRect(0, 0, kWidth, kHeight, QColor::fromRgb(key));
        } else if (std::string(e.what) == "text") {
          QFont font;
          font.setPixelSize(13);
          p.setFont(font);
          p.setPen(QColor(240, 240, 240));
          for (int y = e.top; y < e.bottom; y += 14) p.drawText(10, y + 12, "12.5 ms  0.35 mm");
        }
      }
      KeyedShape shape = FindKeyedShape(layer, key);
      FindKeyedRows(shape, drawn, key, rows);
      const KeyedShape whole = FindKeyedShape(drawn, key);
      EXPECT_EQ(shape.rects, whole.rects) << kind << ", rows " << rows.front().first << " to " << rows.back().second
                                          << " in " << rows.size() << " parts, " << edits[m].what;
      if (shape.opaque) {
        EXPECT_TRUE(whole.opaque) << kind << ", rows " << rows.front().first;
      }
      if (std::string(kind) != "alpha bytes") {
        EXPECT_TRUE(shape.opaque) << kind << ", rows " << rows.front().first;
      }
    }
  }
}

std::vector<LayerCase> LayerCases() {
  std::vector<LayerCase> cases;
  for (const uint32_t key : {0x000000u, 0xFF00FFu})
    for (const char* kind : {"empty", "frame and boxes", "smoothed text", "speckle", "alpha bytes"})
      cases.push_back({key, kind});
  return cases;
}

std::string LayerCaseName(const ::testing::TestParamInfo<LayerCase>& info) {
  std::string name = std::string(info.param.key == 0 ? "Black" : "Magenta") + "Key_";
  for (const char* c = info.param.kind; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Layers, SurfacePaintLayerTest, ::testing::ValuesIn(LayerCases()), LayerCaseName);

}  // namespace
}  // namespace platform::detail
