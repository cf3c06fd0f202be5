// plugins/vessel: what the vessel programs (sorvel, App, filvane) share. This header is the
// 3-D thinning core: an object held as bit 0 of a byte volume becomes a one-voxel skeleton in
// bit 1, by the directional thinning of Lee, Kashyap and Chu, "Building skeleton models via
// 3-D medial surface/axis thinning algorithms", CVGIP 56 (1994): six border passes, the
// candidates tested for end point, Euler invariance and simple point, then deleted one by one
// with a sequential re-check. Runs on the calling thread and pumps now and then.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace volmira::vessel {

// 8 × the change of the Euler characteristic that one octant contributes when the centre is
// added, indexed by the octant's configuration (bit 0 the centre, always set; only odd
// entries are used). Built from the cube counting rule, which gives the published table.
const std::array<int, 256>& ThinEulerTable();

// The 27 neighbour offsets by city-block distance (centre, 6 faces, 12 edges, 8 corners),
// within a class by dz, then dy, then dx.
std::array<std::array<int, 3>, 27> DistanceOrderedNeighbours();

// The simple-point test of the thinning: whether the object points of a 3 x 3 x 3
// neighbourhood, bit (dx + 1) + 3 (dy + 1) + 9 (dz + 1) set for each, form at most one
// 26-connected component once the centre (bit 13) is left out.
bool IsSimpleNeighbourhood(uint32_t bits);

class ThinningVolume {
 public:
  // source: width × height × depth bytes, x fastest; not owned.
  ThinningVolume(uint8_t* source, int width, int height, int depth);

  // The caller's progress line (empty text at the end) and the texts of the pre- and
  // post-pass ("%d" the percentage).
  std::function<void(const std::string&)> progress;
  std::string preText;
  std::string postText;

  // Bounding box of the object, padded by one background voxel on every side, so that
  // voxels on the faces of the box take part; hole filling. False (nothing to do) for an
  // empty object.
  bool PrepareThinning();
  void ThinVolume3d();
  // Bit 1 of every source voxel of the object's box: set on the skeleton, cleared elsewhere.
  void FinishThinning();
  // The three steps; an empty object leaves the source as it is.
  void Run();

  // The work volume, for tests and reference checks: 0 background, 1 object.
  const std::vector<uint8_t>& work() const { return work_; }
  std::array<int, 3> workSize() const { return {nx_, ny_, nz_}; }
  std::array<int, 3> boxMin() const { return min_; }

 private:
  void Say(const std::string& format, int percent);

  uint8_t* source_;
  int width_, height_, depth_;
  int nx_ = 0, ny_ = 0, nz_ = 0;
  std::array<int, 3> min_{}, max_{};
  std::vector<uint8_t> work_;
};

}  // namespace volmira::vessel
