// Value mapping of the sliders, kept apart from their windows so that the rules can be
// checked on their own: modes, ranges, track positions, the ten-step table and value texts.
#pragma once

#include <string>

namespace volmira {

enum BarMode { kBarInteger = 1, kBarReal = 2, kBarLog = 3, kBarLogZero = 4, kBarStep = 5 };

inline constexpr double kBarStepTable[10] = {0, 10, 20, 33, 50, 70, 100, 140, 200, 300};

// The step table entry at the integer part of an index (kept inside the table).
int BarStepEntry(double index);

// Slider units of the two range ends: the bounds (modes 1, 2, 5; 0 and 1 when equal) or their
// log10 (modes 3, 4). Other modes keep the given range.
struct BarRange {
  double low = 0;
  double high = 0;
};
BarRange BarRangeFor(int mode, double minimum, double maximum, BarRange current);

// Track position (a fraction, not clamped) of a value.
double BarPositionOf(int mode, BarRange range, int intValue, double value);

// Value of a position in units: what UpdateValue stores.
struct BarValue {
  int intValue = 0;
  double value = 0;
  bool setsInt = false;
  bool setsReal = false;
};
BarValue BarValueFromUnits(int mode, BarRange range, double units);

// Value text: decimals 0..3 fixed, -1 automatic.
std::string FormatBarValue(double x, int decimals);

// The text a slider prints for its units (modes 1 to 5).
std::string BarValueText(int mode, BarRange range, double units, int decimals, bool oneBased);

// Decimals selected by the style bits 0x10000..0x80000 (the highest set wins), else -1.
int BarDecimalsFromStyle(unsigned style);

}  // namespace volmira
