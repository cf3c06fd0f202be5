// The main window's own tools as a user works them, on the CPU and through the CPU-backed GPU
// library: the lasso drawn with the middle button, the information lines, the smoothing
// option and the render-time labels of the preferences panel.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/profile_access.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "controls/c_led.h"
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
    root = dlg_testing::SampleStartOnPath(GetParam() ? "volmira_tools_gpu_" : "volmira_tools_cpu_", GetParam());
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
    platform::SetKeyDown(platform::kVkMenu, false);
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

// What reads the same on both paths runs on the CPU only.
class DlgToolsCpuTest : public DlgToolsTest {};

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
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg));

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

// The display mode `mode` through the main panel's lamps: Gray, Depth with the Skin or Top
// reference, Diff with its right click switching difference and saturation.
void ChooseDisplayMode(CDlg& dlg, int mode) {
  if (mode == 2 || mode == 3)
    if ((dlg.loader.data.surfaceWindow != 0) != (mode == 3)) dlg.OnControlEvent(1054, 514);
  const int lamp = mode == 1 ? 1053 : mode <= 3 ? 1051 : 1052;
  if (!dlg.LampOn(lamp)) dlg.OnControlEvent(lamp, 514);
  if (mode >= 4 && dlg.config.colorMode != mode) dlg.OnControlEvent(1052, 517);
  dlg_testing::Ticks(&dlg, 3);
}

