#include "viewer/data/value_levels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "controls/worker_slots.h"
#include "platform/memory.h"
#include "viewer/data/differential.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/volume_data_set.h"

void ComputeLevelPercentiles(const uint16_t* volume, uint32_t x, uint32_t y, uint32_t z,
                             uint16_t levels[5], int workers) {
  for (int i = 0; i < 5; ++i) levels[i] = 0;
  const uint64_t sliceValues = uint64_t(x) * y;
  const uint64_t step = sliceValues / 1000000 + 1;
  // Each worker counts a band of slices into bins of its own; the sums are those of one pass.
  const int parts = int(std::clamp<uint64_t>(z, 1, uint64_t(std::clamp(workers, 1, 64))));
  std::vector<std::vector<uint64_t>> partBins(static_cast<size_t>(parts));
  auto countBand = [&](int part) {
    std::vector<uint64_t>& own = partBins[size_t(part)];
    own.assign(32768, 0);
    for (int k = volmira::BandFirstRow(part, parts, int(z)); k < volmira::BandEndRow(part, parts, int(z)); ++k) {
      const uint16_t* slice = volume + uint64_t(k) * sliceValues;
      for (uint64_t i = 0; i < sliceValues; i += step) {
        const uint16_t v = slice[i];
        ++own[v >= 32768 ? 0 : v];
      }
    }
  };
  if (!volmira::RunWorkerSlots(parts, countBand))
    for (int part = 0; part < parts; ++part)
      if (partBins[size_t(part)].empty()) countBand(part);  // a band whose thread did not start
  std::vector<uint64_t> bins(32768, 0);
  for (const std::vector<uint64_t>& own : partBins)
    for (size_t j = 0; j < bins.size(); ++j) bins[j] += own[j];
  uint64_t samples = 0;
  for (uint64_t b : bins) samples += b;
  // First level j whose samples above j fall below 1/100, 1/1000 ... of all; then the maximum.
  static constexpr uint64_t kFactors[4] = {100, 1000, 10000, 100000};
  bool found[5] = {};
  uint64_t running = bins[0];
  for (uint32_t j = 1; j < 32768; ++j) {
    running += bins[j];
    const uint64_t above = samples - running;
    for (int i = 0; i < 4; ++i) {
      if (!found[i] && kFactors[i] * above < samples) {
        levels[i] = uint16_t(j);
        found[i] = true;
      }
    }
    if (!found[4] && above == 0) {
      levels[4] = uint16_t(j);
      found[4] = true;
      break;  // every earlier level has been found once nothing lies above
    }
  }
}

ValueLevelTables::Block ValueLevelTables::Take() {
  if (blocks_.empty()) return {};
  Block block = std::move(blocks_.back());
  blocks_.pop_back();
  return block;
}

void ValueLevelTables::Give(Block block) {
  if (block.bins) blocks_.push_back(std::move(block));
}

ValueLevelCounter::ValueLevelCounter(uint32_t width, uint32_t height, uint32_t depth, int parts,
                                     ValueLevelTables* tables)
    : width_(width),
      height_(height),
      depth_(depth),
      sx_(width / 1024 + 1),
      sy_(height / 1024 + 1),
      sz_(depth / 1024 + 1),
      tables_(tables),
      parts_(size_t(std::max(1, parts))) {
  if (tables_)
    for (Part& part : parts_) part.block = tables_->Take();
}

ValueLevelCounter::~ValueLevelCounter() {
  if (!tables_) return;
  for (Part& part : parts_) {
    if (part.counting) part.block.written = part.values;
    tables_->Give(std::move(part.block));
  }
}

