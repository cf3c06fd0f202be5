/*
 * Holds a header twice: as its raw lines and as the few fields parsed from them. Read fills both,
 * SetDimSize changes both, and Write sends out the lines alone, so a value assigned straight to a
 * field never reaches the file. Unknown keys survive because their lines are not touched.
 */
#include "viewer/data/metaimage_sidecar.h"

#include <cstdlib>

#include "controls/paths.h"
#include "controls/text_format.h"
#include "viewer/data/metaimage.h"
#include "viewer/data/side_files.h"

namespace {

uint32_t Dimension(const std::string& word) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  // If strtoll consumed nothing, end still points at the start of the word. Zero, negative and
  // oversized numbers also give 0, the mark for no dimension.
  return end != word.c_str() && v > 0 && v <= 0xFFFF'FFFFll ? uint32_t(v) : 0;
}

// Replaces the first line whose first word is `key`, or appends.
void PutLine(std::vector<std::string>& lines, const std::string& key, const std::string& line) {
  for (std::string& l : lines) {
    const std::vector<std::string> words = SplitMhdWords(l);
    if (!words.empty() && words[0] == key) {
      l = line;
      return;
    }
  }
  lines.push_back(line);
}

}  // namespace

std::string MetaImageSidecar::PathFor(const std::string& dataPath) {
  return volmira::GetPathWithoutExt(dataPath) + ".mhd";
}

bool MetaImageSidecar::Read(const std::string& headerPath) {
  // Read into a local first: the object is reset only once there are lines to replace the old
  // ones.
  std::vector<std::string> read = side_files::ReadSideFileLines(headerPath, "UTF-8N");
  if (read.empty()) return false;
  *this = MetaImageSidecar{};
  lines = std::move(read);
  for (const std::string& line : lines) {
    const std::vector<std::string> words = SplitMhdWords(line);
    // The "=" must stand as a word of its own with a value after it; other lines are kept in lines
    // but not parsed.
    if (words.size() < 3 || words[1] != "=") continue;
    const std::string& key = words[0];
    if (key == "DimSize") {
      if (words.size() == 5) {
        width = Dimension(words[2]);
        height = Dimension(words[3]);
        depth = Dimension(words[4]);
        // Sizes whose product no volume reaches (a damaged header) count as none.
        if (!HasDimensions()) width = height = depth = 0;
      }
    } else if (key == "ElementType") {
      signedVoxels = words[2] != "MET_USHORT";
    } else if (key == "qimVoxelSize") {
      voxelSize = std::strtod(words[2].c_str(), nullptr);
    } else if (key == "qimWaveEnergy") {
      waveEnergy = words[2];
    }
  }
  return true;
}

void MetaImageSidecar::SetDimSize(uint32_t x, uint32_t y, uint32_t z) {
  PutLine(lines, "DimSize", volmira::FormatText("DimSize = %u %u %u", x, y, z));
  // The fields follow the new line without a product check; HasDimensions still tells whether the
  // sizes are usable.
  width = x;
  height = y;
  depth = z;
}

void MetaImageSidecar::SetDescription(int index, const std::string& text) {
  const std::string key = "qimDescription" + std::to_string(index);
  PutLine(lines, key, key + " = " + text);
}

bool MetaImageSidecar::Write(const std::string& headerPath) const {
  return side_files::WriteSideFileLines(headerPath, lines, "UTF-8N");
}
