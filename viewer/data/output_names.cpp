/*
 * Builds result paths by taking a wavelength off the end of the data title and putting it back
 * behind the suffix.
 */
#include "viewer/data/output_names.h"

#include <cstdio>

#include "controls/paths.h"

int TitleWavelength(const std::string& title) {
  const size_t t = title.size();
  // The length test comes first, so that t - 4 cannot wrap below zero.
  if (t < 4 || title[t - 4] != '_') return 0;
  int value = 0;
  for (size_t i = t - 3; i < t; ++i) {
    if (title[i] < '0' || title[i] > '9') return 0;
    value = value * 10 + (title[i] - '0');
  }
  return value >= 500 && value <= 999 ? value : 0;
}

std::string SuffixedOutputBase(const std::string& dataPath, const std::string& suffix) {
  const std::string base = volmira::GetPathWithoutExt(dataPath);
  const int wavelength = TitleWavelength(volmira::GetPathFileName(dataPath, false));
  if (wavelength == 0) return base + "_" + suffix;
  char tail[8];
  std::snprintf(tail, sizeof tail, "_%03d", wavelength);
  // Cuts the four characters "_797" before the suffix goes in.
  return base.substr(0, base.size() - 4) + "_" + suffix + tail;
}
