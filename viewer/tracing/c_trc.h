// CTrc: the tracer panel. Its seven sliders steer the search, four preset lamps keep sets of
// them; its list holds the traces (trace_list.h), its lamps start and stop the tracing of the
// current trace or of all, add and delete traces, choose how they are drawn, save the trace
// file and turn the marked traces into trimming. The state and the operations live in
// `Tracer` (tracer.h), the drawing in trace_drawing.h. The main dialog's tracing link
// forwards the loader's, the drawing layer's and the command link's calls to it, and its
// trace lamp shows it as one of the two tracing panels.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_lcc.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/tooltip.h"
#include "viewer/tracing/trace_drawing.h"
#include "viewer/tracing/tracer.h"
#include "viewer/tracing/tracer_settings.h"
#include "viewer/tracing/tracing_panel.h"

namespace volmira {

class CTrc : public platform::Dialog, public TracingPanel {
 public:
  CTrc(TracerHost& host, platform::Window* owner);

  Tracer tracer;
  void ShowPanel(bool show);
  void OnViewClick(int x, int y);
  void StepTracing();
  void OnWidgetNotify(int id, int event);
  void RepaintList() { PaintList(); }
  // List events: 513 a row clicked, 515 the selected row clicked again, 516 a title.
  void OnTraceListClick(int event);
  // At the viewer's close: the [Tracer] and [Option] keys.
  void SaveSettings();
  // Every caption in the language of the moment (also after a switch in the preferences).
  void SetCaptions();

  // TracingPanel
  void Show(bool show) override { ShowPanel(show); }
  bool IsShown() const override { return IsCreated() && IsWindowVisible(); }
  platform::Rect Place() const override { return GetWindowRect(); }
  void MoveTo(int x, int y) override;
  void ConfirmSave() override { tracer.ConfirmSaveTraces(""); }
  void Reload() override;

  // What the tracing link forwards.
  // No traces left: the buttons that need one go dark, the list is repainted empty.
  void ClearTraceList();
  // The file read again: the list and the lamps show what it holds.
  void LoadTraces(int backup);
  void SetDemo(bool on) { demo = on; }
  void SetSaveLamp(bool on);
  // Sizes of -1 stay; others are limited to 1..16.
  void SetSizes(int fixedNode, int traceNode, int traceLine);
  bool StartTracing(bool all);
  void AddTrace(int colorIndex);
  bool AddTracerNode(uint16_t x, uint16_t y, uint16_t z);
  void EndNodeInput();
  void ConvertTracesToTrim(int trace);
  void RedrawTraceOverlays() { RedrawOverlay(); }
  void SetHideLamp(bool on);
  void SelectTrace(int index);
  void DeleteTrace();
  void DrawTraces();
  void RedrawOverlay();
  bool Hidden() const { return tracer.hideLamp; }
  void ShowHideLamp();
  void SetDiffCaption(bool saturation);
  bool ShowsTrackNodes() const { return autoTrace_.state != 0; }
  void DeleteNearestInputNode(int x, int y);

  // The view settings' "TrcDisp" and "TrcProc" lines.
  std::vector<std::string> FormatSettingsLines();
  void ApplySettingsLine(const std::vector<std::string>& tokens);

  // Presets: 0 the built-in line, 1..3 stored under [Tracer] ParamPreset1..3, -1 none.
  void LoadPreset(int k);
  void SavePreset(int k);
  int paramPreset = 0;
  std::string loadedPresetLine;

  // The node colouring (0 by trace, 1 by depth, 2 by difference), kept by the host for the
  // tracer and the tracker alike; ShowColorMode lights the three lamps for it.
  int ColorMode() const { return host_.NodeColorMode(); }
  void ShowColorMode(int mode);
  bool demo = false;
  // The main dialog's side of "TrcDisp": whether the panel counts as open, and what opening
  // or closing it through the line does.
  std::function<bool()> panelOpen;
  std::function<void(bool)> openFromSettings;

  CLcc& listControl() { return list_; }
  CLed& colorModeLamp(int i) { return colorModes_[i]; }
  const platform::ToolTip& toolTip() const { return toolTip_; }
  // The slider whose numeric entry was opened last, while the pointer stays on it.
  const CBar* HoverSlider() const { return hoverControl_; }
  const CSta& directionCountLabel() const { return directionCount_; }
  bool PresetLampOn(int k) const { return presets_[k].state != 0; }

  static constexpr int kSliderIds[7] = {5101, 5102, 5104, 5105, 5106, 5107, 5120};

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  void OnRButtonDblClk(unsigned, platform::Point) override;
  // Escape never closes the panel; Shift or Ctrl over the slider whose number was last typed
  // opens its entry again.
  bool PreTranslateMessage(platform::Message& message) override;
  void OnPaint() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  void DrawCurrentTrace();
  void SetToolTips();
  void SetupTraceList();
  void PaintList();
  void UpdateTraceLamps(bool allowStart);
  void UpdateMarkLamps(int mode);
  void ShowStartIdle();
  void SyncLamps();
  void SlidersToParams();
  void ParamsToSliders();
  void CheckPreset();
  void ShowPresetLamps();
  void OnPresetLamp(int k);
  void OnStart(int event);
  void OnClear(int event);
  void OnDelete(int event);
  void OnColorMode(int mode);
  TraceCanvas Canvas(platform::DeviceContext* dc, uint32_t** pixels);

  TracerHost& host_;
  PanelDrag drag_;
  CBar sliders_[7];
  CSta directionCount_;
  CSta parameterLabels_[7];
  CSta captionLabels_[11];
  CLed presets_[4], savePreset_;
  CNum fixedNodeSize_, traceNodeSize_, traceLineSize_;
  CLed colorModes_[3], showId_, autoTrace_, input_, hide_;
  CNum rowChooser_, colorChooser_;
  CLed add_, delete_, clear_, start_, save_, output_, check_, exec_;
  CLcc list_;
  CNum trimLineWidth_, trimGrowLevel_;
  std::vector<std::string> growLevels_;
  bool diffIsSaturation_ = false;
  CBar* hoverControl_ = nullptr;
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
};

}  // namespace volmira
