/*
 * Checks that text settings become usable ConfigValues and that those values go back to the same
 * text. Each test fills a FakeConfig with keys, passes its Reader() and a Context() listing the
 * paths that exist to ReadConfigValues, and compares the result with literals. Malformed or
 * out-of-range text is expected to give defaults or clamped values rather than a failure. The
 * round trip feeds the output of FormatConfigValues into a second read, so a change to either
 * direction has to keep the other in step.
 */
#include "viewer/main/config.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace volmira;

namespace {

// [config] as a map; keys not in it take their defaults.
struct FakeConfig {
  std::map<std::string, std::string> keys;
  // Both lambdas hold this and look the key up at each call, so the FakeConfig must outlive its
  // reader, and a key changed later is seen by the next read. The integer form uses atoi, which
  // gives 0 for text that is no number; the default serves absent keys only.
  ConfigReader Reader() const {
    return {[this](const char* k, const std::string& d) {
              auto it = keys.find(k);
              return it == keys.end() ? d : it->second;
            },
            [this](const char* k, int d) {
              auto it = keys.find(k);
              return it == keys.end() ? d : std::atoi(it->second.c_str());
            }};
  }
};

// The set is captured by value, so the callback stays valid after the argument is gone. The
// program folder and the default path are both /prog.
DataPathContext Context(std::set<std::string> existing) {
  return {"/prog", "/prog", [existing](const std::string& p) { return existing.count(p) > 0; }};
}

}  // namespace

// Windows depend on the limits read with them: with LimColor giving 0 to 50 for pair 0, the
// default window 0 to 100 comes out as 0 to 50. Modes outside 1 to 5 go to the nearer end, 0 to 1
// and 9 to 5.
TEST(ReadConfigValues, ColorModeAndWindows) {
  struct Case {
    std::map<std::string, std::string> keys;
    int colorMode;
    double window[4];  // pairs 0 and 1
    double limit[2];   // pair 2
  } cases[] = {
      {{}, 1, {0.0, 100.0, 0.0, 100.0}, {-20.0, 40.0}},
      {{{"MipColorMode", "0"}}, 1, {0.0, 100.0, 0.0, 100.0}, {-20.0, 40.0}},
      {{{"MipColorMode", "9"}}, 5, {0.0, 100.0, 0.0, 100.0}, {-20.0, 40.0}},
      {{{"MipColorMode", "3"}}, 3, {0.0, 100.0, 0.0, 100.0}, {-20.0, 40.0}},
      // A window of no width is opened by 0.1 each way.
      {{{"BarColor", "5 5 0 100 -10 20 0 20 -50 50 50 100"}}, 1, {4.9, 5.1, 0, 100}, {-20, 40}},
      // Eleven values: the default windows.
      {{{"BarColor", "1 2 3 4 5 6 7 8 9 10 11"}}, 1, {0, 100, 0, 100}, {-20, 40}},
      // Windows are clamped into their limits.
      {{{"BarColor", "-5 200 10 20 -10 20 0 20 -50 50 50 100"}}, 1, {0, 100, 10, 20}, {-20, 40}},
      // Limits of another count than twelve: the default limits.
      {{{"LimColor", "0 50"}}, 1, {0, 100, 0, 100}, {-20, 40}},
      {{{"LimColor", "0 50 0 50 -5 5 0 1 0 1 0 1"}}, 1, {0, 50, 0, 50}, {-5, 5}},
  };
  for (const Case& c : cases) {
    FakeConfig config{c.keys};
    const ConfigValues v = ReadConfigValues(config.Reader(), Context({}));
    SCOPED_TRACE(c.keys.empty() ? "defaults" : c.keys.begin()->second);
    EXPECT_EQ(v.colorMode, c.colorMode);
    // A tolerance is needed because 5 - 0.1 and 5 + 0.1 have no exact binary form.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.colorWindows[i], c.window[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(v.colorLimits[4], c.limit[0]);
    EXPECT_DOUBLE_EQ(v.colorLimits[5], c.limit[1]);
  }
}

// The lamp is the mode halved with the remainder dropped: 3 / 2 = 1 and 5 / 2 = 2. The loop starts
// at 1, so entry 0 only keeps the array indexed by mode.
TEST(ReadConfigValues, ColorModeLightsItsLamp) {
  const int expected[] = {0, 0, 1, 1, 2, 2};  // modes 0 to 5; "Gray", "Depth", "Diff"
  for (int mode = 1; mode <= 5; ++mode) EXPECT_EQ(ColorModeLampIndex(mode), expected[mode]);
}

