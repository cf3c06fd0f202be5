// A two-wavelength data set in a temporary folder, written as the scanner's software writes
// one: <name>_797.raw and <name>_756.raw with their headers.
#pragma once

#include <string>
#include <vector>

#include "platform/files_testing.h"

namespace volmira::sorvel {

struct SorvelTestData {
  platform::ScopedTempFolder folder{"sorvel"};
  std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
  static void WriteBytes(const std::string& path, const void* data, size_t n) {
    platform::WriteTestFile(path, data, n);
  }
  static void WriteText(const std::string& path, const std::string& text) {
    platform::WriteTestFile(path, text);
  }
  static std::string ReadText(const std::string& path) { return platform::ReadTestFile(path); }
  // <name>.raw and <name>.mhd of w × h × d voxels; energy "" writes no qimWaveEnergy.
  std::string WriteRaw(const std::string& name, const std::vector<uint16_t>& v, int w, int h, int d,
                       const std::string& energy = "", const std::string& type = "MET_USHORT") {
    WriteBytes(Path(name + ".raw"), v.data(), v.size() * 2);
    std::string mhd = "ObjectType = Image\r\nNDims = 3\r\nDimSize = " + std::to_string(w) + " " +
                      std::to_string(h) + " " + std::to_string(d) + "\r\nElementType = " + type +
                      "\r\nqimVoxelSize = 0.125\r\n";
    if (!energy.empty()) mhd += "qimWaveEnergy = " + energy + "\r\n";
    WriteText(Path(name + ".mhd"), mhd + "ElementDataFile = " + name + ".raw\r\n");
    return Path(name + ".raw");
  }
};

}  // namespace volmira::sorvel
