/*
 * Gives the format tests a scratch folder and moves whole byte or text contents into and out of
 * files by path.
 */
#pragma once
// Helpers of the format tests: a scratch folder per test and whole-file bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files_testing.h"

class ScratchFolder {
 public:
  std::string File(const std::string& name) const { return path() + "/" + name; }
  const std::string& path() const { return folder_.path(); }

 private:
  platform::ScopedTempFolder folder_{"formats"};
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Binary mode keeps line feeds exactly as given, so a test decides every byte of a text header.
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
