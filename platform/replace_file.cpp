#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace {

bool AllDigits(const std::string& text, size_t begin, size_t end) {
  if (begin >= end) return false;
  for (size_t i = begin; i < end; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Gives the temporary the replaced file's group and mode. The group stays the process's own
// where the process may not give that one. A link is replaced, not written through; the
// plain file that takes its place gets the mode of the link's target, so that what was
// readable by its owner only stays so, and no group bits where the target's group cannot be
// given. A missing file, or a link to no regular file, gives nothing to keep.
bool KeepModeOf(const std::string& path, int fd) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) != 0) return true;
  const bool link = S_ISLNK(old.st_mode);
  if ((link && ::stat(path.c_str(), &old) != 0) || !S_ISREG(old.st_mode)) return true;
  mode_t mode = old.st_mode & 0777;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0 && link)
    mode &= ~mode_t(070);
  return ::fchmod(fd, mode) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder's entry of the rename on the disk too.
void FlushFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // a file system that cannot flush a folder has nothing to lose here
  ::close(fd);
}

}  // namespace

constexpr char kTemporaryMark[] = ".vmtmp";
constexpr size_t kTemporaryMarkSize = sizeof kTemporaryMark - 1;

std::string ReplaceTemporaryName(const std::string& path, int pid, unsigned n) {
  return path + kTemporaryMark + std::to_string(pid) + "." + std::to_string(n);
}

bool IsReplaceTemporary(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || !AllDigits(name, dot + 1, name.size())) return false;
  const size_t mark = name.rfind(kTemporaryMark, dot);
  return mark != std::string::npos && AllDigits(name, mark + kTemporaryMarkSize, dot);
}

int SweepStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!IsReplaceTemporary(entry->d_name)) continue;
    // Opened without following a link and without waiting on a FIFO; only this user's plain
    // files are ever removed, and only while no writer holds their lock.
    const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    // An empty one of the last seconds may be a writer's between its creation and its lock.
    const bool justMade = st.st_size == 0 && std::time(nullptr) - st.st_mtime < 3;
    if (plain && !justMade && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the same file under that name: nobody renamed another one there meanwhile.
      struct stat named {};
      if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_ino == st.st_ino && named.st_dev == st.st_dev &&
          ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
        ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

// The write-back of a durable temporary, begun while it is written. The file is taken as
// stretches of kStretch bytes at aligned offsets: a stretch whose bytes have all been written
// (in any order, by any thread: positional writers fill the rows of a volume side by side) is
// handed to the disk at once, and a writer that has more than kAhead stretches on their way
// waits for the oldest, so that dirty pages do not pile up in memory while the work runs
// ahead of the disk. A stretch never filled (the file's tail) is left to the flush before the
// rename, which alone makes the file durable; a file system that cannot start a write-back
// early loses nothing but the overlap.
class ReplaceFile::WriteBack {
 public:
  static constexpr uint64_t kStretch = uint64_t(8) << 20;
  static constexpr size_t kAhead = 8;

  explicit WriteBack(int fd) : fd_(fd) {}

  // [offset, offset + size) is in the file: stretches it filled go to the disk.
  void Written(uint64_t offset, uint64_t size) {
    std::vector<uint64_t> full, due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (uint64_t at = offset, end = offset + size; at < end;) {
        const uint64_t stretch = at / kStretch, stop = std::min(end, (stretch + 1) * kStretch);
        uint64_t& filled = filling_[stretch];
        filled += stop - at;
        // Bytes written twice count twice: such a stretch starts early, and the flush before
        // the rename takes what it missed.
        if (filled >= kStretch) {
          filling_.erase(stretch);
          full.push_back(stretch);
          started_.push_back(stretch);
        }
        at = stop;
      }
      while (started_.size() > kAhead) {
        due.push_back(started_.front());
        started_.pop_front();
      }
    }
    for (uint64_t stretch : full)
      (void)::sync_file_range(fd_, off_t(stretch * kStretch), off_t(kStretch), SYNC_FILE_RANGE_WRITE);
    for (uint64_t stretch : due)
      (void)::sync_file_range(fd_, off_t(stretch * kStretch), off_t(kStretch),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }

 private:
  const int fd_;
  std::mutex mutex_;
  std::unordered_map<uint64_t, uint64_t> filling_;  // stretch -> bytes written into it so far
  std::deque<uint64_t> started_;                    // stretches on their way, oldest first
};

ReplaceFile::ReplaceFile(std::string path, int mode, bool durable)
    : path_(std::move(path)), mode_(mode), durable_(durable) {}

ReplaceFile::~ReplaceFile() { Abandon(); }

std::FILE* ReplaceFile::Open() {
  Abandon();
  // What killed writers left beside the target goes first.
  SweepStaleTemporaries(FolderOf(path_));
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_ = ReplaceTemporaryName(path_, int(::getpid()), counter++);
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temp_.clear();  // none was made
    return nullptr;
  }
  // The lock lives on a descriptor of its own, so that closing the stream in Finish keeps it
  // until the rename. A file system without locks takes the write all the same: a sweeper
  // there cannot lock either, and so removes nothing.
  lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock_ >= 0) (void)::flock(lock_, LOCK_EX | LOCK_NB);
  if (lock_ < 0 || (mode_ >= 0 ? ::fchmod(fd, static_cast<mode_t>(mode_)) != 0 : !KeepModeOf(path_, fd))) {
    const int saved = errno;
    ::close(fd);
    Release(true);
    errno = saved;
    return nullptr;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    Release(true);
    errno = saved;
    return nullptr;
  }
  appended_ = 0;
  if (durable_) writeBack_ = std::make_unique<WriteBack>(fd);
  return file_;
}

