/*
 * Builds strings from printf formats by measuring first and writing second, and cuts text into
 * lines or fields by scanning its bytes and copying substrings. FormatText only collects its
 * arguments for FormatTextV. The two splitters fill containers owned by the caller and return how
 * many pieces they stored. Nothing is kept between calls.
 */
#include "controls/text_format.h"

#include <cctype>
#include <cstdio>

namespace volmira {

std::string FormatTextV(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up the list it reads, so it gets a copy and args stays fresh for the
  // writing pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative n is a formatting error; the caller sees the same empty string as for an empty
  // result.
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  // The extra 1 makes room for the terminating null, which lands on the string's own terminator;
  // without it the last character would be cut.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

int SplitLines(const std::string& text, std::optional<LineArray>& lines) {
  lines.reset();
  if (text.empty()) return 0;
  LineArray out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // For "a\r\nb", i is 2 and start 0, so end is 1 and the line is "a". The test i > start keeps
    // the look-back inside the current line.
    size_t end = (i > start && text[i - 1] == '\r') ? i - 1 : i;
    out.push_back(text.substr(start, end - start));
    start = i + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  lines = std::move(out);
  return static_cast<int>(lines->size());
}

int SplitFields(const std::string& text, const std::string& separator,
                std::vector<std::string>& fields, int n) {
  if (n < 1) return 0;
  if (fields.size() < static_cast<size_t>(n)) fields.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) fields[static_cast<size_t>(i)].clear();
  int count = 0;
  if (separator == " ") {
    size_t i = 0;
    while (count < n) {
      while (i < text.size() && text[i] == ' ') ++i;
      if (i >= text.size()) break;
      size_t end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      std::string token = text.substr(i, end - i);
      // Blanks alone end a token, but trimming takes other white space too: "\ta" is stored as
      // "a", and a token of tabs alone still counts, as an empty field.
      size_t a = 0, b = token.size();
      while (a < b && std::isspace(static_cast<unsigned char>(token[a]))) ++a;
      while (b > a && std::isspace(static_cast<unsigned char>(token[b - 1]))) --b;
      fields[static_cast<size_t>(count++)] = token.substr(a, b - a);
      i = end;
    }
    return count;
  }
  // An empty separator splits at null characters.
  const char c = separator.empty() ? '\0' : separator[0];
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != c) continue;
    fields[static_cast<size_t>(count++)] = text.substr(start, i - start);
    if (count == n) return n;
    start = i + 1;
  }
  // Reached only while count < n, so the slot exists. It also stores the empty field after a
  // trailing separator, and one empty field for an empty text.
  fields[static_cast<size_t>(count++)] = text.substr(start);
  return count;
}

}  // namespace volmira
