#include "viewer/data/volume_data_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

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

// Writes one byte a page of a fresh buffer in bands on the workers, so that its pages exist:
// making a page (clearing it) costs about as much as reading it from the page cache, and one
// reading thread would make every page of the volume alone. The bands hold whole large pages
// (2 MiB) so that no two workers make the same one.
void MakePages(void* buffer, size_t bytes, int workers) {
  constexpr size_t kPage = 4096, kLargePage = size_t(2) << 20, kBand = 2 * kLargePage;
  const int bands = int(std::min<size_t>(size_t(std::max(1, workers)), bytes / kBand));
  if (bands <= 1) return;
  const uintptr_t begin = uintptr_t(buffer), end = begin + bytes;
  const uintptr_t span = (bytes / size_t(bands) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t firstLarge = (begin + kLargePage - 1) & ~(kLargePage - 1);
  volmira::RunWorkerSlots(bands, [&](int k) {
    // Band k: from the large page boundary k spans after the first one (band 0 from the
    // buffer's start) up to the next band's start, the last to the end.
    const uintptr_t from = k == 0 ? begin : std::min(end, firstLarge + span * uintptr_t(k));
    const uintptr_t to = k == bands - 1 ? end : std::min(end, firstLarge + span * uintptr_t(k + 1));
    for (uintptr_t at = from; at < to; at = (at + kPage) & ~uintptr_t(kPage - 1))
      *reinterpret_cast<volatile uint8_t*>(at) = 0;
  });
}

}  // namespace

bool VolumeDataSet::GrowVoxelArrays(int workers) {
  if (voxelCount + 1 <= capacity) return true;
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
    MakePages(voxels.get(), n * sizeof(uint16_t), workers);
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