void ReplaceFile::Release(bool remove) {
  const int saved = errno;  // the cause of a failure outlives the clean-up
  if (remove && !temp_.empty()) ::unlink(temp_.c_str());
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  temp_.clear();
  errno = saved;
}

bool ReplaceFile::Write(const void* data, uint64_t size) {
  if (!file_) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A stretch at a time, so that a large block starts on its way while the rest is copied.
  for (uint64_t done = 0; done < size;) {
    const size_t piece = size_t(std::min<uint64_t>(size - done, WriteBack::kStretch));
    const size_t put = std::fwrite(bytes + done, 1, piece, file_);
    if (put == 0) return false;
    const uint64_t from = appended_;
    appended_ += put;
    done += put;
    if (!writeBack_) continue;
    // A stretch that this piece ends must be in the file, not in the stream's buffer.
    if (from / WriteBack::kStretch != appended_ / WriteBack::kStretch && std::fflush(file_) != 0) return false;
    writeBack_->Written(from, put);
  }
  return true;
}

bool ReplaceFile::WriteAt(uint64_t offset, const void* data, uint64_t size) const {
  if (!file_ || std::fflush(file_) != 0) return false;
  const int fd = ::fileno(file_);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < size;) {
    const size_t piece = size_t(std::min<uint64_t>(size - done, WriteBack::kStretch));
    const ssize_t put = ::pwrite(fd, bytes + done, piece, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    if (writeBack_) writeBack_->Written(offset + done, uint64_t(put));
    done += uint64_t(put);
  }
  return true;
}

bool ReplaceFile::Finish() {
  if (!file_) return finished_;
  // A disk that fills up may say so only when the data are flushed: nothing is replaced then.
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_) &&
                       (!durable_ || ::fsync(::fileno(file_)) == 0);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  writeBack_.reset();
  if (!written || !closed) {
    const int saved = errno;
    Release(true);
    errno = saved;
    return false;
  }
  finished_ = true;
  return true;
}

bool ReplaceFile::Commit() {
  if (!Finish()) return false;
  finished_ = false;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    Release(true);
    errno = saved;
    return false;
  }
  Release(false);
  if (durable_) FlushFolderOf(path_);
  return true;
}

void ReplaceFile::Abandon() {
  const int saved = errno;
  if (file_) std::fclose(file_);
  errno = saved;
  file_ = nullptr;
  writeBack_.reset();
  finished_ = false;
  Release(true);
}

}  // namespace platform
