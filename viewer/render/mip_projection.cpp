#include "viewer/render/mip_projection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>

#include "viewer/data/volume_data_set.h"
#include "controls/worker_slots.h"
#include "platform/memory.h"
#include "viewer/render/mip_rows.h"

namespace volmira {

MipVolume MipVolumeOf(VolumeDataSet& data) {
  MipVolume v;
  v.voxels = data.ShownVoxels();
  v.diffPercent = data.hasPartner ? data.diffPercent.get() : nullptr;
  v.trimMask = data.trimMask.get();
  v.surfaceWindow = data.surfaceWindow;
  v.depthTop = data.depthTop;
  v.depthBottom = data.depthBottom;
  v.slabTopDepth = data.slabTopDepth;
  v.slabBottomDepth = data.slabBottomDepth;
  return v;
}

void MipWorkspace::Band::LazyBuffer::Reserve(size_t count, bool whole) {
  if (size >= count && (large || !whole)) return;
  // Zeros whose pages are made only where a band writes. A band met alone is met along slanted
  // lines all over the image, which large pages serve; the bands of many workers each reach a
  // part, which whole large pages would round up (60 MiB more at 16 workers, 512 cubed).
  data.reset(static_cast<uint16_t*>(platform::AllocateZeroed(count * sizeof(uint16_t), whole)));
  size = data ? count : 0;
  large = data && whole;
  if (!data) throw std::bad_alloc();
}

void MipWorkspace::Prepare(int bands, int mipSize, int width) {
  const size_t pixels = static_cast<size_t>(mipSize) * mipSize;
  if (static_cast<int>(bands_.size()) != bands) bands_.resize(bands);
  for (Band& b : bands_) {
    b.value.Reserve(pixels + 2, bands == 1);  // the floored path reads the spare word's value, 32 bits
    b.source.Reserve(4 * (pixels + 1), bands == 1);
    if (b.scratchPixel.size() < static_cast<size_t>(width)) {
      b.scratchValue.assign(static_cast<size_t>(mip::kMetRows) * width, 0);
      b.scratchPixel.assign(width, 0);
      b.columnU.assign(width, 0);
      b.columnV.assign(width, 0);
      b.columnTag.assign(width, 0);
      b.depthFactor.assign(width, 0);
      b.diffFactor.assign(width, 0);
      b.sampled.assign(static_cast<size_t>(mip::kMetRows) * width, 0);
      b.reversed.assign(3 * static_cast<size_t>(width), 0);
      b.columnBest.assign(width, 0);
      b.columnRow.assign(width, 0);
      b.carryAt.assign(static_cast<size_t>(mip::kCarriedBlockRows) * width, 0);
      b.carryKey.assign(static_cast<size_t>(mip::kCarriedBlockRows) * width, 0);
      b.listAt.assign(static_cast<size_t>(width) + 16, 0);
      b.listKey.assign(static_cast<size_t>(width) + 16, 0);
    }
    b.rowFirst = b.rowEnd = 0;
    b.packed = false;
  }
}

void ProjectMipRows(const MipJob& job, int slot) {
  MipWorkspace& ws = *job.workspace;
  const int bands = slot < 0 ? 1 : std::max(job.workerCount, 1);
  const int bandIndex = slot < 0 ? 0 : slot;
  if (slot < 0)
    for (int i = 1; i < ws.bandCount(); ++i) ws.band(i).rowFirst = ws.band(i).rowEnd = 0;
  MipWorkspace::Band& band = ws.band(bandIndex);
  band.rowFirst = band.rowEnd = 0;
  band.packed = false;

  std::atomic_ref<int32_t> state(*job.renderState);
  const mip::Frame f = mip::MakeFrame(job, state.load());
  const MipVolume& vol = job.volume;
  const int n = f.size;
  const int s = f.stride;
  const int y0 = BandFirstRow(bandIndex, bands, f.height);
  const int y1 = BandEndRow(bandIndex, bands, f.height);
  if (y0 >= y1 || f.width <= 0 || n <= 0 || vol.voxels == nullptr) return;

  int zFirst = f.zFirst, zLast = f.zLast;
  if (f.surfaceWindow && !f.trimPass) {
    // Only slices inside some column's window can pass (the trim pass stamps every slice).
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
  if (!mip::RowsReached(f, (columns - 1) * s, y0, yLastSampled, zFirst, zLastSampled, &band.rowFirst,
                        &band.rowEnd))
    return;
  // A view turned off the axes meets the band's image through packed words; the axis views
  // keep values and sources apart for their vector shortcuts.
  const bool turned = !f.onePixelPerRow && (!f.maybeContiguous || f.trimPass);
  uint16_t* img = band.value.get();
  uint16_t* src = band.source.get();
  uint64_t* words = band.words();
  band.packed = turned;
  if (turned)
    std::fill(words + static_cast<size_t>(band.rowFirst) * n, words + static_cast<size_t>(band.rowEnd) * n,
              0);
  else
    std::fill(img + static_cast<size_t>(band.rowFirst) * n, img + static_cast<size_t>(band.rowEnd) * n,
              0);
  // Sources are read only where the value is not 0, so they need no clearing.
  if (band.rowFirst >= band.rowEnd) return;

  float* colU = band.columnU.data();
  float* colV = band.columnV.data();
  for (int i = 0; i < columns; ++i) {
    const float dx = (static_cast<float>(i * s) - f.px) * f.scale;
    colU[i] = f.m[0] * dx;
    colV[i] = f.m[1] * dx;
  }
  uint64_t* colTag = band.columnTag.data();
  if (turned)
    for (int i = 0; i < columns; ++i) colTag[i] = mip::ColumnTag(i * s);
  int32_t* pix = band.scratchPixel.data();
  uint16_t* gained = band.scratchValue.data();
  if (!f.plain) mip::BuildLabelDiffTable(f, band.labelDiff);
  // Rows whose placement every slice shares (m6 = m7 = 0), or slices whose placement every
  // row shares (m3 = m4 = 0), keep it from the first slice or row: 4 numbers a row.
  const bool sliceFree = f.m[6] == 0.0f && f.m[7] == 0.0f;
  const bool rowFree = f.m[3] == 0.0f && f.m[4] == 0.0f;
  const int bandRows = (y1 - y0 + s - 1) / s;
  if (f.maybeContiguous) band.runs.resize(4 * static_cast<size_t>(sliceFree ? bandRows : 1));
  const uint64_t sliceSize = static_cast<uint64_t>(f.width) * f.height;

  const mip::BandWalk w{.f = f, .job = job, .band = band, .y0 = y0, .y1 = y1, .zFirst = zFirst, .zLast = zLast,
                        .columns = columns, .sliceSize = sliceSize, .colU = colU, .colV = colV, .colTag = colTag,
                        .pix = pix, .gained = gained, .sampled = band.sampled.data(), .words = words, .img = img,
                        .src = src, .sliceFree = sliceFree, .rowFree = rowFree};
  if (!turned) return mip::ProjectAxisView(w);
  // A turned view on its path; the trim pass needs every column's pixel, which the row by row
  // path makes.
#if defined(__x86_64__)
  if (!f.trimPass) switch (f.path) {
      case MipPath::kAvx512: return mip::MeetRowsAvx512(w, false);
      case MipPath::kAvx512ReadBack: return mip::MeetRowsAvx512(w, true);
      case MipPath::kAvx512Gather: return mip::MeetRowsGathered(w);
      case MipPath::kAvx512Carry: return mip::MeetRowsCarried(w);
      case MipPath::kAvx2Floor: return mip::MeetRowsFloored(w, false);
      case MipPath::kAvx2FloorExact: return mip::MeetRowsFloored(w, true);
      default: break;
    }
#endif
  mip::MeetRowByRow(w);
}

bool MipPathKeyOf(const MipJob& job, MipPathKey* key) {
  const RENDER& r = *job.render;
  const float* m = r.projection;
  const bool trimPass = r.runTrimPass != 0 && r.trimImage != nullptr && job.volume.trimMask != nullptr;
  const bool onePixelPerRow = m[0] == 0.0f && m[1] == 0.0f;
  const bool maybeContiguous = (m[0] == 1.0f || m[0] == -1.0f) && m[1] == 0.0f;
  if (trimPass || onePixelPerRow || maybeContiguous) return false;
  key->workers = std::max(job.workerCount, 1);
  key->stride = job.renderState && std::atomic_ref<int32_t>(*job.renderState).load() == 2 ? 2 : 1;
  key->width = r.width;
  key->height = r.height;
  key->depth = r.depth;
  // At the stride a sampled slice lies two voxels on at half the scale: the same length.
  const double step = std::sqrt(double(m[6]) * m[6] + double(m[7]) * m[7]);
  key->slant = step < 0.35 ? 0 : 1;
  return true;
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
  // A turned view on the path measured fastest for its kind, or the next one to time.
  MipPathKey key;
  const bool measured = j.path == MipPath::kAuto && MipPathKeyOf(j, &key);
  if (measured) j.path = NextMipPath(key);
  SlotBarrier sync(j.workerCount);
  const auto start = std::chrono::steady_clock::now();
  RunWorkerSlots(j.workerCount, [&](int slot) {
    ProjectMipRows(j, slot);
    sync.ArriveAndWait();
    if (std::atomic_ref<int32_t>(*j.renderState).load() != 5) MergeMipRows(j, slot);
  });
  if (measured && std::atomic_ref<int32_t>(*j.renderState).load() != 5)
    RecordMipPathTime(key, j.path,
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  if (r.runTrimPass != 0 && r.trimImage != nullptr && j.volume.trimMask != nullptr) {
    const uint64_t count = static_cast<uint64_t>(r.width) * r.height * r.depth;
    j.volume.trimMask[count] = 1;
  }
}

}  // namespace volmira
