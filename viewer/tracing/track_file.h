// The tracker's result beside the data: "<base>.track", text lines of centreline nodes
// grouped by root ("#U101 root colour*10 count", then "x y z value" lines), and the grown
// region turned into the data set's trimming region.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/load_reporter.h"
#include "viewer/data/point_files.h"

namespace volmira {

std::string TrackPath(const std::string& dataPath);

// The file's text: a record a run of nodes of one root; the voxel value read from `voxels`
// (width x height slices). An empty list gives the one header of root 1.
std::string FormatTrackText(const std::vector<PointRecord>& nodes, const uint16_t* voxels, uint32_t width,
                            uint32_t height, uint32_t depth);
bool SaveTrackFile(const std::string& path, const std::vector<PointRecord>& nodes, const uint16_t* voxels,
                   uint32_t width, uint32_t height, uint32_t depth, LoadReporter& reporter);

enum class TrackLoad { kMissing, kLoaded, kDamaged };
// Replaces nodes and roots (the first node of each record a root, up to 255). A node line
// outside the volume is skipped; a line that is not a header or four numbers, or a record with
// fewer node lines than its header counts, marks the file damaged (its good nodes are kept and
// the reporter says so). A missing file leaves both lists as they were.
TrackLoad LoadTrackFile(const std::string& path, uint32_t width, uint32_t height, uint32_t depth,
                        std::vector<PointRecord>& nodes, std::vector<PointRecord>& roots,
                        LoadReporter& reporter);

// Trim byte 1 where the label has a generation, else 0; the mask's unsaved mark (the byte
// after the last voxel) set.
void ConvertLabelsToTrim(const std::vector<uint16_t>& labels, uint8_t* trimMask);

}  // namespace volmira
