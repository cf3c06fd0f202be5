#pragma once
// The data list's geometry and titles without a window: column widths from the list font
// size and the column switches, the column flags with their alternating shade, the titles of
// the current language, and the scroll position that centres a row.

#include <array>
#include <string>
#include <vector>

namespace volmira {

inline constexpr int kListColumns = 22;

struct ListLayoutInput {
  int fontSize = 0;                   // [Filer] FlsFontSize, -10..10
  int nameWidth = 0;                  // [Filer] FlsNameWidth, -10..30
  std::array<bool, 12> showColumn{};  // [Filer] ShowCol0..11
  bool sizeIsFov = false;
  int clientWidth = 0;                // the browser's client width in pixels
  int dpiStep = 0;
};

// 23 widths in unscaled pixels (the 23rd: the position bar), column 21 taking the rest.
std::array<int, kListColumns + 1> ListColumnWidths(const ListLayoutInput& in);
// 23 flags: the mark column reports presses at once, the memo column is left-aligned, visible
// columns alternate their shade.
std::array<unsigned, kListColumns + 1> ListColumnFlags(const std::array<int, kListColumns + 1>& widths);
// The title of column 8 or 21 for its width w (b = font size + 50).
std::string FittedTitle(int column, int width, int b, bool japanese);
// Every title; column 1 is "★" when all rows are marked (also for an empty list).
std::vector<std::string> ListTitles(bool japanese, bool allMarked, int nameWidth, int memoWidth, int b);
// First visible row that centres `selected` among `visible` rows of `rows`.
int CenteredTopRow(int selected, int visible, int rows);

// Defaults of the column switches (scan time, type, wave and depth shown).
bool DefaultShowColumn(int i);

}  // namespace volmira
