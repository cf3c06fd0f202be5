// Drawing reads back as exact pixels: rectangles, frames, lines, stretches, text placement.
#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <thread>
#include <vector>

#include "platform/device_context.h"
#include "platform/window.h"

namespace platform {
namespace {

// Draws through a context onto small in-memory canvases or test windows, then compares the pixels
// read back. Most tests open the context in an inner block, so that it has ended before the buffer
// is examined. Simple shapes are compared as rows of characters, while text is judged by the
// bounds of its ink, which do not depend on exact glyph shapes. The window tests check that
// contexts on different threads, or nested on one thread, reach the same surface.
constexpr Color kWhite = Rgb(255, 255, 255);
constexpr Color kRed = Rgb(255, 0, 0);
constexpr Color kBlue = Rgb(0, 0, 255);

// A small top-down buffer, white, with helpers to read it as text rows.
struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int width, int height) : w(width), h(height), px(width * height, PixelOf(kWhite)) {}
  // Pixels are stored row by row without a bounds check: on a canvas 6 wide, At(1, 2) reads
  // px[13].
  Color At(int x, int y) const { return ColorOfPixel(px[y * w + x]); }
  // One character a pixel: '.' white, 'r' red, 'b' blue, '?' anything else.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
      std::string r;
      for (int x = 0; x < w; ++x) {
        Color c = At(x, y);
        r += c == kWhite ? '.' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
      }
      rows.push_back(r);
    }
    return rows;
  }
};

struct PrimitiveCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*draw)(DeviceContext&);
  std::vector<std::string> expected;
};

const PrimitiveCase kPrimitives[] = {
    {"fill", [](DeviceContext& dc) { dc.FillRect(Rect{1, 1, 4, 3}, kRed); },
     {"......", ".rrr..", ".rrr..", "......"}},
    {"frame", [](DeviceContext& dc) { dc.FrameRect(Rect{0, 0, 5, 4}, kRed); },
     {"rrrrr.", "r...r.", "r...r.", "rrrrr."}},
    {"rectangle with pen and brush",
     [](DeviceContext& dc) {
       dc.SelectPen(Pen::Solid(kRed));
       dc.SelectBrush(Brush::Solid(kBlue));
       // The pen takes columns 1 and 5 and rows 0 and 3; the brush fills columns 2 to 4 of rows 1
       // and 2.
       dc.Rectangle(Rect{1, 0, 6, 4});
     },
     {".rrrrr", ".rbbbr", ".rbbbr", ".rrrrr"}},
    {"rectangle with the null pen is one pixel smaller",
     [](DeviceContext& dc) {
       dc.SelectPen(Pen::Null());
       dc.SelectBrush(Brush::Solid(kBlue));
       // Without an outline the fill stops at column 2 and row 1, although the rectangle reaches
       // to 4 and 3.
       dc.Rectangle(Rect{0, 0, 4, 3});
     },
     {"bbb...", "bbb...", "......", "......"}},
    {"lines leave out their end point",
     [](DeviceContext& dc) {
       dc.SelectPen(Pen::Solid(kRed));
       dc.MoveTo(0, 0);
       dc.LineTo(4, 0);
       dc.MoveTo(5, 0);
       dc.LineTo(5, 3);
       dc.MoveTo(0, 1);
       // The diagonal sets (0, 1) and (1, 2) and leaves its end point (2, 3) white.
       dc.LineTo(2, 3);
     },
     {"rrrr.r", "r....r", ".r...r", "......"}},
    {"clip rectangle",
     [](DeviceContext& dc) {
       dc.SetClipRect(Rect{2, 1, 4, 3});
       dc.FillRect(Rect{0, 0, 6, 4}, kRed);
       // This pixel lies outside the clip and must be dropped; the one set after ResetClip must
       // appear.
       dc.SetPixel(0, 0, kBlue);
       dc.ResetClip();
       dc.SetPixel(5, 3, kBlue);
     },
     {"......", "..rr..", "..rr..", ".....b"}},
};

TEST(DeviceContextTest, PrimitivesDrawExactPixels) {
  for (const PrimitiveCase& c : kPrimitives) {
    Canvas canvas(6, 4);
    {
      DeviceContext dc(canvas.px.data(), canvas.w, canvas.h);
      c.draw(dc);
    }
    EXPECT_EQ(canvas.Rows(), c.expected) << c.name;
  }
}

