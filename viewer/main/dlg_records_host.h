// The main dialog as the view records' host: the data path, the view settings written, the
// view captured with every overlay, and the data set reloaded and rendered after a restore.
#pragma once

#include "viewer/settings/records_slots.h"

namespace volmira {

class CDlg;

class DlgRecordsHost : public RecordsHost {
 public:
  explicit DlgRecordsHost(CDlg& dlg) : dlg_(dlg) {}
  std::string DataPath() const override;
  void SaveViewSettings() override;
  bool CaptureView(const std::string& jpegPath) override;
  void ReloadDataSet() override;
  void ShowMessage(const std::string& japanese, const std::string& english) override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
