// The layers over the view follow every change of the picture: the point marks after each
// turn, pan, zoom, resize, colour mode and trim made through the dialog's own handlers, and
// the scale bar's colours after each colour mode, on the CPU and on the GPU stand-in.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "controls/profile_access.h"
#include "viewer/interaction/drawing_layer.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using platform::MakeLParam;

namespace {

constexpr uint32_t kMarkFill = 0xFF8080u;  // palette entry 2's fill

class DlgLayersTest : public ::testing::TestWithParam<bool> {
 public:
  void SetUp() override {
    root = dlg_testing::SampleStartOnPath(GetParam() ? "volmira_layers_gpu_" : "volmira_layers_cpu_", GetParam());
    previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) {
      return platform::kIdYes;
    });
    dlg = std::make_unique<CDlg>(VOLMIRA_PROGRAM_DIR);
    ASSERT_TRUE(dlg->Create());
    dlg->prefs.loResoTimeMs = 1e9;  // every frame at full resolution
    ASSERT_TRUE(dlg_testing::TickUntil(dlg.get(), [this] {
      return dlg->loader.data.voxelCount > 0 && dlg->gpuInUse == GetParam() && dlg_testing::FullImageShown(*dlg);
    }));
    ASSERT_EQ(dlg->gpuInUse, GetParam());
    dlg->interaction.SyncViewRect();
  }
  void TearDown() override {
    for (unsigned k : {platform::kVkShift, platform::kVkControl, platform::kVkMenu})
      platform::SetKeyDown(k, false);
    if (dlg) {
      dlg->CloseOnce();
      dlg->DestroyWindow();
      dlg.reset();
    }
    unsetenv("VOLMIRA_FAKE_GPU");
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void Send(uint32_t message, unsigned flags, int x, int y) {
    platform::SendMessage(dlg.get(), message, flags, MakeLParam(x, y));
  }
  void Wheel(int delta, int x, int y) {
    const platform::Point s = dlg->ClientToScreen(platform::Point{x, y});
    platform::SendMessage(dlg.get(), platform::kWmMouseWheel, platform::MakeWParam(0, static_cast<uint16_t>(delta)),
                          MakeLParam(s.x, s.y));
  }
  bool Settle() { return dlg_testing::TickUntilFullImage(*dlg); }
  const ViewTransform& View() const { return dlg->view; }
  int Left() const { return dlg->view.viewLeft; }
  int Top() const { return dlg->view.viewTop; }
  int W() const { return dlg->view.viewWidth; }
  int H() const { return dlg->view.viewHeight; }

  // A user point (size 8, colour 2) Alt+clicked on a voxel away from the pivot and near
  // the middle of the view, so that a turn or a pan moves its mark and keeps it in sight.
  void MarkAVoxel() {
    FindAVoxel();
    ASSERT_FALSE(HasFatalFailure());
    const int x = markX, y = markY;
    platform::SetKeyDown(platform::kVkMenu, true);
    Send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
    Send(platform::kWmLButtonUp, 0, x, y);
    platform::SetKeyDown(platform::kVkMenu, false);
    ASSERT_EQ(dlg->loader.points[0].points.size(), 1u);
    dlg->loader.points[0].points[0].attribute = 8 | (2 << 4);
    dlg->interaction.RedrawDrawingLayer(0);
  }
  // The pixel of such a voxel, in markX, markY.
  void FindAVoxel() {
    const VolumeDataSet& d = dlg->loader.data;
    int best = 1 << 30;
    int x = -1, y = -1;
    for (int py = Top() + H() / 4; py < Top() + 3 * H() / 4; py += 3)
      for (int px = Left() + W() / 4; px < Left() + 3 * W() / 4; px += 3) {
        uint16_t u, v;
        if (!View().ScreenToMipPixel({px, py}, d.mipSize, &u, &v)) continue;
        const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(v) * d.mipSize + u);
        if (s[0] + s[1] + s[2] == 0) continue;
        int far = 0;
        for (int i = 0; i < 3; ++i) far += std::abs(s[i] - View().pivot[i]);
        const int fromMiddle = std::abs(px - Left() - W() / 2) + std::abs(py - Top() - H() / 2);
        if (far > 12 && fromMiddle < best) best = fromMiddle, x = px, y = py;
      }
    ASSERT_GE(x, 0) << "no voxel to mark";
    markX = x, markY = y;
  }
  // Where the mark belongs now, in the layer's pixels.
  bool MarkPlace(int* sx, int* sy) const {
    const PointRecord& p = dlg->loader.points[0].points[0];
    const VolumeDataSet& d = dlg->loader.data;
    return View().VoxelToScreen(p.x, p.y, p.z, d.mipSize, VolumeSize{int(d.width), int(d.height), int(d.depth)},
                                sx, sy);
  }
  static int Lit(const QImage& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  }
  // The layer shows the mark where its voxel is now, and nothing anywhere else.
  void ExpectMarkInPlace(const std::string& action) {
    int sx = 0, sy = 0;
    ASSERT_TRUE(MarkPlace(&sx, &sy)) << action;
    const QImage layer = dlg->layers[1].SurfaceImage();
    const int r = UserPointRadius(W(), H(), 8) + 1;
    EXPECT_EQ(layer.pixel(sx, sy) & 0xFFFFFF, kMarkFill) << action << " at " << sx << "," << sy;
    const int near = Lit(layer, sx - r, sy - r, sx + r + 1, sy + r + 1);
    EXPECT_GT(near, 0) << action;
    EXPECT_EQ(Lit(layer, 0, 0, layer.width(), layer.height()), near) << action << ": a mark stays elsewhere";
  }
  // While a lasso is drawn its red outline lies over the mark, which stays.
  void ExpectMarkUnderLasso() {
    int sx = 0, sy = 0;
    ASSERT_TRUE(MarkPlace(&sx, &sy));
    const QImage layer = dlg->layers[1].SurfaceImage();
    EXPECT_EQ(layer.pixel(sx, sy) & 0xFFFFFF, kMarkFill) << "the mark went at the lasso's stroke";
    int red = 0;
    for (int y = 0; y < layer.height(); ++y)
      for (int x = 0; x < layer.width(); ++x) red += (layer.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_GT(red, 10) << "no outline";
  }
  // A closed lasso: a circle of `radius` around (cx, cy), back to its start, released.
  void DrawClosedLasso(int cx, int cy, int radius) {
    Send(platform::kWmMButtonDown, platform::kMkMButton, cx + radius, cy);
    for (int k = 1; k <= 72; ++k) {
      const double a = 2 * M_PI * k / 72;
      Send(platform::kWmMouseMove, platform::kMkMButton, cx + int(std::lround(radius * std::cos(a))),
           cy + int(std::lround(radius * std::sin(a))));
    }
    Send(platform::kWmMButtonUp, 0, cx + radius, cy);
  }

  fs::path root;
  platform::MessageBoxResponder previous;
  std::unique_ptr<CDlg> dlg;
  int markX = 0, markY = 0;
};

