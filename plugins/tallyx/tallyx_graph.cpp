/*
 * Paints a graph into the device context it is given: frame, bars, dotted grid and labels first,
 * then a second curve as a line on top. Setup turns margins and client size into the plot
 * rectangle that both drawing methods read, so it comes first. DrawAxes fills the whole plot and
 * must therefore run before DrawLogCurve. The curves are read through bare pointers while drawing,
 * so their arrays have to live until then.
 */
#include "plugins/tallyx/tallyx_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::DeviceContext;
using platform::Pen;
using platform::Rect;
using platform::Rgb;

namespace {

constexpr int n = kCurvePoints;
constexpr unsigned kCentred = platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine;

// The scale goes in quarters: step 0 gives 14 pixels, step 1 gives 14 * 5 / 4 = 17.
int LabelFontHeight(int uiScaleStep) { return 14 * (uiScaleStep + 4) / 4; }

}  // namespace

void CDrawGraph::Setup(double xMin, double xMax, int tick, Margins margins, int width, int height) {
  xMin_ = xMin;
  xMax_ = xMax;
  tick_ = tick == 0 ? 96 : tick;
  // The margins are given at 96 dpi; a program that scales itself draws its labels larger.
  m_ = Margins{Px(margins.left), Px(margins.top), Px(margins.right), Px(margins.bottom)};
  wc_ = width;
  hc_ = height;
  // The labels of the top grid line are centred on it, two pixels below the plot's top edge:
  // a top margin smaller than half a label would cut them, so the plot moves down by what
  // they need.
  top_ = std::max(m_.top, LabelFontHeight(uiScaleStep) / 2 - 1);
  // The 3 is the frame's extra width in DrawAxes: a client width of 1044 with side margins of 40
  // leaves 961 pixels, one column a curve point.
  pw_ = wc_ - m_.right - m_.left - 3;
  ph_ = hc_ - m_.bottom - 2 - top_;
}

