// The cloth fit on small synthetic volumes: a flat step against a plain second run of the
// same steps, the iteration cap, a tilted surface and a raised disc, FREE and FIXED maps,
// STOP and Retry, and the debris remover.
#include "viewer/mask/skin_mask_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace volmira;

namespace {

// 0 above the surface, 1000 from it down; surface(x, y) gives the first bright slice.
template <typename Surface>
std::vector<uint16_t> Volume(uint32_t w, uint32_t h, uint32_t d, Surface surface) {
  std::vector<uint16_t> v(size_t(w) * h * d + 1, 0);
  for (uint32_t z = 0; z < d; ++z)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (int(z) >= surface(x, y)) v[(size_t(z) * h + y) * w + x] = 1000;
  return v;
}

class StopAfter : public FitHost {
 public:
  int pumps = 0, stopAt = -1, stopRequests = 0, clears = 0;
  bool stop = false;
  void Pump() override {
    if (++pumps == stopAt) stop = true;
  }
  bool StopRequested() override { return stop; }
  void ClearStop() override { stop = false, ++clears; }
};

struct Fit {
  MaskVolume volume;
  SkinMaskFitter fitter;
  FitVolume info;
  StopAfter host;
  uint32_t w = 0, h = 0, d = 0;
  FitOutcome Run(const MaskParams& p, uint32_t width, uint32_t height, uint32_t depth,
                 const std::vector<uint16_t>& v) {
    w = width, h = height, d = depth;
    EXPECT_TRUE(BuildMaskVolume(v.data(), w, h, d, 3, volume));
    info.width = w, info.height = h, info.depth = d, info.voxelSize = 0.1;
    return fitter.Fit(false, p, volume, info, host);
  }
  uint16_t At(uint32_t x, uint32_t y) const { return fitter.result.map[x + size_t(w) * y]; }
};

// The fall as a second, plain reading of the steps: flat arrays, no debris remover, FIXED
// edges, no blow-up. The node depths after the fall.
std::vector<int> PlainFall(const MaskVolume& mv, uint32_t W, uint32_t H, uint32_t D, int n,
                           const MaskParams& p, int* iterations, int passes = 0) {
  const int N = (n + 1) * (n + 1);
  const double zs = double(D) / std::min(W, H);
  std::vector<float> norm(mv.Count());
  for (size_t i = 0; i < norm.size(); ++i)
    norm[i] = float(mv.volume[i]) * 1000.0f * (1.0f / float(mv.levels[size_t(p.selPtLevel)]));
  auto S = [&](int a, int b, int c) {
    const int x = std::max(0, std::min(int(W / 2) - 1, a / 2));
    const int y = std::max(0, std::min(int(H / 2) - 1, b / 2));
    const int z = std::max(0, std::min(int(D / 2) - 1, c / 2));
    return norm[size_t(x) + size_t(mv.w2) * (y + size_t(mv.h2) * z)];
  };
  std::vector<double> X(N), Y(N), Z(N), VX(N, 0), VY(N, 0), VZ(N, 0), X0(N), Y0(N), F(3 * N);
  std::vector<double> ring(10 * N, 0), sum(N, 0), mean(N, 0), prev(N, -1);
  std::vector<int> idx(N, -1), full(N, 0), stopped(N, 0), movable(N, 0);
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k <= n; ++k) {
      const int i = j * (n + 1) + k;
      // The bilinear rule on the corners; the flat square's planar corners are (-1, 1),
      // (1, 1), (1, -1), (-1, -1).
      const double s = double(k) / n, t = double(j) / n;
      X[i] = -1 + s * (1 - t) * 2 + t * s * 2 + t * 0;
      Y[i] = -1 + s * (1 - t) * 0 + t * s * 0 + t * 2;
      Z[i] = zs + s * (1 - t) * 0 + t * s * 0 + t * 0;
      X0[i] = -1 + s * (1 - t) * 2 + t * s * 2 + t * 0;
      Y0[i] = 1 + s * (1 - t) * 0 + t * s * 0 + t * -2;
    }
  auto edge = [&](int i) { int j = i / (n + 1), k = i % (n + 1); return j == 0 || j == n || k == 0 || k == n; };
  bool blow = false;
  auto step = [&] {
    int count = 0;
    for (int i = 0; i < N; ++i) {
      if (stopped[i]) { ++count; continue; }
      const int row = i / (n + 1), col = i % (n + 1);
      double f[3] = {0, 0, 0};
      for (int a = row - 1; a <= row + 1; ++a)
        for (int b = col - 1; b <= col + 1; ++b) {
          if (a < 0 || a > n || b < 0 || b > n) continue;
          const int o = a * (n + 1) + b;
          const double d[3] = {X[i] - X[o], Y[i] - Y[o], Z[i] - Z[o]};
          const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          const double L0 = std::sqrt((X0[i] - X0[o]) * (X0[i] - X0[o]) + (Y0[i] - Y0[o]) * (Y0[i] - Y0[o]));
          const double s = (L0 - L) * p.spring;
          for (int c = 0; c < 3; ++c) f[c] += L != 0 ? s * d[c] / L : s * d[c];
          const double G = blow ? 0.02 * p.blowForce * p.mass : -0.1 * p.mass;
          f[2] += G;
          if (a != 0 && a != n && b != 0 && b != n) {
            f[0] -= p.dumper * VX[i], f[1] -= p.dumper * VY[i], f[2] -= p.dumper * VZ[i];
          } else {
            f[2] += G;
          }
        }
      if (!blow && (std::fabs(mean[i] - prev[i]) < p.endVel * 0.0002 * zs || mean[i] / zs < -1))
        stopped[i] = 1;
      count += stopped[i];
      // The lift out of tissue.
      const int e = int((X[i] + 1) * W * 0.5), g = int(H * 0.5 * (Y[i] + 1)),
                h = int((std::min(W, H) * Z[i] / D + 1) * D * 0.5);
      double gx = 0, gy = 0, gz = 0;
      for (int l = e - 1; l <= e + 1; ++l)
        for (int o = h - 1; o <= h + 1; ++o) {
          gx += S(e + 1, g + (l - e), o) - S(e - 1, g + (l - e), o);
          gy += S(l, g + 1, o) - S(l, g - 1, o);
          gz -= S(l, g + (o - h), h + 1) - S(l, g + (o - h), h - 1);
        }
      const double len = std::sqrt(gx * gx + gy * gy + gz * gz);
      if (len != 0) {
        const double r = std::max(0.0, S(e, g, h) * 0.421875 - 10 * p.tissueLv);
        f[0] += gx / len * r * 0.5, f[1] += gy / len * r * 0.5, f[2] += std::max(0.0, gz / len * r);
      }
      if (!p.edgeFree && edge(i)) f[0] = f[1] = 0;
      F[3 * i] = f[0], F[3 * i + 1] = f[1], F[3 * i + 2] = f[2];
    }
    for (int i = 0; i < N; ++i) {
      if (stopped[i]) continue;
      VX[i] += F[3 * i] / p.mass * 0.0001, VY[i] += F[3 * i + 1] / p.mass * 0.0001, VZ[i] += F[3 * i + 2] / p.mass * 0.0001;
      if (movable[i]) X[i] += VX[i], Y[i] += VY[i], Z[i] += VZ[i];
      X[i] = std::clamp(X[i], -1.0, 1.0), Y[i] = std::clamp(Y[i], -1.0, 1.0);
      if (idx[i] == -1) idx[i] = 0;
      sum[i] += Z[i] - ring[10 * i + idx[i]];
      ring[10 * i + idx[i]] = Z[i];
      if (++idx[i] == 10) idx[i] = 0, full[i] = 1;
      prev[i] = mean[i];
      mean[i] = sum[i] / (full[i] ? 10 : idx[i]);
    }
    return count >= N * 99 / 100;
  };
  step();
  std::fill(movable.begin(), movable.end(), 1);
  std::fill(stopped.begin(), stopped.end(), 0);
  *iterations = 0;
  while (!step() && *iterations < kClothIterationCap) ++*iterations;
  std::fill(stopped.begin(), stopped.end(), 0);
  blow = true;
  for (int k = 0; k < passes; ++k) step();
  std::vector<int> depths(N);
  for (int i = 0; i < N; ++i)
    depths[i] = int((D - 1) * std::clamp(0.5 / zs * (zs - mean[i]), 0.0, 1.0));
  return depths;
}

