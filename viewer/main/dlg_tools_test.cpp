// The main window's own tools as a user works them, on the CPU and through the CPU-backed GPU
// library: the lasso drawn with the middle button, the information lines, the smoothing
// option and the render-time labels of the preferences panel.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/profile_access.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using platform::MakeLParam;

namespace {

struct Point2 {
  double x = 0, y = 0;
};

// Signed distance of q to a closed polygon: positive inside, negative outside.
double SignedDistance(const std::vector<Point2>& poly, Point2 q) {
  bool inside = false;
  double best = 1e30;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point2 a = poly[j], b = poly[i];
    if ((b.y > q.y) != (a.y > q.y) && q.x < (a.x - b.x) * (q.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
  }
  return inside ? best : -best;
}

class DlgToolsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder(GetParam() ? "volmira_tools_gpu_" : "volmira_tools_cpu_");
    dlg_testing::ResetViewerState(root);
    dlg_testing::WriteSampleAsDataPath(root);
    SaveProfileInt("Prf", "UseGpu", GetParam() ? 1 : 0);
    if (GetParam()) setenv("VOLMIRA_FAKE_GPU", "1", 1);
    previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) {
      return platform::kIdYes;
    });
    dlg = std::make_unique<CDlg>(VOLMIRA_PROGRAM_DIR);
    ASSERT_TRUE(dlg->Create());
    Ticks(30);
    ASSERT_GT(dlg->loader.data.voxelCount, 0u);
    ASSERT_EQ(dlg->gpuInUse, GetParam());
    dlg->interaction.SyncViewRect();
  }
  void TearDown() override {
    if (dlg) {
      dlg->CloseOnce();
      dlg->DestroyWindow();
      dlg.reset();
    }
    unsetenv("VOLMIRA_FAKE_GPU");
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void Ticks(int n) { dlg_testing::Ticks(dlg.get(), n); }
  void Send(uint32_t message, unsigned flags, int x, int y) {
    platform::SendMessage(dlg.get(), message, flags, MakeLParam(x, y));
  }
  int N() const { return static_cast<int>(dlg->loader.data.mipSize); }
  // The continuous projection position of a voxel, as the renderers compute it.
  Point2 Project(double x, double y, double z) const {
    const Matrix3& m = dlg->view.current;
    const auto& c = dlg->view.pivot;
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    return {m[0] * dx + m[3] * dy + m[6] * dz + N() * 0.5, m[1] * dx + m[4] * dy + m[7] * dz + N() * 0.5};
  }
  // The projection positions the view shows: lo[0]..hi[0] across, lo[1]..hi[1] down.
  void VisibleRange(double lo[2], double hi[2]) const {
    const ViewTransform& v = dlg->view;
    const double s = std::min(v.viewWidth, v.viewHeight);
    const double ax = v.viewWidth > v.viewHeight ? double(v.viewWidth) / v.viewHeight : 1.0;
    const double ay = v.viewHeight > v.viewWidth ? double(v.viewHeight) / v.viewWidth : 1.0;
    lo[0] = std::max(0.0, ((0 - ax / 2) / v.zoom + 0.5) * N());
    hi[0] = std::min(double(N()), ((v.viewWidth / s - ax / 2) / v.zoom + 0.5) * N());
    lo[1] = std::max(0.0, ((0 - ay / 2) / v.zoom + 0.5) * N());
    hi[1] = std::min(double(N()), ((v.viewHeight / s - ay / 2) / v.zoom + 0.5) * N());
  }
  // The client point over projection position p.
  platform::Point ScreenOf(Point2 p) const {
    const ViewTransform& v = dlg->view;
    const double s = std::min(v.viewWidth, v.viewHeight);
    const double ax = v.viewWidth > v.viewHeight ? double(v.viewWidth) / v.viewHeight : 1.0;
    const double ay = v.viewHeight > v.viewWidth ? double(v.viewHeight) / v.viewWidth : 1.0;
    return {v.viewLeft + int(((p.x / N() - 0.5) * v.zoom + ax / 2) * s),
            v.viewTop + int(((p.y / N() - 0.5) * v.zoom + ay / 2) * s)};
  }

  fs::path root;
  platform::MessageBoxResponder previous;
  std::unique_ptr<CDlg> dlg;
};

