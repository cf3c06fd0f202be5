// The surface-depth map and the mask nodes made from a fitted cloth, the depth colours of
// the mask maker's preview, and the two side files of a mask: ".mask" (the map as
// width x height little-endian 16-bit values, no header) and ".node" (one "%04d %04d %04d"
// line a node, CR LF).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/data/point_files.h"
#include "viewer/mask/cloth_mesh.h"

namespace volmira {

// Full and pale tables of 1001 pixels (0x00RRGGBB): shallow blue, middle green and yellow,
// deep red; the pale one washed out towards light grey.
struct DepthColours {
  std::array<uint32_t, 1001> full{};
  std::array<uint32_t, 1001> pale{};
};
DepthColours BuildDepthColours();

struct SurfaceOutputs {
  std::vector<uint16_t> map;         // width * height, index x + width * y
  std::vector<PointRecord> nodes;    // one a cloth node, attribute 81
};

// The map and the node list of a fitted cloth. FREE: every node writes its depth at its pixel,
// then ten passes fill the holes from the shallowest neighbour (`pass` is told each pass);
// FIXED: every pixel interpolates the grid of node depths.
SurfaceOutputs BuildSurfaceOutputs(const ClothMesh& mesh, uint32_t width, uint32_t height,
                                   uint32_t depth, bool freeEdges,
                                   const std::function<void(int pass)>& pass = {});

// The w x h preview of a map after a fit (full table, depth scaled by depth + 1).
std::vector<uint32_t> FitPreviewImage(const uint16_t* map, uint32_t width, uint32_t height,
                                      uint32_t depth, int w, int h, const DepthColours& colours);
// The width x height preview of the current map (depth scaled by depth); empty when the
// data set is empty.
std::vector<uint32_t> MapPreviewImage(const uint16_t* map, uint32_t width, uint32_t height,
                                      uint32_t depth, const DepthColours& colours);
// The image turned by the options' base rotation (quarter turns clockwise); w and h become
// the turned size.
std::vector<uint32_t> RotatePreview(const std::vector<uint32_t>& pixels, int& w, int& h, int rotation);

// "%04d %04d %04d" of a node.
std::string FormatNodeLine(const PointRecord& node);
// Writes P.mask and P.node (P the data path without its extension); each through a
// temporary, so a failed write leaves the old file. The failed paths, empty when both were
// written.
std::vector<std::string> WriteMaskFiles(const std::string& dataPath, const uint16_t* map,
                                        uint32_t width, uint32_t height,
                                        const std::vector<PointRecord>& nodes);

}  // namespace volmira
