// The main dialog's mouse over the view, point marks, annotations and floating overlays,
// driven in this process on the offscreen platform through the dialog's own handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/control_test_support.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "viewer/interaction/ann_box.h"
#include "viewer/interaction/annotations.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"
#include "viewer/overlays/c_bar_num.h"

namespace fs = std::filesystem;
using namespace volmira;
using platform::MakeLParam;

namespace {

class DlgMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_mouse_");
    dlg_testing::ResetViewerState(root);
    volume = dlg_testing::WriteSampleAsDataPath(root);
    ASSERT_FALSE(HasFailure());
    SaveProfileInt("Prf", "UseGpu", 0);
    previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) {
      return platform::kIdYes;
    });
    dlg = std::make_unique<CDlg>();
    ASSERT_TRUE(dlg->Create());
    Ticks(8);
    ASSERT_GT(dlg->loader.data.voxelCount, 0u);
    dlg->interaction.SyncViewRect();
  }
  void TearDown() override {
    for (unsigned k : {platform::kVkShift, platform::kVkControl, platform::kVkMenu, platform::kVkSpace})
      platform::SetKeyDown(k, false);
    dlg.reset();
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(dlg.get(), platform::kWmTimer, 1, 0);
  }
  void Send(uint32_t message, unsigned flags, int x, int y) {
    platform::SendMessage(dlg.get(), message, flags, MakeLParam(x, y));
  }
  void Wheel(int delta, unsigned flags, int x, int y) {
    const platform::Point s = dlg->ClientToScreen(platform::Point{x, y});
    platform::SendMessage(dlg.get(), platform::kWmMouseWheel,
                          platform::MakeWParam(flags, static_cast<uint16_t>(delta)), MakeLParam(s.x, s.y));
  }
  const ViewTransform& View() const { return dlg->view; }
  int Left() const { return dlg->view.viewLeft; }
  int Top() const { return dlg->view.viewTop; }
  int W() const { return dlg->view.viewWidth; }
  int H() const { return dlg->view.viewHeight; }
  // A view point whose projection pixel shows a voxel farther than 3 from the pivot.
  bool FindVoxelPoint(int* x, int* y, bool farFromPivot) {
    const VolumeDataSet& d = dlg->loader.data;
    for (int py = Top() + 5; py < Top() + H() - 5; py += 3)
      for (int px = Left() + 5; px < Left() + W() - 5; px += 3) {
        uint16_t u, v;
        if (!View().ScreenToMipPixel({px, py}, d.mipSize, &u, &v)) continue;
        const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(v) * d.mipSize + u);
        if (s[0] + s[1] + s[2] == 0) continue;
        bool far = false;
        for (int i = 0; i < 3; ++i) far |= std::abs(s[i] - View().pivot[i]) > 3;
        if (far == farFromPivot) {
          *x = px, *y = py;
          return true;
        }
      }
    return false;
  }
  static int Lit(const QImage& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
      for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  }

  fs::path root;
  std::string volume;
  platform::MessageBoxResponder previous;
  std::unique_ptr<CDlg> dlg;
};

TEST_F(DlgMouseTest, LeftDragTurnsRightDragPansAndClicksPassThroughTheOverlays) {
  const int y = Top() + H() / 2, x0 = Left() + W() / 4;
  Send(platform::kWmLButtonDown, platform::kMkLButton, x0, y);
  Send(platform::kWmMouseMove, platform::kMkLButton, x0 + W() / 2, y);
  EXPECT_NEAR(View().beta, 2.0 * (W() / 2) / W(), 1e-5);  // half the width: a half turn
  Send(platform::kWmMouseMove, platform::kMkLButton | platform::kMkShift, x0 + W() / 2 + 1, y);
  EXPECT_NEAR(View().beta, 0.5 * (W() / 2 + 1) / W(), 1e-5);
  const Matrix3 turned = View().current;
  Send(platform::kWmLButtonUp, 0, x0 + W() / 2 + 1, y);
  EXPECT_EQ(View().base, turned);
  EXPECT_EQ(View().beta, 0.0f);
  EXPECT_EQ(dlg->loader.data.renderState, 3);

  // Right drag: the pivot moves against the drag along the view's axes.
  const Matrix3 m = View().current;
  const std::array<int, 3> saved = View().savedPivot;
  const int cx = Left() + W() / 2, cy = Top() + H() / 2;
  Send(platform::kWmRButtonDown, platform::kMkRButton, cx, cy);
  Send(platform::kWmMouseMove, platform::kMkRButton, cx + 40, cy);
  const double n = dlg->loader.data.mipSize, mm = std::min(W(), H());
  const double f = (static_cast<float>(cx + 40 - Left()) / W() - static_cast<float>(cx - Left()) / W()) * n /
                   View().zoom * W() / mm / 1024;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(View().pivot[i], saved[i] - static_cast<int>((m[3 + i] * 0.0 + m[i] * f) * 1024)) << i;
  Send(platform::kWmRButtonUp, 0, cx + 40, cy);
  EXPECT_EQ(View().savedPivot, View().pivot);
  EXPECT_EQ(dlg->loader.pivot[0], View().pivot[0]);

  // The view and every overlay over its middle let the mouse through to the dialog.
  const platform::Point centre{cx, cy};
  QWidget* hit = dlg->Widget()->childAt(centre.x, centre.y);
  EXPECT_TRUE(hit == nullptr || hit == dlg->Widget());
  EXPECT_TRUE(dlg->interaction.annotationWindow.ExStyle() & platform::kWsExTransparent);
}

// Paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

// A drag's moves queue while a frame renders; each frame is painted before the next move is
// taken, or only every other frame reaches the screen.
TEST_F(DlgMouseTest, EachFrameOfADragIsPaintedBeforeTheNextMoveIsTaken) {
  QWidget* view = dlg->View()->Widget();
  ASSERT_TRUE(view && view->isVisible());
  platform::ProcessPendingMessages();
  PaintCounter counter;
  view->installEventFilter(&counter);
  const int y = Top() + H() / 2, x0 = Left() + W() / 4;
  Send(platform::kWmLButtonDown, platform::kMkLButton, x0, y);
  for (int move = 1; move <= 3; ++move) {
    const int before = counter.paints;
    const Matrix3 was = View().current;
    Send(platform::kWmMouseMove, platform::kMkLButton, x0 + 20 * move, y);  // no event loop between
    EXPECT_NE(View().current, was) << move;
    EXPECT_GT(counter.paints, before) << move;
  }
  Send(platform::kWmLButtonUp, 0, x0 + 60, y);
  view->removeEventFilter(&counter);
}

TEST_F(DlgMouseTest, MiddleDragTrimsOutsideInsideOrOnlyDraws) {
  SaveProfileInt("Option", "TrimMode", 1);
  VolumeDataSet& d = dlg->loader.data;
  const int n = static_cast<int>(d.mipSize);
  const int cx = Left() + W() / 2, cy = Top() + H() / 2;
  auto drag = [&](unsigned flags, int dx, int dy) {
    Send(platform::kWmMButtonDown, platform::kMkMButton | flags, cx, cy);
    Send(platform::kWmMouseMove, platform::kMkMButton | flags, cx + dx, cy + dy);
    Send(platform::kWmMButtonUp, flags, cx + dx, cy + dy);
  };
  uint16_t u, v, fu, fv;
  ASSERT_TRUE(View().ScreenToMipPixel({cx, cy}, n, &u, &v));
  ASSERT_TRUE(View().ScreenToMipPixel({cx + 60, cy + 50}, n, &fu, &fv));
  drag(0, 30, 20);
  EXPECT_EQ(dlg->loader.trim.counter, 1);
  EXPECT_EQ(d.lassoImage[static_cast<size_t>(v) * n + u], 1);  // the shape is kept
  EXPECT_EQ(d.lassoImage[static_cast<size_t>(fv) * n + fu], 0);
  EXPECT_EQ(d.lassoImage[0], 0);
  size_t stamped = 0;
  for (size_t i = 0; i < d.voxelCount; ++i) stamped += d.trimMask[i] == 1;
  EXPECT_GT(stamped, 0u);  // the CPU pass stamped the kept voxels
  EXPECT_FALSE(dlg->loader.trim.passPending);

  drag(platform::kMkShift, 30, 20);  // Shift: the inside is cut away
  EXPECT_EQ(dlg->loader.trim.counter, 2);
  EXPECT_EQ(d.lassoImage[static_cast<size_t>(v) * n + u], 0);
  EXPECT_EQ(d.lassoImage[0], 1);

  platform::SetKeyDown(platform::kVkMenu, true);  // Alt: the shape only
  drag(0, 30, 20);
  platform::SetKeyDown(platform::kVkMenu, false);
  EXPECT_EQ(dlg->loader.trim.counter, 2);
  drag(0, 0, 0);  // a press and release at one point trims nothing
  EXPECT_EQ(dlg->loader.trim.counter, 2);
}

