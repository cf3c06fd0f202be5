// The viewer program volmira.
#include <QApplication>
#include <csignal>

#include "viewer/main/app.h"
#include "viewer/main/dlg.h"
#include "viewer/main/startup.h"

namespace {
// The desktop asks the program to end (logout, kill): the dialog closes normally at its next
// tick, saving its settings.
void OnTerminate(int) { volmira::RequestViewerClose(); }
}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  volmira::SetProcessLocale();  // after Qt, which sets every category from the environment
  if (argc > 1) volmira::CommandLine = argv[1];
  std::signal(SIGTERM, OnTerminate);
  std::signal(SIGINT, OnTerminate);
  volmira::CApp app;
  app.InitInstance();
  return 0;
}
