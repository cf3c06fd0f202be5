#pragma once
// CDrawGraph of the histogram program (not the converter's class of that name): a value axis
// with dotted grid lines and labels below, a curve drawn as vertical bars on a linear percent
// axis (labels left) and a second curve as a line on a logarithmic count axis (labels right).
// It draws into the device context it is given, only when told to.

#include <array>
#include <string>

#include "platform/device_context.h"
#include "plugins/tallyx/voxel_histogram.h"

class CDrawGraph {
 public:
  struct Margins {
    int left = 40, top = 0, right = 40, bottom = 20;
  };
  // The x range, the tick parameter (0 means 96) and the client area.
  void Setup(double xMin, double xMax, int tick, Margins margins, int width, int height);
  void SetTopLabel(const std::string& text) { barLabels[9] = text; }
  void DrawAxes(platform::DeviceContext& dc);
  void DrawLogCurve(platform::DeviceContext& dc);

  const double* barPoints = nullptr;   // kCurvePoints values, the dialog's
  const double* linePoints = nullptr;
  double yMin1 = 0, yMax1 = 100, yMin2 = 0, yMax2 = 100;
  platform::Color barColor = platform::Rgb(0, 0xA0, 0);
  platform::Color lineColor = platform::Rgb(0xFF, 0x64, 0x64);
  platform::Color lineLabelColor = platform::Rgb(0xFF, 0xA0, 0xA0);  // the right-hand labels
  platform::Color background = platform::Rgb(30, 40, 50);
  int uiScaleStep = 0;  // set before Setup
  std::array<std::string, 10> barLabels = {"10 %", "20 %", "30 %", "40 %", "50 %",
                                           "60 %", "70 %", "80 %", "90 %", "100%"};
  std::array<std::string, 10> lineLabels = {"10",  "100", "1K",   "10K", "100K",
                                            "1M",  "10M", "100M", "1G",  "10G"};

 private:
  int Px(int pixels) const { return pixels * (uiScaleStep + 4) / 4; }
  double xMin_ = 0, xMax_ = 0;
  int tick_ = 96;
  Margins m_;
  int wc_ = 0, hc_ = 0, pw_ = 0, ph_ = 0;
  int top_ = 0;  // the top margin the labels of the top grid line need
};
