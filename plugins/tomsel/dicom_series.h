// A folder of single-slice CT DICOM files read as one series, in the natural order of the
// file names. JPEG-compressed slices are decompressed by dcmtk's dcmdjpeg, one process a
// slice, each with a time limit and its own output file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/data/dicom_slice_header.h"

namespace volmira::tomsel {

struct DicomSlice {
  std::string name;
  int32_t columns = 0;
  int32_t rows = 0;
  double pixelSpacing[2] = {0, 0};
  double spacingBetweenSlices = 0;
  double sliceLocation = 0;
  std::vector<int16_t> pixels;  // rows x columns, host order
  std::string studyDateTime;    // "%06d %06d"
  int32_t bigEndian = 0;
};

// The largest slice the preview holds.
inline constexpr uint64_t kMaxSlicePixels = 1920 * 1080;
inline constexpr int64_t kMinSliceFile = 16384;
inline constexpr int64_t kMaxSliceFile = 4147200;

struct SeriesScan {
  std::string folder;
  std::string toolPath;        // dcmdjpeg; empty: compressed slices cannot be read
  std::string workFolder;      // where the decompressed slices are written for the run
  int toolTimeoutMs = 30000;
  int parallel = 1;            // tool processes at once
  std::function<bool()> stop;  // asked before each file
  std::function<void(int count)> listed;                    // the files of the folder, once
  std::function<void(const DicomSlice&, int index)> shown;  // each slice read
  std::function<void()> waiting;  // called every few ms while a slice is being decompressed
};

struct SeriesResult {
  std::vector<DicomSlice> slices;
  bool stopped = false;
  bool toolMissing = false;  // the scan ended at the first compressed slice
  std::vector<std::string> failures;  // "<file>: <reason>", one a slice that was not read
};

// dcmdjpeg beside the program, else on PATH; empty when there is none.
std::string FindDecompressTool(const std::string& programFolder);

// The message of a missing tool.
std::string MissingToolMessage();

SeriesResult ScanDicomSeries(const SeriesScan& scan);

// Decompresses one slice into `output` and reads it back; false with the reason.
bool DecompressSlice(const std::string& toolPath, const std::string& input,
                     const std::string& output, int timeoutMs, std::string& reason);

// The 16-bit samples of a slice file whose header was read: at the header's pixel offset,
// exactly rows x columns samples. False with the reason.
bool ReadSlicePixels(const std::string& path, const DicomSliceHeader& header,
                     std::vector<int16_t>& pixels, std::string& reason);

}  // namespace volmira::tomsel
