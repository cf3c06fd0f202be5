#pragma once
// CDrawGraph of the converter: a filled area chart of one series with an optional line on
// top, a dark plot, a value grid labelled on both sides and x labels under it. The converter
// has two: the raw data graph (scaled value histogram, linear bars and a logarithmic line)
// and the estimate graph (one-byte share above each cut level and the expected output size).
// It draws into the device context it is given, only when told to.

#include <string>
#include <vector>

#include "platform/device_context.h"

class CDrawGraph {
 public:
  enum class Kind { RawData, Estimate };

  // count x intervals (a series has count + 1 values), the grid's divisions and the period
  // of solid vertical lines, for a client area of width x height pixels.
  void Setup(Kind kind, int count, int divisions, int solidPeriod, int width, int height,
             platform::Color background, int dpiStep = 0);
  void DrawChart(platform::DeviceContext& dc, double yMinimum, double yMaximum,
                 const double* bars, platform::Color barColor);
  void DrawLine(platform::DeviceContext& dc, const double* values);

  std::string hundredLabel = "100%";  // the raw data graph's text at its 100 line

 private:
  int RowOf(double v, int offset) const;
  int Px(int pixels) const { return pixels * (dpiStep_ + 4) / 4; }
  Kind kind_ = Kind::RawData;
  double yMin_ = 0, yMax_ = 100;
  int count_ = 1, divisions_ = 1, period_ = 1;
  int width_ = 0, height_ = 0, clientWidth_ = 0, clientHeight_ = 0;
  int left_ = 40, band_ = 20;
  int top_ = 0;  // the room above the plot that the labels of its top grid line need
  int dpiStep_ = 0;
  platform::Color background_ = 0;
};
