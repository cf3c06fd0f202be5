// COpt: the viewer's floating options panel. It holds the image settings that the renderer
// and the tone mapping read (brightness step, contrast, tone curve and gamma, smoothing,
// colour map with a saturation per map, the reference axis) and hosts the groups of controls
// that live in files of their own (`OptionsGroup`). The main dialog is reached through
// `OptionsHost`; the command link and the loader reach the panel through `OptionsPanelLink`.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/tooltip.h"
#include "viewer/settings/options_group.h"
#include "viewer/settings/options_host.h"
#include "viewer/settings/panel_tips.h"

struct ViewSettings;

namespace volmira {

class COpt : public platform::Dialog {
 public:
  COpt(OptionsHost& host, platform::Window* owner);
  ~COpt() override;

  // Template dialog units to panel pixels, across and down.
  static int DuX(int units);
  static int DuY(int units);

  // A group made elsewhere, placed with its frame's top-left at (x, y) dialog units. Groups
  // added before the panel's window exists are created with it, later ones at once.
  void AddGroup(OptionsGroup& group, int x, int y);

  void SaveSettings();
  void SetCaptions();
  void SetToolTips();
  // Registers or updates one tooltip: the detailed text (with `third` on a line below) in
  // tooltip mode 2, else the short one.
  void AddToolTip(int id, const std::string& shortText, const std::string& detail,
                  const std::string& third);
  void AddToolTips(std::span<const PanelTip> tips);
  std::string ToolTipText(int id);
  // Shows or hides the panel with the main window's lamp following it.
  void ShowPanel(bool show);
  // The control's event (514 left release, 517 right release, 520 middle release).
  void OnWidgetNotify(int id, int event);
  // `COpt::ResetImageFunctions`: contrast, gamma, curve, smoothing and colour map back to
  // their defaults (the brightness step stays); no redraw is asked.
  void ResetImageFunctions();

  // The command link's settings, shown as a click would show them; no redraw is asked.
  void SetBrightnessStep(int step);
  void SetContrast(double value);
  void SetGamma(bool gammaCurve, double value);
  void SelectColorMap(int map);
  void SetSaturation(int value);
  // The wl and ww labels ("%d"); a width below 0 leaves its label.
  void ShowWindowFields(int centre, int width);

  // The numeric entry popup of one of the panel's sliders; false when it was cancelled.
  bool OpenNumberPopup(CBar& bar);
  // The data set's view settings: shown at its open, taken back before they are written.
  void ApplyViewSettings(const ViewSettings& s);
  void TakeViewSettings(ViewSettings& s) const;
  // The loader's lamp board: the groups follow the lamps that are theirs.
  void LampChanged(LoadLamp lamp, const LampState& state);

  // --- The settings the rest of the viewer reads ---
  int brightnessStep = 0;               // [Option] MagBright, -2..2
  double Contrast() const { return contrastBar.value; }
  bool GammaCurve() const { return gammaLamp.state != 0; }
  double Gamma() const { return gammaBar.value; }
  int smoothMode = 0;                   // [Option] Smooth, 0..2
  int colorMap = 0;                     // [Option] ColorMap, 0..2
  std::array<int, 3> mapSaturation{};   // -4..4 per colour map
  int rotBase = 0;                      // [Option] RotBase, 0..3
  int segThreshold = 0;                 // set by the segment information panel
  // The user map's file was opened for editing: the next left release on "User" rereads it.
  bool userColorMapEdited = false;

  // The controls, by their numbers.
  CLed closeButton;                     // 2999
  std::array<CLed, 5> brightnessLamps;  // 2010..2014
  CBar contrastBar;                     // 2020
  CSta wlLabel, wwLabel;                // 2021, 2022: written by the tone mapping
  CLed gammaLamp, logLamp;              // 2102, 2101
  CBar gammaBar;                        // 2103
  std::array<CLed, 3> qualityLamps;     // 2111..2113
  std::array<CLed, 3> colorMapLamps;    // 2121..2123
  CBar saturationBar;                   // 2104
  std::array<CLed, 4> orientationLamps; // 2131, 2132, 2133, 2135
  CBar* popupTarget = nullptr;          // the slider whose number popup opened last

  OptionsHost& host() { return host_; }
  // The lamp of a control number of this panel's own groups; null for another number.
  CLed* Lamp(int id);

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
  struct HostedGroup {
    OptionsGroup* group;
    int x, y;  // dialog units
  };
  void CreateGroup(const HostedGroup& g);
  void RequestToneMap();
  void NoteChange();
  void StoreOwnKeys();
  void SetBar(CBar& bar, double value);
  void SetCurve(bool gammaCurve);
  bool OwnEvent(int id, int event);

  OptionsHost& host_;
  PanelDrag drag_;
  std::vector<HostedGroup> groups_;
  std::vector<std::pair<int, std::unique_ptr<CSta>>> labels_;  // titles and plain labels
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
};

}  // namespace volmira
