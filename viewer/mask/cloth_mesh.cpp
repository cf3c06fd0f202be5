/*
 * Simulates a sheet of nodes joined by springs that moves under forces taken from a half-size
 * volume. Build makes the grid, Init places it between four corners and derives its flat rest
 * shape, and Step then advances it until converged is set. A step first gathers the forces on the
 * nodes and only then moves them. A node that has come to rest is marked stopped and drops out of
 * both passes. Positions run from -1 to 1 across the volume in x and y.
 */
#include "viewer/mask/cloth_mesh.h"

#include <algorithm>
#include <cmath>

namespace volmira {

// Takes full-size voxel coordinates, halves them and clamps: with a width of 512, a = 600 gives
// 300 and is held at 255, while a = -1 gives 0.
float ClothField::Sample(int a, int b, int c) const {
  const MaskVolume& v = *volume;
  const int x = std::max(0, std::min(int(width / 2) - 1, a / 2));
  const int y = std::max(0, std::min(int(height / 2) - 1, b / 2));
  const int z = std::max(0, std::min(int(depth / 2) - 1, c / 2));
  return v.normalised[v.Index(x, y, z)];
}

void ClothField::Force(double x, double y, double z, double out[3]) const {
  out[0] = out[1] = out[2] = 0;
  if (!volume || !volume->prepared || volume->normalised.empty()) return;
  const double vx = (x + 1) * width * 0.5;
  const double vy = height * 0.5 * (y + 1);
  // Height is scaled by the smaller side, not the depth: with 512 x 512 x 256 voxels, z = 0.25
  // gives (0.5 + 1) * 128 = 192.
  const double vz = (std::min(width, height) * z / depth + 1) * depth * 0.5;
  const int e = int(vx), g = int(vy), f = int(vz);
  if (trimAreaOn) {
    const MaskVolume& v = *volume;
    const int tx = std::max(0, std::min(v.w2 - 1, e / 2));
    const int ty = std::max(0, std::min(v.h2 - 1, g / 2));
    // The trim area's slices are looked up in the opposite z direction: of 256 slices, f = 192
    // reads half-size slice 31.
    const int tz = std::max(0, std::min(v.d2 - 1, (int(depth) - f - 1) / 2));
    if (v.trimArea[v.Index(tx, ty, tz)] == 0) return;
  }
  // The half-size indices of the three columns, rows and heights around (e, g, f): every
  // sample of the gradient is one of these 27 voxels.
  const MaskVolume& mv = *volume;
  auto half = [](int c, int size) { return std::max(0, std::min(size / 2 - 1, c / 2)); };
  size_t ix[3], iy[3], iz[3];
  for (int i = 0; i < 3; ++i) {
    ix[i] = size_t(half(e - 1 + i, int(width)));
    iy[i] = size_t(half(g - 1 + i, int(height))) * size_t(mv.w2);
    iz[i] = size_t(half(f - 1 + i, int(depth))) * size_t(mv.w2) * size_t(mv.h2);
  }
  const float* s = mv.normalised.data();
  auto S = [&](int a, int b, int c) { return s[ix[a] + iy[b] + iz[c]]; };
  double gx = 0, gy = 0, gz = 0;
  for (int l = 0; l < 3; ++l)
    for (int o = 0; o < 3; ++o) {
      // Differences are summed over 3 x 3 samples to damp noise. The z part has its sign turned,
      // so it is positive where intensity falls with height.
      gx += S(2, l, o) - S(0, l, o);
      gy += S(l, 2, o) - S(l, 0, o);
      gz -= S(l, o, 2) - S(l, o, 0);
    }
  const double length = std::sqrt(gx * gx + gy * gy + gz * gz);
  if (length == 0) return;
  // The threshold rises with the tissue level: at level 2 a sample of 64 gives 27 - 20 = 7, and
  // one of 47 gives no force.
  const double r = std::max(0.0, S(1, 1, 1) * 0.421875 - 10 * tissueLevel);
  out[0] = gx / length * r * 0.5;
  out[1] = gy / length * r * 0.5;
  out[2] = std::max(0.0, gz / length * r);
}

void ClothMesh::Build(int columns, int rows, bool freeEdges) {
  n = columns, m = rows;
  nodes.assign(size_t(n + 1) * (m + 1), ClothNode{});
  for (int j = 0; j <= m; ++j)
    for (int k = 0; k <= n; ++k) {
      ClothNode& node = At(j, k);
      node.column = k, node.row = j;
      node.movable = 1;
      node.edgeFixed = !freeEdges && (j == 0 || j == m || k == 0 || k == n);
    }
  // All zeros tell Init to derive the rest shape anew.
  for (auto& p : planar) p[0] = p[1] = 0;
}

namespace {

void Normalise(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l == 0) return;
  for (int i = 0; i < 3; ++i) v[i] /= l;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void ClothMesh::Init(const double c0[3], const double c1[3], const double c2[3], const double c3[3]) {
  const double* c[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) corners[k][i] = c[k][i];
    centroid[i] = (c0[i] + c1[i] + c2[i] + c3[i]) / 4;
  }
  bool zero = true;
  for (auto& p : planar) zero = zero && p[0] == 0 && p[1] == 0;
  // A later Init without Build keeps the first rest shape, so the springs keep their lengths even
  // when the corners move.
  if (zero) {
    double u[3], v3[3], w[3], nrm[3];
    for (int i = 0; i < 3; ++i) u[i] = c1[i] - c0[i], v3[i] = c3[i] - c0[i];
    Cross(u, v3, nrm);
    // w lies in the sheet's plane at right angles to u. Its sign is of no matter, as the springs
    // use just distances between rest positions.
    Cross(u, nrm, w);
    Normalise(u);
    Normalise(w);
    for (int k = 0; k < 4; ++k) {
      double d[3];
      for (int i = 0; i < 3; ++i) d[i] = corners[k][i] - centroid[i];
      planar[k][0] = Dot(d, u);
      planar[k][1] = Dot(d, w);
    }
  }
  SetRestPositions();
  for (int j = 0; j <= m; ++j)
    for (int k = 0; k <= n; ++k) {
      const double s = double(k) / n, t = double(j) / m;
      ClothNode& node = At(j, k);
      double p[3];
      for (int i = 0; i < 3; ++i)
        p[i] = c0[i] + s * (1 - t) * (c1[i] - c0[i]) + t * s * (c2[i] - c3[i]) + t * (c3[i] - c0[i]);
      node.x = p[0], node.y = p[1], node.z = p[2];
      node.vx = node.vy = node.vz = 0;
      // While movable is 0, Integrate gathers velocity but leaves the position alone.
      node.movable = 0;
    }
}

void ClothMesh::SetRestPositions() {
  const double* P0 = planar[0];
  const double* P1 = planar[1];
  const double* P2 = planar[2];
  const double* P3 = planar[3];
  for (int j = 0; j <= m; ++j)
    for (int k = 0; k <= n; ++k) {
      const double s = double(k) / n, t = double(j) / m;
      ClothNode& node = At(j, k);
      node.x0 = P0[0] + s * (1 - t) * (P1[0] - P0[0]) + t * s * (P2[0] - P3[0]) + t * (P3[0] - P0[0]);
      node.y0 = P0[1] + s * (1 - t) * (P1[1] - P0[1]) + t * s * (P2[1] - P3[1]) + t * (P3[1] - P0[1]);
    }
}

void ClothMesh::ComputeForce(ClothNode& a, bool blow, const ClothField& field) const {
  if (a.stopped) return;
  const double g = blow ? 0.02 * field.blowForce * mass : -0.1 * mass;
  double f[3] = {0, 0, 0};
  // The loop includes the node itself, which adds no spring force but does add g. Away from the
  // border that makes 9 g; a corner node has 4 cells, 3 of them on the border, and gets 7 g.
  for (int i = a.row - 1; i <= a.row + 1; ++i) {
    if (i < 0 || i > m) continue;
    for (int j = a.column - 1; j <= a.column + 1; ++j) {
      if (j < 0 || j > n) continue;
      const ClothNode& b = At(i, j);
      const double d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double rx = a.x0 - b.x0, ry = a.y0 - b.y0;
      const double l0 = std::sqrt(rx * rx + ry * ry);
      // A stretched spring gives a negative s and pulls the node towards its neighbour; a
      // compressed one pushes it away.
      const double s = (l0 - l) * spring;
      for (int c = 0; c < 3; ++c) f[c] += l != 0 ? s * d[c] / l : s * d[c];
      f[2] += g;
      if (i != 0 && i != m && j != 0 && j != n) {
        f[0] -= damping * a.vx;
        f[1] -= damping * a.vy;
        f[2] -= damping * a.vz;
      } else {
        f[2] += g;
      }
    }
  }
  const double zs = field.Zs();
  // Rest is judged by the change of the mean height, and not while blowing. With endVelocity 5 and
  // zs 1 the limit is 0.001. Neither Step nor Integrate clears the mark again.
  if (!blow && (std::fabs(a.mean - a.previousMean) < field.endVelocity * 0.0002 * zs || a.mean / zs < -1))
    a.stopped = 1;
  double v[3];
  field.Force(a.x, a.y, a.z, v);
  a.fx = f[0] + v[0], a.fy = f[1] + v[1], a.fz = f[2] + v[2];
  // Fixed edges can still rise and sink; just their sideways force is removed.
  if (a.edgeFixed) a.fx = a.fy = 0;
}

void ClothMesh::Integrate(ClothNode& a) const {
  if (a.stopped) return;
  const double q = mass != 0 ? mass : 1.0;
  a.vx += a.fx / q * 0.0001;
  a.vy += a.fy / q * 0.0001;
  a.vz += a.fz / q * 0.0001;
  if (a.movable) a.x += a.vx, a.y += a.vy, a.z += a.vz;
  a.x = std::clamp(a.x, -1.0, 1.0);
  a.y = std::clamp(a.y, -1.0, 1.0);
  if (a.ringIndex == -1) {
    for (double& r : a.recent) r = 0;
    a.ringSum = 0;
    a.ringIndex = 0;
  }
  a.ringSum += a.z - a.recent[a.ringIndex];
  a.recent[a.ringIndex] = a.z;
  // The wrap sets ringFull before the division below, so an index of 0 is never the divisor. Until
  // then the mean covers the heights so far, such as 3 after three steps.
  if (++a.ringIndex == 10) a.ringIndex = 0, a.ringFull = 1;
  a.previousMean = a.mean;
  a.mean = a.ringSum / (a.ringFull ? 10 : a.ringIndex);
}

int ClothMesh::Step(bool blow, const ClothField& field) {
  int stopped = 0;
  for (int j = 0; j <= m; ++j) {
    for (int k = 0; k <= n; ++k) {
      ClothNode& node = At(j, k);
      ComputeForce(node, blow, field);
      stopped += node.stopped;
    }
    if (field.pump) field.pump();
  }
  // Moving starts once all forces are known, so the result does not depend on the order of the
  // nodes.
  for (ClothNode& node : nodes) Integrate(node);
  const int total = (n + 1) * (m + 1);
  converged = stopped >= total * 99 / 100;
  return stopped;
}

// Copies shape and nodes but not spring, damping, mass or converged, which stay those of the
// target.
void ClothMesh::CopyStateFrom(const ClothMesh& o) {
  n = o.n, m = o.m;
  std::copy(o.centroid, o.centroid + 3, centroid);
  for (int k = 0; k < 4; ++k) {
    std::copy(o.corners[k], o.corners[k] + 3, corners[k]);
    std::copy(o.planar[k], o.planar[k] + 2, planar[k]);
  }
  nodes = o.nodes;
}

}  // namespace volmira
