// CNum: the compact number field, a flat six-sided plate with pointed ends holding an index
// between a minimum and a maximum. It shows the index, a real mapped from it (linear or
// logarithmic) or an entry of a list of texts (c_num_values.h). Clicks on its halves step
// it, a drag moves it over its range in 400 pixels, the wheel steps it, a right click resets.
#pragma once

#include <string>
#include <vector>

#include "controls/c_num_values.h"
#include "controls/profile_key.h"
#include "controls/theme.h"
#include "platform/font.h"
#include "platform/window.h"

namespace volmira {

// Style bits of CNum::Create (bits 0..3: the palette colour, bits 8..15: the click step).
inline constexpr unsigned kNumSquareRight = 0x10000;
inline constexpr unsigned kNumSquareLeft = 0x20000;
inline constexpr unsigned kNumSync = 0x80000;
inline constexpr unsigned kNumSigned = 0x100000;
inline constexpr unsigned kNumOneBased = 0x200000;
inline constexpr unsigned kNumWheelStepOne = 0x400000;
inline constexpr unsigned kNumClickReports = 0x800000;
inline constexpr unsigned kNumQuietDrag = 0x1000000;
inline constexpr unsigned kNumWheelReversed = 0x2000000;
inline constexpr unsigned kNumRightClickReports = 0x4000000;

class CNum : public platform::Window {
 public:
  CNum();

  void Create(const std::string& section, const std::string& key, int defaultIndex, int minimum,
              int maximum, unsigned style, const std::vector<std::string>* valueList = nullptr);
  void SetValue(int index);
  void SnapToList(double x);
  void Draw();
  void SaveProfile() const;

  ProfileKey profile;
  unsigned style = 0;
  platform::Font font;
  int step = 1;
  int defaultIndex = 0, minIndex = 0, maxIndex = 0;
  const std::vector<std::string>* valueList = nullptr;
  double logLow = 0, logHigh = 0;
  double linLow = 0, linHigh = 0;
  int decimals = -1;
  int width = 0, height = 0;
  platform::Point pressPoint{0, 0};
  platform::Point pressDevice{0, 0};  // the press in device pixels: drags count them
  int pressIndex = 0;
  int colorIndex = 0;
  ColorRef palette[10];
  int index = 0;
  double realValue = 0;
  std::string text;

  // The room the value has: the plate's flat edge, between its pointed ends.
  int TextRoom() const { return width - 2 * (height / 5); }
  // The font the value was last drawn in: the field's own, or a narrower one where the
  // desktop's font would make the value wider than its room.
  const platform::Font& TextFont() const { return narrowPercent_ > 0 ? narrowFont_ : font; }

 protected:
  NumMapping Mapping() const;
  void Report(platform::LParam code);
  bool PressActive() const { return pressPoint.x != -1 || pressPoint.y != -1; }
  void OnPaint() override { Draw(); }
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnRButtonDown(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnRButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  void OnMButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;
  bool OnSetCursor(platform::Window* window, unsigned hitTest, unsigned message) override;

 private:
  void FitTextFont();
  platform::Font narrowFont_;
  int narrowPercent_ = 0;   // width percent of narrowFont_, 0 while the own font fits
  std::string fittedText_;  // the value narrowFont_ was fitted to
};

}  // namespace volmira