MaskParams Plain(double density) {
  MaskParams p;
  p.density = density;
  p.gnrRange = 0;
  p.postBlowUp = false;
  p.edgeFree = false;
  return p;
}

}  // namespace

TEST(SkinMaskFit, AFlatStepAtTheDefaultsSettlesWhereAPlainRunOfTheStepsDoes) {
  const auto v = Volume(128, 128, 64, [](int, int) { return 20; });
  Fit f;
  const MaskParams p;  // Density 150, FREE, 100 blow-up passes
  ASSERT_EQ(f.Run(p, 128, 128, 64, v), FitOutcome::kComplete);
  EXPECT_FALSE(f.fitter.capped);
  int iterations = 0;
  const std::vector<int> plain = PlainFall(f.volume, 128, 128, 64, 150, p, &iterations,
                                           BlowPassCount(p.blowTimesIndex));
  EXPECT_EQ(f.fitter.iterations, iterations);
  ASSERT_EQ(f.fitter.working.nodes.size(), plain.size());
  size_t same = 0;
  for (size_t i = 0; i < plain.size(); ++i) same += f.fitter.working.nodes[i].depth == plain[i];
  EXPECT_EQ(same, plain.size());
  // The smoothing throws nodes up and the stop test catches them on the rebound: the map
  // lies mostly 13 to 16 slices deep over a surface at slice 20.
  size_t within = 0;
  for (uint16_t d : f.fitter.result.map) within += d >= 13 && d <= 16;
  EXPECT_GT(within, f.fitter.result.map.size() * 9 / 10);
  EXPECT_EQ(f.fitter.result.nodes.size(), 151u * 151u);
  EXPECT_EQ(f.fitter.result.nodes[0].attribute, 81);
}

