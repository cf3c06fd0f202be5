// Fixture files of the browser's tests: data files, MetaImage headers and DICOM files of a
// chosen size, written into a temporary tree that each test owns.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

namespace volmira::testing {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string MhdText(int dims = 3) {
  return "ObjectType = Image\r\nNDims = " + std::to_string(dims) +
         "\r\nDimSize = 4 4 4\r\nElementType = MET_USHORT\r\nElementSpacing = 0.125 0.125 0.125\r\n";
}

// A DICOM file of `size` bytes whose header gives a 64 x 64 image (or none with rows 0).
inline std::string DicomBytes(size_t size, uint16_t rows = 64, const std::string& study = "study d") {
  std::string b(128, '\0');
  b += "DICM";
  auto u16 = [&](uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); };
  auto text = [&](uint16_t g, uint16_t e, const char* vr, const std::string& v) {
    u16(g); u16(e); b += vr; u16(uint16_t(v.size())); b += v;
  };
  auto us = [&](uint16_t g, uint16_t e, uint16_t v) {
    u16(g); u16(e); b += "US"; u16(2); u16(v);
  };
  text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
  text(0x0008, 0x0020, "DA", "20230115");
  text(0x0008, 0x0030, "TM", "102030");
  text(0x0008, 0x1030, "LO", study);
  us(0x0028, 0x0010, rows);
  us(0x0028, 0x0011, 64);
  text(0x0028, 0x0030, "DS", "0.125\\0.125");
  b.resize(size, '\0');
  return b;
}

// A zvol container: the 88-byte header and `payload` as its voxel block.
inline std::string ZvolBytes(int32_t waves, int32_t x, int32_t y, int32_t z, const std::string& payload) {
  std::string b(88, '\0');
  auto put = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  put(4, 24);
  std::memcpy(&b[8], "ZEMBRIKVOL", 11);
  put(32, 1);
  put(36, 44);
  put(48, waves);
  put(52, x);
  put(56, y);
  put(60, z);
  const float voxel = 0.125f;
  std::memcpy(&b[64], &voxel, 4);
  put(84, -1);
  return b + payload;
}

// The acquisition profile beside a container, with its wavelength text and two energies.
inline std::string ProfileText(const std::string& wavelength, double mean1 = 10.0, double mean2 = 12.5) {
  return "{\n  \"profileVersion\": \"1.2\",\n  \"reconstruction\": {\n    \"imageQualityLevel\": 3,\n"
         "    \"voxelSize\": 0.125,\n    \"zRangeLower\": 1.5,\n    \"zRangeUpper\": 9.5\n  },\n"
         "  \"scan\": {\n    \"laserWavelength\": \"" + wavelength + "\",\n    \"pulses\": [\n"
         "      {\n        \"mean\": " + std::to_string(mean1) + ",\n        \"wavelength\": 756\n      },\n"
         "      {\n        \"mean\": " + std::to_string(mean2) + ",\n        \"wavelength\": 835\n      }\n    ]\n  },\n"
         "  \"series\": {\n    \"studyDescription\": \"study d\",\n    \"studyTime\": \"2019-12-31T23:58:07\"\n  }\n}\n";
}

// A fresh folder under the temporary folder, removed at the end of the test.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp_.path();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root, ec);
  }
  std::string P(const std::string& relative) const { return (root / relative).string(); }
  platform::ScopedTempFolder temp_{"browser"};
  std::filesystem::path root;
};

}  // namespace volmira::testing