std::string Fmt(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Every display mode, the "laser" column lamp and the developer switch "RotMat", with the
// cursor over a vessel and with Alt held over a user point: the Location and Matrix lines
// against the voxels, the difference volume and the surface map read here.
TEST_P(DlgToolsCpuTest, TheLocationAndMatrixLinesReadTheVoxelsInEveryModeAndSwitch) {
  // A surface map beside the volume: the Skin lamp comes on with it.
  const std::string path = dlg->dataPath();
  {
    const VolumeDataSet& d = dlg->loader.data;
    std::vector<uint16_t> surface(size_t(d.width) * d.height);
    for (uint32_t y = 0; y < d.height; ++y)
      for (uint32_t x = 0; x < d.width; ++x) surface[size_t(y) * d.width + x] = uint16_t(3 + (x + 2 * y) % 5);
    std::ofstream((fs::path(path).replace_extension(".mask")), std::ios::binary)
        .write(reinterpret_cast<const char*>(surface.data()), std::streamsize(surface.size() * 2));
  }
  dlg->OpenDataPath(path);  // opened again, as from the data browser
  Ticks(30);
  const VolumeDataSet& d = dlg->loader.data;
  ASSERT_GT(d.voxelCount, 0u);
  ASSERT_FALSE(dlg->Lamp(1054)->disabled);
  ASSERT_EQ(d.hasPartner, 1);
  ASSERT_TRUE(dlg->LampOn(1001));
  dlg->interaction.SyncViewRect();
  CPrf& prefs = dlg->settingsPanels->preferences;
  prefs.OnWidgetNotify(4999, 517);  // the developer switches instead of the about box

  // Two view points over bright voxels, apart.
  const int n = N();
  std::vector<platform::Point> bright;
  for (int y = dlg->view.viewTop + 4; y < dlg->view.viewTop + dlg->view.viewHeight - 4 && bright.size() < 2; y += 5)
    for (int x = dlg->view.viewLeft + 4; x < dlg->view.viewLeft + dlg->view.viewWidth - 4 && bright.size() < 2; x += 5) {
      uint16_t u, v;
      if (!dlg->view.ScreenToMipPixel({x, y}, n, &u, &v)) continue;
      if (d.mipImage[size_t(v) * n + u] > 5000 && (bright.empty() || std::abs(bright[0].x - x) > 60)) bright.push_back({x, y});
    }
  ASSERT_EQ(bright.size(), 2u);
  auto voxelUnder = [&](platform::Point p) {
    uint16_t u, v;
    EXPECT_TRUE(dlg->view.ScreenToMipPixel({p.x, p.y}, n, &u, &v));
    const uint16_t* s = d.mipSource.get() + 3 * (size_t(v) * n + u);
    return std::array<int, 3>{s[0], s[1], s[2]};
  };
  // The cursor over p: moved off it first, as a hand never stops twice at one place.
  auto hover = [&](platform::Point p) {
    Send(platform::kWmMouseMove, 0, p.x + 1, p.y);
    Send(platform::kWmMouseMove, 0, p.x, p.y);
    return dlg->infoTexts["Location"];
  };
  const auto& ext = d.extinction;  // a, c of the primary wavelength, b, d of the partner
  auto saturation = [&](double x) {
    const double e = std::clamp(x, -0.99, 0.99), r = e / (e + 1);
    const double a = ext[0], c = ext[1], b = ext[2], dd = ext[3];
    return (b * r + (a - b)) / ((b - dd) * r + (dd - b - (c - a)));
  };
  auto expected = [&](const std::array<int, 3>& at, int mode, bool laser, const std::array<int, 3>* point) {
    std::vector<std::string> lines(5);
    const auto& c = dlg->loader.pivot;
    lines[0] = Fmt("Pivot : (%.0f, %.0f, %.0f)", c[0], c[1], c[2]);
    const size_t i = (size_t(at[2]) * d.height + at[1]) * d.width + at[0];
    const double v = d.voxels[i];
    if (point) {
      const double dx = at[0] - (*point)[0], dy = at[1] - (*point)[1], dz = at[2] - (*point)[2];
      lines[1] = Fmt("Distance：%5.1f mm", std::sqrt(dx * dx + dy * dy + dz * dz) * d.voxelSize);
    } else {
      lines[1] = Fmt("Point : (%.0f, %.0f, %.0f)", at[0], at[1], at[2]);
    }
    lines[2] = Fmt("Value : %5.0f", v);
    if (mode >= 4) {
      double r = d.diffPercent[i] * 0.01;
      if (!laser) r = (r + 1) * d.diffGainRatio - 1;
      lines[2] = Fmt("λ₁:%5.0f　λ₂:%5.0f", v, (r + 1) * v);
      if (mode == 5) lines[2] += Fmt(" ( %.0f%%)", saturation(r) * 100);
      if (mode == 4) lines[2] += std::string(" (") + (r < 0 ? "-" : r == 0 ? "±" : "+") + Fmt("%.0f%%)", std::fabs(r * 100));
    }
    const int surface = 3 + (at[0] + 2 * at[1]) % 5;
    lines[3] = Fmt("From skin：%.1f mm", (at[2] - surface) * d.voxelSize);
    return lines;
  };
  auto matrixRows = [&](bool on) {
    std::vector<std::string> rows(3);
    const Matrix3& m = dlg->view.current;
    if (on)
      for (int r = 0; r < 3; ++r) rows[r] = Fmt("%6.3f  %6.3f  %6.3f", m[3 * r], m[3 * r + 1], m[3 * r + 2]);
    return rows;
  };
  auto setLamp = [&](int id, bool on) {
    if ((prefs.Lamp(id)->state != 0) != on) prefs.OnWidgetNotify(id, 514);
    ASSERT_EQ(prefs.Lamp(id)->state != 0, on);
  };

  // The image a render ends with: where a render takes long (a loaded machine) the view is
  // drawn at low resolution first and at full resolution at the next periodic check, and only
  // the full one has a voxel under every pixel.
  auto fullImage = [&] { ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg)) << "no full-resolution image"; };
  int rows = 0;
  for (int mode = 1; mode <= 5; ++mode)
    for (bool laser : {false, true})
      for (bool rotMat : {false, true}) {
        SCOPED_TRACE(Fmt("mode %.0f laser %.0f RotMat %.0f", mode, laser, rotMat));
        ChooseDisplayMode(*dlg, mode);
        ASSERT_EQ(dlg->config.colorMode, mode);
        setLamp(4149, laser);
        setLamp(4502, rotMat);
        fullImage();
        EXPECT_EQ(dlg->infoTexts["Matrix"], matrixRows(rotMat));
        for (const platform::Point& p : bright) EXPECT_EQ(hover(p), expected(voxelUnder(p), mode, laser, nullptr));
        ++rows;
      }
  EXPECT_EQ(rows, 20);

  // The matrix rows follow a turn of the view and go with the Info lamp.
  const int cx = dlg->view.viewLeft + dlg->view.viewWidth / 2, cy = dlg->view.viewTop + dlg->view.viewHeight / 2;
  Send(platform::kWmLButtonDown, platform::kMkLButton, cx, cy);
  Send(platform::kWmMouseMove, platform::kMkLButton, cx + 40, cy + 25);
  Send(platform::kWmLButtonUp, 0, cx + 40, cy + 25);
  Ticks(3);
  EXPECT_NE(dlg->view.current[0], 1.0f);
  EXPECT_EQ(dlg->infoTexts["Matrix"], matrixRows(true));
  dlg->OnControlEvent(1001, 514);
  EXPECT_EQ(dlg->infoTexts["Matrix"], matrixRows(false));
  dlg->OnControlEvent(1001, 514);
  // Back to the view the points were found in.
  dlg->OnControlEvent(1040, 514);
  if (dlg->view.current[0] != 1.0f) dlg->OnControlEvent(1040, 514);
  Ticks(5);

  // Alt with one user point: the distance to it in mm.
  ChooseDisplayMode(*dlg, 1);
  fullImage();
  platform::SetKeyDown(platform::kVkMenu, true);
  Send(platform::kWmLButtonDown, platform::kMkLButton, bright[0].x, bright[0].y);
  Send(platform::kWmLButtonUp, 0, bright[0].x, bright[0].y);
  ASSERT_EQ(dlg->loader.points[0].points.size(), 1u);
  const PointRecord& q = dlg->loader.points[0].points[0];
  const std::array<int, 3> point{q.x, q.y, q.z};
  EXPECT_EQ(hover(bright[1]), expected(voxelUnder(bright[1]), 1, true, &point));
  platform::SetKeyDown(platform::kVkMenu, false);
  EXPECT_EQ(hover(bright[1]), expected(voxelUnder(bright[1]), 1, true, nullptr));
  // While a button is held only the pivot shows.
  Send(platform::kWmRButtonDown, platform::kMkRButton, bright[1].x, bright[1].y);
  Send(platform::kWmMouseMove, platform::kMkRButton, bright[1].x + 3, bright[1].y);
  const std::vector<std::string> held = dlg->infoTexts["Location"];
  const auto& c = dlg->loader.pivot;
  EXPECT_EQ(held, (std::vector<std::string>{Fmt("Pivot : (%.0f, %.0f, %.0f)", c[0], c[1], c[2]), "", "", "", ""}));
  Send(platform::kWmRButtonUp, 0, bright[1].x + 3, bright[1].y);
}

