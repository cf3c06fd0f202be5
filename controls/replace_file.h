// Writing an output file through a temporary beside it, renamed over the target only when
// everything was written, so that a failed write never leaves a half file in its place.
#pragma once

#include <cstdio>
#include <string>

namespace volmira {

class ReplaceFile {
 public:
  explicit ReplaceFile(std::string path);
  ~ReplaceFile();  // removes the temporary unless committed
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  std::FILE* Open();  // null when the temporary cannot be created
  bool Commit();      // flush, close and rename; false on any failure (nothing replaced)
  void Abandon();     // close and remove the temporary

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace volmira