TEST_P(DlgLayersTest, PointMarksFollowEveryChangeOfThePicture) {
  struct Action {
    const char* name;
    bool moves;  // the mark's place on the screen changes
    std::function<void(DlgLayersTest&)> run;
  };
  const Action actions[] = {
      {"left drag turns", true,
       [](DlgLayersTest& t) {
         const int y = t.Top() + t.H() / 2, x = t.Left() + t.W() / 2;
         t.Send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
         t.Send(platform::kWmMouseMove, platform::kMkLButton, x + t.W() / 16, y + t.H() / 24);
         t.Send(platform::kWmLButtonUp, 0, x + t.W() / 16, y + t.H() / 24);
       }},
      {"right drag pans", true,
       [](DlgLayersTest& t) {
         const int y = t.Top() + t.H() / 2, x = t.Left() + t.W() / 2;
         t.Send(platform::kWmRButtonDown, platform::kMkRButton, x, y);
         t.Send(platform::kWmMouseMove, platform::kMkRButton, x + 30, y - 20);
         t.Send(platform::kWmRButtonUp, 0, x + 30, y - 20);
       }},
      {"wheel zooms", true,
       [](DlgLayersTest& t) {
         for (int i = 0; i < 3; ++i) t.Wheel(120, t.Left() + t.W() / 2, t.Top() + t.H() / 2);
       }},
      {"zoom field", true,
       [](DlgLayersTest& t) {
         CNum& z = t.dlg->ZoomNumber();
         z.SetValue(std::min(z.index + 2, z.maxIndex));
         t.dlg->OnControlEvent(1062, 514);
       }},
      {"seq rotate", true, [](DlgLayersTest& t) { t.dlg->commandLink.RunSeqCommand("rotate", "12,8,3"); }},
      {"seq move", true,
       [](DlgLayersTest& t) {
         const std::array<int, 3> p = t.View().pivot;
         t.dlg->commandLink.RunSeqCommand("move", std::to_string(p[0] - 6) + "," + std::to_string(p[1] + 4) + "," +
                                                      std::to_string(p[2]) + ",3");
       }},
      {"seq zoom", true,
       [](DlgLayersTest& t) { t.dlg->commandLink.RunSeqCommand("zoom", std::to_string(t.View().zoom * 1.6) + ",3"); }},
      {"window resized", true,
       [](DlgLayersTest& t) {
         const platform::Rect r = t.dlg->GetWindowRect();
         t.dlg->MoveWindow(r.left, r.top, r.Width() - 120, r.Height() - 90);
       }},
      {"depth colours", false, [](DlgLayersTest& t) { t.dlg->OnControlEvent(1051, 514); }},
      {"lasso drawn and dropped", false,
       [](DlgLayersTest& t) {
         const int x = t.markX, y = t.markY;
         t.Send(platform::kWmMButtonDblClk, platform::kMkMButton, x, y);
         t.Send(platform::kWmMButtonDown, platform::kMkMButton, x - 30, y - 30);
         for (int i = 1; i <= 20; ++i) t.Send(platform::kWmMouseMove, platform::kMkMButton, x - 30 + 3 * i, y - 30);
         t.ExpectMarkUnderLasso();
         t.Send(platform::kWmRButtonUp, platform::kMkMButton, x + 30, y - 30);  // dropped
         t.Send(platform::kWmMButtonUp, 0, x + 30, y - 30);
         t.Send(platform::kWmMButtonDblClk, platform::kMkMButton, x, y);  // the lamp goes off
       }},
      {"lasso cut around the mark", false,
       [](DlgLayersTest& t) {
         t.Send(platform::kWmMButtonDblClk, platform::kMkMButton, t.markX, t.markY);
         ASSERT_TRUE(t.dlg->LampOn(1046));
         t.DrawClosedLasso(t.markX, t.markY, std::min(t.W(), t.H()) / 6);
         EXPECT_EQ(t.dlg->loader.trim.counter, 1) << "the lasso did not close";
         t.dlg->OnControlEvent(1046, 514);  // the lasso lamp goes off
         EXPECT_FALSE(t.dlg->LampOn(1046));
       }},
      {"middle click without a drag", false,
       [](DlgLayersTest& t) {
         t.Send(platform::kWmMButtonDown, platform::kMkMButton, t.markX + 50, t.markY);
         t.Send(platform::kWmMButtonUp, 0, t.markX + 50, t.markY);
       }},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.name);
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    MarkAVoxel();
    ASSERT_FALSE(HasFatalFailure());
    ExpectMarkInPlace("before");
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(MarkPlace(&x0, &y0));
    a.run(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Settle());
    int x1 = 0, y1 = 0;
    ASSERT_TRUE(MarkPlace(&x1, &y1));
    if (a.moves) {
      ASSERT_GT(std::abs(x1 - x0) + std::abs(y1 - y0), 8) << "the action left the mark's voxel in place";
    }
    ExpectMarkInPlace(a.name);
  }
}

