/*
 * Carries out the work the view records and their window ask of the main dialog, mostly by passing
 * each call to the dialog's loader, browser or tracing panels. Both hosts work on the one CDlg
 * they refer to, so they see whatever data set is open at the time of the call. The CDlg functions
 * at the end make the records window, show or hide it and save its bank and placement.
 */
#include "viewer/main/dlg_records_host.h"

#include "controls/profile_access.h"
#include "controls/window_placement.h"
#include "platform/key_state.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

std::string DlgRecordsHost::DataPath() const { return dlg_.loader.data.dataPath; }

// The active tool's files go into the slot with the others.
void DlgRecordsHost::SaveToolResults() {
  // With lamp 1071 off nothing is written. Otherwise traceMode picks one tool, 1 the tracer and 2
  // the tracker, so the other tool's results stay unsaved here.
  if (!dlg_.LampOn(1071)) return;
  if (dlg_.config.traceMode == 1 && dlg_.tracerPanel) dlg_.tracerPanel->tracer.SaveTraces(false);
  if (dlg_.config.traceMode == 2 && dlg_.trackerPanel) dlg_.trackerPanel->SaveTracks();
}

void DlgRecordsHost::SaveViewSettings() {
  if (dlg_.loader.data.voxelCount > 0) dlg_.loader.SaveViewSettings();
}

bool DlgRecordsHost::CaptureView(const std::string& jpegPath) {
  return dlg_.CaptureView(jpegPath, true);
}

void DlgRecordsHost::ReloadDataSet() {
  dlg_.loader.ReloadDataSet();
  // The bit is added with OR, so redraws already asked for by others stay pending.
  RedrawRequests |= kRedrawRender;
}

void DlgRecordsHost::ShowMessage(const std::string& japanese, const std::string& english) {
  dlg_.ShowMessage(japanese, english);
}

// ---- DlgRecordsPanelHost ----

void DlgRecordsPanelHost::SetRecLamp(bool on) {
  CLed& lamp = dlg_.browser.filer().recLamp;
  // The state is kept even before the lamp has a window; ShowRecordsPanelByLamp reads it later,
  // and only the drawing has to wait.
  lamp.state = on ? 1 : 0;
  if (lamp.IsCreated()) lamp.Draw();
}

void DlgRecordsPanelHost::RefreshBrowserThumbnail() { dlg_.browser.filer().RefreshRow(dlg_.loader.data.dataPath); }

void DlgRecordsPanelHost::ShowPreview(const std::string& jpegPath, uint32_t background) {
  dlg_.browser.ShowPreviewImage(jpegPath, background);
}

bool DlgRecordsPanelHost::ShiftHeld() const { return platform::IsKeyDown(platform::kVkShift); }

// ---- CDlg ----

void CDlg::CreateRecordsPanel() {
  recordsPanel = std::make_unique<CRec>(viewRecords, recordsPanelHost, this);
  recordsPanel->Create(this);
  RestoreWindowPlacement(recordsPanel.get(), "Rec", "500,500");
}

void CDlg::ShowRecordsPanelByLamp() {
  // The browser's record lamp has its stored state once the browser exists.
  if (browser.filer().recLamp.state) ShowRecordsPanel(true);
}

void CDlg::SaveRecordsPanel() {
  // The bank lives in viewRecords, not in the window, so it is saved even if the panel was never
  // made.
  SaveProfileInt("config", "IniBank", viewRecords.bank);
  if (recordsPanel && recordsPanel->IsCreated()) SaveWindowPlacement(recordsPanel.get(), "Rec");
}

void CDlg::ShowRecordsPanel(bool show) {
  if (recordsPanel) recordsPanel->ShowPanel(show);
}

}  // namespace volmira
