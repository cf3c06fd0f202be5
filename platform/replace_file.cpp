#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

ReplaceFile::ReplaceFile(std::string path, int mode) : path_(std::move(path)), mode_(mode) {}

ReplaceFile::~ReplaceFile() { Abandon(); }

std::FILE* ReplaceFile::Open() {
  Abandon();
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", int(::getpid()), counter++);
    temp_ = path_ + suffix;
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return nullptr;
  if (mode_ >= 0 && ::fchmod(fd, static_cast<mode_t>(mode_)) != 0) {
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

bool ReplaceFile::WriteAt(uint64_t offset, const void* data, uint64_t size) {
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
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    std::remove(temp_.c_str());
    errno = saved;
    return false;
  }
  return true;
}

void ReplaceFile::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

}  // namespace platform
