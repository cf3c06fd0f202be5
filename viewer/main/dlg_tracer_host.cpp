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
  SetLinks(&LoadHost::browser(), &records(), &mask(), tracerPanel.get(), &options(), &gpu.link());
}

void CDlg::CreateTracerPanel() {
  tracerPanel->Create(this);
  RestoreWindowPlacement(tracerPanel.get(), "Trc", "500 500");
  if (config.traceMode == 1) tracerPanel->ShowPanel(true);
}

void CDlg::TraceLampEvent(int event) {
  if (event == 514) {  // left click: the tracer
    const bool on = !(LampOn(1071) && config.traceMode == 1);
    config.traceMode = on ? 1 : -1;
    SetLedState(1071, on);
    tracerPanel->ShowPanel(on);
  }
  // Right release (517): the tracker's half of the switch goes here.
}

}  // namespace volmira
