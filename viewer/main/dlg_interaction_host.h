// The main dialog's mouse, point marks, annotations and floating overlays: the host that the
// interaction and overlay modules run on, kept apart from dlg.cpp. CDlg owns one and forwards
// its mouse handlers, the tick's work items and the lamps of these parts to it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/layered_window.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/interaction/annotations.h"
#include "viewer/interaction/diameter_pick.h"
#include "viewer/interaction/drawing_layer.h"
#include "viewer/interaction/mouse_interaction.h"
#include "viewer/main/capture_sources.h"
#include "viewer/overlays/color_bar.h"
#include "viewer/overlays/dice_cube.h"
#include "viewer/overlays/overlay_host.h"
#include "viewer/overlays/scale_bar.h"
#include "viewer/render/capture.h"

namespace volmira {

class CDlg;
struct InfoSources;

// The loader's trim step over the renderers: the CPU render stamps the lasso; on the GPU the
// device stamps it and the labels are read back.
class DlgTrimPass : public TrimPassDriver {
 public:
  explicit DlgTrimPass(CDlg& dlg) : dlg_(dlg) {}
  void RunTrimPass(uint16_t counter) override;
  void UpdateGpuTrimLabels(uint16_t counter) override;
  bool GpuInUse() const override;

 private:
  CDlg& dlg_;
};

class DlgInteraction : public InteractionHost, public OverlayHost {
 public:
  explicit DlgInteraction(CDlg& dlg);
  ~DlgInteraction() override;

  // From OnInitDialog: the floating windows, the view made mouse-transparent, the trim pass.
  void Init();
  // The bars' positions and the cube's size into the settings file, while their windows exist.
  void SaveOverlaySettings() const;
  // The handlers' entry: the message's key flags and the view rectangle taken over.
  MouseInteraction& Mouse(unsigned flags);
  void SyncViewRect();

  // Drawing layer and point lists.
  void RedrawDrawingLayer(int flag);
  void DrawUserPoints(int index);
  void DrawImportedNodes();
  void PointLampEvent(int event);
  // The point lamp off, by whichever control: the user's points go to their file first, since
  // the lamp switched on again reads them back from it.
  void SwitchPointLampOff();
  // The annotation lamp off and the annotation window hidden; the annotations stay.
  void HideAnnotations();

  // Annotations.
  void PlaceAnnotationOverlay();
  void DrawAnnotationMarker(int i);
  void RedrawAnnotations();
  void OpenAnnotationBoxes(int x, int y);
  void AnnotationLampEvent(int event);
  void LoadAnnotations();
  bool SaveAnnotations();

  // Overlays.
  void ShowViewOverlays();
  void ShowDiceCube();
  void RestoreScaleBar();
  void ShowOrientationCube(bool show);
  // The cube's six faces lettered in the current language.
  static CubeFaces CubeFacesNow();
  void PlaceOverlays();
  // After the view was laid out again (a resize, a snap): the colour bar, the scale bar, the
  // cube and the annotation window that are shown are fitted to the view's new place.
  void FitOverlaysToView();
  // After every frame shown: markers, the colour bar's scale, the cube, the scale bar when
  // the display scale changed, the drawing layer.
  void AfterViewRedraw();
  // The GPU shows the frame rendered before: while a drag holds the view's snapshot, the marks
  // are placed by the view that frame was rendered with.
  void TakeDisplayedFrameView();
  // The number popup of slider 1031 or 1032; true when it ended with OK.
  bool OpenNumberPopup(int id);
  void RepeatSliderPopup();
  // Before dispatch: a remembered slider is forgotten once the pointer has left it, whichever
  // window the pointer is over (never taken: false).
  bool SliderMessage(const platform::Message& message);
  // The capture's options ([Option] CapShow0..2) and the floating windows it composes.
  void SetCaptureOptions(ViewCaptureInput& in) const;
  FloatingCaptureWindows CaptureWindows();
  void FillCursorFields(InfoSources& s) const;
  // `CDlg::pickedValue`: the value of the voxel a tool's pick examined last, shown on the
  // information panel's value line until the pointer moves (-1: the cursor voxel's own).
  void ShowPickedValue(double value);
  // The data set goes: the pointer's voxel and the picked value with it.
  void ForgetPointedVoxel();
  double pickedValue = -1;

