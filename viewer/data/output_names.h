#pragma once
// The one naming rule of result volumes: the data path without its extension, "_" and the
// program's suffix, with a wavelength at the end of the data name kept at the end
// (scan_797 gives scan_thin_797, scan gives scan_thin).

#include <string>

// The wavelength of a file title ending in "_" and three digits from 500 to 999; 0 otherwise.
int TitleWavelength(const std::string& title);

// The result's path without extension for the data file `dataPath` and a suffix such as
// "thin" or "mf".
std::string SuffixedOutputBase(const std::string& dataPath, const std::string& suffix);
