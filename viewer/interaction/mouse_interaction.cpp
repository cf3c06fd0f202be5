/*
 * Turns mouse events into changes of the view and calls on the host: left drags rotate, right
 * drags pan, middle drags draw a trim shape or lasso, and the wheel spins, sweeps, rolls or zooms.
 * A press records its position and button flag in the shared state, moves work from that record,
 * and the release commits the result or treats an unmoved pointer as a click. The left button can
 * stand in for the other two through modifier keys, so releases are routed by the flags set at the
 * press. A press position of (-1, -1) means that no press is pending.
 */
#include "viewer/interaction/mouse_interaction.h"

#include <algorithm>
#include <cmath>


namespace volmira {

namespace {
// RedrawRequests bits: render again; tone-map again and show.
constexpr uint32_t kRenderAgain = 1u << 0, kToneMapAgain = 1u << 1;

// One step of 2 is enough for inputs from -3 to 3: 1.2 becomes -0.8.
float Wrap(float v) {
  if (v > 1) v -= 2;
  if (v < -1) v += 2;
  return v;
}
}  // namespace

bool MouseInteraction::PressInView(ScreenPoint p, float* fx, float* fy) const {
  return host_.View().ScreenToViewFraction(p, fx, fy);
}

void MouseInteraction::StopSpin() {
  ViewTransform& v = host_.View();
  host_.SetContinuousRotation(false);
  host_.ShowSpinRunning(false);
  host_.RequestRender(false);
  v.snapshotInForce = false;
  // The orientation reached becomes the base before the angles are cleared, so the next drag goes
  // on from where the spin stopped.
  v.base = v.current;
  v.cubeBase = v.cube;
  v.alpha = v.beta = v.gamma = 0;
}

// Compares device pixels exactly, so a move of a single pixel already makes the gesture a drag. A
// pointer that returns to its starting pixel counts as a click again.
bool MouseInteraction::AtPressPixel(ScreenPoint p) const {
  const ScreenPoint d = host_.DevicePixels(p);
  return d.x == state.pressDevice.x && d.y == state.pressDevice.y;
}

void MouseInteraction::OnLButtonDown(ScreenPoint p) {
  // The modifiers are tested before any state is written, so a redirected press never sets
  // leftDown. OnLButtonUp finds the right handler from middleDown or rightDown, even if the key
  // has been let go by then.
  if (host_.Held(HeldKey::Control)) return OnMButtonDown(p);
  if (host_.Held(HeldKey::Shift)) return OnRButtonDown(p);
  if (host_.Held(HeldKey::Space)) {
    if (host_.DataOpen()) host_.DiameterPick(p);
    return;
  }
  host_.SetCapture(true);
  host_.SetAnnotationPressTicks(1, p);
  if (host_.ContinuousRotation()) StopSpin();
  state.leftDown = true;
  host_.RestartFrameTimes();
  state.press = p;
  state.pressDevice = host_.DevicePixels(p);
  state.pressInView = PressInView(p, &state.pressFx, &state.pressFy);
  state.pressCursor = host_.CursorScreen();
  state.windowAtPress = host_.WindowTopLeft();
}

void MouseInteraction::DragRender() {
  // Without a pending press there is no drag to render, as after ForgetPress.
  if (state.press.x == -1 && state.press.y == -1) return;
  host_.View().SaveRotationSnapshot(host_.GpuPath(), host_.PointLamp());
  host_.RequestRender(true);
  if (host_.GpuPath()) host_.RequestRender(true);
}

void MouseInteraction::OnMouseMove(ScreenPoint p) {
  // A repeated event at the same position is dropped, which saves a render during a drag.
  if (p.x == state.lastMove.x && p.y == state.lastMove.y) return;
  state.lastMove = p;
  if (host_.HidePreviews()) return;
  if (state.middleDown && host_.LassoMode()) {
    // The lasso needs its starting call before any tracking call, so one switched on after the
    // press is started here first.
    if (!state.middleLasso) BeginLassoAtPress();
    host_.TrackTrimLasso(p, 1);
    return;
  }
  if (state.middleDown && state.middleLasso) return;  // the lamp went out: the drag ends idle
  if (host_.LassoHoldsPoints()) return;
  ViewTransform& v = host_.View();
  if (!host_.Loading()) {
    // Cleared first, so off the volume the location reads 0, 0, 0 and the value -1 rather than the
    // last voxel's.
    state.location[0] = state.location[1] = state.location[2] = 0;
    state.cursorValue = -1;
    uint16_t xyz[3];
    if (v.ScreenToVoxel(p, host_.MipSize(), host_.MipSource(), false, host_.Volume(), xyz)) {
      for (int i = 0; i < 3; ++i) state.location[i] = xyz[i];
      state.cursorValue = 0;  // on a voxel: the host reads its value
    }
    float fx, fy;
    if (v.ScreenToViewFraction(p, &fx, &fy) && !state.middleDown) host_.RefreshLocation();
  }
  if (state.pressInView) {
    if (state.leftDown) {
      const float k = host_.Held(HeldKey::Shift) ? 0.5f : 2.0f;
      if (v.ScreenToViewFraction(p, &state.cursorFx, &state.cursorFy)) {
        // Angles are measured from the press, not from the last move, so they do not add up
        // between events. Dragging a quarter of the view's width gives 0.5, or 0.125 with Shift.
        // Shift has to go down after the button, since a press with Shift held starts a pan
        // instead.
        v.beta = Wrap((state.cursorFx - state.pressFx) * k);
        v.gamma = Wrap((state.pressFy - state.cursorFy) * k);
      }
      DragRender();
    } else if (state.middleDown) {
      DrawTrimShape(p);
    } else if (state.rightDown) {
      PanView(p);
    }
  } else if (state.leftDown && !(state.press.x == -1 && state.press.y == -1)) {
    // Works in screen coordinates because client coordinates shift with the window as it moves. A
    // window at 100 pressed at 500 and dragged to 530 goes to 130.
    const ScreenPoint c = host_.CursorScreen();
    host_.MoveWindowTo(ScreenPoint{state.windowAtPress.x + c.x - state.pressCursor.x,
                                   state.windowAtPress.y + c.y - state.pressCursor.y});
    // Hides the floating windows once per drag; the flag tells the release to show them again.
    if (!state.windowDragged) {
      state.windowDragged = true;
      host_.HideFloatingWindows();
    }
  }
}

void MouseInteraction::OnLButtonUp(ScreenPoint p) {
  if (host_.Held(HeldKey::Space)) return;
  if (state.middleDown) return OnMButtonUp(p);
  if (state.rightDown) return OnRButtonUp(p);
  host_.SetCapture(false);
  host_.SetAnnotationPressTicks(0, p);
  state.leftDown = false;
  if (state.press.x == -1 && state.press.y == -1) return;
  ViewTransform& v = host_.View();
  v.snapshotInForce = false;
  if (state.pressInView) {
    // Commits the rotation: the next drag starts from this orientation, and with the angles at
    // zero the turn is not applied twice.
    v.base = v.current;
    v.cubeBase = v.cube;
    v.alpha = v.beta = v.gamma = 0;
    if (!AtPressPixel(p)) {
      host_.SetRenderState(3);
    } else if (host_.TraceMode() == 1 || host_.TraceMode() == 2) {
      host_.SetPendingViewClick(15, p);
    } else if (host_.Held(HeldKey::Alt)) {
      host_.AddPointAtCursor(p);
    }
  } else {
    if (host_.Held(HeldKey::RightButton)) {
      // Cleared here because the return skips the clearing at the end.
      state.press = ScreenPoint{-1, -1};
      host_.CloseViewer();
      return;
    }
    host_.StoreScreenRects();
  }
  if (state.windowDragged) {
    state.windowDragged = false;
    host_.ShowFloatingWindows();
  }
  state.press = ScreenPoint{-1, -1};
}

// Abandons a left press. A release that still arrives stops at the (-1, -1) test, so it neither
// commits a rotation nor counts as a click.
void MouseInteraction::ForgetPress() {
  state.press = ScreenPoint{-1, -1};
  state.leftDown = false;
  host_.SetCapture(false);
}

void MouseInteraction::OnLButtonDblClk(ScreenPoint p) {
  ViewTransform& v = host_.View();
  uint16_t u, w;
  const int n = host_.MipSize();
  const uint16_t* source = host_.MipSource();
  if (v.ScreenToMipPixel(p, n, &u, &w) && source && !host_.Loading()) {
    // The source holds three values per projection pixel, the voxel's x, y and z, in rows of n
    // pixels. All three at zero is taken as no voxel.
    const uint16_t* s = source + 3 * (static_cast<size_t>(w) * n + u);
    if (s[0] != 0 || s[1] != 0 || s[2] != 0) {
      state.cursorValue = 0;
      // A hit more than 3 voxels from the pivot on some axis moves the pivot there; a nearer one
      // starts the spin. With the pivot at x = 100 and the other axes equal, 103 spins and 104
      // moves.
      if (std::abs(s[0] - v.pivot[0]) > 3 || std::abs(s[1] - v.pivot[1]) > 3 ||
          std::abs(s[2] - v.pivot[2]) > 3) {
        // savedPivot must change too, since PanView counts from it and would otherwise jump back
        // to the old centre.
        for (int i = 0; i < 3; ++i) v.pivot[i] = v.savedPivot[i] = s[i];
        host_.PivotChanged();
        host_.RequestRedraw(kRenderAgain);
        host_.CenterPointerInView();
      } else {
        host_.ShowSpinRunning(true);
        host_.SetContinuousRotation(true);
        v.spinStartBeta = v.beta;
        v.spinStartGamma = v.gamma;
        v.spinVelocity = 1;
        v.spinAcceleration = 0;
        v.SaveRotationSnapshot(host_.GpuPath(), host_.PointLamp());
        host_.RequestRender(true);
        host_.RestartFrameTimes();
      }
    }
  }
  host_.SetPendingViewClick(0, p);
}

void MouseInteraction::OnRButtonDown(ScreenPoint p) {
  // A middle drag still needs its own press position, which a right press would overwrite.
  if (state.middleDown) return;
  host_.SetCapture(true);
  state.rightDown = true;
  host_.View().snapshotInForce = false;
  state.press = p;
  state.pressDevice = host_.DevicePixels(p);
  state.pressInView = PressInView(p, &state.pressFx, &state.pressFy);
  state.pressCursor = host_.CursorScreen();
}

void MouseInteraction::PanView(ScreenPoint p) {
  if (host_.LinkBlocks(false)) return;
  ViewTransform& v = host_.View();
  if (!v.ScreenToViewFraction(p, &state.cursorFx, &state.cursorFy)) return;
  const double w = v.viewWidth, h = v.viewHeight, m = std::min(w, h);
  const double n = host_.MipSize(), z = v.zoom > 0 ? v.zoom : 1;
  // Dividing by the shorter side and the zoom turns the drag into projection pixels. With n = 512,
  // a 1600 x 1200 view and zoom 1, a tenth of the width is 68.27; with the identity matrix the
  // pivot's x drops by 68. The 1024 is multiplied back in below.
  const double f = (state.cursorFx - state.pressFx) * n * (1 / z) * w / m / 1024;
  const double l = (state.cursorFy - state.pressFy) * n * (1 / z) * h / m / 1024;
  const Matrix3& M = v.current;
  // Starts from savedPivot on every move, so neither the offset nor its rounding builds up during
  // the drag.
  for (int i = 0; i < 3; ++i)
    v.pivot[i] = v.savedPivot[i] - static_cast<int>((M[3 + i] * l + M[i] * f) * 1024);
  host_.PivotChanged();
  DragRender();
}

void MouseInteraction::OnRButtonUp(ScreenPoint p) {
  if (host_.LassoMode() && host_.LassoHoldsPoints()) host_.DiscardLasso();
  // While the middle button is in use its drag owns the capture and the press, so this release
  // must leave both alone.
  if (host_.Held(HeldKey::MiddleButton) || state.middleDown) return;
  host_.SetCapture(false);
  state.rightDown = false;
  ViewTransform& v = host_.View();
  v.snapshotInForce = false;
  // Commits the pan as the starting point of the next one.
  v.savedPivot = v.pivot;
  if (state.press.x == -1 && state.press.y == -1) return;
  // A wheel roll made with the button held counts as a drag, so letting go on the press pixel does
  // not delete a point.
  if (state.wheelRender || !AtPressPixel(p)) {
    state.wheelRender = false;
    host_.SetRenderState(3);
  } else {
    if (host_.Held(HeldKey::Space)) host_.DeleteNearestAnnotation(p);
    // Tracing modes 1 and 2 come before Alt: there the click deletes an input node and leaves the
    // user points alone.
    const int mode = host_.TraceMode();
    if (mode == 1 || mode == 2)
      host_.DeleteNearestInputNode(mode, p);
    else if (host_.Held(HeldKey::Alt))
      host_.RemovePointAtCursor(p);
  }
  state.press = ScreenPoint{-1, -1};
}

void MouseInteraction::OnMButtonDown(ScreenPoint p) {
  if (host_.Busy()) return;
  // With the right button down, a middle press is a single rotation step and starts no drag.
  if (host_.Held(HeldKey::RightButton) || state.rightDown) {
    host_.RotateStep(1);
    return;
  }
  state.leftDown = state.rightDown = false;
  host_.SetCapture(true);
  state.middleDown = true;
  state.press = p;
  state.pressDevice = host_.DevicePixels(p);
  state.pressInView = PressInView(p, &state.pressFx, &state.pressFy);
  // Remembers whether the drag began as a lasso, since the lamp can change before the release;
  // moves and the release compare the two.
  state.middleLasso = host_.LassoMode();
  if (state.middleLasso) {
    host_.TrackTrimLasso(p, 0);
    return;
  }
  const ViewTransform& v = host_.View();
  StartTrimShape(state.shape, static_cast<int>(v.viewWidth * state.pressFx),
                 static_cast<int>(v.viewHeight * state.pressFy));
}

void MouseInteraction::DrawTrimShape(ScreenPoint p) {
  const ViewTransform& v = host_.View();
  float fx, fy;
  // Outside the view the shape keeps its last drawn size.
  if (!v.ScreenToViewFraction(p, &fx, &fy)) return;
  const int mode = host_.TrimMode();
  UpdateTrimShape(state.shape, mode, p.x - v.viewLeft, p.y - v.viewTop);
  host_.DrawTrimShape(state.shape, mode);
}

void MouseInteraction::OnMButtonUp(ScreenPoint p) {
  host_.SetCapture(false);
  if (!state.middleDown) return;
  // Without movement nothing is trimmed; the shape is only erased. The lasso is exempt, because
  // its tracking has to be told of the release.
  if (AtPressPixel(p) && !host_.LassoMode()) {
    state.middleDown = false;
    host_.EraseTrimShape();
    return;
  }
  state.middleDown = false;
  if (host_.LassoMode()) {
    if (!state.middleLasso) BeginLassoAtPress();
    state.middleLasso = false;
    host_.TrackTrimLasso(p, 2);
    return;
  }
  if (state.middleLasso) {
    // The lasso lamp went out during the drag: its lasso is gone, and no shape was drawn.
    state.middleLasso = false;
    host_.EraseTrimShape();
    return;
  }
  const ViewTransform& v = host_.View();
  const int mode = host_.TrimMode();
  const int n = host_.MipSize();
  // Projection pixels of the two corners, clamped onto the image.
  auto toPixel = [&](ScreenPoint q, int* x, int* y) {
    // Centres the square projection along the longer side, then undoes the zoom about the middle.
    // In a 1600 x 1200 view with n = 512 and zoom 1, x = 1000 gives 0.833 - 0.167 = 0.667, so
    // pixel 341. Points in the side margins clamp to the edge columns.
    const int ox = q.x - v.viewLeft, oy = q.y - v.viewTop;
    const double s = std::min(v.viewWidth, v.viewHeight);
    if (s <= 0) return;
    double a = ox / s, b = oy / s;
    if (v.viewHeight < v.viewWidth) a -= static_cast<double>(v.viewWidth - v.viewHeight) / (2.0 * v.viewHeight);
    if (v.viewWidth < v.viewHeight) b -= static_cast<double>(v.viewHeight - v.viewWidth) / (2.0 * v.viewWidth);
    const double z = v.zoom > 0 ? v.zoom : 1;
    *x = std::clamp(static_cast<int>(std::floor(((a - 0.5) / z + 0.5) * n)), 0, std::max(0, n - 1));
    *y = std::clamp(static_cast<int>(std::floor(((b - 0.5) / z + 0.5) * n)), 0, std::max(0, n - 1));
  };
  ScreenPoint a = state.press;
  // In modes 1 and 2 the press is the centre, so the opposite corner mirrors the pointer: pressed
  // at 100 and released at 130, the shape runs from 70 to 130.
  if (mode == 1 || mode == 2) a = ScreenPoint{2 * state.press.x - p.x, 2 * state.press.y - p.y};
  int ax = 0, ay = 0, bx = 0, by = 0;
  toPixel(a, &ax, &ay);
  toPixel(p, &bx, &by);
  // The drag may go in any direction, so the corners are sorted first.
  const int x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
  const bool invert = host_.Held(HeldKey::Shift) || host_.Held(HeldKey::RightButton);
  host_.EraseTrimShape();
  StartTrimShape(state.shape, 0, 0);
  host_.ApplyTrimShape(mode, x0, y0, x1, y1, invert, !host_.Held(HeldKey::Alt));
  state.rightDown = state.middleDown = state.leftDown = false;
}

void MouseInteraction::BeginLassoAtPress() {
  // The lamp's click was taken after the press (the viewer was busy when both came): the
  // lasso starts where the middle button went down, not at the rubber band of a trim shape.
  state.middleLasso = true;
  host_.EraseTrimShape();
  StartTrimShape(state.shape, 0, 0);
  host_.TrackTrimLasso(state.press, 0);
}

// Discards the lasso's points whichever way the mode changes, whereas OnLassoLamp discards them
// only when switching off.
void MouseInteraction::OnMButtonDblClk(ScreenPoint) {
  host_.SetLassoMode(!host_.LassoMode());
  host_.DiscardLasso();
}

void MouseInteraction::OnLassoLamp() {
  host_.SetLassoMode(!host_.LassoMode());
  if (!host_.LassoMode()) host_.DiscardLasso();
}

// The first match wins: the scale bar, then a running spin, the slice sweep, a roll with the right
// button or Control, and last the zoom. Only the sign of delta sets the step, so a large turn
// counts as one.
void MouseInteraction::OnMouseWheel(int delta, ScreenPoint client, ScreenPoint screen) {
  if (state.middleDown) return;
  const int s = delta > 0 ? 1 : -1;
  if (host_.WheelToScaleBar(screen, delta)) return;
  if (!host_.PointInView(client)) return;
  ViewTransform& v = host_.View();
  if (host_.ContinuousRotation()) {
    host_.StepSpinSpeed(s);
    host_.RequestRedraw(kToneMapAgain);
  } else if (host_.SliceSweep()) {
    host_.StepSweepSlice(s);
  } else if (host_.Held(HeldKey::RightButton) || host_.Held(HeldKey::Control)) {
    // One notch turns by 0.02, or 0.005 with Shift. The angle is set only around the render
    // request, then cleared and the orientation kept as the base, so the next notch adds to this
    // one.
    v.alpha = static_cast<float>((host_.Held(HeldKey::Shift) ? 0.005 : 0.02) * s);
    host_.RequestRender(true);
    if (host_.GpuPath())
      host_.RequestRedraw(kToneMapAgain);
    else
      state.wheelRender = true;
    v.alpha = 0;
    v.base = v.current;
    v.cubeBase = v.cube;
  } else if (!host_.LinkBlocks(true) && (host_.GpuPath() || host_.RenderState() == 0)) {
    host_.StepZoom(s);
  }
}

}  // namespace volmira
