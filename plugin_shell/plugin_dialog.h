// PluginDialog: what every plug-in's main dialog (its CDlg) does alike. The dialog is
// frameless: a title row with the label "<name>  <version>" (item 1002), the lamps "×"
// (1000) and "-" (1001), dragged by its background; its window title is "<name>", by which
// the viewer finds a running plug-in. Escape and Enter do nothing; closing (×, Alt+F4, the
// viewer's "close", the desktop's request) saves the settings once.
//
// The timer (1000 ms, or the program's period) skips its ticks while BusyFlag is set; the
// first tick loads the data path; every tick polls the viewer link. A program derives from
// PluginDialog, fills PluginFrame with its own values and overrides the hooks below; the
// shell calls LoadData inside a BusyScope, so a data load that pumps is never re-entered.
#pragma once

#include <string>
#include <vector>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "plugin_shell/viewer_link.h"

namespace volmira::plugin {

// One control of a program's dialog template, placed by its corner and size.
inline platform::DialogControl TemplateItem(uint32_t id, int x, int y, int w, int h) {
  platform::DialogControl c;
  c.id = id;
  c.rect = platform::Rect{x, y, x + w, y + h};
  return c;
}

// The dialog units of the plug-ins' templates given in them: a quarter of the average
// character width and an eighth of the line height of their 9-point face, 1.75 and 2 pixels at
// 96 dpi. A template is given at 96 dpi; PluginDialog scales it by the screen's step.
inline int UnitsAcross(int units) { return units * 7 / 4; }
inline int UnitsDown(int units) { return units * 2; }
inline platform::Rect UnitRect(int x, int y, int w, int h) {
  return platform::Rect{UnitsAcross(x), UnitsDown(y), UnitsAcross(x) + UnitsAcross(w), UnitsDown(y) + UnitsDown(h)};
}
inline platform::DialogControl UnitItem(uint32_t id, int x, int y, int w, int h,
                                        platform::ControlKind kind = platform::ControlKind::Static) {
  platform::DialogControl c;
  c.id = id;
  c.kind = kind;
  c.rect = UnitRect(x, y, w, h);
  return c;
}

// A caption of the template, its text set later by the program: it narrows to its place, as
// the desktop's fonts are wider than those the templates were drawn for.
inline void SetupCaption(CSta& caption) {
  caption.Setup(-1, "");
  caption.fitWidthPercent = 44;
}

// What a plug-in says of a data path handed to it that names no file, in the run's language.
std::string MissingDataText();

// What a right-button release (or Shift with a left one) on the close lamp does.
enum class CloseLampRight {
  Nothing,
  LeaveLink,       // the title is emptied and the link stops polling
  ToggleLanguage,  // Japanese and English swap and the captions are set again
};
// When the first tick brings the dialog to the front.
enum class FirstTickFront { Always, WithLoad, Never };

struct PluginFrame {
  double version = 0;  // shown in the title label as "%.2f"
  unsigned timerMs = 1000;
  int titleFontHeight = 16;  // the first shell font; the second is 14
  int thirdFontHeight = 13;
  int thirdFontWidthPercent = 0;
  bool savesDataPath = true;
  bool savesLanguage = false;
  CloseLampRight closeLampRight = CloseLampRight::Nothing;
  bool shiftCtrlCommands = false;  // Shift or Ctrl at a background click send commands
  bool polls = true;
  FieldCutting cutting = FieldCutting::KeepEmpty;
  FirstTickFront firstTickFront = FirstTickFront::Always;
  bool syncCloseLamp = false;  // the close lamp's notification is sent, not posted
  bool altCloseDeletesSettings = false;  // Alt held at the close lamp: back to the defaults
  std::string placementDefault = "100 100";
  // The template's group frames (client pixels), drawn on the background.
  std::vector<platform::Rect> groupFrames;
  // The viewer's button of this plug-in: written once, when the settings file is new.
  std::string captionJ;
  std::string captionE;
  int captionC = 8;
};

inline constexpr uint32_t kCloseLampId = 1000;
inline constexpr uint32_t kMinimiseLampId = 1001;
inline constexpr uint32_t kTitleLabelId = 1002;
inline constexpr uint32_t kPluginTimerId = 1;

class PluginDialog : public platform::Dialog {
 public:
  // Registers the captions when the settings file does not exist yet, then reads the command
  // line (CommandLine). The template gets the title row's three items unless it has them.
  PluginDialog(platform::DialogTemplate dialogTemplate, PluginFrame frame);

  // [config] Language (default 1), then any exact "LanguageJa=0" / "LanguageJa=1" line of
  // the viewer's settings two folders up (the last one wins).
  void LoadLanguageSetting();
  bool SendViewerCommand(const std::string& commandText) { return link.SendViewerCommand(commandText); }
  const PluginFrame& frame() const { return frame_; }
  bool leftLink() const { return leftLink_; }

  std::string viewerId;
  std::string dataPath;
  ViewerLink link;
  CSta titleLabel;
  CLed closeLamp;
  CLed minimiseLamp;
  platform::Font titleFont;
  platform::Font bodyFont;
  platform::Font thirdFont;

 protected:
  // The program's parts.
  virtual void BindProgramControls() {}
  virtual void InitProgram() {}
  virtual void LoadData() {}        // the data set at dataPath (called inside a BusyScope)
  virtual void OnProgramTick() {}   // each tick that is not skipped, before the poll
  virtual void SaveProgramSettings() {}
  virtual void OnProgramNotify(platform::Window* /*control*/, platform::LParam /*code*/) {}
  // The controls that act during a run (START as stop, STOP).
  virtual bool PassesWhileBusy(platform::Window* /*control*/) const { return false; }
  virtual void SetCaptions() {}
  virtual void OnLeaveLink();       // greys the label LinkTitle names
  // The label that turns grey when the dialog leaves the viewer link: the head line, unless
  // the program has a title of its own.
  virtual CSta& LinkTitle() { return titleLabel; }
  virtual void OnProgramDropFiles(const std::vector<std::string>& /*paths*/) {}

  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnClose() override;
  void OnOK() override {}
  void OnCancel() override { OnClose(); }
  void OnTimer(uint32_t id) override;
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnDropFiles(const std::vector<std::string>& paths, platform::Point point) override;
  bool OnHelpInfo() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;
  bool PreTranslateMessage(platform::Message& message) override;

 private:
  void RunLoad();
  void LeaveLink();
  void FitTitleLabel();
  PluginFrame frame_;
  bool closing_ = false;
  bool leftLink_ = false;
  PanelDrag drag_;
  platform::Point pressPoint_{-1, -1};
};

}  // namespace volmira::plugin
