// sorvel's dialog on the offscreen platform: the load on the first tick, Extract, Thinning
// with its map, the point file, the CSV, the red-zone colour map and the commands the viewer
// gets; the settings a close writes.
#include "plugins/sorvel/sorvel_dialog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <QImage>

#include "controls/clipboard_text.h"
#include "controls/message_pump.h"
#include "controls/process_values.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/run_watch_testing.h"
#include "plugins/sorvel/sorvel_outputs.h"
#include "plugins/vessel/density_colors.h"
#include "plugins/sorvel/sorvel_test_support.h"
#include "controls/text_format.h"
#include "controls/jpeg_file.h"
#include "controls/paths.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::sorvel {
namespace {

namespace fs = std::filesystem;

constexpr int W = 40, H = 30, D = 10;
size_t At(int x, int y, int z) { return x + size_t(W) * (y + size_t(H) * z); }

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_ = store_.folder() + "/viewer";
    program_ = viewer_ + "/plug-in/sorvel";
    fs::create_directories(program_);
    setenv("LANG", "en_US.UTF-8", 1);
    plugin::PrepareInstance(program_, "sorvel", store_.folder() + "/docs", plugin::PluginStart{},
                            [](const std::string&) { return true; });
    // Two tubes along x: one at 92 % (u = 0.8 t), one at 76 % (u = t); background 100.
    std::vector<uint16_t> p(W * H * D, 100), q(W * H * D, 100);
    for (int x = 3; x < 37; ++x)
      for (int d = 0; d < 3; ++d)
        for (int e = 0; e < 3; ++e) {
          p[At(x, 5 + d, 3 + e)] = 2000, q[At(x, 5 + d, 3 + e)] = 1600;
          p[At(x, 20 + d, 3 + e)] = 2000, q[At(x, 20 + d, 3 + e)] = 2000;
        }
    data_ = data.WriteRaw("scan_797", p, W, H, D, "2.0");
    data.WriteRaw("scan_756", q, W, H, D, "2.0");
    SorvelTestData::WriteText(data.Path("scan_797.trace"), "#T 0\r\n1 2 3 4 5 128\r\n1 2 4 4 5 128\r\n");
    plugin::CommandLine = "12345678|" + data_;
    previous_ = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous_);
    plugin::CommandLine.clear();
    plugin::BusyFlag = 0;
    unsetenv("LANG");
  }
  static void Click(CDlg& d, platform::Window& w, platform::LParam code = kNotifyRelease) {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&w), code);
  }
  platform::ScopedSessionStore store_;
  SorvelTestData data;
  std::string viewer_, program_, data_;
  std::vector<std::string> boxes_;
  platform::MessageBoxResponder previous_;
};

