// Fixtures of the settings panels' tests: a settings file and a folder of the test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile.h"

namespace volmira::testing {

class SettingsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("volmira_settings_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    platform::SetApplicationProfile((root / "volmira.ini").string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void WriteIni(const std::string& text) {
    std::ofstream(root / "volmira.ini", std::ios::binary) << text;
    platform::SetApplicationProfile((root / "volmira.ini").string());
  }
  std::filesystem::path root;
};

}  // namespace volmira::testing