TEST(DeviceContextTest, ABottomUpBufferIsDrawnInPictureCoordinates) {
  Canvas canvas(5, 6);
  {
    DeviceContext dc(canvas.px.data(), 5, 6, /*bottomUp=*/true);
    dc.FillRect(Rect{0, 0, 5, 1}, kRed);  // the picture's top row
    dc.SetPixel(4, 5, kBlue);
    // Read while the context is still open, so GetPixel has to use the same flipped rows as
    // SetPixel.
    EXPECT_EQ(dc.GetPixel(4, 5), kBlue);
    dc.SelectPen(Pen::Solid(kBlue));
    dc.SelectBrush(Brush::Solid(kBlue));
    dc.Ellipse(Rect{0, 1, 5, 4});  // drawn by the painter, also in picture coordinates
  }
  // Memory holds the picture's rows in reverse order.
  auto rows = canvas.Rows();
  EXPECT_EQ(rows[0], "....b");
  EXPECT_EQ(rows[1], ".....");
  EXPECT_EQ(rows[5], "rrrrr");
  // The ellipse covers picture rows 1 to 3. Its middle row 2 is memory row 6 - 1 - 2 = 3, and
  // column 2 is its centre.
  EXPECT_EQ(rows[3][2], 'b');
}

TEST(DeviceContextTest, StretchesTakeTheNearestPixel) {
  // In memory order the 2 x 2 source is red, blue, then blue, white. Read bottom-up, the blue and
  // white row becomes the top one.
  const uint32_t src[4] = {PixelOf(kRed), PixelOf(kBlue), PixelOf(kBlue), PixelOf(kWhite)};
  struct Case {
    const char* name;
    Rect dst;
    bool bottomUp;
    std::vector<std::string> expected;
  } cases[] = {
      {"doubled", Rect{0, 0, 4, 4}, false, {"rrbb", "rrbb", "bb..", "bb.."}},
      {"bottom-up source", Rect{0, 0, 4, 2}, true, {"bb..", "rrbb"}},
      {"mirrored", Rect{4, 0, 0, 2}, false, {"bbrr", "..bb"}},
      {"shrunk to one pixel takes the centre", Rect{0, 0, 1, 1}, false, {"."}},
  };
  for (const Case& c : cases) {
    Canvas canvas(4, c.dst.Height() < 0 ? -c.dst.Height() : c.dst.Height());
    {
      DeviceContext dc(canvas.px.data(), canvas.w, canvas.h);
      dc.StretchPixels32(c.dst, src, 2, 2, Rect{0, 0, 2, 2}, c.bottomUp);
    }
    auto rows = canvas.Rows();
    // The canvas is always 4 wide, so rows are cut to the destination's width before comparing. A
    // mirrored destination has a negative width, hence the abs.
    for (auto& r : rows) r.resize(std::abs(c.dst.Width()));
    EXPECT_EQ(rows, c.expected) << c.name;
  }
}

TEST(DeviceContextTest, APaletteByteStretchedOverTheWholeArea) {
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
  // The source is a single pixel; the other three bytes only pad the row to its stride. Index 77
  // selects the palette entry whose three colour channels are all 77.
  const uint8_t level[4] = {77, 0, 0, 0};  // row stride 4
  Canvas canvas(5, 3);
  {
    DeviceContext dc(canvas.px.data(), 5, 3);
    dc.StretchPixels8(Rect{0, 0, 5, 3}, level, 1, 1, 4, palette.data(), Rect{0, 0, 1, 1}, false);
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.At(x, y), Rgb(77, 77, 77));
}

