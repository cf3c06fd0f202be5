#include "viewer/data/side_files.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>


namespace side_files {

namespace fs = std::filesystem;

std::vector<std::string> ReadSideFileLines(const std::string& path, bool* opened) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (opened) *opened = static_cast<bool>(in);
  if (!in) return lines;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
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

bool WriteSideFileLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return WriteSideFileBytes(path, text.data(), text.size());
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

std::string PathWithoutExt(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string PathExtLower(const std::string& path) {
  const std::string base = PathWithoutExt(path);
  if (base.size() >= path.size()) return "";
  std::string ext = path.substr(base.size() + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string PathFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PathFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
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
