// Drawing the traces over the view: result lines and input-node discs on the drawing layer
// (a device context), result points and the input polyline of the current trace on the
// pixel layer (32-bit pixels of the view's size). Window-free: the host maps voxels to the
// view and gives the colour of a voxel by depth or difference.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device_context.h"
#include "viewer/data/trace_file.h"
#include "viewer/tracing/tracer.h"

namespace volmira {

struct TraceCanvas {
  TracerHost& host;
  int width = 0, height = 0;
  platform::DeviceContext* lines = nullptr;  // the drawing layer
  uint32_t* pixels = nullptr;                // the pixel layer, width x height
  int colorMode = 0;                         // 0 trace colour, 1 depth, 2 difference
  bool showId = false;
  int dpiStep = 0;
};

// Discs of radius r: squared distances below r*r/2 in the light shade, below r*r in the dark
// one; a point nearer than r + 1 to an edge is left out.
void PaintPointDiscs(TraceCanvas& c, const std::vector<NodePoint>& points, int r, uint32_t light,
                     uint32_t dark);
// The input polyline twice: 3 pixels wide in the trace's main shade, then 1 pixel yellow.
void DrawInputPolyline(TraceCanvas& c, const TraceRecord& t);
// The result line, `width` pixels wide (traced traces only).
void DrawTraceLine(TraceCanvas& c, const TraceRecord& t, int width);
// min(width, height) * (FixedNodeSize + 3) / 1600, at least 2 * DpiStep + 8 with IDs shown.
int InputNodeRadius(const TraceCanvas& c, int fixedNodeSize);
void DrawInputNodes(TraceCanvas& c, const TraceRecord& t, int fixedNodeSize);

}  // namespace volmira
