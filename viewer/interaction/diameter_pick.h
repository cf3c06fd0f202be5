#pragma once
// The vessel diameter pick: a region grows from the picked voxel through a 64-cube of
// smoothed 8-bit values, one face-neighbour shell a step, until its newest shell falls apart
// (the vessel's two ends); the size of that shell gives the diameter.
//
// Generations live in a byte array of their own, so every one of the 64 steps compares
// exactly.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace volmira {

struct PickCell {
  int x = 0, y = 0, z = 0;
};

struct PickVolume {
  const uint16_t* voxels = nullptr;  // (z * height + y) * width + x
  int width = 0, height = 0, depth = 0;
  int level = 1;  // the volume's 0.01 % level (0 is taken as 1)
};

class PickCube {
 public:
  static constexpr int kEdge = 64;
  static constexpr int kMaxSteps = 64;

  PickCube();
  // Values of the cells around the start voxel: the 3x3x3 mean scaled by the level, for every
  // cell whose voxel lies at least one voxel inside the volume; 0 elsewhere.
  void Load(const PickVolume& volume, int sx, int sy, int sz);
  // Grows from the centre with the growth level (0..255) until the newest shell splits: the
  // number of cells in that shell, 0 when the region stops growing or never splits.
  int GrowUntilSplit(int level);

  // One growth step: the new frontier of step `step`; false when it is empty.
  bool GrowPickRegion(int level);
  // The number of new-frontier cells that a 26-neighbour walk over the two newest
  // generations from the first new cell does not reach.
  int FrontierSplit();

  uint8_t Value(int x, int y, int z) const { return value_[Index(x, y, z)]; }
  int Step() const { return step_; }
  const std::vector<PickCell>& NewFrontier() const { return next_; }

 private:
  size_t Index(int x, int y, int z) const {
    return (static_cast<size_t>(z) * n_ + y) * n_ + x;
  }
  bool Inside(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < n_ && y < n_ && z < n_;
  }

  int n_ = kEdge;
  std::vector<uint8_t> value_, generation_, inRegion_, visited_;
  std::vector<PickCell> frontier_, next_;
  int step_ = 0;
};

// d = sqrt(n / (4 pi)) * (calibration + 100) * voxelSize * 0.02.
double PickDiameter(int frontierCells, int calibration, double voxelSize);

}  // namespace volmira
