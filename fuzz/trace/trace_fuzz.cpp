// A trace file (".trace") beside the viewer's open data set: the tracer panel loads it, draws
// its overlays and saves the traces back, as a user's open, look and save do.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/data/trace_file.h"
#include "viewer/tracing/c_trc.h"

VOLMIRA_FUZZ_TARGET(trace) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  WriteBytes(TraceFilePath(v.dataPath, false), data, size);
  volmira::CTrc& panel = *v.dlg.tracerPanel;
  panel.LoadTraces(0);
  panel.DrawTraces();
  panel.RedrawOverlay();
  panel.tracer.SaveTraces(false);
  return 0;
}