// Quality "Soft" in the options panel smooths what the view shows on both paths; on the GPU
// the fetched image is the 3x3 mean of the sharp one.
TEST_P(DlgToolsTest, TheQualityOptionSmoothsTheImageOnBothPaths) {
  COpt& options = dlg->settingsPanels->options;
  const VolumeDataSet& d = dlg->loader.data;
  const int n = N();
  auto render = [&](int lamp) {
    options.OnWidgetNotify(lamp, 514);
    EXPECT_TRUE(dlg_testing::TickUntilFullImage(*dlg)) << "no full-resolution image";
    return std::make_pair(std::vector<uint16_t>(d.mipImage.get(), d.mipImage.get() + size_t(n) * n),
                          dlg->View()->SurfaceImage());
  };
  const auto sharp = render(2111);
  EXPECT_EQ(dlg->loader.render.smoothMode, 0);
  const auto soft = render(2113);
  EXPECT_EQ(dlg->loader.render.smoothMode, 2);
  int differ = 0;
  for (int y = 0; y < sharp.second.height(); ++y)
    for (int x = 0; x < sharp.second.width(); ++x) differ += sharp.second.pixel(x, y) != soft.second.pixel(x, y);
  EXPECT_GT(differ, sharp.second.width() * sharp.second.height() / 20);
  if (GetParam()) {
    int wrong = 0;
    for (int v = 1; v < n - 1; ++v)
      for (int u = 1; u < n - 1; ++u) {
        unsigned sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += sharp.first[size_t(v + j) * n + u + i];
        wrong += soft.first[size_t(v) * n + u] != sum / 9;
      }
    EXPECT_EQ(wrong, 0);
  }
  const auto again = render(2111);
  EXPECT_EQ(again.first, sharp.first);
}

