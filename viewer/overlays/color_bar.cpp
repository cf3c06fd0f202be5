/*
 * Draws a vertical colour scale with value labels in an overlay window and turns drags and wheel
 * turns into a new place or a new value range. Options are read afresh from the profile at each
 * placing and drawing, so changed settings need no notice here. The label helpers work as a chain:
 * the range gives a step, the step is widened until labels fit, and step and range give the number
 * format and the label positions. PlaceInView turns the fractions in pos_ into a screen rectangle
 * and then draws; a drag goes back from pixels to fractions and calls it again. The wheel changes
 * values in the host and asks it for a redraw.
 */
#include "viewer/overlays/color_bar.h"

#include <algorithm>
#include <cmath>

#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/key_state.h"

namespace volmira {

namespace {
// Largest first, as ColorBarStep takes the first entry that fits.
constexpr double kSteps[] = {5000, 4000, 2000, 1000, 500, 400, 200, 100, 50, 40, 20, 10,
                             5,    4,    2,    1,    0.5, 0.4, 0.2, 0.1, 0.05, 0.04, 0.02, 0.01};
const char* const kFace = "Yu Gothic UI Semibold";
}  // namespace

// The clamps keep the derived sizes positive: size -2 still gives a half height of 0.1, wide -5 a
// width factor of 0.005.
ColorBarSettings ColorBarSettings::FromProfile() {
  ColorBarSettings s;
  s.size = std::clamp(LoadProfileInt("Option", "ColorBarSize", 0), -2, 10);
  s.wide = std::clamp(LoadProfileInt("Option", "ColorBarWide", 0), -5, 10);
  s.unit = std::clamp(LoadProfileInt("Option", "ColorBarUnit", 0), -1, 1);
  s.font = std::clamp(LoadProfileInt("Option", "ColorBarFont", 0), -3, 5);
  return s;
}

// With unit 0, a range of 12 gives the limit 2.4 and so the step 2; unit 1 doubles the limit to
// 4.8 and gives 4.
double ColorBarStep(double range, int unit) {
  const double limit = std::pow(2.0, unit) * range * 0.2;
  for (double s : kSteps)
    if (s <= limit) return s;
  return 0;
}

namespace {

// More labels than a bar has pixel rows are never drawn apart: a loop over the labels stops
// there, whatever the range and the step.
constexpr int kMaxLabels = 10000;

// The step after s in the table's pattern, upwards: 1, 2, 4, 5 in each decade.
double WiderStep(double s) {
  // The small addend keeps a power of ten in its own decade when log10 comes out a hair low. For
  // 0.5 the decade is 0.1 and m is 5, so the next step is 1.
  const double decade = std::pow(10.0, std::floor(std::log10(s) + 1e-9));
  const double m = std::round(s / decade);
  return (m >= 5 ? 10 : m >= 4 ? 5 : m >= 2 ? 4 : 2) * decade;
}

}  // namespace

// With hc 200 the strip is 180 - 30 = 150 pixels. A range of 10 starts with step 2, which puts
// labels 30 pixels apart; labels 40 high need 41, so the step becomes 4 and the distance 60. The
// returned 0 makes ColorBarLabels return no labels.
double ColorBarLabelStep(double range, int unit, int hc, int labelHeight) {
  if (!std::isfinite(range) || !(range > 0)) return 0;
  double step = ColorBarStep(range, unit);
  if (step == 0) return 0;
  const double strip = hc * 18 / 20 - hc * 3 / 20;
  // Neighbours lie step / range * strip apart: a label's height and a pixel must fit between
  // them. Past twice the range at most one label is left, which touches none.
  while (step / range * strip < labelHeight + 1 && step <= 2 * range) step = WiderStep(step);
  return step;
}

// Tries the real label values rather than trusting the step: 0.0004 starts with three decimals,
// where 0.0008 and 0.0012 both read "0.001", and so ends with four. Without a usable step or
// limits the decimals follow from the step alone.
std::string ColorBarFormat(double low, double high, double step) {
  int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high)) return "%." + std::to_string(decimals) + "f";
  // The first multiple of the step above low; the test against low in the loop drops one that
  // rounding left at or below it.
  const double first = std::floor(low / step) + 1;
  for (; decimals < 5; ++decimals) {
    const std::string f = "%." + std::to_string(decimals) + "f";
    bool same = false;
    std::string previous;
    // Counted, not stepped: far from 0 a step of 1 may not change n at all.
    for (int i = 0; i < kMaxLabels; ++i) {
      const double v = (first + i) * step;
      if (!(v < high)) break;
      if (v <= low) continue;
      const std::string t = FormatText(f.c_str(), v);
      if (!previous.empty() && t == previous) same = true;
      previous = t;
    }
    if (!same) break;
  }
  return "%." + std::to_string(decimals) + "f";
}

