// A segment label file (".seg") read by the viewer's loader beside its open data set.
#include "controls/paths.h"
#include "fuzz/support/loader_fixture.h"

VOLMIRA_FUZZ_TARGET(segment) {
  using namespace volmira::fuzz;
  DataSetLoader& loader = LoaderOnSmallDataSet().loader;
  WriteBytes(volmira::GetPathWithoutExt(loader.data.dataPath) + ".seg", data, size);
  loader.LoadSegmentFile();
  return 0;
}
