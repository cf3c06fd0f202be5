#include "plugins/sorvel/extraction.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "controls/paths.h"
#include "controls/worker_slots.h"
#include "plugin_shell/plugin_state.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::sorvel {

int ParseLowCut(const std::string& text) {
  return int(std::strtol(text.c_str(), nullptr, 10));
}

uint8_t SaturationByte(double percent) {
  if (!(percent == percent)) return 0;
  return uint8_t(std::clamp(std::trunc(percent), 0.0, 255.0));
}

namespace {

struct VoxelRule {
  int lowCut;
  uint32_t signedLimit;  // values at or above it are negative and count as 0
  double lower, upper, k;
  Extinction e;
  int value(uint16_t v) const { return int(v < signedLimit ? v : 0); }
};

// The bit mask of the vessel voxels among t[0..32): value above the low cut.
inline uint32_t VesselMask32(const uint16_t* t, const VoxelRule& rule) {
#if defined(__SSE2__)
  // Keys v ^ 0x8000 compare as signed 16-bit numbers in the order of v; values at or above
  // the signed limit count as 0 and so are no vessel above a cut of 0 or more.
  if (rule.lowCut < 0) return ~0u;  // every value counts, those read as 0 too
  if (rule.lowCut >= int(rule.signedLimit) - 1) return 0;
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i cut = _mm_set1_epi16(int16_t(uint16_t(rule.lowCut) ^ 0x8000));
  const __m128i limit = _mm_set1_epi16(int16_t(uint16_t(rule.signedLimit - 1) ^ 0x8000));
  uint32_t mask = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i key = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8 * q)), flip);
    __m128i vessel = _mm_cmpgt_epi16(key, cut);
    vessel = _mm_andnot_si128(_mm_cmpgt_epi16(key, limit), vessel);
    mask |= uint32_t(_mm_movemask_epi8(_mm_packs_epi16(vessel, vessel)) & 0xFF) << (8 * q);
  }
  return mask;
#else
  uint32_t mask = 0;
  for (int i = 0; i < 32; ++i) mask |= uint32_t(rule.value(t[i]) > rule.lowCut) << i;
  return mask;
#endif
}

// Vessel voxels waiting for their saturation: where each is (from the batch's first voxel
// on) and its two values, eight bytes a voxel.
struct VesselVoxel {
  uint32_t offset;
  uint16_t t, u;
};
struct VesselBatch {
  uint64_t base = 0;
  std::vector<VesselVoxel> voxels;
};

void ExtractBatch(const VesselBatch& batch, uint8_t* flags, uint8_t* saturation, const VoxelRule& rule) {
  uint8_t* const f = flags + batch.base;
  uint8_t* const s = saturation + batch.base;
  for (const VesselVoxel& v : batch.voxels) {
    const double percent = SaturationPercent(v.t, v.u, rule.k, rule.e);
    s[v.offset] = SaturationByte(percent);
    f[v.offset] = (rule.lower <= percent && percent <= rule.upper) ? kFlagVesselInZone : kFlagVesselOutZone;
  }
}

