#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/replace_file.h"
#include "platform/session_store.h"

namespace platform {
namespace {

struct Line {
  std::string text;     // as in the file, without its line end
  std::string section;  // set on a section line
  std::string key;      // set on a key line
  std::string value;
  bool isSection = false;
  bool isKey = false;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

std::vector<Line> Parse(const std::string& bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    Line line;
    line.text = bytes.substr(start, end - start);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    std::string trimmed = Trim(line.text);
    if (!trimmed.empty() && trimmed.front() == '[') {
      size_t close = trimmed.find(']');
      line.isSection = true;
      line.section = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos
                                                                        : close - 1));
    } else if (size_t eq = line.text.find('='); eq != std::string::npos) {
      line.key = Trim(line.text.substr(0, eq));
      line.value = Trim(line.text.substr(eq + 1));
      line.isKey = !line.key.empty();
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<Line>& lines) {
  std::string bytes;
  for (const Line& line : lines) bytes += line.text + "\r\n";
  return bytes;
}

// [begin, end) of the first section of that name; begin is the section line itself.
bool FindSection(const std::vector<Line>& lines, const std::string& section, size_t& begin,
                 size_t& end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].isSection || !SameName(lines[i].section, section)) continue;
    begin = i;
    end = i + 1;
    while (end < lines.size() && !lines[end].isSection) ++end;
    return true;
  }
  return false;
}

size_t FindKey(const std::vector<Line>& lines, size_t begin, size_t end, const std::string& key) {
  for (size_t i = begin + 1; i < end; ++i)
    if (lines[i].isKey && SameName(lines[i].key, key)) return i;
  return std::string::npos;
}

// The lines of a file read before, kept while the file is the one read then: the same file,
// size and times, and times already older than the file system's time step when it was read
// (they advance in steps of a few milliseconds, of 2 s on FAT: a write in the same step as the
// one before it may leave them as they were). The settings are read several times a frame. A
// write, ours or another program's, leaves a new file or new times, so nothing kept is taken for it.
struct KeptFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  std::shared_ptr<const std::vector<Line>> lines;
};

std::mutex keptMutex;
std::map<std::string, KeptFile> keptFiles;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::shared_ptr<const std::vector<Line>> ParsedFile(const std::string& file) {
  struct stat before {};
  const bool regular = stat(file.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  if (regular) {
    std::lock_guard<std::mutex> guard(keptMutex);
    const auto kept = keptFiles.find(file);
    if (kept != keptFiles.end() && kept->second.device == before.st_dev && kept->second.inode == before.st_ino &&
        kept->second.size == before.st_size && SameTime(kept->second.modified, before.st_mtim) &&
        SameTime(kept->second.changed, before.st_ctim))
      return kept->second.lines;
  }
  std::optional<std::string> bytes = ReadFileBytes(file);
  if (!bytes) return nullptr;
  auto lines = std::make_shared<const std::vector<Line>>(Parse(*bytes));
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 3 s: past any file system's step; a file written since then is read again each time.
  const auto ms = [](const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
  const bool settled = ms(now) - ms(before.st_mtim) > 3000 && ms(now) - ms(before.st_ctim) > 3000;
  std::lock_guard<std::mutex> guard(keptMutex);
  if (!regular || !settled) {
    keptFiles.erase(file);
    return lines;
  }
  if (keptFiles.size() >= 16) keptFiles.clear();
  keptFiles[file] = KeptFile{before.st_dev, before.st_ino, before.st_size, before.st_mtim, before.st_ctim, lines};
  return lines;
}

// Read-modify-write under an exclusive lock on the file. The lock is taken on the file that
// the path names when it is held: a writer that locked a file just replaced by another
// writer's rename tries again on the new one.
bool Rewrite(const std::string& file, bool create,
             const std::function<bool(std::vector<Line>&)>& change) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // A link in the file's place is not followed (a planted one would have its target made).
    int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX) != 0) {
      close(fd);
      if (errno == EINTR) continue;
      return false;
    }
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || stat(file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    std::optional<std::string> bytes = ReadFileBytes(file);
    bool ok = false;
    if (bytes) {
      std::vector<Line> lines = Parse(*bytes);
      ok = !change(lines) ||
           ReplaceFileAtomically(file, Join(lines), ReplaceFile::kKeepMode, /*durable=*/true);
    }
    close(fd);
    return ok;
  }
  return false;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::mutex applicationMutex;
