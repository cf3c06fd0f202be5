// A MetaImage header as the plug-ins read it: the shell's header reader, then the volume
// read as it says (the histogram plug-in's whole read), beside a raw file of the size its
// DimSize gives (up to a million voxels).
#include <filesystem>

#include "fuzz/support/loader_fixture.h"
#include "plugin_shell/volume_header.h"
#include "plugins/tallyx/voxel_histogram.h"

VOLMIRA_FUZZ_TARGET(mhd_plugin) {
  using namespace volmira::fuzz;
  const std::string folder = WorkSubfolder("mhd_plugin");
  const uint64_t voxels = SmallDimSizeProduct(std::string(Text(data, size)), 1u << 20);
  WriteBytes(folder + "/scan.mhd", data, size);
  WriteBytes(folder + "/scan.raw", "");
  std::error_code ec;
  std::filesystem::resize_file(folder + "/scan.raw", voxels ? voxels * 2 : 3072, ec);
  volmira::plugin::PluginVolumeHeader header;
  if (!volmira::plugin::ReadPluginVolumeHeader(folder + "/scan.raw", header)) return 0;
  SilentReporter reporter;
  VoxelHistogram histogram;
  std::string status;
  histogram.Load(folder + "/scan.raw", header.x, header.y, header.z, header.type != 2, reporter,
                 &status, 1);
  return 0;
}
