// tomsel's dialog driven as a user drives it: the folder lamp, Read, the browse and crop
// lamps, the output name and Output; a JPEG-lossless series made by dcmtk's dcmcjpeg is
// decoded by the real dcmdjpeg; a refused slice, a hung tool and a missing tool are told.
#include "plugins/tomsel/tomsel_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "controls/clipboard_text.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "platform/folder_chooser.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "viewer/data/formats_test_support.h"

namespace volmira::tomsel {
namespace {

namespace fs = std::filesystem;

struct TomselUnderTest : CDlg {
  void Notify(platform::Window& control, platform::LParam code = kNotifyRelease) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control), code);
  }
  void Tick() { SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0); }
  void At(int index) {
    slider.intValue = index;
    Notify(slider, kNotifyRelease);
  }
};

// The samples of a fixture slice.
std::vector<int16_t> FixturePixels(int n, int seed, double location) {
  const auto bytes = CtSlice(n, seed, location);
  std::vector<int16_t> v(size_t(n) * size_t(n));
  std::memcpy(v.data(), bytes.data() + bytes.size() - v.size() * 2, v.size() * 2);
  return v;
}

// Output plane z (Y and Z not exchanged) of slices start..end, by the four-slice smoothing
// and the CT offset, from the slices' own samples.
std::vector<uint16_t> ExpectedPlane(const std::vector<std::vector<int16_t>>& s, int start, int end,
                                    int slices, int z) {
  const int g = slices == 1 ? start : int(double(z) * (end - start) / double(slices - 1) + start);
  const auto& a = s[size_t(std::max(g - 1, start))];
  const auto& b = s[size_t(g)];
  const auto& c = s[size_t(std::min(g + 1, end))];
  const auto& e = s[size_t(std::min(g + 2, end))];
  std::vector<uint16_t> out(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    const int v = int16_t(0.3 * b[i] + 0.2 * a[i] + 0.3 * c[i] + 0.2 * e[i]) + 1000;
    out[i] = uint16_t(std::max(v, 0));
  }
  return out;
}

std::vector<uint16_t> RawPlane(const std::string& path, size_t plane, size_t z) {
  const auto bytes = ReadBytes(path);
  std::vector<uint16_t> v(plane);
  if (bytes.size() >= (z + 1) * plane * 2) std::memcpy(v.data(), bytes.data() + z * plane * 2, plane * 2);
  return v;
}

uint64_t ClockAhead() {
  static uint64_t now = 0;
  return now += 25;  // every pump finds its 20 ms passed
}

class TomselDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = store_.folder() + "/viewer/plug-in/tomsel";
    fs::create_directories(program_);
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program_, "tomsel", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    series_ = store_.folder() + "/series";
    out_ = store_.folder() + "/out";
    fs::create_directories(series_);
    fs::create_directories(out_);
    WriteBytes(out_ + "/scan.raw", std::vector<uint8_t>(8, 0));
    plugin::CommandLine = "12345678|" + out_ + "/scan.raw";
    plugin::TimerTicks = 0;
    chooser_ = platform::SetFolderChooserResponder([this](const platform::FolderChoice&) {
      return std::optional<std::string>(choice_);
    });
    boxes_ = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages_.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetFolderChooserResponder(chooser_);
    platform::SetMessageBoxResponder(boxes_);
    plugin::CommandLine.clear();
    plugin::TimerTicks = 0;
    plugin::StopFlag = 0;
    unsetenv("LANG");
  }
  // The folder lamp with the series folder chosen, then Read.
  void Read(TomselUnderTest& d) {
    choice_ = series_;
    d.Notify(d.folderLamp);
    ASSERT_EQ(d.readLamp.state, 1);
    d.Notify(d.readLamp);
  }
  void Output(TomselUnderTest& d, const std::string& name) {
    d.nameEdit.SetWindowText(name);
    d.Notify(d.nameEdit, kNotifyTextChange);
    ASSERT_EQ(d.outputLamp.state, 1) << d.rawDirLabel.caption << "|" << d.nameEdit.GetWindowText();
    d.Notify(d.outputLamp);
  }
  // A caption that shows the end of `folder` after an ellipsis, on the label's own line.
  static void ExpectEndOf(const CSta& label, const std::string& folder) {
    const std::string ellipsis = "\u2026";
    ASSERT_EQ(label.caption.rfind(ellipsis + "/", 0), 0u) << label.caption;
    const std::string end = label.caption.substr(ellipsis.size());
    EXPECT_EQ(folder.substr(folder.size() - end.size()), end);
    EXPECT_TRUE(plugin::FitsOnLine(label, label.caption)) << label.caption;
  }
  platform::ScopedSessionStore store_;
  std::string program_, series_, out_, choice_;
  std::vector<std::string> messages_;
  platform::FolderChooserResponder chooser_;
  platform::MessageBoxResponder boxes_;
};