void ValueLevelCounter::CountSlice(int part, uint32_t z, const uint16_t* slice) {
  if (z >= depth_ || z % sz_ != 0) return;
  // Each part's bins are made (or, when kept from an earlier counter, cleared as far as that
  // one wrote) by the thread that counts into it, when it first does: four tables a part,
  // neighbouring voxels counted into different ones, so that a run of equal values (the
  // background) does not wait on its own previous count at every voxel. Fresh zeros take
  // memory only where a value is counted.
  Part& own = parts_[size_t(part)];
  if (!own.counting) {
    if (own.block.bins) {
      const size_t used = (size_t(own.block.written) + 1) * sizeof(uint32_t);
      for (size_t table = 0; table < kTables; ++table)
        std::memset(own.block.bins.get() + table * 65536, 0, used);
    } else {
      void* memory = std::malloc(kTables * 65536 * sizeof(uint32_t));
      if (!memory) {
        short_ = true;  // on a worker: told through Complete rather than thrown
        return;
      }
      platform::ZeroPages(memory, kTables * 65536 * sizeof(uint32_t));
      own.block.bins.reset(static_cast<uint32_t*>(memory));
    }
    own.counting = true;
  }
  // The steps in locals: the bins' stores could otherwise change them for all the compiler
  // knows, and every voxel would read them again.
  uint32_t* const b0 = own.block.bins.get();
  uint32_t* const b1 = b0 + 65536;
  uint32_t* const b2 = b1 + 65536;
  uint32_t* const b3 = b2 + 65536;
  const uint32_t width = width_, height = height_, sx = sx_, sy = sy_;
  uint32_t values = own.values;
  for (uint32_t y = 0; y < height; y += sy) {
    const uint16_t* row = slice + uint64_t(y) * width;
    uint32_t x = 0;
    for (; x + 3 * sx < width; x += 4 * sx) {
      ++b0[row[x]];
      ++b1[row[x + sx]];
      ++b2[row[x + 2 * sx]];
      ++b3[row[x + 3 * sx]];
      values |= uint32_t(row[x]) | row[x + sx] | row[x + 2 * sx] | row[x + 3 * sx];
    }
    for (; x < width; x += sx) {
      ++b0[row[x]];
      values |= row[x];
    }
  }
  own.values = values;
}

void ValueLevelCounter::Levels(uint16_t levels[5]) const {
  for (int i = 0; i < 5; ++i) levels[i] = 0;
  std::vector<uint32_t> bins(65536, 0);
  uint64_t samples = 0;
  uint32_t maximum = 0;
  // No value above a part's `values` was counted into it.
  for (const Part& part : parts_)
    if (part.counting)
      for (size_t table = 0; table < kTables; ++table)
        for (uint32_t v = 0; v <= part.values; ++v) bins[v] += part.block.bins[table * 65536 + v];
  for (uint32_t v = 0; v < 65536; ++v) {
    samples += bins[v];
    if (bins[v] > 0) maximum = v;
  }
  if (samples == 0) return;
  // A(v) = samples above v, growing as v walks down; each level is the smallest v whose A(v)
  // stays below its bound. A bound of 0 can never be met.
  const uint64_t bounds[4] = {samples / 100, samples / 1000, samples / 10000, samples / 100000};
  uint64_t above = 0;  // samples above v
  bool done[4] = {};
  for (int64_t v = maximum; v >= 0; --v) {
    bool any = false;
    for (int i = 0; i < 4; ++i) {
      if (done[i]) continue;
      if (above < bounds[i]) {
        levels[i] = uint16_t(v);
        any = true;
      } else {
        done[i] = true;
      }
    }
    if (!any && done[0] && done[1] && done[2] && done[3]) break;
    above += bins[size_t(v)];
  }
  levels[4] = uint16_t(maximum);
}

void ComputeValuePercentiles(const uint16_t* voxels, uint32_t width, uint32_t height,
                             uint32_t depth, uint16_t levels[5]) {
  for (int i = 0; i < 5; ++i) levels[i] = 0;
  if (!voxels || uint64_t(width) * height * depth == 0) return;
  const uint64_t slice = uint64_t(width) * height;
  // The sampled slices in bands, one part a worker: the counts, and so the levels, are those
  // of one pass.
  const uint32_t sz = depth / 1024 + 1, sampled = (depth + sz - 1) / sz;
  const int workers = std::max(1, std::min<int>(DefaultWorkerCount(), int(sampled)));
  ValueLevelCounter counter(width, height, depth, workers);
  auto count = [&](int part, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i)
      counter.CountSlice(part, i * sz, voxels + uint64_t(i) * sz * slice);
  };
  const bool ran = volmira::RunWorkerSlots(workers, [&](int k) {
    const auto [first, end] = WorkerBand(k, workers, sampled);
    count(k, first, end);
  });
  if (!ran) {  // a thread could not start: one pass here instead
    ValueLevelCounter single(width, height, depth, 1);
    for (uint32_t i = 0; i < sampled; ++i)
      single.CountSlice(0, i * sz, voxels + uint64_t(i) * sz * slice);
    single.Levels(levels);
    return;
  }
  counter.Levels(levels);
}

void ComputeValuePercentiles(VolumeDataSet& data) {
  uint16_t levels[5];
  if (data.voxelCount == 0) {
    for (int i = 0; i < 5; ++i) levels[i] = 0;
  } else {
    ComputeValuePercentiles(data.voxels.get(), data.width, data.height, data.depth, levels);
  }
  for (int i = 0; i < 5; ++i) data.valueLevels[size_t(i)] = levels[i];
}
