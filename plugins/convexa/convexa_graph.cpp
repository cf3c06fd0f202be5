/*
 * Maps series of values onto a pixel plot and paints it in layers. Setup has to run first, since
 * it works out the geometry that the drawing methods read. DrawChart then stores the value range
 * and paints the plot, margins, bars, x lines and value grid. DrawLine comes last: it converts
 * values with the range DrawChart stored, and the chart's rectangle would cover a line drawn
 * earlier.
 */
#include "plugins/convexa/convexa_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::Brush;
using platform::DeviceContext;
using platform::Pen;
using platform::Point;
using platform::Rect;
using platform::Rgb;

namespace {

// Indexed by a tenth of the grid value, so 30 on the left reads 1K on the right and 100 reads 10G.
const char* const kLogLabels[] = {"1",   "10", "100",  "1K",  "10K", "100K",
                                  "1M",  "10M", "100M", "1G", "10G"};

int LabelFontHeight(int dpiStep) { return (dpiStep * 14 + 56) / 4; }

}  // namespace

void CDrawGraph::Setup(Kind kind, int count, int divisions, int solidPeriod, int width,
                       int height, platform::Color background, int dpiStep) {
  kind_ = kind;
  count_ = std::max(1, count);
  divisions_ = std::max(1, divisions);
  period_ = std::max(1, solidPeriod);
  clientWidth_ = width;
  clientHeight_ = height;
  background_ = background;
  dpiStep_ = dpiStep;
  // The labels of the top grid line are centred on it, two pixels below the plot's top edge:
  // the plot moves down by what half a label needs, so that they are not cut.
  top_ = LabelFontHeight(dpiStep_) / 2 - 1;
  // The margins are given at 96 dpi; a program that scales itself draws its labels larger.
  left_ = Px(40);
  band_ = Px(20);
  width_ = width - Px(83);
  height_ = height - Px(22) - top_;
}

// yMin_ lands on the plot's bottom row and yMax_ on its top row, both shifted by offset. With top_
// 6, height_ 94, range 0 to 100 and offset 1, a value of 50 gives row 54. Values outside the range
// give rows outside the plot, so callers clamp or skip them.
int CDrawGraph::RowOf(double v, int offset) const {
  return top_ + int(height_ + offset - (v - yMin_) * height_ / (yMax_ - yMin_));
}