// Lasso lamp on, a middle drag round the sample's first tube back to its start: every voxel
// of the slab that projects inside the loop keeps its place, every other one is cut, and the
// image shows nothing outside the loop.
TEST_P(DlgToolsTest, AMiddleDragRoundATubeTrimsEverythingOutsideIt) {
  VolumeDataSet& d = dlg->loader.data;
  const std::vector<uint16_t> before(d.mipImage.get(), d.mipImage.get() + size_t(N()) * N());
  // The first tube of the phantom, from (0.05, 0.20, 0.25) to (0.95, 0.30, 0.30) of the volume.
  // Its part on screen, clear of the view's edges by the loop's margin.
  const double w = 7, e = 3;  // half width round the tube, overhang at its ends
  double lo[2], hi[2];
  VisibleRange(lo, hi);
  auto onTube = [&](double k) {
    return Project((0.05 + 0.90 * k) * d.width, (0.20 + 0.10 * k) * d.height, (0.25 + 0.05 * k) * d.depth);
  };
  auto clear = [&](Point2 p) {
    const double m = w + e + 2;
    return p.x > lo[0] + m && p.x < hi[0] - m && p.y > lo[1] + m && p.y < hi[1] - m;
  };
  double k0 = 0, k1 = 1;
  while (k0 < 1 && !clear(onTube(k0))) k0 += 0.01;
  while (k1 > k0 && !clear(onTube(k1))) k1 -= 0.01;
  const Point2 a = onTube(k0), b = onTube(k1);
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  ASSERT_GT(len, 30.0) << "the view looks along the tube";
  const Point2 t{(b.x - a.x) / len, (b.y - a.y) / len}, n{-t.y, t.x};
  std::vector<Point2> corners = {{a.x - e * t.x + w * n.x, a.y - e * t.y + w * n.y},
                                 {b.x + e * t.x + w * n.x, b.y + e * t.y + w * n.y},
                                 {b.x + e * t.x - w * n.x, b.y + e * t.y - w * n.y},
                                 {a.x - e * t.x - w * n.x, a.y - e * t.y - w * n.y}};
  for (const Point2& c : corners) {
    ASSERT_GT(c.x, 1);
    ASSERT_GT(c.y, 1);
    ASSERT_LT(c.x, N() - 1);
    ASSERT_LT(c.y, N() - 1);
  }
  // The pointer's path: the four sides in small steps, back to the first corner.
  std::vector<platform::Point> path;
  for (size_t k = 0; k < 4; ++k) {
    const Point2 p = corners[k], q = corners[(k + 1) % 4];
    const int steps = std::max(1, int(std::hypot(q.x - p.x, q.y - p.y) / 1.5));
    for (int i = 0; i < steps; ++i)
      path.push_back(ScreenOf({p.x + (q.x - p.x) * i / steps, p.y + (q.y - p.y) * i / steps}));
  }
  path.push_back(path.front());
  // The loop as the lasso sees it: through the centres of the pixels under the pointer.
  std::vector<Point2> loop;
  for (const platform::Point& p : path) {
    uint16_t u, v;
    ASSERT_TRUE(dlg->view.ScreenToMipPixel({p.x, p.y}, N(), &u, &v))
        << p.x << "," << p.y << " view " << dlg->view.viewLeft << "," << dlg->view.viewTop << " "
        << dlg->view.viewWidth << "x" << dlg->view.viewHeight << " zoom " << dlg->view.zoom << " N " << N();
    loop.push_back({u + 0.5, v + 0.5});
  }

  dlg->OnControlEvent(1046, 514);  // the lasso lamp
  ASSERT_TRUE(dlg->LampOn(1046));
  Send(platform::kWmMButtonDown, platform::kMkMButton, path[0].x, path[0].y);
  for (size_t i = 1; i < path.size(); ++i) Send(platform::kWmMouseMove, platform::kMkMButton, path[i].x, path[i].y);
  EXPECT_GT(dlg->loader.lasso.Points().size(), TrimLasso::kMinClosePoints);
  Send(platform::kWmMButtonUp, 0, path.back().x, path.back().y);
  ASSERT_EQ(dlg->loader.trim.counter, 1);
  EXPECT_TRUE(dlg->loader.lasso.Points().empty());
  EXPECT_TRUE(dlg->LampOn(1043));
  Ticks(5);

  // Labels: 1 inside the loop, 0 outside, for every voxel of the slab clear of the outline.
  const int first = std::max(0, dlg->loader.render.rangeLow), last = std::min(int(d.depth) - 1, dlg->loader.render.rangeHigh);
  ASSERT_LT(first, last);
  const uint8_t* labels = d.trimMask.get();
  int kept = 0, cut = 0, wrong = 0, tube = 0;
  for (int z = first; z < last; ++z)
    for (uint32_t y = 0; y < d.height; ++y)
      for (uint32_t x = 0; x < d.width; ++x) {
        const double s = SignedDistance(loop, Project(x, y, z));
        const uint8_t label = labels[(size_t(z) * d.height + y) * d.width + x];
        if (s > 1.5) {
          ++kept;
          wrong += label != 1;
        } else if (s < -1.5) {
          ++cut;
          wrong += label != 0;
        }
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(kept, 1000);
  EXPECT_GT(cut, kept);
  // Every voxel of the core of the tube's part inside the loop is kept.
  for (uint32_t z = 0; z < d.depth; ++z)
    for (uint32_t y = 0; y < d.height; ++y)
      for (uint32_t x = 0; x < d.width; ++x) {
        const double fx = 0.90 * d.width, fy = 0.10 * d.height, fz = 0.05 * d.depth;
        const double ax = 0.05 * d.width, ay = 0.20 * d.height, az = 0.25 * d.depth;
        const double len2 = fx * fx + fy * fy + fz * fz;
        const double k = ((x - ax) * fx + (y - ay) * fy + (z - az) * fz) / len2;
        const double r = std::hypot(ax + k * fx - x, ay + k * fy - y, az + k * fz - z);
        if (r > 2.0 || k < k0 || k > k1 || int(z) < first || int(z) >= last) continue;
        ++tube;
        EXPECT_EQ(labels[(size_t(z) * d.height + y) * d.width + x], 1) << x << " " << y << " " << z;
      }
  EXPECT_GT(tube, 100);

  // The image: nothing outside the loop, the same as before inside it.
  int outsideLit = 0, insideChanged = 0, inside = 0;
  for (int v = 0; v < N(); ++v)
    for (int u = 0; u < N(); ++u) {
      const double s = SignedDistance(loop, {u + 0.5, v + 0.5});
      const size_t i = size_t(v) * N() + u;
      if (s < -1.5) outsideLit += d.mipImage[i] != 0;
      if (s > 1.5) ++inside, insideChanged += d.mipImage[i] != before[i];
    }
  EXPECT_EQ(outsideLit, 0);
  EXPECT_EQ(insideChanged, 0);
  EXPECT_GT(inside, 100);

  // The lamp again: drawing off.
  dlg->OnControlEvent(1046, 514);
  EXPECT_FALSE(dlg->LampOn(1046));
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, DlgToolsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gpu" : "Cpu"; });

}  // namespace