// Low lies at the strip's bottom b and high at its top h. For 0 to 10 with hc 200, the value 4
// comes to 180 - 0.4 * 150 = 120.
std::vector<ColorBarLabel> ColorBarLabels(double low, double high, double step, int hc) {
  std::vector<ColorBarLabel> labels;
  if (!(step > 0) || high == low || !std::isfinite(low) || !std::isfinite(high)) return labels;
  const int h = hc * 3 / 20, b = hc * 18 / 20;
  const double range = high - low;
  const std::string format = ColorBarFormat(low, high, step);
  const double first = std::trunc(low / step);
  for (int i = 0; i < kMaxLabels; ++i) {
    const double L = (first + i) * step;
    if (!(L <= high + step)) break;
    const double at = b - (L - low) / range * (b - h);
    // Far outside the client area (a label of another range): not drawn, and no integer.
    if (!(at > -1 && at < hc + 1)) continue;
    const int y = static_cast<int>(at);
    // Labels may reach a little past the strip's ends, which is why the loop runs one step beyond
    // high: with hc 200 the strip is 30 to 180, the accepted y 26 to 186.
    if (y < (h * 88) / 100 || y > hc - (hc - b) * 7 / 10) continue;
    // Zero is written without decimals whatever the format, and a small negative value that rounds
    // to "-0" loses its sign below.
    std::string text = std::abs(L) < step * 1e-9 ? "0" : FormatText(format.c_str(), L);
    if (text == "-0") text = "0";
    if (text.size() == 1) text = " " + text;
    labels.push_back(ColorBarLabel{y, text});
  }
  return labels;
}

// Brightness 10 with magBright 0 gives v = 500, and contrast 2 then gives 250 to 750. A contrast
// of 0 or less counts as 1, which avoids the division and gives 0 to 2v.
void GreyBarRange(double brightness, int magBright, double contrast, double* low, double* high) {
  const double v = 5000 * std::pow(10.0, -0.1 * brightness - 0.5 * magBright);
  const double k = contrast > 0 ? 1 / contrast : 1;
  *low = (1 - k) * v;
  *high = (1 + k) * v;
}

// The 16 by 16 rectangle is a placeholder; the window stays hidden until PlaceInView gives it its
// real one.
bool CColorBar::CreateBar(platform::Window* owner) {
  if (!Create(owner, platform::Rect{0, 0, 16, 16}, false, 0)) return false;
  ShowWindow(platform::kSwHide);
  return true;
}

// May be called again after the language or tip mode changes: the tip is created once, later calls
// just switch it on or off.
void CColorBar::SetToolTip() {
  if (!IsCreated()) return;
  if (!tipCreated_) {
    tipCreated_ = tip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    if (tipCreated_) tip_.AddTool(this, "右ドラッグで移動、ホイール操作で値の範囲を変更できます");
  }
  tip_.Activate(LanguageJa != 0 && host_.ToolTipMode() == 2);
}

void CColorBar::SavePosition() const {
  SaveProfileText("Option", "ColorBarPos", FormatText("%.3f %.3f", pos_[0], pos_[1]));
}

// pos_[0] is the left edge as a fraction of the view's width; pos_[1] less the half height t gives
// the top as a fraction of its height. Sizes go by the shorter side: in a 1000 by 800 view with
// default options the bar is 2 * 0.125 * 800 = 200 pixels high.
void CColorBar::PlaceInView() {
  if (!IsCreated()) return;
  const platform::Rect v = host_.ViewScreenRect();
  const int w = v.Width(), h = v.Height();
  if (w <= 0 || h <= 0) return;
  const ColorBarSettings s = ColorBarSettings::FromProfile();
  const double t = s.HalfHeight(), k = s.Width();
  const int m = std::min(w, h);
  const int height = static_cast<int>(2 * t * m);
  const int width = static_cast<int>((2 * k + 0.05) * m) * 5 / 4;
  const int left = static_cast<int>(w * pos_[0] + v.left);
  const int top = static_cast<int>((pos_[1] - t) * h + v.top);
  MoveIfChanged(*this, platform::Rect{left, top, left + width, top + height});
  ShowWindow(platform::kSwShowNA);
  DrawScale(1);
}

// A tracing colour mode other than 0 takes precedence over the host's own mode.
int CColorBar::ShownMode() const {
  const int traced = host_.TracingColorMode();
  return traced != 0 ? traced : host_.ColorMode();
}