TEST(ReadConfigValues, RotBaseNeedsNineValues) {
  FakeConfig config{{{"RotBase", "0 1 0 -1 0 0 0 0 1"}}};
  ConfigValues v = ReadConfigValues(config.Reader(), Context({}));
  EXPECT_FLOAT_EQ(v.rotation[1], 1.0f);
  EXPECT_FLOAT_EQ(v.baseRotation[3], -1.0f);

  // Too few values, and numbers no rotation holds, keep the identity.
  for (const char* text : {"0 1 0 -1 0 0 0 0", "nan 1 0 -1 0 0 0 0 1", "1e30 0 0 0 1 0 0 0 1"}) {
    config.keys["RotBase"] = text;
    v = ReadConfigValues(config.Reader(), Context({}));
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(v.rotation[i], identity[i]) << text;
      EXPECT_EQ(v.baseRotation[i], identity[i]) << text;
    }
  }
}

TEST(ReadConfigValues, DataPath) {
  struct Case {
    const char* stored;  // nullptr: absent
    int abnormalEnd;
    const char* expected;
  } cases[] = {
      {"a.raw", 0, "/prog/a.raw"},  // relative to the program folder
      {"/data/F/volume_835.raw", 0, "/data/F/volume_835.raw"},
      {"/data/F/gone.raw", 0, ""},  // no longer there: no data at start
      {"/data/F/volume_835.raw", 1, "/data/F"},  // after a crash only the folder is kept
      {"sub/b.raw", 0, "/prog/sub/b.raw"},
      {nullptr, 0, "/prog"},  // the default
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    FakeConfig config;
    // A null leaves the key out, so the default path applies; an empty string is stored and must
    // stay empty, meaning no data set.
    if (c.stored) config.keys["DataPath"] = c.stored;
    if (c.abnormalEnd) config.keys["AbnormalEnd"] = std::to_string(c.abnormalEnd);
    const ConfigValues v = ReadConfigValues(
        config.Reader(),
        Context({"/prog", "/prog/a.raw", "/prog/sub/b.raw", "/data/F/volume_835.raw"}));
    EXPECT_EQ(v.dataPath, c.expected) << (c.stored ? c.stored : "(absent)");
  }
}

TEST(FormatConfigValues, RoundTrip) {
  FakeConfig config{{{"DataPath", "a.raw"},
                     {"MipColorMode", "4"},
                     {"DiffReverse", "1"},
                     {"TraceMode", "2"},
                     {"SlabMode", "1"},
                     {"BarColor", "0 100 0 100 -10 20 0 20 -50 50 50 100"},
                     {"RotBase", "0 1 0 -1 0 0 0 0 1"}}};
  const ConfigValues v =
      ReadConfigValues(config.Reader(), Context({"/prog/a.raw", "/prog/sub/b.raw"}));
  const auto written = FormatConfigValues(v, "/prog");
  // Comparing vectors checks the order of the keys as well as their text. Windows are written with
  // two decimals, the rotation with three.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DataPath", "a.raw"},
      {"GrayReverse", "0"},
      {"DiffReverse", "1"},
      {"DepthReverse", "0"},
      {"MipColorMode", "4"},
      {"TraceMode", "2"},
      {"SlabMode", "1"},
      {"BarColor", "0.00 100.00 0.00 100.00 -10.00 20.00 0.00 20.00 -50.00 50.00 50.00 100.00"},
      {"RotBase", "0.000 1.000 0.000 -1.000 0.000 0.000 0.000 0.000 1.000"},
  };
  EXPECT_EQ(written, expected);

  // Written back and read again, the values are the same.
  FakeConfig again;
  for (const auto& [k, val] : written) again.keys[k] = val;
  const ConfigValues w =
      ReadConfigValues(again.Reader(), Context({"/prog/a.raw", "/prog/sub/b.raw"}));
  EXPECT_EQ(w.dataPath, "/prog/a.raw");
  // The second read is compared in its written form, so differences smaller than the printed
  // decimals would not show here.
  EXPECT_EQ(FormatConfigValues(w, "/prog"), written);
}

// /program/a.raw begins with the characters /prog but lies in another folder, so a bare prefix
// comparison would wrongly shorten it.
TEST(FormatConfigValues, DataPathRelativeOnlyDirectlyInProgramFolder) {
  EXPECT_EQ(DataPathForSettings("/prog/a.raw", "/prog"), "a.raw");
  EXPECT_EQ(DataPathForSettings("/prog/sub/b.raw", "/prog"), "/prog/sub/b.raw");
  EXPECT_EQ(DataPathForSettings("/program/a.raw", "/prog"), "/program/a.raw");
  EXPECT_EQ(DataPathForSettings("", "/prog"), "");
}
