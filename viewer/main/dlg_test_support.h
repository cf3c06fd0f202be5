// The start of every main-dialog test: a folder of its own that holds the program's files and
// the data, and the viewer's process-wide state as at a fresh start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "controls/process_values.h"
#include "platform/profile.h"
#include "tools/sample_data.h"
#include "viewer/main/viewer_state.h"

namespace volmira::dlg_testing {

// <temp>/<prefix><pid>_<test name>, emptied.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const auto root = std::filesystem::temp_directory_path() /
                    (prefix + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

inline void ResetViewerState(const std::filesystem::path& root) {
  ProgramFolder = DataFolder = root.string();
  ProgramName = "volmira";
  platform::SetApplicationProfile((root / "volmira.ini").string());
  TimerTick = 0;
  RedrawRequests = 0;
  BusyBits = 0;
  StopRequested = 0;
  LanguageJa = 0;
}

// The sample data set (without its kdz forms) under <root>/sample; the path of its volume.
inline std::string WriteSampleVolume(const std::filesystem::path& root) {
  sample_data::Options options;
  options.writeKdz = false;
  std::string error;
  EXPECT_TRUE(sample_data::WriteSampleData((root / "sample").string(), options, &error)) << error;
  return (root / "sample" / sample_data::AcquisitionReconFolder() / "volume_797.raw").string();
}

}  // namespace volmira::dlg_testing
