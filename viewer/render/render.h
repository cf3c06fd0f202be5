// viewer/render: the viewer's volume rendering on the CPU.
//
// What lives here:
//   mip_projection   the maximum-intensity projection on worker threads (ProjectMipRows), with
//                    the trim pass, the label filter, the surface window and the two gains
//   tone_map         filtering, brightness window, tone curves and the colourings into the
//                    display bitmap; the blit's source rectangle
//   color_maps       the three colour maps, colormap.csv, the colour window, display modes and
//                    the saturation conversions
//   gain_tables      the depth and difference gain tables and the GpuVoxel packing
//   view_transform   rotation, presets, pivot, zoom and the screen / pixel / voxel mappings
//   view_state       the per-render refresh of the RENDER block and the depth reference
//   render_driver    RequestRender / RenderMip: progressive resolution and render timing
//   capture          view and plane captures (JPEG, BMP, CSV), PNG reading, the preview
//   (bulk passes fork and join through controls/worker_slots.h)
//   gpu_*            the GPU render path over libvolmira.so (its own owner)
//
// The code here reads the open data set (viewer/data) and the RENDER block (gpu/render_block.h)
// and writes through the controls' file helpers; windows, lamps and labels are reached through
// small host interfaces (RenderDriverHost, CaptureSources, PreviewLayer), so everything here
// runs without a screen. The main dialog (viewer/main) calls it.
#pragma once

#include "viewer/render/capture.h"
#include "viewer/render/color_maps.h"
#include "viewer/render/gain_tables.h"
#include "viewer/render/mip_projection.h"
#include "viewer/render/render_driver.h"
#include "viewer/render/tone_map.h"
#include "viewer/render/view_state.h"
#include "viewer/render/view_transform.h"
#include "controls/worker_slots.h"
