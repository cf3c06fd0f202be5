// A segment label file (".seg") beside the viewer's open data set, as the "load segment"
// and "show segment" commands take it: read by the loader, its statistics computed and the
// view rendered with every segment shown.
#include "controls/paths.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"

VOLMIRA_FUZZ_TARGET(segment) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  WriteBytes(volmira::GetPathWithoutExt(v.dataPath) + ".seg", data, size);
  v.dlg.commandLink.RunPlainCommand("load segment", "");
  v.dlg.commandLink.RunPlainCommand("show segment", "11111111 100 220");
  v.dlg.Do(volmira::TickWork::RecomputeSegmentStats, 0, 0);
  RenderView(v.dlg);
  return 0;
}
