// Test entry for every module: a QApplication exists for the whole run, so tests of windows,
// timers and the message queue work on Qt's offscreen platform as well as under Xvfb.
// Each test process gets a session store of its own, so that tests running side by side
// never read each other's clipboard texts or windows (nor the user's), and a runtime folder of
// its own inside it, for Qt's and for a store named after it once a test lets its own go.
// The folder goes when the process ends, after the windows that write into it on their way.
#include <sys/stat.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string session;

void RemoveSession() {
  std::error_code ec;
  if (!session.empty()) std::filesystem::remove_all(session, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (const char* given = std::getenv("VOLMIRA_SESSION_DIR"); !given || !*given) {
    std::string pattern = (std::filesystem::temp_directory_path() / "volmira-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      session = pattern;
      // Registered before any static of a test exists: it runs after their destructors.
      std::atexit(RemoveSession);
      setenv("VOLMIRA_SESSION_DIR", session.c_str(), 1);
      // Also in place of the user's own: a test that lets its store go must not reach the
      // user's session through it.
      const std::string runtime = session + "/runtime";
      if (mkdir(runtime.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  // The plain offscreen platform has an 800 x 600 screen, smaller than the viewer's windows
  // are made for, which fit themselves into the screen's work area: a desktop's screen here.
  if (std::string(std::getenv("QT_QPA_PLATFORM")) == "offscreen" && !session.empty()) {
    const std::string config = session + "/screen.json";
    std::ofstream(config) << "{\"screens\":[{\"name\":\"screen\",\"x\":0,\"y\":0,\"width\":1920,"
                             "\"height\":1200,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}\n";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // files keep "." in numbers
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
