// The render parameter block shared, byte for byte, by the viewer and the GPU library.
//
// The viewer fills it when a data set opens and refreshes it before every render; the GPU
// library copies it verbatim to the device and reads it there by offset, so its layout is
// fixed: 184 bytes, natural alignment, little-endian. The host pointers travel along but are
// used on the host only.
#pragma once

#include <cstddef>
#include <cstdint>

// Packed device voxel: bits 0-15 intensity, bits 16-23 the signed difference percent,
// bits 24-31 the trim label. Voxel (x, y, z) is word (z * height + y) * width + x.
using GpuVoxel = uint32_t;

extern "C" {

struct RENDER {
  int32_t smoothMode;         // 0 none, 1 five-point mean, 2 3x3 mean (also picks the image fetched)
  int32_t width;              // voxels per row (x)
  int32_t height;             // rows per slice (y)
  int32_t depth;              // slices (z)
  int32_t mipSize;            // side N of the square projection image
  int32_t residentSlices;     // slices held on the device (set by CudaRenderInit1)
  int32_t rangeLow;           // first slab slice, or the lower offset below the surface
  int32_t rangeHigh;          // last slab slice (projected), or the upper offset below the surface
  int32_t surfaceWindow;      // 1: slab measured below the surface map
  int32_t depthGainMode;      // 0 off, 1 by slice, 2 by depth below the surface
  int32_t useDiffGain;        // 1: multiply by the difference gain
  int32_t centerX;            // pivot in voxels
  int32_t centerY;
  int32_t centerZ;
  uint16_t trimValue;         // current trim state; 0 means trimming is off
  uint16_t labelFilterValue;  // lowest trim label shown
  uint16_t runTrimPass;       // 1: stamp the trim drawing before projecting
  uint16_t trimShowInverted;  // 1: show the voxels the label filter rejects (in former padding)
  GpuVoxel* sliceBuffer;      // host slices for CudaSetSlice and CudaGetSlice
  uint16_t* trimImage;        // host N*N trim drawing (1 where the lasso keeps)
  uint16_t* mipImage;         // host N*N image filled by CudaRenderCopyMip
  uint16_t* mipSource;        // host N*N*3 source positions filled by CudaRenderCopyMip
  uint16_t* surfaceMap;       // host width*height surface map
  float projection[9];        // rotation matrix, row-major
  int32_t reserved0;          // padding
  float* depthGain;           // host table, one entry per slice
  float* diffGain;            // host table of 256 entries (index difference + 128)
  int32_t viewAxis;           // 0, 1 or 2
  int32_t firstSlice;         // set by CudaRenderStart
  int32_t lastSlice;          // set by CudaRenderStart
  int32_t labelFilter;        // set by CudaRenderStart: -1 plain maximum, else the threshold
  int32_t trimPassMs;         // set by CudaRenderStart: milliseconds of the trim pass
  int32_t reserved1;          // padding
};

}  // extern "C"

static_assert(sizeof(void*) == 8, "the block is laid out for 64-bit pointers");
static_assert(sizeof(RENDER) == 184);
static_assert(offsetof(RENDER, smoothMode) == 0);
static_assert(offsetof(RENDER, width) == 4);
static_assert(offsetof(RENDER, height) == 8);
static_assert(offsetof(RENDER, depth) == 12);
static_assert(offsetof(RENDER, mipSize) == 16);
static_assert(offsetof(RENDER, residentSlices) == 20);
static_assert(offsetof(RENDER, rangeLow) == 24);
static_assert(offsetof(RENDER, rangeHigh) == 28);
static_assert(offsetof(RENDER, surfaceWindow) == 32);
static_assert(offsetof(RENDER, depthGainMode) == 36);
static_assert(offsetof(RENDER, useDiffGain) == 40);
static_assert(offsetof(RENDER, centerX) == 44);
static_assert(offsetof(RENDER, centerY) == 48);
static_assert(offsetof(RENDER, centerZ) == 52);
static_assert(offsetof(RENDER, trimValue) == 56);
static_assert(offsetof(RENDER, labelFilterValue) == 58);
static_assert(offsetof(RENDER, runTrimPass) == 60);
static_assert(offsetof(RENDER, trimShowInverted) == 62);
static_assert(offsetof(RENDER, sliceBuffer) == 64);
static_assert(offsetof(RENDER, trimImage) == 72);
static_assert(offsetof(RENDER, mipImage) == 80);
static_assert(offsetof(RENDER, mipSource) == 88);
static_assert(offsetof(RENDER, surfaceMap) == 96);
static_assert(offsetof(RENDER, projection) == 104);
static_assert(offsetof(RENDER, depthGain) == 144);
static_assert(offsetof(RENDER, diffGain) == 152);
static_assert(offsetof(RENDER, viewAxis) == 160);
static_assert(offsetof(RENDER, firstSlice) == 164);
static_assert(offsetof(RENDER, lastSlice) == 168);
static_assert(offsetof(RENDER, labelFilter) == 172);
static_assert(offsetof(RENDER, trimPassMs) == 176);
