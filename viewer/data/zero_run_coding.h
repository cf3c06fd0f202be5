#pragma once
// Zero-run coding of the byte-per-voxel side files (.trim, .seg, .thin): a non-zero byte
// stands for itself, 0x00 n for 1..255 zeros, 0x00 0x00 c32 for c zeros (c little-endian).
// A file whose size equals the array's length is read as the plain array, so the writer
// never produces a coded form of exactly that length (it splits one run instead).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LoadReporter;

struct ZeroRunCoding {
  // Largest coded size of n bytes.
  static uint64_t Bound(uint64_t n) { return n + n / 2 + 3; }
  // Codes n bytes, large arrays in pieces on up to `workers` threads (the same code). The
  // result is never exactly n bytes long unless it equals the array.
  static std::vector<uint8_t> Encode(const uint8_t* data, uint64_t n, int workers = 1);
  // Decodes into target[0..n): zeroes it, then applies the items until the code or the
  // array ends; items beyond n are ignored.
  static void Decode(const uint8_t* code, uint64_t length, uint8_t* target, uint64_t n);
};

// The label side files. Readers take the plain form when the file's size is n, the coded
// form otherwise; a missing file gives false without a message (the labels are then
// untouched; callers zero them as their rules say), a read error a message and false.
bool ReadLabelFile(const std::string& path, uint8_t* labels, uint64_t n, LoadReporter& reporter);
// Writes the coded labels through a temporary file renamed into place; large arrays are
// coded and written in pieces by up to `workers` threads (the same file).
bool WriteLabelFile(const std::string& path, const uint8_t* labels, uint64_t n,
                    LoadReporter& reporter, int workers = 1);
// The voxels as the display shows them with the marks of a .thin file: `display` becomes a
// copy of the n voxels with 30000 at every mark. The voxels themselves stay as read, so that
// statistics, exports and work volumes never see the marks. False when the file is missing
// or empty, or memory runs out (nothing changes).
bool ApplyThinFile(const std::string& path, const uint16_t* voxels, uint64_t n,
                   std::unique_ptr<uint16_t[]>& display, LoadReporter& reporter);
