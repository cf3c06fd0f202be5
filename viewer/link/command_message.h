// The addressed command text of the link: fields separated by "|", "@" and the addressee's
// name, the viewer identity (or "99999999" for any viewer), then one command per field, a
// verb alone or a verb, "," and its arguments. Also the argument pieces of sequencer verbs.
#pragma once

#include <string>
#include <vector>

namespace volmira {

inline constexpr int kMaxCommandFields = 24;
inline constexpr const char* kAnyViewer = "99999999";

// At most 24 fields; what follows the 24th "|" is dropped.
std::vector<std::string> SplitCommandFields(const std::string& text);
// At least three fields, the first "@volmira" (its first character not examined) and the
// second the viewer's identity or "99999999".
bool AddressedToViewer(const std::vector<std::string>& fields, const std::string& viewerId);

// The form of a text the sequencer puts in HX_SEQ_CMD: one sequencer command for a viewer.
inline constexpr const char* kSeqCommandForm = "@volmira|<viewer id>|seq <verb>[,<arguments>]";
// Whether the text has that form: "@volmira", an identity, and one command whose verb starts
// with "seq ".
bool IsSeqCommandText(const std::string& text);

struct Command {
  std::string verb, arguments;
};
// The verb before the first ",", the rest (further commas included) the arguments.
Command SplitCommand(const std::string& field);
// A sequencer command's verb starts with "seq "; without that prefix in `rest`.
bool IsSeqVerb(const std::string& verb, std::string* rest = nullptr);

// The pieces of a sequencer command's argument text: split at every comma (empty pieces
// count, at most 16; an empty text has none), lower-cased, each with its decimal and integer
// value (the number at its start after blanks, 0 when there is none).
// The largest magnitude a sequencer verb's number may have: the bound the view settings reader
// keeps on the colour windows, far beyond any value a verb means.
inline constexpr double kSeqNumberBound = 1e6;

struct SeqArgs {
  std::vector<std::string> pieces;
  std::vector<double> decimals;
  std::vector<int> integers;
  // Every decimal value lies within +-kSeqNumberBound (not infinite, not a NaN).
  bool bounded = true;

  int n() const { return static_cast<int>(pieces.size()); }
  // Piece i (1-based) and its values; a missing piece is empty with values 0.
  const std::string& a(int i) const;
  double d(int i) const;
  int k(int i) const;
};
SeqArgs ParseSeqArgs(const std::string& text);
std::string LowerAscii(std::string text);

}  // namespace volmira
