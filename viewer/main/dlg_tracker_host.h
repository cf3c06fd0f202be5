// The main dialog as the host of the region tracker panel (viewer/tracing/c_trk.h): the open
// data set and its trim steps, the view's mappings, the overlay layers, the stop flag, the
// busy bit of a run and the trace lamp's state.
#pragma once

#include "viewer/tracing/c_trk.h"

namespace volmira {

class CDlg;

class DlgTrackerHost : public TrackerHost {
 public:
  explicit DlgTrackerHost(CDlg& dlg) : dlg_(dlg) {}
  VolumeDataSet& Volume() override;
  TrimSteps& Trim() override;
  LoadReporter& Reporter() override;
  bool StopRequested() override;
  void SetStop(bool on) override;
  void SleepMs(int ms) override;
  int Workers() const override;
  bool Opening() override;
  bool SeqCommandRunning() override;
  bool AskYesNo(const std::string& japanese, const std::string& english) override;
  void SetRunning(bool on) override;
  bool ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) override;
  bool VoxelToScreen(int x, int y, int z, int* sx, int* sy) override;
  bool VoxelToMipPixel(int x, int y, int z, int* u, int* v) override;
  int ViewWidth() override;
  int ViewHeight() override;
  int PickRadius() override;
  uint32_t* PixelLayer() override;
  void ShowPixelLayer() override;
  platform::Window* DrawingLayer() override;
  void RedrawOverlayLayers(int mode) override;
  void DrawTraces() override;
  uint32_t ModeColor(int mode, const PointRecord& node) override;
  void TrimChanged() override;
  void SwitchToTracer() override;
  void PanelClosed() override;
  bool TrackerActive() override;
  void ActivateFromSettings(bool on) override;
  void SetPickedValue(double value) override;
  int NodeColorMode() const override;
  void SetNodeColorMode(int mode) override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
