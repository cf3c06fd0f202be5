#pragma once
// MetaImage headers (.mhd) beside raw and kdz volumes: one "key = value" line per key, the
// standard keys first, then the product keys beginning with "qim". UTF-8 without byte-order
// mark, CR LF line ends (LF alone is read too).

#include <string>
#include <vector>

class LoadReporter;
struct VolumeDataSet;

// Splits a header line into words at runs of blanks, keeping at most 10 words.
std::vector<std::string> SplitMhdWords(const std::string& line);

// Reads the header of data.dataPath (its extension replaced by ".mhd") into the data set:
// dimensions (DimSize with exactly three numbers), signed voxels (only MET_USHORT makes them
// unsigned), voxel size, times, wavelength, energy, water temperature, sound speed, quality,
// depth range and descriptions; then the partner energy ratio. A missing or empty header
// shows "ERROR in ReadMhd()" and gives false with nothing of the data set changed.
// `partnerDataPath` is the partner-wavelength data file, empty when there is none.
bool ReadMhd(VolumeDataSet& data, const std::string& partnerDataPath, LoadReporter& reporter);
// Sets data.diffGainRatio from the partner header's qimWaveEnergy and data.waveEnergy
// (partner / own when both are above 0, else 1).
void ReadPartnerEnergyRatio(VolumeDataSet& data, const std::string& partnerDataPath);

// Stores "key = value" at lines[index] and advances index, when value is not empty.
void AppendMhdLine(std::vector<std::string>& lines, int& index, const std::string& key,
                   const std::string& value);