TEST_F(TomselDialog, ReadsBrowsesCropsAndWritesAPlainSeries) {
  // 101 slices 1.25 mm apart with 0.5 mm pixels, named so that the plain order would differ.
  for (int k = 1; k <= 101; ++k) WriteBytes(series_ + "/IM" + std::to_string(k), CtSlice(96, k, 1.25 * k));
  WriteBytes(series_ + "/notes.txt", std::vector<uint8_t>(100, 'x'));
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  LanguageJa = 0;
  d.Tick();
  EXPECT_EQ(d.readLamp.state, 0);  // no data folder yet
  Read(d);
  ASSERT_EQ(d.series.size(), 101u);
  EXPECT_EQ(d.series[1].name, "IM2");
  EXPECT_EQ(d.series[9].name, "IM10");
  EXPECT_EQ(d.readLamp.caption, "Read");
  EXPECT_EQ(d.slider.intValue, 50);
  EXPECT_EQ(d.cropStart.caption, "1");
  EXPECT_EQ(d.cropEnd.caption, "101");
  EXPECT_EQ(d.outSizeLabel.caption, "96 × 251 × 96");  // Exchange YZ is on by default
  EXPECT_EQ(d.fileLabel.caption, "IM51");
  EXPECT_EQ(d.pitchLabel.caption, "0.500 × 0.500");
  EXPECT_EQ(d.spacingLabel.caption, "1.250 mm");
  EXPECT_EQ(d.outputLamp.state, 0);  // no name yet
  EXPECT_TRUE(messages_.empty());

  d.Notify(d.exchangeLamp);
  EXPECT_EQ(d.outSizeLabel.caption, "96 × 96 × 251");

  d.At(5);
  d.Notify(d.back10);
  EXPECT_EQ(d.slider.intValue, 0);
  EXPECT_EQ(d.back1.state, 0);
  d.At(95);
  d.Notify(d.forward10);
  EXPECT_EQ(d.slider.intValue, 100);
  EXPECT_EQ(d.forward1.state, 0);

  // The start only moves below the end, the end only above the start.
  d.At(99);
  d.Notify(d.cropEnd);
  EXPECT_EQ(d.cropEnd.caption, "100");
  d.Notify(d.cropStart);
  EXPECT_EQ(d.cropStart.caption, "1");
  d.At(9);
  d.Notify(d.cropStart);
  EXPECT_EQ(d.cropStart.caption, "10");
  EXPECT_EQ(d.outSizeLabel.caption, "96 × 96 × 226");  // 90 x 1.25 / 0.5 + 1

  platform::PublishTopLevelWindow(0xFFFF0026u, "volmira");  // a viewer to tell
  SetClipboardText("");
  Output(d, "ct");
  EXPECT_EQ(d.outputLamp.caption, "Output");
  // The output lies in the folder of the viewer's data: its data list is refreshed.
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|update filer");
  std::vector<std::vector<int16_t>> pixels;
  for (int k = 1; k <= 101; ++k) pixels.push_back(FixturePixels(96, k, 1.25 * k));
  EXPECT_EQ(fs::file_size(out_ + "/ct.raw"), 96u * 96u * 226u * 2u);
  for (int z : {0, 1, 113, 225}) EXPECT_EQ(RawPlane(out_ + "/ct.raw", 96 * 96, z), ExpectedPlane(pixels, 9, 99, 226, z)) << z;
  const auto mhd = ReadBytes(out_ + "/ct.mhd");
  EXPECT_NE(std::string(mhd.begin(), mhd.end()).find("DimSize = 96 96 226\r\n"), std::string::npos);

  // An existing raw file is replaced only after OK; a name with a folder is refused.
  const auto before = fs::last_write_time(out_ + "/ct.raw");
  platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return platform::kIdCancel; });
  d.Notify(d.outputLamp);
  EXPECT_EQ(fs::last_write_time(out_ + "/ct.raw"), before);
  d.nameEdit.SetWindowText("../ct");
  d.Notify(d.outputLamp);
  EXPECT_FALSE(fs::exists(store_.folder() + "/ct.raw"));
  // A folder that differs from the data's only in case is another folder.
  fs::create_directories(store_.folder() + "/Out");
  d.rawDir = store_.folder() + "/Out";
  SetClipboardText("");
  platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  Output(d, "other");
  EXPECT_TRUE(fs::exists(store_.folder() + "/Out/other.raw"));
  EXPECT_EQ(GetClipboardText(), "");

  d.SendMessage(platform::kWmClose, 0, 0);
  EXPECT_EQ(platform::GetProfileString("config", "DataDir", ""), series_);
  EXPECT_EQ(platform::GetProfileString("config", "RawDir", ""), store_.folder() + "/Out");
  EXPECT_EQ(platform::GetProfileString("config", "RawName", ""), "other");
  EXPECT_EQ(platform::GetProfileString("config", "ExchangeYZ", ""), "0");
  EXPECT_EQ(platform::GetProfileString("config", "CTOffset", ""), "1");
}

