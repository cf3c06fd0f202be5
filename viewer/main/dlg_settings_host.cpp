// The options and preferences panels on the main window: made with it, shown by lamps 1004
// and 1005, their values taken over by the renderer, saved at the close.
#include "viewer/main/dlg_settings_host.h"

#include <algorithm>
#include <ctime>

#include "controls/profile_access.h"
#include "controls/shell_program.h"
#include "controls/window_placement.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "viewer/main/dlg.h"

namespace volmira {

int DlgOptionsHost::ToolTipMode() const { return dlg_.prefs.toolTip; }
bool DlgOptionsHost::DataOpen() const { return dlg_.DataOpen(); }
// Requests gather as bits: OR adds these to the ones still waiting, where a plain assignment would
// drop them.
void DlgOptionsHost::RequestRedraw(uint32_t bits) { RedrawRequests |= bits; }
// The panel's values are copied over by TakeOptionValues, which asks for no redraw itself; that
// goes separately through RequestRedraw.
void DlgOptionsHost::OptionsChanged() { dlg_.TakeOptionValues(); }
void DlgOptionsHost::SetOptionsLamp(bool on) { dlg_.SetLedState(1004, on); }
void DlgOptionsHost::ApplyViewPreset(int flip, int direction) {
  // The preset is applied relative to baseRotation, which TakeOptionValues keeps within 0..3. The
  // centre lamp is brought in line afterwards, once the view has its new direction.
  dlg_.view.ApplyViewPreset(flip, direction, dlg_.baseRotation);
  dlg_.SyncCenterLed();
}
void DlgOptionsHost::RebuildColorMaps() {
  // The maps are built before the colour bar is drawn, so that its scale shows the new colours.
  dlg_.Do(TickWork::BuildColorMaps, 0, 0);
  dlg_.interaction.colorBar.DrawScale(1);
}
// The namespace must be spelled out: inside the class, plain DataFolder would name this method
// instead of the variable.
std::string DlgOptionsHost::DataFolder() const { return volmira::DataFolder; }
void DlgOptionsHost::OpenInTextEditor(const std::string& path) {
  const std::string& editor = volmira::TextEditorPath;
  // Calls the free function of the same name, which the method would otherwise hide. On failure
  // the user gets a message naming the editor and the path, in the current language.
  if (!volmira::OpenInTextEditor(editor, path))
    platform::MessageBox(&dlg_, TextEditorFailure(editor, path, volmira::LanguageJa != 0), ProgramName,
                         platform::kMbOk);
}
void DlgOptionsHost::ShowHelp() { dlg_.OnHelpInfo(); }

// ---- DlgNodeSegmentHost ----

ViewSettings& DlgNodeSegmentHost::Settings() { return dlg_.loader.view; }
VolumeDataSet& DlgNodeSegmentHost::Data() { return dlg_.loader.data; }
// List 1 gives the second point list and every other number the first, so an index such as 2 or -1
// cannot run past the array.
PointList& DlgNodeSegmentHost::Points(int list) { return dlg_.loader.points[list == 1 ? 1 : 0]; }
bool DlgNodeSegmentHost::AskOkCancel(const std::string& japanese, const std::string& english) {
  // Only OK counts as agreement; any other result of the box gives false.
  return platform::MessageBox(&dlg_, volmira::LanguageJa ? japanese : english, ProgramName,
                              platform::kMbOkCancel) == platform::kIdOk;
}
int64_t DlgNodeSegmentHost::Now() const { return int64_t(std::time(nullptr)); }
void DlgNodeSegmentHost::SwitchOnNodeLamp() { dlg_.SetLedState(1070, true); }
void DlgNodeSegmentHost::RedrawSlices() { dlg_.interaction.RedrawDrawingLayer(0); }
void DlgNodeSegmentHost::SavePointFile() {
  // Without an open data set the call does nothing.
  if (dlg_.DataOpen()) dlg_.loader.SavePointFile();
}
// Goes through the options host so that an editor that fails to start is reported in the same way.
void DlgNodeSegmentHost::OpenInTextEditor(const std::string& path) { dlg_.optionsHost.OpenInTextEditor(path); }
void DlgNodeSegmentHost::DeleteFile(const std::string& path) { platform::DeleteFile(path); }
int DlgNodeSegmentHost::TrimLevel() const { return dlg_.loader.trim.level; }
void DlgNodeSegmentHost::EndTrimming() {
  // The trimming state is held in three places that have to agree: the loader's trim level and
  // lamp flag, the dialog's lamp 1043, and the loader's kMaskTrim lamp. LampChanged comes last
  // because it has to find that lamp already off.
  dlg_.loader.trim.level = 0;
  dlg_.loader.trim.lampOn = false;
  dlg_.SetLedState(1043, false);
  dlg_.loader.lamps[LoadLamp::kMaskTrim].on = false;
  dlg_.LampChanged(LoadLamp::kMaskTrim);
}
void DlgNodeSegmentHost::ShowSegmentStats(int k) {
  if (!dlg_.maskPanels) return;
  // The segment is selected before the statistics are computed and shown, so both calls run with k
  // as the current choice.
  dlg_.maskPanels->segInfo.segmentSelector = k;
  dlg_.maskPanels->segInfo.ComputeStats();
  dlg_.maskPanels->segInfo.ShowStats();
}
void DlgNodeSegmentHost::ShowSegmentPanel(bool show) {
  // The panel object can exist before its window does, so both are checked before it is shown or
  // hidden.
  if (dlg_.maskPanels && dlg_.maskPanels->segInfo.IsCreated())
    dlg_.maskPanels->segInfo.ShowWindow(show ? platform::kSwShow : platform::kSwHide);
}
void DlgNodeSegmentHost::RequestRedraw(uint32_t bits) { RedrawRequests |= bits; }
bool DlgNodeSegmentHost::ShiftHeld() const { return platform::IsKeyDown(platform::kVkShift); }
bool DlgNodeSegmentHost::OpenNumberPopup(CBar& bar) {
  // Before the settings panels exist no popup is opened and the answer is true; otherwise the
  // options panel opens it and gives the answer.
  return !dlg_.settingsPanels || dlg_.settingsPanels->options.OpenNumberPopup(bar);
}

// ---- DlgPreferencesHost ----

int DlgPreferencesHost::GpuDeviceCount() { return dlg_.gpu.DeviceCount(); }
void DlgPreferencesHost::ApplyGpuOption(bool useGpu) {
  for (auto& label : dlg_.timingLabels) label.text.clear();  // the panel emptied them
  // The GPU is used only if it is both wanted and present: useGpu true with 0 devices gives false.
  // If that matches the current state, the method ends on the next line and the data set is not
  // opened again.
  const bool on = useGpu && dlg_.gpu.DeviceCount() > 0;
  if (on == dlg_.gpuInUse) return;
  dlg_.gpuInUse = on;
  dlg_.prefs.useGpu = on;
  dlg_.driver.ClearFrameTimes();
  // The trimming lamps go out; the volume goes to the device by opening the data set again.
  dlg_.SetLedState(1043, false);
  dlg_.SetLedState(1046, false);
  if (dlg_.DataOpen()) {
    // The current view is written out before the same path is opened again, so the settings on
    // disk are up to date when the data set is read anew.
    dlg_.loader.SaveViewSettings();
    dlg_.OpenDataPath(dlg_.dataPath());
  }
  RedrawRequests |= kRedrawRender;
}
void DlgPreferencesHost::SetPreferencesLamp(bool on) { dlg_.SetLedState(1005, on); }
void DlgPreferencesHost::LanguageChanged() {
  // The dialog and browser are always there, but the panels are made separately and may be
  // missing, so each is checked before its captions are set.
  dlg_.SetCaptions();
  dlg_.browser.filer().SetCaptions();
  if (dlg_.settingsPanels) dlg_.settingsPanels->options.SetCaptions();
  if (dlg_.tracerPanel) dlg_.tracerPanel->SetCaptions();
  if (dlg_.trackerPanel) dlg_.trackerPanel->SetCaptions();
  if (dlg_.maskPanels) {
    dlg_.maskPanels->mask.SetCaptions();
    dlg_.maskPanels->segInfo.SetCaptions(0);
  }
  if (dlg_.linkOptions) dlg_.linkOptions->SetCaptions();
  if (dlg_.recordsPanel) dlg_.recordsPanel->SetCaptions();
  for (const char* key : {"DataInfo", "QimInfo", "Location"}) dlg_.SetInfoText(key, "");
  // The cube's face pictures depend on the language, so they are loaded again before the cube is
  // drawn.
  dlg_.interaction.diceCube.LoadFaceBitmaps(DlgInteraction::CubeFacesNow());
  dlg_.interaction.diceCube.DrawCube();
  // The tips exist in Japanese only: each window's tooltips follow the language at once.
  if (dlg_.settingsPanels) dlg_.settingsPanels->options.SetToolTips();
  dlg_.SetToolTips();
  dlg_.browser.filer().SetToolTips();
  dlg_.interaction.colorBar.SetToolTip();
  dlg_.interaction.scaleBar.SetToolTip();
}
void DlgPreferencesHost::ToolTipModeChanged(int mode) {
  // The mode is stored first because DlgOptionsHost::ToolTipMode reads this field, and the windows
  // set up their tooltips again just below.
  dlg_.prefs.toolTip = mode;
  if (dlg_.settingsPanels) dlg_.settingsPanels->options.SetToolTips();
  dlg_.SetToolTips();
  dlg_.browser.filer().SetToolTips();
  dlg_.interaction.colorBar.SetToolTip();
  dlg_.interaction.scaleBar.SetToolTip();
}
void DlgPreferencesHost::SetLoResoTime(double ms) { dlg_.prefs.loResoTimeMs = ms; }
std::string DlgPreferencesHost::TimingText(int label) const {
  // Labels run from 0 to 2; 3 or -1 gives an empty text. The test for a negative label comes
  // before the cast, which would turn -1 into a huge index.
  return label >= 0 && label < 3 ? dlg_.timingLabels[size_t(label)].text : "";
}
uint32_t DlgPreferencesHost::TimingColor(int label) const {
  // Same range as TimingText, with 0xFFFF as the colour for a label outside it.
  return label >= 0 && label < 3 ? dlg_.timingLabels[size_t(label)].color : 0xFFFF;
}
void DlgPreferencesHost::ApplyListFont() { dlg_.browser.filer().ApplyListFont(); }
// Only leaves a mark in the browser for later, whereas LayoutList lays the list out at once.
void DlgPreferencesHost::RequestListRelayout() { dlg_.browser.filer().relayout = 2; }
void DlgPreferencesHost::LayoutList() { dlg_.browser.filer().LayoutList(); }
void DlgPreferencesHost::ValidateFolderHistory() { dlg_.browser.filer().ValidateFolderHistory(); }
void DlgPreferencesHost::RefillList() { dlg_.browser.filer().RefillList(""); }
void DlgPreferencesHost::RequestRender() { RedrawRequests |= kRedrawRender; }
void DlgPreferencesHost::RequestToneMap() { RedrawRequests |= kRedrawToneMap; }
void DlgPreferencesHost::RedrawInfoTexts(const std::vector<std::string>& keys, bool textRegions) {
  // Every layer gets the new setting before the texts are set, so that they are drawn under it.
  for (CLayer& layer : dlg_.layers) layer.textRegions = textRegions;
  for (const std::string& key : keys) dlg_.SetInfoText(key, "");
}
void DlgPreferencesHost::RedrawScaleBar(bool place) {
  // One or the other: with place the bar is positioned again in the view, without it the bar is
  // only drawn where it stands.
  if (place)
    dlg_.interaction.scaleBar.PlaceInView();
  else
    dlg_.interaction.scaleBar.DrawBar();
}
void DlgPreferencesHost::RedrawColorBar(bool place) {
  if (place)
    dlg_.interaction.colorBar.PlaceInView();
  else
    dlg_.interaction.colorBar.DrawScale(1);
}
void DlgPreferencesHost::RestartSwing(int axis, double degrees, int slowTurn) {
  dlg_.prefs.spinAxis = axis;
  // Values out of range are pulled to the nearest limit rather than refused: 75 degrees becomes 60
  // and a slowTurn of 5 becomes 3. The axis is stored as given.
  dlg_.prefs.swingDegrees = std::clamp(degrees, 0.0, 60.0);
  dlg_.prefs.swingAcceleration = std::clamp(slowTurn, 0, 3);
  // The swing starts from the angles the view has now, with velocity 1 and no acceleration, so
  // nothing of an earlier swing's motion is carried over.
  dlg_.view.spinStartBeta = dlg_.view.beta;
  dlg_.view.spinStartGamma = dlg_.view.gamma;
  dlg_.view.spinVelocity = 1;
  dlg_.view.spinAcceleration = 0;
}
void DlgPreferencesHost::ShowHelp() { dlg_.OnHelpInfo(); }
std::string DlgPreferencesHost::ViewerId() const { return dlg_.viewerId; }
std::string DlgPreferencesHost::DataPath() const {
  // Empty when no data set is open, unlike DlgRecordsHost::DataPath, which returns the loader's
  // path without that check.
  return dlg_.DataOpen() ? dlg_.loader.data.dataPath : std::string();
}
std::string DlgPreferencesHost::ProgramFolder() const { return volmira::ProgramFolder; }
std::string DlgPreferencesHost::DataFolder() const { return volmira::DataFolder; }
void DlgPreferencesHost::SaveViewSettings() {
  if (dlg_.DataOpen()) dlg_.loader.SaveViewSettings();
}
void DlgPreferencesHost::ClearSeqCommandRunning() {}
bool DlgPreferencesHost::FindTitledWindow(const std::string& title) { return dlg_.FindTitledWindow(title); }
void DlgPreferencesHost::SetClipboardText(const std::string& text) { dlg_.SetClipboardText(text); }
bool DlgPreferencesHost::StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) {
  return dlg_.linkHost.StartPlugIn(plugIn, commandLine);
}
void DlgPreferencesHost::ShowMessage(const std::string& text) { dlg_.gpuHost.ShowMessage(text); }
void DlgPreferencesHost::SleepMs(int ms) { dlg_.linkHost.SleepMs(ms); }

