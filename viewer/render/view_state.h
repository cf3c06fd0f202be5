// The render block's per-render refresh and the depth reference of the view: what the main
// window does with the view state before every render and when the depth reference switches.
#pragma once

#include <array>
#include <string>

#include "gpu/render_block.h"
#include "viewer/render/gain_tables.h"
#include "viewer/render/view_transform.h"

namespace volmira {

struct RenderRefresh {
  int smoothMode = 0;  // [Option] Smooth
  const ViewTransform* view = nullptr;
  bool sliceSweep = false;
  int sweepSlice = 0;
  double slabTopDepth = 0, slabBottomDepth = 0;  // mm
  bool surfaceReference = false;
  DepthRange range;
  uint16_t trimState = 0, trimShowLevel = 0, trimPassPending = 0;
  bool trimShowInverted = false;
  std::array<bool, 3> forcedAxis{};  // the preferences' forced-axis lamps
};

// Fills the per-render fields of RENDER (smoothing, pivot, slab, trim fields, matrix, view
// axis). Returns the computed view axis, which the indicator lamps show even when a
// forced-axis lamp overrides RENDER::viewAxis.
int RefreshRenderBlock(RENDER& r, const RenderRefresh& in);

// Depths measured from the top of the data (mode 0) or below the surface map (mode 1), with
// the slab and the depth-gain ramp depths each kept per mode.
struct DepthReference {
  int mode = 0;  // VolumeDataSet::surfaceWindow
  double slabTop = 0, slabBottom = 0;  // mm
  double ramp1 = 0, ramp2 = 0;         // the options' depth-gain ramp depths, mm
  std::array<std::array<double, 4>, 2> saved{};  // per mode: slab top, bottom, ramp 1, 2

  // "reset image": the whole depth in both modes, from the top.
  void Reset(const DepthRange& range);
  struct Result {
    bool sliderRangeSet = false;  // with a voxel size and a depth range
    double sliderLow = 0, sliderHigh = 0;
    int displayMode = 0;  // the depth-colour mode that matches, or the mode unchanged
  };
  // SetDepthReference: mode 0, 1, or -1 to toggle. Updates RENDER::surfaceWindow and the slab.
  Result Set(int newMode, const DepthRange& range, double voxelSize, int displayMode, RENDER& r);
};

// The parts of the "reset" command, carried out by the main window.
class ResetHost {
 public:
  virtual ~ResetHost() = default;
  // Preset direction 0 normal, no angles, zoom level 4, the pivot at the centre
  // (ViewTransform::ResetPosition), the direction lamps' colours and the centre lamp.
  virtual void ResetPosition() = 0;
  // Depths from the top, the slab over the whole depth (DepthReference::Reset), depth and
  // difference gain off with their tables rebuilt.
  virtual void ResetImage() = 0;
  // Point lamp, drawing layer, segment view, trim level 0, mask, tool windows, annotations.
  virtual void ResetFunction() = 0;
  // Display mode 1, the grey invert flag off and the colour slider (and mode 1's pair) 0, 100.
  virtual void ResetDisplay() = 0;
};
// "position", "image", "function" or "all"; any other argument changes nothing. False only
// for an empty argument.
bool RunResetCommand(const std::string& argument, ResetHost& host);

}  // namespace volmira