TEST_F(DlgMouseTest, DoubleClickSetsThePivotOrSpinsAndTheWheelZoomsTurnsAndSpeeds) {
  int x, y;
  ASSERT_TRUE(FindVoxelPoint(&x, &y, true));
  Send(platform::kWmLButtonDblClk, platform::kMkLButton, x, y);
  const VolumeDataSet& d = dlg->loader.data;
  uint16_t u, v;
  ASSERT_TRUE(View().ScreenToMipPixel({x, y}, d.mipSize, &u, &v));
  const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(v) * d.mipSize + u);
  EXPECT_EQ(View().pivot, (std::array<int, 3>{s[0], s[1], s[2]}));
  EXPECT_EQ(View().savedPivot, View().pivot);
  EXPECT_EQ(dlg->tick.continuousRotation, 0);
  EXPECT_EQ(dlg->tick.pendingViewClick, 0);
  // The same voxel again lies at the pivot: the spin starts.
  Send(platform::kWmLButtonDblClk, platform::kMkLButton, x, y);
  EXPECT_EQ(dlg->tick.continuousRotation, 1);
  const int speed = dlg->TurnNumber().index;
  const int cx = Left() + W() / 2, cy = Top() + H() / 2;
  Wheel(120, 0, cx, cy);
  EXPECT_EQ(dlg->TurnNumber().index, speed + 1);
  // A left press stops it.
  Send(platform::kWmLButtonDown, platform::kMkLButton, cx, cy);
  Send(platform::kWmLButtonUp, 0, cx, cy);
  EXPECT_EQ(dlg->tick.continuousRotation, 0);

  const double zoom = View().zoom;
  Wheel(120, 0, cx, cy);
  EXPECT_GT(View().zoom, zoom);
  Wheel(-120, 0, cx, cy);
  EXPECT_DOUBLE_EQ(View().zoom, zoom);
  Wheel(-120, 0, Left() - 3, cy);  // outside the view: nothing
  EXPECT_DOUBLE_EQ(View().zoom, zoom);

  const Matrix3 before = View().current;
  Wheel(120, platform::kMkControl, cx, cy);  // Ctrl: a turn about the viewing axis
  EXPECT_NE(View().current, before);
  EXPECT_EQ(View().base, View().current);
  EXPECT_EQ(View().alpha, 0.0f);
  // A turn by 0.02 half turns: the trace of before^T * after is 1 + 2 cos(0.02 pi).
  double trace = 0;
  for (int i = 0; i < 9; ++i) trace += before[i] * View().current[i];
  EXPECT_NEAR(trace, 1 + 2 * std::cos(0.02 * M_PI), 1e-4);
}

