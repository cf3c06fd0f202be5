// What sorvel writes besides the .seg file, the point file it reads back, and the command
// texts it sends to the viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/sorvel/skeleton_step.h"

namespace volmira::sorvel {

// The commands of the four "Show" lamps (data, saturation colours, vessels, skeleton).
inline constexpr const char* kShowCommands[4] = {
    "hide segment|change mip mode,5|change colormap,0|change colorsat,0|create mip",
    "hide segment|change mip mode,5|change colormap,2|change colorsat,4|create mip",
    "show segment,02000600 100 0|create mip",
    "show segment,00305000 100 0|create mip",
};
inline constexpr const char* kExtractionCommand = "load segment|show segment,02000600 100 0|create mip";
inline constexpr const char* kThinningCommand = "load segment|show segment,00305000 100 0|create mip";
inline constexpr const char* kColormapCommand = "load colormap|update mip";
inline constexpr const char* kColormapShowCommand =
    "hide segment|change mip mode,5|change colormap,2|change colorsat,4|load colormap|update mip";

// <data>.thpos: the records one after the other. An empty list gives an empty file.
bool SavePointFile(const std::string& path, const SkeletonPointList& points);
// size / 8 records (a remainder is ignored); false and `points` untouched when the file is
// missing or cannot be read whole.
bool LoadPointFile(const std::string& path, SkeletonPointList& points);

// One line a sampled map row (rows and columns 0, step, 2·step ...): the mean saturation
// Σ / C of the pixel, 0 where nothing counted; values joined by ",", lines ended by CR LF.
std::string SfacCsvText(const int32_t* count, const int32_t* sum, int width, int height, int step);
// <data without extension>_sfac.csv
std::string SfacCsvPath(const std::string& dataPath);

// The 256 lines of the viewer's third colour map for a red zone low..high on a scale
// minimum..maximum: "0,0,255" inside, "255,255,255" outside (the viewer reads blue, green,
// red, so "0,0,255" is red). Empty when the scale is empty.
std::vector<std::string> RedZoneColormapLines(double minimum, double maximum, double low, double high);

// The capture folder: <viewer data folder>/capture when it exists, else the program folder.
std::string CaptureFolder(const std::string& viewerDataFolder, const std::string& programFolder);

}  // namespace volmira::sorvel