TEST_F(Dialog, ExtractThinMapAndOutputs) {
  CDlg d;
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionE", ""), "S-factor Analyzer");
  EXPECT_EQ(platform::GetProfileString("PlugIn", "CaptionC", ""), "2");
  platform::WriteProfileString("config", "Language", "0");
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.GetWindowText(), "<sorvel>");
  EXPECT_EQ(d.titleFont.RequestedHeight(), 18);  // the first shell font, at 96 dpi
  EXPECT_EQ(d.extractButton.state, 0);
  EXPECT_DOUBLE_EQ(d.redZone.value[0], 80);
  EXPECT_EQ(d.debrisSize.index, 5);
  EXPECT_DOUBLE_EQ(d.radius.value, 50);
  platform::PublishTopLevelWindow(0xFFFF0009u, "volmira");  // the viewer, as the link finds it

  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(d.partner().path, data.Path("scan_756.raw"));
  EXPECT_EQ(d.sizeLine.caption, "40  30  10   ( 0.125mm )");
  EXPECT_EQ(d.energyLine.caption, "×1.00");
  EXPECT_EQ(d.whiteLevel(), 2000);
  EXPECT_EQ(d.lowCut.GetWindowText(), "1000");  // 50 % of the white level
  EXPECT_EQ(d.traceLine.caption, "Sf=76.6  σ=0.0");
  EXPECT_EQ(d.extractButton.state, 1);
  EXPECT_EQ(d.thinningButton.state, 0);
  EXPECT_EQ(d.show[0].state, 1);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kShowCommands[0]);

  Click(d, d.extractButton);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kExtractionCommand);
  EXPECT_EQ(d.show[2].state, 1);
  EXPECT_EQ(d.thinningButton.state, 1);
  EXPECT_EQ(d.voxelFlags[At(10, 6, 4)], kFlagVesselInZone);
  EXPECT_EQ(d.voxelFlags[At(10, 21, 4)], kFlagVesselOutZone);

  Click(d, d.thinningButton);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kThinningCommand);
  EXPECT_EQ(d.show[3].state, 1);
  EXPECT_EQ(d.saveButton.state, 1);
  std::vector<uint8_t> seg(W * H * D);
  RecordingReporter r;
  ASSERT_TRUE(ReadLabelFile(data.Path("scan_797.seg"), seg.data(), seg.size(), r));
  EXPECT_EQ(seg, d.voxelFlags);
  ASSERT_GT(d.points.size(), 40u);
  EXPECT_EQ(d.countLine.caption, FormatText("Ｎ = %d", int(d.points.size())));
  EXPECT_EQ(d.captureButton.state, 1);
  EXPECT_EQ(d.csvButton.state, 1);
  // Covered and uncovered, the map and its colour bar are painted again as they were; made
  // larger, they are drawn again at their new size.
  for (platform::Window* picture : {static_cast<platform::Window*>(&d.mapPicture), static_cast<platform::Window*>(&d.colorBar)}) {
    const QImage drawn = picture->SurfaceImage();
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) coloured += (drawn.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(coloured, drawn.width() * drawn.height() / 20);
    picture->Invalidate();
    picture->UpdateWindow();
    EXPECT_TRUE(picture->SurfaceImage() == drawn);
  }
  const platform::Rect placed = d.ScreenToClient(d.mapPicture.GetWindowRect());
  d.mapPicture.MoveWindow(placed.left, placed.top, 320, 320);
  const QImage larger = d.mapPicture.SurfaceImage();
  ASSERT_EQ(larger.width(), 320);
  const auto& table = vessel::DensityColours();
  int strays = 0;  // pixels of the new strip that are neither black nor a map colour
  for (int y = 0; y < 320; ++y)
    for (int x = 300; x < 320; ++x) {
      const uint32_t p = larger.pixel(x, y) & 0xFFFFFF;
      strays += p != 0 && std::none_of(table.begin(), table.end(), [p](uint32_t c) { return (c & 0xFFFFFF) == p; });
    }
  EXPECT_EQ(strays, 0);
  const platform::Rect bar = d.ScreenToClient(d.colorBar.GetWindowRect());
  d.colorBar.MoveWindow(bar.left, bar.top, bar.Width(), bar.Height() + 40);
  EXPECT_EQ(d.colorBar.SurfaceImage().pixel(0, bar.Height() + 39) & 0xFFFFFF, table[0] & 0xFFFFFF);

  // The map's CSV: near the 92 % tube the mean is 92, near the other 76, between them both.
  Click(d, d.csvButton, kNotifyRightRelease);
  const std::string csv = SorvelTestData::ReadText(data.Path("scan_797_sfac.csv"));
  size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  EXPECT_EQ(lines, size_t(H));
  EXPECT_EQ(d.sumMap[20 + W * 6] / d.countMap[20 + W * 6], 84);  // both tubes in the disc
  d.radius.SetDouble(10);
  Click(d, d.radius);
  EXPECT_EQ(d.sumMap[20 + W * 6] / d.countMap[20 + W * 6], 92);
  EXPECT_EQ(d.sumMap[20 + W * 21] / d.countMap[20 + W * 21], 76);
  Click(d, d.csvButton);  // step 10: 3 rows of 4 values
  const std::string coarse = SorvelTestData::ReadText(data.Path("scan_797_sfac.csv"));
  EXPECT_EQ(std::count(coarse.begin(), coarse.end(), '\n'), 3);
  EXPECT_EQ(std::count(coarse.begin(), coarse.end(), ','), 3 * 3);

  // The capture: the dialog's own pixels into the viewer's capture folder.
  fs::create_directories(viewer_ + "/capture");
  const std::string jpg = d.Capture();
  ASSERT_FALSE(jpg.empty());
  EXPECT_EQ(GetPathFolder(jpg), viewer_ + "/capture");
  int jw = 0, jh = 0;
  ASSERT_EQ(ReadJpegHeader(jpg, &jw, &jh, nullptr, 0), 3);
  EXPECT_EQ(jw, d.GetClientRect().Width() - 12);

  // The point file round trip, then the map from it.
  Click(d, d.saveButton);
  EXPECT_EQ(fs::file_size(data.Path("scan_797.thpos")), d.points.size() * 8);
  const size_t n = d.points.size();
  d.points.clear();
  d.loadButton.state = 1;
  Click(d, d.loadButton);
  EXPECT_EQ(d.points.size(), n);

  // The red zone: the viewer's colour map, and the saturation projection shown.
  Click(d, d.redZone);
  const std::string map = SorvelTestData::ReadText(viewer_ + "/colormap.csv");
  EXPECT_EQ(map.substr(0, 13), "255,255,255\r\n");
  EXPECT_EQ(map.substr(map.size() - 9), "0,0,255\r\n");
  EXPECT_EQ(d.show[1].state, 1);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kColormapShowCommand);
  Click(d, d.redZone);
  EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kColormapCommand);

  for (int k = 0; k < 4; ++k) {
    Click(d, d.show[k]);
    EXPECT_EQ(GetClipboardText(), std::string("@volmira|12345678|") + kShowCommands[k]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.show[i].state, i == k ? 1 : 0);
  }

  Click(d, d.closeLamp);
  EXPECT_EQ(platform::GetProfileString("config", "SatRadius", ""), "10.000000");
  EXPECT_EQ(platform::GetProfileString("config", "EdtThres0", ""), "1000");
  EXPECT_EQ(platform::GetProfileString("config", "TargetRange", ""), "80 100");
}