TEST_F(DlgMouseTest, DiameterPickOnAVesselAddsAnAnnotationThatSpaceRightClickDeletes) {
  // A vessel along x with a square cross-section of half side 5 (its centre line brightest);
  // the level makes the vessel's inside 60 on the pick's scale.
  VolumeDataSet& d = dlg->loader.data;
  const int w = d.width, h = d.height, depth = d.depth, cy = h / 2, cz = depth / 2;
  std::fill(d.voxels.get(), d.voxels.get() + d.voxelCount, 0);
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < h; ++y)
      if (std::abs(y - cy) <= 5 && std::abs(z - cz) <= 5)
        for (int x = 0; x < w; ++x) d.voxels[(static_cast<size_t>(z) * h + y) * w + x] = (y == cy && z == cz) ? 601 : 600;
  d.valueLevels[2] = 2550;
  dlg->SelectViewDirection(0);
  dlg->driver.RequestRender(false);
  int sx, sy;
  ASSERT_TRUE(dlg->view.VoxelToScreen(w / 2, cy, cz, d.mipSize, VolumeSize{w, h, depth}, &sx, &sy));
  sx += Left(), sy += Top();

  platform::SetKeyDown(platform::kVkSpace, true);
  Send(platform::kWmLButtonDown, platform::kMkLButton, sx, sy);
  Send(platform::kWmLButtonUp, 0, sx, sy);
  ASSERT_EQ(dlg->interaction.annotations.records.size(), 1u);
  // The newest shell falls apart at face-path distance 2h + 2, h = 4 the inner half side.
  int cells = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dz = -4; dz <= 4; ++dz)
      for (int dx = -40; dx <= 40; ++dx) cells += std::abs(dx) + std::abs(dy) + std::abs(dz) == 10;
  const double diameter = std::sqrt(cells / (4 * M_PI)) * 100 * d.voxelSize * 0.02;
  const AnnotationRecord& r = dlg->interaction.annotations.records[0];
  EXPECT_EQ(r.text, FormatText(diameter >= 1 ? "%.1f \u339c" : "%.2f \u339c", diameter));
  EXPECT_EQ(r.y, cy);
  EXPECT_EQ(r.z, cz);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(dlg->interaction.annotations.nextNumber, 1);
  EXPECT_TRUE(dlg->LampOn(1072));
  EXPECT_TRUE(dlg->interaction.annotationWindow.IsWindowVisible());
  const QImage markers = dlg->interaction.annotationWindow.SurfaceImage();
  EXPECT_GT(Lit(markers, sx - Left() - 7, sy - Top() - 7, sx - Left() + 7, sy - Top() + 7), 10);

  // Saved with the view settings, it reads back with the data set.
  dlg->loader.SaveViewSettings();
  std::ifstream ann(AnnFilePath(volume));
  std::string line;
  std::getline(ann, line);
  EXPECT_EQ(line.substr(0, 5), "000 0");

  Send(platform::kWmRButtonDown, platform::kMkRButton, sx + 2, sy);
  Send(platform::kWmRButtonUp, 0, sx + 2, sy);
  platform::SetKeyDown(platform::kVkSpace, false);
  EXPECT_TRUE(dlg->interaction.annotations.records.empty());
  EXPECT_EQ(dlg->interaction.annotations.nextNumber, 0);  // the last one gives its number back
  EXPECT_FALSE(dlg->LampOn(1072));
  EXPECT_TRUE(dlg->Lamp(1072)->disabled);

  // A Space-click on the background adds nothing.
  platform::SetKeyDown(platform::kVkSpace, true);
  Send(platform::kWmLButtonDown, platform::kMkLButton, Left() + 3, Top() + 3);
  platform::SetKeyDown(platform::kVkSpace, false);
  EXPECT_TRUE(dlg->interaction.annotations.records.empty());
}

TEST_F(DlgMouseTest, AnnotationsAndBarPositionsSurviveSaveAndReopen) {
  AnnotationRecord r;
  r.number = 4, r.x = 10, r.y = 11, r.z = 12, r.text = "T";
  dlg->interaction.annotations.records.push_back(r);
  dlg->loader.view.colorBarPos[0] = 0.3, dlg->loader.view.colorBarPos[1] = 0.4;
  dlg->loader.view.diceCubePos[0] = 0.2, dlg->loader.view.diceCubePos[1] = 0.3;
  dlg->loader.view.scaleBarPos[0] = 0.5, dlg->loader.view.scaleBarPos[1] = 0.6;
  dlg->loader.SaveViewSettings();
  dlg->OpenDataPath(volume);
  Ticks(2);
  EXPECT_DOUBLE_EQ(dlg->loader.view.colorBarPos[0], 0.3);
  EXPECT_DOUBLE_EQ(dlg->loader.view.colorBarPos[1], 0.4);
  EXPECT_DOUBLE_EQ(dlg->loader.view.diceCubePos[0], 0.2);
  EXPECT_DOUBLE_EQ(dlg->loader.view.scaleBarPos[1], 0.6);
  const platform::Rect v = dlg->View()->GetWindowRect(), bar = dlg->interaction.colorBar.GetWindowRect();
  EXPECT_EQ(bar.left, static_cast<int>(v.Width() * 0.3 + v.left));
  ASSERT_EQ(dlg->interaction.annotations.records.size(), 1u);
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "T");
  EXPECT_EQ(dlg->interaction.annotations.nextNumber, 5);
  EXPECT_FALSE(dlg->Lamp(1072)->disabled);
}

