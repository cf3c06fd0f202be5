// Traces turned into trimming: the voxels along the chosen traces, widened into boxes and
// optionally grown into the bright vessel around them, become the only visible part of the
// volume (trim label 1, trim level 1). Window-free; the panel asks for the render after it.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/data/trace_file.h"

struct VolumeDataSet;
struct TrimSteps;

namespace volmira {

struct TraceTrimOptions {
  int lineWidth = 2;      // TrimLineWidth: half-width in voxels of the zone around a trace
  int growLevel = 0;      // TrimGrowLevel: 0 none, g: grow above g tenths of level9999
  uint16_t level9999 = 0; // the 0.01 % level
};

static constexpr int kMaxTrimGenerations = 64;

// slot -1: every marked, traced trace; otherwise that slot only. False, with labels, trim
// state and trim steps left as they were, when nothing converts. On success the labels'
// unsaved byte is set and the steps show level 1.
bool ConvertTracesToTrim(const std::vector<TraceRecord>& traces, int slot,
                         const TraceTrimOptions& options, VolumeDataSet& volume, TrimSteps& steps);

}  // namespace volmira
