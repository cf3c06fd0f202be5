/*
 * Joins the mask panels to the main dialog in both directions. Calls from the panels pass through
 * DlgMaskHost to the dialog's loader, lamps and GPU link, or to global words such as BusyBits,
 * StopRequested and RedrawRequests that other work shares. In the other direction CDlg hands lamp
 * changes and statistics requests to the panels, and DlgViewPanels does the same for the mask
 * maker's settings line. InstallMaskPanels must run before CreateMaskPanels, which uses maskPanels
 * unchecked; most other entry points test the pointer and do nothing or fall back without it.
 */
#include "viewer/main/dlg_mask_host.h"

#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/window_placement.h"
#include "platform/desktop_clipboard.h"
#include "viewer/data/zero_run_coding.h"
#include "viewer/main/dlg.h"
#include "viewer/mask/mask_panels.h"

namespace volmira {

VolumeDataSet& DlgMaskHost::Data() { return dlg_.loader.data; }
bool DlgMaskHost::LanguageJa() const { return volmira::LanguageJa != 0; }
int DlgMaskHost::WorkerCount() const { return volmira::WorkerCount; }
void DlgMaskHost::ShowMessage(const std::string& japanese, const std::string& english) {
  dlg_.ShowMessage(japanese, english);
}
int DlgMaskHost::TrimLevel() const { return dlg_.loader.trim.level; }
bool DlgMaskHost::TrimLampOn() const { return dlg_.LampOn(1043); }
bool DlgMaskHost::MaskLampOn() const { return dlg_.LampOn(1048); }
void DlgMaskHost::SetMaskLamp(bool on) { dlg_.SetLedState(1048, on); }
// One bit, not a count: a single switch-off ends the busy state however often it was switched on.
// The other bits of BusyBits stay untouched.
void DlgMaskHost::SetMaskBusy(bool on) {
  if (on)
    BusyBits |= kBusyMaskWork;
  else
    BusyBits &= ~kBusyMaskWork;
}
void DlgMaskHost::Pump() { PumpMessages(); }
void DlgMaskHost::PumpShowing(const std::function<void()>& show) { PumpMessagesWith(show); }
// The stop arrives through the pump: a close of the main window during a fit sets this flag, and
// the fit ends itself. Whoever takes the stop has to clear it, or the next long run would find it
// still set.
bool DlgMaskHost::StopRequested() const { return volmira::StopRequested != 0; }
void DlgMaskHost::RequestStop() { volmira::StopRequested = 1; }
void DlgMaskHost::ClearStop() { volmira::StopRequested = 0; }
void DlgMaskHost::UploadSurfaceMap() {
  if (dlg_.gpuInUse) dlg_.gpu.link().UpdateMask(dlg_.loader.render);
}
void DlgMaskHost::RequestRender() { RedrawRequests |= kRedrawRender; }
// The main window's node lamp and the options panel's "Imported" lamp: the imported nodes
// (the mesh of a fit) are shown.
void DlgMaskHost::SwitchOnNodeDisplay() {
  // Lamp 1070 is also what ReloadNodeFile asks before it reads the file.
  dlg_.SetLedState(1070, true);
  dlg_.loader.lamps[LoadLamp::kNode].on = true;
  if (dlg_.settingsPanels) dlg_.settingsPanels->nodes.ShowNodeList(1, true);
  else dlg_.loader.view.nd1Show = 1;
}
// The mesh is drawn as it moves.
void DlgMaskHost::ShowImportedNodes(const std::vector<PointRecord>& nodes) {
  dlg_.loader.points[1].points = nodes;
  dlg_.interaction.DrawImportedNodes();
}
void DlgMaskHost::ReloadSurfaceMask() { dlg_.loader.LoadSurfaceMask(1); }
void DlgMaskHost::ReloadNodeFile() {
  if (dlg_.LampOn(1070)) dlg_.loader.LoadPointFile(1);
}
void DlgMaskHost::SetSegmentLamp(int k, bool on) {
  if (dlg_.settingsPanels) dlg_.settingsPanels->nodes.SetSegmentUnit(k, on);
}
void DlgMaskHost::SetSegmentInfoLamp(bool on) {
  if (dlg_.settingsPanels) dlg_.settingsPanels->nodes.ShowInfoLamp(on);
}
int DlgMaskHost::BaseRotation() const { return dlg_.baseRotation; }
int DlgMaskHost::DifMode() const { return dlg_.difMode; }
void DlgMaskHost::CopyToDesktopClipboard(const std::string& text) {
  platform::SetDesktopClipboardText(text);
}
// Returns false, with no upload or redraw, when no data set is open or the thin file cannot be
// applied. The marks go to displayVoxels and the measured voxels stay as read: with voxel 0
// marked, the shown value becomes 30000 while voxels[0] keeps its own.
bool DlgMaskHost::ApplyThinFile() {
  VolumeDataSet& d = dlg_.loader.data;
  if (d.voxelCount == 0) return false;
  // The leading :: is needed: inside this method the plain name would find the member itself, not
  // the free function. For scan_797.raw the file is scan_797.thin.
  if (!::ApplyThinFile(GetPathWithoutExt(d.dataPath) + ".thin", d.voxels.get(), d.voxelCount,
                       d.displayVoxels, dlg_))
    return false;
  if (dlg_.gpu.DeviceCount() > 0 && dlg_.gpuInUse) dlg_.gpu.link().UploadVolume(d, dlg_.loader.render);
  RedrawRequests |= kRedrawRender;
  return true;
}
std::string DlgMaskHost::PartnerPath() { return dlg_.loader.FindPartnerWavelengthFile(); }

std::string DlgViewPanels::FormatMaskMakerLine() {
  if (!dlg_.maskPanels) return ViewSettingsPanels::FormatMaskMakerLine();
  return dlg_.maskPanels->mask.FormatMaskMakerLine();
}
void DlgViewPanels::ApplyMaskMakerLine(const std::string& line, const std::vector<std::string>& tokens) {
  // The base class gets the line as well as its tokens, the panel only the tokens.
  if (!dlg_.maskPanels) return ViewSettingsPanels::ApplyMaskMakerLine(line, tokens);
  dlg_.maskPanels->mask.ApplyMaskMakerLine(tokens);
}

// ---- CDlg's side of the panels ----

void CDlg::InstallMaskPanels() {
  maskPanels = std::make_unique<MaskPanels>(maskHost, this);
  // The links take a bare pointer, so the panels must exist by now and stay in place as long as
  // the links are used.
  SetLinks(&LoadHost::browser(), &records(), maskPanels.get(), &tracing(), &options(), &gpu.link());
  loader.viewPanels = &viewPanels;
}

void CDlg::CreateMaskPanels() {
  CMask& mask = maskPanels->mask;
  mask.Create(this);
  // Placed before it is shown, so that it does not appear elsewhere first. Showing with kSwShowNA
  // leaves the activation where it was.
  RestoreWindowPlacement(&mask, "Mask", "500 500");
  if (LampOn(1048) && ShowsFloatingPanels()) mask.ShowWindow(platform::kSwShowNA);
  CSegInfo& seg = maskPanels->segInfo;
  seg.Create(this);
  RestoreWindowPlacement(&seg, "SegInfo", "500 500");
  // The options panel's segment-information lamp ([Seg] Info) shows it.
  if (LoadProfileInt("Seg", "Info", 0) && ShowsFloatingPanels()) seg.ShowWindow(platform::kSwShowNA);
}

void CDlg::SaveMaskPanels() {
  if (!maskPanels) return;
  // Settings are saved even if the windows were never created; a placement is saved only for a
  // window that exists.
  maskPanels->mask.SaveSettings();
  maskPanels->segInfo.SaveSettings();
  if (maskPanels->mask.IsCreated()) SaveWindowPlacement(&maskPanels->mask, "Mask");
  if (maskPanels->segInfo.IsCreated()) SaveWindowPlacement(&maskPanels->segInfo, "SegInfo");
}

// True means that a panel took the lamp; false, that there are no panels or the lamp is not
// theirs.
bool CDlg::ForwardMaskLamp(LoadLamp lamp) {
  if (!maskPanels) return false;
  switch (lamp) {
    case LoadLamp::kMask7413:
    case LoadLamp::kMask7414:
    case LoadLamp::kMask7417:
    case LoadLamp::kMask7418:
    case LoadLamp::kMaskTrim: maskPanels->mask.LampChanged(lamp, loader.lamps[lamp]); return true;
    case LoadLamp::kSkelton: maskPanels->segInfo.SetSkeltonLamp(loader.lamps[lamp].on); return true;
    default: return false;
  }
}

void CDlg::MaskLampEvent(int event) {
  // 514 is the release of the left button; other events on the lamp are ignored.
  if (event != 514 || !maskPanels) return;
  // The lamp still has its old state here, so its opposite is the wanted one: dark gives a shown
  // panel and a prepared volume, lit only hides the panel.
  const bool on = !LampOn(1048);
  maskPanels->mask.ShowPanel(on);
  if (on) maskPanels->mask.PrepareMaskVolume();
}

void CDlg::RecomputeSegmentStats() {
  if (!maskPanels) return;
  // Reset before the computing, so that an earlier selection does not carry over into the new
  // figures.
  maskPanels->segInfo.segmentSelector = -1;
  maskPanels->segInfo.ComputeStats();
  maskPanels->segInfo.ShowStats();
}

bool CDlg::MaskNodeDisplay() const { return maskPanels && maskPanels->mask.ShowMaskNodes(); }

}  // namespace volmira
