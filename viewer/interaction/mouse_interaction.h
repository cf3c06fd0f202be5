#pragma once
// The main window's mouse over the view: turn (left drag), pan (right drag), trim shapes and
// the lasso (middle), the pivot and the spin (double click), the wheel's zoom, spin speed,
// slice and turn, the window's own drag outside the view, and the clicks that reach the
// tracer, the point lists, the annotations and the diameter pick.
//
// Points are the main window's client coordinates (the wheel's too: the host converts);
// everything the handlers change outside their own state goes through `InteractionHost`,
// which the main dialog implements.

#include <cstdint>

#include "viewer/interaction/trim_shape.h"
#include "viewer/render/view_transform.h"

namespace volmira {

struct MouseState {
  ScreenPoint press{-1, -1};  // no press pending while (-1, -1)
  ScreenPoint pressDevice{-1, -1};  // the press in the screen's device pixels
  bool pressInView = false;
  float pressFx = 0, pressFy = 0, cursorFx = 0, cursorFy = 0;
  ScreenPoint pressCursor;  // the pointer's screen position at the press
  ScreenPoint windowAtPress;
  bool leftDown = false, rightDown = false, middleDown = false;
  // The middle drag draws the lasso (it began in lasso mode, or the mode came on during it).
  bool middleLasso = false;
  bool windowDragged = false;
  bool wheelRender = false;
  ScreenPoint lastMove{-99999, -99999};
  TrimShape shape;
  // The cursor location of the information panel.
  double location[3] = {0, 0, 0};
  int cursorValue = -1;
};

// Keys as the handlers ask for them.
enum class HeldKey { Shift, Control, Alt, Space, LeftButton, RightButton, MiddleButton };

class InteractionHost {
 public:
  virtual ~InteractionHost() = default;
  virtual ViewTransform& View() = 0;
  // The tick's countdowns: the pending view click (delivered to the tracer or tracker) and
  // the long press that opens an annotation; the continuous rotation.
  virtual void SetPendingViewClick(int ticks, ScreenPoint p) = 0;
  virtual void SetAnnotationPressTicks(int ticks, ScreenPoint p) = 0;
  virtual bool ContinuousRotation() const = 0;
  virtual void SetContinuousRotation(bool on) = 0;
  virtual bool Held(HeldKey key) const = 0;
  virtual void SetCapture(bool on) = 0;
  virtual ScreenPoint CursorScreen() const = 0;
  // A client point of the mouse message being handled in the screen's device pixels (where Qt
  // scales the window, finer than client pixels): a click is a release on the press's pixel.
  virtual ScreenPoint DevicePixels(ScreenPoint client) const { return client; }

  // The data set.
  virtual bool DataOpen() const = 0;
  virtual bool Loading() const = 0;
  virtual bool Busy() const = 0;  // any busy bit
  virtual bool GpuPath() const = 0;
  virtual int MipSize() const = 0;
  virtual const uint16_t* MipSource() const = 0;
  virtual VolumeSize Volume() const = 0;
  virtual int TraceMode() const = 0;
  virtual bool SliceSweep() const = 0;
  virtual bool PointLamp() const = 0;  // lamp "N"

  // Rendering.
  virtual void RequestRender(bool interactive) = 0;
  virtual void SetRenderState(int state) = 0;
  virtual int RenderState() const = 0;
  virtual void RequestRedraw(uint32_t bits) = 0;  // RedrawRequests
  virtual void ShowSpinRunning(bool running) = 0;  // the spin-speed field's colour
  virtual void RestartFrameTimes() = 0;
  virtual void PivotChanged() = 0;  // the centre lamp follows; the loader's copy too
  virtual void CenterPointerInView() = 0;
  virtual void RefreshLocation() = 0;  // the information panel's "Location"
  virtual bool HidePreviews() = 0;  // a slot thumbnail or a preview was hidden

  // Clicks handed on.
  virtual void DeleteNearestInputNode(int traceMode, ScreenPoint p) = 0;
  virtual void AddPointAtCursor(ScreenPoint p) = 0;
  virtual void RemovePointAtCursor(ScreenPoint p) = 0;
  virtual void DeleteNearestAnnotation(ScreenPoint p) = 0;
  virtual void DiameterPick(ScreenPoint p) = 0;
  virtual void RotateStep(int reverse) = 0;

  // Trimming.
  virtual bool LassoMode() const = 0;
  virtual void SetLassoMode(bool on) = 0;
  virtual bool LassoHoldsPoints() const = 0;
  virtual void TrackTrimLasso(ScreenPoint p, int phase) = 0;
  virtual void DiscardLasso() = 0;
  virtual int TrimMode() const = 0;
  virtual void DrawTrimShape(const TrimShape& shape, int mode) = 0;
  // The trim shape goes; the layer shows again what it holds without it.
  virtual void EraseTrimShape() = 0;
  virtual void ApplyTrimShape(int mode, int x0, int y0, int x1, int y1, bool invert, bool apply) = 0;

  // The wheel.
  virtual bool WheelToScaleBar(ScreenPoint screen, int delta) = 0;  // true when it took it
  virtual bool PointInView(ScreenPoint client) const = 0;
  virtual void StepSpinSpeed(int s) = 0;
  virtual void StepSweepSlice(int s) = 0;
  virtual bool LinkBlocks(bool zoom) const = 0;  // link lamp on with LinkZoom / LinkMove
  virtual void StepZoom(int s) = 0;

  // The window.
  virtual ScreenPoint WindowTopLeft() const = 0;
  virtual void MoveWindowTo(ScreenPoint topLeft) = 0;
  virtual void HideFloatingWindows() = 0;
  virtual void ShowFloatingWindows() = 0;
  virtual void StoreScreenRects() = 0;
  virtual void CloseViewer() = 0;
};

class MouseInteraction {
 public:
  explicit MouseInteraction(InteractionHost& host) : host_(host) {}

  void OnLButtonDown(ScreenPoint p);
  void OnLButtonUp(ScreenPoint p);
  void OnMouseMove(ScreenPoint p);
  void OnLButtonDblClk(ScreenPoint p);
  void OnRButtonDown(ScreenPoint p);
  void OnRButtonUp(ScreenPoint p);
  void OnMButtonDown(ScreenPoint p);
  void OnMButtonUp(ScreenPoint p);
  void OnMButtonDblClk(ScreenPoint p);
  // The lasso lamp's click: drawing mode on or off; off forgets the lasso being drawn.
  void OnLassoLamp();
  // `client`: the pointer in client coordinates, `screen` on the screen.
  void OnMouseWheel(int delta, ScreenPoint client, ScreenPoint screen);
  // The long-press edit consumed the press.
  void ForgetPress();

  MouseState state;

 private:
  void PanView(ScreenPoint p);
  void DrawTrimShape(ScreenPoint p);
  void DragRender();
  void BeginLassoAtPress();
  void StopSpin();
  bool PressInView(ScreenPoint p, float* fx, float* fy) const;
  bool AtPressPixel(ScreenPoint p) const;  // released on the device pixel it was pressed on

  InteractionHost& host_;
};

}  // namespace volmira