// The preferences panel's render-time labels follow every render, with the colour the
// driver gives them; on the GPU path its GPU label shows the device's time.
TEST_P(DlgToolsTest, TheRenderTimeLabelsFollowEveryRender) {
  CPrf& prefs = dlg->settingsPanels->preferences;
  dlg->OnControlEvent(1005, 514);  // the panel shown
  ASSERT_TRUE(prefs.IsWindowVisible());
  const int cx = dlg->view.viewLeft + dlg->view.viewWidth / 2, cy = dlg->view.viewTop + dlg->view.viewHeight / 2;
  bool shownTime = false;
  for (int i = 1; i <= 12; ++i) {
    Send(platform::kWmLButtonDown, platform::kMkLButton, cx, cy);
    Send(platform::kWmMouseMove, platform::kMkLButton, cx + 7 * i, cy);
    Send(platform::kWmLButtonUp, 0, cx + 7 * i, cy);
    Ticks(3);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const CSta& label = prefs.timingLabels[size_t(k)];
      EXPECT_EQ(label.caption, dlg->driver.labelText(k));
      EXPECT_EQ(label.textColor, dlg->driver.labelDim(k) ? 0xB4B4u : 0xFFFFu);
    }
    shownTime |= prefs.timingLabels[GetParam() ? 1 : 0].caption.find(" ms") != std::string::npos;
  }
  EXPECT_TRUE(shownTime);
}

// The pointer's location drawn over the view brings the main window to the front from
// another of the viewer's windows.
TEST_P(DlgToolsCpuTest, TheLocationBringsTheMainWindowToTheFront) {
  CPrf& prefs = dlg->settingsPanels->preferences;
  dlg->OnControlEvent(1005, 514);  // the panel shown
  ASSERT_TRUE(prefs.IsWindowVisible());
  // The window system activates a window a while after it is asked to.
  auto frontIs = [](platform::Window* w, int ms = volmira::testing::kStateDeadlineMs) {
    return volmira::testing::WaitUntil([w] { return platform::Window::GetForegroundWindow() == w; }, ms,
                                       [] { QCoreApplication::processEvents(); }, 5);
  };
  prefs.SetForegroundWindow();
  if (!frontIs(&prefs, 10000)) GTEST_SKIP() << "this window system activates no window of a test";
  const int cx = dlg->view.viewLeft + dlg->view.viewWidth / 2, cy = dlg->view.viewTop + dlg->view.viewHeight / 2;
  Send(platform::kWmMouseMove, 0, cx + 1, cy);
  Send(platform::kWmMouseMove, 0, cx, cy);
  Ticks(3);
  ASSERT_FALSE(dlg->infoTexts["Location"].empty());
  EXPECT_TRUE(frontIs(dlg.get()));
}

// The Location's lines as the information layer shows them, whole through a render (whose
// note shares their place) and through a shorter line in place of a long one: nothing of the
// long one is left beside it.
TEST_P(DlgToolsCpuTest, TheLocationLinesStayWholeThroughARenderAndAShorterLine) {
  const CLayer& layer = dlg->layers[0];
  const int e = layer.cursor().lineHeight();
  ASSERT_GT(e, 0);
  // The block against the view's right edge: 180 twentieths of a line wide, from 40 down.
  const int right = layer.width - 10 * e / 20, left = right - 180 * e / 20;
  const int top = 40 * e / 20, bottom = top + 5 * 25 * e / 20;
  auto block = [&] {
    platform::ProcessPendingMessages();
    return dlg->layers[0].SurfaceImage().copy(left - 3 * e, top, right - left + 3 * e, bottom - top);
  };
  const int n = N();
  const VolumeDataSet& d = dlg->loader.data;
  platform::Point bright{-1, -1};
  for (int y = dlg->view.viewTop + 4; y < dlg->view.viewTop + dlg->view.viewHeight - 4 && bright.x < 0; y += 5)
    for (int x = dlg->view.viewLeft + 4; x < dlg->view.viewLeft + dlg->view.viewWidth - 4 && bright.x < 0; x += 5) {
      uint16_t u, v;
      if (dlg->view.ScreenToMipPixel({x, y}, n, &u, &v) && d.mipImage[size_t(v) * n + u] > 5000) bright = {x, y};
    }
  ASSERT_GE(bright.x, 0);
  auto hover = [&] {
    Send(platform::kWmMouseMove, 0, bright.x + 1, bright.y);
    Send(platform::kWmMouseMove, 0, bright.x, bright.y);
    Ticks(2);
  };
  dlg->OnControlEvent(1052, 514);  // the difference colours: the two-wavelength value line
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg));
  hover();
  ASSERT_EQ(dlg->infoTexts["Location"][2].rfind("λ₁:", 0), 0u) << dlg->infoTexts["Location"][2];
  const QImage drawn = block();
  dlg->OnControlEvent(1040, 514);  // a new direction: a render, refined where it is slow
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg));
  EXPECT_EQ(block(), drawn) << "the render took part of the lines away";

  // The grey colours: the value line's short form, drawn where the long one stood.
  dlg->OnControlEvent(1053, 514);
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg));
  hover();
  ASSERT_EQ(dlg->infoTexts["Location"][2].rfind("Value", 0), 0u) << dlg->infoTexts["Location"][2];
  dlg->OnControlEvent(1041, 514);
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(*dlg));
  const QImage shorter = block();
  dlg->SetInfoText("-Location", "");
  dlg->SetInfoText("Location", "");  // drawn afresh on an empty place
  EXPECT_EQ(block(), shorter) << "something of the long line stays beside the short one";
}

