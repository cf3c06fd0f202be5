/*
 * Turns a fitted cloth into a per-pixel depth map and a node list, then into preview images and
 * side files. A map passes through a 1001-entry colour table to become pixels, which can be
 * rotated afterwards; nodes are written as text lines beside the raw map. The functions share no
 * state, so the caller builds the colour table first and hands it to the preview functions.
 */
#include "viewer/mask/surface_map.h"

#include <algorithm>
#include <cstring>

#include "controls/file_io.h"
#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"

namespace volmira {

DepthColours BuildDepthColours() {
  DepthColours t;
  auto channel = [](double c) { return int(std::clamp(c, 0.0, 1.0) * 255); };
  for (int i = 0; i <= 1000; ++i) {
    const double a = i * 0.001;
    double r, g, b;
    // The pieces meet at their joints because each slope is the reciprocal of its span: 4.016 is 1
    // / 0.249 and 1.996 is 1 / 0.501. Changing a breakpoint means changing its slope too.
    if (a <= 0.001) {
      r = (0.001 - a) * 4, g = 2 * a + 0.5, b = 1;
    } else if (a <= 0.25) {
      r = 0, g = 2 * a + 0.5, b = 1 - (a - 0.001) * 4.016064257028113;
    } else if (a <= 0.499) {
      r = (a - 0.25) * 4.016064257028113, g = 1, b = 0;
    } else {
      r = 1, g = 1 - (a - 0.499) * 1.996007984031936, b = 0;
    }
    const int R = channel(r), G = channel(g), B = channel(b);
    t.full[size_t(i)] = uint32_t(R * 65536 + G * 256 + B);
    // Maps 0 to 192 and 255 to 255 (255.75 truncated), so a channel cannot carry into its
    // neighbour.
    auto pale = [](int c) { return int(c * 0.25 + 192); };
    t.pale[size_t(i)] = uint32_t(pale(R) * 65536 + pale(G) * 256 + pale(B));
  }
  // The end entries copy their neighbours, which also removes the trace of red that the first
  // branch gives entry 0.
  for (auto* table : {&t.full, &t.pale}) {
    (*table)[0] = (*table)[1] = (*table)[2];
    (*table)[1000] = (*table)[999];
  }
  return t;
}

SurfaceOutputs BuildSurfaceOutputs(const ClothMesh& mesh, uint32_t width, uint32_t height,
                                   uint32_t depth, bool freeEdges,
                                   const std::function<void(int)>& pass) {
  SurfaceOutputs out;
  const int n = mesh.n, m = mesh.m;
  const size_t count = size_t(width) * height;
  // The depth value marks a pixel no node has written. It must fit in 16 bits, since the hole test
  // below compares against the untruncated depth.
  out.map.assign(count, uint16_t(depth));
  out.nodes.reserve(mesh.nodes.size());
  std::vector<uint16_t> grid(mesh.nodes.size());
  for (int r = 0; r <= m; ++r)
    for (int c = 0; c <= n; ++c) {
      const ClothNode& node = mesh.At(r, c);
      grid[size_t(r) * (n + 1) + c] = node.depth;
      // Maps -1..1 to 0..width - 1, truncating: at width 128, x = 0 gives 63 and x = 1 gives 127.
      const int px = int((node.x + 1) * (width - 1) * 0.5);
      const int py = int((node.y + 1) * (height - 1) * 0.5);
      out.nodes.push_back(PointRecord{uint16_t(px), uint16_t(py), node.depth, 81});
    }
  if (freeEdges) {
    // Where several nodes land on one pixel, the last in row order wins.
    for (const PointRecord& p : out.nodes)
      if (p.x < width && p.y < height) out.map[size_t(p.x) + size_t(width) * p.y] = p.z;
    std::vector<uint16_t> copy;
    for (int k = 0; k < 10; ++k) {
      if (pass) pass(k);
      // Reading from a copy lets each pass grow by just one pixel; reading the map itself would
      // smear values along the scan direction. Holes more than ten pixels from a node pixel keep
      // the marker.
      copy = out.map;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          if (copy[x + size_t(width) * y] != depth) continue;
          uint16_t least = uint16_t(depth);
          for (uint32_t yy = y ? y - 1 : 0; yy <= std::min(height - 1, y + 1); ++yy)
            for (uint32_t xx = x ? x - 1 : 0; xx <= std::min(width - 1, x + 1); ++xx)
              least = std::min(least, copy[xx + size_t(width) * yy]);
          if (least < depth) out.map[x + size_t(width) * y] = least;
        }
    }
  } else {
    for (uint32_t row = 0; row < height; ++row)
      for (uint32_t col = 0; col < width; ++col) {
        // Uses node indices, not node positions. With n = 50 and width 96, column 48 gives 25.5,
        // halfway between nodes 25 and 26, while column 95 gives 50.47 and is held at 50.
        const double fx = std::min(double(col) * (n + 1) / width, double(n));
        const double fy = std::min(double(row) * (m + 1) / height, double(m));
        const int ix = int(fx), iy = int(fy);
        const double tx = fx - ix, ty = fy - iy;
        const int ix1 = std::min(ix + 1, n), iy1 = std::min(iy + 1, m);
        auto g = [&](int y, int x) { return double(grid[size_t(y) * (n + 1) + x]); };
        const double v = (1 - ty) * ((1 - tx) * g(iy, ix) + tx * g(iy, ix1)) +
                         ty * ((1 - tx) * g(iy1, ix) + tx * g(iy1, ix1));
        out.map[col + size_t(width) * row] = uint16_t(int(v));
      }
  }
  return out;
}

