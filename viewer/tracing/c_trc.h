// CTrc: the tracer panel. Its lamps start and stop the tracing of the current trace, add and
// delete traces, save the trace file and turn the marked traces into trimming; the state and
// the operations live in `Tracer` (tracer.h). The main dialog's tracing link forwards the
// loader's, the drawing layer's and the command link's calls to it, and its trace lamp shows
// it as one of the two tracing panels.
#pragma once

#include "controls/c_led.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "viewer/tracing/tracer.h"
#include "viewer/tracing/tracing_panel.h"

namespace volmira {

class CTrc : public platform::Dialog, public TracingPanel {
 public:
  CTrc(TracerHost& host, platform::Window* owner);

  Tracer tracer;
  void ShowPanel(bool show);
  void OnViewClick(int x, int y);
  void StepTracing() { tracer.StepTracing(); }
  void OnWidgetNotify(int id, int event);

  // TracingPanel
  void Show(bool show) override { ShowPanel(show); }
  bool IsShown() const override { return IsCreated() && IsWindowVisible(); }
  platform::Rect Place() const override { return GetWindowRect(); }
  void MoveTo(int x, int y) override;
  void ConfirmSave() override { tracer.ConfirmSaveTraces(""); }
  void Reload() override { LoadTraces(0); }

  // What the tracing link forwards.
  void ClearTraceList() { tracer.ClearTraceList(); }
  void LoadTraces(int backup) { tracer.LoadTraces(backup != 0); }
  void SetDemo(bool on) { demo = on; }
  void SetSaveLamp(bool on) { tracer.saveLamp = on; }
  // Sizes of -1 stay; others are limited to 1..16.
  void SetSizes(int fixedNode, int traceNode, int traceLine);
  bool StartTracing(bool all);
  void AddTrace(int colorIndex);
  bool AddTracerNode(uint16_t x, uint16_t y, uint16_t z);
  void EndNodeInput();
  void ConvertTracesToTrim(int trace) { tracer.ConvertTracesToTrim(trace); }
  void RedrawTraceOverlays();
  void SetHideLamp(bool on);
  void SelectTrace(int index);
  void DeleteTrace() { tracer.DeleteCurrentTrace(); }
  void DrawTraces();
  void RedrawOverlay();
  bool Hidden() const { return tracer.hideLamp; }
  void ShowHideLamp();
  bool ShowsTrackNodes() const { return autoTraceLamp; }
  void DeleteNearestInputNode(int x, int y);

  bool demo = false;
  bool autoTraceLamp = false;  // the tracker's result is drawn too

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnLButtonDown(unsigned, platform::Point) override { PanelBeginDrag(*this, drag_); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  TracerHost& host_;
  PanelDrag drag_;
  CLed add_, delete_, clear_, start_, save_, output_, exec_;
};

}  // namespace volmira
