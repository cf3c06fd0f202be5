#include "viewer/main/dlg_records_host.h"

#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

std::string DlgRecordsHost::DataPath() const { return dlg_.loader.data.dataPath; }

void DlgRecordsHost::SaveViewSettings() {
  if (dlg_.loader.data.voxelCount > 0) dlg_.loader.SaveViewSettings();
}

bool DlgRecordsHost::CaptureView(const std::string& jpegPath) {
  return dlg_.CaptureView(jpegPath, true);
}

void DlgRecordsHost::ReloadDataSet() {
  dlg_.loader.ReloadDataSet();
  RedrawRequests |= kRedrawRender;
}

void DlgRecordsHost::ShowMessage(const std::string& japanese, const std::string& english) {
  dlg_.ShowMessage(japanese, english);
}

}  // namespace volmira