void CDrawGraph::DrawChart(DeviceContext& dc, double yMinimum, double yMaximum,
                           const double* bars, platform::Color barColor) {
  yMin_ = yMinimum;
  // An empty or reversed range becomes one unit high, which keeps RowOf from dividing by zero.
  yMax_ = yMaximum > yMinimum ? yMaximum : yMinimum + 1;
  const int h = height_, w = width_, l = left_, t = top_;
  platform::Font font;
  const int fontHeight = LabelFontHeight(dpiStep_);
  font.Create(fontHeight, fontHeight * 44 / 100, 400, "Yu Gothic UI Semibold");
  dc.SelectFont(font);
  dc.SetBkMode(platform::kTransparent);

  dc.SelectPen(Pen::Solid(0));
  dc.SelectBrush(Brush::Solid(Rgb(60, 60, 60)));
  dc.Rectangle(Rect{l, t, l + w + 3, t + h + 4});
  dc.FillRect(Rect{0, -5, l, t + h + 10}, background_);
  dc.FillRect(Rect{l, -5, l + w + 3, t}, background_);
  dc.FillRect(Rect{l + w + 3, -4, clientWidth_, t + h + 4}, background_);
  dc.FillRect(Rect{0, t + h + 4, clientWidth_, clientHeight_}, background_);

  if (bars) {
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(barColor));
    for (int i = 0; i < count_; ++i) {
      const int x0 = l + i * w / count_ + 1, x1 = l + (i + 1) * w / count_ + 2;
      if (x0 == x1) continue;
      // Each interval is a trapezoid from bars[i] to bars[i + 1], which is why the series needs
      // count_ + 1 values.
      const int y0 = std::clamp(RowOf(bars[i], 1), t + 1, t + h + 1);
      const int y1 = std::clamp(RowOf(bars[i + 1], 1), t + 1, t + h + 1);
      const Point corners[4] = {{x0, t + h + 1}, {x0, y0}, {x1, y1}, {x1, t + h + 1}};
      dc.Polygon(corners, 4);
    }
  }

  dc.SetTextColor(Rgb(208, 208, 208));
  char text[32];
  for (int p = 0; p <= count_; p += 20) {
    const int x = p * w / count_ + l;
    const bool reference = kind_ == Kind::RawData && p == count_ / 2;
    const platform::Color color = reference ? Rgb(255, 255, 0) : Rgb(100, 100, 100);
    dc.SelectPen(Pen{p % period_ == 0 ? platform::kPsSolid : platform::kPsDot, 1, color});
    dc.MoveTo(x + 1, t + 1);
    dc.LineTo(x + 1, t + h);
    if (p > 0 && p < count_) {
      std::snprintf(text, sizeof text, "%d", kind_ == Kind::RawData ? 10 * p : p);
      dc.DrawText(text, Rect{x - Px(49), t + h + 4, x + Px(51), t + h + band_},
                  platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
    }
  }

  // The step is rounded down to 1, 2 or 5 times a power of ten: 100 over 9 divisions is 11.1 and
  // gives 10, 100 over 4 is 25 and gives 20.
  const double g = (yMax_ - yMin_) / divisions_;
  double f = std::pow(10.0, std::floor(std::log10(g)));
  if (g / f >= 5) f *= 5;
  else if (g / f >= 2) f *= 2;
  dc.SelectPen(Pen{platform::kPsDot, 1, Rgb(100, 100, 100)});
  // The half step added to the limit keeps the last line when repeated adding has drifted slightly
  // past it.
  for (double c = f * int(yMin_ / f); c <= f * int(yMax_ / f) + f / 2; c += f) {
    const int y = RowOf(c, 2);
    // Truncation can start the loop at a multiple below yMin_, such as 10 for a minimum of 15 and
    // step 10.
    if (y < t || y > t + h + 2) continue;
    dc.MoveTo(l + 1, y);
    dc.LineTo(l + w, y);
    const int value = int(std::lround(c));
    dc.SetTextColor(Rgb(80, 220, 80));
    if (kind_ == Kind::RawData && value == 100)
      std::snprintf(text, sizeof text, "%s", hundredLabel.c_str());
    else
      std::snprintf(text, sizeof text, value == 100 ? "%d%%" : "%d %%", value);
    const unsigned format = platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine;
    dc.DrawText(text, Rect{0, y - Px(10), l, y + Px(10)}, format);
    dc.SetTextColor(Rgb(255, 160, 160));
    if (kind_ == Kind::RawData) {
      const int index = value / 10;
      std::snprintf(text, sizeof text, "%s", index >= 0 && index <= 10 ? kLogLabels[index] : "");
    } else {
      std::snprintf(text, sizeof text, "%d %%", value / 2);
    }
    dc.DrawText(text, Rect{l + w + 4, y - Px(10), 2 * l + w + 4, y + Px(10)}, format);
  }
}

void CDrawGraph::DrawLine(DeviceContext& dc, const double* values) {
  const Pen line = Pen::Solid(Rgb(255, 100, 100), 2);
  auto row = [&](double v) { return std::clamp(RowOf(v, 2), top_ + 2, top_ + height_); };
  dc.MoveTo(left_ + 1, row(values[0]));
  for (int i = 1; i <= count_; ++i) {
    // A segment with an end at or below 0 gets the null pen, but LineTo still runs so that the
    // next segment starts from the right point.
    dc.SelectPen(values[i - 1] > 0 && values[i] > 0 ? line : Pen::Null());
    dc.LineTo(left_ + i * width_ / count_ + 1, row(values[i]));
  }
}
