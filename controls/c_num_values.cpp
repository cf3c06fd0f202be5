/*
 * Computes what a number field shows and where its index goes, from a NumMapping passed in and
 * with no state of its own. A list takes precedence over the scales, and the logarithmic scale
 * over the linear one. NumSnapIndex works backwards on a scale by trying each index through
 * NumRealValue.
 */
#include "controls/c_num_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace volmira {

namespace {

std::string ListEntry(const NumMapping& m, int index) {
  const auto& list = *m.valueList;
  // An index above the maximum shows the entry at maxIndex. One outside the list gives an empty
  // text, which NumRealValue reads as 0.
  const int i = std::min(index, m.maxIndex);
  if (i < 0 || i >= static_cast<int>(list.size())) return {};
  return list[static_cast<size_t>(i)];
}

}  // namespace

int ClampIndex(const NumMapping& m, int index) {
  // std::clamp needs ordered bounds, so a maximum below the minimum collapses the range to
  // minIndex.
  return std::clamp(index, m.minIndex, std::max(m.minIndex, m.maxIndex));
}

double NumRealValue(const NumMapping& m, int index) {
  if (m.valueList) return std::atof(ListEntry(m, index).c_str());
  const int span = m.maxIndex - m.minIndex;
  const double t = span != 0 ? static_cast<double>(index - m.minIndex) / span : 0.0;
  // Equal steps multiply by equal factors: from 1 to 100 the midpoint is 10. logLow divides, so it
  // must not be 0.
  if (m.logLow != m.logHigh) return m.logLow * std::pow(m.logHigh / m.logLow, t);
  if (m.linLow != m.linHigh) return m.linLow + t * (m.linHigh - m.linLow);
  return index;
}

std::string NumValueText(const NumMapping& m, int index) {
  if (m.valueList) return ListEntry(m, index);
  const bool signedDisplay = (m.style & 0x100000) != 0;
  char text[64];
  if (m.decimals < 0) {
    // Only the shown number shifts; the sign is judged after the shift.
    const int n = index + ((m.style & 0x200000) ? 1 : 0);
    const char* prefix = signedDisplay ? (n > 0 ? "+" : n == 0 ? "±" : "") : "";
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
  }
  const double v = NumRealValue(m, index);
  if (signedDisplay && v == 0) return "±0";
  std::snprintf(text, sizeof text, "%s%.*f", signedDisplay && v >= 0 ? "+" : "",
                std::min(m.decimals, 9), v);
  return text;
}

int NumDragIndex(const NumMapping& m, int pressIndex, int dx, bool rightButton) {
  const int r = std::max(m.maxIndex - m.minIndex, 30);
  const int k = rightButton ? 3 : 1;
  return ClampIndex(m, pressIndex + r * dx * k / 400);
}

int NumSnapIndex(const NumMapping& m, int current, double x) {
  if (m.valueList) {
    // An empty list makes n -1, so the loop is skipped and the current index stays.
    const int n = std::min(m.maxIndex - m.minIndex, static_cast<int>(m.valueList->size()) - 1);
    for (int j = 0; j <= n; ++j) {
      // Takes the first entry that reaches x, with 0.1 percent of slack, not the nearest: in 1, 2,
      // 5, 10 a value of 2.1 picks 5. The entries should therefore ascend.
      if (std::atof((*m.valueList)[static_cast<size_t>(j)].c_str()) * 1.001 >= x)
        return m.minIndex + j;
    }
    return current;
  }
  int best = m.minIndex;
  double bestDistance = std::fabs(x - NumRealValue(m, m.minIndex));
  for (int i = m.minIndex + 1; i <= m.maxIndex; ++i) {
    const double d = std::fabs(x - NumRealValue(m, i));
    if (d <= bestDistance) {  // a later index wins a tie
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace volmira
