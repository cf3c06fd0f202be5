// Text helpers only the plug-ins use: cutting at any of several separators with empty
// pieces skipped, and the time stamp of their file names.
#pragma once

#include <string>
#include <vector>

#include "controls/text_format.h"
#include "controls/time_stamp.h"

namespace volmira::plugin {

// Empties fields 0..maximum-1 (`fields` grows to hold them), then fills at most `maximum` of
// them with the pieces between any of the separator characters, empty pieces skipped; the
// number filled. "|a||b|" at "|" gives a and b.
int TokenizeTextFields(const std::string& text, const std::string& separators,
                       std::vector<std::string>& fields, int maximum);

// All pieces between any of the separator characters, empty pieces skipped, as a new array.
// With `widenEmptyCommas` (the programs that read comma lists this way) and separators other
// than " ", every ",," first becomes ", ," so that an empty field between commas is a piece
// of one blank.
int SplitTokenList(const std::string& text, const std::string& separators, LineArray& pieces,
                   bool widenEmptyCommas = false);

// YYMMDD-hhmmss of the local time.
inline std::string MakeTimeStamp() { return MakeDateStamp(-3); }

}  // namespace volmira::plugin
