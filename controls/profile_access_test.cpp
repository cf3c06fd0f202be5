/*
 * Runs the text, integer and double functions against a real settings file in a temporary folder.
 * SetUp points the process-wide application profile at app.ini in that folder and TearDown puts
 * the earlier one back. The tests write through one layer and look through the other: saves are
 * read back raw with Stored, and raw values written by the platform call are read with the typed
 * loaders.
 */
#include "controls/profile_access.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/files_testing.h"

#include "platform/profile.h"

namespace fs = std::filesystem;

namespace volmira {
namespace {

class ProfileAccess : public ::testing::Test {
 protected:
  // Declared before root_, which is initialised from its path; members are built in the order of
  // declaration.
  platform::ScopedTempFolder temp_{"profile-access"};
  const std::string root_ = temp_.path();
  void SetUp() override {
    previous_ = platform::ApplicationProfile();
    platform::SetApplicationProfile(root_ + "/app.ini");
  }
  // The profile is shared by the whole process, so it is put back before temp_ goes away with the
  // fixture.
  void TearDown() override {
    platform::SetApplicationProfile(previous_);
  }
  // The default "<missing>" tells a key that was never written from one stored empty.
  std::string Stored(const std::string& key) {
    return platform::GetProfileString("S", key, "<missing>");
  }
  std::string previous_;
};

TEST_F(ProfileAccess, PathsRelativeToABaseFolder) {
  struct Save {
    const char* value;
    const char* stored;
  } saves[] = {
      {"/data/x/y.raw", "x/y.raw"},
      {"/database/y.raw", "/database/y.raw"},  // not inside /data
      {"/data/", "/data/"},                    // base plus one character
      {"/data/a", "a"},
      {"/other/z", "/other/z"},
  };
  // Each case overwrites the same key, so Stored shows the form of the last save only.
  for (const Save& s : saves) {
    SaveProfileText("S", "k", s.value, "/data");
    EXPECT_EQ(Stored("k"), s.stored) << s.value;
  }
  struct Load {
    const char* stored;
    const char* result;
  } loads[] = {
      {"x/y.raw", "/data/x/y.raw"},
      {"/srv/a", "/srv/a"},  // absolute
      {"abc", "abc"},        // 3 characters or fewer stay as read
      {"abcd", "/data/abcd"},
  };
  for (const Load& l : loads) {
    // Written raw, so that the loader alone decides whether the base folder is joined on.
    platform::WriteProfileString("S", "k", l.stored);
    EXPECT_EQ(LoadProfileText("S", "k", "", "/data"), l.result) << l.stored;
  }
  EXPECT_EQ(LoadProfileText("S", "missing", "rel/dflt", "/data"), "/data/rel/dflt");
  EXPECT_EQ(LoadProfileText("S", "missing", "rel/dflt"), "rel/dflt");
  EXPECT_EQ(LoadProfileText("", "", "d", "/data"), "d");
}

TEST_F(ProfileAccess, NumbersAndTheirDefaults) {
  platform::WriteProfileString("S", "empty", "");
  platform::WriteProfileString("S", "mixed", "12abc");
  platform::WriteProfileString("S", "neg", " -7");
  platform::WriteProfileString("S", "word", "abc");
  platform::WriteProfileString("S", "real", "2.5e1x");
  struct Case {
    const char* key;
    int asInt;
    double asDouble;
  } cases[] = {
      {"empty", 0, 0.0}, {"mixed", 12, 12.0}, {"neg", -7, -7.0},
      {"word", 0, 0.0},  {"real", 2, 25.0},   {"missing", 42, 0.123457},
  };
  // An integer stops at the first character that cannot belong to it: "2.5e1x" gives 2, while the
  // double reader takes the exponent too and gives 25. Only the absent key reaches the defaults,
  // and 0.1234567 comes back as 0.123457 after its passage through "%g".
  for (const Case& c : cases) {
    EXPECT_EQ(LoadProfileInt("S", c.key, 42), c.asInt) << c.key;
    EXPECT_DOUBLE_EQ(LoadProfileDouble("S", c.key, 0.1234567), c.asDouble) << c.key;
  }
  SaveProfileDouble("S", "d", 0.5);
  EXPECT_EQ(Stored("d"), "0.500000");
  // Six decimals are kept, so the 0.0000004 is lost on saving.
  SaveProfileDouble("S", "d", -1234.0000004);
  EXPECT_EQ(Stored("d"), "-1234.000000");
  SaveProfileInt("S", "i", -3);
  EXPECT_EQ(Stored("i"), "-3");
  EXPECT_EQ(FormatProfileDefault(1e-7), "1e-07");
  EXPECT_EQ(FormatProfileDefault(100000.0), "100000");
  EXPECT_EQ(FormatProfileDefault(1234567.0), "1.23457e+06");
}

TEST_F(ProfileAccess, EmptySectionOrKeySkipsTheWrite) {
  SaveProfileInt("", "k", 1);
  SaveProfileInt("S", "", 1);
  SaveProfileText("", "k", "v");
  SaveProfileDouble("S", "", 1.0);
  // The temporary folder starts without the file, so its absence shows that none of the four saves
  // reached it.
  EXPECT_FALSE(fs::exists(root_ + "/app.ini"));
  EXPECT_EQ(LoadProfileInt("", "", 9), 9);
  EXPECT_EQ(LoadProfileDouble("", "", 9.5), 9.5);
}

}  // namespace
}  // namespace volmira
