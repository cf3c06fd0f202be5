// CSta: the owner-drawn label: a filled, optionally framed rectangle with a caption whose font
// narrows to fit, or a text read from the settings file. CEdt: the single-line edit bound to a
// settings key that reports Enter, Escape and (optionally) every change of its text.
#pragma once

#include <string>

#include "controls/profile_key.h"
#include "controls/theme.h"
#include "platform/font.h"
#include "platform/native_controls.h"
#include "platform/window.h"

namespace volmira {

// A colour slot holding this draws nothing (a label's frame).
inline constexpr ColorRef kNoColor = 0xFFFFFFFFu;

// The palette rule of labels and of a plug-in's background: 0..9 pick a palette colour, any
// other value is a colour (kNoColor stays kNoColor).
ColorRef LabelPaletteColor(long long value);

class CSta : public platform::Window {
 public:
  CSta();  // the theme is decided here

  void Draw();
  void FillBackground();
  void Setup(long long textColorOrKeep, const std::string& caption);
  void SetColor(int slot, long long value);  // 0 fill, 1 text, 2 frame; no redraw
  void SetText(const std::string& text);
  // A label has one text: the window text is its caption, however either is set.
  void SetWindowText(const std::string& text) override { SetText(text); }
  std::string GetWindowText() const override { return caption; }
  void SetTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetupProfileText(const std::string& section, const std::string& key,
                        const std::string& defaultText);
  // The form of one plug-in: a text colour other than 0x545454 becomes the text colour on a
  // 0x545454 fill without frame; 0x545454 keeps the colours.
  void SetupProfileText(const std::string& section, const std::string& key,
                        const std::string& defaultText, long long textColor);
  void SaveProfileText() const;
  // The dim head label of the plug-ins: background fill, grey text, no frame.
  void SetupDim();

  ProfileKey profile;
  platform::Font font;
  ColorRef fillColor;
  ColorRef textColor;
  ColorRef frameColor;
  unsigned textFormat;
  int fitWidthPercent = 0;
  int fontHeight = 18;
  int fontWidthPercent = 0;
  std::string faceName = "Yu Gothic UI Semibold";
  int bold = 0;
  int noFrame = 0;
  std::string caption;

 protected:
  void OnPaint() override { Draw(); }
  // A label takes no mouse input: a press on it is its dialog's (the drag of a frameless
  // window, a plug-in's Shift and Ctrl clicks).
  bool HitTransparent() const override { return true; }
};

class CEdt : public platform::EditWindow {
 public:
  void Setup(const std::string& section, const std::string& key, const std::string& defaultText,
             int notifyChange);
  void SaveProfile();

  ProfileKey profile;
  std::string text;
  platform::Font font;
  int notifyChange = 0;

  bool PreTranslateMessage(platform::Message& message) override;

 protected:
  void OnChange() override;
};

}  // namespace volmira
