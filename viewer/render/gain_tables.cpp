/*
 * Packs voxel slices into GPU staging words, copies trim labels back out of them, and fills the
 * depth and difference gain tables. The two staging functions share one job and touch only the row
 * and slice that belong to k, so calls with different k write to separate ranges. The gain
 * builders convert decibels to factors with 10^(dB / 10), so 10 dB is a factor of 10; when
 * disabled they fill the table with 1 and return 0.
 */
#include "viewer/render/gain_tables.h"

#include "viewer/data/depth_slices.h"

#include <algorithm>
#include <cmath>

namespace volmira {

void PackGpuSlices(const GpuStagingJob& job, int k) {
  const int slice = job.batchStart + k;
  // A batch may run past the resident slices: with batchStart 1 and two resident slices, k = 1
  // stops here and its staging row keeps its old words.
  if (slice < 0 || slice >= job.residentSlices) return;
  const size_t base = static_cast<size_t>(slice) * job.sliceSize;
  GpuVoxel* out = job.staging + static_cast<size_t>(k) * job.sliceSize;
  const uint16_t* v = job.voxels + base;
  const int8_t* d = job.diffPercent ? job.diffPercent + base : nullptr;
  const uint8_t* l = job.trimMask ? job.trimMask + base : nullptr;
  for (size_t i = 0; i < job.sliceSize; ++i)
    out[i] = PackGpuVoxel(v[i], d ? d[i] : 0, l ? l[i] : 0);
}

void UnpackTrimFromGpu(const GpuStagingJob& job, int k) {
  const int slice = job.batchStart + k;
  if (slice < 0 || slice >= job.residentSlices || job.trimMask == nullptr) return;
  const GpuVoxel* in = job.staging + static_cast<size_t>(k) * job.sliceSize;
  uint8_t* l = job.trimMask + static_cast<size_t>(slice) * job.sliceSize;
  for (size_t i = 0; i < job.sliceSize; ++i) l[i] = static_cast<uint8_t>(in[i] >> 24);
}

int DepthToSlice(double mm, bool surfaceReference, const DepthRange& r) {
  return SliceOfDepthOffset(surfaceReference ? mm : mm - r.top, r.bottom - r.top, r.depth);
}

double SliceToDepth(int slice, bool surfaceReference, const DepthRange& r) {
  const double range = r.bottom - r.top;
  // A single slice would make depth - 1 zero in the division below.
  if (range == 0 || r.depth <= 1) return surfaceReference ? 0 : r.top;
  return slice * range / (r.depth - 1) + (surfaceReference ? 0 : r.top);
}

int BuildDepthGain(const DepthGainOptions& o, const DepthRange& r, float* table) {
  const int depth = r.depth;
  if (!o.enabled) {
    std::fill(table, table + depth, 1.0f);
    return 0;
  }
  const float g1 = static_cast<float>(std::pow(10.0, o.gain1Db / 10));
  const float g2 = static_cast<float>(std::pow(10.0, o.gain2Db / 10));
  const int s1 = DepthToSlice(o.depth1Mm, o.surfaceReference, r);
  const int s2 = DepthToSlice(o.depth2Mm, o.surfaceReference, r);
  // If the depths fall on one slice or are reversed, the ramp branch is never reached and the gain
  // jumps from g1 to g2 at s1. With factors 1 and 10 at slices 2 and 7, step is 0.2 and slice 3
  // gets 1 + 9 * 0.2 = 2.8.
  const float step = s2 > s1 ? 1.0f / static_cast<float>(s2 - s1) : 0.0f;
  for (int k = 0; k < depth; ++k) {
    if (k < s1)
      table[k] = g1;
    else if (k < s2)
      table[k] = g1 + static_cast<float>(k - s1) * (g2 - g1) * step;
    else
      table[k] = g2;
  }
  return o.surfaceReference ? 2 : 1;
}

int BuildDiffGain(const DiffGainOptions& o, const Extinction& x, float* table) {
  if (!o.enabled) {
    std::fill(table, table + 256, 1.0f);
    return 0;
  }
  const float a = static_cast<float>(std::pow(10.0, o.gainADb / 10));
  const float b = static_cast<float>(std::pow(10.0, o.gainBDb / 10));
  int e = o.threshold1, f = o.threshold2;
  bool reversed = false;
  if (o.saturationMode) {
    e = SaturationToDiff(o.threshold1 * 0.01, x);
    f = SaturationToDiff(o.threshold2 * 0.01, x);
    // A higher saturation can mean a lower difference, which puts the thresholds in reverse order;
    // swapping the gains below keeps each with its own threshold.
    reversed = f < e;
  }
  float lowGain = a, highGain = b;
  int lo = e, hi = f;
  if (reversed) {
    lowGain = b;
    highGain = a;
    lo = f;
    hi = e;
  } else if (e == f) {
    // Equal thresholds become a one-step ramp; the limits keep both of its ends, and an entry
    // below it, inside the table.
    lo = std::min(std::max(e, -127), 126);
    hi = lo + 1;
  }
  // A threshold resting at its slider's limit cuts nothing on its side.
  const bool cutLow = o.threshold1 > o.threshold1Min;
  const bool cutHigh = o.threshold2 < o.threshold2Max;
  for (int k = -128; k < 128; ++k) {
    float g;
    if (o.cutoff) {
      g = 1.0f;
      if (reversed) {
        // When reversed, the first threshold is the upper end, so its cut removes what lies above
        // e.
        if ((cutLow && k > e) || (cutHigh && k < f)) g = 0.0f;
      } else if ((cutLow && k < lo) || (cutHigh && k > hi)) {
        g = 0.0f;
      }
    } else if (k < lo) {
      g = lowGain;
    } else if (k < hi) {
      // Here lo <= k < hi, so the divisor is at least 1.
      g = lowGain + static_cast<float>(k - lo) * (highGain - lowGain) * (1.0f / static_cast<float>(hi - lo));
    } else {
      g = highGain;
    }
    table[k + 128] = g;
  }
  return 1;
}

}  // namespace volmira
