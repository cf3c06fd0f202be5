/*
 * Computes the list's column widths, flags, titles and scroll position as plain arithmetic on the
 * caller's values, with no stored state. ListColumnWidths comes first: its result feeds
 * ListColumnFlags, and its entries 8 and 21 are the widths the fitted titles are chosen by. The
 * title functions need the same b, font size plus 50, for their limits to match.
 */
#include "viewer/browser/list_layout.h"

#include <algorithm>

#include "controls/c_lcc.h"

namespace volmira {

std::array<int, kListColumns + 1> ListColumnWidths(const ListLayoutInput& in) {
  const int b = in.fontSize + 50;
  // k is a percentage of b: at font size 0, w(120) is 50 * 120 / 100 = 60.
  auto w = [&](int k) { return b * k / 100; };
  auto shown = [&](int f, int k) { return in.showColumn[static_cast<size_t>(f)] ? w(k) : 0; };
  std::array<int, kListColumns + 1> c{};
  c[0] = 0;
  c[1] = w(60);
  c[2] = w(40);
  c[3] = shown(0, 120);
  c[4] = shown(1, 120);
  c[5] = shown(2, 240);
  c[6] = shown(3, 200);
  c[7] = shown(4, 200);
  c[8] = (in.nameWidth * 24 + 320) * b / 100;
  // Stays positive at the lowest name width: -10 gives (-240 + 320) * 50 / 100 = 40 at font size
  // 0.
  c[9] = 0;
  c[10] = shown(5, 80);
  c[11] = shown(6, 100);
  c[12] = w(100);
  // Columns 13 and 14 share one place: exactly one of them has a width.
  c[13] = in.sizeIsFov ? 0 : w(200);
  c[14] = in.sizeIsFov ? w(200) : 0;
  c[15] = w(90);
  c[16] = shown(7, 120);
  c[17] = shown(8, 70);
  c[18] = shown(9, 76);
  c[19] = shown(10, 76);
  c[20] = shown(11, 70);
  c[22] = w(40);
  // The memo column takes the remainder, so the other widths, c[22] included, must be set by now.
  // The client width is first brought to unscaled pixels: 900 at dpiStep 2 is 900 * 4 / 6 = 600.
  int used = 0;
  for (int i = 1; i <= 20; ++i) used += c[i];
  // Wider columns than the client leave the memo column nothing, never a negative width.
  c[21] = std::max(0, in.clientWidth * 4 / (in.dpiStep + 4) - used - c[22]);
  return c;
}

std::array<unsigned, kListColumns + 1> ListColumnFlags(const std::array<int, kListColumns + 1>& widths) {
  std::array<unsigned, kListColumns + 1> f{};
  f[1] = kListButton;
  f[21] = kListLeft;
  bool shade = widths[0] == 0;
  for (int i = 0; i < kListColumns; ++i) {
    // A hidden column does not flip the shade, so neighbours on screen differ even with hidden
    // columns between them.
    if (i > 0 && widths[i] > 0) shade = !shade;
    if (shade) f[i] |= kListMarked;
  }
  return f;
}

std::string FittedTitle(int column, int w, int b, bool ja) {
  if (column == 8)
    return w < b * 260 / 100 ? (ja ? "データ名" : "data name")
                             : (ja ? "データ名／再構成日時" : "data name / recon time");
  // At b = 50 the memo title changes at widths 30, 80 and 120.
  if (w < b * 60 / 100) return "";
  if (w < b * 160 / 100) return ja ? "メモ" : "memo";
  if (w < b * 240 / 100) return ja ? "撮像メモ / 所見" : "description";
  return ja ? "検査,撮像,登録 / 所見" : "description / findings";
}

std::vector<std::string> ListTitles(bool ja, bool allMarked, int nameWidth, int memoWidth, int b) {
  static const char* const kTitles[kListColumns][2] = {
      {"", ""},         {"", ""},          {"", ""},
      {"医師名", "doctor"}, {"患者ID", "patient id"}, {"患者名", "patient name"},
      {"検査日時", "study time"}, {"撮像日時", "scan time"}, {"", ""},
      {"", ""},         {"形式", "type"},   {"波長", "wave"},
      {"音速", "speed"}, {"画素数", "voxels"}, {"FOV (mm)", "FOV (mm)"},
      {"解像度", "reso"}, {"深度", "depth"},  {"画質", "QLT"},
      {"光量", "mJ"},    {"水温", "℃"},      {"圧縮", "cmp"},
      {"", ""}};
  std::vector<std::string> t(kListColumns);
  for (int i = 0; i < kListColumns; ++i) t[i] = kTitles[i][ja ? 0 : 1];
  t[1] = allMarked ? "★" : "☆";
  t[8] = FittedTitle(8, nameWidth, b, ja);
  t[21] = FittedTitle(21, memoWidth, b, ja);
  return t;
}

int CenteredTopRow(int selected, int visible, int rows) {
  // Row 50 of 100 with 10 visible gives top 45. Row 98 is past 95, so the view stops at 90. With 5
  // rows the result would be -5, and the return raises it to 0.
  int top = selected - visible / 2;
  if (selected >= rows - visible / 2) top = rows - visible;
  return std::max(0, top);
}

bool DefaultShowColumn(int i) { return i >= 4 && i <= 7; }

}  // namespace volmira
