/*
 * Wraps POSIX calls and std::filesystem for listing, querying, reading, copying, moving, deleting
 * and trashing files. Reads by path go through OpenRegularFile, which refuses folders, pipes and
 * devices, and CopyFile pairs it with ReplaceFile for the output. Failures come back as false, -1,
 * null, an empty list or nullopt rather than as messages. Functions that delete or trash act on a
 * symbolic link itself, not on its target.
 */
#include "platform/files.h"

#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Matching ignores case and lets wildcards match a leading dot, so "*" also yields "." and "..".
// Entries come in the order the system reports them, and a folder that cannot be opened gives an
// empty list.
std::vector<FileEntry> FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<FileEntry> entries;
  std::string base = folder.empty() ? "." : folder;
  DIR* dir = opendir(base.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) {
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    FileEntry found;
    found.name = entry->d_name;
    std::string full = base + "/" + found.name;
    struct stat st {};
    if (lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      found.isSymlink = true;
      // For a link, size and kind describe its target; a dangling link is zeroed and so reads as
      // an empty entry that is no folder.
      if (stat(full.c_str(), &st) != 0) st = {};
    }
    found.isFolder = S_ISDIR(st.st_mode);
    found.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries.push_back(std::move(found));
  }
  closedir(dir);
  return entries;
}

std::optional<FileTimes> GetFileTimes(const std::string& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return std::nullopt;
  FileTimes times;
  times.modified = sx.stx_mtime.tv_sec;
  // Not all file systems record a creation time; the mask tells whether the kernel filled it in,
  // and the modification time stands in otherwise.
  times.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : times.modified;
  return times;
}

// Returns -1 when the path cannot be examined and 0 for a folder. Links are followed.
int64_t GetFileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  // A trailing slash would make lstat follow the link, so "link/" is examined as "link"; a lone
  // "/" is kept.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return !p.empty() && lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int OpenRegularFile(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before its type could be
  // checked; O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  // The open descriptor is examined rather than the path, so the file checked is the file that
  // will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularStream(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  if (!file) close(fd);
  return file;
}

bool CanReadRegularFile(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Repeats short and interrupted reads until size bytes are in, and leaves the descriptor's own
// position alone. A result below size means the end of the file or a read error, which the count
// alone does not tell apart.
uint64_t ReadFileAt(int fd, uint64_t offset, void* out, uint64_t size) {
  auto* bytes = static_cast<char*>(out);
  uint64_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

namespace {

// Up to `limit` bytes of an open file, and whether its end came within them (files of /proc
// report no size, so the end is found by reading).
bool ReadUpTo(int fd, uint64_t limit, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // With a limit of 10, a 12-byte file leaves 10 bytes and returns false, while a 10-byte file
    // passes here and returns true on the next read, which finds the end.
    if (bytes.size() + static_cast<uint64_t>(n) > limit) {
      bytes.append(buffer, static_cast<size_t>(limit - bytes.size()));
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t limit) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat st {};
  // Rejects a file known to be too large before reading any of it; ReadUpTo still enforces the
  // limit for files that report no size or grow meanwhile.
  if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return std::nullopt;
  }
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  const bool whole = ReadUpTo(fd, limit, bytes);
  close(fd);
  if (!whole) return std::nullopt;
  return bytes;
}

std::optional<std::string> ReadFileHead(const std::string& path, uint64_t count) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // False from ReadUpTo is fine if count bytes arrived, since the file is merely longer: 4 asked
  // of a 10-byte file gives 4. A shorter file is returned whole, and false with fewer bytes is a
  // read error.
  const bool ok = ReadUpTo(fd, count, bytes) || bytes.size() == count;
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

bool CreateFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  struct stat there {};
  // lstat makes even a dangling link at the target count as existing.
  if (failIfExists && lstat(to.c_str(), &there) == 0) {
    errno = EEXIST;
    return false;
  }
  const int fd = OpenRegularFile(from);
  if (fd < 0) return false;
  struct stat source {};
  const bool fresh = lstat(to.c_str(), &there) != 0 || !S_ISREG(there.st_mode);  // a link is replaced
  // A new target takes the source's permission bits; an existing regular file is written with
  // kKeepMode instead.
  const int mode = fstat(fd, &source) == 0 && fresh ? int(source.st_mode & 0777) : ReplaceFile::kKeepMode;
  ReplaceFile out(to, mode);
  bool ok = out.Open() != nullptr;
  static constexpr uint64_t kChunk = 1 << 20;
  std::vector<char> chunk(ok ? kChunk : 0);
  uint64_t at = 0;
  while (ok) {
    const uint64_t n = ReadFileAt(fd, at, chunk.data(), kChunk);
    if (n == 0) break;
    ok = out.Write(chunk.data(), n);
    at += n;
  }
  // A read that ended before the size the file had is a failed copy, not a short one.
  ok = ok && (at == uint64_t(source.st_size) || (errno = EIO, false));
  // close may overwrite errno, and the caller should see the reason the copy failed.
  const int saved = errno;
  close(fd);
  errno = saved;
  return ok && out.Commit();
}

// Tries a plain rename, which replaces an existing file. Only when the target lies on another file
// system does it copy and then delete, and there an existing target is refused. The original is
// removed only after the whole copy succeeded; a partial copy is cleared away.
bool MoveFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV || PathExists(to)) return false;
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    fs::remove_all(to, ec);
    return false;
  }
  fs::remove_all(from, ec);
  return !ec;
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

