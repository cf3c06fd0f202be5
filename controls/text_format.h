// Helpers for texts: printf formatting into a new string and splitting a text into lines or
// fields. Texts are UTF-8; "%s" takes a UTF-8 `const char*`.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

namespace volmira {

// An owned array of text lines (each without its line end). Producers hand it out in a
// std::optional: no array and an empty array are different answers.
using LineArray = std::vector<std::string>;

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// Lines at every line feed, a carriage return before it left out; characters after the last
// line feed form the last line unchanged. An empty text gives no array and 0.
int SplitLines(const std::string& text, std::optional<LineArray>& lines);

// At most n fields (n >= 1); `fields` grows to hold n and its first n are emptied first.
// Separator " ": blank-separated tokens, trimmed of white space. Any other separator: only its
// first character counts; empty fields are kept and the rest after n fields is dropped.
int SplitFields(const std::string& text, const std::string& separator,
                std::vector<std::string>& fields, int n);
// The same splitter under the name the panels and plug-ins call it by.
inline int SplitTokens(const std::string& text, const std::string& separator,
                       std::vector<std::string>& fields, int n) {
  return SplitFields(text, separator, fields, n);
}

}  // namespace volmira
