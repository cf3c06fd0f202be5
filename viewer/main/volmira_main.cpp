// The viewer program volmira.
#include <QApplication>

#include "platform/terminate_request.h"
#include "viewer/main/app.h"
#include "viewer/main/startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  volmira::SetProcessLocale();  // after Qt, which sets every category from the environment
  if (argc > 1) volmira::CommandLine = argv[1];
  // The desktop asks the program to end (logout, kill): the dialog closes normally at its
  // next tick, saving its settings.
  platform::CatchTerminateSignals();
  volmira::CApp app;
  app.InitInstance();
  return platform::ExitStatus();  // 1 when an end on a request could not save everything
}
