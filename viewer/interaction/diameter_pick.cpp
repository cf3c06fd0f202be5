/*
 * Measures a vessel by growing a region from a picked voxel until its newest shell falls into
 * separate pieces. Load must come first: it fills the cube and sets the centre cell as the first
 * frontier. GrowUntilSplit then alternates GrowPickRegion, which builds next_, and FrontierSplit,
 * which tests it and makes it the new frontier while it still hangs together. PickDiameter turns
 * the cell count of the split shell into a length.
 */
#include "viewer/interaction/diameter_pick.h"

#include <algorithm>
#include <cmath>

#include "viewer/data/neighbour_offsets.h"

namespace volmira {

PickCube::PickCube() {
  frontier_.reserve(10);
  next_.reserve(10);
}

void PickCube::Load(const PickVolume& v, int sx, int sy, int sz) {
  const size_t cells = static_cast<size_t>(n_) * n_ * n_;
  if (value_.size() != cells) {
    value_.assign(cells, 0);
    generation_.assign(cells, 0);
    inRegion_.assign(cells, 0);
    visited_.assign(cells, 0);
  } else {
    std::fill(value_.begin(), value_.end(), 0);
    std::fill(generation_.begin(), generation_.end(), 0);
    std::fill(inRegion_.begin(), inRegion_.end(), 0);
    std::fill(visited_.begin(), visited_.end(), 0);
  }
  const int level = v.level > 0 ? v.level : 1;
  const size_t w = static_cast<size_t>(v.width), plane = w * static_cast<size_t>(v.height);
  const int half = n_ / 2;
  // Cell 32 is the start voxel, so cell i stands for voxel sz + i - 32. The cube's outermost cells
  // stay 0.
  for (int i = 1; i <= n_ - 2; ++i) {
    const int z = sz + i - half;
    // The 3x3x3 mean reads one voxel to each side, so voxels on the volume's border are left out.
    if (z < 1 || z > v.depth - 2) continue;
    for (int j = 1; j <= n_ - 2; ++j) {
      const int y = sy + j - half;
      if (y < 1 || y > v.height - 2) continue;
      for (int k = 1; k <= n_ - 2; ++k) {
        const int x = sx + k - half;
        if (x < 1 || x > v.width - 2) continue;
        int64_t sum = 0;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy) {
            const uint16_t* row = v.voxels + (z + dz) * plane + (y + dy) * w + x;
            sum += row[-1] + row[0] + row[1];
          }
        // Both divisions round down: a sum of 27000 is a mean of 1000, and with level 4000 that
        // gives 255000 / 4000 = 63.
        const int64_t scaled = (sum / 27) * 255 / level;
        value_[Index(k, j, i)] = static_cast<uint8_t>(std::min<int64_t>(255, scaled));
      }
    }
  }
  frontier_.clear();
  next_.clear();
  const PickCell c{half, half, half};
  frontier_.push_back(c);
  generation_[Index(c.x, c.y, c.z)] = 0;
  inRegion_[Index(c.x, c.y, c.z)] = 1;
  step_ = 0;
}

bool PickCube::GrowPickRegion(int level) {
  next_.clear();
  const uint8_t generation = static_cast<uint8_t>(step_ + 1);
  for (const PickCell& c : frontier_)
    for (int f = kFirstFace; f <= kLastFace; ++f) {
      const NeighbourOffset& o = kNeighbourOffsets[f];
      const int x = c.x + o.dx, y = c.y + o.dy, z = c.z + o.dz;
      if (!Inside(x, y, z)) continue;
      const size_t i = Index(x, y, z);
      if (inRegion_[i] || value_[i] < level) continue;
      // Marked at once, so a cell touching two frontier cells is added only once.
      inRegion_[i] = 1;
      generation_[i] = generation;
      if (next_.size() == next_.capacity()) next_.reserve(next_.capacity() * 2);
      next_.push_back(PickCell{x, y, z});
    }
  return !next_.empty();
}

int PickCube::FrontierSplit() {
  if (next_.empty()) return 0;
  const int older = step_, newer = step_ + 1;
  auto walkable = [&](size_t i) {
    // Untouched cells also have generation 0, hence the inRegion_ test. Going through the older
    // shell lets it join parts of the new one.
    return inRegion_[i] && !visited_[i] && (generation_[i] == older || generation_[i] == newer);
  };
  std::vector<PickCell> stack;
  stack.reserve(100);
  std::vector<size_t> marked;
  marked.reserve(100);
  const PickCell first = next_.front();
  visited_[Index(first.x, first.y, first.z)] = 1;
  marked.push_back(Index(first.x, first.y, first.z));
  stack.push_back(first);
  while (!stack.empty()) {
    const PickCell c = stack.back();
    stack.pop_back();
    for (int k = 1; k <= kLastNeighbour; ++k) {
      const NeighbourOffset& o = kNeighbourOffsets[k];
      const int x = c.x + o.dx, y = c.y + o.dy, z = c.z + o.dz;
      if (!Inside(x, y, z)) continue;
      const size_t i = Index(x, y, z);
      if (!walkable(i)) continue;
      visited_[i] = 1;
      marked.push_back(i);
      stack.push_back(PickCell{x, y, z});
    }
  }
  int cut = 0;
  for (const PickCell& c : next_) cut += visited_[Index(c.x, c.y, c.z)] ? 0 : 1;
  // Clears only the cells walked, not all 262144, and leaves visited_ zero for the next step.
  for (size_t i : marked) visited_[i] = 0;
  // The frontier moves on only here, so growing again without this call would start from the old
  // shell.
  if (cut == 0) frontier_.swap(next_);
  return cut;
}

int PickCube::GrowUntilSplit(int level) {
  while (step_ < kMaxSteps) {
    if (!GrowPickRegion(level)) return 0;
    // The size of the whole shell, not the cut-off part: 12 new cells of which 5 were not reached
    // give 12.
    if (FrontierSplit() > 0) return static_cast<int>(next_.size());
    ++step_;
  }
  return 0;
}

// Takes n as a sphere's surface 4 pi r^2, so the root is r in voxels; 0.02 * (calibration + 100)
// doubles it and applies the calibration as a percentage. With n = 314, calibration 0 and voxel
// size 0.125, r is about 5 and the result about 1.25.
double PickDiameter(int n, int calibration, double voxelSize) {
  return std::sqrt(n / (4 * M_PI)) * (calibration + 100) * voxelSize * 0.02;
}

}  // namespace volmira