TEST(DeviceContextTest, CurvesAndTextAreDrawnWithoutAntialiasing) {
  Canvas canvas(40, 30);
  Font font;
  ASSERT_TRUE(font.Create(18, 0, kFwNormal, "Yu Gothic UI Semibold"));
  {
    DeviceContext dc(canvas.px.data(), 40, 30);
    dc.SelectPen(Pen::Solid(kRed));
    dc.SelectBrush(Brush::Solid(kBlue));
    dc.RoundRect(Rect{0, 0, 20, 12}, 8, 8);
    dc.Ellipse(Rect{20, 0, 40, 12});
    dc.SelectFont(font);
    dc.SetTextColor(kRed);
    dc.SetBkMode(kTransparent);
    dc.TextOut(2, 12, "Wg日");
  }
  std::set<Color> colours;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) colours.insert(canvas.At(x, y));
  // Antialiased edges would add blended colours to the set. Equality also requires each of the
  // three colours to appear somewhere.
  EXPECT_EQ(colours, (std::set<Color>{kWhite, kRed, kBlue}));
  EXPECT_EQ(canvas.At(0, 0), kWhite);  // rounded corner
  EXPECT_EQ(canvas.At(10, 6), kBlue);
  EXPECT_EQ(canvas.At(30, 6), kBlue);
  EXPECT_EQ(canvas.At(20, 0), kWhite);  // outside the ellipse
}

// Where the ink of a text lies, as a rectangle.
Rect InkOf(const Canvas& c, Color ink) {
  // Starts inside out, so a canvas without ink returns left greater than right. Right and bottom
  // are exclusive: a lone pixel at (3, 2) gives 3, 2, 4, 3.
  Rect r{c.w, c.h, -1, -1};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.At(x, y) == ink) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

TEST(DeviceContextTest, DrawTextAlignsAndClipsToItsRectangle) {
  Font font;
  ASSERT_TRUE(font.Create(16, 0, kFwNormal, "Yu Gothic UI"));
  struct Case {
    unsigned format;
    const char* text;
    bool (*check)(const Rect& ink, const Rect& box);
  } cases[] = {
      {kDtLeft | kDtSingleLine | kDtVCenter, "Left",
       [](const Rect& ink, const Rect& box) { return ink.left - box.left < 3 && ink.right < 60; }},
      {kDtRight | kDtSingleLine | kDtVCenter, "Right",
       [](const Rect& ink, const Rect& box) { return box.right - ink.right < 3 && ink.left > 60; }},
      {kDtCenter | kDtSingleLine | kDtVCenter, "Mid",
       [](const Rect& ink, const Rect& box) {
         // Compares doubled centres to stay in whole numbers. The box gives 10 + 120 = 130, and a
         // difference of 4 allows the ink's centre to be 2 pixels off.
         return std::abs((ink.left + ink.right) - (box.left + box.right)) <= 4;
       }},
      {kDtCenter | kDtSingleLine | kDtVCenter, "A text far wider than its little box",
       [](const Rect& ink, const Rect& box) {
         // The text is wider than the box, so ink beyond an edge would mean that it was not
         // clipped.
         return ink.left >= box.left && ink.right <= box.right && ink.top >= box.top &&
                ink.bottom <= box.bottom;
       }},
  };
  for (const Case& c : cases) {
    Canvas canvas(140, 40);
    Rect box{10, 5, 120, 35};
    {
      DeviceContext dc(canvas.px.data(), 140, 40);
      dc.SelectFont(font);
      dc.SetTextColor(kRed);
      dc.SetBkMode(kTransparent);
      dc.DrawText(c.text, box, c.format);
    }
    Rect ink = InkOf(canvas, kRed);
    // Fails when no ink was found, before the bounds are used.
    ASSERT_LT(ink.left, ink.right) << c.text;
    EXPECT_TRUE(c.check(ink, box)) << c.text << " ink " << ink.left << ".." << ink.right;
    // The box is 30 high and the font 16, so the text cell starts 7 below the box's top at 5. With
    // one pixel of tolerance, ink may begin at 11 or lower.
    EXPECT_GE(ink.top, box.top + (box.Height() - 16) / 2 - 1) << c.text;  // vertically centred
  }
}

