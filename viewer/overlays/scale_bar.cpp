/*
 * Draws a scale bar of alternating segments over the view, with its total length beside it, and
 * lets the mouse move, turn and resize it. PlanScaleBar turns the display scale into a step and a
 * number of segments, and DrawBar paints that plan. The methods share pos_, the centre as
 * fractions of the view plus the angle in radians; PlaceInView limits the centre, sizes the window
 * and then draws. Size, thickness, unit and font settings are read from the profile again at each
 * placement or drawing.
 */
#include "viewer/overlays/scale_bar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/key_state.h"

namespace volmira {

namespace {
// Must stay in descending order, because PlanScaleBar takes the first step that fits. Its literals
// 14 and 13 follow the number of entries.
constexpr double kSteps[14] = {200, 100, 50, 30, 20, 10, 5, 3, 2, 1, 0.5, 0.3, 0.2, 0.1};
const char* const kFace = "Yu Gothic UI Semibold";
}  // namespace

ScaleBarSettings ScaleBarSettings::FromProfile() {
  ScaleBarSettings s;
  s.size = std::clamp(LoadProfileInt("Option", "ScaleBarSize", 0), -2, 8);
  s.wide = std::clamp(LoadProfileInt("Option", "ScaleBarWide", 0), -5, 5);
  s.unit = std::clamp(LoadProfileInt("Option", "ScaleBarUnit", 0), -3, 3);
  s.font = std::clamp(LoadProfileInt("Option", "ScaleBarFont", 0), -5, 5);
  s.unitNumbers = LoadProfileInt("Option", "ScaleUnitNum", 1) != 0;
  return s;
}

// Drops the leading zero to save room inside a segment: 0.5 gives ".5", while 20 stays "20".
std::string ScaleSegmentText(double e) {
  std::string t = e >= 1 ? FormatText("%.0f", e) : FormatText("%.1f", e);
  size_t i = 0;
  while (i < t.size() && t[i] == '0') ++i;
  return t.substr(i);
}

// The scale is in millimetres per pixel, so p is pixels per millimetre. The largest step shorter
// than 6 % of the view width v is chosen, then shifted by u entries. With scale 0.035 and v 1000,
// 3 mm takes 85.7 pixels and 2 mm 57.1, under the limit of 60, so the step is 2. In a window a =
// 200 wide a segment is 0.286 of the width; three fit and the label gives 6.
ScaleBarPlan PlanScaleBar(double scale, int v, int a, int u, bool voxelSizeZero) {
  ScaleBarPlan plan;
  if (!(scale > 0) || a <= 0) return plan;
  const double p = 1 / scale;
  // Stays 14 when no step is short enough; the clamp below then gives the finest step, 0.1.
  int c = 14;
  for (int i = 0; i < 14; ++i)
    if (p * kSteps[i] < 0.06 * v) {
      c = i;
      break;
    }
  // Tries up to two finer steps when a single segment would be longer than the window.
  for (int extra = 0; extra <= 2; ++extra) {
    const int index = std::clamp(c + u + extra, 0, 13);
    plan.step = kSteps[index];
    plan.segment = p * plan.step / a;
    plan.segments = static_cast<int>(1 / plan.segment);
    if (plan.segments >= 1) break;
  }
  const double total = plan.segments * plan.step;
  const char* unit = voxelSizeZero ? " px" : " mm";
  plan.label = plan.step >= 1 ? FormatText("%.0f %s", total, unit) : FormatText("%.1f %s", total, unit);
  plan.segmentText = ScaleSegmentText(plan.step);
  return plan;
}

bool CScaleBar::CreateBar(platform::Window* owner) {
  // The size is only a placeholder; the window stays hidden until PlaceInView gives it its real
  // rectangle.
  if (!Create(owner, platform::Rect{0, 0, 16, 16}, false, 0)) return false;
  ShowWindow(platform::kSwHide);
  return true;
}

void CScaleBar::SetToolTip() {
  if (!IsCreated()) return;
  if (!tipCreated_) {
    tipCreated_ = tip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    if (tipCreated_) tip_.AddTool(this, "右ドラッグで移動、ホイール操作で回転できます");
  }
  tip_.Activate(LanguageJa != 0 && host_.ToolTipMode() == 2);
}

void CScaleBar::RestorePosition() {
  std::string text = "0.15 0.75 0.0";
  if (LoadProfileInt("Option", "SaveBarPos", 1) != 0) text = LoadProfileText("Option", "ScaleBarPos", text);
  std::vector<std::string> fields;
  SplitFields(text, " ", fields, 3);
  // Fields missing from the stored text become 0.
  for (int i = 0; i < 3; ++i) pos_[i] = i < static_cast<int>(fields.size()) ? std::atof(fields[i].c_str()) : 0;
  PlaceInView();
}

void CScaleBar::SavePosition() const {
  SaveProfileText("Option", "ScaleBarPos", FormatText("%.3f %.3f %.3f", pos_[0], pos_[1], pos_[2]));
}

void CScaleBar::PlaceInView() {
  if (!IsCreated()) return;
  const platform::Rect v = host_.ViewScreenRect();
  const int w = v.Width(), h = v.Height();
  if (w <= 0 || h <= 0) return;
  const double g = std::pow(1.2, ScaleBarSettings::FromProfile().size);
  // Half the bar's extent along each axis, as fractions of the view's width and height. At size 0
  // a level bar has mx 0.1 and my 0, so its centre stays between 0.1 and 0.9 across.
  const double mx = std::abs(std::cos(pos_[2])) * 0.1 * g, my = std::abs(std::sin(pos_[2])) * 0.1 * g * w / h;
  if (pos_[0] - mx < 0) pos_[0] = mx;
  if (pos_[0] + mx > 1) pos_[0] = 1 - mx;
  if (pos_[1] - my < 0) pos_[1] = my;
  if (pos_[1] + my > 1) pos_[1] = 1 - my;
  // The window is square, so the bar can turn about its centre without the window moving.
  const int side = static_cast<int>(0.2 * g * w);
  const int left = static_cast<int>((pos_[0] - 0.1 * g) * w + v.left);
  const int top = static_cast<int>((pos_[1] - 0.1 * g * w / h) * h + v.top);
  MoveIfChanged(*this, platform::Rect{left, top, left + side, top + side});
  ShowWindow(platform::kSwShowNA);
  grip_ = platform::Point{left + side / 2, top + side / 2};
  DrawBar();
}

void CScaleBar::DrawBar() {
  const double scale = host_.DisplayScale();
  if (!IsCreated() || !(scale > 0)) return;
  const ScaleBarSettings set = ScaleBarSettings::FromProfile();
  const platform::Rect client = GetClientRect();
  const int a = client.Width();
  const int V = host_.ViewScreenRect().Width();
  platform::DeviceContext dc(this);
  dc.FillRect(client, kOverlayKey);
  const ScaleBarPlan plan = PlanScaleBar(scale, V, a, set.unit, host_.VoxelSize() == 0);
  const bool grey = host_.ColorMode() == 1;
  const uint32_t even = grey ? 0x5078A0 : 0x6C6C6C, odd = grey ? 0x64C8FF : 0xD0D0D0;
  const uint32_t labelColour = grey ? 0x64C8FF : 0xB0B0B0;
  // Half the thickness as a fraction of the window side. Dividing by a cancels the window size:
  // with V 800 and wide 0 it is 5.28 pixels at any bar size.
  const double t = static_cast<double>(V) / a * (set.wide + 10) * 0.00066;
  const int m = a / 2;
  const double C = std::cos(pos_[2]), S = std::sin(pos_[2]);
  // Turns a point given along (d) and across (q) the bar about the window's centre. Since y grows
  // downwards, a positive angle turns the bar anticlockwise.
  auto at = [&](double d, double q) {
    return platform::Point{static_cast<int>((d * C + q * S) * a + m), static_cast<int>((q * C - d * S) * a + m)};
  };
  platform::Font numberFont, labelFont;
  CreateScaledFont(numberFont, std::min(V / 60, 14) * (set.wide + 15) / 15, 0, kFace, false);
  CreateScaledFont(labelFont, std::min(V / 60, 24) * (set.font + 10) / 10, 0, kFace, false);
  dc.SetBkMode(platform::kTransparent);
  dc.SelectPen(platform::Pen::Solid(0x202020));
  const double l = plan.segments, h = plan.segment;
  for (int j = 0; j < plan.segments; ++j) {
    const double d0 = j * h - l * h / 2, d1 = d0 + h;
    const platform::Point q[4] = {at(d0, -t), at(d1, -t), at(d1, t), at(d0, t)};
    dc.SelectBrush(platform::Brush::Solid(j % 2 == 0 ? even : odd));
    dc.Polygon(q, 4);
    if (set.unitNumbers) {
      const int cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4, cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
      dc.SelectFont(numberFont);
      dc.SetTextColor(0);  // the colour key: the digits show the view through the bar
      dc.DrawText(plan.segmentText, platform::Rect{cx - 10, cy - 9, cx + 10, cy + 10},
                  platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
    }
  }
  // The sign keeps the label on the upper side of the bar at any angle. A level bar in a view 800
  // wide, with default settings, gets dy = -14.
  const int B = C > 0 ? -1 : 1;
  const int dx = static_cast<int>(S * V * B * 0.04);
  const int dy = ((static_cast<int>(V * C * B * 0.018) * (set.font + 20) / 20) * (set.wide + 20)) / 20;
  dc.SelectFont(labelFont);
  dc.SetTextColor(labelColour);
  dc.DrawText(plan.label, platform::Rect{dx, a / 4 - 2 + dy, dx + a, 3 * a / 4 - 2 + dy},
              platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
}

// The placement is kept; a paint only draws the content again.
void CScaleBar::OnPaint() { DrawBar(); }

void CScaleBar::BeginDrag(bool move, platform::Point point) {
  SetCapture();
  move_ = move;
  // Kept in screen coordinates, since client coordinates would shift as the window follows the
  // mouse.
  dragStart_ = ClientToScreen(point);
  startRect_ = GetWindowRect();
}

void CScaleBar::OnLButtonDown(unsigned flags, platform::Point point) {
  BeginDrag((flags & platform::kMkShift) != 0 || platform::IsKeyDown(platform::kVkShift), point);
}
void CScaleBar::OnRButtonDown(unsigned, platform::Point point) { BeginDrag(true, point); }

void CScaleBar::OnMouseMove(unsigned, platform::Point point) {
  if (!move_ || dragStart_.x == -1) return;
  const platform::Point c = ClientToScreen(point);
  const platform::Rect v = host_.ViewScreenRect();
  const double g = std::pow(1.2, ScaleBarSettings::FromProfile().size);
  // Measured from the start of the drag, so rounding and limiting don't add up. The next two lines
  // invert PlaceInView's formula for left and top.
  const int left = startRect_.left + c.x - dragStart_.x, top = startRect_.top + c.y - dragStart_.y;
  pos_[0] = static_cast<double>(left - v.left) / v.Width() + 0.1 * g;
  pos_[1] = static_cast<double>(top - v.top) / v.Height() + 0.1 * g * v.Width() / v.Height();
  PlaceInView();
}

void CScaleBar::OnLButtonUp(unsigned, platform::Point) {
  ReleaseCapture();
  move_ = false;
  dragStart_ = platform::Point{-1, -1};
}
void CScaleBar::OnRButtonUp(unsigned flags, platform::Point point) { OnLButtonUp(flags, point); }

void CScaleBar::OnMButtonUp(unsigned, platform::Point) {
  // Any angle other than exactly 0 goes back to level first. Only the drawing changes here; the
  // limits for the new angle apply at the next PlaceInView.
  pos_[2] = pos_[2] == 0 ? 1.570796326795 : 0;
  DrawBar();
  dragStart_.x = -1;
}

bool CScaleBar::OnWheel(unsigned flags, int delta) {
  if ((flags & platform::kMkRButton) || platform::IsKeyDown(platform::kVkRButton)) {
    move_ = false;
    const int size = LoadProfileInt("Option", "ScaleBarSize", 0) + (delta > 0 ? 1 : -1);
    if (size >= -2 && size <= 8) SaveProfileInt("Option", "ScaleBarSize", size);
    PlaceInView();
    // Ends the drag, because startRect_ no longer matches the resized window; moving on needs a
    // new press.
    dragStart_ = platform::Point{-1, -1};
    return true;
  }
  // Six degrees a notch, so 15 notches stand a level bar upright.
  pos_[2] += delta > 0 ? 0.10471975511966666 : -0.10471975511966666;
  DrawBar();
  return true;
}

bool CScaleBar::OnMouseWheel(unsigned flags, int delta, platform::Point) { return OnWheel(flags, delta); }

}  // namespace volmira
