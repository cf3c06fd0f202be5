/*
 * Takes a command text apart in stages: the text into fields, a test of the addressee, a field
 * into verb and arguments, and a sequencer command's arguments into pieces with their numbers
 * beside them. SplitCommandFields comes first, since AddressedToViewer judges its result. Nothing
 * here refuses a number; one out of bounds is reported through `bounded`.
 */
#include "viewer/link/command_message.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "controls/text_format.h"

namespace volmira {

std::vector<std::string> SplitCommandFields(const std::string& text) {
  std::vector<std::string> fields;
  const int n = SplitFields(text, "|", fields, kMaxCommandFields);
  fields.resize(static_cast<size_t>(n));
  return fields;
}

bool AddressedToViewer(const std::vector<std::string>& fields, const std::string& viewerId) {
  // An empty first field has to leave here: compare() from position 1 would throw on it.
  if (fields.size() < 3 || fields[0].empty()) return false;
  if (fields[0].compare(1, std::string::npos, "volmira") != 0) return false;
  return fields[1] == kAnyViewer || fields[1] == viewerId;
}

Command SplitCommand(const std::string& field) {
  const size_t comma = field.find(',');
  if (comma == std::string::npos) return {field, {}};
  // "seq zoom,20,150" gives the verb "seq zoom" and the arguments "20,150".
  return {field.substr(0, comma), field.substr(comma + 1)};
}

bool IsSeqVerb(const std::string& verb, std::string* rest) {
  if (verb.compare(0, 4, "seq ") != 0) return false;
  if (rest) *rest = verb.substr(4);
  return true;
}

bool IsSeqCommandText(const std::string& text) {
  const std::vector<std::string> fields = SplitCommandFields(text);
  // Exactly three fields, so a text with a second command after another "|" fails.
  return fields.size() == 3 && fields[0] == "@volmira" && !fields[1].empty() &&
         IsSeqVerb(SplitCommand(fields[2]).verb);
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

namespace {

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Held within the bound of the decimals, so that a verb's sums and differences of them never
// leave an int.
int IntegerAtStart(const std::string& piece) {
  // Reads whole digits only: "2.7" gives 2, and "1e3" gives 1 though its decimal is 1000.
  const long v = std::strtol(SkipBlanks(piece.c_str()), nullptr, 10);
  const long bound = static_cast<long>(kSeqNumberBound);
  return static_cast<int>(std::clamp<long>(v, -bound, bound));
}

}  // namespace

SeqArgs ParseSeqArgs(const std::string& text) {
  SeqArgs args;
  if (text.empty()) return args;
  size_t start = 0;
  while (args.pieces.size() < 16) {
    const size_t comma = text.find(',', start);
    args.pieces.push_back(LowerAscii(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (const std::string& p : args.pieces) {
    const double d = std::strtod(SkipBlanks(p.c_str()), nullptr);
    // A NaN fails the comparison too, and one bad piece keeps the flag false. The decimal itself
    // stays unclamped, unlike the integer.
    args.bounded = args.bounded && std::abs(d) <= kSeqNumberBound;
    args.decimals.push_back(d);
    args.integers.push_back(IntegerAtStart(p));
  }
  return args;
}

const std::string& SeqArgs::a(int i) const {
  // Static, so that the reference returned for a missing piece outlives the call.
  static const std::string kEmpty;
  return i >= 1 && i <= n() ? pieces[static_cast<size_t>(i - 1)] : kEmpty;
}
double SeqArgs::d(int i) const { return i >= 1 && i <= n() ? decimals[static_cast<size_t>(i - 1)] : 0; }
int SeqArgs::k(int i) const { return i >= 1 && i <= n() ? integers[static_cast<size_t>(i - 1)] : 0; }

}  // namespace volmira
