#include "viewer/render/mip_projection.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>

#include "viewer/data/volume_data_set.h"
#include "viewer/render/worker_slots.h"

namespace volmira {

MipVolume MipVolumeOf(VolumeDataSet& data) {
  MipVolume v;
  v.voxels = data.voxels.get();
  v.diffPercent = data.hasPartner ? data.diffPercent.get() : nullptr;
  v.trimMask = data.trimMask.get();
  v.surfaceWindow = data.surfaceWindow;
  v.depthTop = data.depthTop;
  v.depthBottom = data.depthBottom;
  v.slabTopDepth = data.slabTopDepth;
  v.slabBottomDepth = data.slabBottomDepth;
  return v;
}

void MipWorkspace::Prepare(int bands, int mipSize, int width) {
  const size_t pixels = static_cast<size_t>(mipSize) * mipSize;
  if (static_cast<int>(bands_.size()) != bands) bands_.resize(bands);
  for (Band& b : bands_) {
    if (b.value.size() < pixels) {
      b.value.assign(pixels, 0);
      b.source.assign(3 * pixels, 0);
    }
    if (b.scratchValue.size() < static_cast<size_t>(width)) {
      b.scratchValue.assign(width, 0);
      b.scratchPixel.assign(width, 0);
      b.columnU.assign(width, 0);
      b.columnV.assign(width, 0);
    }
    b.rowFirst = b.rowEnd = 0;
  }
}

namespace {

// Everything of one render that does not change from voxel to voxel.
struct Frame {
  int width, height, depth, size;
  int stride;
  float scale;
  float m[9];
  float px, py, pz;
  float half;  // N * 0.5
  int zFirst, zLast;  // slab, inclusive (surface window off)
  bool surfaceWindow;
  int windowLow, windowHigh;
  int depthGainMode;
  const float* depthGain;
  const float* diffGain;
  bool filterLabels;
  uint16_t showLevel;
  bool showInverted;
  bool trimPass;
  uint16_t trimState;
  const uint16_t* lasso;
  const uint16_t* surface;
  bool plain;  // values are the voxels themselves
  bool onePixelPerRow;  // a row of voxels lands on one pixel (view along x)
};

// Slice of a depth below the surface for the surface window: truncated, limited to the data.
int WindowSlice(double depthMm, double range, int depth) {
  if (range == 0) return 0;
  double s = std::trunc((depth - 1) * depthMm / range);
  s = std::min(std::max(s, 0.0), static_cast<double>(depth - 1));
  return static_cast<int>(s);
}

Frame MakeFrame(const MipJob& job, int state) {
  const RENDER& r = *job.render;
  Frame f{};
  f.width = r.width;
  f.height = r.height;
  f.depth = r.depth;
  f.size = r.mipSize;
  f.trimPass = r.runTrimPass != 0 && r.trimImage != nullptr && job.volume.trimMask != nullptr;
  // A trim pass stamps against a lasso drawn at full scale, so it never runs at the stride.
  f.stride = (state == 2 && !f.trimPass) ? 2 : 1;
  f.scale = 1.0f / static_cast<float>(f.stride);
  std::copy(r.projection, r.projection + 9, f.m);
  f.px = static_cast<float>(r.centerX);
  f.py = static_cast<float>(r.centerY);
  f.pz = static_cast<float>(r.centerZ);
  f.half = static_cast<float>(f.size) * 0.5f;
  f.surfaceWindow = job.volume.surfaceWindow == 1;
  if (f.surfaceWindow) {
    const double range = job.volume.depthBottom - job.volume.depthTop;
    f.windowLow = WindowSlice(job.volume.slabTopDepth, range, f.depth);
    f.windowHigh = WindowSlice(job.volume.slabBottomDepth, range, f.depth);
    f.zFirst = 0;
    f.zLast = f.depth - 1;
  } else {
    // The end slice is projected: the driver passes the index of the slab's last slice.
    f.zFirst = std::max(r.rangeLow, 0);
    f.zLast = std::min(r.rangeHigh, f.depth - 1);
  }
  f.depthGain = r.depthGain;
  f.depthGainMode = (r.depthGain != nullptr && (r.depthGainMode == 1 || r.depthGainMode == 2))
                        ? r.depthGainMode
                        : 0;
  f.diffGain = (r.useDiffGain != 0 && r.diffGain != nullptr) ? r.diffGain : nullptr;
  f.showLevel = r.labelFilterValue;
  f.showInverted = r.trimShowInverted != 0;
  f.filterLabels = (f.showLevel != 0 || f.showInverted) && job.volume.trimMask != nullptr;
  f.trimState = r.trimValue;
  f.lasso = r.trimImage;
  f.surface = r.surfaceMap;
  f.plain = f.stride == 1 && f.depthGainMode == 0 && f.diffGain == nullptr && !f.filterLabels &&
            !f.surfaceWindow;
  f.onePixelPerRow = f.m[0] == 0.0f && f.m[1] == 0.0f;
  return f;
}

// One coordinate of the projection, grouped as (m0*dx + m3*dy) + (m6*dz + N/2).
inline float Coord(float columnTerm, float rowTerm, float sliceTerm) {
  return (columnTerm + rowTerm) + sliceTerm;
}

inline int32_t PixelOf(float u, float v, int n) {
  const int32_t iu = static_cast<int32_t>(u);
  const int32_t iv = static_cast<int32_t>(v);
  // Values between -1 and 0 truncate to 0 and count as inside.
  if (iu < 0 || iu >= n || iv < 0 || iv >= n) return -1;
  return iv * n + iu;
}

// The image rows that a block of voxels can reach: the projection is affine, so its extremes
// lie at the corners; two rows of margin cover the rounding of single precision.
void RowsReached(const Frame& f, int x1, int y0, int y1, int z0, int z1, int* first, int* end) {
  float lo = 1e30f, hi = -1e30f;
  for (int x : {0, x1})
    for (int y : {y0, y1})
      for (int z : {z0, z1}) {
        const float dx = (static_cast<float>(x) - f.px) * f.scale;
        const float dy = (static_cast<float>(y) - f.py) * f.scale;
        const float dz = (static_cast<float>(z) - f.pz) * f.scale;
        const float v = Coord(f.m[1] * dx, f.m[4] * dy, f.m[7] * dz + f.half);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  const int a = static_cast<int>(std::max(std::floor(lo) - 2.0f, 0.0f));
  const int b = static_cast<int>(std::min(std::ceil(hi) + 3.0f, static_cast<float>(f.size)));
  *first = std::min(a, f.size);
  *end = std::max(b, *first);
}

// Gained, filtered values of one row of voxels at the stride; 0 for a voxel that fails a test
// (a value of 0 never changes a pixel, so it is the same as skipping the voxel).
void GainRow(const Frame& f, const MipVolume& vol, int z, int y, uint64_t rowIndex, int columns,
             uint16_t* out) {
  const uint16_t* vox = vol.voxels + rowIndex;
  const uint8_t* label = vol.trimMask ? vol.trimMask + rowIndex : nullptr;
  const int8_t* diff = vol.diffPercent ? vol.diffPercent + rowIndex : nullptr;
  const uint16_t* surface = f.surface ? f.surface + static_cast<size_t>(y) * f.width : nullptr;
  const float sliceGain = f.depthGainMode == 1 ? f.depthGain[std::min(z, f.depth - 1)] : 1.0f;
  const int s = f.stride;
  for (int i = 0; i < columns; ++i) {
    const int x = i * s;
    const int s0 = (surface ? surface[x] : 0) - 20;
    bool pass = true;
    if (f.surfaceWindow) pass = s0 + f.windowLow < z && z <= s0 + f.windowHigh;
    if (f.filterLabels) pass = pass && ((label[x] >= f.showLevel) != f.showInverted);
    uint16_t a = vox[x];
    if (f.depthGainMode == 1) {
      a = SaturateGained(static_cast<float>(a) * sliceGain);
    } else if (f.depthGainMode == 2) {
      const float g = z < s0 ? f.depthGain[0] : f.depthGain[std::min(z - s0, f.depth - 1)];
      a = SaturateGained(static_cast<float>(a) * g);
    }
    if (f.diffGain) a = SaturateGained(static_cast<float>(a) * f.diffGain[(diff ? diff[x] : 0) + 128]);
    out[i] = pass ? a : 0;
  }
}

// Whether a value met at row y replaces the pixel's current one. Slices are the outer walk of
// a band, so an equal value met later comes from a later slice; it still comes first in the
// order row, slice, column when its row is smaller.
inline bool Replaces(uint16_t value, uint16_t current, int y, const uint16_t* source) {
  return value > current || (value == current && value != 0 && y < source[1]);
}

inline void Store(uint16_t* value, uint16_t* source, int32_t p, uint16_t v, int x, int y, int z) {
  value[p] = v;
  uint16_t* s = source + 3 * static_cast<size_t>(p);
  s[0] = static_cast<uint16_t>(x);
  s[1] = static_cast<uint16_t>(y);
  s[2] = static_cast<uint16_t>(z);
}

}  // namespace

void ProjectMipRows(const MipJob& job, int slot) {
  MipWorkspace& ws = *job.workspace;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int bandIndex = slot < 0 ? 0 : slot;
  if (slot < 0)
    for (int i = 1; i < ws.bandCount(); ++i) ws.band(i).rowFirst = ws.band(i).rowEnd = 0;
  MipWorkspace::Band& band = ws.band(bandIndex);
  band.rowFirst = band.rowEnd = 0;

  std::atomic_ref<int32_t> state(*job.renderState);
  const Frame f = MakeFrame(job, state.load());
  const MipVolume& vol = job.volume;
  const int n = f.size;
  const int s = f.stride;
  const int y0 = BandFirstRow(bandIndex, bands, f.height);
  const int y1 = BandEndRow(bandIndex, bands, f.height);
  if (y0 >= y1 || f.width <= 0 || n <= 0 || vol.voxels == nullptr) return;

  int zFirst = f.zFirst, zLast = f.zLast;
  if (f.surfaceWindow) {
    // Only slices inside some column's window can pass.
    int s0min = 65535, s0max = 0;
    if (f.surface) {
      for (int y = y0; y < y1; y += s)
        for (int x = 0; x < f.width; x += s) {
          const int v = f.surface[static_cast<size_t>(y) * f.width + x];
          s0min = std::min(s0min, v);
          s0max = std::max(s0max, v);
        }
    } else {
      s0min = s0max = 0;
    }
    zFirst = std::max(zFirst, s0min - 20 + f.windowLow + 1);
    zLast = std::min(zLast, s0max - 20 + f.windowHigh);
    zFirst = (zFirst + s - 1) / s * s;  // the stride starts at slice 0
  }
  if (zFirst > zLast) return;

  const int columns = (f.width + s - 1) / s;
  const int yLastSampled = y0 + (y1 - 1 - y0) / s * s;
  const int zLastSampled = zFirst + (zLast - zFirst) / s * s;
  RowsReached(f, (columns - 1) * s, y0, yLastSampled, zFirst, zLastSampled, &band.rowFirst,
              &band.rowEnd);
  uint16_t* img = band.value.data();
  uint16_t* src = band.source.data();
  std::fill(img + static_cast<size_t>(band.rowFirst) * n, img + static_cast<size_t>(band.rowEnd) * n,
            0);
  std::fill(src + 3 * static_cast<size_t>(band.rowFirst) * n,
            src + 3 * static_cast<size_t>(band.rowEnd) * n, 0);
  if (band.rowFirst >= band.rowEnd) return;

  float* colU = band.columnU.data();
  float* colV = band.columnV.data();
  for (int i = 0; i < columns; ++i) {
    const float dx = (static_cast<float>(i * s) - f.px) * f.scale;
    colU[i] = f.m[0] * dx;
    colV[i] = f.m[1] * dx;
  }
  int32_t* pix = band.scratchPixel.data();
  uint16_t* gained = band.scratchValue.data();
  const uint64_t sliceSize = static_cast<uint64_t>(f.width) * f.height;

  for (int z = zFirst; z <= zLast; z += s) {
    if (!f.trimPass && state.load(std::memory_order_relaxed) >= 4 && job.buttonHeld &&
        job.buttonHeld()) {
      state.store(5);
      return;
    }
    const float dz = (static_cast<float>(z) - f.pz) * f.scale;
    const float sliceU = f.m[6] * dz + f.half;
    const float sliceV = f.m[7] * dz + f.half;
    for (int y = y0; y < y1; y += s) {
      const float dy = (static_cast<float>(y) - f.py) * f.scale;
      const float rowU = f.m[3] * dy;
      const float rowV = f.m[4] * dy;
      const uint64_t rowIndex = static_cast<uint64_t>(z) * sliceSize + static_cast<uint64_t>(y) * f.width;

      if (f.onePixelPerRow) {
        const int32_t p = PixelOf(Coord(colU[0], rowU, sliceU), Coord(colV[0], rowV, sliceV), n);
        if (p < 0) continue;
        if (f.trimPass && (f.lasso[p] & 1)) {
          uint8_t* label = vol.trimMask + rowIndex;
          for (int x = 0; x < f.width; ++x)
            if (label[x] + 1 >= f.trimState) label[x] = static_cast<uint8_t>(f.trimState);
        }
        const uint16_t* vals = vol.voxels + rowIndex;
        if (!f.plain) {
          GainRow(f, vol, z, y, rowIndex, columns, gained);
          vals = gained;
        }
        uint16_t best = 0;
        int at = 0;
        for (int i = 0; i < columns; ++i)
          if (vals[i] > best) {
            best = vals[i];
            at = i;
          }
        if (Replaces(best, img[p], y, src + 3 * static_cast<size_t>(p)))
          Store(img, src, p, best, at * s, y, z);
        continue;
      }

      for (int i = 0; i < columns; ++i)
        pix[i] = PixelOf(Coord(colU[i], rowU, sliceU), Coord(colV[i], rowV, sliceV), n);
      if (f.trimPass) {
        uint8_t* label = vol.trimMask + rowIndex;
        for (int x = 0; x < f.width; ++x) {
          const int32_t p = pix[x];
          if (p >= 0 && (f.lasso[p] & 1) && label[x] + 1 >= f.trimState)
            label[x] = static_cast<uint8_t>(f.trimState);
        }
      }
      const uint16_t* vals = vol.voxels + rowIndex;
      if (!f.plain) {
        GainRow(f, vol, z, y, rowIndex, columns, gained);
        vals = gained;
      }
      for (int i = 0; i < columns; ++i) {
        const int32_t p = pix[i];
        if (p < 0) continue;
        const uint16_t v = vals[i];
        if (Replaces(v, img[p], y, src + 3 * static_cast<size_t>(p))) Store(img, src, p, v, i * s, y, z);
      }
    }
  }
}

void MergeMipRows(const MipJob& job, int slot) {
  const RENDER& r = *job.render;
  MipWorkspace& ws = *job.workspace;
  const int n = r.mipSize;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int first = slot < 0 ? 0 : BandFirstRow(slot, bands, n);
  const int end = slot < 0 ? n : BandEndRow(slot, bands, n);
  for (int row = first; row < end; ++row) {
    uint16_t* outV = r.mipImage + static_cast<size_t>(row) * n;
    uint16_t* outS = r.mipSource + 3 * static_cast<size_t>(row) * n;
    bool filled = false;
    for (int b = 0; b < ws.bandCount(); ++b) {
      MipWorkspace::Band& band = ws.band(b);
      if (row < band.rowFirst || row >= band.rowEnd) continue;
      const uint16_t* v = band.value.data() + static_cast<size_t>(row) * n;
      const uint16_t* s = band.source.data() + 3 * static_cast<size_t>(row) * n;
      if (!filled) {
        std::memcpy(outV, v, n * sizeof(uint16_t));
        std::memcpy(outS, s, 3 * n * sizeof(uint16_t));
        filled = true;
        continue;
      }
      // Bands come in row order: a later band wins only when strictly greater.
      for (int c = 0; c < n; ++c)
        if (v[c] > outV[c]) {
          outV[c] = v[c];
          std::memcpy(outS + 3 * c, s + 3 * c, 3 * sizeof(uint16_t));
        }
    }
    if (!filled) {
      std::memset(outV, 0, n * sizeof(uint16_t));
      std::memset(outS, 0, 3 * n * sizeof(uint16_t));
    }
  }
}

void RenderMipOnWorkers(const MipJob& job) {
  MipJob j = job;
  MipWorkspace local;
  if (j.workspace == nullptr) j.workspace = &local;
  int32_t localState = 0;
  if (j.renderState == nullptr) j.renderState = &localState;
  const RENDER& r = *j.render;
  if (r.mipSize <= 0 || r.mipImage == nullptr || r.mipSource == nullptr) return;
  j.workerCount = std::max(j.workerCount, 1);
  j.workspace->Prepare(j.workerCount, r.mipSize, std::max(r.width, 1));
  std::barrier sync(j.workerCount);
  RunWorkerSlots(j.workerCount, [&](int slot) {
    ProjectMipRows(j, slot);
    sync.arrive_and_wait();
    if (std::atomic_ref<int32_t>(*j.renderState).load() != 5) MergeMipRows(j, slot);
  });
  if (r.runTrimPass != 0 && r.trimImage != nullptr && j.volume.trimMask != nullptr) {
    const uint64_t count = static_cast<uint64_t>(r.width) * r.height * r.depth;
    j.volume.trimMask[count] = 1;
  }
}

}  // namespace volmira