std::string applicationProfile;
ProfileWriteFailure applicationWriteFailure;

// What a profile line can hold.
bool Storable(const std::string& section, const std::string& key, const std::string& value) {
  const std::string s = Trim(section), k = Trim(key);
  return !s.empty() && !k.empty() && !HasLineBreak(s) && !HasLineBreak(k) &&
         !HasLineBreak(value) && s.find(']') == std::string::npos &&
         k.find('=') == std::string::npos;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& file) {
  std::shared_ptr<const std::vector<Line>> parsed = ParsedFile(file);
  if (!parsed) return defaultValue;
  const std::vector<Line>& lines = *parsed;
  size_t begin = 0, end = 0;
  if (!FindSection(lines, Trim(section), begin, end)) return defaultValue;
  size_t at = FindKey(lines, begin, end, Trim(key));
  return at == std::string::npos ? defaultValue : lines[at].value;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file) {
  const std::string missing = "\n";  // no stored value can hold a line break
  std::string value = GetPrivateProfileString(section, key, missing, file);
  if (value == missing) return defaultValue;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
  if (!Storable(section, key, value)) return false;
  std::string s = Trim(section), k = Trim(key);
  return Rewrite(file, true, [&](std::vector<Line>& lines) {
    Line line;
    line.text = k + "=" + value;
    line.key = k;
    line.value = Trim(value);
    line.isKey = true;
    size_t begin = 0, end = 0;
    if (!FindSection(lines, s, begin, end)) {
      Line head;
      head.text = "[" + s + "]";
      head.section = s;
      head.isSection = true;
      lines.push_back(head);
      lines.push_back(line);
      return true;
    }
    size_t at = FindKey(lines, begin, end, k);
    if (at != std::string::npos) {
      line.text = lines[at].key + "=" + value;  // the stored spelling of the key stays
      lines[at] = line;
      return true;
    }
    size_t insert = end;  // after the section's last non-blank line
    while (insert > begin + 1 && Trim(lines[insert - 1].text).empty()) --insert;
    lines.insert(lines.begin() + static_cast<long>(insert), line);
    return true;
  });
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key,
                             const std::string& file) {
  return Rewrite(file, false, [&](std::vector<Line>& lines) {
    size_t begin = 0, end = 0;
    if (!FindSection(lines, Trim(section), begin, end)) return false;
    size_t at = FindKey(lines, begin, end, Trim(key));
    if (at == std::string::npos) return false;
    lines.erase(lines.begin() + static_cast<long>(at));
    return true;
  }) || access(file.c_str(), F_OK) != 0;
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file) {
  return Rewrite(file, false, [&](std::vector<Line>& lines) {
    size_t begin = 0, end = 0;
    if (!FindSection(lines, Trim(section), begin, end)) return false;
    lines.erase(lines.begin() + static_cast<long>(begin), lines.begin() + static_cast<long>(end));
    return true;
  }) || access(file.c_str(), F_OK) != 0;
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
  std::vector<std::string> names;
  if (std::shared_ptr<const std::vector<Line>> parsed = ParsedFile(file))
    for (const Line& line : *parsed)
      if (line.isSection) names.push_back(line.section);
  return names;
}

void SetApplicationProfile(const std::string& file) {
  std::lock_guard<std::mutex> guard(applicationMutex);
  applicationProfile = file;
}

std::string ApplicationProfile() {
  std::lock_guard<std::mutex> guard(applicationMutex);
  return applicationProfile;
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
  return GetPrivateProfileString(section, key, defaultValue, ApplicationProfile());
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::string file = ApplicationProfile();
  errno = 0;
  if (WritePrivateProfileString(section, key, value, file)) return true;
  const int error = errno;
  if (file.empty() || !Storable(section, key, value)) return false;
  ProfileWriteFailure tell;
  {
    std::lock_guard<std::mutex> guard(applicationMutex);
    tell = applicationWriteFailure;
  }
  if (tell) tell(file, error);
  return false;
}

void SetApplicationProfileWriteFailure(ProfileWriteFailure handler) {
  std::lock_guard<std::mutex> guard(applicationMutex);
  applicationWriteFailure = std::move(handler);
}

}  // namespace platform