// Batches of vessel voxels handed from the reading thread to the workers that work out their
// saturation, so that the reading never waits for the arithmetic. Worked batches come back
// empty for the reader to fill again, so that their memory is touched only once.
class VesselQueue {
 public:
  void Push(VesselBatch batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batches_.push_back(std::move(batch));
    }
    ready_.notify_one();
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next batch; false once closed and empty.
  bool Pop(VesselBatch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (batch.voxels.capacity() > 0) {
      batch.voxels.clear();
      spare_.push_back(std::move(batch));
    }
    ready_.wait(lock, [&] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    return true;
  }
  // An empty batch with room for `size` voxels.
  VesselBatch Spare(size_t size) {
    VesselBatch batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        batch = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    batch.voxels.reserve(size);
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<VesselBatch> batches_;
  std::vector<VesselBatch> spare_;
  bool closed_ = false;
};

constexpr size_t kBatch = 16384;

// Clears the flags of one slice and lists its vessel voxels (index offset + i) into `batch`,
// handing full batches to the queue. Vessel voxels are few: they are found 32 at a time.
void ListSlice(const uint16_t* t, const uint16_t* u, uint8_t* f, uint64_t n, uint64_t offset,
               const VoxelRule& rule, VesselBatch& batch, VesselQueue& queue) {
  std::memset(f, 0, n);
  auto add = [&](uint64_t i) {
    const uint64_t index = offset + i;
    if (batch.voxels.empty()) batch.base = index;
    if (index - batch.base > UINT32_MAX || batch.voxels.size() == kBatch) {
      queue.Push(std::move(batch));
      batch = queue.Spare(kBatch);
      batch.base = index;
    }
    batch.voxels.push_back({uint32_t(index - batch.base), uint16_t(rule.value(t[i])), uint16_t(rule.value(u[i]))});
  };
  uint64_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (uint32_t mask = VesselMask32(t + i, rule); mask != 0; mask &= mask - 1)
      add(i + uint64_t(std::countr_zero(mask)));
  for (; i < n; ++i)
    if (rule.value(t[i]) > rule.lowCut) add(i);
}

}  // namespace

bool RunExtraction(const ExtractionInput& in, std::vector<uint8_t>& flags,
                   std::vector<uint8_t>& saturation, LoadReporter& reporter,
                   const std::function<void(int)>& progress) {
  const SorvelHeader& h = in.header;
  const int workers = KdzWorkerCount(plugin::PhysicalCoreCount);
  RawVolumeFile primary(workers), partner(workers);
  if (!primary.Open(in.dataPath, h.width, h.height, h.depth, reporter) ||
      !partner.Open(in.partner.path, h.width, h.height, h.depth, reporter))
    return false;
  const uint64_t sliceSize = uint64_t(h.width) * h.height;
  // Every flag byte is cleared slice by slice below, while the slice is in the cache.
  flags.resize(h.voxels());
  saturation.resize(h.voxels(), 0);

  const VoxelRule rule{in.lowCut, h.signedVoxels ? 32768u : 65536u, in.zone.lower(),
                       in.zone.upper(), in.header.energyRatio, in.partner.extinction};
  // This thread reads and finds the vessel voxels; their saturation, the larger part of the
  // work, is worked out meanwhile by the workers.
  VesselQueue queue;
  auto work = [&](int) {
    VesselBatch batch;
    while (queue.Pop(batch)) ExtractBatch(batch, flags.data(), saturation.data(), rule);
  };
  // Joined on every way out, a thrown allocation failure included.
  struct Computing {
    VesselQueue& queue;
    const std::function<void(int)> work;
    std::thread thread;
    void Finish() {
      queue.Close();
      work(0);  // this thread joins in on what is left
      if (thread.joinable()) thread.join();
    }
    ~Computing() {
      queue.Close();
      if (thread.joinable()) thread.join();
    }
  } computing{queue, work, {}};
  if (workers > 1) {
    try {
      computing.thread = std::thread([&] { RunWorkerSlots(workers - 1, work); });
    } catch (const std::system_error&) {
      // No thread to spare: the batches wait for this thread at the end.
    }
  }
  auto finish = [&] { computing.Finish(); };
  // Not zeroed first: the reads fill them.
  const std::unique_ptr<uint16_t[]> t(new uint16_t[sliceSize]), u(new uint16_t[sliceSize]);
  VesselBatch batch = queue.Spare(kBatch);
  for (uint32_t z = 0; z < h.depth; ++z) {
    reporter.PumpIfDue();
    if (progress) progress(int(100ull * z / h.depth));
    if (!primary.ReadSlice(t.get(), reporter) || !partner.ReadSlice(u.get(), reporter)) {
      finish();
      flags.assign(h.voxels(), 0);
      return false;
    }
    ListSlice(t.get(), u.get(), flags.data() + z * sliceSize, sliceSize, z * sliceSize, rule, batch, queue);
  }
  queue.Push(std::move(batch));
  finish();
  primary.Close();
  partner.Close();
  if (progress) progress(100);
  // The coding of the flags is shared among the workers too.
  return WriteLabelFile(ChangePathExt(in.dataPath, "seg"), flags.data(), flags.size(), reporter, workers);
}

}  // namespace volmira::sorvel
