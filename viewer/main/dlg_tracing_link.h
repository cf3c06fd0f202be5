// The main dialog's side of the tracing subsystem: the one `TracingLink` that the loader, the
// drawing layer and the command link's "tracing" and "tracking" verbs reach, forwarding each
// call to the tracer panel (CTrc) or the region tracker panel, and the trace lamp's switch
// between the two panels.
#pragma once

#include "viewer/data/load_host.h"
#include "viewer/tracing/c_trc.h"
#include "viewer/tracing/c_trk.h"
#include "viewer/tracing/tracing_panel.h"

namespace volmira {

class CDlg;

class DlgTracingLink : public TracingLink {
 public:
  explicit DlgTracingLink(CDlg& dlg) : dlg_(dlg) {}
  void SetTracer(CTrc* tracer) { trc_ = tracer; }
  void SetTrackerPanel(TracingPanel* tracker) { tracker_ = tracker; }

  // Lamp 1071: a left click (514) shows or hides the current kind of panel, a right release
  // (517) switches between the tracer and the tracker.
  void OnTraceLamp(int event);
  // Before the data set's results go (another data set, the close): each panel offers to save.
  void ConfirmSaveResults(const std::string& action);
  // Both panels hidden and the trace lamp dark (the view settings' reset).
  void HidePanels();
  // While the trace lamp is lit, the colour bar shows the ramp of the shown panel's
  // colouring: depth 2 (3 below the surface), difference 4 (5 with the options' DifMode);
  // 0 leaves the main mode.
  int ColorBarMode() const;
  // The difference colouring lamps read "S-fac" in the saturation mode, else "Diff".
  void SetDiffCaptions(bool saturation);
  // The one node colouring of tracer and tracker (0 own colour, 1 depth, 2 difference): both
  // panels' lamps show it and the colour bar redraws its ramp.
  int NodeColorMode() const { return nodeColorMode_; }
  void SetNodeColorMode(int mode);

  // --- Tracer ---
  void ClearTraceList() override { trc_->ClearTraceList(); }
  void LoadTraces(int backup) override { trc_->LoadTraces(backup); }
  void SetTracerDemo(bool on) override { trc_->SetDemo(on); }
  void SetTracerSave(bool on) override { trc_->SetSaveLamp(on); }
  void SetTracerSizes(int fixedNode, int traceNode, int traceLine) override { trc_->SetSizes(fixedNode, traceNode, traceLine); }
  bool StartTracing(bool all) override { return trc_->StartTracing(all); }
  void AddTrace(int colorIndex) override { trc_->AddTrace(colorIndex); }
  bool AddTracerNode(uint16_t x, uint16_t y, uint16_t z) override { return trc_->AddTracerNode(x, y, z); }
  void EndNodeInput() override { trc_->EndNodeInput(); }
  void ConvertTracesToTrim(int trace) override { trc_->ConvertTracesToTrim(trace); }
  void ClearTraceLayer() override;
  void RedrawTraceOverlays() override { trc_->RedrawTraceOverlays(); }
  void SetHideLamp(int panel, bool on) override;
  void SelectTrace(int index) override { trc_->SelectTrace(index); }
  void DeleteTrace() override { trc_->DeleteTrace(); }
  void DrawTraces() override { trc_->DrawTraces(); }
  void RedrawOverlay() override { trc_->RedrawOverlay(); }
  bool TracerHidden() const override { return trc_->Hidden(); }
  void ShowTracerHideLamp() override { trc_->ShowHideLamp(); }
  bool TracerShowsTrackNodes() const override { return trc_->ShowsTrackNodes(); }
  void DeleteNearestTraceNode(int x, int y) override { trc_->DeleteNearestInputNode(x, y); }

  // --- tracker ---
  void SetTracker(CTrk* tracker) { trk_ = tracker, tracker_ = tracker; }
  void LoadTracks() override { trk_->LoadTracks(); }
  void ForgetTracks() override {
    if (trk_) trk_->ForgetTracks();
  }
  void StartTrackerDemo() override { trk_->OnWidgetNotify(CTrk::kInit, 514); }
  void SetTrackerSave(bool on) override { trk_->SetSaveLamp(on); }
  void SetTrackerSizes(int node, int line) override { trk_->SetSizes(node, line); }
  void StartTracking() override { trk_->StartTracking(); }
  void AddTrackerNode(uint16_t x, uint16_t y, uint16_t z) override { trk_->AddInputNode(x, y, z); }
  void ConvertRegionToTrim() override { trk_->ConvertRegionToTrim(); }
  void RedrawTrackOverlay() override { trk_->RedrawOverlay(); }
  void PaintTrackNodes(int first, int last, int color) override { trk_->PaintTrackNodes(first, last, color); }
  void DrawInputNodes() override { trk_->DrawInputNodes(); }
  bool TrackerHidden() const override { return trk_->Hidden(); }
  bool TrackerShowsTraces() const override { return trk_->ShowsTraces(); }
  void DeleteNearestTrackNode(int x, int y) override { trk_->DeleteNearestInputNode(x, y); }
  CTrk* trk_ = nullptr;

 private:
  CDlg& dlg_;
  CTrc* trc_ = nullptr;
  TracingPanel* tracker_ = nullptr;
  int nodeColorMode_ = 0;
};

}  // namespace volmira
