// A tracer host for the window-free tests: an empty data set, voxel (x, y, z) shown at view
// point (x, y).
#pragma once

#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/tracer.h"

namespace volmira {

class PlainTracerHost : public TracerHost {
 public:
  VolumeDataSet v;
  TrimSteps steps;
  VolumeDataSet& Volume() override { return v; }
  TrimSteps& Trim() override { return steps; }
  bool ScreenToMipPixel(int, int, uint16_t*, uint16_t*) override { return false; }
  bool VoxelToScreen(int x, int y, int, int* sx, int* sy) override {
    *sx = x, *sy = y;
    return true;
  }
};

}  // namespace volmira
