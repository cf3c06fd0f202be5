/*
 * Carries calls both ways between the tracer panel and the dialog that owns it. The host methods
 * keep nothing but a reference to the dialog and read its loader, view and layers at each call, so
 * Volume() and Trim() hand out the live objects, not copies. For pixel drawing, PixelLayer gives
 * out the buffer of layer 2 at the view's current size and ShowPixelLayer later paints that same
 * buffer. On the dialog's side InstallTracer has to run first, because CreateTracerPanel and
 * SaveTracerPanel use tracerPanel without testing it.
 */
#include "viewer/main/dlg_tracer_host.h"

#include "controls/window_placement.h"
#include "platform/message_box.h"
#include "viewer/main/dlg.h"

#include <algorithm>

#include "platform/device_context.h"
#include "platform/clock.h"

namespace volmira {

VolumeDataSet& DlgTracerHost::Volume() { return dlg_.loader.data; }
TrimSteps& DlgTracerHost::Trim() { return dlg_.loader.trim; }

bool DlgTracerHost::ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) {
  return dlg_.view.ScreenToMipPixel(ScreenPoint{x, y}, static_cast<int>(dlg_.loader.data.mipSize), u, v);
}

bool DlgTracerHost::VoxelToScreen(int x, int y, int z, int* sx, int* sy) {
  const VolumeDataSet& d = dlg_.loader.data;
  return dlg_.view.VoxelToScreen(x, y, z, static_cast<int>(d.mipSize), VolumeSize{int(d.width), int(d.height), int(d.depth)}, sx, sy);
}

void DlgTracerHost::RedrawOverlays() { dlg_.tracerPanel->RedrawOverlay(); }
void DlgTracerHost::ClearOverlays() { dlg_.RedrawOverlayLayers(0); }

void DlgTracerHost::PaintTrackerNodes() {
  dlg_.tracing().PaintTrackNodes(0, 0, -1);
  dlg_.tracing().DrawInputNodes();
}

bool DlgTracerHost::Opening() { return dlg_.Loading(); }

void DlgTracerHost::TrimChanged() {
  // As after any trim: the lamps follow the steps; the next tick renders them.
  dlg_.loader.TrimLabelsReplaced();
  // Or-ed in, so that requests already pending are kept.
  RedrawRequests |= kRedrawRender;
}

void DlgTracerHost::ShowMessage(const std::string& japanese, const std::string& english) {
  dlg_.ShowMessage(japanese, english);
}

bool DlgTracerHost::AskYesNo(const std::string& text) {
  return platform::MessageBox(&dlg_, text, "volmira", platform::kMbYesNo) == platform::kIdYes;
}

bool DlgTracerHost::AskOkCancel(const std::string& text) {
  // The second button is the default, so Enter alone cancels; any result but OK counts as a
  // refusal.
  return platform::MessageBox(&dlg_, text, "volmira", platform::kMbOkCancel | platform::kMbDefButton2) == platform::kIdOk;
}

// One set bit in either the global mask or the loader's own is enough to report busy.
bool DlgTracerHost::Busy() { return (BusyBits | dlg_.loader.busyBits) != 0; }
bool DlgTracerHost::SeqCommandRunning() { return dlg_.commandLink.SequencerBusy(); }
void DlgTracerHost::FinishSeqCommand() { dlg_.FinishSeqCommand(); }
platform::Window* DlgTracerHost::DrawingLayer() { return &dlg_.layers[1]; }

uint32_t* DlgTracerHost::PixelLayer(int* width, int* height) {
  CLayer& layer = dlg_.layers[2];
  *width = dlg_.view.viewWidth;
  *height = dlg_.view.viewHeight;
  // Both outputs are read back here, so they must be filled before this call and neither pointer
  // may be null.
  return layer.PixelStore(*width, *height);
}

void DlgTracerHost::ShowPixelLayer() {
  CLayer& layer = dlg_.layers[2];
  const int w = dlg_.view.viewWidth, h = dlg_.view.viewHeight;
  // The buffer must match the view as it is now: one of 400 x 300 (120000 pixels) is not painted
  // once the view is 500 x 300 (150000). Widening w first keeps the product out of int arithmetic.
  if (!layer.IsCreated() || w <= 0 || h <= 0 || layer.pixels.size() != size_t(w) * h) return;
  platform::DeviceContext dc(&layer);
  const platform::Rect all{0, 0, w, h};
  dc.StretchPixels32(all, layer.pixels.data(), w, h, all, false);
}

