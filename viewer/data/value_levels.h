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

// Count tables kept from one counter to the next (the loader keeps them from open to open):
// fresh tables would be paid for at every open in page faults and in giving the pages back,
// which for a small volume cost more than its count. Each block remembers how far its last
// counter wrote, so that its next one clears only that much.
class ValueLevelTables {
 public:
  struct Block {
    std::unique_ptr<uint32_t[], void (*)(void*)> bins{nullptr, &std::free};
    uint32_t written = 0;  // no count above this index is left in any of its tables
  };
  // A block for a counter's part (one without tables when none is kept), and one given back.
  Block Take();
  void Give(Block block);

 private:
  std::vector<Block> blocks_;
};

// The sample of ComputeValuePercentiles counted slice by slice, so that a reader can count
// each slice on the thread that made it while it is still in the cache. Each part is one
// thread's; the levels are those of one pass over the whole volume once every sampled slice
// was counted.
class ValueLevelCounter {
 public:
  // With `tables`, the parts take their tables from it and give them back at the end; the
  // tables must outlive the counter.
  ValueLevelCounter(uint32_t width, uint32_t height, uint32_t depth, int parts,
                    ValueLevelTables* tables = nullptr);
  ~ValueLevelCounter();
  ValueLevelCounter(const ValueLevelCounter&) = delete;
  ValueLevelCounter& operator=(const ValueLevelCounter&) = delete;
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
    ValueLevelTables::Block block;  // its tables, cleared up to `block.written` before use
    bool counting = false;          // the tables are clear and counted into
    uint32_t values = 0;  // every value counted, or-ed: none counted lies above it
  };
  uint32_t width_, height_, depth_, sx_, sy_, sz_;
  ValueLevelTables* tables_;
  std::vector<Part> parts_;
  std::atomic<bool> short_{false};
};

void ComputeValuePercentiles(const uint16_t* voxels, uint32_t width, uint32_t height,
                             uint32_t depth, uint16_t levels[5]);
// Into data.valueLevels from data.voxels; all 0 when no data set is open.
void ComputeValuePercentiles(VolumeDataSet& data);
