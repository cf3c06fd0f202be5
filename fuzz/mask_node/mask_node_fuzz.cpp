// The mask maker's two files beside a data set, read by the viewer's loader: the surface
// mask (".mask") and the imported nodes (".node"), both from the same bytes.
#include "controls/paths.h"
#include "fuzz/support/loader_fixture.h"

VOLMIRA_FUZZ_TARGET(mask_node) {
  using namespace volmira::fuzz;
  DataSetLoader& loader = LoaderOnSmallDataSet().loader;
  WriteBytes(volmira::GetPathWithoutExt(loader.data.dataPath) + ".mask", data, size);
  WriteBytes(PointFilePath(loader.data.dataPath, 1), data, size);
  loader.LoadSurfaceMask(0);
  loader.LoadPointFile(1);
  return 0;
}