TEST_F(DlgMouseTest, DrawingLayerMarksUserPointsAndAltClicksEditThem) {
  // An 800 x 600 view: a size-8 user point is a disc of radius 3.
  dlg->View()->MoveWindow(Left(), Top(), 800, 600);
  for (CLayer& l : dlg->layers) l.PlaceOver(dlg->View());
  dlg->interaction.SyncViewRect();
  dlg->driver.RequestRender(false);
  int x, y;
  ASSERT_TRUE(FindVoxelPoint(&x, &y, true));
  platform::SetKeyDown(platform::kVkMenu, true);
  Send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
  Send(platform::kWmLButtonUp, 0, x, y);
  platform::SetKeyDown(platform::kVkMenu, false);
  ASSERT_EQ(dlg->loader.points[0].points.size(), 1u);
  PointRecord& p = dlg->loader.points[0].points[0];
  p.attribute = 8 | (2 << 4);
  dlg->interaction.RedrawDrawingLayer(1);
  EXPECT_TRUE(dlg->LampOn(1070));
  int sx, sy;
  const VolumeDataSet& d = dlg->loader.data;
  ASSERT_TRUE(View().VoxelToScreen(p.x, p.y, p.z, d.mipSize,
                                   VolumeSize{int(d.width), int(d.height), int(d.depth)}, &sx, &sy));
  const QImage layer = dlg->layers[1].SurfaceImage();
  EXPECT_EQ(layer.pixel(sx, sy) & 0xFFFFFF, 0xFF8080u);  // palette entry 2's fill
  EXPECT_NE(layer.pixel(sx + 2, sy) & 0xFFFFFF, 0u);
  EXPECT_EQ(layer.pixel(sx + 5, sy) & 0xFFFFFF, 0u);
  EXPECT_EQ(Lit(layer, sx - 10, sy - 10, sx + 11, sy + 11), Lit(layer, sx - 3, sy - 3, sx + 4, sy + 4));

  // Alt + right click removes it again.
  platform::SetKeyDown(platform::kVkMenu, true);
  Send(platform::kWmRButtonDown, platform::kMkRButton, x, y);
  Send(platform::kWmRButtonUp, 0, x, y);
  platform::SetKeyDown(platform::kVkMenu, false);
  EXPECT_TRUE(dlg->loader.points[0].points.empty());

  // Neither list shown: the point lamp goes off and the layer stays empty.
  dlg->loader.view.nd0Show = dlg->loader.view.nd1Show = 0;
  dlg->interaction.RedrawDrawingLayer(1);
  EXPECT_FALSE(dlg->LampOn(1070));
  const QImage empty = dlg->layers[1].SurfaceImage();
  EXPECT_EQ(Lit(empty, 2, 2, empty.width() - 2, empty.height() - 2), 0);
}

// A release one device pixel beside the press is a move, not an Alt-click that marks a point,
// also where Qt scales the window and both pixels lie in one client pixel (run at 192 dpi too).
TEST_F(DlgMouseTest, AReleaseOnAnotherDevicePixelIsNoClickDevicePixels) {
  int x, y;
  ASSERT_TRUE(FindVoxelPoint(&x, &y, true));
  const double r = dlg->PixelRatio();
  const platform::Point at{static_cast<int>(x * r), static_cast<int>(y * r)};
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  volmira::testing::PressAtDevice(*dlg, at, alt);
  volmira::testing::ReleaseAtDevice(*dlg, {at.x - 1, at.y}, alt);
  EXPECT_TRUE(dlg->loader.points[0].points.empty());
  volmira::testing::PressAtDevice(*dlg, at, alt);
  volmira::testing::ReleaseAtDevice(*dlg, at, alt);  // on the press's pixel: the Alt-click marks
  platform::SetKeyDown(platform::kVkMenu, false);
  EXPECT_EQ(dlg->loader.points[0].points.size(), 1u);
}

