/*
 * Paints captioned labels and runs an edit whose text lives under a settings key. Colours, font
 * settings and caption are plain fields that the setup calls change, and drawing reads them
 * afresh, so a call that touches only colours shows at the next paint. The methods bound to a
 * settings key set that key first and load afterwards, because loading and any later save go
 * through the same key object. The edit does no painting here: it loads its text once, then turns
 * key presses and typed changes into notifications.
 */
#include "controls/c_sta.h"

#include <algorithm>
#include <cstdarg>

#include "controls/process_values.h"
#include "controls/text_format.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "platform/key_state.h"

namespace volmira {

namespace {

const ColorRef kLabelPalette[10] = {
    RgbColor(0, 0, 0),       RgbColor(192, 164, 164), RgbColor(255, 185, 185),
    RgbColor(255, 200, 150), RgbColor(255, 255, 192), RgbColor(180, 255, 180),
    RgbColor(192, 220, 255), RgbColor(242, 180, 242), RgbColor(192, 192, 192),
    RgbColor(255, 255, 255),
};

}  // namespace

// The ten lowest numbers cannot be used as plain colours: 5 gives RgbColor(180, 255, 180), not the
// near-black 0x000005. From 10 upwards the number itself is the colour.
ColorRef LabelPaletteColor(long long value) {
  if (value >= 0 && value <= 9) return kLabelPalette[value];
  return static_cast<ColorRef>(value);
}

CSta::CSta() {
  const bool light = IsLightTheme();
  fillColor = light ? RgbColor(255, 255, 255) : RgbColor(84, 84, 84);
  textColor = light ? RgbColor(60, 60, 60) : RgbColor(236, 236, 236);
  frameColor = light ? RgbColor(208, 208, 208) : RgbColor(108, 108, 108);
  textFormat = platform::kDtCenter;
}

void CSta::Draw() {
  if (!IsCreated()) return;
  // The font is made at the first draw and then kept, so a later change of fontHeight or faceName
  // has no effect while fitWidthPercent is 0.
  if (font.IsNull()) CreateScaledFont(font, fontHeight, fontWidthPercent, faceName, bold);
  platform::DeviceContext dc(this);
  if (!dc.IsValid()) return;
  platform::Rect rect = GetClientRect().Inflated(0, 1);
  dc.FillRect(rect, fillColor);
  if (frameColor != kNoColor && !noFrame) dc.FrameRect(rect, frameColor);
  if (caption.empty()) return;
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(textColor);
  // Keeps the caption off the frame's side columns. This is also the width the fit measures
  // against: a label 200 pixels wide leaves 198.
  rect = rect.Inflated(-1, 0);
  if (fitWidthPercent > 0) {
    // The earlier narrowing belongs to the previous caption or size, so each draw starts again
    // from the full fitWidthPercent. The fit path passes 0 for bold, whatever the field holds.
    CreateScaledFont(font, fontHeight, fitWidthPercent, faceName, 0);
    dc.SelectFont(font);
    int captionWidth = dc.GetTextExtent(caption).cx;
    if (captionWidth > 0 && rect.Width() < captionWidth) {
      // Aims at 95 percent of the width. With fitWidthPercent 100, 198 pixels of room and a
      // caption of 300, this is 100 * 198 * 95 / 300 / 100 = 62.
      int percent = fitWidthPercent * rect.Width() * 95 / captionWidth / 100;
      CreateScaledFont(font, fontHeight, percent, faceName, 0);
      // Narrowed glyphs keep whole-pixel advances here, so one narrowing can fall short of
      // the width: narrow on until the caption fits.
      dc.SelectFont(font);
      while (percent > 1 && (captionWidth = dc.GetTextExtent(caption).cx) > rect.Width()) {
        // The step scales by the measured overshoot but drops by at least one, so the loop must
        // end. At 62 percent with 210 pixels measured and 198 free, the next try is min(61, 58) =
        // 58. At 1 percent it stops even if the caption is still too wide.
        percent = std::max(1, std::min(percent - 1, percent * rect.Width() / captionWidth));
        CreateScaledFont(font, fontHeight, percent, faceName, 0);
        dc.SelectFont(font);
      }
    }
  }
  dc.SelectFont(font);
  // One line is centred vertically; a caption with line breaks runs from the top.
  const bool oneLine = caption.find('\n') == std::string::npos;
  dc.DrawText(caption, rect,
              textFormat | platform::kDtNoPrefix |
                  (oneLine ? platform::kDtVCenter | platform::kDtSingleLine : 0u));
}

void CSta::FillBackground() {
  if (!IsCreated()) return;
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect().Inflated(0, 1), WindowBackgroundColor);
}

