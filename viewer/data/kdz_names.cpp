/*
 * Builds the output path for a conversion between kdz and raw: same folder and title, the opposite
 * extension, and a number one above the highest found on disk. Any other extension gives an empty
 * string. No file is created, so the name is not reserved.
 */
#include <cstdio>
#include <string>

#include "controls/paths.h"
#include "viewer/data/format_io.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/output_names.h"

namespace {

// A size of zero counts as existing, so an empty file still holds its number.
bool Exists(const std::string& path) { return format_io::FileSize(path) >= 0; }

}  // namespace

std::string NextNumberedOutputName(const std::string& path) {
  const std::string ext = volmira::GetPathExtLower(path);
  std::string outputExt;
  if (ext == "kdz")
    outputExt = "raw";
  else if (ext == "raw")
    outputExt = "kdz";
  else
    return "";
  const std::string base = volmira::GetPathWithoutExt(path);
  const size_t slash = base.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : base.substr(0, slash);
  const std::string title = slash == std::string::npos ? base : base.substr(slash + 1);

  char name[4096];
  const size_t t = title.size();
  if (const int wavelength = TitleWavelength(title)) {
    // Drops the last four characters so the number goes before the wavelength: "scan_780" with 780
    // gives "scan_1_780".
    const std::string stem = title.substr(0, t - 4);
    int number = 1;
    for (int n = 98; n >= 1; --n) {
      std::snprintf(name, sizeof name, "%s/%s_%d_%3d.%s", folder.c_str(), stem.c_str(), n,
                    wavelength, outputExt.c_str());
      if (Exists(name)) {
        number = n + 1;
        break;
      }
    }
    std::snprintf(name, sizeof name, "%s/%s_%d_%3d.%s", folder.c_str(), stem.c_str(), number,
                  wavelength, outputExt.c_str());
    return name;
  }
  int number = 1;
  // Counting down finds the highest number first, so gaps stay unfilled: 1 and 4 give 5.
  for (int n = 98; n >= 1; --n) {
    std::snprintf(name, sizeof name, "%s/%s_%d.%s", folder.c_str(), title.c_str(), n,
                  outputExt.c_str());
    if (Exists(name)) {
      number = n + 1;
      break;
    }
  }
  std::snprintf(name, sizeof name, "%s/%s_%d.%s", folder.c_str(), title.c_str(), number,
                outputExt.c_str());
  return name;
}
