/*
 * Moves whole files between disk and memory through TransferChunks, which calls the pump between
 * chunks and stops at the first short one. Reads loop in ReadAll; writes go to a ReplaceFile that
 * is committed only when every byte was taken. The pump is process-wide state, so a replacement
 * applies to all transfers.
 */
#include "controls/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

#include "controls/message_pump.h"
#include "controls/replace_file.h"
#include "platform/files.h"

namespace volmira {
namespace {

std::atomic<ChunkPump> chunkPump{&PumpMessages};

// Runs `step` for each chunk of `count` bytes, pumping between chunks (not after the last);
// stops at the first step that moves fewer bytes than asked. The bytes moved.
uint64_t TransferChunks(uint64_t count, const std::function<uint64_t(uint64_t, uint64_t)>& step) {
  uint64_t done = 0;
  // 150,000,000 bytes make chunks of 67,108,864, 67,108,864 and 15,782,272, with two pumps. A
  // count of 0 runs no step.
  for (uint64_t offset = 0; offset < count; offset += kFileChunkBytes) {
    if (offset > 0) CallChunkPump();
    uint64_t size = std::min(count - offset, kFileChunkBytes);
    uint64_t moved = step(offset, size);
    done += moved;
    if (moved < size) break;
  }
  return done;
}

// One read may return less than asked, so it repeats until size is reached. An interrupted call is
// retried; end of file or another error ends the loop, and the caller sees only a smaller count.
uint64_t ReadAll(int fd, uint8_t* to, uint64_t size) {
  uint64_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, to + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  return got;
}

}  // namespace

// Null puts PumpMessages back, so the stored pointer can be called without a check.
ChunkPump SetChunkPump(ChunkPump pump) { return chunkPump.exchange(pump ? pump : &PumpMessages); }

void CallChunkPump() { chunkPump.load()(); }

int64_t QueryFileSize(const std::string& path) { return platform::GetFileSize(path); }

uint64_t ReadFileInto(const std::string& path, void* buffer, uint64_t count) {
  int fd = platform::OpenRegularFile(path);
  if (fd < 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint64_t done = TransferChunks(
      count, [&](uint64_t offset, uint64_t size) { return ReadAll(fd, bytes + offset, size); });
  close(fd);
  return done;
}

int32_t ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>& buffer) {
  if (buffer) return 0;
  int fd = platform::OpenRegularFile(path);
  if (fd < 0) return 0;
  off_t length = lseek(fd, 0, SEEK_END);
  if (length <= 0 || length > INT32_MAX || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }
  std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(length)]);
  uint64_t count = static_cast<uint64_t>(length);
  uint64_t done = TransferChunks(
      count, [&](uint64_t offset, uint64_t size) { return ReadAll(fd, data.get() + offset, size); });
  close(fd);
  // A file that came up short is dropped whole; the caller's buffer is set only after a complete
  // read.
  if (done != count) return 0;
  buffer = std::move(data);
  return static_cast<int32_t>(length);
}

bool WriteWholeFile(const std::string& path, const void* buffer, uint64_t count) {
  ReplaceFile out(path);
  if (!out.Open()) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint64_t done = TransferChunks(count, [&](uint64_t offset, uint64_t size) {
    return out.Write(bytes + offset, size) ? size : 0;
  });
  // With a count of 0 both sides are 0, so an empty file is committed.
  return done == count && out.Commit();
}

}  // namespace volmira
