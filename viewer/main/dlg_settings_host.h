// The main dialog as the host of the options and preferences panels (viewer/settings).
#pragma once

#include "viewer/settings/options_host.h"
#include "viewer/settings/preferences_host.h"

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

class DlgPreferencesHost : public PreferencesHost {
 public:
  explicit DlgPreferencesHost(CDlg& dlg) : dlg_(dlg) {}
  int GpuDeviceCount() override;
  void ApplyGpuOption(bool useGpu) override;
  void SetPreferencesLamp(bool on) override;
  void LanguageChanged() override;
  void ToolTipModeChanged(int mode) override;
  void SetLoResoTime(double ms) override;
  std::string TimingText(int label) const override;
  void ApplyListFont() override;
  void RequestListRelayout() override;
  void LayoutList() override;
  void ValidateFolderHistory() override;
  void RefillList() override;
  void RequestRender() override;
  void RedrawScaleBar(bool place) override;
  void RedrawColorBar(bool place) override;
  void RestartSwing(int axis, double degrees, int slowTurn) override;
  void ShowHelp() override;
  std::string ViewerId() const override;
  std::string DataPath() const override;
  std::string ProgramFolder() const override;
  std::string DataFolder() const override;
  void SaveViewSettings() override;
  void ClearSeqCommandRunning() override;
  bool FindTitledWindow(const std::string& title) override;
  void SetClipboardText(const std::string& text) override;
  bool StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) override;
  void ShowMessage(const std::string& text) override;
  void SleepMs(int ms) override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
