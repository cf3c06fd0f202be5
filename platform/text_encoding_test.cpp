/*
 * Pins the encoding functions to exact bytes, for text that converts and for text that must be
 * refused or replaced.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace {

// The katakana bytes B1 B2 cannot start a UTF-8 character, so they reach CP932; a lead byte left
// alone at the end gives one U+FFFD.
TEST(TextEncoding, AnsiTextIsUtf8WhenValidElseCp932) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ascii", "abc 1.5", "abc 1.5"},
      {"utf-8", "血管 画像", "血管 画像"},
      {"cp932", "\x8C\x8C\x8A\xC7 \x89\xE6\x91\x9C", "血管 画像"},
      {"cp932 half-width katakana", "\xB1\xB2", "ｱｲ"},
      {"cp932 cut in a character", "a\x8C", "a\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::DecodeAnsiText(c.bytes), c.text) << c.name;
}

// Among the refused, C0 AF is overlong, ED A0 80 is the surrogate D800, and F4 90 80 80 is
// 0x110000, one past the last code point.
TEST(TextEncoding, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},          {"\xE6\x97\xA5", true},      {"\xF0\x9F\x98\x80", true},
      {"\xE6\x97", false},      {"\xC0\xAF", false},         {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\x80", false},          {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid);
}

TEST(TextEncoding, ConvertsAndRefusesWhatDoesNotConvert) {
  // Little-endian: U+65E5 comes out as E5 65.
  EXPECT_EQ(platform::ConvertEncoding("日本", "UTF-8", "UTF-16LE"), std::string("\xE5\x65\x2C\x67", 4));
  EXPECT_EQ(platform::ConvertEncoding("日本", "UTF-8", "CP932"), "\x93\xFA\x96\x7B");
  EXPECT_EQ(platform::ConvertEncoding("\xFF", "UTF-8", "UTF-16LE"), std::nullopt);
  EXPECT_EQ(platform::ConvertEncoding("a", "NO-SUCH-CODE", "UTF-8"), std::nullopt);
  EXPECT_EQ(platform::CountCharacters("a日本"), 3u);
}

}  // namespace
