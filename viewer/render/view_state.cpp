/*
 * Copies the view state into the RENDER block before a render, keeps separate slab and ramp depths
 * for two depth references, and turns a reset word into calls on a host. RefreshRenderBlock reads
 * the matrix in ViewTransform::current, so ComposeRotation has to run before it.
 * DepthReference::Set swaps in the other mode's saved depths, limits them and writes the slab to
 * the block as slices; Reset fills both saved sets beforehand.
 */
#include "viewer/render/view_state.h"

#include <algorithm>
#include <utility>

namespace volmira {

int RefreshRenderBlock(RENDER& r, const RenderRefresh& in) {
  r.smoothMode = in.smoothMode;
  const ViewTransform& v = *in.view;
  r.centerX = v.pivot[0];
  r.centerY = v.pivot[1];
  r.centerZ = v.pivot[2];
  if (in.sliceSweep) {
    // The sweep bounds are not limited to the data: slice 0 gives -1 and 1.
    r.rangeLow = in.sweepSlice - 1;
    r.rangeHigh = in.sweepSlice + 1;
  } else {
    r.rangeLow = DepthToSlice(in.slabTopDepth, in.surfaceReference, in.range);
    r.rangeHigh = DepthToSlice(in.slabBottomDepth, in.surfaceReference, in.range);
  }
  r.trimPassMs = 0;
  r.trimValue = in.trimState;
  r.labelFilterValue = in.trimShowLevel;
  r.trimShowInverted = in.trimShowInverted ? 1 : 0;
  r.runTrimPass = in.trimPassPending;
  std::copy(v.current.begin(), v.current.end(), r.projection);
  r.viewAxis = ViewAxisOf(v.current, in.forcedAxis);
  return ViewAxisOf(v.current);
}

void DepthReference::Reset(const DepthRange& range) {
  mode = 0;
  slabTop = range.top;
  slabBottom = range.bottom;
  // Both modes take over the ramps now in use; only the slabs are reset.
  saved[0] = {range.top, range.bottom, ramp1, ramp2};
  saved[1] = {0, range.bottom - range.top, ramp1, ramp2};
}

DepthReference::Result DepthReference::Set(int newMode, const DepthRange& range, double voxelSize,
                                           int displayMode, RENDER& r) {
  if (newMode < 0) newMode = mode == 0 ? 1 : 0;
  newMode = newMode != 0 ? 1 : 0;
  if (newMode != mode) {
    // Must come before the mode changes, because the old mode is the index to save under.
    saved[mode] = {slabTop, slabBottom, ramp1, ramp2};
    mode = newMode;
    slabTop = saved[mode][0];
    slabBottom = saved[mode][1];
    ramp1 = saved[mode][2];
    ramp2 = saved[mode][3];
  }
  Result out;
  out.displayMode = displayMode;
  const double extent = range.bottom - range.top;
  const double low = mode == 1 ? 0 : range.top, high = mode == 1 ? extent : range.bottom;
  // Without a voxel size or an extent the depths stay unlimited, yet the mode has switched and the
  // slices are still written.
  if (voxelSize > 0 && extent != 0) {
    out.sliderRangeSet = true;
    out.sliderLow = low;
    out.sliderHigh = high;
    // std::clamp needs ordered limits, and a negative extent would reverse them.
    const double lo = std::min(low, high), hi = std::max(low, high);
    for (double* d : {&slabTop, &slabBottom, &ramp1, &ramp2}) *d = std::clamp(*d, lo, hi);
    if (slabTop > slabBottom) std::swap(slabTop, slabBottom);
    if (ramp1 > ramp2) std::swap(ramp1, ramp2);
  }
  if (displayMode == 2 || displayMode == 3) out.displayMode = mode == 1 ? 3 : 2;
  r.surfaceWindow = mode;
  r.rangeLow = DepthToSlice(slabTop, mode == 1, range);
  r.rangeHigh = DepthToSlice(slabBottom, mode == 1, range);
  return out;
}

bool RunResetCommand(const std::string& argument, ResetHost& host) {
  if (argument.empty()) return false;
  struct Entry {
    const char* name;
    void (ResetHost::*parts[4])();
  };
  static const Entry kTable[] = {
      {"position", {&ResetHost::ResetPosition}},
      {"image", {&ResetHost::ResetImage}},
      {"function", {&ResetHost::ResetFunction}},
      {"all", {&ResetHost::ResetPosition, &ResetHost::ResetImage, &ResetHost::ResetFunction,
               &ResetHost::ResetDisplay}},
  };
  for (const Entry& e : kTable) {
    if (argument != e.name) continue;
    // Shorter entries leave their remaining parts null.
    for (auto part : e.parts)
      if (part) (host.*part)();
  }
  return true;
}

}  // namespace volmira
