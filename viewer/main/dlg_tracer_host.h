// The main dialog as the host of the tracer panel (viewer/tracing): the open data set, its
// trim steps, the view's mapping of clicks to projection pixels, messages and renders.
#pragma once

#include <memory>

#include "viewer/tracing/c_trc.h"

namespace volmira {

class CDlg;

// The colour the tracer and the tracker give a voxel of a track in node colour mode 1 (its
// depth, below the surface when the depth reference is the skin) or 2 (its difference, or
// the oxygen saturation while that is shown): 0x00RRGGBB with pixelOrder, else a COLORREF.
// One rule for both, so that a vessel has one colour whichever tool drew it.
uint32_t TrackColorOfVoxel(CDlg& dlg, int mode, int x, int y, int z, bool pixelOrder);

class DlgTracerHost : public TracerHost {
 public:
  explicit DlgTracerHost(CDlg& dlg) : dlg_(dlg) {}
  VolumeDataSet& Volume() override;
  TrimSteps& Trim() override;
  bool ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) override;
  bool VoxelToScreen(int x, int y, int z, int* sx, int* sy) override;
  void RedrawOverlays() override;
  void ClearOverlays() override;
  void PaintTrackerNodes() override;
  bool Opening() override;
  void TrimChanged() override;
  void ShowMessage(const std::string& japanese, const std::string& english) override;
  bool AskYesNo(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  bool Busy() override;
  bool SeqCommandRunning() override;
  void FinishSeqCommand() override;
  platform::Window* DrawingLayer() override;
  uint32_t* PixelLayer(int* width, int* height) override;
  void ShowPixelLayer() override;
  uint32_t NodeColor(int mode, int x, int y, int z) override;
  void Pause(int ms) override;
  void OpenInEditor(const std::string& path) override;
  void TraceLamp(int event) override;
  int ToolTipMode() const override;
  void SetPickedValue(double value) override;
  int NodeColorMode() const override;
  void SetNodeColorMode(int mode) override;

 private:
  CDlg& dlg_;
};

}  // namespace volmira
