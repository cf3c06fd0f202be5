// The region tracker's two volumes: the 8-bit work volume the growth reads (each voxel
// scaled against the data set's 0.001 % level, optionally smoothed over its 3x3x3 block)
// and the 16-bit label volume that carries all of the growth's per-voxel state. The work
// volume is kept beside the data as "<base>.rgval" (its bytes, no header) so that later runs
// load it instead of building it. No window here: the panel (CTrk) and the tests call these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/data/load_reporter.h"

struct VolumeDataSet;

namespace volmira {

// Label bits of the growth.
inline constexpr uint16_t kLabelRejected = 0x8000;
inline constexpr uint16_t kLabelCandidate = 0x4000;
inline constexpr uint16_t kLabelVisited = 0x2000;
inline constexpr uint16_t kLabelGeneration = 0x1FFF;
// Generations live in 13 bits; the slider tops out below that.
inline constexpr int kMaxGenerationLimit = 8000;

// The work-volume methods: 0 "direct", 1 "linear" (the 3x3x3 mean when brighter), 2
// "median" (the mean of ranks 7 to 14 of the 27 block values).
enum class WorkMethod { kDirect = 0, kLinear = 1, kMedian = 2 };
// A method from a settings file: anything but 0, 1, 2 becomes 0.
int ClampWorkMethod(int method);

struct TrackVolumes {
  std::vector<uint8_t> work;
  std::vector<uint16_t> labels;
  std::string preparedFor;  // the data path the volumes were last prepared for
};

// "<data path without extension>.rgval".
std::string RgvalPath(const std::string& dataPath);

// The work values of slices 1..depth-2, rows 1..height-2, columns 1..width-1 on `workers`
// threads, the border faces 0. A scale of 0 (an all-dark volume) gives zeros. `whileWaiting`
// runs on the calling thread while the workers build (the message pump).
void BuildWorkValues(const VolumeDataSet& data, int method, int workers, std::vector<uint8_t>& work,
                     const std::function<void()>& whileWaiting = {});

// Builds the work volume and writes it to the .rgval file, replacing an earlier one. A failed
// write is reported; the volume in memory is good either way.
void BuildTrackWorkVolume(const VolumeDataSet& data, int method, int workers, TrackVolumes& volumes,
                          LoadReporter& reporter);

// Before every run. For a new data path: the .rgval file is read when it holds exactly one
// byte a voxel and is not older than the data file, otherwise the volume is built (and the
// file rewritten). Every time: the labels zeroed, the six border faces rejected and their work
// values 0, and with `trimOn` every voxel whose trim label is below `trimLevel` rejected.
void PrepareWorkVolume(const VolumeDataSet& data, int method, int workers, bool trimOn, int trimLevel,
                       TrackVolumes& volumes, LoadReporter& reporter);

// The export's base: "<b minus wavelength>rg_<wavelength>" when b ends in a wavelength
// (three digits 700..899 after "_"), else "<b>_rg", never the data set's own files.
std::string WorkVolumeExportBase(const std::string& dataPath);
// The .rgval file as a 16-bit raw volume (work value x 4) with a copy of the data's .mhd
// header naming it. False (and nothing written) when there is no .rgval file of the right
// size; a write failure is reported.
bool ExportWorkVolume(const VolumeDataSet& data, TrackVolumes& volumes, LoadReporter& reporter);

}  // namespace volmira
