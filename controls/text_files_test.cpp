/*
 * Checks the text file functions against exact bytes on disk, so that marks, line ends and
 * encodings are all seen. Each test works on one file, t.txt, in its own temporary folder; Put and
 * Bytes write and read it raw, past the functions under test. The tables cover the encodings in
 * both directions, and the remaining tests cover round trips, failures and limits.
 */
#include "controls/text_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

#include "platform/message_box.h"
#include "platform/session_store.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

class TextFiles : public ::testing::Test {
 protected:
  platform::ScopedTempFolder temp_{"text"};
  const std::string root_ = temp_.path();
  void SetUp() override {
    path_ = root_ + "/t.txt";
  }
  // Binary mode keeps the line ends as given, and the unnamed stream closes the file at the end of
  // the statement, before any read.
  void Put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Bytes() { return platform::ReadFileBytes(path_).value_or("<missing>"); }
  std::string path_;
};

TEST_F(TextFiles, WritesEachEncoding) {
  // The UTF-16 rows give their length, since the text contains zero bytes that would end it early:
  // 2 bytes of mark and 3 characters of 2 bytes make 8. The literal is broken after \xFE because
  // the letter a would otherwise be read as another hex digit.
  struct Case {
    const char* encoding;
    std::vector<std::string> lines;
    int count;
    std::string bytes;
  } cases[] = {
      {"UTF-8N", {""}, 1, "\r\n"},
      {"UTF-8N", {}, 0, ""},
      {"UTF-8", {""}, 1, "\xEF\xBB\xBF\r\n"},
      {"UTF-8N", {"血管", "b"}, 2, "血管\r\nb\r\n"},
      {"UTF-16LE", {"a"}, 1, std::string("\xFF\xFE" "a\0\r\0\n\0", 8)},
      {"UNICODE", {"日"}, 1, std::string("\xFF\xFE\xE5\x65\r\0\n\0", 8)},
      {"CP932", {"血管"}, 1, "\x8C\x8C\x8A\xC7\r\n"},
      {"", {"a", "", "b"}, -3, "a\r\nb\r\n"},  // a negative count skips empty lines
      {"UTF-8N", {"a", "", "b"}, -3, "a\r\n\r\nb\r\n"},  // only without an encoding
      {"", {"a", "b"}, 1, "a\r\n"},
  };
  for (const Case& c : cases) {
    // Every case replaces the file of the one before, so a longer earlier content must not show
    // through.
    ASSERT_TRUE(WriteTextFile(path_, c.lines, c.count, c.encoding)) << c.encoding;
    EXPECT_EQ(Bytes(), c.bytes) << c.encoding << " count " << c.count;
  }
}

TEST_F(TextFiles, ReadsEachEncodingAndLineEnd) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-8N", "a\r\nb", {"a", "b"}},
      {"UTF-8N", "a\n\nb\n", {"a", "", "b"}},
      {"UTF-8", "\xEF\xBB\xBFx\r\n", {"x"}},
      {"UTF-8N", "\xEF\xBB\xBFx", {"x"}},  // a mark is taken out
      {"UTF-16LE", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), {"a", "b"}},
      {"UNICODE", std::string("a\0\n\0", 4), {"a"}},
      {"UTF-8N", std::string("\xFF\xFE" "a\0", 4), {"a"}},  // the mark decides
      {"", "血管\r\n", {"血管"}},
      // A side file written on a Japanese Windows system: CP932 bytes.
      {"", "\x8C\x8C\x8A\xC7\x82\xCC\x89\xE6\x91\x9C\r\n\x93\xFA\x96\x7B", {"血管の画像", "日本"}},
      {"CP932", "\x93\xFA\x96\x7B", {"日本"}},
      {"UTF-8N", "", {}},
  };
  for (const Case& c : cases) {
    Put(c.bytes);
    // A fresh optional for each case, because ReadTextLines refuses one that already holds an
    // array.
    std::optional<LineArray> lines;
    EXPECT_EQ(ReadTextLines(path_, lines, c.encoding), static_cast<int>(c.lines.size()));
    // Also holds for the empty file, where the count of 0 alone would look like a failure.
    ASSERT_TRUE(lines) << c.encoding;
    EXPECT_EQ(*lines, c.lines) << c.encoding;
  }
}

