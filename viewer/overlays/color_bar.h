#pragma once
// CColorBar: the colour scale beside the projection, the ramp of the current colour mode with
// value labels and a unit sign. A drag moves it over the view; the wheel changes the value
// range of the mode (the brightness in the grey mode).

#include <string>
#include <vector>

#include "platform/layered_window.h"
#include "platform/tooltip.h"
#include "viewer/overlays/overlay_host.h"

namespace volmira {

struct ColorBarSettings {
  int size = 0, wide = 0, unit = 0, font = 0;
  static ColorBarSettings FromProfile();
  double HalfHeight() const { return (size + 10) * 0.0125; }  // t
  double Width() const { return (wide + 10) * 0.001; }        // k
};

// The tick step for a range: the first table entry not above 2^unit * range * 0.2; 0 when
// none fits.
double ColorBarStep(double range, int unit);
// The step the labels use on a bar of client height hc with labels labelHeight pixels high:
// ColorBarStep's where neighbouring labels lie further apart than a label is high, else the
// next wider of 1, 2, 4, 5 in a decade until they do; 0 when no step fits or the range is
// not a finite positive number.
double ColorBarLabelStep(double range, int unit, int hc, int labelHeight);
// The labels' format: decimals by the step, one more while two consecutive labels between
// low and high would read the same (up to five).
std::string ColorBarFormat(double low, double high, double step);
// The label texts with their y in a client area of height hc (strip from h to b).
struct ColorBarLabel {
  int y = 0;
  std::string text;
};
std::vector<ColorBarLabel> ColorBarLabels(double low, double high, double step, int hc);

// The grey mode's window about v = 5000 * 10^(-0.1 B - 0.5 M) with k' = 1 / contrast.
void GreyBarRange(double brightness, int magBright, double contrast, double* low, double* high);

class CColorBar : public platform::LayeredWindow {
 public:
  CColorBar(OverlayHost& host, double* position) : host_(host), pos_(position) {}
  bool CreateBar(platform::Window* owner);
  // Its tip, shown only with Japanese captions and detailed tooltips (the tips are Japanese).
  void SetToolTip();
  void PlaceInView();
  void DrawScale(int force);
  // The destructor's [Option] ColorBarPos.
  void SavePosition() const;
  // The range the bar shows for the current mode (after the tracing colouring).
  int ShownMode() const;
  void ShownRange(int mode, double* low, double* high) const;
  bool Wheel(int delta, int screenY, bool right, bool shift, bool control);

 protected:
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;

 private:
  void BeginDrag(platform::Point point);
  platform::ToolTip tip_;
  bool tipCreated_ = false;
  OverlayHost& host_;
  double* pos_;
  platform::Point dragStart_{-1, -1};
  platform::Rect startRect_{};
  bool left_ = false, right_ = false;
  struct Cache {
    double low = 0, high = 0;
    int mode = -1;
    bool reverse = false;
    int map = -1;
  } cache_;
};

}  // namespace volmira
