/*
 * Converts between a slider's value, its place on the track and the text it shows, for five modes.
 * BarRangeFor comes first: the two track ends it returns, in units, are what the other conversions
 * take, and in the log modes those units are base-10 logarithms. BarPositionOf leads from a value
 * to a track fraction, while BarValueFromUnits and BarValueText lead from units to the stored
 * value and the printed text. No state is kept between calls.
 */
#include "controls/c_bar_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace volmira {

int BarStepEntry(double index) {
  int i = static_cast<int>(index);
  if (i < 0) i = 0;
  if (i > 9) i = 9;
  return static_cast<int>(kBarStepTable[i]);
}

// Equal bounds turn into 0 and 1 so that BarPositionOf has a span to divide by. The log modes do
// not do this, and they need bounds above zero, where log10 is finite.
BarRange BarRangeFor(int mode, double minimum, double maximum, BarRange current) {
  switch (mode) {
    case kBarInteger:
    case kBarReal:
    case kBarStep:
      if (minimum == maximum) return {0, 1};
      return {minimum, maximum};
    case kBarLog:
    case kBarLogZero:
      return {std::log10(minimum), std::log10(maximum)};
    default:
      return current;
  }
}

double BarPositionOf(int mode, BarRange range, int intValue, double value) {
  const double span = range.high - range.low;
  if (span == 0) return 0;  // a log range with equal bounds has no track
  switch (mode) {
    case kBarInteger:
      return (intValue - range.low) / span;
    case kBarReal:
    case kBarStep:
      return (value - range.low) / span;
    case kBarLog:
    case kBarLogZero:
      // No logarithm below zero: such a value sits at the bottom end.
      return value <= 0 ? 0 : (std::log10(value) - range.low) / span;
    default:
      return 0;
  }
}

BarValue BarValueFromUnits(int mode, BarRange range, double units) {
  BarValue v;
  switch (mode) {
    case kBarInteger:
      v.intValue = static_cast<int>(units);
      v.setsInt = true;
      break;
    case kBarReal:
      v.value = units;
      v.setsReal = true;
      break;
    case kBarLog:
      v.value = std::pow(10.0, units);
      v.setsReal = true;
      break;
    case kBarLogZero:
      // The bottom end stands for zero, which has no logarithm. With bounds 1 and 100, units 0
      // give 0 and units 1 give 10.
      v.value = units == range.low ? 0 : std::pow(10.0, units);
      v.setsReal = true;
      break;
    case kBarStep:
      v.value = units;  // the index itself, not rounded
      v.intValue = BarStepEntry(units);
      v.setsInt = v.setsReal = true;
      break;
    default:
      break;
  }
  return v;
}

std::string FormatBarValue(double x, int decimals) {
  const char* sign = x < 0 ? "-" : "";
  const double a = std::fabs(x);
  char text[128];
  if (decimals >= 0 && decimals <= 3) {
    std::snprintf(text, sizeof text, "%s%.*f", sign, decimals, a);
    return text;
  }
  if (a == 0) return "0.0";
  if (a < 0.01 || a >= 10000) {
    // Mantissa with one decimal, exponent as a plain integer: 1.2e-05 -> 1.2e-5.
    char mantissa[32];
    std::snprintf(mantissa, sizeof mantissa, "%.1e", a);
    char* e = std::strchr(mantissa, 'e');
    // The exponent has to be read before the next line cuts the text after the 'e'. strtol drops
    // the plus sign and leading zeros, so 50000 goes from 5.0e+04 to 5.0e4.
    const long exponent = e ? std::strtol(e + 1, nullptr, 10) : 0;
    if (e) e[1] = '\0';
    std::snprintf(text, sizeof text, "%s%s%ld", sign, mantissa, exponent);
    return text;
  }
  const int places = a < 0.1 ? 3 : a < 10 ? 2 : a < 100 ? 1 : 0;
  std::snprintf(text, sizeof text, "%s%.*f", sign, places, a);
  return text;
}

std::string BarValueText(int mode, BarRange range, double units, int decimals, bool oneBased) {
  char text[32];
  switch (mode) {
    case kBarInteger: {
      // The nudge away from zero makes up for rounding errors before the cast truncates: 2.9999
      // prints as 3, not 2.
      int n = static_cast<int>(units >= 0 ? units + 0.001 : units - 0.001);
      if (oneBased) ++n;
      std::snprintf(text, sizeof text, "%d", n);
      return text;
    }
    case kBarReal:
      return FormatBarValue(units, decimals);
    case kBarLog:
      return FormatBarValue(std::pow(10.0, units), decimals);
    case kBarLogZero:
      return units == range.low ? "0.0" : FormatBarValue(std::pow(10.0, units), decimals);
    case kBarStep:
      std::snprintf(text, sizeof text, "%d", BarStepEntry(units));
      return text;
    default:
      return {};
  }
}

int BarDecimalsFromStyle(unsigned style) {
  if (style & 0x80000) return 3;
  if (style & 0x40000) return 2;
  if (style & 0x20000) return 1;
  if (style & 0x10000) return 0;
  return -1;
}

}  // namespace volmira