  // --- InteractionHost ---
  ViewTransform& View() override;
  void SetPendingViewClick(int ticks, ScreenPoint p) override;
  void SetAnnotationPressTicks(int ticks, ScreenPoint p) override;
  bool ContinuousRotation() const override;
  void SetContinuousRotation(bool on) override;
  bool Held(HeldKey key) const override;
  void SetCapture(bool on) override;
  ScreenPoint CursorScreen() const override;
  bool DataOpen() const override;
  bool Loading() const override;
  bool Busy() const override;
  bool GpuPath() const override;
  int MipSize() const override;
  const uint16_t* MipSource() const override;
  VolumeSize Volume() const override;
  int TraceMode() const override;
  bool SliceSweep() const override;
  bool PointLamp() const override;
  void RequestRender(bool interactive) override;
  void SetRenderState(int state) override;
  int RenderState() const override;
  void RequestRedraw(uint32_t bits) override;
  void ShowSpinRunning(bool running) override;
  void RestartFrameTimes() override;
  void PivotChanged() override;
  void CenterPointerInView() override;
  void RefreshLocation() override;
  bool HidePreviews() override;
  void DeleteNearestInputNode(int traceMode, ScreenPoint p) override;
  void AddPointAtCursor(ScreenPoint p) override;
  void RemovePointAtCursor(ScreenPoint p) override;
  void DeleteNearestAnnotation(ScreenPoint p) override;
  void DiameterPick(ScreenPoint p) override;
  void RotateStep(int reverse) override;
  bool LassoMode() const override;
  void SetLassoMode(bool on) override;
  bool LassoHoldsPoints() const override;
  void TrackTrimLasso(ScreenPoint p, int phase) override;
  void ShowTrimLasso();
  void DiscardLasso() override;
  int TrimMode() const override;
  void DrawTrimShape(const TrimShape& shape, int mode) override;
  void EraseTrimShape() override;
  void ClearDrawingLayer();
  void ApplyTrimShape(int mode, int x0, int y0, int x1, int y1, bool invert, bool apply) override;
  bool WheelToScaleBar(ScreenPoint screen, int delta) override;
  ScreenPoint DevicePixels(ScreenPoint client) const override;
  bool PointInView(ScreenPoint client) const override;
  void StepSpinSpeed(int s) override;
  void StepSweepSlice(int s) override;
  bool LinkBlocks(bool zoom) const override;
  void StepZoom(int s) override;
  ScreenPoint WindowTopLeft() const override;
  void MoveWindowTo(ScreenPoint topLeft) override;
  void HideFloatingWindows() override;
  void ShowFloatingWindows() override;
  void StoreScreenRects() override { SyncViewRect(); }
  void CloseViewer() override;

  // --- OverlayHost ---
  platform::Rect ViewScreenRect() const override;
  int ColorMode() const override;
  int TracingColorMode() const override;
  int ToolTipMode() const override;
  double DisplayScale() const override;
  double VoxelSize() const override;
  bool RedrawPending() const override;
  bool ReverseFlag(int colorMode) const override;
  int ColorMapIndex() const override;
  const uint32_t* ColorMap() const override;
  void ColorWindow(int colorMode, double* low, double* high) const override;
  void ColorLimits(int colorMode, double* low, double* high) const override;
  void SetColorWindow(int colorMode, double low, double high) override;
  int BrightnessValue() const override;
  double BrightnessReal() const override;
  void SetBrightnessValue(int value) override;
  int64_t SeqCommandStart() const override;
  int64_t NowMs() const override;
  void FinishSeqCommand() override;
  void SleepMs(int ms) override;
  void Pump() override;

  MouseInteraction mouse{*this};
  AnnotationList annotations;
  PickCube pick;
  platform::LayeredWindow annotationWindow;
  CScaleBar scaleBar;
  CColorBar colorBar;
  CDiceCube diceCube;
  DlgTrimPass trimPass;
  // The sequencer command in progress (its start, ms; 0 none) and how it is reported done:
  // the command link's, unless these stand in for it.
  int64_t seqCommandStart = 0;
  std::function<void()> finishSeqCommand;
  int rememberedSlider = 0;

 private:
  bool PointerInSlider(int id) const;
  bool Nd0Show() const;
  bool Nd1Show() const;
  MarkContext Marks() const;
  bool MipPixel(ScreenPoint p, uint16_t* u, uint16_t* v) const;
  void SetAnnotationLamp(bool on, bool enabled);
  // What the drawing layer is to show: an open tracer or tracker, shown marks, a trim in progress.
  bool DrawingLayerHolds() const;
  void DrawLayerContent(int flag);
  void DrawLassoOutline();
  void PaintTrimShape();

  CDlg& dlg_;
  unsigned flags_ = 0;
  double lastScale_ = -1;
  int lastBarGrey_ = -1;
  // The drawing layer shows something that a redraw must take along or clear.
  bool layerInked_ = false;
  bool redrawingLayer_ = false;
  // The trim shape being dragged (mode -1: none).
  TrimShape shape_{};
  int shapeMode_ = -1;
};

}  // namespace volmira
