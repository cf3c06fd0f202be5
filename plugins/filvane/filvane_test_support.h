// A data set in a temporary folder, written as the viewer's converter writes one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files_testing.h"

namespace volmira::filvane {

// The paths it hands out lie in its own folder member, so keep the object alive as long as a test
// uses the files.
struct ThinTestData {
  platform::ScopedTempFolder folder{"filvane"};
  std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
  // Takes a full path, as Path() gives it. An existing file is replaced, which lets a test write
  // the same name again.
  static void WriteBytes(const std::string& path, const void* data, size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, n, f);
    std::fclose(f);
  }
  static void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, text.data(), text.size());
  }
  // Gives "" for a file that cannot be opened as well as for an empty one. Binary mode keeps the
  // \r\n of the headers for exact comparison.
  static std::string ReadText(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
    }
    return s;
  }
  // <name>.raw and <name>.mhd of w × h × d voxels.
  std::string WriteRaw(const std::string& name, const std::vector<uint16_t>& v, int w, int h,
                       int d, const std::string& elementType = "MET_SHORT") {
    // The length comes from v and the header from w, h and d, so a test can make a raw file too
    // short on purpose.
    WriteBytes(Path(name + ".raw"), v.data(), v.size() * 2);
    std::string mhd = "ObjectType = Image\r\nNDims = 3\r\nDimSize = " + std::to_string(w) + " " +
                      std::to_string(h) + " " + std::to_string(d) + "\r\n";
    // An empty elementType leaves the line out, to test the default type.
    if (!elementType.empty()) mhd += "ElementType = " + elementType + "\r\n";
    mhd += "qimVoxelSize = 0.125\r\nElementDataFile = " + name + ".raw\r\n";
    WriteText(Path(name + ".mhd"), mhd);
    return Path(name + ".raw");
  }
};

}  // namespace volmira::filvane