TEST_F(Dialog, AHandOverDuringAStepWaitsForItsEnd) {
  // A clean run's .seg first.
  std::vector<uint8_t> clean;
  {
    CDlg d;
    ASSERT_TRUE(d.Create());
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    Click(d, d.extractButton);
    Click(d, d.thinningButton);
    clean.resize(W * H * D);
    RecordingReporter r;
    ASSERT_TRUE(ReadLabelFile(data.Path("scan_797.seg"), clean.data(), clean.size(), r));
    d.DestroyWindow();
  }
  fs::remove(data.Path("scan_797.seg"));
  // Another data set, handed over while the thinning runs: the step's pumping sees the tick.
  std::vector<uint16_t> other(16 * 16 * 8, 100);
  const std::string otherPath = data.WriteRaw("other_797", other, 16, 16, 8, "2.0");
  data.WriteRaw("other_756", other, 16, 16, 8, "2.0");
  plugin::TimerTicks = 0;  // a new start: the first tick loads the data set
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  Click(d, d.extractButton);
  ASSERT_EQ(d.thinningButton.state, 1) << (boxes_.empty() ? std::string("no box") : boxes_.back()) << " extract " << d.extractButton.state;
  const std::string handOver = "@sorvel|99999999|" + otherPath;
  ASSERT_TRUE(SetClipboardText(handOver));
  d.PostMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  Click(d, d.thinningButton);
  EXPECT_EQ(d.dataPath, data_);
  EXPECT_EQ(d.saveButton.state, 1);
  std::vector<uint8_t> seg(W * H * D);
  RecordingReporter r;
  ASSERT_TRUE(ReadLabelFile(data.Path("scan_797.seg"), seg.data(), seg.size(), r));
  EXPECT_EQ(seg, clean);
  // The command stayed on the clipboard and is taken at the next tick.
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.dataPath, otherPath);
  EXPECT_EQ(d.viewerId, "99999999");
}

// The progress line during Thinning shows the thinning core's own words. A window of the
// test's own reads the line at every pump of the run (each pump due on a stepping clock).
uint64_t g_pumpClock = 0;
uint64_t SteppingClock() { return g_pumpClock += 100; }

class ProgressReader : public platform::Window {
 public:
  const CSta* line = nullptr;
  std::vector<std::string> seen;

 protected:
  void OnTimer(uint32_t) override {
    if (!line->caption.empty() && (seen.empty() || seen.back() != line->caption)) seen.push_back(line->caption);
    PostMessage(platform::kWmTimer, 1, 0);
  }
};

TEST_F(Dialog, ThinningShowsTheCoresProgressWords) {
  constexpr int w = 16, h = 16, depth = 40;
  std::vector<uint16_t> p(w * h * depth, 100), q(w * h * depth, 100);
  for (int z = 2; z < depth - 2; ++z)
    for (int y = 6; y < 9; ++y)
      for (int x = 6; x < 9; ++x) p[x + w * (y + h * z)] = 2000, q[x + w * (y + h * z)] = 1600;
  plugin::CommandLine = "12345678|" + data.WriteRaw("tube_797", p, w, h, depth, "2.0");
  data.WriteRaw("tube_756", q, w, h, depth, "2.0");
  platform::WriteProfileString("config", "Language", "0");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  Click(d, d.extractButton);
  ASSERT_EQ(d.thinningButton.state, 1);
  ProgressReader reader;
  reader.line = &d.progressLine;
  ASSERT_TRUE(reader.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 20, 20}, platform::kWsPopup));
  reader.PostMessage(platform::kWmTimer, 1, 0);
  const PumpClock before = SetPumpClock(&SteppingClock);
  Click(d, d.thinningButton);
  SetPumpClock(before);
  ResetPumpMessages();
  reader.DestroyWindow();
  const auto said = [&](const std::string& start) {
    return std::any_of(reader.seen.begin(), reader.seen.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
  };
  std::string all;
  for (const std::string& t : reader.seen) all += t + " | ";
  EXPECT_TRUE(said("Pre-proc ")) << all;
  EXPECT_TRUE(said("Post-proc ")) << all;
  EXPECT_FALSE(said("Pre processing") || said("Post processing")) << all;
  EXPECT_EQ(d.progressLine.caption, "");
  d.DestroyWindow();
}