// The tracer's input node and the tracker's root, both put down by a click on the view, lie
// on the drawing layer: after a turn, a pan and a zoom, and the full-resolution frame that
// follows their half-resolution ones, each is drawn where its voxel went, as it was drawn
// before.
TEST_P(DlgLayersTest, TracingNodesFollowTurnPanAndZoom) {
  struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
  };
  auto litBox = [this] {
    const QImage layer = dlg->layers[1].SurfaceImage();
    Box b;
    for (int y = 0; y < layer.height(); ++y)
      for (int x = 0; x < layer.width(); ++x)
        if ((layer.pixel(x, y) & 0xFFFFFF) != 0)
          b.left = std::min(b.left, x), b.top = std::min(b.top, y), b.right = std::max(b.right, x),
          b.bottom = std::max(b.bottom, y);
    return b;
  };
  struct Tool {
    const char* name;
    std::function<void(CDlg&)> show;
    std::function<bool(CDlg&, PointRecord*)> placed;  // the node put down by the click
  };
  const Tool tools[] = {
      {"tracer", [](CDlg& d) { d.OnControlEvent(1071, 514); },
       [](CDlg& d, PointRecord* p) {
         const TraceRecord* t = d.tracerPanel->tracer.Current();
         if (!t || t->inputNodes.size() != 1) return false;
         const NodePoint& n = t->inputNodes[0];
         *p = PointRecord{uint16_t(n.x), uint16_t(n.y), uint16_t(n.z), 0};
         d.tracerPanel->OnWidgetNotify(5111, 520);  // the row chooser's click ends the input
         return true;
       }},
      {"tracker",
       [](CDlg& d) {
         d.OnControlEvent(1071, 514);
         d.OnControlEvent(1071, 517);
       },
       [](CDlg& d, PointRecord* p) {
         if (d.trackerPanel->grower.roots.size() != 1) return false;
         *p = d.trackerPanel->grower.roots[0];
         return true;
       }},
  };
  const struct {
    const char* name;
    std::function<void(DlgLayersTest&)> run;
  } actions[] = {
      {"left drag turns",
       [](DlgLayersTest& t) {
         const int y = t.Top() + t.H() / 2, x = t.Left() + t.W() / 2;
         t.Send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
         t.Send(platform::kWmMouseMove, platform::kMkLButton, x + t.W() / 10, y + t.H() / 16);
         t.Send(platform::kWmLButtonUp, 0, x + t.W() / 10, y + t.H() / 16);
       }},
      {"right drag pans",
       [](DlgLayersTest& t) {
         const int y = t.Top() + t.H() / 2, x = t.Left() + t.W() / 2;
         t.Send(platform::kWmRButtonDown, platform::kMkRButton, x, y);
         t.Send(platform::kWmMouseMove, platform::kMkRButton, x + 60, y - 40);
         t.Send(platform::kWmRButtonUp, 0, x + 60, y - 40);
       }},
      {"wheel zooms",
       [](DlgLayersTest& t) {
         for (int i = 0; i < 3; ++i) t.Wheel(120, t.Left() + t.W() / 2, t.Top() + t.H() / 2);
       }},
  };
  for (const Tool& tool : tools)
    for (const auto& a : actions) {
      SCOPED_TRACE(std::string(tool.name) + ", " + a.name);
      TearDown();
      SetUp();
      ASSERT_FALSE(HasFatalFailure());
      // A drag shows half-resolution frames, then the full-resolution one.
      dlg->prefs.loResoTimeMs = 0;
      tool.show(*dlg);
      dlg->tracerPanel->tracer.params.autoReplacer = 0;  // the node is the clicked pixel's voxel
      FindAVoxel();
      ASSERT_FALSE(HasFatalFailure());
      Send(platform::kWmLButtonDown, platform::kMkLButton, markX, markY);
      Send(platform::kWmLButtonUp, 0, markX, markY);
      PointRecord node;
      ASSERT_TRUE(dlg_testing::TickUntil(dlg.get(), [&] { return tool.placed(*dlg, &node); }));
      ASSERT_TRUE(Settle());
      auto place = [&](int* sx, int* sy) {
        const VolumeDataSet& d = dlg->loader.data;
        return View().VoxelToScreen(node.x, node.y, node.z, d.mipSize,
                                    VolumeSize{int(d.width), int(d.height), int(d.depth)}, sx, sy);
      };
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ASSERT_TRUE(place(&x0, &y0));
      const Box before = litBox();
      ASSERT_FALSE(before.Empty()) << "the node is not drawn";
      a.run(*this);
      ASSERT_TRUE(Settle());
      ASSERT_TRUE(place(&x1, &y1));
      ASSERT_GT(std::abs(x1 - x0) + std::abs(y1 - y0), 12) << "the action left the node's voxel in place";
      const Box after = litBox();
      ASSERT_FALSE(after.Empty()) << "the node went";
      EXPECT_NEAR(after.left - x1, before.left - x0, 2) << "drawn at " << after.left << "," << after.top
                                                       << ", its voxel at " << x1 << "," << y1;
      EXPECT_NEAR(after.top - y1, before.top - y0, 2);
      EXPECT_NEAR(after.right - x1, before.right - x0, 2);
      EXPECT_NEAR(after.bottom - y1, before.bottom - y0, 2);
    }
}

