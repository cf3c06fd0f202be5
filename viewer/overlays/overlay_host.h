#pragma once
// What the floating overlays over the view (colour bar, scale bar, orientation cube) need of
// the main window; the main dialog implements it.

#include <cstdint>

#include "platform/geometry.h"
#include "platform/window.h"
#include "viewer/render/view_transform.h"

namespace volmira {

class OverlayHost {
 public:
  virtual ~OverlayHost() = default;
  // The view control's screen rectangle and its stored width.
  virtual platform::Rect ViewScreenRect() const = 0;
  virtual bool DataOpen() const = 0;
  virtual int ColorMode() const = 0;  // 1 grey, 2 and 3 depth, 4 difference, 5 saturation
  // Millimetres per view pixel (0 until an image was shown) and the voxel size.
  virtual double DisplayScale() const = 0;
  virtual double VoxelSize() const = 0;
  virtual ViewTransform& View() = 0;
  virtual void RequestRedraw(uint32_t bits) = 0;
  virtual bool RedrawPending() const = 0;

  // The colour bar's values.
  virtual bool ReverseFlag(int colorMode) const = 0;
  virtual int ColorMapIndex() const = 0;
  virtual const uint32_t* ColorMap() const = 0;  // 256 entries of the current map, blue in byte 0
  virtual void ColorWindow(int colorMode, double* low, double* high) const = 0;
  virtual void ColorLimits(int colorMode, double* low, double* high) const = 0;
  virtual void SetColorWindow(int colorMode, double low, double high) = 0;
  // The brightness field (integer value 0..200 and its real value in steps).
  virtual int BrightnessValue() const = 0;
  virtual double BrightnessReal() const = 0;
  virtual void SetBrightnessValue(int value) = 0;
  // The tracing colouring's colour mode for the bar: 0 leaves the main mode.
  virtual int TracingColorMode() const { return 0; }
  // The preferences' tooltip setting: 0 none, 1 short, 2 detailed.
  virtual int ToolTipMode() const = 0;

  // A sequencer command in progress: its start (ms, 0 none), the clock, and its end.
  virtual int64_t SeqCommandStart() const { return 0; }
  virtual int64_t NowMs() const = 0;
  virtual void FinishSeqCommand() {}
  virtual void SleepMs(int) {}
  virtual void Pump() {}
};

// The overlays' colour key.
inline constexpr uint32_t kOverlayKey = 0;

// Moves a floating window to the top of the z-order at `r` only when it lies elsewhere: a
// move repaints it, and its paint places it again.
inline void MoveIfChanged(platform::Window& w, const platform::Rect& r) {
  if (w.GetWindowRect() == r) return;
  w.SetWindowPos(platform::ZOrder::Top, r.left, r.top, r.Width(), r.Height(), platform::kSwpNoActivate);
}

}  // namespace volmira