uint32_t TrackColorOfVoxel(CDlg& dlg, int mode, int x, int y, int z, bool pixelOrder) {
  const VolumeDataSet& d = dlg.loader.data;
  // Voxels outside the volume get 0 before any array is indexed with them.
  if (x < 0 || y < 0 || z < 0 || uint32_t(x) >= d.width || uint32_t(y) >= d.height || uint32_t(z) >= d.depth)
    return 0;
  const uint64_t column = uint64_t(y) * d.width + uint64_t(x);
  if (mode == 1) {
    // Slices, less the surface's when depths are measured from the skin; the colour map
    // takes a tenth of them (it scales by ten voxel sizes to millimetres).
    double depth = z;
    // With z = 50 and the surface at 12 the depth is 38 and 3.8 goes to the colour map; a voxel
    // above the surface gives a negative depth.
    if (d.surfaceWindow != 0 && d.surfaceMap) depth -= d.surfaceMap[column];
    return dlg.colors.DepthToColor(depth * 0.1, pixelOrder);
  }
  // Percent becomes a fraction, 20 to 0.20; without difference data the fraction is 0.
  double r = d.diffPercent ? d.diffPercent[uint64_t(z) * d.sliceSize + column] * 0.01 : 0.0;
  // The gain scales the ratio to the baseline, not the difference itself: 0.20 with a gain of 1.1
  // becomes 1.2 * 1.1 - 1 = 0.32, and even 0 becomes 0.10.
  if (!dlg.options().LaserLamp()) r = (r + 1) * d.diffGainRatio - 1;
  const bool saturation = dlg.difMode != 0;
  if (saturation) r = dlg.DiffToSaturation(r);
  return dlg.colors.ValueToColor(r * 100, pixelOrder, saturation);
}

uint32_t DlgTracerHost::NodeColor(int mode, int x, int y, int z) {
  return TrackColorOfVoxel(dlg_, mode, x, y, z, false);
}

void DlgTracerHost::Pause(int ms) {
  // Zero and negative waits return at once; cast to unsigned, -1 would be a wait of weeks.
  if (ms > 0) platform::Sleep(static_cast<unsigned>(ms));
}

int DlgTracerHost::ToolTipMode() const { return dlg_.prefs.toolTip; }
void DlgTracerHost::SetPickedValue(double value) { dlg_.interaction.ShowPickedValue(value); }
int DlgTracerHost::NodeColorMode() const { return dlg_.tracingLink.NodeColorMode(); }
void DlgTracerHost::SetNodeColorMode(int mode) { dlg_.tracingLink.SetNodeColorMode(mode); }
void DlgTracerHost::OpenInEditor(const std::string& path) { dlg_.optionsHost.OpenInTextEditor(path); }
void DlgTracerHost::TraceLamp(int event) { dlg_.tracingLink.OnTraceLamp(event); }

// ---- The tracer's lines of the view settings ----

std::vector<std::string> DlgViewPanels::FormatTracerLines() {
  // Until InstallTracer has made the panel, the base class answers for these lines.
  if (!dlg_.tracerPanel) return ViewSettingsPanels::FormatTracerLines();
  return dlg_.tracerPanel->FormatSettingsLines();
}
void DlgViewPanels::ApplyTracerLine(const std::string& line, const std::vector<std::string>& tokens) {
  if (!dlg_.tracerPanel) return ViewSettingsPanels::ApplyTracerLine(line, tokens);
  dlg_.tracerPanel->ApplySettingsLine(tokens);
}
void DlgViewPanels::HideTracingPanels() { dlg_.tracingLink.HidePanels(); }

// ---- CDlg's side of the panel ----

void CDlg::InstallTracer() {
  tracerPanel = std::make_unique<CTrc>(tracerHost, this);
  // The link gets a plain pointer; tracerPanel remains the owner.
  tracingLink.SetTracer(tracerPanel.get());
  SetLinks(&LoadHost::browser(), &records(), &mask(), &tracingLink, &options(), &gpu.link());
}

void CDlg::CreateTracerPanel() {
  // "TrcDisp" opens or closes the panel as the trace lamp does, from the data set's settings.
  tracerPanel->panelOpen = [this] { return LampOn(1071) && config.traceMode == 1; };
  tracerPanel->openFromSettings = [this](bool open) {
    // Only a change acts: opening in mode 1 does nothing, and closing in mode 2 leaves that mode
    // alone.
    if (open && config.traceMode != 1) {
      config.traceMode = 1;
      SetLedState(1070, false);
      if (CLed* lamp = Lamp(1071)) lamp->SetColorScheme(6, 0);
      SetLedState(1071, true);
      tracerPanel->ShowPanel(true);
      tracerPanel->LoadTraces(0);
    } else if (!open && config.traceMode == 1) {
      config.traceMode = -1;
      tracerPanel->ClearTraceList();
    }
  };
  tracerPanel->Create(this);
  RestoreWindowPlacement(tracerPanel.get(), "Trc", "800 500");
  // The mode may already be 1 when the window is created, so the panel is then shown without a
  // lamp click.
  if (config.traceMode == 1 && ShowsFloatingPanels()) tracerPanel->ShowPanel(true);
}

void CDlg::TraceLampEvent(int event) { tracingLink.OnTraceLamp(event); }

void CDlg::ConfirmSaveTracing(const std::string& action) { tracingLink.ConfirmSaveResults(action); }

void CDlg::SaveTracerPanel() {
  // Asked before the window test, so the question does not depend on the panel's window existing;
  // placement and settings are saved only if it does.
  ConfirmSaveTracing("終了");
  if (!tracerPanel->IsCreated()) return;
  SaveWindowPlacement(tracerPanel.get(), "Trc");
  tracerPanel->SaveSettings();
}

}  // namespace volmira
