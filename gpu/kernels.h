// Per-thread bodies of the library's kernels, written once: nvcc compiles them for the device,
// the host compiler for the CPU backend. A kernel is a small struct of arguments whose call
// operator is one thread, given its block and thread index (device.h launches it).
//
// The per-voxel rule is the CPU renderer's (viewer/render): the same projection formula in
// single precision, the truncation toward zero (a coordinate between -1 and 0 still lands in
// pixel 0), the depth gain clamped to the last slice, the label filter with its inverted view,
// both gained truncations saturated at 65535, the slab's end slice included, and the trim labels
// stamped on the projected slab. Each voxel's position is computed from its own coordinates
// rather than advanced along the walk, so that the device image is the CPU image bit for bit.
#pragma once

#include <atomic>
#include <cstdint>

#include "gpu/render_block.h"

#if defined(__CUDACC__)
#define VOLMIRA_HD __host__ __device__
#else
#define VOLMIRA_HD
#endif

namespace volmira_gpu {

struct Index3 {
  uint32_t x, y, z;
};

// Per-pixel key: value in the top 16 bits, then 65535 - y, 65535 - z, 65535 - x, so that the
// largest key is the largest value and, among equal values, the smallest row, slice, column.
using PixelKey = unsigned long long;

VOLMIRA_HD inline PixelKey MakeKey(uint32_t value, uint32_t x, uint32_t y, uint32_t z) {
  return (PixelKey(value) << 48) | (PixelKey(65535u - y) << 32) | (PixelKey(65535u - z) << 16) |
         PixelKey(65535u - x);
}

VOLMIRA_HD inline void AtomicMaxKey(PixelKey* p, PixelKey v) {
#if defined(__CUDA_ARCH__)
  atomicMax(p, v);
#elif !defined(__CUDACC__)  // the CPU backend: a compare-and-swap loop
  std::atomic_ref<PixelKey> a(*p);
  PixelKey cur = a.load(std::memory_order_relaxed);
  while (cur < v && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
  }
#endif
}

VOLMIRA_HD inline int MinInt(int a, int b) { return a < b ? a : b; }
VOLMIRA_HD inline int MaxInt(int a, int b) { return a > b ? a : b; }

// Truncation toward zero, saturated to 0..65535 (a NaN gives 0).
VOLMIRA_HD inline uint32_t SaturateU16(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return uint32_t(v);
}

// Depth gain factor: mode 1 by slice, mode 2 by depth below the surface offset s0 (slice 0's
// entry above it); the index never passes the last slice.
VOLMIRA_HD inline float DepthGainFactor(const float* table, int mode, int z, int s0, int depth) {
  if (mode == 1) return table[MinInt(z, depth - 1)];
  if (mode == 2) return z < s0 ? table[0] : table[MinInt(z - s0, depth - 1)];
  return 1.0f;
}

// The label filter: shown when (label >= level) differs from the inverted view flag.
VOLMIRA_HD inline bool LabelShown(uint32_t label, uint32_t level, bool inverted) {
  return (label >= level) != inverted;
}

// Fields of the device block every thread needs, read once per thread.
struct View {
  float m[9];
  float cx, cy, cz;
  float halfN, fN;
  int width, height, depth, N;
  int firstSlice, lastSlice;  // projected slices, both included
  int depthGainMode, surfaceWindow, rangeLow, rangeHigh, useDiffGain;
  bool plain;  // no gain, window or label filter: the value is the intensity
  uint32_t level;
  bool inverted;
  uint32_t trimValue;
};

VOLMIRA_HD inline View LoadView(const RENDER& r) {
  View v;
  for (int i = 0; i < 9; ++i) v.m[i] = r.projection[i];
  v.cx = float(r.centerX);
  v.cy = float(r.centerY);
  v.cz = float(r.centerZ);
  v.N = r.mipSize;
  v.fN = float(r.mipSize);
  v.halfN = v.fN * 0.5f;
  v.width = r.width;
  v.height = r.height;
  v.depth = r.depth;
  v.firstSlice = r.firstSlice;
  v.lastSlice = r.lastSlice;
  v.depthGainMode = r.depthGainMode;
  v.surfaceWindow = r.surfaceWindow;
  v.rangeLow = r.rangeLow;
  v.rangeHigh = r.rangeHigh;
  v.useDiffGain = r.useDiffGain;
  v.plain = r.labelFilter == -1;
  v.level = r.labelFilterValue;
  v.inverted = r.trimShowInverted != 0;
  v.trimValue = r.trimValue;
  return v;
}

// The projection of voxel (x, y, z) to the pixel (u, v); false when it falls outside the image.
VOLMIRA_HD inline bool ProjectToPixel(const View& w, int x, int y, int z, uint32_t* pu,
                                      uint32_t* pv) {
  float dx = float(x) - w.cx;
  float dy = float(y) - w.cy;
  float dz = float(z) - w.cz;
  float u = (w.m[0] * dx + w.m[3] * dy) + (w.m[6] * dz + w.halfN);
  float v = (w.m[1] * dx + w.m[4] * dy) + (w.m[7] * dz + w.halfN);
  // Truncation toward zero: everything above -1 and below N lands inside.
  if (!(u > -1.0f && u < w.fN && v > -1.0f && v < w.fN)) return false;
  *pu = uint32_t(int(u));
  *pv = uint32_t(int(v));
  return true;
}

// Arguments of the projection kernels (device pointers).
struct ProjectArgs {
  const RENDER* block;
  const GpuVoxel* volume;
  PixelKey* keys;
  const uint16_t* surfaceMap;
  const float* depthGain;
  const float* diffGain;
};

// One voxel's contribution to its pixel's key.
VOLMIRA_HD inline void ProjectVoxel(const ProjectArgs& a, const View& w, int x, int y, int z) {
  uint32_t u, v;
  if (!ProjectToPixel(w, x, y, z, &u, &v)) return;
  GpuVoxel word = a.volume[(uint64_t(z) * uint64_t(w.height) + uint64_t(y)) * uint64_t(w.width) +
                           uint64_t(x)];
  uint32_t value = word & 0xFFFFu;
  if (!w.plain) {
    int s0 = int(a.surfaceMap[uint64_t(y) * uint64_t(w.width) + uint64_t(x)]) - 20;
    if (w.surfaceWindow == 1 && !(s0 + w.rangeLow < z && z <= s0 + w.rangeHigh)) return;
    if (!LabelShown(word >> 24, w.level, w.inverted)) return;
    float g = DepthGainFactor(a.depthGain, w.depthGainMode, z, s0, w.depth);
    uint32_t gained = SaturateU16(float(value) * g);
    float d = w.useDiffGain ? a.diffGain[int(int8_t(uint8_t(word >> 16))) + 128] : 1.0f;
    value = SaturateU16(float(gained) * d);
  }
  if (value == 0) return;
  AtomicMaxKey(&a.keys[uint64_t(v) * uint64_t(w.N) + u], MakeKey(value, x, y, z));
}

// gpuRenderXY: block (32, 32, 1), grid (width/32 + 1, height/32 + 1, 16); thread (x, y) walks
// every 16th slice from firstSlice + the grid's z index.
struct RenderXY {
  ProjectArgs a;
  VOLMIRA_HD void operator()(Index3 block, Index3 thread) const {
    View w = LoadView(*a.block);
    int x = int(block.x * 32 + thread.x), y = int(block.y * 32 + thread.y);
    if (x >= w.width || y >= w.height) return;
    for (int z = w.firstSlice + int(block.z); z <= w.lastSlice; z += 16) ProjectVoxel(a, w, x, y, z);
  }
};

// gpuRenderXZ: block (4, 5, 1), grid (width/4 + 1, depth/5 + 1, 64); thread (x, z) walks its
// grid z index's chunk of ceil(height/64) rows.
struct RenderXZ {
  ProjectArgs a;
  VOLMIRA_HD void operator()(Index3 block, Index3 thread) const {
    View w = LoadView(*a.block);
    int x = int(block.x * 4 + thread.x), z = int(block.y * 5 + thread.y);
    if (x >= w.width || z < w.firstSlice || z > w.lastSlice) return;
    int chunk = (w.height + 63) / 64;
    int y0 = int(block.z) * chunk, y1 = MinInt(w.height, y0 + chunk);
    for (int y = y0; y < y1; ++y) ProjectVoxel(a, w, x, y, z);
  }
};

// gpuRenderYZ: block (3, 7, 1), grid (ceil(height/3), ceil(depth/7), 1); thread (y, z) walks the
// columns whose projection can fall inside the image. The interval is worked out in double with a
// pixel of slack on each side; every column in it is still tested exactly, so it only saves work.
struct RenderYZ {
  ProjectArgs a;
  VOLMIRA_HD static void Clip(double c, double step, double limit, double* lo, double* hi) {
    // Columns x with -2 < c + step * x < limit + 1.
    if (step > -1e-12 && step < 1e-12) {
      if (!(c > -2.0 && c < limit + 1.0)) *hi = -1.0;
      return;
    }
    double a0 = (-2.0 - c) / step, a1 = (limit + 1.0 - c) / step;
    if (a0 > a1) {
      double t = a0;
      a0 = a1;
      a1 = t;
    }
    if (a0 > *lo) *lo = a0;
    if (a1 < *hi) *hi = a1;
  }
  VOLMIRA_HD void operator()(Index3 block, Index3 thread) const {
    View w = LoadView(*a.block);
    int y = int(block.x * 3 + thread.x), z = int(block.y * 7 + thread.y);
    if (y >= w.height || z < w.firstSlice || z > w.lastSlice) return;
    double dy = double(y) - w.cy, dz = double(z) - w.cz;
    double u0 = -w.cx * double(w.m[0]) + dy * w.m[3] + dz * w.m[6] + w.halfN;
    double v0 = -w.cx * double(w.m[1]) + dy * w.m[4] + dz * w.m[7] + w.halfN;
    double lo = 0.0, hi = double(w.width - 1);
    Clip(u0, w.m[0], w.fN, &lo, &hi);
    Clip(v0, w.m[1], w.fN, &lo, &hi);
    if (hi < lo) return;
    int x0 = MaxInt(0, int(lo) - 1), x1 = MinInt(w.width - 1, int(hi) + 1);
    for (int x = x0; x <= x1; ++x) ProjectVoxel(a, w, x, y, z);
  }
};

// Unpacks each pixel's key into the image and its source position (0 and (0, 0, 0) for none).
struct ResolveKeys {
  const RENDER* block;
  const PixelKey* keys;
  uint16_t* image;
  uint16_t* source;
  VOLMIRA_HD void operator()(Index3 b, Index3 t) const {
    uint64_t n = uint64_t(block->mipSize) * uint64_t(block->mipSize);
    uint64_t i = uint64_t(b.x) * 256 + t.x;
    if (i >= n) return;
    PixelKey k = keys[i];
    if (k == 0) return;
    image[i] = uint16_t(k >> 48);
    source[3 * i + 0] = uint16_t(65535u - uint32_t(k & 0xFFFF));
    source[3 * i + 1] = uint16_t(65535u - uint32_t((k >> 32) & 0xFFFF));
    source[3 * i + 2] = uint16_t(65535u - uint32_t((k >> 16) & 0xFFFF));
  }
};

// gpuSmoothing: block (4, 1, 1), grid (ceil((N - 2)/4), N - 2, 1) over the interior; mode 2 the
// 3x3 mean, otherwise the mean of the pixel and its four neighbours.
struct Smoothing {
  const RENDER* block;
  const uint16_t* image;
  uint16_t* smoothed;
  VOLMIRA_HD void operator()(Index3 b, Index3 t) const {
    int N = block->mipSize;
    int c = int(b.x * 4 + t.x) + 1, r = int(b.y) + 1;
    if (c > N - 2 || r > N - 2) return;
    const uint16_t* p = image + uint64_t(r) * uint64_t(N) + c;
    uint32_t sum;
    if (block->smoothMode == 2) {
      sum = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += p[dr * N + dc];
      sum /= 9;
    } else {
      sum = (uint32_t(p[0]) + p[-1] + p[1] + p[-N] + p[N]) / 5;
    }
    smoothed[uint64_t(r) * uint64_t(N) + c] = uint16_t(sum);
  }
};

// gpuUpdateTrimVol2: block (32, 32, 1), grid (width/32 + 1, height/32 + 1, 1); thread (x, y)
// stamps the current trim state into the labels of its column's projected slab voxels that fall
// on a pixel the lasso keeps (bit 0 of the drawing) and whose label + 1 reaches the state.
struct StampTrim {
  const RENDER* block;
  GpuVoxel* volume;
  const uint16_t* drawing;
  VOLMIRA_HD void operator()(Index3 b, Index3 t) const {
    View w = LoadView(*block);
    int x = int(b.x * 32 + t.x), y = int(b.y * 32 + t.y);
    if (x >= w.width || y >= w.height || block->residentSlices < 1) return;
    for (int z = w.firstSlice; z <= w.lastSlice; ++z) {
      uint32_t u, v;
      if (!ProjectToPixel(w, x, y, z, &u, &v)) continue;
      if ((drawing[uint64_t(v) * uint64_t(w.N) + u] & 1u) == 0) continue;
      GpuVoxel* p =
          &volume[(uint64_t(z) * uint64_t(w.height) + uint64_t(y)) * uint64_t(w.width) + uint64_t(x)];
      if ((*p >> 24) + 1 >= w.trimValue) *p = (*p & 0x00FFFFFFu) | ((w.trimValue & 0xFFu) << 24);
    }
  }
};

// gpuUpdateTrimVol: 256 threads a block over every resident voxel; a label above the limit
// becomes the limit.
struct ClampTrim {
  GpuVoxel* volume;
  uint64_t count;
  uint32_t limit;
  VOLMIRA_HD void operator()(Index3 b, Index3 t) const {
    uint64_t i = uint64_t(b.x) * 256 + t.x;
    if (i >= count) return;
    GpuVoxel word = volume[i];
    if ((word >> 24) > limit) volume[i] = (word & 0x00FFFFFFu) | (limit << 24);
  }
};

}  // namespace volmira_gpu
