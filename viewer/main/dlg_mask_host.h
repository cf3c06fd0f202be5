// The main dialog as the host of the mask maker and the segment panel (viewer/mask), and the
// one forwarding object through which the view-settings reader and writer reach the panels
// that own a line of their own.
#pragma once

#include <string>
#include <vector>

#include "viewer/data/view_settings.h"
#include "viewer/mask/mask_host.h"

namespace volmira {

class CDlg;

class DlgMaskHost : public MaskHost {
 public:
  explicit DlgMaskHost(CDlg& dlg) : dlg_(dlg) {}
  VolumeDataSet& Data() override;
  bool LanguageJa() const override;
  int WorkerCount() const override;
  void ShowMessage(const std::string& japanese, const std::string& english) override;
  int TrimLevel() const override;
  bool TrimLampOn() const override;
  bool MaskLampOn() const override;
  void SetMaskLamp(bool on) override;
  void SetMaskBusy(bool on) override;
  void Pump() override;
  void PumpShowing(const std::function<void()>& show) override;
  bool StopRequested() const override;
  void RequestStop() override;
  void ClearStop() override;
  void UploadSurfaceMap() override;
  void RequestRender() override;
  void SwitchOnNodeDisplay() override;
  void ShowImportedNodes(const std::vector<PointRecord>& nodes) override;
  void ReloadSurfaceMask() override;
  void ReloadNodeFile() override;
  int BaseRotation() const override;
  int DifMode() const override;
  void SetLowCutDisplayLevel(int level) override { lowCutDisplayLevel = level; }
  // The options panel's segment lamps follow the segment panel.
  void SetSegmentLamp(int k, bool on) override;
  void SetSegmentInfoLamp(bool on) override;
  void CopyToDesktopClipboard(const std::string& text) override;
  bool ApplyThinFile() override;
  std::string PartnerPath() override;

  // The view's low-cut display level: projection pixels from darker voxels are drawn black.
  int lowCutDisplayLevel = 0;

 private:
  CDlg& dlg_;
};

// The panels' lines of the view settings: the mask maker's own; the others kept as read
// until their panels exist.
class DlgViewPanels : public ViewSettingsPanels {
 public:
  explicit DlgViewPanels(CDlg& dlg) : dlg_(dlg) {}
  std::string FormatMaskMakerLine() override;
  void ApplyMaskMakerLine(const std::string& line, const std::vector<std::string>& tokens) override;
  // The tracker's "TrkDisp" and "TrkProc" (dlg_tracker_host.cpp).
  std::vector<std::string> FormatTrackerLines() override;
  void ApplyTrackerLine(const std::string& line, const std::vector<std::string>& tokens) override;
  // The tracer's lines and the hiding of both tracing panels (dlg_tracer_host.cpp).
  std::vector<std::string> FormatTracerLines() override;
  void ApplyTracerLine(const std::string& line, const std::vector<std::string>& tokens) override;
  void HideTracingPanels() override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
