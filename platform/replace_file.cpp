#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {

namespace {

bool AllDigits(const std::string& text, size_t begin, size_t end) {
  if (begin >= end) return false;
  for (size_t i = begin; i < end; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Gives the temporary the replaced file's group and mode. A link or a missing file gives
// nothing to keep (a link is not followed). The group stays the process's own where the
// process may not give that one.
bool KeepModeOf(const std::string& path, int fd) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid) (void)!::fchown(fd, uid_t(-1), old.st_gid);
  return ::fchmod(fd, old.st_mode & 0777) == 0;
}

// The folder's entry of the rename on the disk too.
void FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // a file system that cannot flush a folder has nothing to lose here
  ::close(fd);
}

}  // namespace

std::string ReplaceTemporaryName(const std::string& path, int pid, unsigned n) {
  return path + ".tmp" + std::to_string(pid) + "." + std::to_string(n);
}

bool IsReplaceTemporary(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || !AllDigits(name, dot + 1, name.size())) return false;
  const size_t tmp = name.rfind(".tmp", dot);
  return tmp != std::string::npos && AllDigits(name, tmp + 4, dot);
}

ReplaceFile::ReplaceFile(std::string path, int mode, bool durable)
    : path_(std::move(path)), mode_(mode), durable_(durable) {}

ReplaceFile::~ReplaceFile() { Abandon(); }

std::FILE* ReplaceFile::Open() {
  Abandon();
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_ = ReplaceTemporaryName(path_, int(::getpid()), counter++);
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return nullptr;
  if (mode_ >= 0 ? ::fchmod(fd, static_cast<mode_t>(mode_)) != 0 : !KeepModeOf(path_, fd)) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    errno = saved;
    return nullptr;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    errno = saved;
  }
  return file_;
}

bool ReplaceFile::Write(const void* data, uint64_t size) {
  if (!file_) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < size;) {
    const size_t piece = size_t(std::min<uint64_t>(size - done, 1ull << 30));
    const size_t put = std::fwrite(bytes + done, 1, piece, file_);
    if (put == 0) return false;
    done += put;
  }
  return true;
}

bool ReplaceFile::WriteAt(uint64_t offset, const void* data, uint64_t size) const {
  if (!file_ || std::fflush(file_) != 0) return false;
  const int fd = ::fileno(file_);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(fd, bytes + done, size_t(size - done), off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += uint64_t(put);
  }
  return true;
}

bool ReplaceFile::Commit() {
  if (!file_) return false;
  // A disk that fills up may say so only when the data are flushed: nothing is replaced then.
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_) &&
                       (!durable_ || ::fsync(::fileno(file_)) == 0);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    std::remove(temp_.c_str());
    errno = saved;
    return false;
  }
  if (durable_) FlushFolderOf(path_);
  return true;
}

void ReplaceFile::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

}  // namespace platform