TEST_F(DlgMouseTest, CaptureComposesTheBarsAndTheCubeButNotTheAnnotations) {
  Ticks(2);
  ASSERT_TRUE(dlg->interaction.colorBar.IsWindowVisible());
  ASSERT_TRUE(dlg->interaction.diceCube.IsWindowVisible());
  const platform::Rect v = dlg->View()->GetWindowRect();
  const platform::Rect cube = dlg->interaction.diceCube.GetWindowRect();
  const platform::Rect bar = dlg->interaction.colorBar.GetWindowRect();
  // An annotation marker somewhere in the view's middle, on its own window.
  dlg->interaction.PlaceAnnotationOverlay();
  {
    platform::DeviceContext dc(&dlg->interaction.annotationWindow);
    dc.FillRect(platform::Rect{0, 0, 30, 30}, 0xFFFFFF);
  }
  auto capture = [&](int bars, int cubeShown) {
    SaveProfileInt("Option", "CapShow1", bars);
    SaveProfileInt("Option", "CapShow2", cubeShown);
    const std::string path = (root / "capture.bmp").string();
    EXPECT_TRUE(dlg->CaptureView(path, false));
    return QImage(QString::fromStdString(path));
  };
  // The bar's ramp, the cube's faces; the annotation's white square never.
  // Pixels that differ between two captures inside a window's rectangle.
  auto differ = [&](const QImage& a, const QImage& b, const platform::Rect& r) {
    int n = 0;
    for (int y = std::max(1, r.top - v.top); y < std::min(a.height() - 1, r.bottom - v.top); ++y)
      for (int x = std::max(1, r.left - v.left); x < std::min(a.width() - 1, r.right - v.left); ++x)
        n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
  };
  const QImage with = capture(1, 1);
  ASSERT_FALSE(with.isNull());
  const QImage without = capture(0, 0);
  const QImage cubeOnly = capture(0, 1);
  EXPECT_GT(differ(with, without, bar), 20);
  EXPECT_GT(differ(with, without, cube), 20);
  EXPECT_EQ(differ(cubeOnly, without, bar), 0);
  EXPECT_EQ(differ(cubeOnly, with, cube), 0);
  // The annotation window's white square never reaches a capture.
  const platform::Rect square{v.left + 2, v.top + 2, v.left + 30, v.top + 30};
  EXPECT_EQ(differ(with, without, square), 0);
  int white = 0;
  for (int y = 2; y < 30; ++y)
    for (int x = 2; x < 30; ++x) white += (with.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_EQ(white, 0);
}

TEST_F(DlgMouseTest, SliderMiddleReleaseOpensTheNumberPopup) {
  CBarNum::SetOpenObserver([](CBarNum& p) {
    p.Edit(0).SetWindowText("10");
    p.Edit(1).SetWindowText("50");
    p.PostMessage(platform::kWmKeyDown, platform::kVkReturn, 0);
  });
  dlg->OnControlEvent(1032, 520);
  const int m = dlg->config.colorMode;
  EXPECT_DOUBLE_EQ(dlg->config.colorWindows[2 * m], 10);
  EXPECT_DOUBLE_EQ(dlg->config.colorWindows[2 * m + 1], 50);
  EXPECT_EQ(BusyBits & kBusyNumberPopup, 0u);
  // Shift reopens the remembered slider's popup; Escape leaves it unchanged.
  CBarNum::SetOpenObserver([](CBarNum& p) {
    p.Edit(0).SetWindowText("20");
    p.PostMessage(platform::kWmKeyDown, platform::kVkEscape, 0);
  });
  dlg->HandleKeyDown(platform::kVkShift);
  CBarNum::SetOpenObserver(nullptr);
  EXPECT_DOUBLE_EQ(dlg->config.colorWindows[2 * m], 10);
}

TEST_F(DlgMouseTest, LongPressOnALabelEditsItsTextInTheBox) {
  const AnnotationRecord& drawn = dlg_testing::DrawAnnotationAtPivot(*dlg, "old");
  ASSERT_GT(drawn.right, drawn.left);
  EXPECT_EQ(drawn.left, drawn.screenX + 10);
  EXPECT_EQ(drawn.bottom, drawn.screenY);
  const int x = Left() + (drawn.left + drawn.right) / 2, y = Top() + (drawn.top + drawn.bottom) / 2;
  auto hold = [&](std::function<void(CAnnBox&)> typing) {
    CAnnBox::SetOpenObserver(std::move(typing));
    Send(platform::kWmLButtonDown, platform::kMkLButton, x, y);
    Ticks(70);  // about 0.7 s held
    Send(platform::kWmLButtonUp, 0, x, y);
    CAnnBox::SetOpenObserver(nullptr);
  };
  // The pointer beside the browser's list, as over the view it is.
  const CLcc& list = dlg->browser.filer().list;
  platform::SetCursorPos(list.GetWindowRect().right + 40, y);
  bool opened = false;
  hold([&](CAnnBox& box) {
    opened = true;
    EXPECT_EQ(box.text, "old");
    EXPECT_GE(box.box.Width(), ((DpiStep + 4) * 150) / 4);
    box.Edit().SetWindowText("new text");
    box.PostMessage(platform::kWmKeyDown, platform::kVkReturn, 0);
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "new text");
  // Enter put the pointer on the data browser's selected row.
  EXPECT_EQ(platform::GetCursorPos().y, list.GetWindowRect().top + list.headerHeight +
                                            (list.selectedRow - list.topRow) * list.rowHeight +
                                            list.rowHeight / 2);
  EXPECT_GE(platform::GetCursorPos().x, list.GetWindowRect().left);
  EXPECT_LT(platform::GetCursorPos().x, list.GetWindowRect().right);
  hold([](CAnnBox& box) {
    box.Edit().SetWindowText("dropped");
    box.PostMessage(platform::kWmKeyDown, platform::kVkEscape, 0);
  });
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "new text");
  hold([](CAnnBox& box) {
    box.Edit().SetWindowText("dropped");
    for (int i = 0; i < 101; ++i) box.PostMessage(platform::kWmTimer, 1, 0);  // ten idle seconds
  });
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "new text");
  hold([](CAnnBox& box) {
    box.Edit().SetWindowText("dropped");
    box.PostMessage(platform::kWmRButtonUp, 0, 0);
  });
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "new text");

  // With the data browser hidden there is no row to go back to: the pointer stays.
  if (dlg->LampOn(1006)) dlg->OnControlEvent(1006, 514);
  ASSERT_FALSE(list.IsWindowVisible());
  platform::SetCursorPos(x + 3, y + 2);
  const platform::Point before = platform::GetCursorPos();
  hold([](CAnnBox& box) {
    box.Edit().SetWindowText("hidden");
    box.PostMessage(platform::kWmKeyDown, platform::kVkReturn, 0);
  });
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "hidden");
  EXPECT_EQ(platform::GetCursorPos().x, before.x);
  EXPECT_EQ(platform::GetCursorPos().y, before.y);

  // Keys typed into the shown box go after the text, which is not selected.
  dlg->interaction.annotations.records[0].text = "0.54 \u339c";
  dlg->interaction.RedrawAnnotations();
  hold([](CAnnBox& box) {
    QTimer::singleShot(100, [&box] {
      QWidget* edit = box.Edit().Widget();
      for (auto [key, text] : {std::pair{Qt::Key_Space, " "}, {Qt::Key_X, "X"}, {Qt::Key_1, "1"}}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_X ? Qt::ShiftModifier : Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
      }
      box.PostMessage(platform::kWmKeyDown, platform::kVkReturn, 0);
    });
  });
  EXPECT_EQ(dlg->interaction.annotations.records[0].text, "0.54 \u339c X1");
}