TEST(SkinMaskFit, TheIterationCapEndsAFallThatNeverSettles) {
  Fit f;
  f.fitter.iterationCap = 400;
  MaskParams p = Plain(50);
  ASSERT_EQ(f.Run(p, 128, 128, 64, Volume(128, 128, 64, [](int, int) { return 21; })),
            FitOutcome::kComplete);
  EXPECT_TRUE(f.fitter.capped);
  EXPECT_EQ(f.fitter.iterations, 400);
  EXPECT_FALSE(f.fitter.result.map.empty());  // the fit so far
}

TEST(SkinMaskFit, ATiltedSurfaceAndARaisedDiscAreFollowed) {
  // The cloth as it stands after a few hundred steps already lies on the surface.
  {
    Fit f;
    f.fitter.iterationCap = 600;
    ASSERT_EQ(f.Run(Plain(50), 96, 96, 64, Volume(96, 96, 64, [](int x, int) { return 10 + x / 6; })),
              FitOutcome::kComplete);
    const int left = f.At(10, 48), right = f.At(85, 48);
    EXPECT_GT(right - left, 8);  // the surface sinks by 12.5 slices over these columns
  }
  {
    Fit f;
    f.fitter.iterationCap = 600;
    auto disc = [](int x, int y) { return (x - 48) * (x - 48) + (y - 48) * (y - 48) < 400 ? 12 : 30; };
    ASSERT_EQ(f.Run(Plain(50), 96, 96, 64, Volume(96, 96, 64, disc)), FitOutcome::kComplete);
    EXPECT_LT(f.At(48, 48) + 8, f.At(8, 8));  // the disc stands above the ground
  }
}