// The text colour is taken as it is, without the palette: 3 means 0x000003 here, but a palette
// entry in SetColor. An empty text keeps the old caption and does not redraw.
void CSta::Setup(long long textColorOrKeep, const std::string& text) {
  fillColor = WindowBackgroundColor;
  frameColor = WindowBackgroundColor;
  if (textColorOrKeep != -1) textColor = static_cast<ColorRef>(textColorOrKeep);
  if (!text.empty()) {
    caption = text;
    Draw();
  }
}

void CSta::SetColor(int slot, long long value) {
  const ColorRef c = value == -1 ? kNoColor : LabelPaletteColor(value);
  if (slot == 0) fillColor = c;
  else if (slot == 1) textColor = c;
  else if (slot == 2) frameColor = c;
}

void CSta::SetText(const std::string& text) {
  caption = text;
  // The call must name the base class: the label's own SetWindowText calls SetText, so an
  // unqualified call would recurse without end.
  platform::Window::SetWindowText(text);
  Draw();
}

void CSta::SetTextF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  SetText(text);
}

void CSta::SetupProfileText(const std::string& section, const std::string& key,
                            const std::string& defaultText) {
  profile.Set(section, key);
  textColor = IsLightTheme() ? RgbColor(60, 60, 60) : RgbColor(236, 236, 236);
  fillColor = RgbColor(84, 84, 84);
  frameColor = kNoColor;
  caption = profile.LoadText(defaultText);
  Draw();
}

void CSta::SetupProfileText(const std::string& section, const std::string& key,
                            const std::string& defaultText, long long color) {
  profile.Set(section, key);
  constexpr long long kDimFill = 0x545454;
  // Compared before the palette lookup, so only the literal value keeps the current colours.
  if (color != kDimFill) {
    textColor = LabelPaletteColor(color);
    fillColor = static_cast<ColorRef>(kDimFill);
    frameColor = kNoColor;
  }
  caption = profile.LoadText(defaultText);
  Draw();
}

void CSta::SaveProfileText() const { profile.SaveText(caption); }

void CSta::SetupDim() {
  fillColor = LabelPaletteColor(WindowBackgroundColor);
  textColor = static_cast<ColorRef>(0x8C8C8C);
  frameColor = kNoColor;
}

void CEdt::Setup(const std::string& section, const std::string& key,
                 const std::string& defaultText, int notify) {
  profile.Set(section, key);
  notifyChange = notify;
  // 17 pixels at 96 pixels per inch, following the interface step.
  font.Create((17 * DpiStep + 68) / 4, 0, platform::kFwNormal, "Yu Gothic UI Semibold");
  SetFont(font);
  const CtlColors colors = ThemeCtlColor(CtlColorType::Edit);
  SetColors(colors.textColor, colors.backColor);
  text = profile.LoadText(defaultText);
  SetWindowText(text);
}

void CEdt::SaveProfile() {
  // The field is refreshed from the control first, since typing does not update it.
  text = GetWindowText();
  profile.SaveText(text);
}

bool CEdt::PreTranslateMessage(platform::Message& message) {
  // Returning true consumes the key, so the edit itself never handles Enter or Escape. Other keys,
  // and messages for other windows, go on to the base class.
  if (message.window == Handle() && message.message == platform::kWmKeyDown) {
    if (message.wParam == platform::kVkReturn) {
      SendNotify(this, kNotifyRelease);
      return true;
    }
    if (message.wParam == platform::kVkEscape) {
      SendNotify(this, kNotifyRightRelease);
      return true;
    }
  }
  return platform::EditWindow::PreTranslateMessage(message);
}

void CEdt::OnChange() {
  // Only the user's typing counts: a text set by the program while unfocused is not reported.
  if (HasFocus() && notifyChange) SendNotify(this, kNotifyTextChange);
}

}  // namespace volmira
