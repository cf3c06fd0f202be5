// A user-point file (".user") read by the viewer's loader beside its open data set, then the
// nearest-point search of a removal at the cursor over what was read.
#include "controls/paths.h"
#include "fuzz/support/loader_fixture.h"

VOLMIRA_FUZZ_TARGET(point) {
  using namespace volmira::fuzz;
  DataSetLoader& loader = LoaderOnSmallDataSet().loader;
  WriteBytes(PointFilePath(loader.data.dataPath, 0), data, size);
  loader.LoadPointFile(0);
  loader.RemovePointAtPixel(int(kSmallWidth / 2), int(kSmallHeight / 2));
  return 0;
}
