// Screen-resolution steps of the controls: one step per 24 pixels per inch above 96, sizes
// scaled by (step + 4) / 4 in integer arithmetic.
#pragma once

namespace volmira {

// max(0, (dpi - 96) / 24): the process-wide interface step.
constexpr int DpiStepFromDpi(int dpi) {
  const int step = (dpi - 96) / 24;
  return step < 0 ? 0 : step;
}

// The lamp's and the list's own step, read from their window's screen: clamped to 0..8.
constexpr int ControlDpiStep(int dpi) {
  const int step = (dpi - 96) / 24;
  return step < 0 ? 0 : (step > 8 ? 8 : step);
}

constexpr int ScaleByDpiStep(int size, int step) { return size * (step + 4) / 4; }

// The panels' templates are drawn in dialog units of a 9-point dialog font: at 96 pixels per
// inch a unit is 1.5 pixels across and 2 pixels down (a line of that font is 16 pixels high).
constexpr int DialogUnitsX(int units, int step) { return ScaleByDpiStep(units * 3 / 2, step); }
constexpr int DialogUnitsY(int units, int step) { return ScaleByDpiStep(units * 2, step); }

}  // namespace volmira
