// The copy queue's work on one data item, without a window: where a marked item lands in the
// copy destination, the plain and the kdz-converting copy of raw volumes, the kdz copy, the
// companion pictures, the zvol export and the DICOM conversion. CFiler (c_filer_copy.cpp)
// runs them one item a tick and shows their progress in the row's mark cell.
//
// Rules every step keeps: an existing target is never replaced (the item counts as done);
// outputs go through a temporary renamed into place, so a failure or a stop leaves nothing
// half-written; a stop removes only the files this run created; every failure is reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/load_reporter.h"

namespace volmira {

inline constexpr uint64_t kCopyChunkBytes = 16777216;  // 16 MiB a read and write

// What the copy steps tell the browser and ask of it, beside the reporter's messages, pump
// and stop: the progress text of the row's mark cell and the information panel's line.
class CopyProgress : public LoadReporter {
 public:
  virtual void ShowMark(const std::string& text) = 0;
  virtual void ShowInfo(const std::string& group, const std::string& text) = 0;
};

enum class CopyResult {
  kDone,     // copied (or the target existed already): the row becomes "☆"
  kFailed,   // reported; the row stays marked
  kStopped,  // the user stopped the queue: the row's mark is cleared
};

struct CopySettings {
  int level = 0;          // 0 raw as it is, 1..7 converted to kdz
  int lowCutPerMille = 0;  // of the 99.9 % level, for levels 1..7
  int workers = 1;        // kdz coding threads
  double zvolFactor = 1;  // float voxels of a zvol are multiplied by it (0.1 or 1)
  bool ja = false;        // the language of our own messages
};

// The target base (path without extension) of `item` in `destination`: destination/name,
// or for the acquisition system's volume files study(..)_scan(..)_recon(..)_NNN.
std::string CopyTargetBase(const std::string& item, const std::string& destination);

// Copies one item to target base T by its extension; companion pictures come along with raw
// items. Any other extension copies nothing and is done.
CopyResult CopyItem(const std::string& item, const std::string& target, const CopySettings& settings,
                    CopyProgress& progress);

CopyResult CopyRawPlain(const std::string& base, const std::string& target, CopyProgress& progress);
CopyResult ConvertRawToKdz(const std::string& base, const std::string& target, const CopySettings& settings,
                           CopyProgress& progress);
CopyResult CopyKdz(const std::string& base, const std::string& target, CopyProgress& progress);
// still_pa.png as T.jpg and camera.png as T.cam (byte-complemented) from the item's folder.
void CopyCompanionPictures(const std::string& folder, const std::string& target);
// A PNG of w > 0, h > 0 and w + h <= 10000 as JPEG at `jpeg`, unless that exists; false when
// nothing was written.
bool PngToJpeg(const std::string& png, const std::string& jpeg);

// One 16-bit value of a zvol float voxel: v * factor clamped to 0..65535 and truncated.
uint16_t ZvolFloatValue(float v, double factor);
// The output label of wave w taken from the wavelength text: its first three characters for
// wave 0, its last three after; empty unless all three are digits.
std::string ZvolWaveLabel(const std::string& wavelengthText, int wave);
// Exports each wave of <base>.zvol as T_<label>.raw or .kdz with its T_<label>.mhd.
CopyResult ExportZvol(const std::string& base, const std::string& target, const CopySettings& settings,
                      CopyProgress& progress);
// Converts a single DICOM file <base>.dcm to T.raw and T.mhd (a series or a kdz level is
// declined with its message and counts as done).
CopyResult CopyDicom(const std::string& base, const std::string& target, const CopySettings& settings,
                     CopyProgress& progress);
// The 21 header lines of a converted DICOM file; empty when its header cannot be read.
std::vector<std::string> DicomMhdLines(const std::string& base);
bool WriteDicomMhd(const std::string& base, const std::string& target);

}  // namespace volmira