// What the user made of the cube and the bars outlives the viewer: the close writes the cube's
// size and the bars' positions into the settings file.
TEST_F(DlgMouseTest, TheCloseKeepsTheCubeSizeAndTheBarPositions) {
  for (int i = 0; i < 3; ++i)
    platform::SendMessage(&dlg->interaction.diceCube, platform::kWmMouseWheel, platform::MakeWParam(0, 120), 0);
  platform::SendMessage(&dlg->interaction.scaleBar, platform::kWmMButtonUp, 0, 0);  // upright
  const double size = dlg->interaction.diceCube.size;
  ASSERT_GT(size, 0.05);
  ASSERT_TRUE(dlg->CloseOnce());
  EXPECT_NEAR(LoadProfileDouble("config", "DiceCubeSize", 0), size, 1e-6);
  const std::string scale = LoadProfileText("Option", "ScaleBarPos", "");
  EXPECT_TRUE(scale.size() > 5 && scale.substr(scale.size() - 5) == "1.571") << scale;
  EXPECT_EQ(LoadProfileText("Option", "ColorBarPos", ""), "0.070 0.700");
}

TEST_F(DlgMouseTest, DeletingAllAnnotationsAsksWithOkAndCancel) {
  AnnotationRecord r;
  r.number = 0, r.x = View().pivot[0], r.y = View().pivot[1], r.z = View().pivot[2], r.text = "kept";
  dlg->interaction.annotations.records.push_back(r);
  dlg->SetLedState(1072, true);
  unsigned asked = 0;
  int answer = platform::kIdCancel;
  auto keep = platform::SetMessageBoxResponder([&](const std::string&, const std::string&, unsigned style) {
    asked = style;
    return answer;
  });
  dlg->OnControlEvent(1072, 517);  // a right click on lamp A
  EXPECT_EQ(asked & 0xF, platform::kMbOkCancel);
  EXPECT_EQ(dlg->interaction.annotations.records.size(), 1u);
  answer = platform::kIdOk;
  dlg->OnControlEvent(1072, 517);
  EXPECT_TRUE(dlg->interaction.annotations.records.empty());
  platform::SetMessageBoxResponder(keep);
}

