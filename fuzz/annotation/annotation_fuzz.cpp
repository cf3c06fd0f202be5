// An annotation file (".ann") beside the viewer's open data set: loaded with the annotation
// lamp on (its labels placed and drawn over the view), then saved back.
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/viewer_fixture.h"
#include "viewer/interaction/annotations.h"

VOLMIRA_FUZZ_TARGET(annotation) {
  using namespace volmira::fuzz;
  ViewerFixture& v = Viewer();
  ReopenSmallDataSet(v);
  WriteBytes(volmira::AnnFilePath(v.dataPath), data, size);
  v.dlg.SetLedState(1072, true);
  v.dlg.interaction.LoadAnnotations();
  v.dlg.interaction.RedrawAnnotations();
  // A save writes only what changed: every record taken as new, so that the writer runs too.
  v.dlg.interaction.annotations.asRead.clear();
  v.dlg.interaction.SaveAnnotations();
  return 0;
}
