// A view settings file (".ini") beside the viewer's open data set: read by the loader with
// the main dialog's panels (tracer, tracker and mask maker take their lines), copied into
// the controls, then the view rendered with what it set.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/data/view_settings.h"

VOLMIRA_FUZZ_TARGET(view_settings) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  WriteBytes(ViewSettingsPath(v.dataPath, volmira::DataFolder), data, size);
  v.dlg.loader.LoadViewSettings();
  for (int i = 0; i < 3; ++i) v.dlg.view.pivot[size_t(i)] = v.dlg.loader.pivot[i];
  RenderView(v.dlg);
  return 0;
}
