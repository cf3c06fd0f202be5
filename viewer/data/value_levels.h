#pragma once
// Value levels of a volume: the levels above which fewer than 1 %, 0.1 %, 0.01 % and
// 0.001 % of a sample of the voxels lie, and the sample's maximum. (The kdz writers' levels
// are ComputeLevelPercentiles of kdz_codec.h, a different sampling and rule.)

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

struct VolumeDataSet;

// The sample of ComputeValuePercentiles counted slice by slice, so that a reader can count
// each slice on the thread that made it while it is still in the cache. Each part is one
// thread's; the levels are those of one pass over the whole volume once every sampled slice
// was counted.
class ValueLevelCounter {
 public:
  ValueLevelCounter(uint32_t width, uint32_t height, uint32_t depth, int parts);
  // Slices whose voxels are sampled: every `SliceStep()`-th from slice 0.
  uint32_t SliceStep() const { return sz_; }
  uint32_t SampledSlices() const { return (depth_ + sz_ - 1) / sz_; }
  // Counts slice z (any slice; only sampled ones count) into `part`.
  void CountSlice(int part, uint32_t z, const uint16_t* slice);
  // False when a part could not get the memory for its bins: the levels are then not those
  // of the volume.
  bool Complete() const { return !short_.load(); }
  void Levels(uint16_t levels[5]) const;

 private:
  static constexpr size_t kTables = 4;  // bins of a part: kTables tables of 65536
  struct Part {
    std::unique_ptr<uint32_t[], void (*)(void*)> bins{nullptr, &std::free};
    uint32_t values = 0;  // every value counted, or-ed: none counted lies above it
  };
  uint32_t width_, height_, depth_, sx_, sy_, sz_;
  std::vector<Part> parts_;
  std::atomic<bool> short_{false};
};

void ComputeValuePercentiles(const uint16_t* voxels, uint32_t width, uint32_t height,
                             uint32_t depth, uint16_t levels[5]);
// Into data.valueLevels from data.voxels; all 0 when no data set is open.
void ComputeValuePercentiles(VolumeDataSet& data);
