// Fixtures of the settings panels' tests: a settings file and a folder of the test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files_testing.h"
#include "platform/profile.h"

namespace volmira::testing {

// The parent folders are made first, because opening a stream does not create them.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsTree : public ::testing::Test {
 protected:
  // A derived fixture must call this before it uses root, which is empty until then.
  void SetUp() override {
    root = temp_.path();
    platform::SetApplicationProfile((root / "volmira.ini").string());
  }
  void TearDown() override {
    // The error code keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void WriteIni(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written before the
    // profile is set.
    std::ofstream(root / "volmira.ini", std::ios::binary) << text;
    platform::SetApplicationProfile((root / "volmira.ini").string());
  }
  platform::ScopedTempFolder temp_{"settings"};
  std::filesystem::path root;
};

}  // namespace volmira::testing