bool RemoveFolderTree(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is refused rather than emptied.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return false;
  fs::remove_all(path, ec);  // does not follow links below the folder
  return !ec;
}

namespace {

// Gives an empty string when neither variable is set, and MoveToTrash then skips the home trash.
std::string HomeTrash() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share/Trash" : std::string();
}

// "%"-escapes of the trash info's Path key (an URI path).
std::string EscapePath(const std::string& path) {
  std::string out;
  // Bytes are taken unsigned so that those above 127 print as two hex digits; "a b" becomes
  // "a%20b".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

bool TrashInto(const std::string& trash, const std::string& absolute) {
  std::error_code ec;
  fs::create_directories(trash, ec);
  chmod(trash.c_str(), 0700);  // a trash is its owner's alone
  fs::create_directories(trash + "/files", ec);
  fs::create_directories(trash + "/info", ec);
  if (!fs::is_directory(trash + "/files") || !fs::is_directory(trash + "/info")) return false;
  std::string name = fs::path(absolute).filename().string();
  for (int n = 1; n < 10000; ++n) {
    // A second "a.txt" becomes "a.txt.2", a third "a.txt.3".
    std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    std::string info = trash + "/info/" + candidate + ".trashinfo";
    // O_EXCL makes creating the info file reserve the name: if another process got there first,
    // the next number is tried. Hence the info file is written before the item is moved.
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    char when[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=" + EscapePath(absolute) + "\nDeletionDate=" + when + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written && rename(absolute.c_str(), (trash + "/files/" + candidate).c_str()) == 0)
      return true;
    // The item did not move, so its info file must not remain and describe something that is not
    // in the trash.
    unlink(info.c_str());
    return false;
  }
  return false;
}

}  // namespace

bool MoveToTrash(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec || !fs::exists(fs::symlink_status(absolute, ec))) return false;
  std::string home = HomeTrash();
  struct stat item {}, trashStat {};
  if (lstat(absolute.c_str(), &item) != 0) return false;
  if (!home.empty()) {
    fs::create_directories(home, ec);
    // TrashInto moves by rename, which cannot cross file systems, so the home trash serves only
    // items on its own device.
    if (stat(home.c_str(), &trashStat) == 0 && trashStat.st_dev == item.st_dev)
      return TrashInto(home, absolute.lexically_normal().string());
  }
  // Another mount: its top folder's .Trash-<uid>.
  fs::path top = absolute.parent_path();
  // Climbs while the parent is on the item's device. For /mnt/usb/a/b.txt with a mount at
  // /mnt/usb, top goes from /mnt/usb/a to /mnt/usb and stops because /mnt is another device; user
  // 1000 gets /mnt/usb/.Trash-1000.
  for (fs::path up = top; up.has_parent_path() && up != up.parent_path(); up = up.parent_path()) {
    struct stat st {};
    if (stat(up.parent_path().c_str(), &st) != 0 || st.st_dev != item.st_dev) break;
    top = up.parent_path();
  }
  return TrashInto((top / (".Trash-" + std::to_string(getuid()))).string(),
                   absolute.lexically_normal().string());
}

}  // namespace platform
