/*
 * Thin forwards to KdzCodec that supply the shell's shared Reporter for reading and fix one header
 * argument each for writing.
 */
#include "plugin_shell/kdz_helpers.h"

#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {

PluginKdzCodec::PluginKdzCodec() : KdzCodec(CodecWorkerCount) {}

bool OpenKdzFile(KdzCodec& codec, const std::string& path, uint32_t x, uint32_t y, uint32_t z) {
  return codec.Open(path, x, y, z, Reporter());
}

bool ReadKdzSliceStep(KdzCodec& codec, uint16_t* destination) {
  return codec.ReadSlice(destination, Reporter());
}

bool ReadKdzFile(KdzCodec& codec, const std::string& path, uint16_t* destination, uint32_t x,
                 uint32_t y, uint32_t z) {
  return codec.ReadVolume(path, destination, x, y, z, true, Reporter());
}

void InitHeaderUnsigned(KdzCodec& codec, uint16_t x, uint16_t y, uint16_t z, uint16_t scale,
                        uint16_t lowCut) {
  // The leading 0 is the signed flag: a value of 32768 or more, such as 40000, is then stored as
  // it is.
  codec.InitHeader(0, x, y, z, scale, lowCut);
}

void InitHeaderUncut(KdzCodec& codec, int signedFlag, uint16_t x, uint16_t y, uint16_t z,
                     uint16_t scale) {
  // The closing 0 is the low cut; the signed flag stays the caller's choice.
  codec.InitHeader(signedFlag, x, y, z, scale, 0);
}

}  // namespace volmira::plugin
