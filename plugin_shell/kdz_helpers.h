// The plug-ins' use of the kdz codec (viewer/data/kdz_codec.h): a codec with the process's
// worker count, slice-by-slice and whole-file reading against the plug-in's own dimensions
// with every failure shown in one box, and the header forms the writing programs fill.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/data/kdz_codec.h"

namespace volmira::plugin {

// A codec that codes with CodecWorkerCount workers.
class PluginKdzCodec : public KdzCodec {
 public:
  PluginKdzCodec();
};

// Opens a kdz file for slice-by-slice reading; x, y, z are the plug-in's own dimensions (0
// when it has none, then the file's count). A failure shows the codec's collected texts in
// one box and closes the file.
bool OpenKdzFile(KdzCodec& codec, const std::string& path, uint32_t x, uint32_t y, uint32_t z);
// The next slice into x*y values, pumping when due. False after the last slice or when the
// slice cannot be read whole (the codec's error text says which).
bool ReadKdzSliceStep(KdzCodec& codec, uint16_t* destination);
// The whole file into x*y*z values with the codec's workers; failures shown as above.
bool ReadKdzFile(KdzCodec& codec, const std::string& path, uint16_t* destination, uint32_t x,
                 uint32_t y, uint32_t z);

// The header of a write whose values keep bit 15 (signed flag 0).
void InitHeaderUnsigned(KdzCodec& codec, uint16_t x, uint16_t y, uint16_t z, uint16_t scale,
                        uint16_t lowCut);
// The header of a write without low cut (offset 0).
void InitHeaderUncut(KdzCodec& codec, int signedFlag, uint16_t x, uint16_t y, uint16_t z,
                     uint16_t scale);

}  // namespace volmira::plugin
