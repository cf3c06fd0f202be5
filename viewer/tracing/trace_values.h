// The trace value file "<data>.trval": for every marked, traced trace its ID line, then the
// voxels along its result with each voxel's value and the mean of its neighbours.
#pragma once

#include <string>
#include <vector>

#include "viewer/data/trace_file.h"
#include "viewer/tracing/trace_engine.h"

namespace volmira {

std::string TraceValueFilePath(const std::string& dataPath);
// The file's text; empty when no trace is marked and traced.
std::string FormatTraceValues(const std::vector<TraceRecord>& traces, const TraceVolume& volume);
// Writes the file, or deletes it when there is nothing to write. True when it exists after.
bool SaveTraceValues(const std::string& dataPath, const std::vector<TraceRecord>& traces,
                     const TraceVolume& volume);

}  // namespace volmira
