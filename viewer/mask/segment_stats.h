// Per-segment statistics: for each of the eight segments (bit k - 1 of a voxel's label) the
// member count, the voxels at or above the low cut with their intensity sums at both
// wavelengths, and the sums of the difference ratio and the oxygen saturation. Worker a of n
// takes the slices a * (depth / n) up to the next worker's first, the last worker up to the
// last slice; each writes only its own accumulators, added up when all are done.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/render/color_maps.h"

namespace volmira {

struct SegmentSums {
  uint64_t members = 0;  // voxels of the segment
  uint64_t n = 0;        // of them at or above the low cut
  uint64_t sumV = 0, sumV2 = 0;
  int64_t sumL2 = 0, sumL2Sq = 0;
  double sumR = 0, sumR2 = 0, sumS = 0, sumS2 = 0;
  void Add(const SegmentSums& o);
};
using SegmentTable = std::array<SegmentSums, 8>;

struct SegmentVolume {
  const uint16_t* voxels = nullptr;
  const int8_t* diffPercent = nullptr;
  const uint8_t* labels = nullptr;  // null: no labels, nothing to count
  uint32_t width = 0, height = 0, depth = 0;
  bool hasPartner = false;
  double lowCut = 1000;
  Extinction extinction;
};

// One worker's slices into its own table; segments k of the selector (-1: all eight).
// `progress` (worker 0 only, may be empty) gets 100 * s / q before each of its slices.
void ComputeSegmentSlices(const SegmentVolume& v, int selector, int a, int n, SegmentTable& out,
                          const std::function<void(int percent)>& progress = {});

// All workers; `whileWaiting` runs on the calling thread while they work (it shows the
// progress that worker 0 posted). False when no labels exist (the table is then all zero).
bool ComputeSegmentStats(const SegmentVolume& v, int selector, int workers, SegmentTable& out,
                         const std::function<void(int percent)>& showProgress = {});

// The eight cells of a segment row; "---" where nothing is known.
struct SegmentRow {
  bool lit = false;
  std::array<std::string, 8> cells;
};
SegmentRow FormatSegmentRow(const SegmentSums& s, double voxelSize, bool hasPartner, int difMode);
// "Seg_%d %7s %7s %7s %7s %7s %7s %7s %7s" of segment k (1..8).
std::string FormatSegmentClipboardRow(int k, const SegmentRow& row);

}  // namespace volmira
