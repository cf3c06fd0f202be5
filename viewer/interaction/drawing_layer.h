#pragma once
// The point lists' editing and marks: user points as filled circles in a palette colour,
// imported nodes as small pixel marks drawn into one buffer, and the order in which the
// drawing layer is cleared and drawn again (tracer, tracker or point marks).

#include <array>
#include <cstdint>
#include <vector>

#include "viewer/data/point_files.h"
#include "viewer/render/view_transform.h"

namespace volmira {

// The 16 overlay colours: a pen and a fill colour (0x00BBGGRR) and the fill as a pixel
// (0x00RRGGBB). Entry 0 and entries 10 to 15 are black, which the layers show as transparent.
struct OverlayColour {
  uint32_t pen = 0, fill = 0, pixel = 0;
};
const std::array<OverlayColour, 16>& OverlayPalette();

// Appends (x, y, z) with colour index c and size s; a point outside the volume is ignored.
bool AddUserPoint(PointList& list, const VolumeSize& size, int x, int y, int z, int c, int s);
// Removes record i (0 <= i < count).
void DeletePoint(PointList& list, int i);

// The radius of a user point of size s in a W x H view.
inline int UserPointRadius(int w, int h, int s) { return (w < h ? w : h) * s / 1600; }

// What the marks need of the view and the data set.
struct MarkContext {
  const ViewTransform* view = nullptr;
  int mipSize = 0;
  VolumeSize size;
  int viewWidth = 0, viewHeight = 0;
  const uint8_t* trimLabels = nullptr;  // trimMask
  uint16_t trimShowLevel = 0;
};
// A record is trimmed away when the level is set and the label of (x, y, min(z, depth-1))
// lies below it.
bool TrimmedAway(const MarkContext& c, const PointRecord& p);

// The imported nodes' buffer (W x H pixels 0x00RRGGBB, top row first): each mark by its
// drawing size; `colourOf` gives the depth colour of slice z when the palette entry is 0.
template <typename DepthColour>
void DrawImportedNodeMarks(const MarkContext& c, const std::vector<PointRecord>& nodes,
                           int node1Size, uint32_t nodePixel, DepthColour colourOf,
                           std::vector<uint32_t>& buffer);

// The depth colour of an imported node at slice z, by the colour window (p, q), the depth
// lamp's reversed flag, the display mode, the colour map and its saturation g.
struct DepthColourInput {
  double p = 0, q = 0;
  bool reversed = false;
  int displayMode = 2;
  double voxelSize = 0, depthTop = 0;
  const uint32_t* colourMap = nullptr;  // 256 entries
  int saturation = 0;
};
uint32_t NodeDepthColour(const DepthColourInput& in, int z);

// ---- template ----

template <typename DepthColour>
void DrawImportedNodeMarks(const MarkContext& c, const std::vector<PointRecord>& nodes,
                           int node1Size, uint32_t nodePixel, DepthColour colourOf,
                           std::vector<uint32_t>& buffer) {
  const int w = c.viewWidth, h = c.viewHeight;
  buffer.assign(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0), 0u);
  if (w <= 0 || h <= 0) return;
  const int m = w < h ? w : h;
  auto set = [&](int x, int y, uint32_t p) {
    if (x >= 0 && y >= 0 && x < w && y < h) buffer[static_cast<size_t>(y) * w + x] = p;
  };
  int pairs = 0;
  // The view transform's voxel-to-screen mapping, its constant parts worked out once.
  const ViewTransform& v = *c.view;
  const Matrix3& mt = v.snapshotInForce ? v.snapshotMatrix : v.current;
  const std::array<int, 3>& pc = v.snapshotInForce ? v.snapshotPivot : v.pivot;
  const float n = static_cast<float>(c.mipSize), half = n * 0.5f;
  const double s = v.viewWidth < v.viewHeight ? v.viewWidth : v.viewHeight;
  const double ax = v.viewWidth > v.viewHeight ? static_cast<double>(v.viewWidth) / v.viewHeight : 1.0;
  const double ay = v.viewHeight > v.viewWidth ? static_cast<double>(v.viewHeight) / v.viewWidth : 1.0;
  const double k = v.zoom * s / c.mipSize, bx = (ax / 2 - 0.5 * v.zoom) * s, by = (ay / 2 - 0.5 * v.zoom) * s;
  for (const PointRecord& node : nodes) {
    if (node.x >= c.size.width || node.y >= c.size.height || node.z >= c.size.depth) continue;
    if (TrimmedAway(c, node)) continue;
    const float dx = static_cast<float>(node.x - pc[0]), dy = static_cast<float>(node.y - pc[1]),
                dz = static_cast<float>(node.z - pc[2]);
    const float pu = dy * mt[3] + dx * mt[0] + (dz * mt[6] + half);
    const float pv = dy * mt[4] + dx * mt[1] + (dz * mt[7] + half);
    if (!(pu >= 0 && pu < n && pv >= 0 && pv < n)) continue;
    const int x = static_cast<int>(pu * k + bx), y = static_cast<int>(pv * k + by);
    if (x < 0 || x >= w || y < 0 || y >= h) continue;
    int s = node.attribute & 15;
    if (s == 0) s = node1Size;
    const int hs = m * s / 1600;
    const uint32_t p = nodePixel != 0 ? nodePixel : colourOf(node.z);
    if (hs <= 1) {
      set(x, y, p);
    } else if (hs == 2) {
      if (++pairs % 2 == 1) {
        if (x + 1 < w) set(x, y, p), set(x + 1, y, p);
      } else if (y >= 1) {
        set(x, y, p), set(x, y - 1, p);
      }
    } else if (hs == 3) {
      if (x + 1 < w && y >= 1) set(x, y, p), set(x + 1, y, p), set(x, y - 1, p), set(x + 1, y - 1, p);
    } else if (hs == 4) {
      if (x >= 1 && x + 1 < w && y >= 1 && y + 1 < h)
        set(x, y, p), set(x - 1, y, p), set(x + 1, y, p), set(x, y - 1, p), set(x, y + 1, p);
    } else {
      const int u = hs / 2, bound = (hs - 1) * (hs - 1) / 6;
      for (int dy = -u; dy <= u; ++dy)
        for (int dx = -u; dx <= u; ++dx)
          if (dx * dx + dy * dy <= bound) set(x + dx, y + dy, p);
    }
  }
}

}  // namespace volmira