// Folders too long for their lines, chosen with the folder lamps, show their ends; the folders
// themselves are read, written to and kept.
// An English user reads the subtitle and the folder picker in English (the subtitle as the
// program has always worded it).
TEST_F(TomselDialog, TheSubtitleAndThePickerSpeakTheUsersLanguage) {
  volmira::SaveProfileInt("config", "Language", 0);
  platform::FolderChoice seen;
  platform::SetFolderChooserResponder([&](const platform::FolderChoice& c) {
    seen = c;
    return std::optional<std::string>(series_);
  });
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  ASSERT_EQ(LanguageJa, 0);
  EXPECT_EQ(d.subtitle.caption, "Conver slice-wise (X-CT) DICOM data to RAW value data.");
  d.Notify(d.folderLamp);
  EXPECT_EQ(seen.title, "Select Folder");
  EXPECT_EQ(seen.prompt, "Select a folder.");
  d.DestroyWindow();
}

TEST_F(TomselDialog, FoldersTooLongForTheirLinesKeepTheirEnds) {
  std::string deep = store_.folder();
  for (int i = 1; i <= 6; ++i) deep += "/measurement_folder_0" + std::to_string(i);
  const std::string series = deep + "/series", out = deep + "/out";
  fs::create_directories(series);
  fs::create_directories(out);
  for (int i = 0; i < 3; ++i) WriteBytes(series + "/IM" + std::to_string(i + 1), CtSlice(96, i, 10.0 - 1.25 * i, true));
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  d.Tick();
  choice_ = series;
  d.Notify(d.folderLamp);
  ExpectEndOf(d.folderLabel, series);
  choice_ = out;
  d.Notify(d.rawDirLamp);
  ExpectEndOf(d.rawDirLabel, out);
  ASSERT_EQ(d.readLamp.state, 1);
  d.Notify(d.readLamp);
  ASSERT_EQ(d.series.size(), 3u);
  Output(d, "ct");
  EXPECT_TRUE(fs::exists(out + "/ct.raw"));
  d.SendMessage(platform::kWmClose, 0, 0);
  EXPECT_EQ(platform::GetProfileString("config", "DataDir", ""), series);
  EXPECT_EQ(platform::GetProfileString("config", "RawDir", ""), out);

  // The next start shows them the same way.
  plugin::TimerTicks = 0;
  TomselUnderTest again;
  ASSERT_TRUE(again.Create());
  ExpectEndOf(again.folderLabel, series);
  ExpectEndOf(again.rawDirLabel, out);
  again.DestroyWindow();
}

TEST_F(TomselDialog, CloseWhileReadingStopsTheScanAndKeepsTheProgram) {
  for (int k = 1; k <= 100; ++k) WriteBytes(series_ + "/IM" + std::to_string(k), CtSlice(96, k, 1.25 * k));
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  LanguageJa = 0;
  const PumpClock clock = SetPumpClock(ClockAhead);
  // The user's click on × waits in the queue; the scan's pump delivers it.
  d.closeLamp.PostMessage(platform::kWmLButtonDown, 0, platform::MakeLParam(3, 3));
  d.closeLamp.PostMessage(platform::kWmLButtonUp, 0, platform::MakeLParam(3, 3));
  Read(d);
  SetPumpClock(clock);
  ASSERT_GT(d.series.size(), 0u);
  EXPECT_LT(d.series.size(), 100u);
  EXPECT_EQ(d.slider.intValue, int(d.series.size()) - 1);
  EXPECT_EQ(plugin::StopFlag, 0);
  EXPECT_TRUE(d.IsCreated());
  EXPECT_EQ(d.readLamp.caption, "Read");
  d.Notify(d.closeLamp);  // now it closes
  EXPECT_FALSE(platform::GetProfileString("config", "DataDir", "").empty());
}