TEST_F(TextFiles, Cp932SideFileReadsBackAsTheSameText) {
  const std::vector<std::string> text = {"注記 1", "ﾃｽﾄ 血管 ①"};
  ASSERT_TRUE(WriteTextFile(path_, text, 2, "CP932"));
  EXPECT_EQ(platform::ReadFileBytes(path_)->find("注"), std::string::npos);  // not UTF-8
  std::optional<LineArray> lines;
  // With no encoding named, the bytes are not valid UTF-8 and are therefore decoded as CP932.
  ASSERT_EQ(ReadTextLines(path_, lines, ""), 2);
  EXPECT_EQ(*lines, text);
  // The character lies outside CP932, so encoding fails before the file is touched.
  EXPECT_FALSE(WriteTextFile(path_, {"\xF0\x9F\x98\x80"}, 1, "CP932"));  // not representable
  // Emptied first, or the next read would be refused for the array still held.
  lines.reset();
  ASSERT_EQ(ReadTextLines(path_, lines, ""), 2);  // and the old file stays
}

TEST_F(TextFiles, MissingEmptyAndBoundedReads) {
  std::optional<LineArray> lines;
  EXPECT_EQ(ReadTextLines(root_ + "/none", lines, "UTF-8N"), 0);
  EXPECT_FALSE(lines);
  Put("");
  EXPECT_EQ(ReadTextLines(path_, lines, "UTF-8N"), 0);
  EXPECT_TRUE(lines);  // an existing empty file gives an empty array

  std::vector<std::string> messages;
  // Catches the message text in place of showing a box; 1 is the answer given to the caller.
  auto previous = platform::SetMessageBoxResponder(
      [&](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        return 1;
      });
  // lines still holds the empty array from the read above, which the following two calls rely on.
  EXPECT_EQ(ReadTextLines(root_ + "/none", lines, "UTF-8N"), 0);
  EXPECT_TRUE(messages.empty());  // the array check only when the file exists
  EXPECT_EQ(ReadTextLines(path_, lines, "UTF-8N"), 0);
  EXPECT_EQ(messages, std::vector<std::string>{"ERROR : pointer value must be NULL"});
  // The responder refers to the local messages, so it must not stay installed after the test.
  platform::SetMessageBoxResponder(previous);

  Put("1\n2\n3\n4\n5\n");
  std::vector<std::string> bounded;
  // A capacity of 3 against five lines: the read stops there and still counts as a success.
  int count = 3;
  EXPECT_TRUE(ReadTextFile(path_, bounded, count, "UTF-8N"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(bounded, (std::vector<std::string>{"1", "2", "3"}));
  count = 7;
  EXPECT_FALSE(ReadTextFile(root_ + "/none", bounded, count, "UTF-8N"));
  EXPECT_EQ(count, 7);
}

TEST_F(TextFiles, WriteTextLinesSplitsAtLineFeeds) {
  EXPECT_EQ(WriteTextLines(path_, "x", "UTF-8N"), 1);
  EXPECT_EQ(Bytes(), "x\r\n");
  // The carriage return before a line feed is dropped and the empty line kept: a, b, an empty line
  // and c make four, each written with CR LF.
  EXPECT_EQ(WriteTextLines(path_, "a\r\nb\n\nc", "UTF-8N"), 4);
  EXPECT_EQ(Bytes(), "a\r\nb\r\n\r\nc\r\n");
  // The file still holds four lines from the write above, so the empty result shows that it was
  // replaced.
  EXPECT_EQ(WriteTextLines(path_, "", "UTF-8N"), 0);
  EXPECT_EQ(Bytes(), "");
}

}  // namespace
}  // namespace volmira