void CColorBar::ShownRange(int c, double* low, double* high) const {
  if (c == 1) {
    GreyBarRange(host_.BrightnessReal(), LoadProfileInt("Option", "MagBright", 0),
                 LoadProfileDouble("Option", "Contrast", 1.0), low, high);
    return;
  }
  host_.ColorWindow(c, low, high);
}

void CColorBar::DrawScale(int force) {
  if (!IsCreated() || !host_.DataOpen()) return;
  const int c = ShownMode();
  double low, high;
  ShownRange(c, &low, &high);
  // An empty range would make the label positions divide by zero.
  if (low == high) return;
  const bool reverse = host_.ReverseFlag(c);
  const int map = host_.ColorMapIndex();
  // Window size and profile options are not part of the cache, so a caller that changed those must
  // pass a nonzero force, as PlaceInView does.
  if (force == 0 && low == cache_.low && high == cache_.high && c == cache_.mode &&
      reverse == cache_.reverse && map == cache_.map)
    return;
  cache_ = Cache{low, high, c, reverse, map};

  const platform::Rect client = GetClientRect();
  const int wc = client.Width(), hc = client.Height();
  const platform::Rect v = host_.ViewScreenRect();
  const int m = std::min(v.Width(), v.Height());
  const ColorBarSettings s = ColorBarSettings::FromProfile();
  const int h = hc * 3 / 20, b = hc * 18 / 20;
  const int l = static_cast<int>(m * 2 * (s.wide + 10) * 0.001);
  const int x0 = l * 12 / 10;
  platform::DeviceContext dc(this);
  dc.FillRect(client, kOverlayKey);

  uint32_t table[256];
  uint32_t textColour = 0xD0D0D0;
  const uint32_t* map256 = host_.ColorMap();
  // Entry 0 of the table is the top of the strip, where the high value stands. Unreversed grey
  // therefore puts j = 255 there, while modes 2 and 3 run the opposite way to the other colour
  // modes and put map entry 0 there.
  for (int j = 0; j < 256; ++j) {
    if (c == 1) {
      const uint32_t g = static_cast<uint32_t>(std::max(j, 1));
      table[reverse ? j : 255 - j] = g | (g << 8) | (g << 16);
    } else {
      const uint32_t px = map256 ? (map256[j] & 0xFFFFFFu) : 0;  // blue in byte 0, as pixels
      const bool up = (c == 2 || c == 3) ? !reverse : reverse;
      table[up ? j : 255 - j] = px;
    }
  }
  if (c == 1) textColour = reverse ? 0x545454 : 0x64C8FF;
  if (l > 0) {
    dc.StretchPixels32(platform::Rect{0, h, l, b}, table, 1, 256, platform::Rect{0, 0, 1, 256}, false);
    // The end colours go on past the strip, by half of h at the top and up to half of h from the
    // window's lower edge at the bottom.
    dc.StretchPixels32(platform::Rect{0, h / 2, l, h}, table, 1, 1, platform::Rect{0, 0, 1, 1}, false);
    dc.StretchPixels32(platform::Rect{0, b, l, hc - h / 2}, table + 255, 1, 1, platform::Rect{0, 0, 1, 1}, false);
  }
  // The smaller of a height-based and a width-based size wins. For a client area 70 wide and 200
  // high that is 1200 / 80 = 15, and font option 0 makes it 10 * 15 / 8 = 18.
  int D = std::min(static_cast<int>(std::sqrt(2.0 * hc) * 6) * 10,
                   (static_cast<int>(std::sqrt(2.0 * wc) * 2.5) + 120) * 20) / 80;
  D = std::clamp(D, 10, 20);
  D = (s.font + 10) * D / 8;
  const double step = ColorBarLabelStep(high - low, s.unit, hc, ScaledFontCell(D));
  platform::Font fonts[3];
  const int widths[3] = {44, 40, 36};
  for (int i = 0; i < 3; ++i) CreateScaledFont(fonts[i], D, widths[i], kFace, false);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(textColour);
  if (c >= 2) {
    dc.SelectFont(fonts[0]);
    dc.DrawText(c <= 3 ? "\u339c" : "\uff05", platform::Rect{x0, 0, wc, static_cast<int>(0.4 * h)},
                platform::kDtSingleLine | platform::kDtVCenter);
  }
  for (const ColorBarLabel& label : ColorBarLabels(low, high, step, hc)) {
    const size_t n = label.text.size();
    // Longer texts take a narrower font: up to three characters the 44 width, four the 40, more
    // the 36.
    dc.SelectFont(fonts[n <= 3 ? 0 : (n == 4 ? 1 : 2)]);
    dc.DrawText(label.text, platform::Rect{x0, label.y - 24, wc, label.y + 16},
                platform::kDtSingleLine | platform::kDtVCenter | platform::kDtLeft);
  }
}