// The developer switches behind the preferences panel's close lamp, each where it is read:
// "TextRg" shows the text boxes, "No Fill" stops the despeckling of the shown image, "0" "1"
// "2" force the renderer's view axis while the marks under them show the computed one.
TEST_P(DlgToolsTest, TheDeveloperSwitchesReachTheirReaders) {
  CPrf& prefs = dlg->settingsPanels->preferences;
  prefs.OnWidgetNotify(4999, 517);
  ASSERT_EQ(prefs.devToolsShown, 1);
  auto grey = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0x545454u;
    return n;
  };
  EXPECT_EQ(grey(dlg->layers[0].SurfaceImage()), 0);
  prefs.OnWidgetNotify(4503, 514);
  EXPECT_GT(grey(dlg->layers[0].SurfaceImage()), 500);  // the DataInfo and Location boxes
  prefs.OnWidgetNotify(4503, 514);
  EXPECT_EQ(grey(dlg->layers[0].SurfaceImage()), 0);

  // The full-resolution image, once it is shown.
  auto shown = [&] {
    EXPECT_TRUE(dlg_testing::TickUntilFullImage(*dlg)) << "no full-resolution image";
    return dlg->View()->SurfaceImage();
  };
  const QImage filled = shown();
  prefs.OnWidgetNotify(4507, 514);  // "No Fill"
  const QImage raw = shown();
  int pits = 0;
  for (int y = 0; y < filled.height(); ++y)
    for (int x = 0; x < filled.width(); ++x) pits += filled.pixel(x, y) != raw.pixel(x, y);
  EXPECT_GT(pits, 0);
  prefs.OnWidgetNotify(4507, 514);
  EXPECT_EQ(shown(), filled);

  const int computed = dlg->loader.render.viewAxis;
  auto marks = [&] {
    return std::array<int, 3>{prefs.Lamp(4512)->state, prefs.Lamp(4513)->state, prefs.Lamp(4514)->state};
  };
  std::array<int, 3> lit{};
  lit[size_t(computed)] = 1;
  EXPECT_EQ(marks(), lit);
  for (int forced : {1, 2, 0}) {
    prefs.OnWidgetNotify(4508 + forced, 514);
    const QImage walked = shown();
    EXPECT_EQ(dlg->loader.render.viewAxis, forced);
    EXPECT_EQ(marks(), lit);  // the computed axis still
    EXPECT_EQ(walked, filled);  // the same projection by another walk
  }
  prefs.OnWidgetNotify(4508, 514);  // "0" again: none forced
  shown();
  EXPECT_EQ(dlg->loader.render.viewAxis, computed);
  for (int id = 4508; id <= 4510; ++id) EXPECT_EQ(prefs.Lamp(id)->state, 0);
}

// With new settings the Info lamp of the Capture group is lit, and the first capture holds
// the information text as every later one does.
TEST_P(DlgToolsCpuTest, TheFirstCaptureHoldsTheInformationText) {
  COpt& options = dlg->settingsPanels->options;
  ASSERT_EQ(dlg->settingsPanels->capture.showLamps[0].state, 1);
  ASSERT_EQ(LoadProfileInt("Option", "CapShow0", -1), -1);  // no lamp switched yet
  auto capture = [&] {
    const fs::path folder = root / "capture";
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    options.OnWidgetNotify(2215, 514);
    QImage image;
    for (const auto& e : fs::directory_iterator(folder)) image = QImage(QString::fromStdString(e.path().string()));
    EXPECT_FALSE(image.isNull());
    return image;
  };
  // Pixels of the top left, where the data set's name lines are, that two captures show apart.
  auto differ = [](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height() / 6; ++y)
      for (int x = 0; x < a.width() / 2; ++x) n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60;
    return n;
  };
  const QImage first = capture();  // JPEG, the format of new settings
  options.OnWidgetNotify(2220, 514);  // Info off
  const QImage without = capture();
  options.OnWidgetNotify(2220, 514);  // and on again
  const QImage again = capture();
  EXPECT_GT(differ(first, without), 50);
  EXPECT_EQ(differ(first, again), 0);
}

