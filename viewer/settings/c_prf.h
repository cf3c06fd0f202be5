// CPrf: the viewer's floating preferences panel: language, CPU or GPU rendering, the CPU's
// low-resolution threshold, tooltips, the data browser's list options, the indicator sizes,
// the automatic rotation's swing, the vessel-size measurement, the trimming frame, the about
// box, and the five buttons of the plug-in launcher. Readers elsewhere in the viewer take
// most of these values from the settings file, so each change is written through at once.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/tooltip.h"
#include "viewer/settings/plugin_list.h"
#include "viewer/settings/preferences_host.h"

namespace volmira {

class CPrf : public platform::Dialog {
 public:
  CPrf(PreferencesHost& host, platform::Window* owner);
  ~CPrf() override;

  void SaveSettings();
  void SetCaptions();
  void SetToolTips();
  std::string ToolTipText(int id);
  void ShowPanel(bool show);
  void OnWidgetNotify(int id, int event);
  // Shows five entries from `firstPlugIn` on; an index inside the list becomes `firstPlugIn`.
  void ShowPlugInPage(int page);
  // The render-time labels filled again from the host.
  void RefreshTimingLabels();
  // What the render driver writes into label 0 (time), 1 (GPU) or 2 (CPU): the text colour
  // and a new text, or with an empty text the label's own again, so that it repaints.
  void ShowTimingLabel(int label, const std::string& text, uint32_t color);
  // The viewer fell back to the CPU by itself (no room on the device).
  void ShowCpuChosen();
  CLed* Lamp(int id);

  int useGpu = 0;
  int toolTipMode = 2;  // [Prf] ToolTip
  int trimMode = 0;     // [Option] TrimMode
  int devToolsShown = 0;
  double LoResoTimeMs() const;
  std::vector<PlugInEntry> plugIns;
  int firstPlugIn = 0;

  CLed closeButton, english, japanese, cpu, gpu;
  std::array<CLed, 3> tipLamps, trimLamps;
  std::array<CLed, kPlugInButtons> plugInButtons;
  CLed previousPage, nextPage;
  CLed addedLamp, lrLamp;  // the inverses of "name" (FlsSort) and "U/D" (RotDirection1)
  CNum loResoTime;
  std::array<CSta, 3> timingLabels;  // 4030, 4031, 4032
  CSta about;

  // The developer lamp "-10db": the copy queue exports a zvol's float voxels at a tenth.
  bool TenthOfZvolValues() const { return devLamps_[9].state != 0; }
  // The other developer switches as their readers take them: "RotMat" (the information
  // panel's matrix rows), "TextRg" (text boxes shown), "No Fill" (no despeckling of the
  // projection), "0" "1" "2" (the view axis the renderer is forced to).
  DeveloperSwitches Developer() const;
  // The marks under "0" "1" "2": the view axis the render computed.
  void ShowViewAxis(int axis);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  bool PreTranslateMessage(platform::Message& message) override;
  void OnPaint() override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  void OnRButtonDblClk(unsigned, platform::Point) override { ShowPanel(false); }
  bool OnHelpInfo() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  struct Bound;  // a control stored under a key of the settings file
  void Flip(CLed& lamp);
  void ShowDeveloperSwitches();
  void LaunchPlugIn(int button);
  void PaintButton(int button, const PlugInEntry& e);
  bool BoundEvent(int id, int event);

  PreferencesHost& host_;
  PanelDrag drag_;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::array<CLed, 10> devLamps_;  // 4502 4503 4507 4508..4510 4512..4514 4515
  std::vector<std::pair<int, std::unique_ptr<CSta>>> labels_;
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
  int lastFontSize_ = 0, lastNameWidth_ = 0;
};

}  // namespace volmira
