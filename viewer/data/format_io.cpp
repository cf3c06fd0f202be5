#include "viewer/data/format_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "controls/paths.h"
#include "controls/text_files.h"
#include "viewer/data/load_reporter.h"

namespace format_io {

namespace {

bool ReadFully(int fd, uint8_t* out, uint64_t size, LoadReporter* reporter) {
  uint64_t done = 0;
  while (done < size) {
    const uint64_t want = std::min(kChunkBytes, size - done);
    uint64_t chunkDone = 0;
    while (chunkDone < want) {
      const ssize_t got = ::read(fd, out + done + chunkDone, want - chunkDone);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      chunkDone += uint64_t(got);
    }
    done += want;
    if (reporter) reporter->PumpIfDue();
  }
  return true;
}

bool WriteFully(int fd, const uint8_t* data, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, std::min<uint64_t>(size - done, 1ull << 30));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += uint64_t(put);
  }
  return true;
}

}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  return volmira::GetPathWithoutExt(path);
}

std::string LowerExtension(const std::string& path) { return volmira::GetPathExtLower(path); }

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                   const std::string& encoding) {
  std::optional<volmira::LineArray> read;
  volmira::ReadTextLines(path, read, encoding);
  if (!read) return false;
  lines = std::move(*read);
  return true;
}

bool ReadFileInto(const std::string& path, void* destination, uint64_t size,
                  LoadReporter* reporter) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadFully(fd, static_cast<uint8_t*>(destination), size, reporter);
  ::close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, LoadReporter* reporter) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    bytes.resize(size_t(st.st_size));
    ok = ReadFully(fd, bytes.data(), bytes.size(), reporter);
  }
  ::close(fd);
  return ok;
}

bool WriteFileReplacing(const std::string& path, const void* data, uint64_t size,
                        LoadReporter* reporter, std::string& error) {
  ReplacingFile file(path);
  if (!file.ok()) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < size;) {
    const uint64_t piece = std::min(kChunkBytes, size - done);
    if (!file.Write(bytes + done, piece)) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    done += piece;
    if (reporter) reporter->PumpIfDue();
  }
  if (!file.Commit()) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", int(::getpid()), counter++);
    temporary_ = path + suffix;
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

bool ReplacingFile::Write(const void* data, uint64_t size) {
  return fd_ >= 0 && WriteFully(fd_, static_cast<const uint8_t*>(data), size);
}

bool ReplacingFile::WriteAt(uint64_t offset, const void* data, uint64_t size) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd_, bytes + done, size - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += uint64_t(put);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary_.c_str());
    errno = saved;
    return false;
  }
  return true;
}

}  // namespace format_io