// A language switch in the preferences reaches the view-link strip's lamps and the letters
// on the orientation cube's faces.
TEST_P(DlgToolsCpuTest, TheLinkStripAndTheCubeFollowALanguageSwitch) {
  ASSERT_TRUE(dlg->linkOptions);
  auto captions = [&] {
    std::vector<std::string> c;
    for (uint32_t id = 8000; id <= 8002; ++id) c.push_back(dynamic_cast<CLed*>(dlg->linkOptions->GetDlgItem(id))->caption);
    return c;
  };
  EXPECT_EQ(captions(), (std::vector<std::string>{"zoom", "move", "turn"}));
  dlg->OnControlEvent(1073, 514);  // the link on: strip and cube shown
  Ticks(3);
  ASSERT_TRUE(dlg->interaction.diceCube.IsWindowVisible());
  const QImage english = dlg->interaction.diceCube.SurfaceImage();
  CPrf& prefs = dlg->settingsPanels->preferences;
  prefs.OnWidgetNotify(4011, 514);
  ASSERT_EQ(LanguageJa, 1);
  EXPECT_EQ(captions(), (std::vector<std::string>{"拡大", "移動", "回転"}));
  const QImage japanese = dlg->interaction.diceCube.SurfaceImage();
  EXPECT_NE(japanese, english);
  prefs.OnWidgetNotify(4010, 514);
  EXPECT_EQ(captions(), (std::vector<std::string>{"zoom", "move", "turn"}));
  EXPECT_EQ(dlg->interaction.diceCube.SurfaceImage(), english);
}

// The sequencer's "tracing open,demo": the tracer opens with an empty list, the buttons that
// need a trace dark, the overlays cleared, and its demo switch on.
TEST_P(DlgToolsCpuTest, TheSequencersDemoOpensAnEmptyTracer) {
  CTrc& panel = *dlg->tracerPanel;
  dlg->commandLink.RunSeqCommand("tracing", "open");
  dlg->commandLink.RunSeqCommand("tracing", "new,4");
  ASSERT_NE(panel.tracer.Current(), nullptr);
  auto lamp = [&](uint32_t id) { return dynamic_cast<CLed*>(panel.GetDlgItem(id)); };
  EXPECT_EQ(lamp(5133)->disabled, 0);                   // Del
  EXPECT_TRUE(panel.GetDlgItem(5111)->IsWindowEnabled());  // the row chooser
  {
    platform::DeviceContext dc(&dlg->layers[1]);
    dc.FillRect(platform::Rect{10, 10, 40, 40}, 0xFFFFFF);  // something drawn on the view
  }
  dlg->commandLink.RunSeqCommand("tracing", "open,demo");
  EXPECT_EQ(dlg->Ask(TickQuestion::TraceMode), 1);
  EXPECT_TRUE(panel.demo);
  EXPECT_EQ(panel.tracer.Current(), nullptr);
  EXPECT_TRUE(panel.tracer.traces.empty());
  EXPECT_EQ(panel.tracer.list.rowCount, 0);
  EXPECT_EQ(lamp(5133)->disabled, 1);
  EXPECT_EQ(lamp(5127)->state, 0);     // START dark (its right click, run all, finds no rows)
  EXPECT_EQ(lamp(5126)->disabled, 1);  // Clear
  EXPECT_FALSE(panel.GetDlgItem(5111)->IsWindowEnabled());
  const QImage layer = dlg->layers[1].SurfaceImage();
  int lit = 0;
  for (int y = 2; y < layer.height() - 2; ++y)
    for (int x = 2; x < layer.width() - 2; ++x) lit += (layer.pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, DlgToolsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gpu" : "Cpu"; });

INSTANTIATE_TEST_SUITE_P(Cpu, DlgToolsCpuTest, ::testing::Values(false));

}  // namespace
