// The main dialog as the command link's host, and the options panel's settings that the
// link's verbs set while the panel is not part of the viewer yet.
#pragma once

#include <string>

#include "viewer/data/load_host.h"
#include "viewer/link/link_host.h"
#include "viewer/render/view_state.h"

namespace volmira {

class CDlg;

// The settings of the options panel's groups that the panel does not hold yet, as their
// settings keys: what a verb sets is what the group shows when it opens. The panel's link
// (viewer/settings) answers everything else.
class ProfileOptionsLink : public OptionsLink {
 public:
  void SetSegmentUnit(int unit, bool on) override;
  void SetSegmentSaturation(int value) override;
  void SetSegmentWhiteLevel(int value) override;
  void SetSegmentDisplay(bool on) override;
  void SetSegmentInfoLamp(bool on) override;
  void SetDepthBoost(bool on) override;
  void SetDiffBoost(bool on) override;
  void SetCaptureShow(int which) override;
  void SetCaptureFormat(int format) override;
};

// A member of the main dialog, not a base: the render driver's host has a clock of its own.
class DlgLinkHost : public LinkHost, public ResetHost {
 public:
  explicit DlgLinkHost(CDlg& dlg) : dlg_(dlg) {}

  uint32_t NowMs() override;
  void SleepMs(int ms) override;
  void RequestRedraw(uint32_t bits) override;
  void CancelRedraw(uint32_t bits) override;
  std::string ViewerId() const override;
  bool LanguageJa() const override;
  std::string ProgramFolder() const override;
  std::string DataFolder() const override;
  void ShowMessage(const std::string& text) override;
  void PumpOneMessage() override;

  VolumeDataSet& Data() override;
  bool OpenDataSet(const std::string& path) override;
  bool SaveViewSettings() override;
  void ReloadSurfaceMask() override;
  void ReloadPointFiles() override;
  void ReloadTrim() override;
  void LoadSegmentFile() override;
  bool SaveSegmentFile() override;
  void ReloadColorMaps() override;

  ViewTransform& View() override;
  bool GpuPath() const override;
  void RequestRender() override;
  void ToneMapAndBlit() override;
  void BlitMipToView() override;
  void RedrawDrawingLayer(int mode) override;
  void RedrawView() override;
  void ClearFrameLayerFlag() override;
  void ApplyViewPreset(int flip, int direction) override;
  void SyncCenterLamp() override;
  void SetZoomFactor(double factor) override;
  double ZoomFactorWithin(double factor) const override;
  double BrightnessValue() const override;
  void SetBrightness(double value) override;
  void ApplyDefaultViewFields() override;
  bool RunReset(const std::string& piece) override;

  void SetDisplayMode(int mode) override;
  void SetBarLimits(int mode, double low, double high) override;
  void SetBarRange(int mode, double low, double high) override;
  void SetReverse(int group, bool reversed) override;
  void SetDepthReference(int reference) override;
  void SetSlab(double upper, double lower) override;
  void UseSurfaceForColours() override;
  void BuildDepthGain() override;
  void BuildDiffGain() override;

  bool LampOn(int id) override;
  bool LampEnabled(int id) override;
  void SetLamp(int id, bool on) override;
  void SetLampScheme(int id, int scheme) override;
  int TrimShowLevel() override;
  void SetTrimDisplay(bool on) override;
  void ReleaseOnLamp(int id, int event) override;
  int TraceMode() const override;

  bool CaptureView(const std::string& jpegPath) override;
  bool FindTitledWindow(const std::string& title) override;
  void SetClipboardText(const std::string& text) override;
  bool StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) override;

  BrowserLink& Browser() override;
  OptionsLink& Options() override;
  MaskLink& Mask() override;
  TracingLink& Tracing() override;

  // --- ResetHost ("seq init") ---
  void ResetPosition() override;
  void ResetImage() override;
  void ResetFunction() override;
  void ResetDisplay() override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
