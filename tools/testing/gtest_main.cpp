// Test entry for every module: a QApplication exists for the whole run, so tests of windows,
// timers and the message queue work on Qt's offscreen platform as well as under Xvfb.
#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // files keep "." in numbers
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