TEST_F(DlgMouseTest, MiddleDoubleClickTogglesTheLassoWhoseOutlineIsDrawnAndRightClickDiscards) {
  const int cx = Left() + W() / 2, cy = Top() + H() / 2;
  Send(platform::kWmMButtonDblClk, platform::kMkMButton, cx, cy);
  ASSERT_TRUE(dlg->LampOn(1046));
  Send(platform::kWmMButtonDown, platform::kMkMButton, cx, cy);
  for (int i = 1; i <= 20; ++i) Send(platform::kWmMouseMove, platform::kMkMButton, cx + 3 * i, cy + i);
  EXPECT_FALSE(dlg->loader.lasso.Points().empty());
  const QImage open = dlg->layers[1].SurfaceImage();
  int red = 0;
  for (int y = 0; y < open.height(); ++y)
    for (int x = 0; x < open.width(); ++x) red += (open.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
  EXPECT_GT(red, 10);
  Send(platform::kWmRButtonUp, platform::kMkMButton, cx + 60, cy + 20);  // the lasso is dropped
  EXPECT_TRUE(dlg->loader.lasso.Points().empty());
  Send(platform::kWmMButtonUp, 0, cx + 60, cy + 20);
  EXPECT_EQ(dlg->loader.trim.counter, 0);
  Send(platform::kWmMButtonDblClk, platform::kMkMButton, cx, cy);
  EXPECT_FALSE(dlg->LampOn(1046));
}

TEST_F(DlgMouseTest, TheLocationForgetsThePointedVoxelWhenAnotherDataSetOpens) {
  // The pointer over a voxel at x >= 16, then at rest.
  const VolumeDataSet& d = dlg->loader.data;
  int px = -1, py = -1;
  for (int y = Top() + 5; y < Top() + H() - 5 && px < 0; y += 3)
    for (int x = Left() + 5; x < Left() + W() - 5 && px < 0; x += 3) {
      uint16_t u, v;
      if (!View().ScreenToMipPixel({x, y}, d.mipSize, &u, &v)) continue;
      const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(v) * d.mipSize + u);
      if (s[0] >= 16) px = x, py = y;
    }
  ASSERT_GE(px, 0);
  Send(platform::kWmMouseMove, 0, px + 1, py);
  Send(platform::kWmMouseMove, 0, px, py);
  ASSERT_GE(dlg->infoTexts["Location"].size(), 2u);
  ASSERT_EQ(dlg->infoTexts["Location"][1].rfind("Point : (", 0), 0u);

  // A data set 16 voxels wide, every voxel 200: the pointed voxel is none of its own.
  const uint32_t w = 16, h = d.height, depth = d.depth;
  const std::string small = (root / "narrow.raw").string();
  const std::vector<uint16_t> voxels(size_t(w) * h * depth, 200);
  std::ofstream(small, std::ios::binary)
      .write(reinterpret_cast<const char*>(voxels.data()), std::streamsize(voxels.size() * 2));
  std::ofstream(root / "narrow.mhd") << "ObjectType = Image\r\nDimSize = " << w << " " << h << " " << depth
                                     << "\r\nElementDataFile = narrow.raw\r\n";
  dlg->OpenDataPath(small);  // as the browser and the "load data" command open it
  Ticks(8);
  ASSERT_EQ(dlg->loader.data.width, w);
  // The location lines are drawn again for the new data set, with no voxel of the old one.
  const std::vector<std::string> lines = dlg->infoTexts["Location"];
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Point"), std::string::npos) << line;
    EXPECT_EQ(line.find("Value"), std::string::npos) << line;
  }
}

}  // namespace
