/*
 * Draws a rounded button with a caption and turns mouse input into notification codes. Create
 * loads the saved state, measures the window and builds the font; until it sets a font height,
 * drawing requests return at once. The press and release handlers update the pressed flag, redraw
 * and then report, so a synchronous receiver finds the new look already in place. Colours, state
 * and caption are plain fields, and a change to them shows only after a draw.
 */
#include "controls/c_led.h"

#include "controls/dpi_scaling.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "platform/messages.h"

namespace volmira {

using platform::DeviceContext;
using platform::Point;

CLed::CLed() : faceName("Yu Gothic UI Semibold") {}

void CLed::Create(const std::string& section, const std::string& key, int defaultState,
                  const std::string& text, unsigned styleWord, int h, int yOffset) {
  // Must come before LoadInt below, which reads the state through this section and key.
  profile.Set(section, key);
  style = styleWord;
  SetText(text);  // the font height is still 0: nothing is drawn yet
  SetColorScheme(static_cast<int>(style & 0xF), 0);
  pressed = 0;
  state = profile.LoadInt(defaultState);

  const platform::Rect client = GetClientRect();
  width = client.Width();
  height = client.Height();
  captionRect = {0, yOffset, width, height + yOffset};
  dpiStep = ControlDpiStep(platform::ScreenDpiX(this));
  // At dpiStep 4 a lamp 40 pixels high gets font height 20; at dpiStep 0 the height is taken as it
  // is.
  if (h == 0) h = height * 4 / (dpiStep + 4);  // the height in 96-pixels-per-inch units
  fontHeight = h;
  fontWidthPercent = 44;
  faceName = "Yu Gothic UI Semibold";
  // A check mark ignores the requested font height and always notifies synchronously, whatever
  // style was passed.
  if (caption == kCheckMark) {
    fontHeight = 16;
    style |= kLedSync;
  }
  CreateScaledFont(font, fontHeight, fontWidthPercent, faceName, 0);
}

void CLed::SetText(const std::string& text) {
  caption.clear();
  if (text.empty()) return;  // the old caption stays on the screen until the next paint
  caption = text;
  Draw();
}

void CLed::SetColorScheme(int scheme, int redraw) {
  const LampColors c = LampScheme(scheme);
  offColor = c.off;
  onColor = c.on;
  frameColor = c.frame;
  if (redraw) Draw();
}

// Replaces the colours of the chosen scheme and, unlike SetColorScheme, always redraws.
void CLed::SetColorFromRgb(int r, int g, int b) {
  const LampColors c = LampColorsFromRgb(r, g, b);
  offColor = c.off;
  onColor = c.on;
  frameColor = c.frame;
  Draw();
}

void CLed::SaveProfile() const { profile.SaveInt(state); }

void CLed::Draw() {
  if (fontHeight == 0 || !IsCreated()) return;
  DeviceContext dc(this);
  if (!dc.IsValid()) return;
  const bool pill = (style & kLedPill) != 0;
  ColorRef text;
  // The order matters: a pressed lamp has white text even when lit, and a disabled one stays grey
  // whether on or off.
  if (pressed) text = RgbColor(255, 255, 255);
  else if (disabled) text = RgbColor(60, 60, 60);
  else if (state || pill) text = RgbColor(1, 1, 1);
  else text = RgbColor(236, 236, 236);
  dc.SetTextColor(text);
  dc.SetBkMode(platform::kTransparent);

  dc.SelectBrush(platform::Brush::Solid(pressed ? frameColor : state ? onColor : offColor));
  dc.SelectPen(platform::Pen::Solid(frameColor));
  // With height 24 and dpiStep 0 the corner value is 16 for a pill and 4 otherwise; it grows with
  // the dpi step.
  const int r = height * (dpiStep + 4) / (pill ? 6 : 24);
  dc.RoundRect({0, 0, width, height}, r, r);

  // The body is already painted here, so an unticked check box still shows its empty frame.
  if (caption.empty() || (caption == kCheckMark && !state)) return;
  dc.SelectFont(font);
  const int captionWidth = dc.GetTextExtent(caption).cx;
  const int p = pill ? 84 : 90;
  platform::Font narrow;
  // A caption wider than 84 or 90 percent of its rectangle gets a font narrowed in proportion. For
  // a rectangle of 100 and a caption of 120, the width percentage drops from 44 to 100 * 44 * 90 /
  // 120 / 100 = 33. The member font stays unchanged, so a shorter caption later returns to full
  // width.
  if (captionWidth > 0 && captionRect.Width() * p / 100 < captionWidth) {
    CreateScaledFont(narrow, fontHeight, captionRect.Width() * 44 * p / captionWidth / 100,
                     faceName, 0);
    dc.SelectFont(narrow);
  }
  dc.DrawText(caption, captionRect,
              platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine |
                  platform::kDtNoPrefix);
}

std::string CLed::DrawingKey() const {
  // Every field Draw reads, and the font it selects.
  std::string key = std::to_string(offColor) + ',' + std::to_string(onColor) + ',' + std::to_string(frameColor) +
                    ',' + std::to_string(width) + ',' + std::to_string(height) + ',' +
                    std::to_string(captionRect.left) + ',' + std::to_string(captionRect.top) + ',' +
                    std::to_string(captionRect.right) + ',' + std::to_string(captionRect.bottom) + ',' +
                    std::to_string(state) + ',' + std::to_string(pressed) + ',' + std::to_string(style) + ',' +
                    std::to_string(disabled) + ',' + std::to_string(dpiStep) + ',' + std::to_string(fontHeight) +
                    ',' + std::to_string(fontWidthPercent) + ',' + faceName + ',';
  if (!font.IsNull())
    key += std::to_string(font.RequestedHeight()) + ',' + std::to_string(font.RequestedWidth()) + ',' +
           std::to_string(font.Weight()) + ',' + font.Face();
  // The caption goes last because it is free text and may itself contain commas.
  return key + '\n' + caption;
}

void CLed::DrawUnlessShown() {
  if (fontHeight == 0 || !IsCreated()) return;
  // The same fields over the same pixels draw the same pixels (the corners outside the rounded
  // frame keep what lies there): the lamp is left when both are as after its last drawing here.
  std::string key = DrawingKey();
  const platform::Rect all = GetClientRect();
  // The key is compared first, so the surface is examined only when the fields match. The pixel
  // test also catches a direct call to Draw in between, which changes the surface without updating
  // the stored key.
  if (key == drawnKey_ && SurfaceHolds(all, drawnPixels_)) return;
  Draw();
  drawnKey_ = std::move(key);
  drawnPixels_ = SurfacePixels(all);
}

void CLed::Report(LParam code) { Notify(this, code, (style & kLedSync) != 0); }

// Serves both the right button and Shift with the left one. The capture lets the release arrive
// even when the pointer has left the lamp.
void CLed::PressRight() {
  SetCapture();
  pressed = 1;
  Draw();
  Report(kNotifyRightPress);
}

void CLed::ReleaseRight() {
  ReleaseCapture();
  pressed = 0;
  Draw();
  Report(kNotifyRightRelease);
}

void CLed::OnLButtonDown(unsigned flags, Point point) {
  if (disabled) return;
  // The Shift path leaves pressPoint alone, since a right release reports without measuring any
  // distance.
  if (flags & platform::kMkShift) {
    PressRight();
    return;
  }
  SetCapture();
  pressed = 1;
  pressPoint = DevicePoint(point);
  Draw();
  Report(kNotifyPress);
}

void CLed::OnLButtonUp(unsigned flags, Point point) {
  if (disabled) return;
  if (flags & platform::kMkShift) {
    ReleaseRight();
    return;
  }
  ReleaseCapture();
  const platform::Point release = DevicePoint(point);
  releaseOffset = {release.x - pressPoint.x, release.y - pressPoint.y};
  pressed = 0;
  Draw();
  // Compares squared distances, so the limit is 30 device pixels in any direction: an offset of
  // (20, 20) gives 800 and reports, while (30, 0) gives 900 and does not. The lamp is redrawn as
  // released in both cases.
  const int d2 = releaseOffset.x * releaseOffset.x + releaseOffset.y * releaseOffset.y;
  if ((style & kLedAnyRelease) || d2 < 900) Report(kNotifyRelease);
}

void CLed::OnRButtonDown(unsigned, Point) {
  if (!disabled) PressRight();
}

void CLed::OnRButtonUp(unsigned, Point) {
  if (!disabled) ReleaseRight();
}

void CLed::OnMButtonDown(unsigned, Point) {
  if (disabled) return;
  pressed = 1;
  Draw();
  Report(kNotifyMiddlePress);
}

void CLed::OnMButtonUp(unsigned, Point) {
  if (disabled) return;
  pressed = 0;
  Draw();
  Report(kNotifyMiddleRelease);
}

// Returns true even while disabled, when the turn is not reported.
bool CLed::OnMouseWheel(unsigned, int delta, Point) {
  if (!disabled) Report(delta > 0 ? kNotifyWheelAway : kNotifyWheelToward);
  return true;
}

void CLed::OnMouseMove(unsigned, Point) {
  if (style & kLedReportMove) Report(kNotifyMove);  // also while disabled
}

bool CLed::OnSetCursor(platform::Window*, unsigned, unsigned) {
  platform::SetCursor(platform::CursorShape::Hand);
  return true;
}

}  // namespace volmira
