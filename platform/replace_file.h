// Writing an output file through a temporary beside it, renamed over the target only when
// everything was written, so that a failed write never leaves a half file in its place.
// Every writer of the programs goes through here (pictures, text and binary files, volumes,
// the session store's files). The temporary's name is unique in the process and it is
// created exclusively, so two writers of one target never share a temporary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class ReplaceFile {
 public:
  // mode: the new file's permission bits exactly; -1 for 0666 less the process's umask.
  explicit ReplaceFile(std::string path, int mode = -1);
  ~ReplaceFile();  // removes the temporary unless committed
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  std::FILE* Open();  // a new temporary; null when it cannot be created
  bool ok() const { return file_ != nullptr; }
  // The whole block appended; false on a failed write (errno tells why).
  bool Write(const void* data, uint64_t size);
  // Over bytes already written, e.g. a table filled in at the end; the append position stays.
  bool WriteAt(uint64_t offset, const void* data, uint64_t size);
  bool Commit();      // flush, close and rename; false on any failure (nothing replaced)
  void Abandon();     // close and remove the temporary

 private:
  std::string path_;
  std::string temp_;
  int mode_;
  std::FILE* file_ = nullptr;
};

}  // namespace platform