TEST(SkinMaskFit, StopDiscardsTheFallAndRetryStartsFromTheKeptCloth) {
  const auto v = Volume(64, 64, 32, [](int, int) { return 10; });
  Fit f;
  f.fitter.iterationCap = 200;
  MaskParams p = Plain(20);
  p.postBlowUp = true;
  p.blowTimesIndex = 2;  // 20 passes
  ASSERT_EQ(f.Run(p, 64, 64, 32, v), FitOutcome::kComplete);
  const std::vector<uint16_t> first = f.fitter.result.map;
  // STOP during the fall with the blow-up lit: at most one pass, no result, the stop cleared.
  f.host.stopAt = f.host.pumps + 30;
  EXPECT_EQ(f.fitter.Fit(false, p, f.volume, f.info, f.host), FitOutcome::kStopped);
  EXPECT_FALSE(f.host.stop);
  EXPECT_FALSE(f.fitter.busy);
  EXPECT_EQ(f.fitter.result.map, first);  // the previous map stays
  // Two retries with the same blow force give the same map: both start after the fall.
  ASSERT_EQ(f.Run(p, 64, 64, 32, v), FitOutcome::kComplete);
  p.blowForce = 5;
  ASSERT_EQ(f.fitter.Fit(true, p, f.volume, f.info, f.host), FitOutcome::kComplete);
  const std::vector<uint16_t> once = f.fitter.result.map;
  ASSERT_EQ(f.fitter.Fit(true, p, f.volume, f.info, f.host), FitOutcome::kComplete);
  EXPECT_EQ(f.fitter.result.map, once);
  EXPECT_NE(once, first);
}

TEST(SkinMaskFit, TheEdgeModes) {
  // FIXED: a border node never changes x or y; FREE: border nodes may move inward, never
  // beyond +-1.
  const auto v = Volume(64, 64, 32, [](int x, int) { return 6 + x / 4; });
  for (bool free : {false, true}) {
    Fit f;
    f.fitter.iterationCap = 150;
    MaskParams p = Plain(16);
    p.edgeFree = free;
    ASSERT_EQ(f.Run(p, 64, 64, 32, v), FitOutcome::kComplete);
    bool moved = false;
    for (const ClothNode& n : f.fitter.working.nodes) {
      EXPECT_LE(std::fabs(n.x), 1.0);
      EXPECT_LE(std::fabs(n.y), 1.0);
      if (n.row == 0 || n.column == 0 || n.row == 16 || n.column == 16)
        moved |= std::fabs(n.x - (-1 + 2.0 * n.column / 16)) > 1e-9;
    }
    EXPECT_EQ(moved, free);
  }
}

TEST(SkinMaskFit, DebrisNearTheTopIsErasedByItsSizeInVoxels) {
  // A 2 x 2 x 2 bright speck in the top quarter goes; a large block stays. With voxels of
  // 0.1 mm and 2 mm diameter, r = 5 half-size voxels and V = 65.
  MaskVolume m;
  m.w2 = m.h2 = m.d2 = 20;
  m.volume.assign(m.Count(), 0);
  m.normalised.assign(m.Count(), 0);
  for (int z = 17; z < 19; ++z)
    for (int y = 3; y < 5; ++y)
      for (int x = 3; x < 5; ++x) m.normalised[m.Index(x, y, z)] = 900;
  for (int z = 16; z < 19; ++z)
    for (int y = 8; y < 18; ++y)
      for (int x = 8; x < 18; ++x) m.normalised[m.Index(x, y, z)] = 900;
  MaskParams p;
  FitHost host;
  RemoveDebris(m, p, 0.1, host);
  EXPECT_EQ(m.normalised[m.Index(3, 3, 17)], 0.0f);
  EXPECT_EQ(m.normalised[m.Index(10, 10, 17)], 900.0f);
  // Without a voxel size nothing has a size, and nothing is erased.
  m.normalised[m.Index(3, 3, 17)] = 900;
  RemoveDebris(m, p, 0, host);
  EXPECT_EQ(m.normalised[m.Index(3, 3, 17)], 900.0f);
}

