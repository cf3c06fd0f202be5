// The main dialog as the host of the options and preferences panels (viewer/settings).
#pragma once

#include "viewer/settings/options_host.h"

namespace volmira {

class CDlg;

class DlgOptionsHost : public OptionsHost {
 public:
  explicit DlgOptionsHost(CDlg& dlg) : dlg_(dlg) {}
  int ToolTipMode() const override;
  bool DataOpen() const override;
  void RequestRedraw(uint32_t bits) override;
  void OptionsChanged() override;
  void SetOptionsLamp(bool on) override;
  void ApplyViewPreset(int flip, int direction) override;
  void RebuildColorMaps() override;
  std::string DataFolder() const override;
  void OpenInTextEditor(const std::string& path) override;
  void ShowHelp() override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