// The bar above Extract moves with the slices read, and is back at 0 when the step is done.
TEST_F(Dialog, ExtractMovesItsProgressBar) {
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  double furthest = 0;
  ASSERT_TRUE(plugin::WatchRun([&] { furthest = std::max(furthest, d.progressBar.position[0]); },
                               [&] { Click(d, d.extractButton); }));
  EXPECT_GE(furthest, 0.5);
  EXPECT_EQ(d.progressBar.position[0], 0);
  EXPECT_EQ(d.progressBar.barColor, RgbColor(255, 255, 128));  // light yellow
  d.DestroyWindow();
}

// A 64 × 64 × 1 volume gives fewer samples than a ten-thousandth could count: the white level
// is its brightest voxel, as filvane's 100 % level of the same volume.
TEST_F(Dialog, ASmallVolumesWhiteLevelIsItsBrightestVoxel) {
  std::vector<uint16_t> small(64 * 64, 200);
  small[100] = 30872;
  data.WriteRaw("small_797", small, 64, 64, 1, "2.0");
  data.WriteRaw("small_756", small, 64, 64, 1, "2.0");
  plugin::CommandLine = "12345678|" + data.Path("small_797.raw");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  EXPECT_EQ(d.whiteLine.caption, "30872");
  EXPECT_EQ(d.lowCut.GetWindowText(), "15436");  // 50 % of it
}

// Save (the point file), CSV out and the red-zone colour map on a full disk (the file-size
// limit of a child process, SIGXFSZ ignored, as a disk's end looks to a writer) and with a
// folder in the file's place: each failure is said with its file and its cause, and no file is
// left.
TEST_F(Dialog, APointFileOrCsvThatCannotBeWrittenIsSaid) {
  platform::WriteProfileString("config", "Language", "0");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  Click(d, d.extractButton);
  Click(d, d.thinningButton);
  ASSERT_EQ(d.saveButton.state, 1);
  ASSERT_EQ(d.csvButton.state, 1);
  ASSERT_GT(d.points.size(), 2u);
  const std::string thpos = data.Path("scan_797.thpos"), csv = data.Path("scan_797_sfac.csv");
  const std::string colormap = JoinPath(plugin::ViewerDataFolder(plugin::ConfigFolder), "colormap.csv");
  const struct {
    const char* writer;
    platform::Window* button;
    std::string path;
  } writers[] = {{"Save", &d.saveButton, thpos}, {"CSV out", &d.csvButton, csv}, {"red zone", &d.redZone, colormap}};
  boxes_.clear();
  const pid_t child = ::fork();
  if (child == 0) {
    d.ShowWindow(platform::kSwHide);  // no painting: the raster engine's threads stay behind
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool said = true;
    for (const auto& w : writers) {
      boxes_.clear();
      Click(d, *w.button);
      said = said && boxes_.size() == 1 &&
             boxes_[0] == "The file cannot be written.\nThere is not enough free space on the disk.\n" + w.path;
    }
    ::_exit(said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.writer);
    EXPECT_FALSE(fs::exists(w.path));
    fs::create_directories(w.path + "/taken");
    boxes_.clear();
    Click(d, *w.button);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The file cannot be written.\nA folder of that name stands in the file's place.\n" + w.path);
  }
  d.DestroyWindow();
}

// Extract in a folder that cannot be written: the segment file's failure is said with its
// cause and path, as the other outputs' are.
TEST_F(Dialog, ASegmentFileThatCannotBeWrittenIsSaidWithItsCause) {
  platform::WriteProfileString("config", "Language", "0");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_TRUE(platform::MakeReadOnly(data.folder.path(), true)) << "the folder could not be made read-only";
  boxes_.clear();
  Click(d, d.extractButton);
  platform::MakeReadOnly(data.folder.path(), false);
  EXPECT_EQ(boxes_, std::vector<std::string>{"The file cannot be written.\nThis place cannot be written to (read-only).\n" +
                                             data.Path("scan_797.seg")});
  d.DestroyWindow();
}

