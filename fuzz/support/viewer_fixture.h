// The viewer's main dialog on Qt's offscreen platform with the small data set open: the host
// of the command link, the view link and the side files the panels read.
#pragma once

#include <string>

#include "viewer/main/dlg.h"

namespace volmira::fuzz {

struct ViewerFixture {
  CDlg& dlg;
  std::string dataPath;  // the small data set's scan_797.raw in the viewer's folder
};

// Made at the first call: an application object when there is none, the viewer's
// process-wide state for a program folder in the work folder, the dialog and the data set.
ViewerFixture& Viewer();
// The small data set open again when a command opened another or closed it.
void ReopenSmallDataSet(ViewerFixture& v);
// Timer ticks of the main window and its pending messages.
void Ticks(CDlg& dlg, int n);
// A full render of the view and its tone mapping, as the timer asks for one.
void RenderView(CDlg& dlg);

}  // namespace volmira::fuzz