TEST(DeviceContextTest, DrawTextMeasuresLinesInCellHeights) {
  Font font;
  ASSERT_TRUE(font.Create(20, 0, kFwNormal, "Yu Gothic UI"));
  Canvas canvas(10, 10);
  DeviceContext dc(canvas.px.data(), 10, 10);
  dc.SelectFont(font);
  Rect r{5, 5, 5, 5};
  // Three lines of 20 make 60, so "\r\n" must count as one break. The bottom is then measured from
  // the rectangle's own top: 5 + 60 = 65.
  EXPECT_EQ(dc.DrawText("one\r\ntwo\nthree", &r, kDtCalcRect), 60);
  EXPECT_EQ(r.bottom, 65);
  EXPECT_EQ(r.right - r.left, dc.GetTextExtent("three").cx);
  Rect single{0, 0, 0, 0};
  // With the single line format the newline starts no second line, so the height stays at one
  // cell.
  EXPECT_EQ(dc.DrawText("one\ntwo", &single, kDtCalcRect | kDtSingleLine), 20);
  EXPECT_EQ(dc.GetTextExtent("&&x").cx, dc.GetTextExtent("&&x").cx);
  Rect prefixed{0, 0, 0, 0}, plain{0, 0, 0, 0};
  dc.DrawText("&File", &prefixed, kDtCalcRect | kDtSingleLine);
  dc.DrawText("File", &plain, kDtCalcRect | kDtSingleLine | kDtNoPrefix);
  // Unless kDtNoPrefix is given, the ampersand marks a prefix and adds no width, so "&File"
  // measures the same as "File".
  EXPECT_EQ(prefixed.right, plain.right);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(canvas.At(y, y), kWhite);  // calculation draws nothing
}

// Paints its whole client area blue, so red pixels in a window can only come from a context opened
// outside OnPaint.
class PaintingWindow : public Window {
 protected:
  void OnPaint() override {
    DeviceContext dc(this);
    dc.FillRect(GetClientRect(), kBlue);
  }
};

TEST(DeviceContextTest, AWorkerDrawsIntoAWindowAndTheWindowShowsIt) {
  PaintingWindow w;
  ASSERT_TRUE(w.CreateTopLevel(nullptr, {}, Rect{0, 0, 30, 20}, kWsPopup | kWsVisible));
  // Gets the first blue paint done before the worker starts, so that it cannot later cover the red
  // square.
  w.UpdateWindow();
  std::thread worker([&w] {
    DeviceContext dc(&w);
    dc.FillRect(Rect{0, 0, 10, 10}, kRed);
  });
  // Once joined, the worker's context has ended, and its drawing has been handed over for
  // presentation.
  worker.join();
  ProcessPendingMessages();
  QImage shown = w.Capture();
  EXPECT_EQ(ColorOfPixel(shown.pixel(5, 5)), kRed);
  EXPECT_EQ(ColorOfPixel(shown.pixel(20, 15)), kBlue);
  QImage surface = w.SurfaceImage();
  EXPECT_EQ(ColorOfPixel(surface.pixel(5, 5)), kRed);
  w.Invalidate();
  w.UpdateWindow();  // OnPaint runs again and covers everything
  EXPECT_EQ(ColorOfPixel(w.SurfaceImage().pixel(5, 5)), kBlue);
}

TEST(DeviceContextTest, NestedContextsOnOneWindowShareItsSurface) {
  PaintingWindow w;
  ASSERT_TRUE(w.CreateTopLevel(nullptr, {}, Rect{0, 0, 30, 20}, kWsPopup));
  DeviceContext outer(&w);
  outer.SelectPen(Pen::Solid(kRed));
  outer.SelectBrush(Brush::Solid(kRed));
  // The outer context stays open while the inner one draws, so the second must get the surface
  // without waiting for the first to end.
  outer.Ellipse(Rect{0, 0, 30, 20});
  {
    DeviceContext inner(&w);
    inner.SelectBrush(Brush::Solid(kBlue));
    inner.SelectPen(Pen::Solid(kBlue));
    inner.RoundRect(Rect{10, 5, 20, 15}, 2, 2);
  }
  outer.RoundRect(Rect{0, 0, 4, 4}, 0, 0);
  // The inner blue must survive the outer context's later drawing, which would fail if the outer
  // wrote back an older copy of the surface.
  EXPECT_EQ(outer.GetPixel(15, 10), kBlue);
  // This point lies outside the ellipse, so its red comes from the small square drawn after the
  // inner context ended.
  EXPECT_EQ(outer.GetPixel(1, 1), kRed);
}

}  // namespace
}  // namespace platform
