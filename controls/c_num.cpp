/*
 * Runs the number field's painting and mouse input. Handlers change index, Draw derives realValue
 * and text from it and paints the plate, and Report tells the parent. A press records where it
 * began, in window and device pixels, and the index it began with; moves compute from that start,
 * and the release compares against it to tell a click from a drag. Create has to come first,
 * because it reads the size that Draw needs before it paints anything.
 */
#include "controls/c_num.h"

#include <algorithm>
#include <cstdlib>

#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"

namespace volmira {

using platform::Point;

CNum::CNum()
    : palette{RgbColor(148, 148, 148), RgbColor(200, 160, 120), RgbColor(240, 180, 180),
              RgbColor(240, 200, 140), RgbColor(230, 230, 120), RgbColor(160, 220, 160),
              RgbColor(160, 200, 220), RgbColor(190, 160, 210), RgbColor(200, 200, 200),
              RgbColor(230, 230, 230)} {}

// Built afresh on each call, because the scale fields are public and may be set after Create. The
// list is passed as a pointer, so it must outlive the field.
NumMapping CNum::Mapping() const {
  NumMapping m;
  m.minIndex = minIndex;
  m.maxIndex = maxIndex;
  m.logLow = logLow;
  m.logHigh = logHigh;
  m.linLow = linLow;
  m.linHigh = linHigh;
  m.decimals = decimals;
  m.style = style;
  m.valueList = valueList;
  return m;
}

void CNum::Create(const std::string& section, const std::string& key, int def, int minimum,
                  int maximum, unsigned styleWord, const std::vector<std::string>* list) {
  profile.Set(section, key);
  style = styleWord;
  valueList = list;
  index = profile.LoadInt(def);
  realValue = index;
  defaultIndex = def;
  minIndex = minimum;
  maxIndex = maximum;
  if (valueList) realValue = NumRealValue(Mapping(), index);
  // Bits 8..15 hold the click step: 0x300 gives 3, and an empty byte counts as 1.
  step = static_cast<int>((style >> 8) & 255);
  if (step == 0) step = 1;
  // {-1, -1} is the mark for "no press" that PressActive tests; the member's initial {0, 0} would
  // read as a press.
  pressPoint = {-1, -1};
  // A stored index outside the range gives way to the default; it is not moved to the nearer end.
  if (index < minIndex || index > maxIndex) index = defaultIndex;
  const platform::Rect client = GetClientRect();
  width = client.Width();
  height = client.Height();
  CreateScaledFont(font, -height, 50, "Yu Gothic UI Semibold", false);
  fittedText_.clear();  // fitted again to the new font
  colorIndex = static_cast<int>(style & 0xF);
}

// Sends no report, so a parent can set the field without hearing its own change back.
void CNum::SetValue(int i) {
  index = ClampIndex(Mapping(), i);
  Draw();
}

void CNum::SnapToList(double x) {
  index = NumSnapIndex(Mapping(), index, x);
  Draw();
}

void CNum::SaveProfile() const { profile.SaveInt(index); }

void CNum::Draw() {
  const NumMapping m = Mapping();
  // Done before the early returns, so realValue and text follow the index even when nothing can be
  // painted.
  realValue = NumRealValue(m, index);
  text = NumValueText(m, index);
  if (!IsCreated() || width <= 0) return;
  platform::DeviceContext dc(this);
  if (!dc.IsValid()) return;
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(RgbColor(1, 1, 1));
  dc.SelectBrush(platform::Brush::Solid(palette[std::clamp(colorIndex, 0, 9)]));
  dc.SelectPen(platform::Pen::Solid(RgbColor(0, 0, 0)));
  const int w = width, h = height;
  // The plate: pointed ends unless a square end is asked for.
  platform::Point points[8];
  // The outline runs clockwise from the left end and needs all eight points when both ends are
  // square. A pointed 100 x 20 field gets six: (0,10) (4,0) (96,0) (100,10) (96,20) (4,20).
  int n = 0;
  if (style & kNumSquareLeft) points[n++] = {0, 0};
  else points[n++] = {0, h / 2};
  points[n++] = {h / 5, 0};
  points[n++] = {w - h / 5, 0};
  if (style & kNumSquareRight) {
    points[n++] = {w, 0};
    points[n++] = {w, h};
  } else {
    points[n++] = {w, h / 2};
  }
  points[n++] = {w - h / 5, h};
  points[n++] = {h / 5, h};
  if (style & kNumSquareLeft) points[n++] = {0, h};
  dc.Polygon(points, n);
  platform::Rect textRect{0, 0, w, h};
  // The text moves a little towards a square end; with both ends square the two shifts cancel.
  if (style & kNumSquareRight) textRect = textRect.Offset(h / 10, 0);
  if (style & kNumSquareLeft) textRect = textRect.Offset(-h / 10, 0);
  // Must precede TextFont, whose choice depends on the narrowPercent_ set here.
  FitTextFont();
  dc.SelectFont(TextFont());
  dc.DrawText(text, textRect,
              platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine |
                  platform::kDtNoPrefix);
}

// A value such as "-10.0" in a small field is narrowed to its room instead of being cut at
// both ends (the desktop's fonts are wider than those the fields were drawn for).
void CNum::FitTextFont() {
  if (text == fittedText_ && (narrowPercent_ == 0 || !narrowFont_.IsNull())) return;
  fittedText_ = text;
  narrowPercent_ = 0;
  const int room = TextRoom();
  const int own = font.MeasureText(text).cx;
  if (room <= 0 || own <= room) return;
  // The own font is 50 percent wide, so the first guess scales from that: room 92 for a text of
  // 115 gives 40. Real widths need not shrink in proportion, so the loop measures and takes off
  // one percent at a time. At the floor of 10 the text is accepted even if still too wide.
  int percent = std::max(10, 50 * room / own);
  for (;; --percent) {
    CreateScaledFont(narrowFont_, -height, percent, "Yu Gothic UI Semibold", false);
    if (percent <= 10 || narrowFont_.MeasureText(text).cx <= room) break;
  }
  narrowPercent_ = percent;
}

void CNum::Report(platform::LParam code) { Notify(this, code, (style & kNumSync) != 0); }

// Right presses and double clicks come here too, so a quick second click steps like the first. The
// capture keeps moves and the release coming once the pointer leaves the field.
void CNum::OnLButtonDown(unsigned, Point point) {
  SetCapture();
  pressPoint = point;
  pressDevice = DevicePoint(point);
  pressIndex = index;
}

void CNum::OnMouseMove(unsigned flags, Point point) {
  if (!PressActive()) return;
  // Counted from pressIndex and not from the current index, so truncation does not add up over
  // many moves and returning to the press point restores the value.
  index = NumDragIndex(Mapping(), pressIndex, DevicePoint(point).x - pressDevice.x,
                       (flags & platform::kMkRButton) != 0);
  Draw();
  if (!(style & kNumQuietDrag)) Report(kNotifyRelease);
}

void CNum::OnLButtonUp(unsigned flags, Point point) {
  ReleaseCapture();
  // Device pixels decide while a press is active, so a move too small to change the window point
  // still makes a drag.
  if (PressActive() ? DevicePoint(point) == pressDevice : point == pressPoint) {
    // With this style a click leaves the index alone and goes out under the middle button's code,
    // distinct from that of steps and drags.
    if (style & kNumClickReports) {
      Report(kNotifyMiddleRelease);
    } else {
      const int s = ((flags & platform::kMkShift) ? 5 : 1) * step;
      // The pixel at width / 2 itself steps down. With step 3, Shift moves by 15.
      index = ClampIndex(Mapping(), point.x > width / 2 ? index + s : index - s);
      Draw();
      Report(kNotifyRelease);
    }
  } else {
    Report(kNotifyRelease);  // after a drag
  }
  // Cleared last, because the comparison above still needs the press.
  pressPoint = {-1, -1};
}

// At the press point this resets the index, or only reports where the style asks for it; after a
// drag it keeps the dragged index and sends nothing.
void CNum::OnRButtonUp(unsigned, Point point) {
  ReleaseCapture();
  if (PressActive() ? DevicePoint(point) == pressDevice : point == pressPoint) {
    if (style & kNumRightClickReports) {
      Report(kNotifyRightRelease);
    } else {
      index = defaultIndex;
      Draw();
      Report(kNotifyRelease);
    }
  }
  pressPoint = {-1, -1};
}

void CNum::OnMButtonUp(unsigned, Point) { Report(kNotifyRelease); }

bool CNum::OnMouseWheel(unsigned flags, int delta, Point) {
  int s = step;
  // With step 3, a held button or Shift turns 3 into 15, or into 1 under kNumWheelStepOne.
  if (flags & (platform::kMkRButton | platform::kMkMButton | platform::kMkShift))
    s = (style & kNumWheelStepOne) ? 1 : 5 * step;
  // Only the sign of delta counts: one message is one step, however large the turn.
  bool up = delta > 0;
  if (style & kNumWheelReversed) up = !up;
  index = ClampIndex(Mapping(), up ? index + s : index - s);
  Draw();
  // Ends a press under way; otherwise the next move would drag from the old pressIndex and undo
  // this step.
  pressPoint = {-1, -1};
  Report(kNotifyRelease);
  return true;
}

bool CNum::OnSetCursor(platform::Window*, unsigned, unsigned) {
  platform::SetCursor(platform::CursorShape::Hand);
  return true;
}

}  // namespace volmira
