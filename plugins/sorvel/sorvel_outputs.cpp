/*
 * Turns the skeleton points, the saturation map and the red zone into file contents and paths. The
 * point file is written and read here; the CSV and colour map are only built as text for the
 * caller to write.
 */
#include "plugins/sorvel/sorvel_outputs.h"

#include "controls/file_io.h"
#include "controls/paths.h"
#include "controls/text_format.h"

namespace volmira::sorvel {

bool SavePointFile(const std::string& path, const SkeletonPointList& points) {
  // The records go out as they lie in memory, so a changed SkeletonPoint layout makes existing
  // files unreadable.
  return WriteWholeFile(path, points.data(), points.size() * sizeof(SkeletonPoint));
}

bool LoadPointFile(const std::string& path, SkeletonPointList& points) {
  const int64_t size = QueryFileSize(path);
  if (size < 0 || !FileExists(path)) return false;
  const uint64_t count = uint64_t(size) / sizeof(SkeletonPoint);
  // Filled apart and swapped in only after a complete read.
  SkeletonPointList read(count);
  if (count > 0 && ReadFileInto(path, read.data(), count * sizeof(SkeletonPoint)) != count * sizeof(SkeletonPoint))
    return false;
  points.swap(read);
  return true;
}

std::string SfacCsvText(const int32_t* count, const int32_t* sum, int width, int height, int step) {
  std::string text;
  // A step of 0 would keep the loops from ever advancing.
  if (step < 1) return text;
  for (int y = 0; y < height; y += step) {
    for (int x = 0; x < width; x += step) {
      const size_t i = size_t(y) * width + x;
      // Integer division drops the fraction: 183 / 2 gives 91.
      const int value = count[i] >= 1 ? sum[i] / count[i] : 0;
      if (x > 0) text += ',';
      text += std::to_string(value);
    }
    text += "\r\n";
  }
  return text;
}

std::string SfacCsvPath(const std::string& dataPath) { return GetPathWithoutExt(dataPath) + "_sfac.csv"; }

std::vector<std::string> RedZoneColormapLines(double minimum, double maximum, double low, double high) {
  std::vector<std::string> lines;
  if (maximum - minimum <= 0) return lines;
  const int d = int((low - minimum) * 256 / (maximum - minimum));
  const int e = int((high - minimum) * 256 / (maximum - minimum));
  for (int i = 0; i < 256; ++i) lines.push_back(d <= i && i <= e ? "0,0,255" : "255,255,255");
  return lines;
}

std::string CaptureFolder(const std::string& viewerDataFolder, const std::string& programFolder) {
  const std::string capture = JoinPath(viewerDataFolder, "capture");
  return FolderExists(capture) ? capture : programFolder;
}

}  // namespace volmira::sorvel
