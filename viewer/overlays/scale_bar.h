#pragma once
// CScaleBar: the length scale over the view, a bar of alternately coloured segments of one
// length from a fixed table with its total length, following the display scale. It moves
// with a right drag (or Shift with the left button), turns by 6 degrees a wheel notch, stands
// upright or level with a middle click, and resizes with the wheel while the right button is
// held.

#include <string>

#include "platform/layered_window.h"
#include "platform/tooltip.h"
#include "viewer/overlays/overlay_host.h"

namespace volmira {

// The four preferences' numbers and the segment-number lamp ([Option]).
struct ScaleBarSettings {
  int size = 0, wide = 0, unit = 0, font = 0;
  bool unitNumbers = true;
  static ScaleBarSettings FromProfile();
};

// What one drawing of the bar shows, for the display scale (mm per view pixel), the view's
// width V and the window's side a.
struct ScaleBarPlan {
  double step = 0;      // the segment length e
  int segments = 0;     // l
  double segment = 0;   // h: a segment as a fraction of the window
  std::string label;    // "6  mm"
  std::string segmentText;
};
ScaleBarPlan PlanScaleBar(double displayScale, int viewWidth, int side, int unitShift,
                          bool voxelSizeZero);
// The segment number: "%.0f" from 1, else "%.1f", leading zeros removed.
std::string ScaleSegmentText(double e);

class CScaleBar : public platform::LayeredWindow {
 public:
  // `position`: x, y (fractions of the view) and the angle, kept in the view settings.
  CScaleBar(OverlayHost& host, double* position) : host_(host), pos_(position) {}
  bool CreateBar(platform::Window* owner);
  // Its tip, shown only with Japanese captions and detailed tooltips (the tips are Japanese).
  void SetToolTip();
  // [Option] ScaleBarPos (with SaveBarPos on), at the second tick.
  void RestorePosition();
  void SavePosition() const;
  void PlaceInView();
  void DrawBar();
  // The grip point for the main window's wheel (screen).
  platform::Point GripPoint() const { return grip_; }
  void ForgetGrip() { grip_ = platform::Point{-9999, -9999}; }
  bool OnWheel(unsigned flags, int delta);
  double Angle() const { return pos_[2]; }

 protected:
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  void OnMButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;

 private:
  void BeginDrag(bool move, platform::Point point);
  platform::ToolTip tip_;
  bool tipCreated_ = false;
  OverlayHost& host_;
  double* pos_;
  platform::Point dragStart_{-1, -1};
  platform::Rect startRect_{};
  bool move_ = false;
  platform::Point grip_{-9999, -9999};
};

}  // namespace volmira
