/*
 * Turns traces into trim labels by way of a scratch byte per voxel. The chosen traces are walked
 * voxel by voxel, each marking itself as a seed and a box around it as the zone. Optional growth
 * then spreads from the seeds through bright voxels, one generation at a time, without leaving the
 * zone. The labels are written last, from the scratch bits, so a call that converts nothing
 * touches none of the caller's data.
 */
#include "viewer/tracing/trace_trim.h"

#include <algorithm>
#include <cstring>

#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/trace_engine.h"

namespace volmira {

namespace {

// kRegion is what growth has reached; seeds carry it from the start, whatever their brightness.
enum : uint8_t { kSeed = 0x80, kZone = 0x40, kRegion = 0x20 };

struct TrimWork {
  const VolumeDataSet& v;
  std::vector<uint8_t> bits;
  std::vector<NodePoint> front, next;
  int w;

  bool Inside(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && static_cast<uint32_t>(x) < v.width &&
           static_cast<uint32_t>(y) < v.height && static_cast<uint32_t>(z) < v.depth;
  }
  uint64_t Index(int x, int y, int z) const {
    return (static_cast<uint64_t>(z) * v.height + y) * v.width + x;
  }

  void MarkSeed(int x, int y, int z) {
    if (!Inside(x, y, z)) return;
    bits[Index(x, y, z)] |= kSeed | kRegion;
    // A node shared by two pairs is walked twice and queued twice; the region bit keeps Grow from
    // adding its neighbours twice.
    front.push_back({x, y, z, 0});
    const int x0 = std::max(x - w, 0), x1 = std::min(x + w, int(v.width) - 1);
    const int y0 = std::max(y - w, 0), y1 = std::min(y + w, int(v.height) - 1);
    const int z0 = std::max(z - w, 0), z1 = std::min(z + w, int(v.depth) - 1);
    for (int k = z0; k <= z1; ++k)
      for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) bits[Index(i, j, k)] |= kZone;
  }

  // One generation over the six face neighbours; the region does not depend on their order.
  bool Grow(int threshold) {
    static constexpr int kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                         {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    next.clear();
    for (const NodePoint& p : front)
      for (const auto& f : kFaces) {
        const int x = p.x + f[0], y = p.y + f[1], z = p.z + f[2];
        if (!Inside(x, y, z)) continue;
        uint8_t& b = bits[Index(x, y, z)];
        if ((b & kZone) && !(b & kRegion) && v.voxels[Index(x, y, z)] >= threshold) {
          // Set at once, so that a second front voxel beside this one does not queue it again.
          b |= kRegion;
          next.push_back({x, y, z, 0});
        }
      }
    front.swap(next);
    return !front.empty();
  }
};

// At least two nodes are needed to form one pair to walk.
bool Converts(const TraceRecord& t) { return t.Traced() && t.resultNodes.size() >= 2; }

}  // namespace

bool ConvertTracesToTrim(const std::vector<TraceRecord>& traces, int slot,
                         const TraceTrimOptions& options, VolumeDataSet& volume, TrimSteps& steps) {
  if (volume.voxelCount == 0 || !volume.trimMask) return false;
  std::vector<const TraceRecord*> chosen;
  // The mark counts only when no slot is named.
  if (slot < 0) {
    for (const TraceRecord& t : traces)
      if (t.marked && Converts(t)) chosen.push_back(&t);
  } else if (slot < static_cast<int>(traces.size()) && Converts(traces[slot])) {
    chosen.push_back(&traces[slot]);
  }
  if (chosen.empty()) return false;

  // All chosen traces share one set of bits, so growth from one can run on through the zone of
  // another.
  TrimWork work{volume, std::vector<uint8_t>(volume.voxelCount, 0), {}, {}, options.lineWidth};
  work.front.reserve(16384);
  for (const TraceRecord* t : chosen)
    for (size_t j = 0; j + 1 < t->resultNodes.size(); ++j)
      WalkResultPair(t->resultNodes[j], t->resultNodes[j + 1],
                     [&](int x, int y, int z) { work.MarkSeed(x, y, z); });

  uint8_t keep = kSeed | kZone;
  if (options.growLevel > 0) {
    // Integer tenths: a level of 1000 with growLevel 5 gives 500, and a voxel of exactly 500 is
    // kept.
    const int threshold = options.level9999 * options.growLevel / 10;
    for (int g = 0; g < kMaxTrimGenerations && work.Grow(threshold); ++g) {
    }
    // After growth the boxes only bounded the spread, so their voxels that were not reached are
    // dropped.
    keep = kRegion;
  }
  uint8_t* labels = volume.trimMask.get();
  for (uint64_t i = 0; i < volume.voxelCount; ++i) labels[i] = (work.bits[i] & keep) ? 1 : 0;
  // The unsaved flag sits one past the last voxel's label, so the mask needs voxelCount + 1 bytes.
  labels[volume.voxelCount] = 1;
  volume.trimState = 1;
  steps.counter = steps.level = 1;
  steps.lampOn = true;
  steps.caption = 1;
  return true;
}

}  // namespace volmira