void CDrawGraph::DrawAxes(DeviceContext& dc) {
  platform::Font font;
  const int fontHeight = LabelFontHeight(uiScaleStep);
  font.Create(fontHeight, fontHeight * 44 / 100, 400, "Yu Gothic UI Semibold");
  dc.SelectFont(font);
  dc.SetBkMode(platform::kTransparent);
  const int left = m_.left, t = top_;
  dc.SelectPen(Pen::Solid(0));
  dc.SelectBrush(platform::Brush::Solid(Rgb(0x3C, 0x3C, 0x3C)));
  dc.Rectangle(Rect{left, t, left + pw_ + 3, t + ph_ + 4});
  dc.FillRect(Rect{0, -5, left, t + ph_ + 10}, background);
  dc.FillRect(Rect{left, -5, left + pw_ + 3, t}, background);
  dc.FillRect(Rect{left + pw_ + 3, -4, wc_, t + ph_ + 4}, background);
  dc.FillRect(Rect{0, t + ph_ + 4, wc_, hc_}, background);

  if (barPoints) {
    dc.SelectPen(Pen::Solid(barColor, pw_ / (n - 1) + 1));
    for (int i = 0; i <= n - 2; ++i) {
      const int x = i * pw_ / (n - 1) + left + 1;
      const double p = std::isfinite(barPoints[i]) ? barPoints[i] : 0;
      // A value above yMax1 stops at the top edge; linear curve values can pass 100, since their
      // peak leaves out the zero bin.
      const int y = std::clamp(int(ph_ + 1 - (p - yMin1) * ph_ / (yMax1 - yMin1)), 1, ph_ + 1);
      dc.MoveTo(x, t + ph_ + 1);
      dc.LineTo(x, t + y);
    }
  }

  dc.SetTextColor(Rgb(0xD0, 0xD0, 0xD0));
  const Pen grid{platform::kPsDot, 1, Rgb(0x64, 0x64, 0x64)};
  const double w = xMax_ - xMin_;
  const char* format = w < 0.1 ? "%.4f" : w < 1 ? "%.3f" : w < 10 ? "%.2f" : w < 100 ? "%.1f" : "%.0f";
  char text[48];
  auto tick = [&](int x, double label) {
    dc.SelectPen(grid);
    dc.MoveTo(x + 1, t + 1);
    dc.LineTo(x + 1, t + ph_);
    std::snprintf(text, sizeof text, format, label);
    dc.DrawText(text, Rect{x - Px(49), t + ph_ + 4, x + Px(51), t + ph_ + m_.bottom}, kCentred);
  };
  if (tick_ < 1) {
    // Ticks go outwards from the middle in steps of t points: with 120 and a width of 8000 the
    // labels lie 1000 apart. This t hides the plot's top, but the lambda has captured the outer
    // one.
    const int t = -tick_ == 0 ? 96 : -tick_;
    for (int k = 0; k <= n / 2; k += t)
      for (int h : {-k, k}) tick((h + n / 2) * pw_ / n + left, w * h / (n - 1) + (xMin_ + xMax_) / 2);
  } else {
    for (int h = 0; h <= n - 1; h += tick_) tick(h * pw_ / (n - 1) + left, w * h / (n - 1) + xMin_);
  }

  // The step becomes 1, 2 or 5 times a power of ten and at most a ninth of the range: 100 gives q
  // = 11.1 and u = 10.
  const double q = (yMax1 - yMin1) / 9;
  double u = std::pow(10.0, std::floor(std::log10(q)));
  if (q / u >= 5) u *= 5;
  else if (q / u >= 2) u *= 2;
  size_t label = 0;
  dc.SetTextColor(Rgb(0x50, 0xDC, 0x50));
  for (double v = u * std::floor(yMin1 / u); v <= u * std::floor(yMax1 / u) + u / 2; v += u) {
    const int y = int(ph_ + 2 - (v - yMin1) * ph_ / (yMax1 - yMin1));
    if (y < 0 || y > ph_ + 2) continue;
    dc.SelectPen(grid);
    dc.MoveTo(left + 1, t + y);
    dc.LineTo(left + pw_, t + y);
    // Labels are handed out in turn, not made from v: on a range of 0 to 100 the line at the foot
    // gets none, so the first text lands on 10.
    if (y < ph_ && label < barLabels.size())
      dc.DrawText(barLabels[label++], Rect{0, t + y - Px(10), left, t + y + Px(10)}, kCentred);
  }
}

void CDrawGraph::DrawLogCurve(DeviceContext& dc) {
  const int left = m_.left, t = top_;
  auto row = [&](double p) {
    return t + std::clamp(int(ph_ + 2 - (p - yMin2) * ph_ / (yMax2 - yMin2)), 2, ph_);
  };
  auto value = [&](int i) { return std::isfinite(linePoints[i]) ? linePoints[i] : yMin2 - 1; };
  if (linePoints) {
    const Pen pen = Pen::Solid(lineColor, 2);
    dc.MoveTo(left + 1, row(value(0)));
    for (int i = 1; i <= n - 1; ++i) {
      // A null pen moves on without drawing. An empty point has become yMin2 - 1, which is -1 for
      // a scale from 0, and so leaves a gap.
      dc.SelectPen(value(i - 1) > 0 && value(i) > 0 ? pen : Pen::Null());
      dc.LineTo(left + i * pw_ / (n - 1) + 1, row(value(i)));
    }
  }
  dc.SetTextColor(lineLabelColor);
  const double q = (yMax2 - yMin2) / 9;
  const double u = std::pow(10.0, std::floor(std::log10(q)));
  size_t label = 0;
  // The curve holds 10 * log10(count), so on a range of 0 to 100 each step of 10 is one decade and
  // 30 gets "1K".
  for (double v = u * std::floor(yMin2 / u); v <= u * std::floor(yMax2 / u) + u / 2; v += u) {
    const int y = int(ph_ + 2 - (v - yMin2) * ph_ / (yMax2 - yMin2));
    if (y >= 0 && y < ph_ && label < lineLabels.size())
      dc.DrawText(lineLabels[label++], Rect{left + pw_ + 4, t + y - Px(10), 2 * left + pw_ + 4, t + y + Px(10)},
                  kCentred);
  }
}