// A volume prepared for another set's size is not fitted with this set's size, nor retried:
// the cloth would read the half-size volume past its end.
TEST(SkinMaskFit, AVolumeOfAnotherSizeIsNotFitted) {
  const std::vector<uint16_t> v = Volume(40, 40, 40, [](uint32_t, uint32_t) { return 20; });
  MaskParams p;
  p.density = 20;
  p.selPtLevel = 4;  // the maximum: the small volume has no 99.99 % level
  p.postBlowUp = false;
  Fit f;
  ASSERT_EQ(f.Run(p, 40, 40, 40, v), FitOutcome::kComplete);
  for (const FitVolume other : {FitVolume{80, 80, 80, 0.1, false}, FitVolume{40, 40, 80, 0.1, false}}) {
    EXPECT_EQ(f.fitter.Fit(false, p, f.volume, other, f.host), FitOutcome::kNotRun);
    EXPECT_EQ(f.fitter.Fit(true, p, f.volume, other, f.host), FitOutcome::kNotRun);
    EXPECT_FALSE(f.fitter.busy);
  }
}

// The cloth's look goes to the screen only when the pump dispatches a message (a paint can
// show it then) and once at the end: a look drawn again before any paint would be drawn for
// nothing. What is shown is the cloth as it stands at each dispatch, and at the end the
// cloth as it ended, the same as when every step is shown.
class Frames : public FitHost {
 public:
  int every = 1, pumps = 0, dispatches = 0, previews = 0, nodeLists = 0;
  std::vector<uint32_t> last;
  std::vector<PointRecord> lastNodes;
  void PumpShowing(const std::function<void()>& show) {
    if (++pumps % every) return;
    show();
    ++dispatches;
  }
  void ShowMeshPreview(int, int, const std::vector<uint32_t>& pixels) { ++previews, last = pixels; }
  void ShowMeshNodes(const std::vector<PointRecord>& nodes) { ++nodeLists, lastNodes = nodes; }
};

TEST(SkinMaskFit, TheClothIsDrawnOnlyWhereAPaintCanShowIt) {
  const auto v = Volume(64, 64, 32, [](int x, int) { return 8 + x / 8; });
  MaskParams p = Plain(50);
  p.showMaskNodes = true;
  Frames seldom, always;
  seldom.every = 200;  // about one dispatch in four steps
  std::vector<uint32_t> ends[2];
  std::vector<PointRecord> nodes[2];
  int iterations = 0;
  for (Frames* host : {&seldom, &always}) {
    MaskVolume volume;
    ASSERT_TRUE(BuildMaskVolume(v.data(), 64, 64, 32, 3, volume));
    SkinMaskFitter fitter;
    fitter.iterationCap = 300;  // this slope keeps the cloth moving: the look of 300 steps
    ASSERT_EQ(fitter.Fit(false, p, volume, FitVolume{64, 64, 32, 0.1, false}, *host), FitOutcome::kComplete);
    ends[host == &always] = host->last, nodes[host == &always] = host->lastNodes;
    iterations = fitter.iterations;
  }
  ASSERT_GT(iterations, 20);
  EXPECT_LE(seldom.previews, seldom.dispatches + 1);  // and the end
  EXPECT_LT(seldom.previews, iterations / 2);
  EXPECT_EQ(seldom.nodeLists, seldom.previews);
  EXPECT_GE(always.previews, iterations);  // every step where every pump dispatches
  EXPECT_EQ(ends[0], ends[1]);
  EXPECT_EQ(nodes[0].size(), nodes[1].size());
  bool same = nodes[0].size() == nodes[1].size();
  for (size_t i = 0; same && i < nodes[0].size(); ++i)
    same = nodes[0][i].x == nodes[1][i].x && nodes[0][i].y == nodes[1][i].y && nodes[0][i].z == nodes[1][i].z;
  EXPECT_TRUE(same);
}
