/*
 * Orders names so that digit runs count as numbers. CompareNatural walks both names in step, run
 * against run and byte against byte, and SortNatural adds a tie-break by plain text.
 */
#include "plugins/tomsel/compare_natural.h"

#include <algorithm>

namespace volmira::tomsel {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int CompareNatural(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char x = a[i], y = b[j];
    if (IsDigit(x) && IsDigit(y)) {
      // Leading zeros dropped, then the longer run is the larger number.
      size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Runs are compared as text and not converted, so a long one cannot overflow an integer: 2
      // against 10 is settled by one digit against two.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (IsDigit(x)) return -1;
    if (IsDigit(y)) return 1;
    // As unsigned bytes, non-ASCII characters come after ASCII ones.
    if (x != y) return int(static_cast<unsigned char>(x)) - int(static_cast<unsigned char>(y));
    ++i;
    ++j;
  }
  // Both ended together: equal (the tie is the sort's to break).
  if (i >= a.size() && j >= b.size()) return 0;
  return i >= a.size() ? -1 : 1;
}

void SortNatural(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = CompareNatural(a, b);
    // std::sort is not stable, so ties need an order of their own.
    return c != 0 ? c < 0 : a < b;
  });
}

}  // namespace volmira::tomsel
