/*
 * Output goes to a temporary that Commit renames over the target, so the old file stays until
 * then; Open comes first, and destruction without Commit discards the temporary.
 */
#include "controls/replace_file.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace volmira {

ReplaceFile::ReplaceFile(std::string path) : path_(std::move(path)) {
  // Same folder as the target, so the rename stays within one file system.
  temp_ = path_ + ".tmp" + std::to_string(static_cast<long>(getpid()));
}

ReplaceFile::~ReplaceFile() { Abandon(); }

std::FILE* ReplaceFile::Open() {
  Abandon();
  file_ = std::fopen(temp_.c_str(), "wb");
  return file_;
}

bool ReplaceFile::Commit() {
  if (!file_) return false;
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // The rename is reached only after a good flush and close.
  if (!written || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
    std::remove(temp_.c_str());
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

}  // namespace volmira
