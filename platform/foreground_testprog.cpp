// The window in front as the window manager says it, on a real X server with a window manager:
// two top-level windows of the program and, with the argument "other", one of another program
// (this one started again). The window manager is told by another client to activate each in
// turn while the program runs no event loop, as a program busy loading does; after each the
// program asks for the window in front, many times over, until it is the one activated.
// Prints what it found; exits 0 when each was named, 1 when one was not, 2 when the scene
// could not be set up.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "tools/testing/wait_until.h"

using namespace platform;

namespace {

// Asks the window manager, from a client of its own, to activate the shown window of that
// title; true once it has.
bool Activate(const std::string& title) {
  const std::string command = "timeout 120 xdotool search --sync --onlyvisible --name '^" + title +
                              "$' windowactivate --sync >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool Shown(const std::string& title) {
  const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Asks for the window in front until it is `want` (no event loop meanwhile).
bool NamedInFront(Window* want) {
  return volmira::testing::WaitUntil([want] { return Window::GetForegroundWindow() == want; },
                                     volmira::testing::kStateDeadlineMs, {}, 2);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "other") {
    Window other;
    if (!other.CreateTopLevel(nullptr, "front-other", Rect{900, 200, 1200, 400}, kWsPopup | kWsCaption)) return 2;
    other.ShowWindow(kSwShow);
    return app.exec();
  }
  Window a, b;
  if (!a.CreateTopLevel(nullptr, "front-a", Rect{100, 200, 400, 400}, kWsPopup | kWsCaption) ||
      !b.CreateTopLevel(nullptr, "front-b", Rect{500, 200, 800, 400}, kWsPopup | kWsCaption))
    return 2;
  a.ShowWindow(kSwShow);
  b.ShowWindow(kSwShow);
  pid_t other = 0;
  char self[] = "/proc/self/exe", word[] = "other";
  char* args[] = {self, word, nullptr};
  if (posix_spawn(&other, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 2;
  // All three on the screen, the event loop running meanwhile.
  if (!volmira::testing::WaitUntil([] { return Shown("front-a") && Shown("front-b") && Shown("front-other"); },
                                   volmira::testing::kStateDeadlineMs,
                                   [] { QApplication::processEvents(QEventLoop::AllEvents, 10); }, 0))
    return 2;
  struct Step {
    const char* title;
    Window* front;  // null: another program's
  } steps[] = {{"front-a", &a}, {"front-b", &b}, {"front-other", nullptr}, {"front-a", &a}, {"front-other", nullptr},
               {"front-b", &b}};
  int result = 0;
  for (const Step& s : steps) {
    if (!Activate(s.title)) {
      std::printf("the window manager did not activate %s\n", s.title);
      result = 2;
      break;
    }
    const bool named = NamedInFront(s.front);
    std::printf("%s in front: %s\n", s.title, named ? "named" : "NOT named");
    if (!named) result = 1;
  }
  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
  return result;
}
