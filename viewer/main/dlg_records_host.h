// The main dialog as the view records' host: the data path, the tracing tools' results and
// the view settings written, the view captured with every overlay, and the data set reloaded
// and rendered after a restore; and as the records window's host (`CRec`): the browser's Rec
// lamp and thumbnail, and the preview window.
#pragma once

#include "viewer/settings/c_rec.h"
#include "viewer/settings/records_slots.h"

namespace volmira {

class CDlg;

class DlgRecordsHost : public RecordsHost {
 public:
  explicit DlgRecordsHost(CDlg& dlg) : dlg_(dlg) {}
  std::string DataPath() const override;
  void SaveToolResults() override;
  void SaveViewSettings() override;
  bool CaptureView(const std::string& jpegPath) override;
  void ReloadDataSet() override;
  void ShowMessage(const std::string& japanese, const std::string& english) override;

 private:
  CDlg& dlg_;
};

class DlgRecordsPanelHost : public RecordsPanelHost {
 public:
  explicit DlgRecordsPanelHost(CDlg& dlg) : dlg_(dlg) {}
  void SetRecLamp(bool on) override;
  void RefreshBrowserThumbnail() override;
  void ShowPreview(const std::string& jpegPath, uint32_t background) override;
  bool ShiftHeld() const override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
