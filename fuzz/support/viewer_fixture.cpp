/*
 * Builds one viewer dialog for the process and leads it through creation, a few timer ticks,
 * opening the small data set and a first render. The process-wide values and the profile path are
 * set before the dialog is made. Later calls return the same dialog with whatever state earlier
 * inputs left, so targets call ReopenSmallDataSet first.
 */
#include "fuzz/support/viewer_fixture.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "controls/process_values.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "viewer/main/viewer_state.h"

namespace volmira::fuzz {

namespace {

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  // Qt picks its platform plug-in while QApplication is constructed, so this must come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they must outlive this function.
  static int argc = 1;
  static char name[] = "volmira-fuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // files keep "." in numbers
}

}  // namespace

ViewerFixture& Viewer() {
  static ViewerFixture* fixture = [] {
    const std::string root = WorkSubfolder("viewer");
    EnsureApplication();
    ProgramFolder = DataFolder = root;
    ProgramName = "volmira";
    platform::SetApplicationProfile(root + "/volmira.ini");
    TimerTick = 0;
    RedrawRequests = 0;
    BusyBits = 0;
    StopRequested = 0;
    LanguageJa = 0;
    auto* dlg = new CDlg;
    if (!dlg->Create()) std::abort();
    // A smaller window than the default: each render, blit and overlay costs less.
    dlg->MoveWindow(0, 0, 520, 660);
    Ticks(*dlg, 3);
    auto* f = new ViewerFixture{*dlg, SmallDataSet("viewer")};
    ReopenSmallDataSet(*f);
    if (dlg->loader.data.voxelCount == 0) std::abort();
    RenderView(*dlg);
    return f;
  }();
  return *fixture;
}

void ReopenSmallDataSet(ViewerFixture& v) {
  // Skips the costly open when the right volume is still loaded.
  if (v.dlg.loader.data.dataPath == v.dataPath && v.dlg.loader.data.voxelCount > 0) return;
  v.dlg.OpenDataPath(v.dataPath);
  platform::ProcessPendingMessages();
}

void Ticks(CDlg& dlg, int n) {
  for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
}

void RenderView(CDlg& dlg) {
  dlg.gpuInUse = false;
  dlg.driver.RequestRender(false);
  platform::ProcessPendingMessages();
}

}  // namespace volmira::fuzz
