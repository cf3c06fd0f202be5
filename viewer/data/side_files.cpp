/*
 * Wraps file access and text parsing in small stateless functions that report trouble through
 * their return value. Text goes through the shared text-file helpers, raw bytes through the
 * platform layer, and file tests through stat. SideFileExists is the common test on which removal
 * and copying base their results.
 */
#include "viewer/data/side_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "controls/text_files.h"
#include "controls/paths.h"
#include "platform/files.h"


namespace side_files {

namespace fs = std::filesystem;

std::vector<std::string> ReadSideFileLines(const std::string& path, const std::string& encoding) {
  std::vector<std::string> lines;
  int count = std::numeric_limits<int>::max();
  // Clearing on failure keeps a caller from taking part of a file for the whole.
  if (!volmira::ReadTextFile(path, lines, count, encoding)) lines.clear();
  return lines;
}

bool WriteSideFileLines(const std::string& path, const std::vector<std::string>& lines,
                        const std::string& encoding) {
  return volmira::WriteTextFile(path, lines, static_cast<int>(lines.size()), encoding);
}

int64_t ReadSideFileInto(const std::string& path, void* data, uint64_t size) {
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return -1;
  const uint64_t got = platform::ReadFileAt(fd, 0, data, size);
  ::close(fd);
  return static_cast<int64_t>(got);
}

bool SideFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveSideFile(const std::string& path) {
  // The error_code overload does not throw. The result comes from looking again afterwards, so
  // removing a file that was already missing counts as success.
  std::error_code ec;
  fs::remove(path, ec);
  return !SideFileExists(path);
}

int64_t SideFileTime(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

int64_t LocalTimeStamp(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

// Only the space character separates, so a tab stays inside its token. With maxTokens 2, "a  b c"
// gives "a" and "b".
std::vector<std::string> SplitBlanks(const std::string& line, size_t maxTokens) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size() && tokens.size() < maxTokens) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    tokens.emplace_back(line, i, end - i);
    i = end;
  }
  return tokens;
}

long ParseLong(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

double ParseDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool CopySideFile(const std::string& data, const std::string& output, const char* ext,
                  bool replace) {
  const std::string from = volmira::GetPathWithoutExt(data) + ext;
  const std::string to = volmira::GetPathWithoutExt(output) + ext;
  if (!SideFileExists(from)) return true;
  if (SideFileExists(to) && !replace) return true;
  return platform::CopyFile(from, to, false);
}

}  // namespace side_files