// With the right button held the window is scaled by 1.1 about its centre; otherwise its ends move
// by a hundredth of the span between the limits, twice that with Shift, half with Control. A turn
// up lowers the values: limits 0 and 100 give a step of -1.
bool CColorBar::Wheel(int delta, int screenY, bool right, bool shift, bool control) {
  const int c = host_.ColorMode();
  if (c == 1 && host_.TracingColorMode() == 0) {
    const int step = (delta > 0 ? 1 : -1) * (right ? 5 : 1);
    host_.SetBrightnessValue(std::clamp(host_.BrightnessValue() + step, 0, 200));
    // A redraw already pending will show the new value too, so quick wheel turns don't pile up
    // requests.
    if (!host_.RedrawPending()) host_.RequestRedraw(2u);
    return true;
  }
  double low, high, l0, l1;
  host_.ColorWindow(c, &low, &high);
  host_.ColorLimits(c, &l0, &l1);
  const double oldLow = low, oldHigh = high;
  if (right) {
    const double centre = (low + high) / 2, half = (high - low) / 2 * (delta > 0 ? 1.1 : 1 / 1.1);
    low = centre - half;
    high = centre + half;
  } else {
    double step = -0.01 * (l1 - l0);
    if (shift) step *= 2;
    if (control) step /= 2;
    if (delta < 0) step = -step;
    const platform::Rect r = GetWindowRect();
    const int y = screenY - r.top, hh = r.Height();
    // The top quarter of the bar moves the high end alone, the bottom quarter the low end alone,
    // the middle both. An end stays put if the step would take it to its limit or to the other
    // end.
    if (y < hh / 4) {
      if (high + step < l1 && high + step > low) high += step;
    } else if (y >= hh * 3 / 4) {
      if (low + step > l0 && low + step < high) low += step;
    } else {
      low += step;
      high += step;
    }
  }
  if (low != oldLow || high != oldHigh) {
    host_.SetColorWindow(c, low, high);
    if (!host_.RedrawPending()) host_.RequestRedraw(2u);
  }
  return true;
}

// The placement is kept; a paint only draws the content again.
void CColorBar::OnPaint() { DrawScale(1); }

// The start is kept in screen coordinates because the window moves under the pointer, which would
// shift client coordinates during the drag.
void CColorBar::BeginDrag(platform::Point point) {
  SetCapture();
  dragStart_ = ClientToScreen(point);
  startRect_ = GetWindowRect();
}

void CColorBar::OnLButtonDown(unsigned, platform::Point point) {
  left_ = true;
  BeginDrag(point);
}
void CColorBar::OnRButtonDown(unsigned, platform::Point point) {
  right_ = true;
  BeginDrag(point);
}

void CColorBar::OnMouseMove(unsigned, platform::Point point) {
  // An x of -1 marks that no drag is on.
  if (dragStart_.x == -1) return;
  const platform::Point c = ClientToScreen(point);
  const platform::Rect v = host_.ViewScreenRect();
  const ColorBarSettings s = ColorBarSettings::FromProfile();
  const double t = s.HalfHeight(), k = s.Width();
  const int left = startRect_.left + c.x - dragStart_.x, top = startRect_.top + c.y - dragStart_.y;
  double x = static_cast<double>(left - v.left) / v.Width();
  // Keeps the bar inside the view: with default options x stays within 0.01 to 0.955, and y within
  // 0.125 to 0.875.
  x = std::max(std::min(x, 0.975 - 2 * k), k);
  double y = static_cast<double>(top - v.top) / v.Height() + t;
  y = std::max(std::min(y, 1 - t), t);
  pos_[0] = x;
  pos_[1] = y;
  PlaceInView();
}

// Releasing either button ends the drag, even if the other is still down.
void CColorBar::OnLButtonUp(unsigned, platform::Point) {
  ReleaseCapture();
  left_ = right_ = false;
  dragStart_ = platform::Point{-1, -1};
}
void CColorBar::OnRButtonUp(unsigned flags, platform::Point point) { OnLButtonUp(flags, point); }

bool CColorBar::OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) {
  return Wheel(delta, screenPoint.y, (flags & platform::kMkRButton) || platform::IsKeyDown(platform::kVkRButton),
               (flags & platform::kMkShift) != 0, (flags & platform::kMkControl) != 0);
}

}  // namespace volmira
