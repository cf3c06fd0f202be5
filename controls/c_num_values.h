// Value rules of the number field: the index, its mapping to a shown real (linear, logarithmic
// or from a list of texts), the shown text, the drag step and the snap to the nearest value.
#pragma once

#include <string>
#include <vector>

namespace volmira {

struct NumMapping {
  int minIndex = 0;
  int maxIndex = 0;
  double logLow = 0, logHigh = 0;  // used when they differ
  double linLow = 0, linHigh = 0;  // used when they differ and the log ends are equal
  int decimals = -1;               // -1: the index as an integer
  unsigned style = 0;
  const std::vector<std::string>* valueList = nullptr;  // entry i shown for index i
};

// The real a number field shows for an index (a list entry read as a number, or the mapping).
double NumRealValue(const NumMapping& m, int index);

// The text shown for an index.
std::string NumValueText(const NumMapping& m, int index);

// Index during a drag: pressIndex + r x dx x k / 400, r = max(range, 30), k = 3 with the right
// button; kept inside the range.
int NumDragIndex(const NumMapping& m, int pressIndex, int dx, bool rightButton);

// The index CNum::SnapToList chooses for x; the current index when a list has no entry.
int NumSnapIndex(const NumMapping& m, int current, double x);

int ClampIndex(const NumMapping& m, int index);

}  // namespace volmira
