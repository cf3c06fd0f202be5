#include "viewer/data/volume_data_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "controls/worker_slots.h"
#include "platform/memory.h"

uint32_t ComputeMipSize(uint32_t width, uint32_t height, uint32_t depth) {
  // The squares and their sum wrap as 32-bit values, as the projection's buffers expect.
  const uint32_t sum = depth * depth + height * height + width * width;
  uint64_t root = uint64_t(std::sqrt(double(sum)));
  while (root * root > sum) --root;
  while ((root + 1) * (root + 1) <= sum) ++root;
  return uint32_t(root);
}

void VolumeDataSet::SetDimensions(uint32_t w, uint32_t h, uint32_t d) {
  width = w;
  height = h;
  depth = d;
  voxelCount = uint64_t(w) * h * d;
  sliceSize = w * h;
  mipSize = ComputeMipSize(w, h, d);
}

namespace {

// Touches one byte a page of the buffers in bands on the workers, with a write that leaves
// the byte as it was, so that their pages exist: making a page (clearing it) costs about as
// much as reading it from the page cache, and one reading thread would make every page of
// the volume alone, or threads writing slices side by side would each clear the same large
// page. Each band holds whole large pages (2 MiB), so that no two workers make the same
// one; a buffer below 8 MiB is left to its writer, whose own faults cost no more.
struct FreshBuffer {
  void* data;
  size_t bytes;
};
void MakePages(std::initializer_list<FreshBuffer> buffers, int workers) {
  constexpr size_t kPage = 4096, kLargePage = size_t(2) << 20, kBand = 2 * kLargePage;
  struct Band {
    uintptr_t from, to;
  };
  std::vector<Band> bands;
  size_t total = 0;
  for (const FreshBuffer& b : buffers)
    if (b.bytes >= 2 * kBand) total += b.bytes;
  const size_t count = std::min<size_t>(size_t(std::max(1, workers)), total / kBand);
  if (count <= 1) return;
  // Every buffer in bands of about total / count, each ending on a large page boundary.
  const size_t span = (total / count + kLargePage - 1) & ~(kLargePage - 1);
  for (const FreshBuffer& b : buffers) {
    if (b.bytes < 2 * kBand) continue;
    const uintptr_t begin = uintptr_t(b.data), end = begin + b.bytes;
    for (uintptr_t from = begin; from < end;) {
      const uintptr_t to = std::min(end, ((from + span) & ~uintptr_t(kLargePage - 1)));
      bands.push_back({from, to > from ? to : end});
      from = to > from ? to : end;
    }
  }
  std::atomic<size_t> next{0};
  volmira::RunWorkerSlots(int(std::min(count, bands.size())), [&](int) {
    for (size_t k; (k = next.fetch_add(1)) < bands.size();)
      for (uintptr_t at = bands[k].from; at < bands[k].to; at = (at + kPage) & ~uintptr_t(kPage - 1))
        __atomic_fetch_or(reinterpret_cast<volatile uint8_t*>(at), uint8_t(0), __ATOMIC_RELAXED);
  });
}

}  // namespace

bool VolumeDataSet::GrowVoxelArrays(int workers, bool withDifference) {
  if (voxelCount + 1 <= capacity) return true;
  differencePagesMade = false;
  voxels.reset();
  diffPercent.reset();
  trimMask.reset();
  segmentLabels.reset();
  capacity = 0;
  try {
    const size_t n = size_t(voxelCount + 1);
    voxels = std::make_unique_for_overwrite<uint16_t[]>(n);
    diffPercent = std::make_unique_for_overwrite<int8_t[]>(n);
    trimMask = std::make_unique_for_overwrite<uint8_t[]>(n);
    segmentLabels = std::make_unique_for_overwrite<uint8_t[]>(n);
    platform::AdviseLargePages(voxels.get(), n * sizeof(uint16_t));
    platform::AdviseLargePages(diffPercent.get(), n);
    platform::AdviseLargePages(trimMask.get(), n);
    platform::AdviseLargePages(segmentLabels.get(), n);
    // The differences only where a partner will write them: otherwise their pages are not
    // needed.
    if (withDifference) MakePages({{voxels.get(), n * sizeof(uint16_t)}, {diffPercent.get(), n}}, workers);
    else MakePages({{voxels.get(), n * sizeof(uint16_t)}}, workers);
    differencePagesMade = withDifference;
    // Labels are mostly never drawn: their pages stay unmade until written.
    platform::ZeroPages(trimMask.get(), n);
    platform::ZeroPages(segmentLabels.get(), n);
    capacity = voxelCount + 1;
    return true;
  } catch (const std::bad_alloc&) {
    voxels.reset();
    diffPercent.reset();
    trimMask.reset();
    segmentLabels.reset();
    return false;
  }
}

