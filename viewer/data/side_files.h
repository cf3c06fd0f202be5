#pragma once
// Small file helpers of the side-file readers and writers: text lines in and out (CR LF
// written, LF alone accepted, through controls' text files, which write a temporary and
// rename it so that a failed write never leaves half a file in place of a good one), file
// tests and times. Path pieces and printf formatting are controls' (paths.h,
// text_format.h); sizes and chunked reads are format_io's.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace side_files {

// Lines of a text file without their line ends; empty when the file cannot be read. The
// encoding names are those of the text-file helpers: "" the ANSI code page of the settings
// and point files (UTF-8, or CP932 when that is not valid), "UTF-8N" for headers.
std::vector<std::string> ReadSideFileLines(const std::string& path, const std::string& encoding = "");

// Writes the lines, each ended by CR LF, through a temporary and a rename.
bool WriteSideFileLines(const std::string& path, const std::vector<std::string>& lines,
                        const std::string& encoding = "");

// Reads up to size bytes from the start of the file into data; the count read, or -1 when
// the file cannot be opened.
int64_t ReadSideFileInto(const std::string& path, void* data, uint64_t size);

bool SideFileExists(const std::string& path);   // a regular file
bool RemoveSideFile(const std::string& path);   // true when it is gone afterwards
// Copies the side file with extension ext (".mhd", ".ini") of the data set at `data` to the
// same extension of `output`; without `replace` an existing one is kept. Silent when the data
// set has none; false when a copy was due and failed.
bool CopySideFile(const std::string& data, const std::string& output, const char* ext,
                  bool replace);

// Last-modification time as seconds since the epoch; 0 when missing.
int64_t SideFileTime(const std::string& path);
// Local time as seconds since the epoch (the fixed stamps of the loader).
int64_t LocalTimeStamp(int year, int month, int day);

// Splits at runs of blanks, keeping at most maxTokens tokens (the rest is dropped).
std::vector<std::string> SplitBlanks(const std::string& line, size_t maxTokens);

// Decimal prefixes as the C library reads them: "12abc" -> 12, "x" -> 0.
long ParseLong(const std::string& text);
double ParseDouble(const std::string& text);

}  // namespace side_files
