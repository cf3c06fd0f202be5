// For tests and benchmarks: a fresh folder of their own (under /tmp unless another is named),
// removed with everything in it at the end of scope.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace platform {

class ScopedTempFolder {
 public:
  // A fresh folder of its own under `base` (for a benchmark, the folder its user names);
  // path() is empty when it cannot be made.
  explicit ScopedTempFolder(const std::string& tag = "test", const std::string& base = "/tmp") {
    std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/volmira-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = std::filesystem::canonical(pattern).string();
  }
  ~ScopedTempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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

}  // namespace platform
