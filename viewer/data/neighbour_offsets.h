#pragma once
// The 27 offsets of a voxel's 3x3x3 neighbourhood in the order the region growers walk them:
// by |dx| + |dy| + |dz| (the centre, the six faces, the twelve edges, the eight corners), and
// within a group by dz, then dy, then dx, each rising. So positions 1 to 6 are the faces
// (0, 0, -1), (0, -1, 0), (-1, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), and 1 to 26 every
// neighbour.

#include <array>
#include <cstdlib>

struct NeighbourOffset {
  int dx, dy, dz;
};

using NeighbourTable = std::array<NeighbourOffset, 27>;

constexpr NeighbourTable MakeNeighbourTable() {
  NeighbourTable t{};
  int k = 0;
  for (int rank = 0; rank <= 3; ++rank)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) + (dz < 0 ? -dz : dz) == rank)
            t[k++] = NeighbourOffset{dx, dy, dz};
  return t;
}

// Built once, at compile time.
inline constexpr NeighbourTable kNeighbourOffsets = MakeNeighbourTable();
inline constexpr int kFirstFace = 1, kLastFace = 6, kLastNeighbour = 26;
