/*
 * Converts between lines in memory and the bytes of a text file. Reading loads the whole file,
 * decodes it to UTF-8 and splits it into lines; writing joins the lines, encodes the whole text
 * and only then replaces the file. Both readers share ReadLines, and WriteTextLines hands its
 * split text to WriteTextFile. CallChunkPump is called once per thousand lines read.
 */
#include "controls/text_files.h"

#include <climits>
#include <cstdlib>

#include "controls/file_io.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/replace_file.h"
#include "platform/session_store.h"
#include "platform/text_encoding.h"

namespace volmira {
namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LeMark = "\xFF\xFE";

bool IsUtf16Name(const std::string& encoding) {
  std::string upper;
  for (char c : encoding) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "UNICODE" || upper == "UTF-16LE";
}

// compare cuts the range at the end of s, so a text shorter than the prefix simply does not match.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The lines of a decoded text; a file's last line may end without a line feed.
LineArray LinesOf(const std::string& text) {
  std::optional<LineArray> lines;
  SplitLines(text, lines);
  // SplitLines may leave no array, which becomes an empty one here, so an empty file differs from
  // a failed read.
  return lines ? std::move(*lines) : LineArray();
}

std::optional<LineArray> ReadLines(const std::string& path, const std::string& encoding) {
  std::optional<std::string> bytes = platform::ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  std::optional<std::string> text = DecodeTextBytes(*bytes, encoding);
  if (!text) return std::nullopt;
  return LinesOf(*text);
}

}  // namespace

// The marks are tested before the name is looked at: the bytes FF FE 61 00 give "a" even when
// "UTF-8N" is asked for.
std::optional<std::string> DecodeTextBytes(const std::string& bytes, const std::string& encoding) {
  if (StartsWith(bytes, kUtf8Mark)) return bytes.substr(kUtf8Mark.size());
  if (StartsWith(bytes, kUtf16LeMark))
    return platform::ConvertEncoding(bytes.substr(kUtf16LeMark.size()), "UTF-16LE", "UTF-8");
  if (encoding.empty()) return platform::DecodeAnsiText(bytes);
  if (encoding == "UTF-8N" || encoding == "UTF-8") return bytes;
  if (IsUtf16Name(encoding)) return platform::ConvertEncoding(bytes, "UTF-16LE", "UTF-8");
  return platform::ConvertEncoding(bytes, encoding, "UTF-8");
}

std::optional<std::string> EncodeTextBytes(const std::string& text, const std::string& encoding) {
  if (encoding.empty() || encoding == "UTF-8N") return text;
  if (encoding == "UTF-8") return kUtf8Mark + text;
  if (IsUtf16Name(encoding)) {
    std::optional<std::string> wide = platform::ConvertEncoding(text, "UTF-8", "UTF-16LE");
    if (!wide) return std::nullopt;
    return kUtf16LeMark + *wide;
  }
  return platform::ConvertEncoding(text, "UTF-8", encoding);
}

bool ReadTextFile(const std::string& path, std::vector<std::string>& lines, int& count,
                  const std::string& encoding) {
  if (!FileExists(path)) return false;
  // count carries the capacity in and the result out, so the capacity is saved before count is
  // cleared.
  const int capacity = count;
  count = 0;
  std::optional<LineArray> all = ReadLines(path, encoding);
  if (!all) return false;
  lines.clear();
  for (std::string& line : *all) {
    if (count >= capacity) break;
    if (count % 1000 == 0) CallChunkPump();
    lines.push_back(std::move(line));
    ++count;
  }
  return true;
}

// The path is tested before the array, so a missing file gives 0 without a message even when lines
// already holds an array.
int ReadTextLines(const std::string& path, std::optional<LineArray>& lines,
                  const std::string& encoding) {
  if (!FileExists(path)) return 0;
  if (lines) {
    ShowMessageF("ERROR : pointer value must be NULL");
    return 0;
  }
  std::optional<LineArray> all = ReadLines(path, encoding);
  if (!all) return 0;
  // One call for each thousand lines begun: 2500 lines give three, at 0, 1000 and 2000.
  for (size_t i = 0; i < all->size(); i += 1000) CallChunkPump();
  lines = std::move(all);
  return static_cast<int>(lines->size());
}

bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines, int count,
                   const std::string& encoding) {
  const bool skipEmpty = count < 0 && encoding.empty();
  // The absolute value of INT_MIN does not fit an int, so that count is taken as no lines.
  size_t n = count == INT_MIN ? 0 : static_cast<size_t>(std::abs(count));
  if (n > lines.size()) n = lines.size();
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (skipEmpty && lines[i].empty()) continue;
    text += lines[i];
    text += "\r\n";
  }
  // An empty text needs no conversion and gives an empty file, except in the encodings whose mark
  // must still be written.
  std::optional<std::string> bytes = text.empty() && encoding != "UTF-8" && !IsUtf16Name(encoding)
                                         ? std::optional<std::string>(std::string())
                                         : EncodeTextBytes(text, encoding);
  // Encoding is finished before the temporary is opened, so a text that cannot be represented
  // leaves the old file as it was.
  if (!bytes) return false;
  ReplaceFile out(path);
  if (!out.Open()) return false;
  // On an early return the destructor of out removes the temporary.
  if (!bytes->empty() && !out.Write(bytes->data(), bytes->size())) return false;
  return out.Commit();
}

int WriteTextLines(const std::string& path, const std::string& text, const std::string& encoding) {
  std::optional<LineArray> lines;
  int n = SplitLines(text, lines);
  // Without lines there may be no array to dereference; the file is written empty, without a mark
  // even for "UTF-8".
  if (n == 0) {
    WriteWholeFile(path, "", 0);
    return 0;
  }
  return WriteTextFile(path, *lines, n, encoding) ? n : 0;
}

}  // namespace volmira
