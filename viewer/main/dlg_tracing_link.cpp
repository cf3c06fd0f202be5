#include "viewer/main/dlg_tracing_link.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/main/dlg.h"

namespace volmira {

void DlgTracingLink::ClearTraceLayer() { dlg_.RedrawOverlayLayers(0); }

void DlgTracingLink::SetHideLamp(int panel, bool on) {
  if (panel == 0) trc_->SetHideLamp(on);
  if (panel == 1 && trk_) trk_->SetHideLamp(on);
}

void DlgTracingLink::ConfirmSaveResults(const std::string& action) {
  trc_->tracer.ConfirmSaveTraces(action);
  // The tracker asks by itself, before another data set opens and at its close.
}

void DlgTracingLink::HidePanels() {
  int& mode = dlg_.config.traceMode;
  if (mode > 0) mode = -mode;
  dlg_.SetLedState(1071, false);
  trc_->Show(false);
  if (tracker_) tracker_->Show(false);
}

int DlgTracingLink::ColorBarMode() const {
  if (!dlg_.LampOn(1071)) return 0;
  if (nodeColorMode_ == 1) return dlg_.config.slabMode == 1 ? 3 : 2;
  if (nodeColorMode_ == 2) return dlg_.options().DifMode() != 0 ? 5 : 4;
  return 0;
}

void DlgTracingLink::SetNodeColorMode(int mode) {
  nodeColorMode_ = std::clamp(mode, 0, 2);
  if (trc_) trc_->ShowColorMode(nodeColorMode_);
  if (trk_) trk_->ShowColorMode(nodeColorMode_);
  dlg_.interaction.colorBar.DrawScale(1);
}

void DlgTracingLink::SetDiffCaptions(bool saturation) {
  if (trc_) trc_->SetDiffCaption(saturation);
}

void DlgTracingLink::OnTraceLamp(int event) {
  constexpr int kLeftUp = 514, kRightUp = 517;
  if (event != kLeftUp && event != kRightUp) return;
  TracingPanel* tracer = trc_;
  int& mode = dlg_.config.traceMode;
  if (mode == 0) mode = -1;  // a mode of 0 names no panel: the tracer's, closed
  const int was = mode;
  // The new mode first: the timer steps a trace only in the tracer's mode, so no trace goes on
  // stepping while the question below waits for its answer.
  mode = event == kLeftUp ? -was : 3 - std::abs(was);
  // The panel that closes or gives way offers to save, and the other takes its place.
  if (was == 1) tracer->ConfirmSave();
  if (was == 2 && tracker_) tracker_->ConfirmSave();
  if (tracker_ && was == 1) tracker_->MoveTo(tracer->Place().left, tracer->Place().top);
  if (tracker_ && was == 2) tracer->MoveTo(tracker_->Place().left, tracker_->Place().top);
  if (mode > 0) dlg_.interaction.SwitchPointLampOff();
  if (CLed* lamp = dlg_.Lamp(1071)) lamp->SetColorScheme(std::abs(mode) == 2 ? 7 : 6, 0);
  dlg_.SetLedState(1071, mode > 0);
  dlg_.RedrawOverlayLayers(0);
  RedrawRequests |= kRedrawRender;
  if (tracker_) tracker_->Show(mode == 2);
  tracer->Show(mode == 1);
  if (mode == 1) tracer->Reload();
  if (mode == 2 && tracker_) tracker_->Reload();
}

}  // namespace volmira
