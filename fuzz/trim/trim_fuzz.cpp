// A trim label file (".trim") read by the viewer's loader beside its open data set, then a
// trim step taken back as the user's "back" does.
#include "controls/paths.h"
#include "fuzz/support/loader_fixture.h"

VOLMIRA_FUZZ_TARGET(trim) {
  using namespace volmira::fuzz;
  DataSetLoader& loader = LoaderOnSmallDataSet().loader;
  WriteBytes(volmira::GetPathWithoutExt(loader.data.dataPath) + ".trim", data, size);
  loader.LoadTrimFile();
  loader.StepBackTrim();
  return 0;
}