std::vector<uint32_t> FitPreviewImage(const uint16_t* map, uint32_t width, uint32_t height,
                                      uint32_t depth, int w, int h, const DepthColours& colours) {
  std::vector<uint32_t> image(size_t(std::max(0, w)) * std::max(0, h));
  for (int k = 0; k < h; ++k)
    for (int l = 0; l < w; ++l) {
      // The division must precede the multiplication by width, so that it yields a whole source
      // row.
      const size_t i = size_t(k) * height / h * width + size_t(l) * width / w;
      // Dividing by depth + 1 keeps unfilled pixels below the last entry: depth 64 gives 984.
      const int64_t v = std::clamp<int64_t>(int64_t(map[i]) * 1000 / (int64_t(depth) + 1), 0, 1000);
      image[size_t(k) * w + l] = colours.full[size_t(v)];
    }
  return image;
}

std::vector<uint32_t> MapPreviewImage(const uint16_t* map, uint32_t width, uint32_t height,
                                      uint32_t depth, const DepthColours& colours) {
  // Also guards the division by depth below.
  if (uint64_t(width) * height * depth == 0 || !map) return {};
  std::vector<uint32_t> image(size_t(width) * height);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = colours.full[size_t(std::min<int64_t>(1000, int64_t(map[i]) * 1000 / depth))];
  return image;
}

std::vector<uint32_t> RotatePreview(const std::vector<uint32_t>& src, int& w, int& h, int rotation) {
  if (rotation < 1 || rotation > 3) return src;
  std::vector<uint32_t> out(src.size());
  const int sw = w, sh = h;
  for (int i = 0; i < sh; ++i)
    for (int j = 0; j < sw; ++j) {
      const uint32_t p = src[size_t(i) * sw + j];
      if (rotation == 1)
        out[size_t(j) * sh + (sh - 1 - i)] = p;  // result row j, column h - 1 - i
      else if (rotation == 2)
        out[size_t(sh - 1 - i) * sw + (sw - 1 - j)] = p;
      else
        out[size_t(sw - 1 - j) * sh + i] = p;  // result row w - 1 - j, column i
    }
  // Swapped only after the loops; a half turn keeps the size.
  if (rotation != 2) std::swap(w, h);
  return out;
}

std::string FormatNodeLine(const PointRecord& p) {
  return FormatText("%04d %04d %04d", p.x, p.y, p.z);
}

std::vector<std::string> WriteMaskFiles(const std::string& dataPath, const uint16_t* map,
                                        uint32_t width, uint32_t height,
                                        const std::vector<PointRecord>& nodes) {
  std::vector<std::string> failed;
  const std::string base = GetPathWithoutExt(dataPath);
  const size_t count = size_t(width) * height;
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // Splitting by hand fixes the byte order whatever the machine's own.
    bytes[2 * i] = uint8_t(map[i] & 0xFF);
    bytes[2 * i + 1] = uint8_t(map[i] >> 8);
  }
  // A failure here is recorded and the node file is still attempted.
  if (!WriteWholeFile(base + ".mask", bytes.data(), bytes.size())) failed.push_back(base + ".mask");
  std::vector<std::string> lines;
  lines.reserve(nodes.size());
  for (const PointRecord& p : nodes) lines.push_back(FormatNodeLine(p));
  if (!WriteTextFile(base + ".node", lines, int(lines.size()), ""))
    failed.push_back(base + ".node");
  return failed;
}

}  // namespace volmira
