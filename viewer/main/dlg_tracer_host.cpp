#include "viewer/main/dlg_tracer_host.h"

#include "controls/window_placement.h"
#include "platform/message_box.h"
#include "viewer/main/dlg.h"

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
  // The trim lamp and its ribbon twin show the new level; the next tick renders it.
  dlg_.SetLedState(1043, dlg_.loader.trim.lampOn);
  RedrawRequests |= kRedrawRender;
}

void DlgTracerHost::ShowMessage(const std::string& text) { dlg_.ShowMessage(text, text); }

bool DlgTracerHost::AskYesNo(const std::string& text) {
  return platform::MessageBox(&dlg_, text, "volmira", platform::kMbYesNo) == platform::kIdYes;
}

// ---- CDlg's side of the panel ----

void CDlg::InstallTracer() {
  tracerPanel = std::make_unique<CTrc>(tracerHost, this);
  tracingLink.SetTracer(tracerPanel.get());
  SetLinks(&LoadHost::browser(), &records(), &mask(), &tracingLink, &options(), &gpu.link());
}

void CDlg::CreateTracerPanel() {
  tracerPanel->Create(this);
  RestoreWindowPlacement(tracerPanel.get(), "Trc", "500 500");
  if (config.traceMode == 1) tracerPanel->ShowPanel(true);
}

void CDlg::TraceLampEvent(int event) { tracingLink.OnTraceLamp(event); }

}  // namespace volmira
