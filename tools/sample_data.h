// Sample data for trying the viewer and for the tests: a small two-wavelength vessel
// phantom written the way users' data sets lie on disk.
//
// WriteSampleData writes into a folder:
//   scan_756.raw / scan_797.raw with their .mhd headers, and the kdz twins scan_756.kdz /
//   scan_797.kdz (the twins share the .mhd of their raw volume, as converted data do);
//   study(<time>)scan(<time>)/recon(<params>)/volume_797.raw and volume_756.raw with the
//   acquisition system's headers (no product keys yet) and profile.json, so that the data
//   browser's header refresh and its date rules have something to work on.
// The phantom is deterministic: the same options give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

struct Options {
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t depth = 40;
  bool writeKdz = true;
  bool writeAcquisition = true;
};

// The phantom of one wavelength (756 or 797 nm), x fastest, then y, then z.
std::vector<uint16_t> MakePhantom(const Options& options, int wavelength);

// Names of the acquisition set's folders, relative to the output folder.
std::string AcquisitionStudyFolder();
std::string AcquisitionReconFolder();  // study folder + "/" + recon folder

// Writes the whole set; false with a message in *error when a file cannot be written.
bool WriteSampleData(const std::string& folder, const Options& options, std::string* error);

}  // namespace sample_data