// The information layer's pivot line follows the pivot whoever moves it, with the pointer at
// rest: a sequencer move in steps or to the centre and a reset of the position.
TEST_P(DlgLayersTest, PivotLineFollowsEveryMoveOfThePivot) {
  auto pivotLine = [this] {
    const std::vector<std::string>& lines = dlg->infoTexts["Location"];
    return lines.empty() ? std::string() : lines[0];
  };
  auto shown = [](const std::array<int, 3>& p) {
    return "Pivot : (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
  };
  const VolumeDataSet& d = dlg->loader.data;
  const std::array<int, 3> centre{int(d.width / 2), int(d.height / 2), int(d.depth / 2)};
  ASSERT_EQ(pivotLine(), shown(centre));
  const std::array<int, 3> aside{centre[0] / 2, centre[1] / 2, centre[2] / 2};
  const std::array<int, 3> other{centre[0] / 2 + 1, centre[1] * 3 / 2, centre[2] / 3};
  auto at = [](const std::array<int, 3>& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  const struct {
    const char* verb;
    std::string args;
    std::array<int, 3> pivot;
  } moves[] = {
      {"move", at(aside) + ",5", aside},
      {"move", "center", centre},
      {"move", at(other), other},
      {"init", "position", centre},
  };
  for (const auto& m : moves) {
    dlg->commandLink.RunSeqCommand(m.verb, m.args);
    ASSERT_TRUE(Settle()) << m.verb << "," << m.args;
    ASSERT_EQ(View().pivot, m.pivot) << m.verb << "," << m.args;
    EXPECT_EQ(pivotLine(), shown(m.pivot)) << m.verb << "," << m.args;
  }
}

// A point put down with Alt+click lives only in the viewer until its file is written; the
// point lamp's own click writes it when the lamp goes off, and switched on again the lamp reads
// the file back. Whatever else switches the lamp off keeps the point too: the point and its
// mark are there when the lamp is switched on again.
TEST_P(DlgLayersTest, APointOutlivesThePointLampGoingOffByAnyPath) {
  const struct {
    const char* name;
    std::function<void(CDlg&)> off;
  } paths[] = {
      {"the point lamp", [](CDlg& d) { d.OnControlEvent(1070, 514); }},
      {"the tracing lamp", [](CDlg& d) { d.OnControlEvent(1071, 514); }},
      {"the tracking lamp", [](CDlg& d) { d.OnControlEvent(1071, 517); }},
      {"seq init,function", [](CDlg& d) { d.commandLink.RunSeqCommand("init", "function"); }},
      {"both node lists hidden",
       [](CDlg& d) {
         for (int k = 0; k < 2; ++k)
           if (d.settingsPanels->nodes.nodeShowLamps[size_t(k)].state)
             d.settingsPanels->options.OnWidgetNotify(2610 + 10 * k, 514);
         d.interaction.RedrawDrawingLayer(0);
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    MarkAVoxel();
    ASSERT_FALSE(HasFatalFailure());
    const PointRecord placed = dlg->loader.points[0].points[0];
    ASSERT_TRUE(dlg->LampOn(1070));
    path.off(*dlg);
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(dlg->LampOn(1070));
    if (dlg->LampOn(1071)) dlg->OnControlEvent(1071, 514);  // the panel closed again
    dlg->OnControlEvent(1070, 514);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(dlg->LampOn(1070));
    if (dlg->loader.points[0].points.size() != 1) {
      ADD_FAILURE() << "the point is gone";
      continue;
    }
    const PointRecord& kept = dlg->loader.points[0].points[0];
    EXPECT_TRUE(kept.x == placed.x && kept.y == placed.y && kept.z == placed.z) << "another point came back";
    ExpectMarkInPlace(path.name);
  }
}

// The reset of the functions switches the annotations off: lamp A goes off and the annotation
// window is hidden, as the lamp's own click does; the annotations stay for the next click.
TEST_P(DlgLayersTest, ResetOfTheFunctionsHidesTheAnnotations) {
  AnnotationRecord r;
  r.number = 0, r.x = View().pivot[0], r.y = View().pivot[1], r.z = View().pivot[2], r.text = "kept";
  dlg->interaction.annotations.records.push_back(r);
  if (CLed* a = dlg->Lamp(1072)) a->disabled = 0;
  dlg->OnControlEvent(1072, 514);  // lamp A on: the window shows the marker
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(dlg->LampOn(1072));
  ASSERT_TRUE(dlg->interaction.annotationWindow.IsWindowVisible());
  dlg->commandLink.RunSeqCommand("init", "function");
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(dlg->LampOn(1072));
  EXPECT_FALSE(dlg->interaction.annotationWindow.IsWindowVisible());
  EXPECT_EQ(dlg->interaction.annotations.records.size(), 1u);
  dlg->OnControlEvent(1072, 514);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(dlg->interaction.annotationWindow.IsWindowVisible());
}

TEST_P(DlgLayersTest, ScaleBarTakesTheColoursOfEachColourMode) {
  // Grey draws the segments brown and orange, every other mode grey (even and odd segments).
  auto barColours = [this](uint32_t a, uint32_t b) {
    const QImage bar = dlg->interaction.scaleBar.SurfaceImage();
    int na = 0, nb = 0;
    for (int y = 0; y < bar.height(); ++y)
      for (int x = 0; x < bar.width(); ++x) {
        const uint32_t c = bar.pixel(x, y) & 0xFFFFFF;
        na += c == a, nb += c == b;
      }
    return na > 0 && nb > 0;
  };
  ASSERT_TRUE(dlg->interaction.scaleBar.IsWindowVisible());
  struct Step {
    const char* how;
    std::function<void(CDlg&)> run;
    bool grey;
  } steps[] = {
      {"Gray lamp", [](CDlg& d) { d.OnControlEvent(1053, 514); }, true},
      {"Depth lamp", [](CDlg& d) { d.OnControlEvent(1051, 514); }, false},
      {"Gray lamp again", [](CDlg& d) { d.OnControlEvent(1053, 514); }, true},
      {"Diff lamp", [](CDlg& d) { d.OnControlEvent(1052, 514); }, false},
      {"seq color,grayscale", [](CDlg& d) { d.commandLink.RunSeqCommand("color", "grayscale"); }, true},
      {"seq color,depth", [](CDlg& d) { d.commandLink.RunSeqCommand("color", "depth"); }, false},
  };
  for (const Step& s : steps) {
    s.run(*dlg);
    ASSERT_TRUE(Settle()) << s.how;
    EXPECT_EQ(dlg->config.colorMode == 1, s.grey) << s.how;
    EXPECT_TRUE(s.grey ? barColours(0xA07850, 0xFFC864) : barColours(0x6C6C6C, 0xD0D0D0)) << s.how;
  }
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, DlgLayersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gpu" : "Cpu"; });

}  // namespace