// A hand-over that is not loaded (a file that is gone, said as such and not as a data set
// without partner; a data set without partner; one without its header) is said; the data set
// shown stays and nothing runs on the path handed over.
TEST_F(Dialog, AHandOverThatIsNotLoadedIsSaidAndRunsNothing) {
  fs::create_directories(data.Path("nh"));
  std::vector<uint16_t> v(W * H * D, 100);
  data.WriteRaw("lone", v, W, H, D, "2.0");
  data.WriteRaw("nh/scan_797", v, W, H, D, "2.0");
  data.WriteRaw("nh/scan_756", v, W, H, D, "2.0");
  fs::remove(data.Path("nh/scan_797.mhd"));
  const struct {
    std::string path, said;
  } cases[] = {{data.Path("gone_797.raw"), "The data file does not exist.\n" + data.Path("gone_797.raw")},
               {data.Path("lone.raw"), "No subwavelength information in this data."},
               {data.Path("nh/scan_797.raw"), "ERROR : The mhd header file is not found.\n" + data.Path("nh/scan_797.raw")},
               // The viewer's MetaImage data set hands over its header: read as raw, it is not
               // the volume the header names.
               {data.Path("scan_797.mhd"),
                FormatText("The data file's size (%d bytes) does not match its header's 40 x 30 x 10.\n",
                           int(fs::file_size(data.Path("scan_797.mhd")))) + data.Path("scan_797.mhd")}};
  platform::WriteProfileString("config", "Language", "0");
  for (const auto& c : cases) {
    plugin::TimerTicks = 0;  // each dialog's first tick loads
    CDlg d;
    ASSERT_TRUE(d.Create());
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    ASSERT_TRUE(boxes_.empty());
    ASSERT_EQ(d.extractButton.state, 1);
    ASSERT_TRUE(ReplaceClipboardText("@sorvel|12345678|" + c.path));
    d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
    EXPECT_EQ(boxes_, std::vector<std::string>{c.said});
    EXPECT_EQ(d.dataName.caption, "scan_797.raw") << c.path;
    EXPECT_EQ(d.extractButton.state, 0) << c.path;
    Click(d, d.extractButton);
    EXPECT_FALSE(fs::exists(fs::path(c.path).replace_extension("seg"))) << c.path;
    boxes_.clear();
    d.DestroyWindow();
  }
}

TEST_F(Dialog, NoPartnerKeepsThePreviousDataSet) {
  fs::remove(data.Path("scan_756.raw"));
  CDlg d;
  platform::WriteProfileString("config", "Language", "0");
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "No subwavelength information in this data.");
  EXPECT_EQ(d.extractButton.state, 0);
  Click(d, d.extractButton);  // dark: nothing runs
  EXPECT_FALSE(fs::exists(data.Path("scan_797.seg")));
}

TEST_F(Dialog, SettingsAreClampedAndAPartnerOfAnotherSizeRefused) {
  platform::WriteProfileString("config", "TargetRange", "40 120");
  platform::WriteProfileString("config", "DelIsolatedSize", "20");
  platform::WriteProfileString("config", "Language", "0");
  data.WriteRaw("scan_756", std::vector<uint16_t>(W * H * 2, 0), W, H, 2);
  CDlg d;
  ASSERT_TRUE(d.Create());
  EXPECT_DOUBLE_EQ(d.redZone.value[0], 50);
  EXPECT_DOUBLE_EQ(d.redZone.value[1], 100);
  EXPECT_EQ(d.debrisSize.index, 5);
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("size"), std::string::npos);
  EXPECT_EQ(d.extractButton.state, 0);
}

TEST_F(Dialog, AHeaderLargerThanItsRawSizesNothing) {
  // Both wavelengths' headers name 10^13 voxels beside their small raws: the size message, and
  // no map is made for them.
  for (const char* name : {"scan_797.mhd", "scan_756.mhd"})
    SorvelTestData::WriteText(data.Path(name), "DimSize = 100000 100000 1000\r\nElementType = MET_USHORT\r\nqimVoxelSize = 0.125\r\n");
  platform::WriteProfileString("config", "Language", "0");
  CDlg d;
  ASSERT_TRUE(d.Create());
  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_[0].find("does not match"), std::string::npos) << boxes_[0];
  EXPECT_EQ(d.extractButton.state, 0);
}

}  // namespace
}  // namespace volmira::sorvel
