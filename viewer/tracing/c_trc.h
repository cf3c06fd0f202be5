// CTrc: the tracer panel. Its lamps start and stop the tracing of the current trace, add and
// delete traces, save the trace file and turn the marked traces into trimming; the state and
// the operations live in `Tracer` (tracer.h). It is also the tracer as the loader and the
// command link see it (`TracingLink`).
#pragma once

#include "controls/c_led.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "viewer/data/load_host.h"
#include "viewer/tracing/tracer.h"

namespace volmira {

class CTrc : public platform::Dialog, public TracingLink {
 public:
  CTrc(TracerHost& host, platform::Window* owner);

  Tracer tracer;
  void ShowPanel(bool show);
  void OnViewClick(int x, int y);
  void StepTracing() { tracer.StepTracing(); }
  void OnWidgetNotify(int id, int event);

  // TracingLink
  void ClearTraceList() override { tracer.ClearTraceList(); }
  void LoadTraces(int backup) override { tracer.LoadTraces(backup != 0); }
  bool StartTracing(bool all) override;
  void AddTrace(int colorIndex) override;
  bool AddTracerNode(uint16_t x, uint16_t y, uint16_t z) override;
  void ConvertTracesToTrim(int trace) override { tracer.ConvertTracesToTrim(trace); }
  void SelectTrace(int index) override;
  void DeleteTrace() override { tracer.DeleteCurrentTrace(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnLButtonDown(unsigned, platform::Point) override { PanelBeginDrag(*this, drag_); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  PanelDrag drag_;
  CLed add_, delete_, clear_, start_, save_, output_, exec_;
};

}  // namespace volmira
