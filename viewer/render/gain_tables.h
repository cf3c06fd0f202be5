// GPU staging words and the two gain tables that both render paths share.
//
// The depth gain holds one factor per slice (a ramp between two depths, in decibels); the
// difference gain holds 256 factors indexed by the signed difference percent + 128 (a ramp or
// a cut between two thresholds). PackGpuSlices and UnpackTrimFromGpu are the worker bodies of
// the GPU upload and the trim read-back: slot k handles slice batchStart + k.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/render_block.h"
#include "viewer/render/color_maps.h"

namespace volmira {

inline GpuVoxel PackGpuVoxel(uint16_t intensity, int8_t diff, uint8_t label) {
  return static_cast<GpuVoxel>(intensity) | (static_cast<GpuVoxel>(static_cast<uint8_t>(diff)) << 16) |
         (static_cast<GpuVoxel>(label) << 24);
}

// The voxel arrays and the staging buffer of one upload or read-back.
struct GpuStagingJob {
  const uint16_t* voxels = nullptr;
  const int8_t* diffPercent = nullptr;  // null without a second wavelength: packs 0
  uint8_t* trimMask = nullptr;          // null: packs label 0
  size_t sliceSize = 0;                 // width * height
  int residentSlices = 0;               // slices held on the device
  GpuVoxel* staging = nullptr;          // batch slices of sliceSize words
  int batchStart = 0;                   // first slice of the batch
};

// Packs slice batchStart + k into row k of the staging buffer; a slice that is not
// resident packs nothing.
void PackGpuSlices(const GpuStagingJob& job, int k);
// Copies the label byte of every word of staging row k into the trim mask of slice
// batchStart + k.
void UnpackTrimFromGpu(const GpuStagingJob& job, int k);

// Depth of the data: slices and the depth range of the first and the last slice.
struct DepthRange {
  int depth = 0;
  double top = 0, bottom = 0;  // mm
};

// Slice of a depth in mm: depths are below the surface with the surface reference, else from
// the top of the data; truncated and limited to 0 .. depth - 1; 0 for an empty range.
int DepthToSlice(double mm, bool surfaceReference, const DepthRange& range);
double SliceToDepth(int slice, bool surfaceReference, const DepthRange& range);

struct DepthGainOptions {
  bool enabled = false;            // [Option] DepEnable
  double gain1Db = 0, gain2Db = 0;  // G1, G2
  double depth1Mm = 0, depth2Mm = 0;  // D1, D2
  bool surfaceReference = false;
};
// Fills depth entries of `table` and returns RENDER::depthGainMode (0 off, 1 by slice,
// 2 by depth below the surface).
int BuildDepthGain(const DepthGainOptions& options, const DepthRange& range, float* table);

struct DiffGainOptions {
  bool enabled = false;             // [Option] DifEnable
  double gainADb = 0, gainBDb = 0;  // A, B
  int threshold1 = 0, threshold2 = 0;  // T1, T2: percent, or saturation percent in mode 5
  int threshold1Min = -100;         // the T1 slider's minimum
  int threshold2Max = 100;          // the T2 slider's maximum
  bool cutoff = false;              // [Option] DifCutoff
  bool saturationMode = false;      // display mode 5
};
// Fills the 256 entries (index difference + 128) and returns RENDER::useDiffGain.
int BuildDiffGain(const DiffGainOptions& options, const Extinction& extinction, float* table);

}  // namespace volmira