void VolumeDataSet::MakeDifferencePages(int workers) {
  if (differencePagesMade || !diffPercent) return;
  MakePages({{diffPercent.get(), size_t(capacity)}}, workers);
  differencePagesMade = true;
}

bool VolumeDataSet::AllocateOpenBuffers(uint32_t physicalCoreCount) {
  const size_t image = size_t(mipSize) * mipSize;
  // Buffers of the sizes they already have are kept and cleared as new ones would be: the
  // same contents, without the page faults of fresh memory, which cost more than the read of
  // a volume on some machines.
  if (gpuStaging && image == openImage && sliceSize == openSlice && depth == openDepth &&
      physicalCoreCount == stagingSlices) {
    std::memset(mipImage.get(), 0, image * sizeof(uint16_t));
    std::memset(filteredImage.get(), 0, image * sizeof(uint16_t));
    std::memset(mipSource.get(), 0, 3 * image * sizeof(uint16_t));
    std::memset(displayBits[0].get(), 0, image * sizeof(uint32_t));
    std::memset(displayBits[1].get(), 0, image * sizeof(uint32_t));
    std::memset(depthGain.get(), 0, depth * sizeof(float));
    return true;
  }
  openImage = openSlice = openDepth = 0;
  gpuStaging.reset();
  surfaceMap.reset();
  displayVoxels.reset();
  lassoImage.reset();
  mipImage.reset();
  filteredImage.reset();
  mipSource.reset();
  displayBits[0].reset();
  displayBits[1].reset();
  depthGain.reset();
  stagingSlices = 0;
  try {
    stagingSlices = physicalCoreCount;
    gpuStaging = std::make_unique_for_overwrite<GpuVoxel[]>(size_t(physicalCoreCount) * sliceSize);
    surfaceMap = std::make_unique_for_overwrite<uint16_t[]>(sliceSize);
    lassoImage = std::make_unique_for_overwrite<uint16_t[]>(image);
    mipImage = std::make_unique_for_overwrite<uint16_t[]>(image);
    filteredImage = std::make_unique_for_overwrite<uint16_t[]>(image);
    mipSource = std::make_unique_for_overwrite<uint16_t[]>(3 * image);
    displayBits[0] = std::make_unique_for_overwrite<uint32_t[]>(image);
    displayBits[1] = std::make_unique_for_overwrite<uint32_t[]>(image);
    // Zeros without writing them: a projection fills only its footprint, and the second
    // display image waits for a second frame; untouched pages take no memory.
    platform::ZeroPages(mipImage.get(), image * sizeof(uint16_t));
    platform::ZeroPages(filteredImage.get(), image * sizeof(uint16_t));
    platform::ZeroPages(mipSource.get(), 3 * image * sizeof(uint16_t));
    platform::ZeroPages(displayBits[0].get(), image * sizeof(uint32_t));
    platform::ZeroPages(displayBits[1].get(), image * sizeof(uint32_t));
    depthGain = std::make_unique<float[]>(depth);
    openImage = image, openSlice = sliceSize, openDepth = depth;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

uint64_t VolumeDataSet::OpenBufferBytes(uint32_t physicalCoreCount) const {
  // staging, surface map; the images; depth gain
  return uint64_t(physicalCoreCount) * sliceSize * sizeof(GpuVoxel) + uint64_t(sliceSize) * 2 +
         ImageBufferBytes() + uint64_t(depth) * 4;
}

uint64_t VolumeDataSet::ImageBufferBytes() const {
  // lasso, projection, filtered, source (3), display (2 x 2)
  return uint64_t(mipSize) * mipSize * (2 + 2 + 2 + 6 + 8);
}

bool VolumeDataSet::ImagesInProportion() const {
  return ImageBufferBytes() <= std::max<uint64_t>(uint64_t(256) << 20, 8 * 5 * (voxelCount + 1));
}

void VolumeDataSet::ResetMetadata() {
  voxelSize = 0;
  studyTime.clear();
  scanTime.clear();
  reconTime.clear();
  watchTime.clear();
  waveLength.clear();
  waveEnergy.clear();
  qualityLevel.assign(1, '0');
  waterTemp.clear();
  sonicSpeed.clear();
  for (auto& text : description) text.clear();
  userDescription.clear();
  depthTop = 0;
  depthBottom = 0;
  diffGainRatio = 1;
  signedVoxels = 1;
}

void VolumeDataSet::FixDepthRange() {
  if (depthBottom <= depthTop) {
    depthTop = 0;
    depthBottom = depth * 0.1;
  }
}
