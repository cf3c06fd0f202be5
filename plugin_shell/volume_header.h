// The size and element type a plug-in reads from its data set's MetaImage header, with the
// raw file's size checked against them before anything reads the voxels; what a plug-in says
// of a file that is no data set; and how its folder is shown.
#pragma once

#include <cstdint>
#include <string>

class LoadReporter;

namespace volmira::plugin {

struct PluginVolumeHeader {
  uint32_t x = 0, y = 0, z = 0;
  int type = 0;  // 1 MET_SHORT, 2 MET_USHORT, 0 neither (the last line naming one counts)
};

// Reads the .mhd beside `dataPath` into `header`. False, with the message shown (that of
// NotDataSetText, in the run's language), when there is no header, or when `dataPath` is a raw file not of x*y*z 16-bit values (the size read is
// kept in `header` then).
bool ReadPluginVolumeHeader(const std::string& dataPath, PluginVolumeHeader& header);

// Which extensions a program takes as a volume: raw and kdz only, or any (read as raw unless
// it is kdz).
enum class VolumeExtensions { RawOrKdz, Any };

// Why the existing file `dataPath` is no data set the program can open, in the run's language:
// an extension it does not take, no MetaImage header beside it, or a header without the
// volume's size. Empty when it may be opened.
std::string NotDataSetText(const std::string& dataPath, VolumeExtensions extensions);

// False, said through `reporter`, when the MetaImage header beside `dataPath` names a volume
// its data file does not hold (any file but a kdz is read as raw); true otherwise, a missing
// header or size being NotDataSetText's to say.
bool DataFileHoldsHeaderVolume(const std::string& dataPath, LoadReporter& reporter);

// The data folder in one line, or, when longer than `limit` characters, its own folder in the
// first and "/" with its last component in the second.
void SplitFolderLines(const std::string& folder, size_t limit, std::string& first,
                      std::string& second);

}  // namespace volmira::plugin
