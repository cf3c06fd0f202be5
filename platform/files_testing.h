// For tests and benchmarks: a fresh folder of their own under the temporary folder ($TMPDIR,
// /tmp when unset, or the folder a benchmark's user names), removed with everything in it at
// the end of scope.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/replace_file.h"

namespace platform {

// The temporary folder of tests and benchmarks: $TMPDIR, /tmp when it is unset or empty.
inline std::string TempBase() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

class ScopedTempFolder {
 public:
  // A fresh folder under `base` (the temporary folder when empty); path() is empty when it
  // cannot be made. path() lies one level inside the folder made, <base>/volmira-<tag>-XXXXXX/
  // <tag>: the viewer's data browser searches from the folder above its program folder or a
  // data set's folder, and that folder is then still this one's own, never the shared base.
  explicit ScopedTempFolder(std::string tag = "test", const std::string& base = "") {
    for (char& c : tag) c = c == '/' ? '_' : c;  // a parameterised test's name
    std::string pattern = (base.empty() ? TempBase() : base) + "/volmira-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root_ = std::filesystem::canonical(pattern).string();
    const std::string inner = root_ + "/" + tag;
    if (::mkdir(inner.c_str(), 0700) == 0) path_ = inner;
  }
  ~ScopedTempFolder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string root_, path_;
};

// The folder `name`, emptied, inside a folder of this process's own under the temporary
// folder, which goes when the process ends: for a test helper that names its folder.
inline std::string TestSubfolder(const std::string& name) {
  static const ScopedTempFolder own("test");
  const std::string path = own.path() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path, ec);
  return path;
}

// Whole files of a test's fixtures: written as given, read back whole ("" when missing).
inline void WriteTestFile(const std::string& path, const void* data, size_t n) {
  if (FILE* f = fopen(path.c_str(), "wb")) {
    if (n) fwrite(data, 1, n, f);
    fclose(f);
  }
}
inline void WriteTestFile(const std::string& path, const std::string& text) {
  WriteTestFile(path, text.data(), text.size());
}
inline std::string ReadTestFile(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

// Makes a folder read-only for this process too, or writable again: its mode, and for root
// (whom modes do not stop) the immutable flag. False when root cannot set the flag here.
inline bool MakeReadOnly(const std::string& folder, bool readOnly) {
  ::chmod(folder.c_str(), readOnly ? 0555 : 0755);
  if (::geteuid() != 0) return true;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return set;
}

// Whether a writer's temporary lies in the folder.
inline bool HoldsReplaceTemporary(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (IsReplaceTemporary(e.path().filename().string())) return true;
  return false;
}

// The pages of the writer's temporary in `folder` that are not on the disk yet (dirty or being
// written), as the kernel's cachestat tells; none where it cannot tell or where the folder's
// file system keeps its files in memory.
inline std::optional<uint64_t> PagesNotOnDisk(const std::string& folder) {
#ifndef __NR_cachestat
  constexpr long __NR_cachestat = 451;  // the same number on every architecture
#endif
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0 || fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return {};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!IsReplaceTemporary(e.path().filename().string())) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    struct {
      uint64_t offset = 0, length = 0;  // the whole file
    } range;
    struct {
      uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    const bool told = fd >= 0 && ::syscall(__NR_cachestat, fd, &range, &stat, 0) == 0;
    if (fd >= 0) ::close(fd);
    if (!told || stat.cached == 0) return {};
    return stat.dirty + stat.writeback;
  }
  return {};
}

}  // namespace platform
