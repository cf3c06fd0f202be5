/*
 * Answers the region tracker's requests out of the main dialog's state, mostly by forwarding to
 * the loader, view, layers or tracing link. Nothing is cached here, so an answer follows a new
 * data set or a turned view at once. The stop flag, busy bits and redraw requests are globals
 * shared with the rest of the viewer. The CDlg functions at the end give the panel its life:
 * InstallTracker must come before CreateTrackerPanel, and CloseTracker saves what the panel leaves
 * behind.
 */
#include "viewer/main/dlg_tracker_host.h"

#include "controls/window_placement.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_tracer_host.h"

namespace volmira {

VolumeDataSet& DlgTrackerHost::Volume() { return dlg_.loader.data; }
TrimSteps& DlgTrackerHost::Trim() { return dlg_.loader.trim; }
LoadReporter& DlgTrackerHost::Reporter() { return dlg_; }
// The qualifier is needed: inside the class the bare name means this method, not the global flag.
bool DlgTrackerHost::StopRequested() { return volmira::StopRequested != 0; }
void DlgTrackerHost::SetStop(bool on) { volmira::StopRequested = on ? 1 : 0; }
void DlgTrackerHost::SleepMs(int ms) { platform::Sleep(unsigned(ms)); }
int DlgTrackerHost::Workers() const { return std::max(1, WorkerCount); }
bool DlgTrackerHost::Opening() { return dlg_.Loading(); }
bool DlgTrackerHost::SeqCommandRunning() { return dlg_.commandLink.SequencerBusy(); }

bool DlgTrackerHost::AskYesNo(const std::string& japanese, const std::string& english) {
  return dlg_.AskYesNo(japanese, english);
}

void DlgTrackerHost::SetRunning(bool on) {
  // Only the tracking bit changes, so other work marked busy stays marked.
  if (on)
    BusyBits |= kBusyTracking;
  else
    BusyBits &= ~kBusyTracking;
}

bool DlgTrackerHost::ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) {
  return dlg_.view.ScreenToMipPixel(ScreenPoint{x, y}, static_cast<int>(dlg_.loader.data.mipSize), u, v);
}

bool DlgTrackerHost::VoxelToScreen(int x, int y, int z, int* sx, int* sy) {
  const VolumeDataSet& d = dlg_.loader.data;
  return dlg_.view.VoxelToScreen(x, y, z, static_cast<int>(d.mipSize),
                                 VolumeSize{int(d.width), int(d.height), int(d.depth)}, sx, sy);
}

bool DlgTrackerHost::VoxelToMipPixel(int x, int y, int z, int* u, int* v) {
  const VolumeDataSet& d = dlg_.loader.data;
  // A negative coordinate turns into a huge unsigned value, so one comparison per axis rejects
  // both ends.
  if (uint32_t(x) >= d.width || uint32_t(y) >= d.height || uint32_t(z) >= d.depth) return false;
  const Matrix3& m = dlg_.view.current;
  const std::array<int, 3>& c = dlg_.view.pivot;
  // Rotation is about the pivot, which lands in the middle of the picture: with mipSize 512 the
  // pivot voxel gives (256, 256).
  const float dx = float(x - c[0]), dy = float(y - c[1]), dz = float(z - c[2]), half = float(d.mipSize) / 2;
  const float ru = m[0] * dx + m[3] * dy + m[6] * dz + half, rv = m[1] * dx + m[4] * dy + m[7] * dz + half;
  // Tested before the cast, which would truncate -0.5 to a valid-looking 0; the negated form also
  // rejects NaN. On false, u and v stay unwritten.
  if (!(ru >= 0 && rv >= 0 && ru < float(d.mipSize) && rv < float(d.mipSize))) return false;
  *u = int(ru), *v = int(rv);
  return true;
}

int DlgTrackerHost::ViewWidth() { return dlg_.view.viewWidth; }
int DlgTrackerHost::ViewHeight() { return dlg_.view.viewHeight; }
int DlgTrackerHost::PickRadius() { return dlg_.tracerPanel->tracer.params.autoReplacer; }

uint32_t* DlgTrackerHost::PixelLayer() {
  CLayer& l = dlg_.layers[2];
  return l.PixelStore(ViewWidth(), ViewHeight());
}

