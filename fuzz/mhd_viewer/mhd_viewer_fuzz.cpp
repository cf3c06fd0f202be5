// A MetaImage header opened by the viewer beside its raw volume (of the size the header's
// DimSize gives, up to a million voxels) and a partner wavelength with a header of its own.
#include <filesystem>

#include "fuzz/support/loader_fixture.h"

VOLMIRA_FUZZ_TARGET(mhd_viewer) {
  using namespace volmira::fuzz;
  const std::string folder = WorkSubfolder("mhd_viewer");
  const std::string text(Text(data, size));
  const uint64_t voxels = SmallDimSizeProduct(text, 1u << 20);
  static const bool partner = [&] {
    WriteBytes(folder + "/scan_756.mhd",
               "ObjectType = Image\r\nDimSize = 16 12 8\r\nElementType = MET_USHORT\r\n"
               "qimWaveEnergy = 12.5\r\n");
    WriteBytes(folder + "/scan_756.raw", std::string(16 * 12 * 8 * 2, '\0'));
    return true;
  }();
  (void)partner;
  WriteBytes(folder + "/scan_797.mhd", data, size);
  WriteBytes(folder + "/scan_797.raw", "");
  std::error_code ec;
  std::filesystem::resize_file(folder + "/scan_797.raw", voxels ? voxels * 2 : 3072, ec);
  Loader().Open(folder + "/scan_797.raw");
  return 0;
}
