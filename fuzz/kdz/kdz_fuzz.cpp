// A kdz file opened by the viewer, beside a header that gives the sizes its own header
// claims (so that the slice table and codes are reached), up to a million voxels.
#include <cstring>

#include "controls/text_format.h"
#include "fuzz/support/loader_fixture.h"
#include "viewer/data/kdz_codec.h"

VOLMIRA_FUZZ_TARGET(kdz) {
  using namespace volmira::fuzz;
  uint32_t x = kSmallWidth, y = kSmallHeight, z = kSmallDepth;
  if (size >= sizeof(KdzHeader)) {
    KdzHeader h;
    std::memcpy(&h, data, sizeof h);
    x = h.x, y = h.y, z = h.z;
  }
  if (uint64_t(x) * y * z > (1u << 20)) return 0;
  const std::string folder = WorkSubfolder("kdz");
  WriteBytes(folder + "/scan.mhd",
             volmira::FormatText("ObjectType = Image\r\nNDims = 3\r\nDimSize = %u %u %u\r\n"
                                 "ElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\n",
                                 x, y, z));
  WriteBytes(folder + "/scan.kdz", data, size);
  Loader().Open(folder + "/scan.kdz");
  return 0;
}
