// The main dialog as the host of the options and preferences panels (viewer/settings).
#pragma once

#include "viewer/settings/capture_group.h"
#include "viewer/settings/emphasis_group.h"
#include "viewer/settings/node_segment_group.h"
#include "viewer/settings/options_host.h"
#include "viewer/settings/preferences_host.h"

namespace volmira {

// Adapters that let the settings panels act on the main dialog without knowing it: a panel calls
// its abstract host interface, and the override here carries the call on to the one CDlg. Each
// adapter holds nothing but a reference to that dialog, so adapters built on the same dialog share
// its state, and a change made through one can be seen through another. The dialog is not owned
// and must outlive its adapters. The forward declaration is enough here because only references
// are stored; code that uses the dialog's members needs its full definition.
class CDlg;

class DlgOptionsHost : public OptionsHost {
 public:
  explicit DlgOptionsHost(CDlg& dlg) : dlg_(dlg) {}
  int ToolTipMode() const override;
  bool DataOpen() const override;
  void RequestRedraw(uint32_t bits) override;
  void OptionsChanged() override;
  // The panel can also be put away from its own side, so the lamp must follow: the settings test
  // closes it with control 2999 and expects lamp 1004 to be off.
  void SetOptionsLamp(bool on) override;
  void ApplyViewPreset(int flip, int direction) override;
  void RebuildColorMaps() override;
  std::string DataFolder() const override;
  void OpenInTextEditor(const std::string& path) override;
  void ShowHelp() override;

 private:
  CDlg& dlg_;
};

// The emphasis groups on the data set's view settings and the render's gain tables
// (dlg_emphasis.cpp).
class DlgEmphasisHost : public EmphasisHost {
 public:
  explicit DlgEmphasisHost(CDlg& dlg) : dlg_(dlg) {}
  // Returned by non-const reference, so a panel's write lands in the settings object at once and
  // no setter notices it; asking for a new image is a separate call.
  ViewSettings& Settings() override;
  DepthReference& Depth() override;
  bool HasDifference() const override;
  bool DepthLimits(double& low, double& high) const override;
  void ToggleDepthReference() override;
  int DifMode() const override;
  void BuildDepthGain() override;
  void BuildDiffGain() override;
  void RequestRender() override;
  void ExportProcessedVolume() override;
  void RequestStop() override;
  bool OpenNumberPopup(CBar2& bar) override;

 private:
  CDlg& dlg_;
};

// The node and segment groups on the point lists, the trimming and the segment panel.
class DlgNodeSegmentHost : public NodeSegmentHost {
 public:
  explicit DlgNodeSegmentHost(CDlg& dlg) : dlg_(dlg) {}
  ViewSettings& Settings() override;
  VolumeDataSet& Data() override;
  PointList& Points(int list) override;
  bool AskOkCancel(const std::string& japanese, const std::string& english) override;
  int64_t Now() const override;
  void SwitchOnNodeLamp() override;
  void RedrawSlices() override;
  void SavePointFile() override;
  void OpenInTextEditor(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  int TrimLevel() const override;
  void EndTrimming() override;
  void ShowSegmentStats(int k) override;
  void ShowSegmentPanel(bool show) override;
  // The argument is a bit mask, so one call can ask for several kinds of redraw.
  void RequestRedraw(uint32_t bits) override;
  bool ShiftHeld() const override;
  bool OpenNumberPopup(CBar& bar) override;

 private:
  CDlg& dlg_;
};

// The capture group on the view capture and the rotation series (dlg_capture.cpp).
class DlgCaptureHost : public CaptureHost {
 public:
  explicit DlgCaptureHost(CDlg& dlg) : dlg_(dlg) {}
  std::string CaptureFolder() const override;
  std::string Stamp() const override;
  bool ShiftHeld() const override;
  int FramesLeft() const override;
  void StartSeries(double stepDegrees) override;
  void StopSeries() override;
  bool CaptureView(const std::string& path) override;
  int CapturePlane() const override;
  // Shares its name with the getter above and is told apart by its arguments. Both overloads must
  // stay declared here, since declaring only one would hide the other from calls made through this
  // class.
  bool CapturePlane(const std::string& basePath, int plane, int format) override;
  void OpenFolder(const std::string& folder) override;
  void ShowMessage(const std::string& japanese, const std::string& english) override;

 private:
  CDlg& dlg_;
};

class DlgPreferencesHost : public PreferencesHost {
 public:
  explicit DlgPreferencesHost(CDlg& dlg) : dlg_(dlg) {}
  int GpuDeviceCount() override;
  // The choice and the device in use can differ: the dialog's tests expect gpuInUse to be false
  // without a device, and also after a load that finds too little GPU memory.
  void ApplyGpuOption(bool useGpu) override;
  void SetPreferencesLamp(bool on) override;
  void LanguageChanged() override;
  void ToolTipModeChanged(int mode) override;
  // In the dialog's test, a loResoTimeMs of 1e9 keeps a CPU rotation at full scale, while 0 makes
  // it render at stride 2.
  void SetLoResoTime(double ms) override;
  std::string TimingText(int label) const override;
  uint32_t TimingColor(int label) const override;
  void ApplyListFont() override;
  void RequestListRelayout() override;
  void LayoutList() override;
  void ValidateFolderHistory() override;
  void RefillList() override;
  void RequestRender() override;
  void RequestToneMap() override;
  void RedrawInfoTexts(const std::vector<std::string>& keys, bool textRegions) override;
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
  // Waiting through the host lets a substitute host return at once instead of blocking the thread.
  void SleepMs(int ms) override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
