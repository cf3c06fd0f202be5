// Whole binary files, moved in chunks of 64 MiB with one PumpMessages between chunks so that
// the window stays alive while hundreds of megabytes go by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace volmira {

inline constexpr uint64_t kFileChunkBytes = 67108864;  // 64 MiB

// Size in bytes; -1 when nothing is at the path; 0 for a folder.
int64_t QueryFileSize(const std::string& path);
// A new buffer of exactly the file's length, and that length; 0 (and no buffer) when the
// buffer is already set, the file is empty, cannot be opened or read, or holds 2 GiB or more.
int32_t ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>& buffer);
// Reads up to `count` bytes into the caller's buffer; the number read (less than `count` for
// a short file, 0 when it cannot be opened). The rest of the buffer is left as it was.
uint64_t ReadFileInto(const std::string& path, void* buffer, uint64_t count);
// Replaces the file with `count` bytes (through a temporary renamed over it at the end, so a
// failed write leaves the old file); false on any failure.
bool WriteWholeFile(const std::string& path, const void* buffer, uint64_t count);

// The pump called between chunks and every 1000 lines of text (PumpMessages); tests count
// with their own. Returns the previous one.
using ChunkPump = void (*)();
ChunkPump SetChunkPump(ChunkPump pump);
void CallChunkPump();

}  // namespace volmira
