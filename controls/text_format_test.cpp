/*
 * Runs the line and field splitters over tables of inputs and expected pieces, then checks the
 * formatter and two comparison functions. The splitter tests start from containers holding old
 * values, so a call that failed to clear its output would show up. Both the returned count and the
 * stored pieces are compared.
 */
#include "controls/text_format.h"

#include <gtest/gtest.h>

#include "controls/comparators.h"

namespace volmira {
namespace {

TEST(SplitLines, Cases) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"x", {"x"}},
      {"x\n", {"x"}},
      {"\r\n", {""}},
      {"a\rb\r", {"a\rb\r"}},  // a carriage return not before a line feed stays
      {"a\r\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : cases) {
    std::optional<LineArray> lines;
    EXPECT_EQ(SplitLines(c.text, lines), static_cast<int>(c.lines.size())) << c.text;
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
  // Filled beforehand, so the check below proves that an empty text removes an old array instead
  // of leaving it.
  std::optional<LineArray> none = LineArray{"old"};
  EXPECT_EQ(SplitLines("", none), 0);
  EXPECT_FALSE(none);
}

TEST(SplitFields, Cases) {
  struct Case {
    std::string text, separator;
    int n;
    std::vector<std::string> fields;  // the fields stored
  } cases[] = {
      {"1,2,3", ",", 2, {"1", "2"}},
      {"1,2,", ",", 5, {"1", "2", ""}},
      {"", ",", 3, {""}},
      {"  10   20 ", " ", 2, {"10", "20"}},
      {"a;;b", ";", 3, {"a", "", "b"}},
      {"a;;b", ";", 1, {"a"}},
      {"\ta  b", " ", 5, {"a", "b"}},
      {"", " ", 3, {}},
      {"   ", " ", 3, {}},
      {",x", ",;", 4, {"", "x"}},  // only the first separator character counts
      {"a;b", ",;", 4, {"a;b"}},
  };
  for (const Case& c : cases) {
    // Three old entries against n from 1 to 5 cover both clearing in place and growing the vector.
    std::vector<std::string> fields{"stale", "stale", "stale"};
    int count = SplitFields(c.text, c.separator, fields, c.n);
    EXPECT_EQ(count, static_cast<int>(c.fields.size())) << c.text << " / " << c.separator;
    // Runs to n rather than count, because the slots after the last stored field must be empty as
    // well.
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(fields[i], i < count ? c.fields[i] : "") << c.text << " field " << i;
  }
}

TEST(FormatText, PrintfIntoANewString) {
  EXPECT_EQ(FormatText("%s=%d %.2f", "値", 7, 0.5), "値=7 0.50");
  // A result of 5000 characters must come back whole, which a fixed-size buffer could cut short.
  EXPECT_EQ(FormatText("%s", std::string(5000, 'x').c_str()).size(), 5000u);
  EXPECT_EQ(FormatText("%s", ""), "");
}

TEST(Comparators, Order) {
  // A positive result puts the first argument after the second, so 1 sorts behind 5.
  EXPECT_GT(CompareUIntDesc(1, 5), 0);
  EXPECT_LT(CompareUIntDesc(5, 1), 0);
  EXPECT_EQ(CompareUIntDesc(3, 3), 0);
  EXPECT_LT(CompareText("B", "a"), 0);  // case-sensitive code-unit order
  EXPECT_GT(CompareText("ab", "a"), 0);
  EXPECT_EQ(CompareText("x", "x"), 0);
}

}  // namespace
}  // namespace volmira
