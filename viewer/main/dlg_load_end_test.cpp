// What the main dialog shows and does at the edges of a load: a press on × or on the data
// browser's STOP that the load takes once its voxels are read, and the information panel
// between the previous data set and the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "controls/message_pump.h"
#include "viewer/browser/c_filer.h"
#include "viewer/main/dlg_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace volmira;
using volmira::dlg_testing::SampleDialogTest;

// A lamp clicked as the pointer clicks it: its press and release wait in the queue for the
// next pump that takes input.
void PostClick(platform::Window& lamp) {
  const platform::Rect r = lamp.GetClientRect();
  const platform::LParam at = platform::MakeLParam(r.Width() / 2, r.Height() / 2);
  lamp.PostMessage(platform::kWmLButtonDown, 1, at);
  lamp.PostMessage(platform::kWmLButtonUp, 0, at);
}

struct LateStop {
  const char* name;
  bool closeLamp;  // × of the main window, else the data browser's STOP
  bool japanese;
};

void PrintTo(const LateStop& c, std::ostream* os) { *os << c.name; }

class LateStopTest : public SampleDialogTest, public ::testing::WithParamInterface<LateStop> {};

// The partner is cut short, so that the load says so once the primary's voxels are read;
// while that message is up the user clicks. The click reaches the load, which has nothing
// left to stop: it says so, the data set is open whole, the viewer stays, and no stop is left
// for the next long run. A second click at once behind the answer to that still falls into
// the load's last steps: it neither closes the viewer nor stops the next run.
TEST_P(LateStopTest, APressAfterTheReadingIsAnswered) {
  const LateStop c = GetParam();
  CDlg dlg;
  Open(dlg);
  const std::string partner = Base().substr(0, Base().size() - 3) + "756.raw";
  ASSERT_TRUE(fs::exists(partner));
  fs::resize_file(partner, fs::file_size(partner) / 2);
  LanguageJa = c.japanese ? 1 : 0;
  messages.clear();
  platform::Window& lamp = c.closeLamp ? *dlg.Lamp(1003) : static_cast<platform::Window&>(dlg.browser.filer().stopLamp);
  const std::string told = c.japanese ? "中止の指示を受けた時には読み込みが終わっていた" : "had been read when the stop came";
  bool clicked = false;
  bool clickedAgain = false;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    if (!clicked && (dlg.loader.busyBits & ::kBusyLoading)) {
      clicked = true;
      PostClick(lamp);
    } else if (!clickedAgain && text.find(told) != std::string::npos) {
      clickedAgain = true;
      PostClick(lamp);
    }
    return platform::kIdOk;
  });
  dlg.OpenDataPath(volume);
  platform::ProcessPendingMessages();  // whatever the load left queued
  ASSERT_TRUE(clicked) << "the load said nothing about its partner";
  EXPECT_TRUE(clickedAgain);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_NE(messages.back().find(told), std::string::npos) << messages.back();
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(StopRequested, 0);
  EXPECT_EQ(dlg.loader.busyBits & ::kBusyLoading, 0u);
  EXPECT_EQ(platform::GetPrivateProfileString("config", "AbnormalEnd", "(none)", (root / "volmira.ini").string()), "1")
      << "the viewer closed";
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Presses, LateStopTest,
                         ::testing::Values(LateStop{"CloseLamp_ja", true, true}, LateStop{"CloseLamp_en", true, false},
                                           LateStop{"BrowserStop_ja", false, true},
                                           LateStop{"BrowserStop_en", false, false}),
                         [](const ::testing::TestParamInfo<LateStop>& info) { return std::string(info.param.name); });

// Every state of the information panel that a pump of the load lets the screen show.
std::vector<std::vector<std::string>> g_seen;
CDlg* g_watched = nullptr;
uint64_t WatchingClock() {
  if (g_watched) {
    std::vector<std::string> lines = g_watched->infoTexts["Location"];
    for (const char* key : {"DataInfo", "QimInfo"})
      for (const std::string& line : g_watched->infoTexts[key]) lines.push_back(line);
    if (g_seen.empty() || g_seen.back() != lines) g_seen.push_back(lines);
  }
  return platform::MonotonicMilliseconds();
}

class InformationDuringALoadTest : public SampleDialogTest, public ::testing::WithParamInterface<bool> {};

// A tiny data set, then a larger one with other study texts: from the open on, the panel
// shows the new set's lines or none, never the previous one's pivot, size or study.
TEST_P(InformationDuringALoadTest, ShowsTheNewDataSetOrNothing) {
  const bool japanese = GetParam();
  sample_data::Options o;
  o.writeKdz = false;
  o.writeAcquisition = false;
  o.width = o.height = o.depth = 4;
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData((root / "tiny").string(), o, &error)) << error;
  o.width = 192, o.height = 160, o.depth = 128;
  ASSERT_TRUE(sample_data::WriteSampleData((root / "next").string(), o, &error)) << error;
  const std::string tiny = (root / "tiny" / "scan_797.raw").string();
  const std::string next = (root / "next" / "scan_797.raw").string();
  ASSERT_TRUE(fs::exists(tiny) && fs::exists(next));
  LanguageJa = japanese ? 1 : 0;
  CDlg dlg;
  Open(dlg);
  dlg.OpenDataPath(tiny);
  dlg.loader.data.description[0] = "tiny study";  // its study line, which the next set has not
  dlg.SetInfoText("DataInfo", "");
  dlg.SetInfoText("Location", "");
  const std::string oldPivot = dlg.infoTexts["Location"][0];
  ASSERT_NE(oldPivot.find("(2, 2, 2)"), std::string::npos) << oldPivot;
  g_seen.clear();
  g_watched = &dlg;
  const PumpClock before = SetPumpClock(&WatchingClock);
  dlg.OpenDataPath(next);
  SetPumpClock(before);
  g_watched = nullptr;
  ASSERT_EQ(dlg.loader.data.width, 192u);
  ASSERT_FALSE(g_seen.empty()) << "the load never pumped";
  const std::string oldSize = japanese ? "画素数 : 4  4  4" : "Size : 4  4  4";
  for (const std::vector<std::string>& lines : g_seen)
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("(2, 2, 2)"), std::string::npos) << line;
      EXPECT_EQ(line.find(oldSize), std::string::npos) << line;
      EXPECT_EQ(line.find("tiny"), std::string::npos) << line;
    }
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, InformationDuringALoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "ja" : "en"); });

}  // namespace