class TomselJpeg : public TomselDialog {
 protected:
  void SetUp() override {
    TomselDialog::SetUp();
    encoder_ = platform::FindProgram("dcmcjpeg");
    if (encoder_.empty() || platform::FindProgram("dcmdjpeg").empty())
      GTEST_SKIP() << "dcmtk is not installed (tools/install-deps.sh)";
    fs::create_directories(store_.folder() + "/plain");
    for (int k = 1; k <= 5; ++k) {
      const std::string plain = store_.folder() + "/plain/IM" + std::to_string(k);
      WriteBytes(plain, CtSlice(128, k, 2.5 * k, true));
      auto pid = platform::StartProcess({encoder_, "-q", plain, series_ + "/IM" + std::to_string(k)});
      ASSERT_TRUE(pid);
      ASSERT_EQ(platform::WaitProcess(*pid), 0);
      pixels_.push_back(FixturePixels(128, k, 2.5 * k));
    }
  }
  std::string encoder_;
  std::vector<std::vector<int16_t>> pixels_;
};

TEST_F(TomselJpeg, DecodesTheSeriesAndTellsARefusedSlice) {
  // A slice that claims JPEG 2000, which dcmdjpeg refuses.
  WriteBytes(series_ + "/IM6", CtSlice(128, 6, 15.0, true, "1.2.840.10008.1.2.4.90"));
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  LanguageJa = 0;
  Read(d);
  ASSERT_EQ(d.series.size(), 5u);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(d.series[k].pixels, pixels_[k]) << k;
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("These slices could not be read:\nIM6: dcmdjpeg failed (exit status 1): ", 0), 0u)
      << messages_[0];
  // ...with the tool's own word on why after its status.
  EXPECT_GT(messages_[0].size(), std::string("These slices could not be read:\nIM6: dcmdjpeg failed (exit status 1): ").size() + 4)
      << messages_[0];

  // 2.5 mm slices of 0.5 mm pixels: 4 x 5 + 1 = 21 planes, slices on the second axis.
  Output(d, "jpeg");
  const size_t plane = 128 * 128;
  const auto raw = ReadBytes(out_ + "/jpeg.raw");
  ASSERT_EQ(raw.size(), plane * 21 * 2);
  std::vector<uint16_t> voxels(raw.size() / 2);
  std::memcpy(voxels.data(), raw.data(), raw.size());
  for (int z : {0, 7, 20}) {
    const auto expected = ExpectedPlane(pixels_, 0, 4, 21, z);
    for (size_t y = 0; y < 128; y += 31)
      for (size_t x = 0; x < 128; ++x)
        ASSERT_EQ(voxels[(y * 21 + size_t(z)) * 128 + x], expected[y * 128 + x]) << z << " " << y << " " << x;
  }
}

TEST_F(TomselJpeg, AHungToolIsEndedAndAMissingToolIsNamed) {
  // A dcmdjpeg beside the program comes before the one on PATH.
  const std::string hang = program_ + "/dcmdjpeg";
  WriteText(hang, "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(hang, fs::perms::owner_all);
  TomselUnderTest d;
  ASSERT_TRUE(d.Create());
  LanguageJa = 0;
  d.toolTimeoutMs = 300;
  Read(d);
  EXPECT_TRUE(d.series.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("IM1: dcmdjpeg did not end within 300 ms"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("IM5: "), std::string::npos);

  // No tool at all: the scan ends at the first compressed slice and names the tool.
  fs::remove(hang);
  const std::string path = getenv("PATH");
  setenv("PATH", (store_.folder() + "/none").c_str(), 1);
  messages_.clear();
  d.Notify(d.readLamp);
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(d.series.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "圧縮データの読み込みには以下のファイルが必要です.\ndcmdjpeg\n");
  EXPECT_EQ(d.cropStart.state, 0);
}

}  // namespace
}  // namespace volmira::tomsel
