// The segment colour view the tone mapping gets from the [Seg] keys.
#include "viewer/mask/segment_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "controls/profile_access.h"
#include "platform/files_testing.h"
#include "platform/profile.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;

class SegmentViewKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::path(temp_.path()) / "volmira.ini";
    platform::SetApplicationProfile(file_.string());
  }
  platform::ScopedTempFolder temp_{"segview"};
  fs::path file_;
};

TEST_F(SegmentViewKeys, OffUntilSwitchedOnThenLampsAndLevelsAsKept) {
  ToneSettings s;
  ApplySegmentView(s);
  EXPECT_FALSE(s.segmentView);

  SaveProfileInt("Seg", "Disp", 1);  // lamps not written yet: all eight on, levels 80 and 220
  ApplySegmentView(s);
  EXPECT_TRUE(s.segmentView);
  EXPECT_EQ(s.segmentLamps, 0xFF);
  EXPECT_EQ(s.segmentColorLevel, 80);
  EXPECT_EQ(s.segmentGrey, 220);

  for (int k = 0; k < 8; ++k) SaveProfileInt("Seg", "Unit" + std::to_string(k), k == 2 || k == 4);
  SaveProfileInt("Seg", "Saturation", 10);  // below the slider's 30
  SaveProfileInt("Seg", "WhLevel", 300);    // above its 255
  ApplySegmentView(s);
  EXPECT_EQ(s.segmentLamps, 0x14);
  EXPECT_EQ(s.segmentColorLevel, 30);
  EXPECT_EQ(s.segmentGrey, 255);

  SaveProfileInt("Seg", "Disp", 0);
  ApplySegmentView(s);
  EXPECT_FALSE(s.segmentView);
}

}  // namespace
}  // namespace volmira
