// The cloth of the mask maker: a square grid of mass points joined by springs to their eight
// neighbours. It starts flat at the top of the volume, falls under a constant force and is
// held up where it meets tissue by a force along the brightness gradient of the normalised
// half-size volume (mask_volume.h). A node stops once the mean of its last ten heights
// settles, or when it has fallen below the bottom.
//
// Coordinates: x and y run from -1 to 1 across the width and height, z from -zs (bottom) to
// +zs (top) with zs = depth / min(width, height).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/mask/mask_volume.h"

namespace volmira {

// What the forces read: the volume, its full-resolution size and the panel's parameters.
struct ClothField {
  const MaskVolume* volume = nullptr;  // null or unprepared: no volume force
  uint32_t width = 0, height = 0, depth = 0;
  bool trimAreaOn = false;  // the Reset lamp: the cloth feels the volume only in the area
  double tissueLevel = 5.0;  // TissueLv, percent of the normalised level 1000
  double endVelocity = 0.1;  // EndVel
  double blowForce = 1.0;    // BlowForce
  std::function<void()> pump;  // one throttled message dispatch now and then

  double Zs() const { return double(depth) / double(std::min(width, height)); }
  float Sample(int a, int b, int c) const;
  void Force(double x, double y, double z, double out[3]) const;
};

struct ClothNode {
  int32_t column = 0, row = 0;
  double x = 0, y = 0, z = 0;
  double vx = 0, vy = 0, vz = 0;
  double x0 = 0, y0 = 0;
  double recent[10] = {};
  int32_t ringIndex = -1;
  double ringSum = 0;
  double previousMean = -1.0;
  double mean = 0;
  int32_t ringFull = 0;
  double fx = 0, fy = 0, fz = 0;
  int32_t movable = 0;
  int32_t edgeFixed = 0;
  int32_t stopped = 0;
  uint16_t depth = 0;  // surface depth in full-resolution slices from the top
};

class ClothMesh {
 public:
  // (n + 1) x (m + 1) new nodes, movable; edge-fixed on the outer rows and columns unless
  // `freeEdges`.
  void Build(int n, int m, bool freeEdges);
  void Init(const double c0[3], const double c1[3], const double c2[3], const double c3[3]);
  void SetRestPositions();
  // Forces of all nodes, then their integration; returns the nodes stopped after the forces.
  int Step(bool blow, const ClothField& field);
  // Centroid, corners, planar corners and nodes of another mesh (same grid size).
  void CopyStateFrom(const ClothMesh& other);
  void Free() { nodes.clear(); }

  ClothNode& At(int row, int column) { return nodes[size_t(row) * (n + 1) + column]; }
  const ClothNode& At(int row, int column) const { return nodes[size_t(row) * (n + 1) + column]; }

  int32_t n = 0, m = 0;
  std::vector<ClothNode> nodes;
  double centroid[3] = {0, 0, 0};
  double corners[4][3] = {};
  double planar[4][2] = {};
  double mass = 1.0;
  double spring = 2000.0;
  double damping = 100.0;
  int32_t converged = 0;

 private:
  void ComputeForce(ClothNode& node, bool blow, const ClothField& field) const;
  void Integrate(ClothNode& node) const;
};

}  // namespace volmira
