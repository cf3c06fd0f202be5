/*
 * Both public functions cut text through the same loop, Pieces, which drops empty pieces;
 * TokenizeTextFields caps the count and refills the caller's strings, while SplitTokenList may
 * first rewrite double commas and then takes every piece.
 */
#include "plugin_shell/plugin_helpers.h"

namespace volmira::plugin {
namespace {

LineArray Pieces(const std::string& text, const std::string& separators, size_t maximum) {
  LineArray pieces;
  size_t start = 0;
  // The cap counts the pieces kept, and text behind the last of them is dropped: "a|b|c|d" at "|"
  // with 3 gives a, b and c, not "c|d".
  while (start <= text.size() && pieces.size() < maximum) {
    const size_t end = text.find_first_of(separators, start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > start) pieces.push_back(text.substr(start, stop - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

}  // namespace

int TokenizeTextFields(const std::string& text, const std::string& separators,
                       std::vector<std::string>& fields, int maximum) {
  if (maximum < 1) return 0;
  if (fields.size() < size_t(maximum)) fields.resize(size_t(maximum));
  // Fields from `maximum` on keep their old text.
  for (int i = 0; i < maximum; ++i) fields[size_t(i)].clear();
  const LineArray pieces = Pieces(text, separators, size_t(maximum));
  for (size_t i = 0; i < pieces.size(); ++i) fields[i] = pieces[i];
  return int(pieces.size());
}

int SplitTokenList(const std::string& text, const std::string& separators, LineArray& pieces,
                   bool widenEmptyCommas) {
  std::string source;
  if (widenEmptyCommas && separators != " ") {
    // A run of three, ",,,", becomes ", , ," and so two blank pieces at ","; a single comma at
    // either end of the text adds none.
    for (size_t i = 0; i < text.size(); ++i) {
      source += text[i];
      if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ',') source += ' ';
    }
  } else {
    source = text;
  }
  // There are never more pieces than characters, so this limit cuts nothing.
  pieces = Pieces(source, separators, source.size() + 1);
  return int(pieces.size());
}

}  // namespace volmira::plugin
