/*
 * Links the viewer's mouse handling, overlay windows, trimming and annotations to the main dialog,
 * answering their queries from its state and turning their requests into renders, repaints and
 * lamp changes. Mouse messages enter through the dialog's handlers near the end and pass Mouse(),
 * which stores the button flags and refreshes the view rectangle before the event is handled.
 * Points, traces, the lasso and the trim shape share layers[1], which RedrawDrawingLayer wipes and
 * rebuilds as a whole, while annotations have a window of their own. After a frame,
 * AfterViewRedraw puts both back over the image, so new content must be reproducible from stored
 * state.
 */
#include "viewer/main/dlg_interaction_host.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/profile_access.h"
#include "controls/ui_fonts.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "viewer/interaction/ann_box.h"
#include "viewer/interaction/drawing_layer.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/render/gain_tables.h"

namespace volmira {

namespace {
const char* const kFace = "Yu Gothic UI Semibold";
ScreenPoint At(platform::Point p) { return ScreenPoint{p.x, p.y}; }
}  // namespace

// ---- The trim pass ----

void DlgTrimPass::RunTrimPass(uint16_t counter) {
  DataSetLoader& l = dlg_.loader;
  // The pass stamps the step's number: the render block's trim value.
  l.data.trimState = counter;
  // The flag is tested here and once more at the end, because the render in between can clear it.
  if (!dlg_.gpuInUse) {
    // The next projection stamps the lasso: a final render, at once.
    l.trim.passPending = true;
    // passPending is up only around this call, so a render asked for later is not taken for a trim
    // pass.
    dlg_.driver.RequestRender(false);
    l.trim.passPending = false;
    l.data.trimPassPending = 0;
    return;
  }
  l.trim.passPending = true;
  dlg_.driver.RequestRender(false);
  l.trim.passPending = false;
  l.data.trimPassPending = 0;
  dlg_.SetBusyBit(2, true);
  dlg_.ToneMapMip();
  dlg_.SetBusyBit(2, false);
  dlg_.BlitMipToView();
  // The labels are fetched only after a render that carried a nonzero trim value; with zero there
  // is nothing to read back.
  if (l.render.trimValue != 0) dlg_.gpu.link().ReadTrimLabels(l.data, l.render);
  dlg_.interaction.RedrawDrawingLayer(0);
  if (!dlg_.gpuInUse) {
    // The GPU gave up during the pass: the CPU stamps the same lasso.
    l.trim.passPending = true;
    dlg_.driver.RequestRender(false);
    l.trim.passPending = false;
  }
}

// trimState keeps the full step number, but the link takes one byte, so the number is capched at
// 255 first. Without the cap a counter of 300 would be cut to 44 by the cast.
void DlgTrimPass::UpdateGpuTrimLabels(uint16_t counter) {
  dlg_.loader.data.trimState = counter;
  dlg_.gpu.link().LowerTrimLabels(dlg_.loader.render, static_cast<uint8_t>(std::min<int>(counter, 255)));
}

bool DlgTrimPass::GpuInUse() const { return dlg_.gpuInUse; }

// ---- Set-up ----

DlgInteraction::DlgInteraction(CDlg& dlg)
    : scaleBar(*this, dlg.loader.view.scaleBarPos),
      colorBar(*this, dlg.loader.view.colorBarPos),
      diceCube(*this, dlg.loader.view.diceCubePos),
      trimPass(dlg),
      dlg_(dlg) {}

// The settings are saved first, because SaveOverlaySettings skips an overlay that has no window
// and would find nothing to save after the windows are destroyed.
DlgInteraction::~DlgInteraction() {
  SaveOverlaySettings();
  if (scaleBar.IsCreated()) scaleBar.DestroyWindow();
  if (colorBar.IsCreated()) colorBar.DestroyWindow();
  if (diceCube.IsCreated()) diceCube.DestroyWindow();
  if (annotationWindow.IsCreated()) annotationWindow.DestroyWindow();
}

void DlgInteraction::SaveOverlaySettings() const {
  if (scaleBar.IsCreated()) scaleBar.SavePosition();
  if (colorBar.IsCreated()) colorBar.SavePosition();
  if (diceCube.IsCreated()) diceCube.SaveSize();
}

void DlgInteraction::Init() {
  // The view shows the image only: its mouse goes to the dialog underneath.
  if (platform::Window* v = dlg_.View()) v->SetMouseTransparent(true);
  // The loader reaches the trim pass through this pointer to a member, so it must not start a trim
  // after this object is gone.
  dlg_.loader.trimDriver = &trimPass;
  // The number popups get the address of BusyBits, not its value, so they see bits that are set
  // later.
  CBarNum::SetBusyWord(&BusyBits);
  // The size is a placeholder: the window stays hidden until PlaceAnnotationOverlay gives it the
  // view's rectangle.
  if (annotationWindow.Create(&dlg_, platform::Rect{0, 0, 16, 16}, true, 0))
    annotationWindow.ShowWindow(platform::kSwHide);
  scaleBar.CreateBar(&dlg_);
  colorBar.CreateBar(&dlg_);
  scaleBar.SetToolTip();
  colorBar.SetToolTip();
  diceCube.CreateCube(&dlg_, CubeFacesNow());
}

// The language is read at the time of the call, so faces made earlier keep the language they were
// made in.
CubeFaces DlgInteraction::CubeFacesNow() {
  CubeFaces faces;
  for (int f = 0; f < 6; ++f) faces[f] = MakeCubeFace(f, LanguageJa).pixels;
  return faces;
}

// Puts the view's rectangle into the dialog's client coordinates, the ones mouse points arrive in.
// With the dialog's client origin at screen (100, 50) and the view at screen (300, 80), viewLeft
// becomes 200 and viewTop 30. Without a view window the last rectangle stays.
void DlgInteraction::SyncViewRect() {
  platform::Window* v = dlg_.View();
  if (!v) return;
  const platform::Rect r = dlg_.ScreenToClient(v->GetWindowRect());
  ViewTransform& t = dlg_.view;
  t.viewLeft = r.left;
  t.viewTop = r.top;
  t.viewWidth = r.Width();
  t.viewHeight = r.Height();
}

// Every mouse event must come through here: Held() and WheelToScaleBar read the flags stored now,
// and the hit tests use the rectangle refreshed now. The view may have moved or changed size since
// the last event.
MouseInteraction& DlgInteraction::Mouse(unsigned flags) {
  flags_ = flags;
  SyncViewRect();
  return mouse;
}

// ---- InteractionHost ----

ViewTransform& DlgInteraction::View() { return dlg_.view; }

// A count of zero cancels the pending click and leaves the stored point untouched; the point has a
// meaning only while the count is positive.
void DlgInteraction::SetPendingViewClick(int ticks, ScreenPoint p) {
  dlg_.tick.pendingViewClick = ticks;
  if (ticks > 0) {
    dlg_.tick.clickX = p.x;
    dlg_.tick.clickY = p.y;
  }
}

// Works like SetPendingViewClick, with a count and a point of its own, so that both waits can run
// side by side.
void DlgInteraction::SetAnnotationPressTicks(int ticks, ScreenPoint p) {
  dlg_.tick.annotationPressTicks = ticks;
  if (ticks > 0) {
    dlg_.tick.pressX = p.x;
    dlg_.tick.pressY = p.y;
  }
}

bool DlgInteraction::ContinuousRotation() const { return dlg_.tick.continuousRotation != 0; }
void DlgInteraction::SetContinuousRotation(bool on) { dlg_.tick.continuousRotation = on ? 1 : 0; }

// A key counts as held if either the flags of the last mouse message or the live key state says
// so. Alt and Space are asked of the live state alone, as mouse flags do not carry them.
bool DlgInteraction::Held(HeldKey key) const {
  using platform::IsKeyDown;
  switch (key) {
    case HeldKey::Shift: return (flags_ & platform::kMkShift) || IsKeyDown(platform::kVkShift);
    case HeldKey::Control: return (flags_ & platform::kMkControl) || IsKeyDown(platform::kVkControl);
    case HeldKey::Alt: return IsKeyDown(platform::kVkMenu);
    case HeldKey::Space: return IsKeyDown(platform::kVkSpace);
    case HeldKey::LeftButton: return (flags_ & platform::kMkLButton) || IsKeyDown(platform::kVkLButton);
    case HeldKey::RightButton: return (flags_ & platform::kMkRButton) || IsKeyDown(platform::kVkRButton);
    case HeldKey::MiddleButton: return (flags_ & platform::kMkMButton) || IsKeyDown(platform::kVkMButton);
  }
  return false;
}

// The release happens only if the dialog itself holds the capture, so a capture taken by another
// window is left alone.
void DlgInteraction::SetCapture(bool on) {
  if (on)
    dlg_.SetCapture();
  else if (platform::Window::GetCapture() == &dlg_)
    platform::Window::ReleaseCapture();
}

ScreenPoint DlgInteraction::CursorScreen() const { return At(platform::GetCursorPos()); }
ScreenPoint DlgInteraction::DevicePixels(ScreenPoint client) const {
  return At(dlg_.DevicePoint(platform::Point{client.x, client.y}));
}
bool DlgInteraction::DataOpen() const { return dlg_.loader.data.voxelCount > 0; }
bool DlgInteraction::Loading() const { return dlg_.Loading(); }
bool DlgInteraction::Busy() const { return dlg_.AllBusyBits() != 0; }
bool DlgInteraction::GpuPath() const { return dlg_.gpuInUse; }
int DlgInteraction::MipSize() const { return static_cast<int>(dlg_.loader.data.mipSize); }
const uint16_t* DlgInteraction::MipSource() const { return dlg_.loader.data.mipSource.get(); }
VolumeSize DlgInteraction::Volume() const {
  const VolumeDataSet& d = dlg_.loader.data;
  return VolumeSize{static_cast<int>(d.width), static_cast<int>(d.height), static_cast<int>(d.depth)};
}
int DlgInteraction::TraceMode() const { return dlg_.config.traceMode; }
bool DlgInteraction::SliceSweep() const { return dlg_.tick.sliceSweep != 0; }
bool DlgInteraction::PointLamp() const { return dlg_.LampOn(1070); }
void DlgInteraction::RequestRender(bool interactive) { dlg_.driver.RequestRender(interactive); }
void DlgInteraction::SetRenderState(int state) { dlg_.loader.data.renderState = state; }
int DlgInteraction::RenderState() const { return dlg_.loader.data.renderState; }
// Only collects bits; nothing is drawn here. Requests made several times before they are served
// merge into one.
void DlgInteraction::RequestRedraw(uint32_t bits) { RedrawRequests |= bits; }

void DlgInteraction::ShowSpinRunning(bool running) {
  dlg_.turn_.colorIndex = running ? 5 : 0;
  dlg_.turn_.Draw();
}

void DlgInteraction::RestartFrameTimes() { dlg_.driver.ClearFrameTimes(); }

// The loader keeps its own copy of the pivot, which has to follow the view's before the lamp is
// brought in line.
void DlgInteraction::PivotChanged() {
  for (int i = 0; i < 3; ++i) dlg_.loader.pivot[i] = dlg_.view.pivot[i];
  dlg_.SyncCenterLed();
}

void DlgInteraction::CenterPointerInView() {
  const platform::Rect r = ViewScreenRect();
  platform::SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void DlgInteraction::RefreshLocation() { dlg_.SetInfoText("Location", ""); }

// Takes down at most one preview a call, the records panel's first, and returns true if it did.
// With both showing, the second goes at the next call.
bool DlgInteraction::HidePreviews() {
  if (dlg_.recordsPanel && dlg_.recordsPanel->highlighted >= 0) {
    dlg_.recordsPanel->ShowSlotThumbnail(-1);
    return true;
  }
  if (dlg_.tick.previewKeyState != 0) {
    dlg_.browser.ShowPreviewImage("", 0);
    return true;
  }
  return false;
}

// Collects what the text lines show about the pointed voxel. The value starts as -1 for none,
// becomes the voxel's own value where the position is valid, and at the end gives way to a picked
// value if there is one.
void DlgInteraction::FillCursorFields(InfoSources& s) const {
  for (int i = 0; i < 3; ++i) s.cursor[i] = mouse.state.location[i];
  s.cursorValue = -1;
  const VolumeDataSet& d = dlg_.loader.data;
  // Only a voxel of the open data set has a value to show.
  const bool inside = s.cursor[0] >= 0 && s.cursor[1] >= 0 && s.cursor[2] >= 0 && s.cursor[0] < d.width &&
                      s.cursor[1] < d.height && s.cursor[2] < d.depth;
  if (mouse.state.cursorValue >= 0 && d.voxels && inside) {
    // Voxels lie row by row, then slice by slice. In slices of 100 by 50 the voxel (3, 2, 1) has
    // index (1 * 50 + 2) * 100 + 3 = 5203. The arithmetic is done in size_t, since a large volume
    // would overflow an int.
    const size_t i = (static_cast<size_t>(s.cursor[2]) * d.height + static_cast<size_t>(s.cursor[1])) * d.width +
                     static_cast<size_t>(s.cursor[0]);
    if (i < d.voxelCount) s.cursorValue = d.voxels[i];
  }
  const MouseState& m = mouse.state;
  const std::vector<PointRecord>& points = dlg_.loader.points[0].points;
  s.userPointCount = static_cast<int>(points.size());
  // The buttons and Alt are asked of the window system (a round trip each, several texts a
  // render) only where a line shows them: the cursor's lines, the distance to the one point.
  using platform::IsKeyDown;
  s.anyButtonHeld = m.leftDown || m.rightDown || m.middleDown ||
                    (s.cursorValue >= 0 && (IsKeyDown(platform::kVkLButton) || IsKeyDown(platform::kVkRButton) ||
                                            IsKeyDown(platform::kVkMButton)));
  // The key state is the last term, so it is asked only when the cheaper conditions have all held.
  s.altHeld = s.cursorValue >= 0 && !s.anyButtonHeld && s.userPointCount == 1 && IsKeyDown(platform::kVkMenu);
  if (!points.empty()) s.userPoint[0] = points[0].x, s.userPoint[1] = points[0].y, s.userPoint[2] = points[0].z;
  // The readings at the cursor: depth below the surface, the second wavelength.
  const CLed* skin = dlg_.Lamp(1054);
  s.hasSurfaceMap = d.surfaceMap != nullptr;
  s.skinLampEnabled = skin && !skin->disabled;
  // Only the bounds are checked here, not the map, so this may be called only when hasSurfaceMap
  // is set. It holds a reference to the loader's data set, so the filled structure is for
  // immediate use.
  s.surfaceDepth = [&d](int x, int y) {
    return x >= 0 && y >= 0 && uint32_t(x) < d.width && uint32_t(y) < d.height
               ? double(d.surfaceMap[size_t(y) * d.width + x]) : 0.0;
  };
  s.hasDiffVolume = d.hasPartner == 1 && d.diffPercent != nullptr;
  // Has the same precondition with hasDiffVolume. An index past the last voxel reads as 0.
  s.diffPercent = [&d](int x, int y, int z) {
    const size_t i = (size_t(z) * d.height + size_t(y)) * d.width + size_t(x);
    return i < d.voxelCount ? int(d.diffPercent[i]) : 0;
  };
  s.laserLampOn = dlg_.options().LaserLamp();
  s.primaryIntensityFactor = d.diffGainRatio;
  s.diffToSaturation = [this](double ratio) { return dlg_.DiffToSaturation(ratio); };
  // Comes after the key queries, so a picked value alone does not trigger them.
  if (pickedValue >= 0 && inside) s.cursorValue = pickedValue;
}

// The position (0, 0, 0) is also a real voxel, so it is the -1 in cursorValue that says nothing is
// pointed at. FillCursorFields tests that value before it reads a voxel.
void DlgInteraction::ForgetPointedVoxel() {
  MouseState& m = mouse.state;
  m.location[0] = m.location[1] = m.location[2] = 0;
  m.cursorValue = -1;
  pickedValue = -1;
}

// An unchanged value returns at once, which spares the text refresh when the same value is
// reported again and again.
void DlgInteraction::ShowPickedValue(double value) {
  if (value == pickedValue) return;
  pickedValue = value;
  RefreshLocation();
}

bool DlgInteraction::MipPixel(ScreenPoint p, uint16_t* u, uint16_t* v) const {
  return dlg_.view.ScreenToMipPixel(p, MipSize(), u, v);
}

void DlgInteraction::DeleteNearestInputNode(int traceMode, ScreenPoint p) {
  if (traceMode == 1)
    dlg_.tracing().DeleteNearestTraceNode(p.x, p.y);
  else
    dlg_.tracing().DeleteNearestTrackNode(p.x, p.y);
}

// The loader reports no result, so the list's length tells whether a point was added. The old
// length is also the new point's index: with 4 points before, the new one is number 4, and only
// that one is drawn.
void DlgInteraction::AddPointAtCursor(ScreenPoint p) {
  uint16_t u, v;
  if (!MipPixel(p, &u, &v)) return;
  const size_t before = dlg_.loader.points[0].points.size();
  dlg_.loader.AddPointAtPixel(u, v);
  if (dlg_.loader.points[0].points.size() == before) return;
  dlg_.SetLedState(1070, true);
  DrawUserPoints(static_cast<int>(before));
}

// The loader searches with its own rotation, pivot and lamp states. They are copied from the
// dialog first, or the search would judge distances in a view the user is not looking at.
void DlgInteraction::RemovePointAtCursor(ScreenPoint p) {
  uint16_t u, v;
  if (!MipPixel(p, &u, &v)) return;
  DataSetLoader& l = dlg_.loader;
  for (int i = 0; i < 9; ++i) l.view.rotation[i] = dlg_.view.current[i];
  for (int i = 0; i < 3; ++i) l.pivot[i] = dlg_.view.pivot[i];
  l.lamps[LoadLamp::kNode].on = dlg_.LampOn(1070);
  l.lamps[LoadLamp::kNd0Show].on = Nd0Show();
  // A removal redraws the view, and with it the layer.
  l.RemovePointAtPixel(u, v);
}

void DlgInteraction::RotateStep(int reverse) { dlg_.RotateStep(reverse); }

// ---- Trimming ----

bool DlgInteraction::LassoMode() const { return dlg_.LampOn(1046); }

// The lasso lamp exists twice, as the dialog's LED and as the loader's lamp; both have to change
// together.
void DlgInteraction::SetLassoMode(bool on) {
  dlg_.SetLedState(1046, on);
  dlg_.loader.lamps[LoadLamp::kLasso].on = on;
}

bool DlgInteraction::LassoHoldsPoints() const { return !dlg_.loader.lasso.Points().empty(); }

// Shift or the right button inverts the selection. The keys are asked on each call, so the choice
// follows them while the lasso is being drawn.
void DlgInteraction::TrackTrimLasso(ScreenPoint p, int phase) {
  uint16_t u = 0, v = 0;
  if (!MipPixel(p, &u, &v)) return;  // off the image the lasso waits for the pointer's return
  const bool invert = Held(HeldKey::Shift) || Held(HeldKey::RightButton);
  dlg_.loader.TrackTrimLasso(u, v, phase, invert);
  ShowTrimLasso();
}

void DlgInteraction::ShowTrimLasso() { RedrawDrawingLayer(0); }

void DlgInteraction::DrawLassoOutline() {
  // The outline at the image's zoom and centre: green once it can close (back near its start
  // after enough points), red before.
  const auto& points = dlg_.loader.lasso.Points();
  if (points.empty()) return;
  SyncViewRect();
  const ViewTransform& v = dlg_.view;
  const int n = MipSize();
  const double s = std::min(v.viewWidth, v.viewHeight);
  if (n <= 0 || s <= 0) return;
  // The shorter side of the view spans the image, and ax and ay are the sides measured in units of
  // it. In a view of 800 by 600 with zoom 1 and 512 image pixels, s is 600 and ax is 4/3, so pixel
  // (256, 256) lands at (400, 300), the centre.
  const double ax = v.viewWidth > v.viewHeight ? static_cast<double>(v.viewWidth) / v.viewHeight : 1.0;
  const double ay = v.viewHeight > v.viewWidth ? static_cast<double>(v.viewHeight) / v.viewWidth : 1.0;
  const auto& first = points.front();
  const auto& last = points.back();
  // The distance between the two ends is compared squared, which needs no root. Both conditions
  // count: a short lasso whose end is still near its start stays red.
  const int64_t ex = last.first - first.first, ey = last.second - first.second;
  const bool closable = points.size() > TrimLasso::kMinClosePoints && ex * ex + ey * ey < TrimLasso::kCloseDistance2;
  const platform::Color colour = closable ? platform::Rgb(0, 255, 0) : platform::Rgb(255, 0, 0);
  platform::DeviceContext dc(&dlg_.layers[1]);
  // The size of one image pixel on the screen, at least 1. With zoom 2, s 600 and n 512 it is
  // 2.34, so r is 1 and each point is a block of 3 by 3; at zoom 1 r is 0 and a single pixel is
  // left.
  const double step = std::max(1.0, v.zoom * s / n);
  for (const auto& p : points) {
    const int x = static_cast<int>((((p.first + 0.5) / n - 0.5) * v.zoom + ax / 2) * s);
    const int y = static_cast<int>((((p.second + 0.5) / n - 0.5) * v.zoom + ay / 2) * s);
    const int r = static_cast<int>(step / 2);
    dc.FillRect(platform::Rect{x - r, y - r, x + r + 1, y + r + 1}, colour);
  }
}

// The points and the mask image go together. The redraw comes last, when the list is already empty
// and no outline is drawn again.
void DlgInteraction::DiscardLasso() {
  VolumeDataSet& d = dlg_.loader.data;
  dlg_.loader.lasso.Discard();
  if (d.lassoImage) std::fill(d.lassoImage.get(), d.lassoImage.get() + static_cast<size_t>(d.mipSize) * d.mipSize, 0);
  RedrawDrawingLayer(0);
}

// The setting is read afresh on each call and held to 0 to 2, so a changed or damaged entry cannot
// select a mode that does not exist.
int DlgInteraction::TrimMode() const { return std::clamp(LoadProfileInt("Option", "TrimMode", 0), 0, 2); }

// The shape is stored, not drawn directly, so that each later rebuild of the layer can paint it
// again until EraseTrimShape.
void DlgInteraction::DrawTrimShape(const TrimShape& s, int mode) {
  shape_ = s;
  shapeMode_ = mode;
  RedrawDrawingLayer(0);
}

// A mode of -1 means that no shape is in progress; RedrawDrawingLayer and DrawingLayerHolds both
// test for it.
void DlgInteraction::EraseTrimShape() {
  shapeMode_ = -1;
  RedrawDrawingLayer(0);
}

// Paints the stored shape over what the layer already holds, so it must run after the marks. Mode
// 2 is an ellipse, the other modes a rectangle, each as a dark outline with a light one a pixel
// inside it.
void DlgInteraction::PaintTrimShape() {
  CLayer& layer = dlg_.layers[1];
  if (!layer.IsCreated()) return;
  const TrimShape& s = shape_;
  const int mode = shapeMode_;
  platform::DeviceContext dc(&layer);
  const platform::Rect r{s.left, s.top, s.right, s.bottom};
  if (mode == 2) {
    dc.SelectBrush(platform::Brush::Null());
    dc.SelectPen(platform::Pen::Solid(platform::Rgb(230, 0, 0)));
    dc.Ellipse(r);
    dc.SelectPen(platform::Pen::Solid(platform::Rgb(255, 128, 128)));
    dc.Ellipse(platform::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
  } else {
    dc.FrameRect(r, platform::Rgb(160, 0, 0));
    dc.FrameRect(platform::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, platform::Rgb(255, 128, 128));
  }
  // Modes 1 and 2 also get a dot ten pixels wide at the shape's centre point; mode 0 has none.
  if (mode != 0) {
    dc.SelectPen(platform::Pen::Solid(platform::Rgb(200, 0, 0)));
    dc.SelectBrush(platform::Brush::Solid(platform::Rgb(255, 128, 128)));
    dc.Ellipse(platform::Rect{s.cx - 5, s.cy - 5, s.cx + 5, s.cy + 5});
  }
  const TrimShapeLabels labels =
      TrimShapeSizeLabels(s, mode, DisplayScale(), LoadProfileInt("Option", "TrimShowSize", 1) != 0,
                          dlg_.PixelRatio());
  if (!labels.shown) return;
  platform::Font font;
  CreateScaledFont(font, 18, 0, kFace, false);
  dc.SelectFont(font);
  dc.SetBkMode(platform::kOpaque);
  dc.SetBkColor(platform::Rgb(60, 60, 60));
  dc.SetTextColor(platform::Rgb(255, 100, 100));
  // Puts a text on a filled box whose vertical middle is cy. A centred text of 40 by 16 at (100,
  // 50) gets the box from 80 to 124 and from 42 to 59; one that is not centred starts at cx, which
  // keeps the second label clear of the shape's right edge.
  auto box = [&](const std::string& text, int cx, int cy, bool centred) {
    const platform::Size e = dc.GetTextExtent(text);
    const int left = centred ? cx - e.cx / 2 : cx;
    const platform::Rect b{left, cy - e.cy / 2, left + e.cx + 4, cy + e.cy / 2 + 1};
    dc.FillRect(b, platform::Rgb(60, 60, 60));
    dc.DrawText(text, b, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
  };
  box(labels.first, (s.left + s.right) / 2, s.top - 12, true);
  box(labels.second, s.right + 4, (s.top + s.bottom) / 2, false);
}

// Also clears layerInked_, so code that draws on the layer afterwards has to raise it again.
void DlgInteraction::ClearDrawingLayer() {
  CLayer& layer = dlg_.layers[1];
  if (!layer.IsCreated()) return;
  layer.UpdateWindow();  // a pending paint of a new placement would wipe what is drawn next
  layer.FillBlack();
  layerInked_ = false;
}

// Writes the shape into the same mask image that DiscardLasso clears. The mask is filled in both
// cases; apply decides whether the loader then stamps it on the volume.
void DlgInteraction::ApplyTrimShape(int mode, int x0, int y0, int x1, int y1, bool invert, bool apply) {
  VolumeDataSet& d = dlg_.loader.data;
  if (d.voxelCount == 0 || !d.lassoImage) return;
  FillTrimShape(d.lassoImage.get(), static_cast<int>(d.mipSize), mode, x0, y0, x1, y1, invert);
  // Alt draws the shape only: nothing is stamped.
  if (apply) dlg_.loader.ApplyTrim();
}

// ---- Wheel ----

bool DlgInteraction::WheelToScaleBar(ScreenPoint screen, int delta) {
  const platform::Point g = scaleBar.GripPoint();
  // Nine of the screen's device pixels, also where Qt scales the window.
  const double r = dlg_.PixelRatio();
  // The distance is scaled before it is compared: at a pixel ratio of 2 an offset of 4 counts as 8
  // and hits, while 5 counts as 10 and misses. A hidden bar never takes the wheel.
  if (std::abs(screen.x - g.x) * r <= 9 && std::abs(screen.y - g.y) * r <= 9 && scaleBar.IsWindowVisible())
    return scaleBar.OnWheel(flags_, delta);
  scaleBar.ForgetGrip();
  return false;
}

// The right and bottom edges are outside: with viewLeft 200 and a width of 800, x runs from 200 to
// 999. The point is in the dialog's client coordinates, and the rectangle is the one from the last
// SyncViewRect.
bool DlgInteraction::PointInView(ScreenPoint c) const {
  const ViewTransform& v = dlg_.view;
  return c.x >= v.viewLeft && c.y >= v.viewTop && c.x < v.viewLeft + v.viewWidth && c.y < v.viewTop + v.viewHeight;
}

// A step that would pass a limit is dropped, not shortened: from index 9 with a maximum of 10, a
// step of 3 leaves 9. StepZoom would go to 10.
void DlgInteraction::StepSpinSpeed(int s) {
  CNum& n = dlg_.turn_;
  const int index = n.index + s;
  if (index >= n.minIndex && index <= n.maxIndex) n.SetValue(index);
  n.Draw();
}

void DlgInteraction::StepSweepSlice(int s) {
  VolumeDataSet& d = dlg_.loader.data;
  TickState& t = dlg_.tick;
  // A step by hand stops the automatic movement, which would otherwise carry the slice on.
  t.sweepDirection = 0;
  // The first and last slices are left out: a depth of 100 allows 1 to 98. The lower bound is
  // applied last, so a volume of fewer than three slices yields 1.
  t.sweepSlice = std::max(1, std::min(static_cast<int>(d.depth) - 2, t.sweepSlice + s));
  const double depth = SliceToDepth(t.sweepSlice, d.surfaceWindow != 0, dlg_.Range());
  // The slab is only ever widened here, just enough to take in the new slice; a slice already
  // inside leaves both ends as they are.
  d.slabTopDepth = std::min(d.slabTopDepth, depth);
  d.slabBottomDepth = std::max(d.slabBottomDepth, depth);
  dlg_.slab_.SetValues(d.slabTopDepth, d.slabBottomDepth);
  dlg_.driver.RequestRender(true);
  dlg_.SetInfoText("Slice", "");
}

// Needs the lamp and the profile switch together. Zooming and moving have separate switches, both
// with a default of 1.
bool DlgInteraction::LinkBlocks(bool zoom) const {
  return dlg_.LampOn(1073) && LoadProfileInt("Option", zoom ? "LinkZoom" : "LinkMove", 1) != 0;
}

void DlgInteraction::StepZoom(int s) {
  CNum& z = dlg_.zoom_;
  const int index = std::clamp(z.index + s, z.minIndex, z.maxIndex);
  z.SetValue(index);
  z.Draw();
  // Read after SetValue, as the real value belongs to the new index. The marks multiply by the
  // zoom and DisplayScale divides by it, so anything not above zero is replaced by 1.
  dlg_.view.zoom = z.realValue > 0 ? z.realValue : 1.0;
  // No render follows a wheel zoom: a linked viewer learns of it only from this publication.
  dlg_.PublishViewLink();
  dlg_.BlitMipToView();
  dlg_.RedrawView();  // the drawing layer with it
}

// ---- The window ----

ScreenPoint DlgInteraction::WindowTopLeft() const {
  const platform::Rect r = dlg_.GetWindowRect();
  return ScreenPoint{r.left, r.top};
}

// The flags keep the size and the stacking order, so the zeros and the Top argument have no
// effect; only the position changes.
void DlgInteraction::MoveWindowTo(ScreenPoint p) {
  dlg_.SetWindowPos(platform::ZOrder::Top, p.x, p.y, 0, 0,
                    platform::kSwpNoSize | platform::kSwpNoZOrder | platform::kSwpNoActivate);
}

void DlgInteraction::HideFloatingWindows() {
  for (CLayer& l : dlg_.layers) l.ShowWindow(platform::kSwHide);
  for (platform::Window* w : std::initializer_list<platform::Window*>{&scaleBar, &colorBar, &diceCube, &annotationWindow})
    if (w->IsCreated()) w->ShowWindow(platform::kSwHide);
  if (CRibbon* r = dlg_.Ribbon()) r->ShowWindow(platform::kSwHide);
}

// Brings back what HideFloatingWindows hid, from the layers over the view to the ribbon. The
// render at the end is a full one, not an interactive one.
void DlgInteraction::ShowFloatingWindows() {
  for (CLayer& l : dlg_.layers) l.PlaceOver(dlg_.View());
  PlaceAnnotationOverlay();
  dlg_.RedrawView();
  PlaceOverlays();
  dlg_.ArrangeRibbon();
  dlg_.driver.RequestRender(false);
}

void DlgInteraction::CloseViewer() { dlg_.OnClose(); }

// ---- Drawing layer ----

bool DlgInteraction::Nd0Show() const { return dlg_.loader.view.nd0Show != 0; }
bool DlgInteraction::Nd1Show() const { return dlg_.loader.view.nd1Show != 0; }

// Gathers what the mark drawing needs. The view and the trim mask are handed over as pointers, so
// the result is for one drawing pass only. The width and height are copied, so SyncViewRect has to
// run before.
MarkContext DlgInteraction::Marks() const {
  const VolumeDataSet& d = dlg_.loader.data;
  MarkContext c;
  c.view = &dlg_.view;
  c.mipSize = static_cast<int>(d.mipSize);
  c.size = Volume();
  c.viewWidth = dlg_.view.viewWidth;
  c.viewHeight = dlg_.view.viewHeight;
  c.trimLabels = d.trimMask.get();
  c.trimShowLevel = dlg_.loader.trim.level;
  return c;
}

// Tells whether a rebuild would leave something on the layer. The conditions mirror
// RedrawDrawingLayer and DrawLayerContent; content added there has to be added here too, or frames
// will pass without redrawing it.
bool DlgInteraction::DrawingLayerHolds() const {
  TracingLink& tracing = dlg_.tracing();
  const int mode = TraceMode();
  if ((mode == 1 && !tracing.TracerHidden()) || (mode == 2 && !tracing.TrackerHidden())) return true;
  // An unfinished lasso or shape counts whatever the lamps say, as it is drawn independently of
  // them.
  if (!dlg_.loader.lasso.Points().empty() || shapeMode_ >= 0) return true;
  const auto& lists = dlg_.loader.points;
  return dlg_.LampOn(1070) && ((Nd0Show() && !lists[0].points.empty()) || (Nd1Show() && !lists[1].points.empty()));
}

// Rebuilds the layer from nothing: rectangle, wipe, marks, then the trim in progress. The guard
// makes a nested call return at once, since the steps below repaint other windows and could lead
// back here.
void DlgInteraction::RedrawDrawingLayer(int flag) {
  if (redrawingLayer_) return;
  redrawingLayer_ = true;
  SyncViewRect();
  ClearDrawingLayer();
  DrawLayerContent(flag);
  // A trim in progress is drawn over the marks, which stay in sight under it.
  if (!dlg_.loader.lasso.Points().empty()) DrawLassoOutline();
  if (shapeMode_ >= 0) PaintTrimShape();
  // Set from the actual content, because the wipe cleared it and the drawing may have raised it.
  // While it is true the next frame rebuilds the layer even if the content has gone in the
  // meantime, which removes the old ink.
  layerInked_ = DrawingLayerHolds();
  redrawingLayer_ = false;
}

// Draws one of three contents: the traces in mode 1, the track nodes in mode 2, else the points.
// The first two can add each other's marks, but both return before the points.
void DlgInteraction::DrawLayerContent(int flag) {
  TracingLink& tracing = dlg_.tracing();
  const int mode = TraceMode();
  if (mode == 1 && !tracing.TracerHidden()) {
    tracing.ShowTracerHideLamp();
    dlg_.RedrawOverlayLayers(0);
    tracing.DrawTraces();
    if (tracing.TracerShowsTrackNodes()) {
      tracing.PaintTrackNodes(0, 0, -1);
      tracing.DrawInputNodes();
    }
    return;
  }
  if (mode == 2 && !tracing.TrackerHidden()) {
    dlg_.RedrawOverlayLayers(0);
    tracing.PaintTrackNodes(0, 0, -1);
    tracing.DrawInputNodes();
    if (tracing.TrackerShowsTraces()) {
      tracing.DrawTraces();
      tracing.RedrawOverlay();
    }
    return;
  }
  // A nonzero flag forces the point lamp on; with 0 the lamp's own state decides.
  if (flag != 0) dlg_.SetLedState(1070, true);
  if (flag == 0 && !dlg_.LampOn(1070)) return;
  // A lit lamp with neither list shown would mean nothing, so it goes off, and the next test then
  // ends the drawing.
  if (!Nd0Show() && !Nd1Show()) SwitchPointLampOff();
  if (!dlg_.LampOn(1070) || !DataOpen()) return;
  BusyBits |= kBusyDrawingPoints;
  // The imported nodes go down as one picture the size of the view, so they come first and the
  // user's points end up on top.
  if (Nd1Show()) DrawImportedNodes();
  if (Nd0Show()) DrawUserPoints(-1);
  BusyBits &= ~kBusyDrawingPoints;
}

// A negative index draws the whole list, any other just that point: 4 gives the range from 4 up
// to, not including, 5. AddPointAtCursor calls this without a rebuild, so the layer's pending
// paint is flushed here as well, and layerInked_ is raised here.
void DlgInteraction::DrawUserPoints(int index) {
  if (!Nd0Show() || !DataOpen()) return;
  CLayer& layer = dlg_.layers[1];
  if (!layer.IsCreated()) return;
  layer.UpdateWindow();
  SyncViewRect();
  const MarkContext c = Marks();
  const std::vector<PointRecord>& points = dlg_.loader.points[0].points;
  layerInked_ = true;
  platform::DeviceContext dc(&layer);
  const auto& palette = OverlayPalette();
  const int first = index < 0 ? 0 : index, last = index < 0 ? static_cast<int>(points.size()) : index + 1;
  for (int i = first; i < last && i < static_cast<int>(points.size()); ++i) {
    const PointRecord& p = points[i];
    // The low four bits hold the size and the next four the colour: an attribute of 0x35 means
    // size 5 and colour 3. A point of size 0 is not drawn.
    const int s = p.attribute & 15, colour = (p.attribute >> 4) & 15;
    if (s == 0 || TrimmedAway(c, p)) continue;
    int sx, sy;
    if (!c.view->VoxelToScreen(p.x, p.y, p.z, c.mipSize, c.size, &sx, &sy)) continue;
    const int r = UserPointRadius(c.viewWidth, c.viewHeight, s);
    dc.SelectPen(platform::Pen::Solid(palette[colour].pen));
    dc.SelectBrush(platform::Brush::Solid(palette[colour].fill));
    dc.Ellipse(platform::Rect{sx - r, sy - r, sx + r, sy + r});
  }
}

// Paints the nodes into a pixel buffer and copies it to the layer in one go, rather than drawing
// each node by itself.
void DlgInteraction::DrawImportedNodes() {
  if (!Nd1Show() || !DataOpen()) return;
  CLayer& layer = dlg_.layers[1];
  if (!layer.IsCreated()) return;
  SyncViewRect();
  const MarkContext c = Marks();
  const VolumeDataSet& d = dlg_.loader.data;
  DepthColourInput depth;
  const int m = dlg_.config.colorMode;
  // The windows are stored as pairs, so mode 2 uses entries 4 and 5.
  depth.p = dlg_.config.colorWindows[2 * m];
  depth.q = dlg_.config.colorWindows[2 * m + 1];
  depth.reversed = dlg_.config.depthReverse != 0;
  depth.displayMode = m;
  depth.voxelSize = d.voxelSize;
  depth.depthTop = d.depthTop;
  const int choice = std::clamp(dlg_.colors.mapChoice, 0, 2);
  depth.colourMap = dlg_.colors.maps[choice].data();
  depth.saturation = dlg_.colors.mapSaturation[choice];
  const int colourIndex = std::clamp(dlg_.loader.view.node1Color, 0, 15);
  // The buffers outlive the call so that a redraw for each frame does not allocate them anew;
  // their old contents have no meaning.
  static thread_local std::vector<uint32_t> buffer, slices;
  // The depth colour of every slice, once a redraw.
  slices.resize(d.depth);
  // A palette pixel of 0 asks for colour by depth. For other colours the table is not filled and
  // may hold values from an earlier redraw.
  if (OverlayPalette()[colourIndex].pixel == 0)
    for (uint32_t z = 0; z < d.depth; ++z) slices[z] = NodeDepthColour(depth, static_cast<int>(z));
  // The callback limits z to the last slice. The comparison is unsigned, so a negative z turns
  // into a huge number and ends at the last slice too.
  DrawImportedNodeMarks(c, dlg_.loader.points[1].points, dlg_.loader.view.node1Size,
                        OverlayPalette()[colourIndex].pixel,
                        [&](int z) { return slices[std::min<size_t>(z, slices.size() - 1)]; }, buffer);
  if (c.viewWidth <= 0 || c.viewHeight <= 0) return;
  platform::DeviceContext dc(&layer);
  const platform::Rect all{0, 0, c.viewWidth, c.viewHeight};
  dc.StretchPixels32(all, buffer.data(), c.viewWidth, c.viewHeight, all, false);
}

// The list is saved while the lamp is still on. As the lamp is part of the condition, a second
// call in a row does not write the file again.
void DlgInteraction::SwitchPointLampOff() {
  // Not while a data set opens: the list may still be the last one's, under the new name.
  if (dlg_.LampOn(1070) && DataOpen() && !Loading()) dlg_.loader.SavePointFile();
  dlg_.SetLedState(1070, false);
  dlg_.loader.lamps[LoadLamp::kNode].on = false;
}

// Event 514 toggles the lamp and other events are ignored. Switching off saves the list through
// SwitchPointLampOff, switching on reads the files again.
void DlgInteraction::PointLampEvent(int event) {
  if (event != 514) return;
  const bool on = !dlg_.LampOn(1070);
  if (!on) {
    SwitchPointLampOff();
    ClearDrawingLayer();
  } else {
    dlg_.SetLedState(1070, true);
    dlg_.loader.lamps[LoadLamp::kNode].on = true;
    // The points and lamp 1071 exclude each other. A positive trace mode is negated, for example 2
    // to -2: DrawLayerContent then no longer matches it, yet the number is kept.
    if (dlg_.LampOn(1071)) {
      dlg_.SetLedState(1071, false);
      if (dlg_.config.traceMode > 0) dlg_.config.traceMode = -dlg_.config.traceMode;
      dlg_.RedrawOverlayLayers(0);
    }
    // With both lists hidden, DrawLayerContent would put the lamp out again at once, so both are
    // switched to shown.
    if (!Nd0Show() && !Nd1Show()) dlg_.loader.view.nd0Show = dlg_.loader.view.nd1Show = 1;
    if (DataOpen()) {
      dlg_.loader.LoadPointFile(0);
      dlg_.loader.LoadPointFile(1);
    }
    RedrawDrawingLayer(0);
  }
  RedrawRequests |= kRedrawToneMap;
}

// ---- Annotations ----

void DlgInteraction::PlaceAnnotationOverlay() {
  // Does nothing until the timer has ticked once. Afterwards it fits the window to the view, shows
  // it without activating it and leaves it blank, so the caller still has to draw the markers.
  if (TimerTick == 0 || !annotationWindow.IsCreated()) return;
  const platform::Rect r = ViewScreenRect();
  annotationWindow.SetWindowPos(platform::ZOrder::Top, r.left, r.top, r.Width(), r.Height(),
                                platform::kSwpNoActivate);
  annotationWindow.ShowWindow(platform::kSwShowNA);
  // The pending paint is carried out now, because if it came later it would wipe what is drawn on
  // the window directly.
  annotationWindow.UpdateWindow();
  platform::DeviceContext dc(&annotationWindow);
  dc.FillRect(annotationWindow.GetClientRect(), 0);
}

// Draws one marker and stores its screen position and text box in the record; OpenAnnotationBoxes
// tests clicks against that box. The window is not cleared here, so a marker that has moved needs
// RedrawAnnotations.
void DlgInteraction::DrawAnnotationMarker(int i) {
  if (i < 0 || static_cast<size_t>(i) >= annotations.records.size() || !annotationWindow.IsCreated()) return;
  AnnotationRecord& r = annotations.records[i];
  const VolumeSize size = Volume();
  if (r.x < 0 || r.y < 0 || r.z < 0 || r.x >= size.width || r.y >= size.height || r.z >= size.depth) return;
  const VolumeDataSet& d = dlg_.loader.data;
  if (dlg_.loader.trim.level != 0 && d.trimMask) {
    const size_t at = (static_cast<size_t>(r.z) * d.height + r.y) * d.width + r.x;
    // A voxel whose label is below the current level is trimmed away, and its marker with it: at
    // level 3 the labels 0 to 2 are hidden.
    if (d.trimMask[at] < dlg_.loader.trim.level) return;
  }
  SyncViewRect();
  annotationWindow.UpdateWindow();
  // The marker is drawn also off the view; the window clips it.
  const ViewTransform& v = dlg_.view;
  const int n = MipSize();
  // While a snapshot is in force the image on the screen belongs to that orientation, so the
  // marker uses it as well and stays on its voxel.
  const std::array<int, 3>& c = v.snapshotInForce ? v.snapshotPivot : v.pivot;
  const Matrix3& m = v.snapshotInForce ? v.snapshotMatrix : v.current;
  const float dx = static_cast<float>(r.x - c[0]), dy = static_cast<float>(r.y - c[1]), dz = static_cast<float>(r.z - c[2]);
  // Rotates the offset from the pivot and adds half the image size, which puts the pivot at the
  // centre. With no rotation, n 512 and a voxel 10 right of and 5 above the pivot, u is 266 and w
  // is 251; at zoom 1 in a view of 800 by 600 that is pixel (411, 294).
  const float u = dy * m[3] + dx * m[0] + (dz * m[6] + n * 0.5f), w = dy * m[4] + dx * m[1] + (dz * m[7] + n * 0.5f);
  const int vw = v.viewWidth, vh = v.viewHeight;
  const double s = std::min(vw, vh);
  if (s <= 0 || n <= 0) return;
  const double ax = vw > vh ? static_cast<double>(vw) / vh : 1.0, ay = vh > vw ? static_cast<double>(vh) / vw : 1.0;
  r.screenX = static_cast<int>(((u / n - 0.5) * v.zoom + ax / 2) * s);
  r.screenY = static_cast<int>(((w / n - 0.5) * v.zoom + ay / 2) * s);
  const bool grey = dlg_.config.colorMode <= 1;
  const platform::Color light = grey ? platform::Rgb(255, 200, 80) : platform::Rgb(255, 255, 255);
  const platform::Color dark = grey ? platform::Rgb(140, 100, 0) : platform::Rgb(108, 108, 108);
  const platform::Color text = grey ? platform::Rgb(255, 200, 100) : platform::Rgb(255, 255, 255);
  platform::DeviceContext dc(&annotationWindow);
  dc.SelectBrush(platform::Brush::Null());
  const int sx = r.screenX, sy = r.screenY;
  // Dark, light and dark rings lie directly around each other, so the marker stands out on bright
  // and on dark parts of the image.
  for (const auto& [radius, colour] : {std::pair{2, dark}, std::pair{4, light}, std::pair{6, dark}}) {
    dc.SelectPen(platform::Pen::Solid(colour, 2));
    dc.Ellipse(platform::Rect{sx - radius, sy - radius, sx + radius, sy + radius});
  }
  platform::Font font;
  CreateScaledFont(font, 20, 0, kFace, false);
  dc.SelectFont(font);
  // A space is measured in place of an empty text, so the box keeps a height and some width and
  // can still be clicked to enter one.
  const platform::Size e = dc.GetTextExtent(r.text.empty() ? " " : r.text);
  // The box lies to the upper right of the point: a text of 50 by 20 at (411, 294) gets 421 to 475
  // across and 274 to 294 down.
  const platform::Rect box{sx + 10, sy - e.cy, sx + 14 + e.cx, sy};
  dc.FillRect(box, platform::Rgb(60, 60, 60));
  r.left = box.left, r.top = box.top, r.right = box.right, r.bottom = box.bottom;
  dc.SetBkMode(platform::kOpaque);
  dc.SetBkColor(platform::Rgb(60, 60, 60));
  dc.SetTextColor(text);
  dc.DrawText(r.text, platform::Rect{box.left, box.top - 2, box.right, box.bottom - 2},
              platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
}

// The window is wiped before the data test, so while a data set is loading the old markers vanish
// and none are drawn.
void DlgInteraction::RedrawAnnotations() {
  if (!annotationWindow.IsCreated() || !annotationWindow.IsWindowVisible()) return;
  platform::DeviceContext dc(&annotationWindow);
  dc.FillRect(annotationWindow.GetClientRect(), 0);
  if (!DataOpen() || Loading()) return;
  for (size_t i = 0; i < annotations.records.size(); ++i) DrawAnnotationMarker(static_cast<int>(i));
}

void DlgInteraction::SetAnnotationLamp(bool on, bool enabled) {
  if (CLed* l = dlg_.Lamp(1072)) l->disabled = enabled ? 0 : 1;
  dlg_.SetLedState(1072, on);
}

// Removing the last record also puts the lamp out and disables it, as there is nothing left to
// show.
void DlgInteraction::DeleteNearestAnnotation(ScreenPoint p) {
  uint16_t u, v;
  if (annotations.records.empty() || !MipPixel(p, &u, &v)) return;
  const int found = FindNearestAnnotation(annotations, dlg_.view.current, dlg_.view.pivot, MipSize(), u, v, Volume());
  if (found < 0) return;
  RemoveAnnotation(annotations, found);
  RedrawRequests |= kRedrawToneMap;
  if (annotations.records.empty()) SetAnnotationLamp(false, false);
}

// Finds a starting voxel under the pointer, moves it to the brightest one nearby, grows a region
// from it and stores the diameter as a new annotation. Each failure returns before the record is
// added, so a failed pick changes neither the list nor the numbering.
void DlgInteraction::DiameterPick(ScreenPoint p) {
  VolumeDataSet& d = dlg_.loader.data;
  if (Loading() || !d.mipSource || !d.voxels) return;
  const ViewTransform& v = dlg_.view;
  const int n = MipSize();
  const VolumeSize size = Volume();
  uint16_t xyz[3];
  int start[3];
  const bool found = v.ScreenToVoxel(p, n, d.mipSource.get(), false, size, xyz);
  // Where no voxel is found under the point, the last position the mouse logic recorded serves as
  // the start, and the search for a brighter neighbour is skipped.
  for (int i = 0; i < 3; ++i) start[i] = found ? xyz[i] : static_cast<int>(mouse.state.location[i]);
  if (start[0] < 0 || start[1] < 0 || start[2] < 0 || start[0] >= size.width || start[1] >= size.height ||
      start[2] >= size.depth)
    return;
  // The reach is in screen pixels on each side: 3 searches a square of 7 by 7, and 0 switches the
  // search off.
  const int reach = std::clamp(LoadProfileInt("Tracer", "AutoReplacer", 3), 0, 5);
  if (reach > 0 && found) {
    int best = -1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        uint16_t u, w;
        // A neighbour off the image gives up the whole pick, not just that neighbour; so does one
        // whose source is (0, 0, 0) below.
        if (!v.ScreenToMipPixel(ScreenPoint{p.x + dx, p.y + dy}, n, &u, &w)) return;
        // Each image pixel has three entries, the x, y and z of the voxel it came from. With n
        // 512, pixel (10, 2) starts at entry 3 * (2 * 512 + 10) = 3102.
        const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(w) * n + u);
        if (s[0] == 0 && s[1] == 0 && s[2] == 0) return;
        const int value = d.voxels[(static_cast<size_t>(s[2]) * d.height + s[1]) * d.width + s[0]];
        // Only a strictly greater value wins, so among equals the first in scan order is kept.
        if (value > best) {
          best = value;
          for (int i = 0; i < 3; ++i) start[i] = s[i];
        }
      }
  }
  AnnotationRecord record;
  record.number = annotations.nextNumber;
  record.x = start[0], record.y = start[1], record.z = start[2];
  PickVolume volume{d.voxels.get(), size.width, size.height, size.depth, d.valueLevels[2]};
  pick.Load(volume, start[0], start[1], start[2]);
  const int cells = pick.GrowUntilSplit(std::clamp(LoadProfileInt("Option", "AnnLevel", 50), 20, 120));
  if (cells == 0) return;
  const double diameter =
      PickDiameter(cells, std::clamp(LoadProfileInt("Option", "AnnCalib", 0), -25, 25), d.voxelSize);
  record.text = DiameterLabel(diameter, record.number, LoadProfileInt("Option", "AnnIndex", 0) != 0);
  SetAnnotationLamp(true, true);
  // The marker is drawn straight onto the window, so the window has to be in place and visible
  // before that.
  if (!annotationWindow.IsWindowVisible()) {
    PlaceAnnotationOverlay();
    dlg_.RedrawView();
  }
  // The record is stored before it is drawn, because DrawAnnotationMarker takes an index and
  // writes the screen position and box into the stored record.
  annotations.records.push_back(record);
  DrawAnnotationMarker(static_cast<int>(annotations.records.size()) - 1);
  annotations.nextNumber += 1;
}

// Opens an edit box for each annotation whose text box contains the point. The loop goes on after
// a hit, so overlapping boxes open one after another.
void DlgInteraction::OpenAnnotationBoxes(int x, int y) {
  SyncViewRect();
  float fx, fy;
  if (!dlg_.LampOn(1072) || annotations.records.empty() || !dlg_.view.ScreenToViewFraction(ScreenPoint{x, y}, &fx, &fy))
    return;
  const int vx = x - dlg_.view.viewLeft, vy = y - dlg_.view.viewTop;
  // The least width grows with the display scaling: step 0 gives 150 pixels, step 2 gives 225.
  const int minimum = ((DpiStep + 4) * 150) / 4;
  for (size_t i = 0; i < annotations.records.size(); ++i) {
    AnnotationRecord& r = annotations.records[i];
    if (vx < r.left || vx >= r.right || vy < r.top || vy >= r.bottom) continue;
    const platform::Rect window = annotationWindow.GetWindowRect();
    CAnnBox box(&dlg_);
    box.text = r.text;
    box.box = platform::Rect{window.left + r.left, window.top + r.top,
                             window.left + std::max(r.right, r.left + minimum), window.top + r.bottom};
    box.fontHeight = 20;
    box.onEnter = [this] { dlg_.browser.filer().list.WarpCursorToSelection(); };
    // The box takes the mouse from the press that opened it, as a modal dialog that disables
    // its owner does; else its clicks would go on to the view.
    platform::Window::ReleaseCapture();
    if (box.DoModal() == platform::kIdOk) {
      // The record is looked up again by index, because messages run while the box is open and a
      // reference into a vector that grew meanwhile would dangle.
      annotations.records[i].text = box.text;
      RedrawAnnotations();
    }
    // The button's release went to the box, so the mouse logic would otherwise still think the
    // press is going on.
    mouse.ForgetPress();
    PumpMessages();
  }
}

// Event 517, or 514 with Shift, deletes all annotations after a question; a plain 514 shows or
// hides them. Deleting is possible only while the lamp is on, when the user can see what will go.
void DlgInteraction::AnnotationLampEvent(int event) {
  const bool shift = platform::IsKeyDown(platform::kVkShift);
  if ((event == 514 && shift) || event == 517) {
    if (!dlg_.LampOn(1072)) return;
    if (platform::MessageBox(&dlg_, LanguageJa ? "全ての注釈を消去しますか？" : "Do you delete all annotations?",
                             ProgramName, platform::kMbOkCancel) != platform::kIdOk)
      return;
    annotations.records.clear();
    annotations.nextNumber = 0;
    // With the list already empty this just wipes the window.
    RedrawAnnotations();
    dlg_.RedrawView();
    dlg_.SetLedState(1072, false);
    return;
  }
  if (event != 514) return;
  if (dlg_.LampOn(1072)) {
    HideAnnotations();
    return;
  }
  dlg_.SetLedState(1072, true);
  PlaceAnnotationOverlay();
  RedrawAnnotations();
  dlg_.RedrawView();
}

// Only the display goes; the records stay, so the lamp can bring them back.
void DlgInteraction::HideAnnotations() {
  dlg_.SetLedState(1072, false);
  if (annotationWindow.IsCreated()) annotationWindow.ShowWindow(platform::kSwHide);
  dlg_.RedrawView();
}

// Replaces the records with those of the data set now open. The window is wiped first in any case,
// so markers of the previous set do not stay in sight.
void DlgInteraction::LoadAnnotations() {
  const bool exists = LoadAnnFile(dlg_.loader.data.dataPath, annotations);
  if (annotationWindow.IsCreated()) {
    platform::DeviceContext dc(&annotationWindow);
    dc.FillRect(annotationWindow.GetClientRect(), 0);
  }
  if (!exists || annotations.records.empty()) {
    SetAnnotationLamp(false, false);
    if (annotationWindow.IsCreated()) annotationWindow.ShowWindow(platform::kSwHide);
    return;
  }
  if (CLed* l = dlg_.Lamp(1072)) {
    l->disabled = 0;
    // Sets the lamp to the state it already has, now that it is enabled; the user's earlier choice
    // to show or hide is kept.
    dlg_.SetLedState(1072, l->state != 0);
  }
  if (dlg_.LampOn(1072))
    PlaceAnnotationOverlay();
  else if (annotationWindow.IsCreated())
    annotationWindow.ShowWindow(platform::kSwHide);
}

bool DlgInteraction::SaveAnnotations() {
  if (SaveAnnFile(dlg_.loader.data.dataPath, annotations)) return true;
  // errno is copied at once, since building the path and the messages may overwrite it.
  const int error = errno;
  const std::string path = AnnFilePath(dlg_.loader.data.dataPath);
  dlg_.ShowMessage(WriteFailureMessage("注釈ファイルを保存できませんでした", path, error),
                   WriteFailureMessage("The annotation file could not be saved.", path, error));
  return false;
}

// ---- Overlays ----

void DlgInteraction::PlaceOverlays() {
  SyncViewRect();
  scaleBar.PlaceInView();
  colorBar.PlaceInView();
  diceCube.PlaceInView();
}

// Re-places only what is visible, because PlaceInView is also what shows an overlay; calling it
// for a hidden one would bring it back.
void DlgInteraction::FitOverlaysToView() {
  SyncViewRect();
  // The new placement wiped the drawing layer; its marks go where the new view puts them.
  if (layerInked_ || DrawingLayerHolds()) RedrawDrawingLayer(0);
  if (scaleBar.IsCreated() && scaleBar.IsWindowVisible()) scaleBar.PlaceInView();
  if (colorBar.IsCreated() && colorBar.IsWindowVisible()) colorBar.PlaceInView();
  if (diceCube.IsCreated() && diceCube.IsWindowVisible()) diceCube.PlaceInView();
  if (annotationWindow.IsCreated() && annotationWindow.IsWindowVisible()) {
    PlaceAnnotationOverlay();
    RedrawAnnotations();
  }
}

// Unlike FitOverlaysToView this places the bars and the cube whether or not they were visible; the
// annotations return only if their lamp is on and there are some.
void DlgInteraction::ShowViewOverlays() {
  PlaceOverlays();
  if (dlg_.LampOn(1072) && !annotations.records.empty()) {
    PlaceAnnotationOverlay();
    RedrawAnnotations();
  }
}

void DlgInteraction::ShowDiceCube() { diceCube.PlaceInView(); }
void DlgInteraction::RestoreScaleBar() { scaleBar.RestorePosition(); }

void DlgInteraction::ShowOrientationCube(bool show) {
  if (!diceCube.IsCreated()) return;
  if (show)
    diceCube.PlaceInView();
  else
    diceCube.ShowWindow(platform::kSwHide);
}

void DlgInteraction::AfterViewRedraw() {
  if (!DataOpen() || Loading()) return;
  // The marks, the traces and a trim in progress lie on the image: every frame takes them
  // along. An empty layer that was empty before costs nothing.
  if (layerInked_ || DrawingLayerHolds()) RedrawDrawingLayer(0);
  RedrawAnnotations();
  colorBar.DrawScale(0);
  diceCube.DrawCube();
  // The bar's length follows the display scale, its colours the grey mode.
  const double scale = DisplayScale();
  const int grey = ColorMode() == 1;
  // The scale bar is redrawn only when its scale or the grey mode has changed, while the colour
  // scale and the cube are drawn for each frame.
  if (scale != lastScale_ || grey != lastBarGrey_) {
    lastScale_ = scale;
    lastBarGrey_ = grey;
    scaleBar.DrawBar();
  }
}

// Takes the orientation of the frame actually on the screen, which can lag behind the view's
// current one. Markers drawn afterwards then fit the visible image.
void DlgInteraction::TakeDisplayedFrameView() {
  ViewTransform& v = dlg_.view;
  if (!v.snapshotInForce) return;
  const GpuRenderPath& path = dlg_.gpu.path();
  for (int i = 0; i < 9; ++i) v.snapshotMatrix[i] = path.displayedMatrix()[i];
  for (int i = 0; i < 3; ++i) v.snapshotPivot[i] = path.displayedPivot()[i];
}

// The slider is remembered before the popup opens, so RepeatSliderPopup can open the same one
// again. Id 1032 is the colour window; any other id opens the slab's popup.
bool DlgInteraction::OpenNumberPopup(int id) {
  rememberedSlider = id;
  int result;
  if (id == 1032) {
    CBarNum popup(dlg_.colorWindow_);
    result = popup.DoModal();
  } else {
    CBarNum popup(dlg_.slab_);
    result = popup.DoModal();
  }
  return result == platform::kIdOk;
}

// Both the rectangle and the pointer are in screen coordinates. A missing or hidden slider counts
// as not under the pointer.
bool DlgInteraction::PointerInSlider(int id) const {
  platform::Window* w = dlg_.GetDlgItem(static_cast<uint32_t>(id));
  return w && w->IsWindowVisible() && w->GetWindowRect().Contains(platform::GetCursorPos());
}

void DlgInteraction::RepeatSliderPopup() {
  // The pointer may have left for another window, whose moves the main window never sees.
  if (rememberedSlider != 0 && !PointerInSlider(rememberedSlider)) rememberedSlider = 0;
  // The popup is opened again by sending the slider's own number entry event, so it takes the same
  // path as a click.
  if (rememberedSlider != 0) dlg_.OnControlEvent(rememberedSlider, 520);
}

// Watches the pointer leaving the remembered slider, and returns false in every case so that the
// message is handled as usual.
bool DlgInteraction::SliderMessage(const platform::Message& message) {
  // A middle click on a slider is the slider's own (it asks for its number entry, 520).
  if (message.message == platform::kWmMouseMove && rememberedSlider != 0 && !PointerInSlider(rememberedSlider))
    rememberedSlider = 0;
  return false;
}

void DlgInteraction::SetCaptureOptions(ViewCaptureInput& in) const {
  in.includeFirstLayer = CaptureShowSwitch(0);
  in.includeBars = CaptureShowSwitch(1);
  in.includeCube = CaptureShowSwitch(2);
}

FloatingCaptureWindows DlgInteraction::CaptureWindows() {
  return FloatingCaptureWindows{&colorBar, &scaleBar, &diceCube};
}

// ---- OverlayHost ----

int DlgInteraction::TracingColorMode() const { return dlg_.tracingLink.ColorBarMode(); }

int DlgInteraction::ToolTipMode() const { return dlg_.prefs.toolTip; }

platform::Rect DlgInteraction::ViewScreenRect() const {
  platform::Window* v = const_cast<CDlg&>(dlg_).View();
  return v ? v->GetWindowRect() : platform::Rect{};
}

int DlgInteraction::ColorMode() const { return dlg_.config.colorMode; }

// The length one screen pixel stands for. With a voxel size of 0.5, an image of 512, zoom 2 and a
// shorter side of 640 it is 0.5 * 512 / (2 * 640) = 0.2. Without data or a view it is 0, which
// callers must take as no scale.
double DlgInteraction::DisplayScale() const {
  const VolumeDataSet& d = dlg_.loader.data;
  const platform::Rect r = ViewScreenRect();
  const int m = std::min(r.Width(), r.Height());
  if (d.voxelCount == 0 || m <= 0 || d.mipSize == 0) return 0;
  const double voxel = d.voxelSize > 0 ? d.voxelSize : 1.0;
  const double zoom = dlg_.view.zoom > 0 ? dlg_.view.zoom : 1.0;
  return voxel * d.mipSize / (zoom * m);
}

double DlgInteraction::VoxelSize() const { return dlg_.loader.data.voxelSize; }
// Looks at the low four request bits only; a higher bit alone does not count as a pending redraw.
bool DlgInteraction::RedrawPending() const { return (RedrawRequests & 0xF) != 0; }

bool DlgInteraction::ReverseFlag(int c) const {
  if (c == 1) return dlg_.config.grayReverse != 0;
  if (c == 2 || c == 3) return dlg_.config.depthReverse != 0;
  return dlg_.config.diffReverse != 0;
}

int DlgInteraction::ColorMapIndex() const { return dlg_.colors.mapChoice; }
const uint32_t* DlgInteraction::ColorMap() const {
  // The choice is limited to the three maps before it is used as an index, while ColorMapIndex
  // returns it as it is.
  return dlg_.colors.maps[std::clamp(dlg_.colors.mapChoice, 0, 2)].data();
}

void DlgInteraction::ColorWindow(int c, double* low, double* high) const {
  *low = dlg_.config.colorWindows[2 * c];
  *high = dlg_.config.colorWindows[2 * c + 1];
}

void DlgInteraction::ColorLimits(int c, double* low, double* high) const {
  *low = dlg_.config.colorLimits[2 * c];
  *high = dlg_.config.colorLimits[2 * c + 1];
}

// The window is stored for whichever mode is given, but the slider shows the current mode only and
// is updated just for that one.
void DlgInteraction::SetColorWindow(int c, double low, double high) {
  dlg_.config.colorWindows[2 * c] = low;
  dlg_.config.colorWindows[2 * c + 1] = high;
  if (c == dlg_.config.colorMode && dlg_.colorWindow_.IsCreated()) dlg_.colorWindow_.SetValues(low, high);
}

int DlgInteraction::BrightnessValue() const { return dlg_.bright_.index; }
double DlgInteraction::BrightnessReal() const { return dlg_.bright_.realValue; }
void DlgInteraction::SetBrightnessValue(int value) {
  CNum& b = dlg_.bright_;
  b.SetValue(std::clamp(value, b.minIndex, b.maxIndex));
  b.Draw();
}

int64_t DlgInteraction::NowMs() const { return static_cast<int64_t>(platform::MonotonicMilliseconds()); }

// A start time set on this object goes before the command link's; 0 means that none was set.
int64_t DlgInteraction::SeqCommandStart() const {
  return seqCommandStart != 0 ? seqCommandStart : int64_t(dlg_.commandLink.seqCommandStart);
}

// The start time is cleared last, so a callback can still read it through SeqCommandStart.
void DlgInteraction::FinishSeqCommand() {
  if (finishSeqCommand)
    finishSeqCommand();
  else
    dlg_.commandLink.FinishSeqCommand();
  seqCommandStart = 0;
}

void DlgInteraction::SleepMs(int ms) { platform::Sleep(static_cast<unsigned>(ms)); }
void DlgInteraction::Pump() { PumpMessages(); }

// ---- The main dialog's handlers ----

void CDlg::OnLButtonDown(unsigned f, platform::Point p) { interaction.Mouse(f).OnLButtonDown(At(p)); }
void CDlg::OnLButtonUp(unsigned f, platform::Point p) { interaction.Mouse(f).OnLButtonUp(At(p)); }
void CDlg::OnMouseMove(unsigned f, platform::Point p) {
  interaction.rememberedSlider = 0;  // the pointer is over the view, off every slider
  interaction.pickedValue = -1;       // the value line shows the cursor's voxel again
  interaction.Mouse(f).OnMouseMove(At(p));
}
void CDlg::OnLButtonDblClk(unsigned f, platform::Point p) { interaction.Mouse(f).OnLButtonDblClk(At(p)); }
void CDlg::OnRButtonDown(unsigned f, platform::Point p) { interaction.Mouse(f).OnRButtonDown(At(p)); }
void CDlg::OnRButtonUp(unsigned f, platform::Point p) { interaction.Mouse(f).OnRButtonUp(At(p)); }
void CDlg::OnMButtonDown(unsigned f, platform::Point p) { interaction.Mouse(f).OnMButtonDown(At(p)); }
void CDlg::OnMButtonUp(unsigned f, platform::Point p) { interaction.Mouse(f).OnMButtonUp(At(p)); }
void CDlg::OnMButtonDblClk(unsigned f, platform::Point p) { interaction.Mouse(f).OnMButtonDblClk(At(p)); }
bool CDlg::OnMouseWheel(unsigned f, int delta, platform::Point screen) {
  // Wheel messages carry a screen point, unlike the other mouse messages. It is passed in both
  // forms: client coordinates for the view and screen coordinates for the scale bar's grip.
  interaction.Mouse(f).OnMouseWheel(delta, At(ScreenToClient(screen)), At(screen));
  return true;
}

void CDlg::LoadAnnotations() { interaction.LoadAnnotations(); }
bool CDlg::SaveAnnotations() { return interaction.SaveAnnotations(); }
void CDlg::ShowOrientationCube(bool show) { interaction.ShowOrientationCube(show); }
void CDlg::ForgetPointedVoxel() { interaction.ForgetPointedVoxel(); }
void CDlg::PlaceOverlaysAfterViewSettings() {
  // Before the first timer tick the overlays are left alone, as in PlaceAnnotationOverlay.
  if (TimerTick > 0) interaction.PlaceOverlays();
}

}  // namespace volmira
