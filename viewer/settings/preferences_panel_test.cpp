/*
 * Runs a CPrf panel against a fake host and a temporary tree of plug-in folders, settings files
 * and stored keys. The plug-ins are small shell scripts that are really started and leave their
 * arguments in a file, so launching is tested end to end. Tests lay out the tree and the stored
 * keys first and call Make afterwards, because the panel reads both when it is made. Clicks mostly
 * go straight to OnWidgetNotify; the drawing test sends a real one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "controls/c_led_colors.h"
#include "controls/control_test_support.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "platform/device_context.h"
#include "platform/messages.h"
#include "tools/testing/wait_until.h"
#include "viewer/settings/c_prf.h"
#include "viewer/settings/settings_test_support.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;

// StartPlugIn is not overridden, so the base class starts a real process. What the panel would
// show or send is kept in the fields for the tests to read.
struct FakePreferencesHost : PreferencesHost {
  int GpuDeviceCount() override { return devices; }
  void ApplyGpuOption(bool on) override { gpuApplied = on; }
  void LanguageChanged() override { ++languageChanges; }
  std::string ViewerId() const override { return "15101112"; }
  std::string DataPath() const override { return "/data/scan.raw"; }
  std::string ProgramFolder() const override { return programFolder; }
  std::string DataFolder() const override { return dataFolder; }
  // `running` holds the one window title that counts as open, such as "<second>"; while it is
  // empty, no plug-in's title matches.
  bool FindTitledWindow(const std::string& title) override { return title == running; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void ShowMessage(const std::string& text) override { message = text; }
  // Really sleeps, because the panel may be waiting for a script in another process to write its
  // file.
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void SaveViewSettings() override { ++saves; }
  int devices = 0, languageChanges = 0, saves = 0;
  bool gpuApplied = true;
  std::string programFolder, dataFolder, running, clipboard, message;
};

constexpr int kLeftUp = 514;

class PreferencesPanelTest : public testing::SettingsTree {
 protected:
  void SetUp() override {
    testing::SettingsTree::SetUp();
    host.programFolder = (root / "program").string();
    host.dataFolder = (root / "data").string();
  }
  void TearDown() override {
    if (panel && panel->IsCreated()) panel->DestroyWindow();
    // The language is a global of the process, so a test that switches it would otherwise change
    // the captions in the next one.
    LanguageJa = 0;
    testing::SettingsTree::TearDown();
  }
  // A stub plug-in that records its arguments beside itself and, when `writesIni`, writes
  // its settings file as a first start does; the arguments' file appears whole once it is done.
  void AddPlugIn(const std::string& name, bool writesIni = false) {
    const fs::path folder = root / "program" / "plug-in" / name;
    fs::create_directories(folder);
    const fs::path ini = root / "data" / "plug-in" / name / (name + ".ini");
    const std::string args = (folder / "args").string();
    // "$#:$1" records the number of arguments and the first of them, so one argument "a|b" gives
    // "1:a|b". The text goes to a .part file that is renamed at the end, so a reader never meets
    // half of it.
    std::string script = "#!/bin/sh\nprintf '%s' \"$#:$1\" > '" + args + ".part'\n";
    if (writesIni)
      script += "mkdir -p '" + ini.parent_path().string() + "'\nprintf '[PlugIn]\\r\\nCaptionE=Fresh one\\r\\nCaptionC=5\\r\\n' > '" +
                ini.string() + "'\n";
    script += "mv '" + args + ".part' '" + args + "'\n";
    testing::WriteText(folder / name, script);
    // Discovery passes over a program that is not executable.
    chmod((folder / name).c_str(), 0755);
  }
  void WritePlugInIni(const std::string& name, const std::string& text, int ageSeconds) {
    const fs::path ini = root / "data" / "plug-in" / name / (name + ".ini");
    testing::WriteText(ini, text);
    // The list is sorted by this time, so tests set the order through the age: the smaller it is,
    // the nearer the front.
    fs::last_write_time(ini, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  std::string Args(const std::string& name) {
    const fs::path p = root / "program" / "plug-in" / name / "args";
    // The script runs in its own process, so its file may come some time after the click.
    EXPECT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(p); })) << "the plug-in did not start";
    return testing::ReadText(p);
  }
  void Make() {
    panel = std::make_unique<CPrf>(host, nullptr);
    ASSERT_TRUE(panel->Create());
  }
  FakePreferencesHost host;
  std::unique_ptr<CPrf> panel;
};

// Ages of 10, 20 and 30 seconds put p3, p5 and p6 in front; the other four have no settings file
// and take the year 2000. A file whose section or key is misspelt still gives its time, though not
// its caption.
TEST_F(PreferencesPanelTest, PlugInsArePagedByTheirSettingsTimeAndCaptionedFromThem) {
  for (const char* n : {"p1", "p2", "p3", "p4", "p5", "p6", "p7"}) AddPlugIn(n);
  // A folder without a program of its name is no plug-in, so the count stays 7.
  fs::create_directories(root / "program" / "plug-in" / "noprogram");
  WritePlugInIni("p3", "[PlugIn]\r\nCaptionE=Third\r\nCaptionJ=三\r\nCaptionC=6\r\n", 10);
  WritePlugInIni("p5", "[PlugIn] \r\nCaptionE=Blank section\r\n", 20);   // trailing blank: defaults
  WritePlugInIni("p6", "[PlugIn]\r\nCaptionE = spaced\r\n", 30);         // blanks round "=": defaults
  Make();
  ASSERT_EQ(panel->plugIns.size(), 7u);
  EXPECT_EQ(panel->plugIns[0].name, "p3");
  EXPECT_EQ(panel->plugIns[0].colorIndex, 6);
  EXPECT_EQ(panel->plugInButtons[0].caption, "Third");
  EXPECT_EQ(panel->plugIns[1].captionE, "p5");
  EXPECT_EQ(panel->plugIns[2].captionE, "p6");
  EXPECT_EQ(panel->plugIns[1].colorIndex, 8);
  EXPECT_TRUE(panel->nextPage.state);
  EXPECT_FALSE(panel->previousPage.state);

  // The next page starts at 5, which leaves entries 5 and 6 for the first two buttons.
  panel->OnWidgetNotify(4421, kLeftUp);
  EXPECT_EQ(panel->firstPlugIn, 5);
  EXPECT_TRUE(panel->plugInButtons[1].state);
  EXPECT_FALSE(panel->plugInButtons[2].state);
  EXPECT_TRUE(panel->previousPage.state);
  EXPECT_FALSE(panel->nextPage.state);
  panel->OnWidgetNotify(4420, kLeftUp);
  EXPECT_EQ(panel->firstPlugIn, 0);
}

// Seven plug-ins: "≫" shows the last two on the top buttons, and the three below are drawn off
// and blank, not with the captions of the first page, lit, that a click would not start.
TEST_F(PreferencesPanelTest, TheButtonsBeyondTheLastPlugInAreDrawnOff) {
  for (const char* n : {"p1", "p2", "p3", "p4", "p5", "p6", "p7"}) AddPlugIn(n);
  Make();
  panel->ShowWindow(platform::kSwShow);
  // Counts the pixels in the lit colour of scheme 8, the default that these plug-ins keep for want
  // of settings files. This looks at what was drawn, where `state` alone would not show a button
  // left unpainted.
  auto lit = [&](CLed& button) {
    platform::DeviceContext dc(&button);
    const platform::Rect r = button.GetClientRect();
    int n = 0;
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) n += dc.GetPixel(x, y) == LampScheme(8).on;
    return n;
  };
  // Every button must be lit at first, or finding some dark later would prove nothing.
  for (CLed& b : panel->plugInButtons) ASSERT_GT(lit(b), 0) << b.Id();
  const platform::Rect r = panel->nextPage.GetClientRect();
  // The click goes through the lamp's own window, and the pending messages are processed so that
  // the repaint is done before pixels are read.
  volmira::testing::Click(panel->nextPage, {r.Width() / 2, r.Height() / 2});
  platform::ProcessPendingMessages();
  ASSERT_EQ(panel->firstPlugIn, 5);
  for (int b = 0; b < 5; ++b) {
    CLed& button = panel->plugInButtons[size_t(b)];
    if (b < 2)
      EXPECT_GT(lit(button), 0) << b;
    else
      EXPECT_EQ(lit(button), 0) << b << ": drawn lit with the caption \"" << panel->plugIns[size_t(b)].name << "\"";
  }
}

// Discovery finds nothing, which is a normal case: the panel is still created, with no page to
// turn to.
TEST_F(PreferencesPanelTest, NoPlugInFolderLeavesEveryButtonDark) {
  Make();
  for (const CLed& b : panel->plugInButtons) EXPECT_EQ(b.state, 0);
  EXPECT_FALSE(panel->nextPage.state || panel->previousPage.state);
}

// The host's window titles decide between the two ways. With no "<first>" open the program is
// started; with "<second>" open the text goes to the clipboard instead.
TEST_F(PreferencesPanelTest, AButtonStartsItsPlugInOrAddressesTheRunningOne) {
  AddPlugIn("first");
  AddPlugIn("second");
  WritePlugInIni("first", "[PlugIn]\r\nCaptionE=First\r\n", 10);
  WritePlugInIni("second", "[PlugIn]\r\nCaptionE=Second\r\n", 20);
  Make();
  ASSERT_EQ(panel->plugIns[0].name, "first");
  panel->OnWidgetNotify(4410, kLeftUp);
  // The leading 1 shows that identity and path arrive as a single argument.
  EXPECT_EQ(Args("first"), "1:15101112|/data/scan.raw");
  EXPECT_EQ(host.saves, 1);

  host.running = "<second>";
  panel->OnWidgetNotify(4411, kLeftUp);
  EXPECT_EQ(host.clipboard, "@second|15101112|/data/scan.raw");
  // Its file is the older of the two, so it can lead only because the hand-over gave the entry a
  // new time.
  EXPECT_EQ(panel->plugIns[0].name, "second") << "the addressed plug-in comes first";
  // No arguments file means that no second copy was started.
  EXPECT_FALSE(fs::exists(root / "program" / "plug-in" / "second" / "args"));
}

// Before the start there is no settings file, so the caption is the folder's name. The script
// writes the file, and the new caption and colour must be there when the click handler returns,
// with no further event.
TEST_F(PreferencesPanelTest, AFirstStartWaitsForThePlugInsSettings) {
  AddPlugIn("fresh", true);
  Make();
  EXPECT_EQ(panel->plugInButtons[0].caption, "fresh");
  panel->OnWidgetNotify(4410, kLeftUp);
  EXPECT_EQ(panel->plugInButtons[0].caption, "Fresh one");
  EXPECT_EQ(panel->plugIns[0].colorIndex, 5);
}

// The stored choice of the GPU gives way when the host reports no device. Both lamps are disabled,
// a click on the GPU changes nothing, and saving replaces the stored 1 with 0.
TEST_F(PreferencesPanelTest, WithoutADeviceOnlyTheCpuIsThere) {
  SaveProfileInt("Prf", "UseGpu", 1);
  Make();
  EXPECT_EQ(panel->useGpu, 0);
  EXPECT_TRUE(panel->cpu.disabled && panel->gpu.disabled);
  EXPECT_EQ(panel->cpu.state, 1);
  panel->OnWidgetNotify(4021, kLeftUp);
  EXPECT_EQ(panel->gpu.state, 0);
  panel->SaveSettings();
  // The fallback is 1, so the 0 must have come from the file.
  EXPECT_EQ(LoadProfileInt("Prf", "UseGpu", 1), 0);
}

// The two lamps act as one switch: each click changes to the other renderer, whichever lamp it
// hits, so two clicks on the CPU lamp end at the GPU again.
TEST_F(PreferencesPanelTest, EitherGpuLampTogglesWhenADeviceIsThere) {
  host.devices = 1;
  Make();
  EXPECT_EQ(panel->gpu.state, 1);
  panel->OnWidgetNotify(4020, kLeftUp);  // CPU while the GPU is chosen
  EXPECT_EQ(panel->cpu.state, 1);
  EXPECT_FALSE(host.gpuApplied);
  panel->OnWidgetNotify(4020, kLeftUp);  // CPU again: back to the GPU
  EXPECT_EQ(panel->gpu.state, 1);
}

TEST_F(PreferencesPanelTest, TheLanguageSwitchIsWrittenAtOnceAndRecaptions) {
  Make();
  panel->OnWidgetNotify(4011, kLeftUp);
  EXPECT_EQ(LanguageJa, 1);
  // SaveSettings has not been called, so the key was written by the click itself.
  EXPECT_EQ(LoadProfileInt("Option", "LanguageJa", 0), 1);
  EXPECT_EQ(host.languageChanges, 1);
  // The panel's own captions change as well, besides the host being told to update the other
  // windows.
  EXPECT_EQ(panel->Lamp(4520)->caption, "対角");
}

TEST_F(PreferencesPanelTest, OutOfRangeSettingsAndTheTipModes) {
  WriteIni("[Prf]\r\nLoResoTime=7\r\n[Option]\r\nTrimMode=1\r\n");
  Make();
  // The stored 7 is not taken over; the panel uses 100 instead.
  EXPECT_EQ(panel->LoResoTimeMs(), 100);
  EXPECT_EQ(panel->trimLamps[1].state, 1);
  // The trimming lamps run from id 4520, so 4522 is mode 2.
  panel->OnWidgetNotify(4522, kLeftUp);
  EXPECT_EQ(LoadProfileInt("Option", "TrimMode", 0), 2) << "written through for the trimming frame";
  EXPECT_EQ(panel->ToolTipText(4321), "スムーズな反転を行います。▣ にするとさらにスムーズになります");
  // The panel began with the detailed tips; this lamp chooses mode 1, which gives the short text
  // at once and is stored without a save.
  panel->OnWidgetNotify(4114, kLeftUp);
  EXPECT_EQ(panel->ToolTipText(4321), "スムーズ反転");
  EXPECT_EQ(LoadProfileInt("Prf", "ToolTip", 0), 1);
}

}  // namespace
}  // namespace volmira