// ---- CDlg ----

void CDlg::InstallSettingsPanels() {
  // The panels have to be made before SetLinks, which takes the address of the link inside them.
  // That link lives only as long as settingsPanels does.
  settingsPanels = std::make_unique<SettingsPanels>(
      optionsHost, preferencesHost, optionsLink_, OptionsGroupHosts{emphasisHost, nodeSegmentHost, captureHost},
      this);
  SetLinks(&LoadHost::browser(), &records(), &mask(), &tracing(), &settingsPanels->link, &gpu.link());
}

void CDlg::CreateSettingsPanels() {
  // InstallSettingsPanels must have run before this, as the panels are used here without a null
  // check.
  COpt& options = settingsPanels->options;
  options.Create(this);
  RestoreWindowPlacement(&options, "Opt", "500 500");
  // The lamp holds the wanted state, and the panel appears only if floating panels are shown at
  // all. kSwShowNA shows it without taking the focus from the main window.
  if (LampOn(1004) && ShowsFloatingPanels()) options.ShowWindow(platform::kSwShowNA);
  // Done whether or not the panel is visible, so the renderer gets the option values even with
  // lamp 1004 off.
  TakeOptionValues();
  CPrf& preferences = settingsPanels->preferences;
  preferences.Create(this);
  RestoreWindowPlacement(&preferences, "Prf", "800 500");
  if (LampOn(1005) && ShowsFloatingPanels()) preferences.ShowWindow(platform::kSwShowNA);
}

