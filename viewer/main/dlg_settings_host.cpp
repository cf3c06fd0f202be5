// The options and preferences panels on the main window: made with it, shown by lamps 1004
// and 1005, their values taken over by the renderer, saved at the close.
#include "viewer/main/dlg_settings_host.h"

#include <algorithm>

#include "controls/shell_program.h"
#include "controls/window_placement.h"
#include "platform/process.h"
#include "viewer/main/dlg.h"

namespace volmira {

int DlgOptionsHost::ToolTipMode() const { return dlg_.prefs.toolTip; }
bool DlgOptionsHost::DataOpen() const { return dlg_.DataOpen(); }
void DlgOptionsHost::RequestRedraw(uint32_t bits) { RedrawRequests |= bits; }
void DlgOptionsHost::OptionsChanged() { dlg_.TakeOptionValues(); }
void DlgOptionsHost::SetOptionsLamp(bool on) { dlg_.SetLedState(1004, on); }
void DlgOptionsHost::ApplyViewPreset(int flip, int direction) {
  dlg_.view.ApplyViewPreset(flip, direction, dlg_.baseRotation);
  dlg_.SyncCenterLed();
}
void DlgOptionsHost::RebuildColorMaps() {
  dlg_.Do(TickWork::BuildColorMaps, 0, 0);
  dlg_.interaction.colorBar.DrawScale(1);
}
std::string DlgOptionsHost::DataFolder() const { return volmira::DataFolder; }
void DlgOptionsHost::OpenInTextEditor(const std::string& path) {
  // Quoted, so that a folder with blanks stays one argument.
  const std::string& editor = volmira::TextEditorPath;
  if (editor.empty() || !RunShellProgram(editor, "\"" + path + "\"")) platform::OpenWithDesktop(path);
}
void DlgOptionsHost::ShowHelp() { dlg_.OnHelpInfo(); }

// ---- CDlg ----

void CDlg::InstallSettingsPanels() {
  settingsPanels = std::make_unique<SettingsPanels>(optionsHost, optionsLink_, this);
  SetLinks(&LoadHost::browser(), &records(), &mask(), &tracing(), &settingsPanels->link, &gpu.link());
}

void CDlg::CreateSettingsPanels() {
  COpt& options = settingsPanels->options;
  options.Create(this);
  RestoreWindowPlacement(&options, "Opt", "600 200");
  if (LampOn(1004)) options.ShowWindow(platform::kSwShowNA);
  TakeOptionValues();
}

void CDlg::SaveSettingsPanels() {
  if (!settingsPanels) return;
  COpt& options = settingsPanels->options;
  if (options.IsCreated()) SaveWindowPlacement(&options, "Opt");
  options.SaveSettings();
}

void CDlg::SettingsLampEvent(int id, int event) {
  if (event != 514 || !settingsPanels) return;
  const bool on = !LampOn(id);
  SetLedState(id, on);
  if (id == 1004) settingsPanels->options.ShowWindow(on ? platform::kSwShow : platform::kSwHide);
}

void CDlg::TakeOptionValues() {
  if (!settingsPanels) return;
  const COpt& o = settingsPanels->options;
  ViewSettings& v = loader.view;
  v.magBright = o.brightnessStep;
  v.contrast = o.Contrast();
  v.gammaCurve = o.GammaCurve();
  v.gamma = o.Gamma();
  optionsLink_.smooth = o.smoothMode;
  colors.mapChoice = std::clamp(o.colorMap, 0, 2);
  colors.mapSaturation = o.mapSaturation;
  baseRotation = std::clamp(o.rotBase, 0, 3);
  view.preset = ViewPresetTable[baseRotation];
}

}  // namespace volmira