void DlgTrackerHost::ShowPixelLayer() {
  CLayer& l = dlg_.layers[2];
  // PixelLayer is asked again with the present view size, before the pixels are read at that size
  // below.
  if (!l.IsCreated() || !PixelLayer()) return;
  const int w = ViewWidth(), h = ViewHeight();
  platform::DeviceContext dc(&l);
  dc.StretchPixels32(platform::Rect{0, 0, w, h}, l.pixels.data(), w, h, platform::Rect{0, 0, w, h}, false);
}

platform::Window* DlgTrackerHost::DrawingLayer() {
  CLayer& l = dlg_.layers[1];
  return l.IsCreated() ? &l : nullptr;
}

void DlgTrackerHost::RedrawOverlayLayers(int mode) { dlg_.RedrawOverlayLayers(mode); }
void DlgTrackerHost::DrawTraces() { dlg_.tracing().DrawTraces(); }

uint32_t DlgTrackerHost::ModeColor(int mode, const PointRecord& n) {
  return TrackColorOfVoxel(dlg_, mode, n.x, n.y, n.z, true);
}

void DlgTrackerHost::TrimChanged() {
  dlg_.loader.TrimLabelsReplaced();
  RedrawRequests |= kRedrawRender;
}

void DlgTrackerHost::SetPickedValue(double value) { dlg_.interaction.ShowPickedValue(value); }
int DlgTrackerHost::NodeColorMode() const { return dlg_.tracingLink.NodeColorMode(); }
void DlgTrackerHost::SetNodeColorMode(int mode) { dlg_.tracingLink.SetNodeColorMode(mode); }
void DlgTrackerHost::SwitchToTracer() { dlg_.TraceLampEvent(517); }

void DlgTrackerHost::PanelClosed() {
  // The negative mode remembers the kind of panel: the lamp's next left click negates -2 to 2 and
  // brings the tracker back.
  dlg_.config.traceMode = -2;
  dlg_.SetLedState(1071, false);
}

bool DlgTrackerHost::TrackerActive() { return dlg_.config.traceMode == 2 && dlg_.LampOn(1071); }

// Sets mode, lamp and panels directly instead of through OnTraceLamp, so ConfirmSave is not called
// from here. Switching off leaves the tracer panel as it is.
void DlgTrackerHost::ActivateFromSettings(bool on) {
  dlg_.config.traceMode = on ? 2 : -2;
  if (CLed* lamp = dlg_.Lamp(1071)) lamp->SetColorScheme(7, 0);
  dlg_.SetLedState(1071, on);
  if (on) dlg_.tracerPanel->ShowPanel(false);
  dlg_.trackerPanel->ShowPanel(on);
  if (on) dlg_.trackerPanel->LoadTracks();
}

std::vector<std::string> DlgViewPanels::FormatTrackerLines() { return dlg_.trackerPanel->FormatSettingsLines(); }

void DlgViewPanels::ApplyTrackerLine(const std::string& /*line*/, const std::vector<std::string>& tokens) {
  dlg_.trackerPanel->ApplySettingsLine(tokens);
}

// ---- CDlg's side of the panel ----

void CDlg::InstallTracker() {
  trackerPanel = std::make_unique<CTrk>(trackerHost, this);
  // The dialog owns the panel; the link holds a bare pointer that is valid only as long as
  // trackerPanel keeps this object.
  tracingLink.SetTracker(trackerPanel.get());
}

void CDlg::CreateTrackerPanel() {
  trackerPanel->Create(this);
  RestoreWindowPlacement(trackerPanel.get(), "Trk", "500 500");
  // A saved mode of -2 means the tracker was closed, so it stays hidden until the lamp is clicked.
  if (config.traceMode == 2 && ShowsFloatingPanels()) trackerPanel->ShowPanel(true);
}

void CDlg::CloseTracker() {
  if (!trackerPanel) return;
  // The word passed in names the close in the question shown to the user.
  trackerPanel->ConfirmSaveTracks("終了");
  trackerPanel->SaveSettings();
  SaveWindowPlacement(trackerPanel.get(), "Trk");
}

}  // namespace volmira
