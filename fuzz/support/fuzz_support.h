// What every fuzz target shares: a private work folder of the process, file writing, a quiet
// loader host, and the small data set the side-file targets read beside.
//
// A target is `VOLMIRA_FUZZ_TARGET(name) { ... }` in fuzz/<name>/<name>_fuzz.cpp: one function
// from bytes to 0 that drives the reader or interpreter the program uses. libFuzzer calls it
// in the clang build (fuzz_<name>); the test build's replay runs it on the target's corpus and
// reproducers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/data/load_host.h"

#define VOLMIRA_FUZZ_TARGET(name) \
  int VolmiraFuzz_##name(const uint8_t* data, size_t size)

namespace volmira::fuzz {

// <temp>/volmira-fuzz-XXXXXX, made on first use (with a session store of its own below it)
// and removed when the process ends.
const std::string& WorkFolder();
// A folder below the work folder, made when missing.
std::string WorkSubfolder(const std::string& name);
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);
bool WriteBytes(const std::string& path, std::string_view bytes);
// The bytes, then zeros up to `minimum` bytes: readers that refuse short files at once get
// their headers explored from small inputs.
bool WritePadded(const std::string& path, const uint8_t* data, size_t size, size_t minimum);
// The input as text of at most `limit` bytes.
std::string_view Text(const uint8_t* data, size_t size, size_t limit = 1 << 16);

// True when VOLMIRA_FUZZ_VERBOSE is set: the targets then print what they were told, for
// checking that seeds get where they should.
bool Verbose();

// Shows nothing (prints with Verbose()), never stops; the settings folder lies in the work
// folder.
class QuietLoadHost : public LoadHost {
 public:
  void ShowMessage(const std::string& japanese, const std::string& english) override;
  std::string DataFolder() const override;
};

// A small two-wavelength set (scan_756/scan_797 as raw with .mhd, and kdz) written once into
// the work folder's subfolder `name`; the path of its scan_797.raw.
std::string SmallDataSet(const std::string& name = "small");
inline constexpr uint32_t kSmallWidth = 16, kSmallHeight = 12, kSmallDepth = 8;

}  // namespace volmira::fuzz
