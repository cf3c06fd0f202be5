#include "viewer/data/side_files.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "controls/paths.h"
#include "controls/text_files.h"
#include "controls/text_format.h"


namespace side_files {

namespace fs = std::filesystem;

std::vector<std::string> ReadSideFileLines(const std::string& path, const std::string& encoding) {
  std::vector<std::string> lines;
  int count = std::numeric_limits<int>::max();
  if (!volmira::ReadTextFile(path, lines, count, encoding)) lines.clear();
  return lines;
}

bool WriteSideFileBytes(const std::string& path, const void* data, uint64_t size) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const char* bytes = static_cast<const char*>(data);
    constexpr uint64_t kChunk = 64ull << 20;
    for (uint64_t done = 0; done < size && out; done += kChunk)
      out.write(bytes + done, static_cast<std::streamsize>(std::min(kChunk, size - done)));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

bool WriteSideFileLines(const std::string& path, const std::vector<std::string>& lines,
                        const std::string& encoding) {
  return volmira::WriteTextFile(path, lines, static_cast<int>(lines.size()), encoding);
}

int64_t ReadSideFileInto(const std::string& path, void* data, uint64_t size) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  const size_t got = std::fread(data, 1, size, file);
  std::fclose(file);
  return static_cast<int64_t>(got);
}

bool SideFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t SideFileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return st.st_size;
}

bool RemoveSideFile(const std::string& path) {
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
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

std::string PathWithoutExt(const std::string& path) { return volmira::GetPathWithoutExt(path); }
std::string PathExtLower(const std::string& path) { return volmira::GetPathExtLower(path); }
std::string PathFolder(const std::string& path) { return volmira::GetPathFolder(path); }
std::string PathFileName(const std::string& path) { return volmira::GetPathFileName(path, true); }

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = volmira::FormatTextV(format, args);
  va_end(args);
  return text;
}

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

}  // namespace side_files
