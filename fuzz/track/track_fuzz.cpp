// A track file (".track") beside the viewer's open data set: the tracker panel loads it,
// draws its overlay and saves the nodes back.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/tracing/c_trk.h"
#include "viewer/tracing/track_file.h"

VOLMIRA_FUZZ_TARGET(track) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  WriteBytes(volmira::TrackPath(v.dataPath), data, size);
  volmira::CTrk& panel = *v.dlg.trackerPanel;
  panel.LoadTracks();
  panel.RedrawOverlay();
  panel.SaveTracks();
  return 0;
}
