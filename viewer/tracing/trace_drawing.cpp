/*
 * Draws traces onto two optional layers: discs of result points straight into a pixel buffer,
 * lines and input nodes through a device context. A function whose layer is null returns without
 * drawing. Positions go through the host's VoxelToScreen, and what it cannot map is skipped.
 * Colours come from the trace's table entry or, for result lines and input nodes in the other
 * colour modes, from the host.
 */
#include "viewer/tracing/trace_drawing.h"

#include <algorithm>

#include "controls/text_format.h"
#include "viewer/tracing/trace_colors.h"

namespace volmira {

namespace {

// COLORREF keeps red in the lowest byte, so full red and green with no blue read 0x00FFFF.
constexpr ColorRef kYellow = 0x00FFFF;

// The colour of a voxel by the colour mode: the trace's own in mode 0.
ColorRef NodeColor(TraceCanvas& c, ColorRef own, int x, int y, int z) {
  return c.colorMode == 0 ? own : c.host.NodeColor(c.colorMode, x, y, z);
}

// A segment is dropped whole when either end cannot be mapped; its neighbours are still drawn,
// because each one starts with its own MoveTo.
void Segment(TraceCanvas& c, const NodePoint& a, const NodePoint& b) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  if (!c.host.VoxelToScreen(a.x, a.y, a.z, &ax, &ay) || !c.host.VoxelToScreen(b.x, b.y, b.z, &bx, &by)) return;
  c.lines->MoveTo(ax, ay);
  c.lines->LineTo(bx, by);
}

}  // namespace

void PaintPointDiscs(TraceCanvas& c, const std::vector<NodePoint>& points, int r, uint32_t light,
                     uint32_t dark) {
  if (!c.pixels) return;
  for (const NodePoint& p : points) {
    int sx = 0, sy = 0;
    if (!c.host.VoxelToScreen(p.x, p.y, p.z, &sx, &sy)) continue;
    // This margin is the bounds check for the loops below: sx from r + 1 to width - r - 2 keeps px
    // within 0..width - 1, and the same holds for rows.
    if (sx < r + 1 || sx >= c.width - r - 1 || sy < r + 1 || sy >= c.height - r - 1) continue;
    for (int py = sy - r - 1; py <= sy + r + 1; ++py)
      for (int px = sx - r - 1; px <= sx + r + 1; ++px) {
        const int d2 = (sx - px) * (sx - px) + (sy - py) * (sy - py);
        uint32_t& pixel = c.pixels[static_cast<size_t>(py) * c.width + px];
        if (d2 < r * r / 2)
          pixel = light;
        else if (d2 < r * r)
          pixel = dark;
      }
  }
}

void DrawInputPolyline(TraceCanvas& c, const TraceRecord& t) {
  if (!c.lines || t.inputNodes.size() < 2) return;
  const ColorRef colors[2] = {TraceColors().Color(t.colorIndex).main, kYellow};
  const int widths[2] = {3, 1};
  // The wide pass must come first; the thin yellow one then covers its middle and leaves the
  // trace's shade as a border.
  for (int pass = 0; pass < 2; ++pass) {
    c.lines->SelectPen(platform::Pen::Solid(colors[pass], widths[pass]));
    for (size_t i = 0; i + 1 < t.inputNodes.size(); ++i) Segment(c, t.inputNodes[i], t.inputNodes[i + 1]);
  }
}

void DrawTraceLine(TraceCanvas& c, const TraceRecord& t, int width) {
  if (!c.lines || !t.Traced()) return;
  const ColorRef own = TraceColors().Color(t.colorIndex).main;
  for (size_t i = 0; i + 1 < t.resultNodes.size(); ++i) {
    const NodePoint& a = t.resultNodes[i];
    const NodePoint& b = t.resultNodes[i + 1];
    // The pen is chosen per segment because in modes 1 and 2 the colour follows the voxel at the
    // segment's midpoint.
    c.lines->SelectPen(platform::Pen::Solid(NodeColor(c, own, (a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2), width));
    Segment(c, a, b);
  }
}

int InputNodeRadius(const TraceCanvas& c, int fixedNodeSize) {
  int r = std::min(c.width, c.height) * (fixedNodeSize + 3) / 1600;
  if (c.showId) r = std::max(r, 2 * c.dpiStep + 8);
  return r;
}

void DrawInputNodes(TraceCanvas& c, const TraceRecord& t, int fixedNodeSize) {
  if (!c.lines || t.inputNodes.empty() || c.colorMode < 0 || c.colorMode > 2) return;
  const int r = InputNodeRadius(c, fixedNodeSize);
  const TraceShades& shades = TraceColors().Color(t.colorIndex);
  for (const NodePoint& p : t.inputNodes) {
    int sx = 0, sy = 0;
    if (!c.host.VoxelToScreen(p.x, p.y, p.z, &sx, &sy)) continue;
    const ColorRef fill = NodeColor(c, shades.main, p.x, p.y, p.z);
    // Only mode 0 has a darker rim; with a host colour the outline equals the fill.
    c.lines->SelectPen(platform::Pen::Solid(c.colorMode == 0 ? shades.dark : fill, 1));
    c.lines->SelectBrush(platform::Brush::Solid(fill));
    c.lines->Ellipse(platform::Rect{sx - r, sy - r, sx + r, sy + r});
    if (!c.showId) continue;
    const std::string id = FormatText("%d", t.id);
    // Indices 22 to 30 are the hues from 210 to 286, blue to violet, where white reads better. The
    // dark text is 0x040404 and not 0, as the overlay layers key on black.
    const bool light = c.colorMode == 0 && t.colorIndex >= 22 && t.colorIndex <= 30;
    c.lines->SetTextColor(light ? 0xFFFFFF : 0x040404);
    c.lines->SetBkMode(platform::kTransparent);
    const platform::Size size = c.lines->GetTextExtent(id);
    // The text box is centred on the node by its measured size, then shifted one pixel left.
    const int left = sx - size.cx / 2 - 1, top = sy - size.cy / 2;
    const platform::Rect box{left, top, left + size.cx, top + size.cy};
    c.lines->DrawText(id, box, platform::kDtCenter | platform::kDtSingleLine);
  }
}

}  // namespace volmira
