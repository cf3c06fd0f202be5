// The output side of the volume cutter: the added name, the checks that decide whether a
// run may start, and the run: the whole source read, the box copied out, written as raw or
// kdz with its MetaImage header beside the data.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/cubrio/cut_source.h"

class LoadReporter;

namespace volmira::cubrio {

enum class AddNameType { None, Number, Size2D, Size3D, Region2D, Region3D, DateNumber, DateTime };

// The added name of `type` for the output F\B (+ added name) + suffix. `stamp` is the local
// time stamp YYMMDD-hhmmss.
std::string MakeAddedName(AddNameType type, const std::string& folderBase,
                          const std::string& suffix, const std::string& extension,
                          const CutBox& box, const std::string& stamp);

enum class NameCheck {
  NoVolume,     // nothing loaded: nothing to say
  BadBaseName,  // a base name with a folder separator, or empty
  BadBox,       // an empty box, or one that does not fit the volume
  SameAsData,   // the output would be the data file itself
  Exists,       // an earlier output will be replaced
  Ready,
};

struct OutputName {
  std::string addedName;
  std::string candidate;  // F\B + A + X + "." + extension
  NameCheck check = NameCheck::NoVolume;
  bool startLit = false;
  bool bothLit = false;
  std::string messageJa, messageEn;
};

OutputName BuildCutOutputName(const CutSource& source, const std::string& baseName,
                              AddNameType type, const std::string& stamp);

// The wavelength suffix of the partner's output for the data set's suffix.
std::string PartnerSuffix(const std::string& dataSuffix, const std::string& partnerPath);

// Writes the cut of the data set (partner false) or its partner: <folder>\B A X .raw/.kdz
// and .mhd. False, with the reason shown through the reporter, when the source cannot be
// read whole or the volume cannot be written; nothing is written then. `kdzWorkers` codes
// kdz. `written` gets the volume file's path.
bool RunVolumeCut(const CutSource& source, bool partner, const std::string& baseName,
                  const std::string& addedName, LoadReporter& reporter, int kdzWorkers,
                  std::string* written = nullptr);

}  // namespace volmira::cubrio
