// Text files read into lines and written from lines in a named encoding:
//   "UTF-8N"  UTF-8 without byte-order mark (the system's own text files);
//   "UTF-8"   UTF-8; a written file begins with EF BB BF;
//   "UNICODE", "UTF-16LE"  UTF-16LE, written with the mark FF FE;
//   other names go to iconv as they are, written without a mark;
//   ""        the "ANSI code page": written as UTF-8, read as UTF-8 when valid, else CP932.
// A mark at the start of a file that is read is taken out and decides the encoding.
// Every line written ends with CR LF; reading takes CR LF and LF alone.
// Files are replaced through a temporary, so a failed write leaves the old file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls/text_format.h"

namespace volmira {

// Reads at most `count` lines (count in: the capacity, at least 1) into `lines`; count out:
// the lines read. False (count unchanged) when nothing is at the path; false (count 0) when
// it cannot be read or decoded.
bool ReadTextFile(const std::string& path, std::vector<std::string>& lines, int& count,
                  const std::string& encoding);
// All lines of the file; 0 and no array on failure, an empty array for an empty file. An
// array already in `lines` is refused with "ERROR : pointer value must be NULL" when the
// file exists.
int ReadTextLines(const std::string& path, std::optional<LineArray>& lines,
                  const std::string& encoding);
// Writes lines 0..|count|-1; a negative count with the empty encoding skips empty lines.
bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines, int count,
                   const std::string& encoding);
// The text split at its line feeds, written as lines; an empty text writes an empty file.
// The number of lines written.
int WriteTextLines(const std::string& path, const std::string& text, const std::string& encoding);

// The text of a file's bytes in the named encoding (byte-order marks as above); nothing when
// the bytes do not decode.
std::optional<std::string> DecodeTextBytes(const std::string& bytes, const std::string& encoding);
std::optional<std::string> EncodeTextBytes(const std::string& text, const std::string& encoding);

}  // namespace volmira
