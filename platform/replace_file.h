// Writing an output file through a temporary beside it, renamed over the target only when
// everything was written, so that a failed write never leaves a half file in its place.
// Every writer of the programs goes through here (pictures, text and binary files, volumes,
// the session store's files). The temporary's name is unique in the process and it is
// created exclusively, so two writers of one target never share a temporary.
// A link standing where the file is written is never followed: the rename replaces the link
// itself, so a link planted in a shared folder cannot redirect a write. The new file takes
// the mode of the link's target (without group bits where its group cannot be given).
// A temporary is locked (flock) by its writer for as long as it exists: one left by a writer
// that was killed is unlocked, and the next writer into that folder removes it.
// A durable file's write-back to the disk begins while it is being written (through Write and
// WriteAt), so that the flush before the rename has little left and the work of making the
// bytes overlaps their way to the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// The temporary of `path`: <path>.vmtmp<pid>.<n>. Readers of a folder of entries skip names
// for which IsReplaceTemporary holds.
std::string ReplaceTemporaryName(const std::string& path, int pid, unsigned n);
bool IsReplaceTemporary(const std::string& name);
// Removes the temporaries in `folder` that no writer holds any more (of a killed or crashed
// program): regular files of this user with a temporary's name and no lock. Links and
// anything else are left alone. The number removed.
int SweepStaleTemporaries(const std::string& folder);

class ReplaceFile {
 public:
  // mode: the new file's permission bits exactly; kKeepMode for those of the file replaced
  // (its group too where the process may give it), of a link's target for a link, and 0666
  // less the umask for a new file.
  // durable: the data reach the disk before the rename and the rename after it, so that a
  // power loss leaves the old file or the new one, never an empty one.
  static constexpr int kKeepMode = -1;
  explicit ReplaceFile(std::string path, int mode = kKeepMode, bool durable = true);
  ~ReplaceFile();  // removes the temporary unless committed
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  std::FILE* Open();  // a new temporary; null when it cannot be created
  bool ok() const { return file_ != nullptr; }
  // The whole block appended; false on a failed write (errno tells why). Bytes put through
  // the stream that Open returns are not seen by the early write-back (the flush before the
  // rename takes them all the same): large files go through Write or WriteAt.
  bool Write(const void* data, uint64_t size);
  // Over bytes already written, e.g. a table filled in at the end, or past the end (a
  // volume's rows in any order); the append position stays. Several threads may write
  // distinct ranges at once.
  bool WriteAt(uint64_t offset, const void* data, uint64_t size) const;
  // Flush and close the temporary without renaming it yet, so that a file and its companion
  // (a volume and its header) are both complete before either replaces anything; false on
  // any failure (the temporary is removed). Commit afterwards only renames.
  bool Finish();
  bool Commit();      // flush, close and rename; false on any failure (nothing replaced)
  void Abandon();     // close and remove the temporary

 private:
  std::string path_;
  std::string temp_;
  int mode_;
  bool durable_;
  void Release(bool remove);  // the lock given up, the temporary removed or renamed
  class WriteBack;

  std::FILE* file_ = nullptr;
  std::unique_ptr<WriteBack> writeBack_;  // of a durable file while it is open
  uint64_t appended_ = 0;                 // the bytes Write appended
  bool finished_ = false;
  int lock_ = -1;  // holds the temporary's lock from its creation to its rename or removal
};

}  // namespace platform
