// The sliders: flat bars that show a value as the filled part of a track and print it inside.
// _CBar_ keeps the track, colours, font, cursors and the value mapping (c_bar_values.h); CBar
// holds one value, CBar2 a pair shown between two knobs. A drag reports 513 after every move,
// a settled value 514; Shift or Ctrl on release, or a middle click, asks the parent for its
// number entry (520).
#pragma once

#include <string>

#include "controls/c_bar_values.h"
#include "controls/profile_key.h"
#include "controls/theme.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/window.h"

namespace volmira {

// Style bits of the slider set-ups (the low four bits choose the colour scheme).
inline constexpr unsigned kBarOwnerText = 0x1000;
inline constexpr unsigned kBarNoText = 0x2000;
inline constexpr unsigned kBarNotifyRightClick = 0x4000;
inline constexpr unsigned kBarSyncSettle = 0x8000;
inline constexpr unsigned kBarInverted = 0x1000000;
inline constexpr unsigned kBarOneBased = 0x4000000;
inline constexpr unsigned kBarNoFineDrag = 0x8000000;

class _CBar_ : public platform::Window {
 public:
  _CBar_();

  void Init(double minimum, double maximum, unsigned style, int fontHeight,
            const std::string& section, const std::string& key);
  void SetRange(double minimum, double maximum);
  // The form one plug-in uses: the range 0 to maximum, a maximum of 0 meaning 100.
  void SetRange(double maximum) { SetRange(0, maximum == 0 ? 100 : maximum); }
  virtual void ApplyTheme(long long color);
  void SetColorScheme(int light, long long color);
  std::string FormatValue(double x) const { return FormatBarValue(x, decimals); }

  ProfileKey profile;
  int dragging = 0;
  int fineMode = 0;
  platform::Point pressPoint;
  int grabZone = 0;
  int hoverZone = 0;
  int wheelZone = 0;
  double position[2] = {0, 0};
  double shownPosition[2] = {0, 0};
  double units[2] = {0, 0};
  double dragOffset = 0;
  ColorRef trackColor = 0, barColor = 0, frameColor = 0;
  platform::Rect barRect;
  platform::Rect clientRect;
  platform::Font font;
  int fontHeight = 0;
  ColorRef textColor = 0;
  int endMargin = 0;
  long long color = 0;
  int inverted = 0, oneBased = 0, noFineDrag = 0, ownerText = 0, noText = 0,
      notifyRightClick = 0, syncSettle = 0;
  int middlePressed = 0;  // a middle press waiting for its release (a wheel turn ends it)
  int mode = 0;
  int decimals = -1;
  const double* stepTable = kBarStepTable;
  double rangeHigh = 0, rangeLow = 0;

 protected:
  BarRange Range() const { return {rangeLow, rangeHigh}; }
  // Fills the track and the bar and frames the slider.
  void PaintTrack(platform::DeviceContext& dc);
  platform::Rect TextRect() const;
  // Removes this slider's own waiting notification, then sends or posts (12 is always sent).
  void Report(platform::LParam code);
  // Wheel step as a fraction of the track.
  double WheelStep(unsigned flags, int delta) const;
  // The pointer as the mouse handlers see it, with the press remembered for a drag.
  void BeginDrag(platform::Point point);
  bool DragMove(platform::Point point);  // true while dragging
  // Ends a drag at the left release; false when Shift or Ctrl make it a number-entry request
  // (the caller reports 520 instead of 514).
  bool EndDrag(unsigned flags);
  // Whether the drag ending at this release moved the knob (its offset is then kept).
  bool Moved(platform::Point release) const;
  void OnPaint() override;
  bool OnSetCursor(platform::Window* window, unsigned hitTest, unsigned message) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnMButtonDown(unsigned flags, platform::Point point) override;
  void OnMButtonUp(unsigned flags, platform::Point point) override;
  void OnMButtonDblClk(unsigned flags, platform::Point point) override { OnMButtonDown(flags, point); }
  virtual void Draw() = 0;
};

class CBar : public _CBar_ {
 public:
  void SetupInt(const std::string& section, const std::string& key, int defaultValue,
                int minimum, int maximum, unsigned style, int fontHeight);
  void SetupDouble(const std::string& section, const std::string& key, double defaultValue,
                   double minimum, double maximum, unsigned style);
  void SetupLog(const std::string& section, const std::string& key, double defaultValue,
                double minimum, double maximum, unsigned style);
  void SetupStep(const std::string& section, const std::string& key);
  void SetDouble(double v);
  void Refresh();
  void Draw() override;
  void SaveProfile() const;
  void ApplyTheme(long long c) override;

  int intValue = 0, intDefault = 0, intPrevious = 0;
  double value = 0, defaultValue = 0, previousValue = 0;
  std::string text;

 protected:
  void UpdateValue();
  void DrawValueText(platform::DeviceContext& dc);
  void Reset();
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;

 private:
  void Setup(int barMode, const std::string& section, const std::string& key, double defaultValue,
             double minimum, double maximum, unsigned style, int fontHeight);
};

class CBar2 : public _CBar_ {
 public:
  void SetupInt(const std::string& section, const std::string& key, int default1, int default2,
                int minimum, int maximum);
  void SetupDouble(const std::string& section, const std::string& key, double default1,
                   double default2, double minimum, double maximum, unsigned style);
  void SetupLog(const std::string& section, const std::string& key, double default1,
                double default2, double minimum, double maximum, unsigned style);
  void SetValues(double first, double second);
  void Refresh();
  void Draw() override;
  void SaveProfile() const;
  void ApplyTheme(long long c) override;

  std::string text[2];
  int intValue[2] = {0, 0};
  double value[2] = {0, 0};
  double defaultValue[2] = {0, 0};
  double previousValue[2] = {0, 0};
  // Whether the number entry last ended with its second field in focus; the next entry opens there.
  bool entryInSecond = false;

 protected:
  void UpdateValues();
  int ZoneAt(platform::Point point) const;
  void Reset();
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;
  bool OnSetCursor(platform::Window* window, unsigned hitTest, unsigned message) override;

 private:
  void Setup(int barMode, const std::string& section, const std::string& key, double default1,
             double default2, double minimum, double maximum, unsigned style);
};

}  // namespace volmira
