/*
 * Orders a flat, row-after-row table of cell texts by up to three signed column keys. The sort
 * works on row indices and compares two rows key by key until one pair of cells differs. Whether
 * cells compare as numbers or as text is settled anew for each pair. Nothing is kept between
 * calls.
 */
#include "controls/c_lcc_sort.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace volmira {

namespace {

// An empty text passes too and atof reads it as 0, so "" equals "0". A minus sign does not pass,
// so "-5" compares as text.
bool IsNumberText(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// UTF-16 code units of a UTF-8 text (invalid bytes stand for themselves).
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) extra = 0;
    // The last byte of the sequence sits at i + extra; a sequence cut off by the end falls back to
    // its lead byte alone.
    if (extra && i + extra >= s.size()) extra = 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { cp = c; extra = 0; }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 becomes D83D DE00 and so sorts before U+FF41, although its code point is higher.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += 1 + extra;
  }
  return out;
}

}  // namespace

int CompareListCells(const std::string& a, const std::string& b) {
  if (IsNumberText(a) && IsNumberText(b)) {
    const double x = std::atof(a.c_str()), y = std::atof(b.c_str());
    return x == y ? 0 : (x > y ? 1 : -1);
  }
  const int c = ToUtf16(a).compare(ToUtf16(b));
  return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

int CompareListRows(const std::vector<std::string>& cells, int count, int a, int b, int k1,
                    int k2, int k3) {
  const int keys[3] = {k1, k2, k3};
  for (int i = 0; i < 3; ++i) {
    const int k = keys[i];
    // Zero ends the list only from the second key on; as the first key it means column 0,
    // ascending.
    if (i > 0 && k == 0) break;
    const int column = std::abs(k);
    if (column >= count) continue;
    const int r = CompareListCells(cells[static_cast<size_t>(a * count + column)],
                                   cells[static_cast<size_t>(b * count + column)]);
    if (r != 0) return k < 0 ? -r : r;
  }
  return 0;
}

void SortListRows(std::vector<std::string>& cells, int count, int rows, int k1, int k2, int k3) {
  if (count <= 0 || rows <= 1 || cells.size() < static_cast<size_t>(rows) * count) return;
  std::vector<int> order(static_cast<size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareListRows(cells, count, a, b, k1, k2, k3) < 0;
  });
  std::vector<std::string> sorted;
  sorted.reserve(static_cast<size_t>(rows) * count);
  // Each row index occurs once in the order, so no cell is moved from twice.
  for (int r : order)
    for (int c = 0; c < count; ++c) sorted.push_back(std::move(cells[static_cast<size_t>(r * count + c)]));
  std::move(sorted.begin(), sorted.end(), cells.begin());
}

}  // namespace volmira
