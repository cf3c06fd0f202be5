#pragma once
// File helpers of the format readers and writers here: whole and chunked reads that pump the
// caller's reporter, writes through a temporary renamed into place; path pieces and text
// lines come from the shared helpers of controls/.

#include <cstdint>
#include <string>
#include <vector>

class LoadReporter;

namespace format_io {

// Large files move in chunks of this size, with a pump between chunks.
inline constexpr uint64_t kChunkBytes = 64ull << 20;

// The path without the extension of its file name ("a/b.c.raw" -> "a/b.c").
std::string PathWithoutExtension(const std::string& path);
// The extension of the file name in lower case, without the dot ("" when none).
std::string LowerExtension(const std::string& path);
// Size in bytes, -1 when the file does not exist or is no regular file.
int64_t FileSize(const std::string& path);

// Text lines in the named encoding of the shared text-file reader ("UTF-8N", "UTF-8");
// CR LF and LF both end a line; a byte-order mark is dropped. False when the file cannot be
// read or decoded; an empty file gives no lines.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                   const std::string& encoding);

// Reads exactly `size` bytes from the start of the file into `destination`.
bool ReadFileInto(const std::string& path, void* destination, uint64_t size,
                  LoadReporter* reporter);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, LoadReporter* reporter);

// Writes the bytes to a temporary beside `path` and renames it into place, so that a failed
// write never leaves half a file where a good one was. `error` tells why it failed.
bool WriteFileReplacing(const std::string& path, const void* data, uint64_t size,
                        LoadReporter* reporter, std::string& error);

// A temporary file beside `path` for writers that produce their output piece by piece:
// Commit renames it into place; the destructor removes it when not committed.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Write(const void* data, uint64_t size);
  bool WriteAt(uint64_t offset, const void* data, uint64_t size);
  bool Commit();

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace format_io
