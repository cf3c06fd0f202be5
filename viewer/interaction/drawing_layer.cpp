/*
 * Keeps the overlay palette, edits point lists, and decides whether a point is hidden by trimming
 * and which colour its depth gives. AddUserPoint packs colour and size into a record's attribute,
 * whose low four bits the node drawing reads back as the mark size. TrimmedAway and
 * NodeDepthColour keep no state; what they need of the view and data comes in through their
 * argument structs.
 */
#include "viewer/interaction/drawing_layer.h"

#include <algorithm>

namespace volmira {

namespace {
constexpr uint32_t Bgr(int r, int g, int b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
constexpr uint32_t Xrgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}
}  // namespace

const std::array<OverlayColour, 16>& OverlayPalette() {
  static const std::array<OverlayColour, 16> palette = [] {
    const int rgb[10][6] = {
        {0, 0, 0, 0, 0, 0},           {160, 82, 45, 200, 160, 120}, {220, 0, 0, 255, 128, 128},
        {200, 140, 0, 255, 180, 100}, {200, 200, 0, 255, 255, 100}, {0, 160, 0, 100, 255, 100},
        {0, 160, 255, 144, 220, 255}, {220, 0, 240, 235, 128, 255}, {140, 140, 140, 180, 180, 180},
        {200, 200, 200, 255, 255, 255},
    };
    // Zero-initialised, so entries 10 to 15, which the table does not reach, stay black.
    std::array<OverlayColour, 16> p{};
    for (int i = 0; i < 10; ++i) {
      const int* e = rgb[i];
      p[i] = OverlayColour{Bgr(e[0], e[1], e[2]), Bgr(e[3], e[4], e[5]), Xrgb(e[3], e[4], e[5])};
    }
    return p;
  }();
  return palette;
}

bool AddUserPoint(PointList& list, const VolumeSize& size, int x, int y, int z, int c, int s) {
  if (x < 0 || y < 0 || z < 0 || x >= size.width || y >= size.height || z >= size.depth) return false;
  // Size sits in bits 0 to 3 and colour in bits 4 to 7: s = 8, c = 2 gives 40. Larger values wrap,
  // so c = 17 is stored as 1.
  list.points.push_back(PointRecord{static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                    static_cast<uint16_t>(z),
                                    static_cast<uint16_t>((s & 15) | ((c & 15) << 4))});
  return true;
}

void DeletePoint(PointList& list, int i) {
  if (i < 0 || static_cast<size_t>(i) >= list.points.size()) return;
  list.points.erase(list.points.begin() + i);
}

bool TrimmedAway(const MarkContext& c, const PointRecord& p) {
  if (c.trimShowLevel == 0 || !c.trimLabels || c.size.depth <= 0) return false;
  // Only z is clamped; x and y must already lie inside the volume, or the label index is wrong.
  const int z = std::min<int>(p.z, c.size.depth - 1);
  const size_t i = (static_cast<size_t>(z) * c.size.height + p.y) * c.size.width + p.x;
  return c.trimLabels[i] < c.trimShowLevel;
}

uint32_t NodeDepthColour(const DepthColourInput& in, int z) {
  double centre = (in.p + in.q) / 2, half = (in.p - in.q) / 2;
  if (in.reversed) half = -half;
  const double lower = centre - half;
  double upper = centre + half;
  // Keeps the division below from being by zero when p equals q.
  if (lower == upper) upper += 0.01;
  const double step = in.voxelSize > 0 ? in.voxelSize : 1.0;
  double v;
  if (in.displayMode == 2)
    v = z * step + in.depthTop;
  else if (in.displayMode == 3)
    v = z * step;
  else
    v = z * 0.1;
  // The window may run backwards: p = 0, q = 25.6 gives lower 25.6 and upper 0, so v = 0 takes
  // entry 255; reversed, it takes entry 0.
  const double t = std::clamp((v - lower) / (upper - lower), 0.0, 1.0);
  if (!in.colourMap) return 0;
  const uint32_t e = in.colourMap[static_cast<int>(t * 255)];
  const int g = in.saturation;
  // Low saturation lifts and flattens the channels: at g = 0 a byte of 0 becomes 170, at g = 8 it
  // stays 0 and 255 becomes 254.
  const int base = (8 - g) * 255 / 12;
  uint32_t out = e & 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const int byte = static_cast<int>((e >> (8 * k)) & 0xFF);
    out |= static_cast<uint32_t>(std::min(255, base + byte * 255 * (g + 8) / 4096)) << (8 * k);
  }
  return out;
}

}  // namespace volmira
