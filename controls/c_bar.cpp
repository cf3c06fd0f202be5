/*
 * Draws the one-value and two-value sliders and turns mouse input into values. A value goes
 * through Refresh into a position from 0 to 1; Draw adds the running drag offset, paints, and
 * derives units, the same place on the range's scale; UpdateValue or UpdateValues turns units back
 * into values. Mouse handlers that move a knob therefore draw first, convert next and report last,
 * so that the parent reads the new value. The base class holds the shared position, offset and
 * units along with the drag, wheel and colour rules, while the derived classes decide which knob
 * moves.
 */
#include "controls/c_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/text_format.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/messages.h"

namespace volmira {

using platform::DeviceContext;
using platform::Point;
using platform::Rect;

namespace {

struct BarScheme {
  ColorRef dark, light;
};
// Indexed by the low four bits of the style; SetColorScheme takes a number outside 0 to 9 as a
// colour itself.
const BarScheme kBarSchemes[10] = {
    {RgbColor(120, 120, 120), RgbColor(50, 50, 50)},
    {RgbColor(148, 100, 100), RgbColor(220, 160, 140)},
    {RgbColor(200, 80, 80), RgbColor(255, 160, 160)},
    {RgbColor(150, 100, 40), RgbColor(255, 180, 100)},
    {RgbColor(120, 120, 0), RgbColor(240, 240, 120)},
    {RgbColor(40, 140, 40), RgbColor(100, 240, 100)},
    {RgbColor(60, 100, 240), RgbColor(80, 220, 255)},
    {RgbColor(160, 80, 160), RgbColor(240, 160, 255)},
    {RgbColor(130, 130, 130), RgbColor(160, 160, 160)},
    {RgbColor(180, 180, 180), RgbColor(250, 250, 250)},
};

// Indexed by hoverZone: 0 before the pointer has moved over the slider, 1 and 3 for the ends, 2
// for the middle of a pair. CBar uses zone 1 for its whole width.
const platform::CursorShape kZoneCursors[4] = {
    platform::CursorShape::Arrow, platform::CursorShape::Hand, platform::CursorShape::SizeWE,
    platform::CursorShape::Hand};

// Clamping into a range given by a caller, whichever bound is the larger.
template <class T>
T ClampInto(T v, T a, T b) {
  // std::clamp requires its lower bound not to exceed the upper, so a reversed range is put in
  // order first.
  return std::clamp(v, std::min(a, b), std::max(a, b));
}

// (int)(span x fraction) kept in [0, span]; the fraction is limited first so that no
// out-of-range value overflows the conversion.
int TrackPixel(int span, double fraction) {
  // Written as !(fraction > 0) so that a NaN also gives 0 instead of reaching the conversion.
  if (span <= 0 || !(fraction > 0)) return 0;
  return fraction >= 1 ? span : static_cast<int>(span * fraction);
}

bool ShiftOrCtrl(unsigned flags) { return flags & (platform::kMkShift | platform::kMkControl); }

}  // namespace

// ---- _CBar_ ----

_CBar_::_CBar_() = default;

// Needs mode to be set already, because SetRange maps the limits through it, and needs the window
// at its final size, because the client rectangle is stored here and used by the drawing and mouse
// code.
void _CBar_::Init(double minimum, double maximum, unsigned style, int h,
                  const std::string& section, const std::string& key) {
  profile.Set(section, key);
  SetRange(minimum, maximum);
  color = style & 0xF;
  ownerText = (style & kBarOwnerText) != 0;
  noText = (style & kBarNoText) != 0;
  notifyRightClick = (style & kBarNotifyRightClick) != 0;
  syncSettle = (style & kBarSyncSettle) != 0;
  decimals = BarDecimalsFromStyle(style);
  inverted = (style & kBarInverted) != 0;
  oneBased = (style & kBarOneBased) != 0;
  noFineDrag = (style & kBarNoFineDrag) != 0;
  grabZone = 0;
  clientRect = GetClientRect();
  barRect = clientRect;
  // The rule counts the screen's device pixels: where Qt scales the slider, its client pixels
  // are more than one each, and a bar 12 pixels high on a 96-dpi template is a 24-pixel bar.
  const double r = PixelRatio();
  const int deviceHeight = static_cast<int>(std::lround(clientRect.Height() * r));
  // Without a given height the font takes 110% of the bar. A bar 14 device pixels high gives 14 *
  // 11 / 10 = 15, then one more for each of the first two limits below: 17. At a pixel ratio of 2
  // that becomes 8 client pixels.
  int height = h != 0 ? static_cast<int>(std::lround(h * r)) : deviceHeight * 11 / 10;
  // Small bars get a slightly larger font so that digits stay legible.
  if (deviceHeight <= 15) ++height;
  if (deviceHeight <= 14) ++height;
  if (deviceHeight <= 13) ++height;
  fontHeight = static_cast<int>(height / r);  // never above the rule: the digits stay whole
  CreateScaledFont(font, -fontHeight, 0, "Yu Gothic UI Semibold", false);
}

// The limits are stored as BarRangeFor returns them for the mode, so rangeLow and rangeHigh need
// not equal the arguments. The position is not recomputed; call Refresh afterwards.
void _CBar_::SetRange(double minimum, double maximum) {
  const BarRange r = BarRangeFor(mode, minimum, maximum, Range());
  rangeLow = r.low;
  rangeHigh = r.high;
}

void _CBar_::ApplyTheme(long long) {}

void _CBar_::SetColorScheme(int light, long long c) {
  // A c of -1 keeps the present color. The next line replaces a scheme index by its colour, so a
  // later call with -1 keeps that colour, and switching to the other shade takes the index again.
  if (c != -1) color = c;
  if (color >= 0 && color < 10) color = light ? kBarSchemes[color].light : kBarSchemes[color].dark;
  trackColor = light ? RgbColor(208, 208, 208) : RgbColor(84, 84, 84);
  barColor = static_cast<ColorRef>(color);
  frameColor = light ? RgbColor(176, 176, 176) : RgbColor(108, 108, 108);
  textColor = light ? RgbColor(60, 60, 60) : RgbColor(255, 255, 255);
}

void _CBar_::PaintTrack(DeviceContext& dc) {
  // The track covers the whole client area, the bar goes over it, and the frame comes last so that
  // neither fill hides it. Inverted swaps the two fills, which colours the part outside barRect.
  dc.FillRect(clientRect, inverted ? barColor : trackColor);
  dc.FillRect(barRect, inverted ? trackColor : barColor);
  dc.FrameRect(clientRect, frameColor);
}

Rect _CBar_::TextRect() const {
  // For a client area of 100 x 20 this gives left 3, top 0, right 97, bottom 18: the text sits one
  // pixel above the centre.
  return Rect{clientRect.left + 3, clientRect.top + 1, clientRect.right - 3, clientRect.bottom - 1}
      .Offset(0, -1);
}

void _CBar_::Report(platform::LParam code) {
  // The drawing code reads the text as soon as this returns, so the request has to be sent and
  // answered at once. Other codes replace this slider's waiting notification, which keeps a fast
  // drag from queueing one for each move.
  if (code == kNotifyOwnerText) {
    SendNotify(this, code);
    return;
  }
  DropOwnPendingNotify(this);
  Notify(this, code, code == kNotifyRelease && syncSettle);
}

double _CBar_::WheelStep(unsigned flags, int delta) const {
  // One notch is 1% of the track. Ctrl makes it a third and Shift triples it, so both together
  // cancel out.
  double step = delta > 0 ? 0.01 : -0.01;
  if (flags & platform::kMkControl) step /= 3;
  if (flags & platform::kMkShift) step *= 3;
  if (flags & platform::kMkMButton) {
    // With the middle button held, whole-number modes ignore Shift and Ctrl: on a range of 0 to 50
    // the step is 1 / 50 = 0.02. An empty range takes the other branch and avoids dividing by
    // zero.
    if ((mode == kBarInteger || mode == kBarStep) && rangeHigh != rangeLow)
      step = (delta > 0 ? 1.0 : -1.0) / (rangeHigh - rangeLow);  // exactly one unit
    else
      step /= 3;
  }
  return step;
}

void _CBar_::OnMButtonDown(unsigned, Point) { middlePressed = 1; }

// A middle click on the slider, released where it was pressed: the number entry, as a release
// with Shift or Ctrl asks for it. A wheel turn with the middle button held steps the value and
// opens nothing.
void _CBar_::OnMButtonUp(unsigned, Point point) {
  const bool click = middlePressed && GetClientRect().Contains(point);
  middlePressed = 0;
  if (click) Report(kNotifyMiddleRelease);
}

void _CBar_::BeginDrag(Point point) {
  // Capture keeps the moves and the release coming to the slider when the pointer leaves it.
  SetCapture();
  dragging = 1;
  fineMode = 0;
  dragOffset = 0;
  pressPoint = point;
}

bool _CBar_::DragMove(Point point) {
  if (!dragging) return false;
  const int w = std::max(1, clientRect.Width());
  // Offsets are fractions of the track: 50 pixels to the right on a bar 200 wide is 0.25. Draw
  // limits the result afterwards.
  dragOffset = static_cast<double>(point.x - pressPoint.x) / w;
  if (!fineMode && std::abs(point.y - pressPoint.y) > clientRect.Height()) {
    // Leaving the bar vertically switches to fine adjustment: ten pixels up or down move the
    // knob as far as one pixel sideways. The press y becomes the reference.
    fineMode = 1;
    // Chosen so that the knob does not jump at the switch. With the pointer 20 pixels right of the
    // press, the reference lies 200 below it, and 200 * 0.1 is again 20 pixels. From here on
    // sideways movement no longer counts, unless noFineDrag is set.
    pressPoint.y = point.y + 10 * (point.x - pressPoint.x);
  }
  if (fineMode && !noFineDrag) dragOffset = (pressPoint.y - point.y) * 0.1 / w;
  return true;
}

// Leaves dragOffset alone, because the caller still has to add it to the position.
bool _CBar_::EndDrag(unsigned flags) {
  ReleaseCapture();
  dragging = 0;
  fineMode = 0;
  return !ShiftOrCtrl(flags);
}

bool _CBar_::Moved(Point release) const {
  // A fine drag moves the knob vertically: released at the press x it has still moved.
  return release.x != pressPoint.x || dragOffset != 0;
}

void _CBar_::OnPaint() { Draw(); }

bool _CBar_::OnSetCursor(platform::Window*, unsigned, unsigned) {
  platform::SetCursor(kZoneCursors[std::clamp(hoverZone, 0, 3)]);
  return true;
}

void _CBar_::OnRButtonDown(unsigned, Point) { SetCapture(); }

// ---- CBar ----

void CBar::Setup(int barMode, const std::string& section, const std::string& key, double def,
                 double minimum, double maximum, unsigned style, int h) {
  // Set before Init, which needs it for the range. The loaded value is clamped to the arguments
  // because rangeLow and rangeHigh are not yet filled.
  mode = barMode;
  ProfileKey p;
  p.Set(section, key);
  if (mode == kBarInteger) {
    intValue = ClampInto(p.LoadInt(static_cast<int>(def)), static_cast<int>(minimum),
                          static_cast<int>(maximum));
    // With previous equal to default, a first right click on an untouched default changes nothing.
    intDefault = intPrevious = static_cast<int>(def);
  } else {
    value = ClampInto(p.LoadDouble(def), minimum, maximum);
    if (mode == kBarStep) intValue = BarStepEntry(value);
    defaultValue = previousValue = def;
  }
  Init(minimum, maximum, style, h, section, key);
  // Passing -1 keeps the scheme index that Init has just taken from the style.
  ApplyTheme(-1);
  Refresh();
}

void CBar::SetupInt(const std::string& section, const std::string& key, int def, int minimum,
                    int maximum, unsigned style, int h) {
  Setup(kBarInteger, section, key, def, minimum, maximum, style, h);
}

void CBar::SetupDouble(const std::string& section, const std::string& key, double def,
                       double minimum, double maximum, unsigned style) {
  Setup(kBarReal, section, key, def, minimum, maximum, style, 0);
}

void CBar::SetupLog(const std::string& section, const std::string& key, double def,
                    double minimum, double maximum, unsigned style) {
  Setup(kBarLog, section, key, def, minimum, maximum, style, 0);
}

void CBar::SetupStep(const std::string& section, const std::string& key) {
  // Style 2 selects colour scheme 2 and sets none of the flag bits; the font height of 0 lets Init
  // derive it from the bar.
  Setup(kBarStep, section, key, 3, 0, 9, 2, 0);
}

void CBar::ApplyTheme(long long c) { SetColorScheme(IsLightTheme(), c); }

void CBar::SetDouble(double v) {
  value = v;
  // Real mode alone limits the value here; log and step values are stored as passed. Nothing is
  // reported as settled, so the parent can call this without hearing its own change back.
  if (mode == kBarReal) {
    value = ClampInto(v, rangeLow, rangeHigh);
  }
  // An integer bar stands where its integer value says: a progress bar set by a real moves.
  if (mode == kBarInteger) intValue = static_cast<int>(v);
  Refresh();
}

void CBar::Refresh() {
  position[0] = BarPositionOf(mode, Range(), intValue, value);
  Draw();
}

// The reverse of Refresh. It reads the units left by the last Draw, so a changed position has to
// be drawn first. The mode decides whether the integer, the real value or both are written.
void CBar::UpdateValue() {
  const BarValue v = BarValueFromUnits(mode, Range(), units[0]);
  if (v.setsInt) intValue = v.intValue;
  if (v.setsReal) value = v.value;
}

void CBar::Draw() {
  // The rectangle is empty until Init has run, so earlier calls do nothing.
  if (clientRect == Rect{} || !IsCreated()) return;
  // Keeps the knob on the track: at position 0.7 the offset may run from -0.7 to 0.3. The limited
  // offset is also what the release adds to the position.
  dragOffset = std::clamp(dragOffset, -position[0], 1 - position[0]);
  shownPosition[0] = position[0] + dragOffset;
  const int w = clientRect.Width();
  barRect = {0, clientRect.top, TrackPixel(w, shownPosition[0]),
             clientRect.bottom};
  DeviceContext dc(this);
  if (!dc.IsValid()) return;
  PaintTrack(dc);
  // A range of 20 to 60 at 0.25 gives 30.
  units[0] = rangeLow + (rangeHigh - rangeLow) * shownPosition[0];
  if (!noText && fontHeight >= 0) DrawValueText(dc);
}

void CBar::DrawValueText(DeviceContext& dc) {
  const Rect r = TextRect();
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(textColor);
  dc.SelectFont(font);
  const unsigned format = platform::kDtRight | platform::kDtVCenter | platform::kDtSingleLine |
                          platform::kDtNoPrefix;
  if (ownerText) {
    if (dragging) UpdateValue();  // the owner words the value the knob is drawn at
    Report(kNotifyOwnerText);
    if (!text.empty()) {
      dc.DrawText(text, r, format);
      return;
    }
  }
  const std::string shown = BarValueText(mode, Range(), units[0], decimals, oneBased);
  dc.DrawText(shown, r, format);
  // With zero decimals the integer is read back from the printed text, so drawing can change it.
  // An owner's text or a slider without text does not get here.
  if (decimals == 0) intValue = std::atoi(shown.c_str());
}

void CBar::Reset() {
  if (mode == kBarInteger) {
    // Works as a toggle. With default 10 and value 25, the first reset gives 10 and remembers 25,
    // the second gives 25 back.
    if (intValue == intDefault) {
      intValue = intPrevious;
      intPrevious = intDefault;
    } else {
      intPrevious = intValue;
      intValue = intDefault;
    }
  } else if (mode == kBarStep) {
    // Step mode has no toggle: it goes to the default and looks up the table entry again.
    value = defaultValue;
    intValue = BarStepEntry(value);
  } else {
    if (value == defaultValue) {
      value = previousValue;
      previousValue = defaultValue;
    } else {
      previousValue = value;
      value = defaultValue;
    }
  }
}

void CBar::OnLButtonDown(unsigned, Point point) { BeginDrag(point); }

void CBar::OnMouseMove(unsigned, Point point) {
  hoverZone = 1;
  if (!DragMove(point)) return;
  Draw();
  UpdateValue();
  Report(kNotifyPress);
}

void CBar::OnLButtonUp(unsigned flags, Point point) {
  const bool settle = EndDrag(flags);
  // Also before a number entry: the knob stays where the value in use is.
  if (Moved(point)) {
    position[0] = std::clamp(position[0] + dragOffset, 0.0, 1.0);
    dragOffset = 0;
  }
  if (!settle) {
    Report(kNotifyMiddleRelease);  // the parent opens its number entry instead
    return;
  }
  Report(kNotifyRelease);
  grabZone = -1;
}

void CBar::OnRButtonUp(unsigned, Point) {
  ReleaseCapture();
  fineMode = 0;
  Reset();
  Refresh();
  Report(kNotifyRelease);
}

bool CBar::OnMouseWheel(unsigned flags, int delta, Point) {
  middlePressed = 0;
  // The position keeps fractions between notches. On an integer bar of 50 units a notch is half a
  // unit, so two of them move the value by one.
  position[0] = std::clamp(position[0] + WheelStep(flags, delta), 0.0, 1.0);
  Draw();
  UpdateValue();
  Report(kNotifyRelease);
  return true;
}

void CBar::SaveProfile() const {
  // Step mode is saved as its real value, the form in which Setup loads it.
  if (mode == kBarInteger) profile.SaveInt(intValue);
  else profile.SaveDouble(value);
}

// ---- CBar2 ----

void CBar2::Setup(int barMode, const std::string& section, const std::string& key, double d1,
                  double d2, double minimum, double maximum, unsigned style) {
  mode = barMode;
  ProfileKey p;
  p.Set(section, key);
  // The defaults take the same text form that SaveProfile writes, so a stored pair and a default
  // pair go through one parser.
  const std::string defaults = mode == kBarInteger
                                   ? FormatText("%d %d", static_cast<int>(d1), static_cast<int>(d2))
                                   : FormatText("%g %g", d1, d2);
  std::vector<std::string> fields;
  SplitFields(p.LoadText(defaults), " ", fields, 2);
  for (int i = 0; i < 2; ++i) {
    const std::string& f = fields[static_cast<size_t>(i)];
    if (mode == kBarInteger)
      intValue[i] = ClampInto(std::atoi(f.c_str()), static_cast<int>(minimum),
                               static_cast<int>(maximum));
    else
      value[i] = ClampInto(std::atof(f.c_str()), minimum, maximum);
  }
  defaultValue[0] = previousValue[0] = d1;
  defaultValue[1] = previousValue[1] = d2;
  Init(minimum, maximum, style, 0, section, key);
  ApplyTheme(-1);
  Refresh();
}

void CBar2::SetupInt(const std::string& section, const std::string& key, int d1, int d2,
                     int minimum, int maximum) {
  // The style is kBarInverted with colour scheme 5.
  Setup(kBarInteger, section, key, d1, d2, minimum, maximum, 0x1000005);
}

void CBar2::SetupDouble(const std::string& section, const std::string& key, double d1, double d2,
                        double minimum, double maximum, unsigned style) {
  Setup(kBarReal, section, key, d1, d2, minimum, maximum, style);
}

void CBar2::SetupLog(const std::string& section, const std::string& key, double d1, double d2,
                     double minimum, double maximum, unsigned style) {
  Setup(kBarLog, section, key, d1, d2, minimum, maximum, style);
}

void CBar2::ApplyTheme(long long c) { SetColorScheme(IsLightTheme(), c); }

void CBar2::SetValues(double first, double second) {
  // Stored as passed, neither limited nor sorted, so the lower value belongs first.
  value[0] = first;
  value[1] = second;
  // An integer bar places and shows its whole numbers.
  if (mode == kBarInteger)
    for (int i = 0; i < 2; ++i) intValue[i] = static_cast<int>(std::lround(value[i]));
  Refresh();
}

void CBar2::Refresh() {
  for (int i = 0; i < 2; ++i) position[i] = BarPositionOf(mode, Range(), intValue[i], value[i]);
  Draw();
}

void CBar2::UpdateValues() {
  for (int i = 0; i < 2; ++i) {
    const BarValue v = BarValueFromUnits(mode, Range(), units[i]);
    if (v.setsInt) intValue[i] = v.intValue;
    if (v.setsReal) value[i] = v.value;
  }
}

void CBar2::Draw() {
  if (clientRect.IsEmpty() || !IsCreated()) return;
  shownPosition[0] = position[0];
  shownPosition[1] = position[1];
  // Each grabbed part has its own limits. With the knobs at 0.3 and 0.7, the lower one may move by
  // -0.3 to 0.4, the pair by -0.3 to 0.3, the upper one by -0.4 to 0.3. The inner max and min keep
  // the bounds in order for std::clamp.
  if (dragging) {
    const double p1 = position[0], p2 = position[1];
    if (grabZone == 1) {
      dragOffset = std::clamp(dragOffset, -p1, std::max(-p1, p2 - p1));
      shownPosition[0] = p1 + dragOffset;
    } else if (grabZone == 2) {
      dragOffset = std::clamp(dragOffset, -p1, std::max(-p1, 1 - p2));
      shownPosition[0] = p1 + dragOffset;
      shownPosition[1] = p2 + dragOffset;
    } else if (grabZone == 3) {
      dragOffset = std::clamp(dragOffset, std::min(p1 - p2, 1 - p2), 1 - p2);
      shownPosition[1] = p2 + dragOffset;
    }
  }
  const int w = clientRect.Width();
  const int span = w - 2 * endMargin;
  int left = TrackPixel(span, shownPosition[0]) + endMargin;
  int right = TrackPixel(span, shownPosition[1]) + endMargin;
  // Two knobs both at pixel 50 are drawn as 48 to 52; the two checks stop the widening near the
  // track's ends.
  if (right <= left + 4) {  // keep a thin pair visible
    if (left >= 2) left -= 2;
    if (right < w - endMargin + 2) right += 2;
  }
  barRect = {left, clientRect.top, right, clientRect.bottom};
  DeviceContext dc(this);
  if (!dc.IsValid()) return;
  PaintTrack(dc);
  for (int i = 0; i < 2; ++i) units[i] = rangeLow + (rangeHigh - rangeLow) * shownPosition[i];
  // A knob standing at the end of the range fills its margin too, so the bar reaches the edge.
  if (endMargin > 0 && !inverted) {
    if (units[0] == rangeLow)
      dc.FillRect(Rect{clientRect.left, clientRect.top, endMargin + 1, clientRect.bottom}, barColor);
    if (units[1] == rangeHigh)
      dc.FillRect(Rect{w - endMargin - 2, clientRect.top, w, clientRect.bottom}, barColor);
  }
  if (noText || fontHeight < 0) return;
  const Rect r = TextRect();
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(textColor);
  dc.SelectFont(font);
  const unsigned line = platform::kDtVCenter | platform::kDtSingleLine | platform::kDtNoPrefix;
  if (ownerText) {
    if (dragging) UpdateValues();
    Report(kNotifyOwnerText);
    // Both texts are needed; if either is empty, the two standard texts are drawn.
    if (!text[0].empty() && !text[1].empty()) {
      dc.DrawText(text[0], r, line | platform::kDtLeft);
      dc.DrawText(text[1], r, line | platform::kDtRight);
      return;
    }
  }
  dc.DrawText(BarValueText(mode, Range(), units[0], decimals, oneBased), r, line | platform::kDtLeft);
  dc.DrawText(BarValueText(mode, Range(), units[1], decimals, oneBased), r, line | platform::kDtRight);
}

int CBar2::ZoneAt(Point point) const {
  const int barWidth = barRect.Width();
  // How far an end's grab area reaches into the bar: 5 pixels at width 40, at most 10. Below width
  // 20 it turns negative, so a bar 12 wide moves as a pair even 2 pixels outside its edges.
  int g = std::min(barWidth / 4 - 5, 10);
  if (position[0] == 0 && position[1] == 1) g = barWidth / 3;  // the whole track: wide ends
  const int h = clientRect.Height();
  // Beyond the bar the nearer end is taken. A stretch as wide as the slider is high belongs to the
  // end on each side, so a knob at the limit can still be grabbed.
  if (point.x < barRect.left + g || point.x < h) return 1;
  if (point.x > barRect.right - g || point.x > clientRect.Width() - h) return 3;
  return 2;
}

void CBar2::Reset() {
  double current[2];
  for (int i = 0; i < 2; ++i) current[i] = mode == kBarInteger ? intValue[i] : value[i];
  double pair[2];
  // The two values reset and toggle as a pair: one differing from its default is enough to
  // remember and replace both.
  if (current[0] != defaultValue[0] || current[1] != defaultValue[1]) {
    for (int i = 0; i < 2; ++i) {
      previousValue[i] = current[i];
      pair[i] = defaultValue[i];
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      pair[i] = previousValue[i];
      previousValue[i] = defaultValue[i];
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (mode == kBarInteger) {
      intValue[i] = static_cast<int>(pair[i]);
    } else {
      value[i] = pair[i];
      if (mode == kBarStep) intValue[i] = BarStepEntry(pair[i]);
    }
  }
}

void CBar2::OnLButtonDown(unsigned, Point point) {
  // Fixed at the press for the whole drag, while hoverZone goes on following the pointer. ZoneAt
  // measures against the bar as last drawn.
  grabZone = ZoneAt(point);
  BeginDrag(point);
}

void CBar2::OnMouseMove(unsigned, Point point) {
  hoverZone = ZoneAt(point);
  if (!DragMove(point)) return;
  Draw();
  UpdateValues();
  Report(kNotifyPress);
}

void CBar2::OnLButtonUp(unsigned flags, Point point) {
  const bool settle = EndDrag(flags);
  if (Moved(point)) {
    if (grabZone == 1 || grabZone == 2) position[0] += dragOffset;
    if (grabZone == 2 || grabZone == 3) position[1] += dragOffset;
    for (double& p : position) p = std::clamp(p, 0.0, 1.0);
    dragOffset = 0;
  }
  if (!settle) {
    Report(kNotifyMiddleRelease);
    return;
  }
  Report(kNotifyRelease);
  grabZone = -1;
}

void CBar2::OnRButtonUp(unsigned, Point) {
  ReleaseCapture();
  fineMode = 0;
  // The parent handles the right click itself, so the values stay as they are.
  if (notifyRightClick) {
    Report(kNotifyRightRelease);
    return;
  }
  Reset();
  Refresh();
  Report(kNotifyRelease);
}

bool CBar2::OnMouseWheel(unsigned flags, int delta, Point) {
  middlePressed = 0;
  const double step = WheelStep(flags, delta);
  double& p1 = position[0];
  double& p2 = position[1];
  switch (wheelZone) {
    case 1:
      // A notch that would reach or pass the other knob is dropped, not shortened.
      if (p1 + step < p2) p1 += step;
      break;
    case 3:
      if (p2 + step > p1) p2 += step;
      break;
    case 2:
      if (p1 >= 0 && p2 <= 1) {
        const double width = p2 - p1;
        p1 += step;
        p2 += step;
        // A pair at 0.02 and 0.32 moved by -0.03 lands on -0.01 and 0.29, and is put at 0 and
        // 0.30. The upper end works likewise.
        if (p1 < 0) {
          p2 -= p1;  // keep the width
          p1 = 0;
        }
        if (p2 > 1) {
          p2 = 1;
          p1 = 1 - width;
        }
      }
      break;
    default:
      return true;  // the pointer has not chosen a part yet
  }
  p1 = std::clamp(p1, 0.0, 1.0);
  p2 = std::clamp(p2, 0.0, 1.0);
  Draw();
  UpdateValues();
  Report(kNotifyRelease);
  return true;
}

bool CBar2::OnSetCursor(platform::Window* window, unsigned hitTest, unsigned message) {
  // The wheel acts on the part for which the cursor was last chosen.
  wheelZone = hoverZone;
  return _CBar_::OnSetCursor(window, hitTest, message);
}

void CBar2::SaveProfile() const {
  if (mode == kBarInteger) profile.SaveText(FormatText("%d %d", intValue[0], intValue[1]));
  else profile.SaveText(FormatText("%g %g", value[0], value[1]));
}

}  // namespace volmira