void CDlg::SaveSettingsPanels() {
  if (!settingsPanels) return;
  COpt& options = settingsPanels->options;
  // Only the placement needs a window; the settings are saved even if it was never created.
  if (options.IsCreated()) SaveWindowPlacement(&options, "Opt");
  options.SaveSettings();
  CPrf& preferences = settingsPanels->preferences;
  if (preferences.IsCreated()) SaveWindowPlacement(&preferences, "Prf");
  preferences.SaveSettings();
  SaveProfileInt("Option", "DifMode", difMode);
}

void CDlg::SettingsLampEvent(int id, int event) {
  if (event != 514 || !settingsPanels) return;
  // The lamp is the switch: its state is inverted, and the panel follows the new state. Only event
  // 514 gets this far.
  const bool on = !LampOn(id);
  SetLedState(id, on);
  // The cast gives both branches the common type Window&, since the two panels are different
  // classes. Any id other than 1004 selects the preferences.
  platform::Window& panel = id == 1004 ? static_cast<platform::Window&>(settingsPanels->options)
                                       : settingsPanels->preferences;
  panel.ShowWindow(on ? platform::kSwShow : platform::kSwHide);
  // The timing texts are brought up to date when the preferences are opened, not when they are
  // closed.
  if (id == 1005 && on) settingsPanels->preferences.RefreshTimingLabels();
}

DeveloperSwitches CDlg::DeveloperSwitchesNow() const {
  // Until the panels exist, callers get default switches, so they need no null check of their own.
  return settingsPanels ? settingsPanels->preferences.Developer() : DeveloperSwitches{};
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
  // The choice is limited to 0..2, so a stored value of 5 selects map 2.
  colors.mapChoice = std::clamp(o.colorMap, 0, 2);
  colors.mapSaturation = o.mapSaturation;
  // The clamp comes before the table lookup because baseRotation is the index into ViewPresetTable
  // on the next line: 7 becomes 3 and -1 becomes 0.
  baseRotation = std::clamp(o.rotBase, 0, 3);
  view.preset = ViewPresetTable[baseRotation];
}

}  // namespace volmira
