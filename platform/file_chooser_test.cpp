/*
 * Checks that ChooseOpenFile takes its answer from a responder or from the environment without
 * showing a dialog, and that an empty answer means cancelled. Each test removes its own responder
 * or variable at the end, since both are process-wide.
 */
#include "platform/file_chooser.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {
const FileFilter kFilter{"QIM DATA", "*.raw;*.kdz;*.zvol;*.dcm"};
}

TEST(FileChooser, ResponderAnswersAndAnEmptyChoiceIsACancel) {
  std::string askedFolder, askedFilter;
  std::optional<std::string> answer = std::string("/data/a.raw");
  FileChooserResponder previous = SetFileChooserResponder(
      [&](const std::string&, const std::string& folder, const FileFilter& f) {
        askedFolder = folder;
        askedFilter = FileFilterText(f);
        return answer;
      });
  EXPECT_EQ(ChooseOpenFile(nullptr, "", "/data", kFilter), "/data/a.raw");
  EXPECT_EQ(askedFolder, "/data");
  EXPECT_EQ(askedFilter, "QIM DATA (*.raw *.kdz *.zvol *.dcm)");
  answer = std::string();
  EXPECT_FALSE(ChooseOpenFile(nullptr, "", "/data", kFilter));
  // No value at all must give the same result as the empty string above.
  answer.reset();
  EXPECT_FALSE(ChooseOpenFile(nullptr, "", "/data", kFilter));
  SetFileChooserResponder(previous);
}

TEST(FileChooser, TheEnvironmentAnswersStartedPrograms) {
  setenv("VOLMIRA_FILE_CHOICE", "/data/b.kdz", 1);
  EXPECT_EQ(ChooseOpenFile(nullptr, "", "/data", kFilter), "/data/b.kdz");
  // Set but empty still counts as an answer; only an unset variable leads to the real dialog.
  setenv("VOLMIRA_FILE_CHOICE", "", 1);
  EXPECT_FALSE(ChooseOpenFile(nullptr, "", "/data", kFilter));
  unsetenv("VOLMIRA_FILE_CHOICE");
}
