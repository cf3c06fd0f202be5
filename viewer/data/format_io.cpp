/*
 * Moves whole files between disk and memory in chunks, letting the caller's reporter pump after
 * each one. Both readers open the path, pass the descriptor to one shared loop that treats a short
 * file as failure, and close it whatever the outcome. The writer commits its replacement file only
 * after the last chunk has been written.
 */
#include "viewer/data/format_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "controls/file_io.h"
#include "controls/replace_file.h"
#include "platform/files.h"
#include "viewer/data/load_reporter.h"

namespace format_io {

namespace {

// Succeeds only once all size bytes are in; on false, out may already hold the part read before
// the failure.
bool ReadFully(int fd, uint8_t* out, uint64_t size, LoadReporter* reporter) {
  uint64_t done = 0;
  while (done < size) {
    const uint64_t want = std::min(volmira::kFileChunkBytes, size - done);
    uint64_t chunkDone = 0;
    while (chunkDone < want) {
      const ssize_t got = ::read(fd, out + done + chunkDone, want - chunkDone);
      // A signal can interrupt read before any byte arrives, so that case is retried; a result of
      // 0 means the file ended early and fails below.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      chunkDone += uint64_t(got);
    }
    done += want;
    if (reporter) reporter->PumpIfDue();
  }
  return true;
}

}  // namespace

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool ReadFileInto(const std::string& path, void* destination, uint64_t size,
                  LoadReporter* reporter) {
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return false;
  const bool ok = ReadFully(fd, static_cast<uint8_t*>(destination), size, reporter);
  ::close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, LoadReporter* reporter) {
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  // The size is taken from the open descriptor, so it belongs to the file being read even if the
  // path is replaced meanwhile.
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
  volmira::ReplaceFile file(path);
  if (!file.Open()) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < size;) {
    const uint64_t piece = std::min(volmira::kFileChunkBytes, size - done);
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

}  // namespace format_io
