#include "controls/c_lcc_sort.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(ListSort, CellComparison) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"10", "9", 1},   {"9", "10", -1},  {"1.50", "1.5", 0}, {"", "0", 0},
      {"-5", "9", -1},  {"abc", "abd", -1}, {"b", "a", 1},   {"x", "x", 0},
      {"a", "", 1},     // not numeric: texts
      {"\xef\xbd\x81", "\xf0\x9f\x98\x80", 1},  // U+FF41 after a surrogate pair in UTF-16
  };
  for (const Case& c : cases) EXPECT_EQ(CompareListCells(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(ListSort, ThreeKeysWithDescending) {
  // Columns: name, group, size, rank.
  std::vector<std::string> cells = {
      "a", "x", "10", "1",  //
      "b", "y", "9", "2",   //
      "c", "x", "9", "2",   //
      "d", "z", "7", "1",   //
  };
  SortListRows(cells, 4, 4, -3, 1, 0);  // rank descending, then group ascending
  std::vector<std::string> names;
  for (int r = 0; r < 4; ++r) names.push_back(cells[static_cast<size_t>(r * 4)]);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a", "d"}));
  EXPECT_EQ(cells[2 * 4 + 2], "10");  // rows move whole: "a" keeps its size
  SortListRows(cells, 4, 4, 2, 0, 0);  // size numerically: 7, 9, 9, 10
  EXPECT_EQ(cells[0], "d");
  EXPECT_EQ(cells[12], "a");
}

}  // namespace
}  // namespace volmira
