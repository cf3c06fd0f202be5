#pragma once
// File helpers of the format readers and writers here: whole and chunked reads that pump the
// caller's reporter and whole writes through controls' ReplaceFile (a temporary renamed into
// place). Path pieces come from controls/paths.h, text lines from side_files.h; pieces
// written as they come go through volmira::ReplaceFile directly.

#include <cstdint>
#include <string>
#include <vector>

class LoadReporter;

namespace format_io {

// Size in bytes, -1 when the file does not exist or is no regular file (the size of every
// data and side file of the loader).
int64_t FileSize(const std::string& path);

// Large files move in chunks of controls' kFileChunkBytes, with a pump between chunks.

// Reads exactly `size` bytes from the start of the file into `destination`.
bool ReadFileInto(const std::string& path, void* destination, uint64_t size,
                  LoadReporter* reporter);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, LoadReporter* reporter);

// Writes the bytes to a temporary beside `path` and renames it into place, so that a failed
// write never leaves half a file where a good one was. `error` tells why it failed.
bool WriteFileReplacing(const std::string& path, const void* data, uint64_t size,
                        LoadReporter* reporter, std::string& error);

}  // namespace format_io
