// The companions of a converter output: the data set's header (.mhd) and view settings (.ini)
// copied beside it, and the order in which an output and its companions go into place.
//
// A reader opens a volume through its header, so an output's data file appears last: its
// companions are renamed into place first, each whole (written beside its name and renamed),
// and the data file after them. A kill at any moment then leaves either no new data file or
// the new data file with its own header, never new data beside an older header. Where an
// output replaces a data file of the same name whose header changes, the old data file goes
// before the new header comes, so that the old data never stand beside the new header either;
// where the old data are worth keeping until the new are in place (the non-negative copy), the
// old header goes first instead and the new one comes after the data.
// A companion that already holds the new bytes is left as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
class ReplaceFile;
}

namespace volmira::convexa {

// Called after each step that puts something in place or takes it away ("header", "settings",
// "old header removed", "old settings removed", "data"): a test ends the process there to see
// what a kill at that moment leaves.
using OutputStepHook = void (*)(const char* step);
OutputStepHook SetOutputStepHook(OutputStepHook hook);
void OutputStep(const char* step);

class OutputCompanions {
 public:
  OutputCompanions();
  ~OutputCompanions();
  OutputCompanions(const OutputCompanions&) = delete;
  OutputCompanions& operator=(const OutputCompanions&) = delete;

  // Writes the temporaries of the companions with the extensions `exts` (".mhd" first) of
  // the data set at `source` beside `output` (those the data set has). False with errno when
  // one cannot be read or written; failed() names it. A data set without a header gives its
  // output the header `missingHeader` when that is not empty, so that a raw output still opens.
  bool Prepare(const std::string& source, const std::string& output, const std::vector<std::string>& exts,
               const std::string& missingHeader = {});
  // Whether a companion's bytes change (one that holds them already is not replaced).
  bool Changes() const;
  // Renames the prepared companions into place, in their order. False with errno (failed()
  // names it); those placed before it are put back.
  bool Place();
  // After Place: renames the output's finished data file into place; when that fails, the
  // companions are put back (false with errno).
  bool PlaceData(platform::ReplaceFile& data);
  // For an output that replaces a data file of the same name while its companions change, in
  // place of Place and PlaceData: the old companions that change are removed, the data file is
  // renamed over the old one, and the new companions come after it. A kill then leaves the old
  // data file or the new one, alone or with the companions of its own write, so that the old
  // data are never lost before the new data take their place. False with errno (failed()
  // names the file); a failure before the data file went into place puts the old companions
  // back.
  bool PlaceDataBeforeCompanions(platform::ReplaceFile& data, const std::string& dataPath);
  // Puts back what stood at the companions' names before Place (removes those that were not
  // there): for an output whose data file did not go into place.
  void Undo();
  const std::string& failed() const { return failed_; }

 private:
  struct Companion;
  std::vector<std::unique_ptr<Companion>> companions_;
  std::string failed_;
};

}  // namespace volmira::convexa
