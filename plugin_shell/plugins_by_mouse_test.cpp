// Every plug-in as a user runs it: the viewer (its own process, with the sample pair open)
// beside each built plug-in laid out as the viewer's launcher finds it
// (<viewer>/plug-in/<name>/<name>, started in its folder with "<viewer id>|<data path>" in the
// viewer's session), shown on a virtual screen under a window manager. The plug-in's main job
// is done with mouse clicks at its controls' places on that screen, it is closed with its ×,
// and what it wrote, or had the viewer do, is checked. The same way: sorvel's hand-over during
// a step, App's Shift and Ctrl clicks, the stored placement of a window, and convexa killed
// while it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "platform/files_testing.h"
#include "platform/profile.h"
#include "platform/window_registry.h"
#include "plugins/tomsel/ct_slice_fixture.h"
#include "tools/sample_data.h"
#include "tools/testing/viewer_process.h"
#include "tools/testing/virtual_screen.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace {

namespace fs = std::filesystem;
using volmira::testing::ReadAll;
using volmira::testing::ScreenArea;
using volmira::testing::ViewerProcess;
using volmira::testing::VirtualScreen;
using volmira::testing::WaitForMs;

constexpr const char* kViewerId = "99999999";  // the identity every viewer answers to
constexpr int kSampleVoxels = 64 * 48 * 40;    // the sample pair

struct JobRun;

// A click at a control: its centre in client pixels of the window as its template places it
// at 96 dpi (a negative x counts from the right edge), what it brings about (waited for before
// the next press; none when the control's change of look is enough), keys held around it, and
// the control whose look shows that the press was taken when it is not the one pressed.
struct Press {
  const char* control;
  int x, y;
  std::function<bool(const JobRun&)> done = {};
  std::vector<std::string> held = {};
  int watchX = 0, watchY = 0;
};

struct MouseJob {
  const char* name;
  std::function<void(JobRun&)> prepare;  // side files and settings before the start
  std::vector<Press> presses;
  std::function<void(const JobRun&)> check;  // after the plug-in was closed with its ×
  int closeX = -15, closeY = 14;               // the ×, where the shell's title row has it
};

void PrintTo(const MouseJob& job, std::ostream* os) { *os << job.name; }

// What one job works in: the viewer's program folder, its data folder, the plug-in's own.
struct JobRun {
  ViewerProcess* viewer = nullptr;
  std::string name, data;
  fs::path folder;  // <viewer>/plug-in/<name>
  fs::path Data(const std::string& file) const { return fs::path(viewer->DataFile(file)); }
  std::string Ini() const { return (folder / (name + ".ini")).string(); }
  void Set(const std::string& section, const std::string& key, const std::string& value) const {
    platform::WritePrivateProfileString(section, key, value, Ini());
  }
  std::string Setting(const std::string& section, const std::string& key) const {
    return platform::GetPrivateProfileString(section, key, "", Ini());
  }
  std::string ViewerSetting(const std::string& section, const std::string& key) const {
    return platform::GetPrivateProfileString(section, key, "", (viewer->program() / "volmira.ini").string());
  }
};

bool Exists(const fs::path& p) { return fs::exists(p); }
uint64_t Size(const fs::path& p) {
  std::error_code e;
  const uint64_t n = fs::file_size(p, e);
  return e ? 0 : n;
}

// The sample's vessels trimmed to a box in the middle: the region a cut takes.
void WriteTrimBox(const JobRun& r) {
  std::vector<uint8_t> labels(kSampleVoxels, 0);
  for (int z = 10; z < 30; ++z)
    for (int y = 12; y < 36; ++y)
      for (int x = 16; x < 48; ++x) labels[size_t(z) * 64 * 48 + size_t(y) * 64 + size_t(x)] = 1;
  SilentReporter quiet;
  WriteLabelFile(r.Data("scan_797.trim").string(), labels.data(), labels.size(), quiet);
}

const std::vector<MouseJob>& Jobs() {
  static const std::vector<MouseJob> jobs = {
      {"cadenzo",
       [](JobRun& r) {
         std::ofstream(r.folder / "mouse.seq") << "// a capture of the open data set\ncapture,output,mouse\n";
         r.Set("config", "CmbSeqData", "mouse.seq");
       },
       {{"Start", 158, 74, [](const JobRun& r) { return Exists(r.viewer->program() / "capture" / "mouse.jpg"); }}},
       [](const JobRun& r) {
         int w = 0, h = 0;
         EXPECT_GT(volmira::ReadJpegHeader((r.viewer->program() / "capture" / "mouse.jpg").string(), &w, &h,
                                           nullptr, 0), 0);
         EXPECT_GT(w, 100);
       },
       -29, 21},  // the sequencer lays its title row out for its own, larger window
      {"filvane",
       {},
       {{"Show on the viewer", 20, 310},
        {"START", 425, 309, [](const JobRun& r) { return Exists(r.Data("scan_thin_797.thin")); }}},
       [](const JobRun& r) {
         EXPECT_EQ(Size(r.Data("scan_thin_797.raw")), uint64_t(kSampleVoxels) * 2);
         EXPECT_TRUE(Exists(r.Data("scan_thin_797.mhd")));
         EXPECT_TRUE(Exists(r.Data("scan_thin_797.seg")));
         EXPECT_EQ(r.Setting("config", "ShowByViewer"), "1");
       }},
      {"App",
       {},
       {{"Extract", 498, 204, [](const JobRun& r) { return Exists(r.Data("scan_797.seg")); }}},
       [](const JobRun& r) {
         EXPECT_GT(Size(r.Data("scan_797.seg")), 0u);
         // "load segment|show segment,10000000 90 0|create mip": the viewer shows the region.
         EXPECT_TRUE(WaitForMs([&] { return r.ViewerSetting("Seg", "Saturation") == "90"; }, volmira::testing::kStateDeadlineMs))
             << r.ViewerSetting("Seg", "Saturation");
       }},
      {"sorvel",
       [](JobRun& r) {
         // The viewer's language: sorvel runs in it, and writes it as its own at its close.
         std::ofstream(r.viewer->program() / "volmira.ini", std::ios::app) << "[Option]\r\nLanguageJa=0\r\n";
       },
       {{"Extract", 498, 300, [](const JobRun& r) { return Exists(r.Data("scan_797.seg")); }}},
       [](const JobRun& r) {
         EXPECT_GT(Size(r.Data("scan_797.seg")), 0u);
         EXPECT_EQ(r.Setting("config", "Language"), "0");
       }},
      {"quietra",
       {},
       {{"START", 395, 192, [](const JobRun& r) { return Size(r.Data("scan_mf_797.raw")) == uint64_t(kSampleVoxels) * 2; }}},
       [](const JobRun& r) { EXPECT_TRUE(Exists(r.Data("scan_mf_797.mhd"))); }},
      {"annulo",
       [](JobRun& r) {
         std::ofstream(r.Data("scan_797.user")) << "0032 0024 0020 00 00\n";  // a point in the middle
         r.Set("config", "RingArea", "4");
         r.Set("config", "LedInner", "4");
       },
       {{"Save", 440, 161, [](const JobRun& r) { return Exists(r.Data("scan_797.trim")); }}},
       [](const JobRun& r) { EXPECT_GT(Size(r.Data("scan_797.trim")), 0u); }},
      {"cubrio",
       [](JobRun& r) { WriteTrimBox(r); },
       {{"START", 160, 366, [](const JobRun& r) { return Exists(r.Data("scan_01_797.mhd")); }}},
       [](const JobRun& r) { EXPECT_EQ(Size(r.Data("scan_01_797.raw")), uint64_t(32 * 24 * 20) * 2); }},
      {"tallyx",
       {},
       {{"±32000", 232, 442}, {"×5", 252, 674}},
       [](const JobRun& r) {
         EXPECT_EQ(r.Setting("Config", "LedRange"), "2");
         EXPECT_EQ(r.Setting("Config", "LedZoom"), "3");
       }},
      {"convexa",
       {},
       {{"START", 475, 632, [](const JobRun& r) { return Exists(r.Data("scan_1_797.kdz")); }}},
       [](const JobRun& r) {
         EXPECT_GT(Size(r.Data("scan_1_797.kdz")), 0u);
         EXPECT_LT(Size(r.Data("scan_1_797.kdz")), uint64_t(kSampleVoxels) * 2);
         EXPECT_TRUE(Exists(r.Data("scan_1_797.mhd")));
       }},
      {"tomsel",
       [](JobRun& r) {
         const fs::path series = r.Data("series");
         fs::create_directories(series);
         for (int k = 1; k <= 12; ++k)
           WriteBytes((series / ("IM" + std::to_string(k))).string(), volmira::tomsel::CtSlice(96, k, 1.25 * k));
         r.Set("config", "DataDir", series.string());
         r.Set("config", "RawName", "ct");
         r.Set("config", "ExchangeYZ", "0");
       },
       // Read lights Output, the series having a name for its output.
       {{"Read", 537, 79, {}, {}, 518, 409},
        {"Output", 518, 409, [](const JobRun& r) { return Exists(r.Data("ct.mhd")); }}},
       [](const JobRun& r) {
         // 12 slices 1.25 mm apart in 0.5 mm pixels: 11 x 2.5 + 1 planes.
         EXPECT_EQ(Size(r.Data("ct.raw")), uint64_t(96 * 96 * 28) * 2);
       }},
  };
  return jobs;
}

// A virtual screen, the viewer's folders and session, and one plug-in process at a time.
class ByMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
    root_ = temp_.path();
    std::string error;
    ASSERT_TRUE(screen_.Start(root_ / "screen", &error)) << error;
  }
  void TearDown() override {
    if (pid_ > 0) volmira::testing::EndAndWait(pid_, 10);
    platform::WithdrawAllTopLevelWindows();
    screen_.Stop();
    viewer_.Stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The viewer running with the sample pair open, or (standIn) its folders and its window's
  // title only, so that the test reads what a plug-in sends it off the clipboard.
  void OpenViewer(bool standIn = false) {
    std::string error;
    if (standIn) {
      ASSERT_TRUE(viewer_.Prepare(root_ / "viewer", &error)) << error;
      platform::PublishTopLevelWindow(0x766965776572u, "volmira");
    } else {
      ASSERT_TRUE(viewer_.Start(root_ / "viewer", &error)) << error;
    }
  }
  // The built plug-in in the viewer's plug-in folder.
  JobRun Install(const std::string& name) {
    JobRun run;
    run.viewer = &viewer_;
    run.name = name;
    run.data = viewer_.DataFile("scan_797.raw");
    run.folder = viewer_.program() / "plug-in" / name;
    fs::create_directories(run.folder);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "plug-in" / name / name, run.folder / name);
    return run;
  }
  // Started as the viewer's launcher starts it, on `data`: its window on the screen.
  std::optional<ScreenArea> Start(const JobRun& run, const std::string& data) {
    pid_ = volmira::testing::Spawn({(run.folder / run.name).string(), std::string(kViewerId) + "|" + data},
                                   viewer_.Environment(screen_.Environment()), root_ / "plugin.log", run.folder);
    if (pid_ <= 0) return std::nullopt;
    return screen_.WaitForWindow("<" + run.name + ">", volmira::testing::kStateDeadlineMs);
  }
  // The viewer opens `data` (its plug-in button then hands it to the plug-in).
  void ViewerOpens(const std::string& data) {
    ASSERT_TRUE(volmira::SetClipboardText(std::string("@volmira|") + kViewerId + "|load data," + data));
    ASSERT_TRUE(ViewerProcess::Consumed()) << viewer_.Log();
  }

  // Clicks until the control shows that it took the press (a dark lamp ignores a click, and
  // the first tick's load takes clicks only once it is done), then waits for what it brings.
  void Do(const Press& press, const ScreenArea& window, const JobRun& run) {
    SCOPED_TRACE(press.control);
    const int x = window.x + (press.x < 0 ? window.width + press.x : press.x), y = window.y + press.y;
    ASSERT_TRUE(screen_.WaitUntilStill(window, volmira::testing::kStateDeadlineMs)) << "the window keeps changing";
    // The middle of the control: a lamp that takes a press changes its colour there.
    const int wx = press.watchX ? window.x + press.watchX : x, wy = press.watchX ? window.y + press.watchY : y;
    const ScreenArea spot{wx - 6, wy - 4, 12, 8};
    const std::vector<uint8_t> before = screen_.Grab(spot);
    auto changed = [&] {
      if (screen_.Grab(spot) == before) return false;
      usleep(300000);  // not the pressed look of a click that was ignored
      return screen_.Grab(spot) != before;
    };
    const bool taken = volmira::testing::RepeatUntil([&] { return screen_.Click(x, y, press.held); },
                                                     [&] { return (press.done && press.done(run)) || changed(); });
    ASSERT_TRUE(taken) << "the click at " << x << "," << y << " changed nothing\n" << Log();
    if (press.done) {
      ASSERT_TRUE(WaitForMs([&] { return press.done(run); }, 120000)) << Log();
    }
  }
  // Closed with its ×, the program ends by itself with status 0.
  void CloseByMouse(const ScreenArea& window, const JobRun& run, int x = -15, int y = 14) {
    int status = 0;
    bool ended = false;
    Do({"×", x, y, [&](const JobRun&) { return ended = ended || waitpid(pid_, &status, WNOHANG) == pid_; }},
       window, run);
    if (ended) pid_ = -1;
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();
  }
  std::string Log() const { return ReadAll(root_ / "plugin.log"); }

  platform::ScopedTempFolder temp_{"by_mouse"};
  fs::path root_;
  ViewerProcess viewer_;
  VirtualScreen screen_;
  pid_t pid_ = -1;
};

class PluginsByMouse : public ByMouse, public ::testing::WithParamInterface<MouseJob> {};

TEST_P(PluginsByMouse, DoesItsMainJob) {
  const MouseJob& job = GetParam();
  OpenViewer();
  JobRun run = Install(job.name);
  if (job.prepare) job.prepare(run);
  ViewerOpens(run.data);
  const auto window = Start(run, run.data);
  ASSERT_TRUE(window.has_value()) << Log();
  for (const Press& press : job.presses) {
    Do(press, *window, run);
    if (HasFatalFailure()) return;
  }
  CloseByMouse(*window, run, job.closeX, job.closeY);
  // Closing wrote the settings; the viewer has taken every command sent to it.
  EXPECT_TRUE(ViewerProcess::Consumed()) << volmira::GetClipboardText();
  job.check(run);
}

INSTANTIATE_TEST_SUITE_P(TheTen, PluginsByMouse, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<MouseJob>& info) { return std::string(info.param.name); });

// A hand-over of another data set while sorvel thins waits on the clipboard until the step is
// done: the step writes the .seg a clean run writes, and the data set changes after it.
TEST_F(ByMouse, SorvelTakesAHandOverSentDuringAStepAfterTheStep) {
  OpenViewer();
  JobRun run = Install("sorvel");
  // A set whose thinning lasts: the sample with a thick vessel, a ball that is thinned layer by
  // layer, in two copies: a clean run's and the handed one's.
  sample_data::Options o;
  o.width = 192, o.height = 192, o.depth = 128;
  o.writeKdz = false, o.writeAcquisition = false;
  std::string error;
  for (const char* copy : {"clean", "handed"}) {
    ASSERT_TRUE(sample_data::WriteSampleData((root_ / copy).string(), o, &error)) << error;
    for (const char* wave : {"797", "756"}) {
      const fs::path raw = root_ / copy / (std::string("scan_") + wave + ".raw");
      std::string bytes = ReadAll(raw);
      ASSERT_EQ(bytes.size(), size_t(o.width) * o.height * o.depth * 2);
      for (uint32_t z = 0; z < o.depth; ++z)
        for (uint32_t y = 0; y < o.height; ++y)
          for (uint32_t x = 0; x < o.width; ++x) {
            const int dx = int(x) - 96, dy = int(y) - 96, dz = int(z) - 64;
            if (dx * dx + dy * dy + dz * dz >= 70 * 70) continue;
            const size_t at = ((size_t(z) * o.height + y) * o.width + x) * 2;
            bytes[at] = char(0x00), bytes[at + 1] = char(0x80);  // 32768, brighter than the vessels
          }
      std::ofstream(raw, std::ios::binary) << bytes;
    }
  }
  const std::string handOver = std::string("@sorvel|") + kViewerId + "|" + run.data;

  // Extract, then Thinning; `during` runs as soon as the thinning has started. The .seg
  // after the thinning.
  auto steps = [&](const fs::path& folder, const std::function<void(const fs::path& seg)>& during) {
    const fs::path data = folder / "scan_797.raw", seg = folder / "scan_797.seg";
    ViewerOpens(data.string());
    const auto window = Start(run, data.string());
    EXPECT_TRUE(window.has_value()) << Log();
    if (!window) return std::string();
    Do({"Extract", 498, 300, [&](const JobRun&) { return Exists(seg); }}, *window, run);
    EXPECT_TRUE(screen_.WaitUntilStill(*window, volmira::testing::kStateDeadlineMs));
    const std::string extracted = ReadAll(seg);
    // The lamp lit and the window still: the click starts the step.
    EXPECT_TRUE(screen_.Click(window->x + 498, window->y + 376));
    if (during) during(seg);
    EXPECT_TRUE(WaitForMs([&] { return ReadAll(seg) != extracted; }, 300000)) << Log();
    EXPECT_TRUE(screen_.WaitUntilStill(*window, volmira::testing::kStateDeadlineMs));
    const std::string thinned = ReadAll(seg);
    if (during) {
      // Taken after the step: the clipboard is empty, sorvel has the viewer's data set.
      EXPECT_TRUE(WaitForMs([&] { return volmira::GetClipboardText() != handOver; }, volmira::testing::kStateDeadlineMs));
      EXPECT_TRUE(ViewerProcess::Consumed()) << volmira::GetClipboardText();
    }
    CloseByMouse(*window, run);
    return thinned;
  };
  const std::string clean = steps(root_ / "clean", {});
  ASSERT_FALSE(clean.empty());
  int seenDuring = 0;  // looks at the clipboard while the step still ran
  const std::string handed = steps(root_ / "handed", [&](const fs::path& seg) {
    const std::string before = ReadAll(seg);
    ASSERT_TRUE(volmira::SetClipboardText(handOver));
    // While the step runs, the hand-over stays where the viewer put it. (That sorvel's ticks
    // pass it over while a step runs is shown in its dialog's own test, tick by tick.)
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (ReadAll(seg) == before && std::chrono::steady_clock::now() < end) {
      if (volmira::GetClipboardText() != handOver) {
        ADD_FAILURE() << "taken during the step, at look " << seenDuring << ": " << volmira::GetClipboardText();
        break;
      }
      ++seenDuring;
      usleep(100000);
    }
  });
  EXPECT_GT(seenDuring, 0) << "the step ended before the hand-over was sent: nothing shown";
  EXPECT_TRUE(handed == clean) << "the handed run's .seg differs from the clean run's";
  EXPECT_EQ(run.Setting("config", "DataPath"), run.data);  // the hand-over was taken
  EXPECT_FALSE(Exists(run.Data("scan_797.seg")));           // and nothing was written for it
}



// convexa killed (kill -9) while it writes, at the first bytes of the volume, half way and
// once all its bytes are out: under the output's names there is only ever a whole file, the
// one an uninterrupted run writes, or the older output of that name; the next start clears
// what the killed run left beside them, and its own run writes the outputs whole.
struct KilledWrite {
  const char* name;
  const char* data;  // the data set convexa is started on
  int button;        // START clicked with it: 1 writes the raw of a kdz, 3 the non-negative copy
  const char* output;  // the volume's name without .raw, a '#' standing for a number
};

// The length of the start of `name` that is spelled as `pattern` ('#': one or more digits);
// npos when it is not.
size_t SpelledAs(const std::string& name, const std::string& pattern) {
  size_t i = 0;
  for (const char p : pattern) {
    const size_t from = i;
    if (p == '#')
      while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    else if (i < name.size() && name[i] == p)
      ++i;
    if (i == from) return std::string::npos;
  }
  return i;
}

void PrintTo(const KilledWrite& c, std::ostream* os) { *os << c.name; }

class KilledWhileWriting : public ByMouse, public ::testing::WithParamInterface<KilledWrite> {
 protected:
  // A file's bytes and time of change, by name.
  using Stamps = std::map<std::string, std::pair<uint64_t, fs::file_time_type>>;
  Stamps Listing() const {
    Stamps stamps;
    for (const auto& e : fs::directory_iterator(folder_)) {
      std::error_code ignored;
      stamps[e.path().filename().string()] = {e.file_size(ignored), e.last_write_time(ignored)};
    }
    return stamps;
  }
  bool IsOutput(const std::string& name, const char* ext) const {
    return SpelledAs(name, std::string(GetParam().output) + "." + ext) == name.size();
  }
  // The volume's bytes this run has written so far, under its name or beside it.
  uint64_t Written(const Stamps& before) const {
    uint64_t bytes = 0;
    for (const auto& [name, stamp] : Listing()) {
      if (SpelledAs(name, std::string(GetParam().output) + ".raw") == std::string::npos) continue;
      const auto old = before.find(name);
      if (old == before.end() || old->second != stamp) bytes += stamp.first;
    }
    return bytes;
  }
  // Every file under an output's name is one of the whole contents that name may hold, and a
  // volume has its header beside it.
  void ExpectNothingTorn() const {
    for (const auto& [name, stamp] : Listing()) {
      for (const auto& [ext, contents] : whole_) {
        if (!IsOutput(name, ext.c_str())) continue;
        const std::string bytes = ReadAll(folder_ / name);
        EXPECT_TRUE(std::find(contents.begin(), contents.end(), bytes) != contents.end())
            << name << " is torn: " << bytes.size() << " bytes";
        if (ext == "raw") {
          EXPECT_TRUE(Exists(folder_ / fs::path(name).replace_extension(".mhd"))) << name;
        }
      }
    }
  }
  // Nothing beside the data set and the outputs.
  void ExpectNothingLeft(const Stamps& data) const {
    for (const auto& [name, stamp] : Listing()) {
      const bool output = std::any_of(whole_.begin(), whole_.end(), [&](const auto& w) { return IsOutput(name, w.first.c_str()); });
      EXPECT_TRUE(data.count(name) || output) << name << " was left";
    }
  }
  // Started, its data set loaded and measured: the window still and START lit.
  std::optional<ScreenArea> StartLoaded(const JobRun& run) {
    const auto window = Start(run, (folder_ / GetParam().data).string());
    if (window && screen_.WaitUntilStill(*window, 120000)) return window;
    ADD_FAILURE() << "convexa did not come up still\n" << Log();
    return std::nullopt;
  }
  // START clicked; true once the volume's first bytes are out. With `killAt`, the process is
  // killed as soon as that many of the volume's bytes are out, watched closely from the click
  // on (the write of a volume this size takes a few tens of milliseconds).
  bool StartWriting(const ScreenArea& window, const Stamps& before, std::optional<uint64_t> killAt = {}) {
    std::atomic<bool> begun{false}, killed{false}, stop{false};
    std::thread watch;
    if (killAt)
      watch = std::thread([&] {
        while (!stop) {
          const uint64_t written = Written(before);
          begun = begun || written > 0;
          if (begun && written >= *killAt) {
            killed = kill(pid_, SIGKILL) == 0;
            return;
          }
          usleep(100);
        }
      });
    const bool started =
        volmira::testing::RepeatUntil([&] { return screen_.Click(window.x + 475, window.y + 632, {}, GetParam().button); },
                                      [&] { return begun || Written(before) > 0; });
    if (!killAt) return started;
    if (started) WaitForMs([&] { return killed.load(); }, volmira::testing::kStateDeadlineMs);
    stop = true;
    watch.join();
    if (!killed) return false;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return true;
  }

  fs::path folder_;
  std::map<std::string, std::vector<std::string>> whole_;  // by extension
};

TEST_P(KilledWhileWriting, LeavesNoTornOutputAndTheNextStartSweeps) {
  const KilledWrite& c = GetParam();
  OpenViewer(/*standIn=*/true);
  JobRun run = Install("convexa");
  // A volume whose writing lasts long enough to be killed at chosen moments; values of the
  // sign bit in it, which the non-negative copy clears.
  folder_ = root_ / "large";
  sample_data::Options o;
  o.width = 256, o.height = 256, o.depth = 256;
  o.writeAcquisition = false;
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData(folder_.string(), o, &error)) << error;
  const uint64_t volumeBytes = uint64_t(o.width) * o.height * o.depth * 2;
  std::string raw = ReadAll(folder_ / "scan_797.raw");
  ASSERT_EQ(raw.size(), volumeBytes);
  for (size_t at = 1; at < raw.size(); at += 2 * 97) raw[at] = char(0x80 | raw[at]);
  std::ofstream(folder_ / "scan_797.raw", std::ios::binary) << raw;
  const std::string header = ReadAll(folder_ / "scan_797.mhd");
  if (c.button == 1) {
    std::vector<uint16_t> values(volumeBytes / 2);
    KdzCodec codec;
    SilentReporter quiet;
    ASSERT_TRUE(codec.ReadVolume((folder_ / "scan_797.kdz").string(), values.data(), o.width, o.height, o.depth,
                                 false, quiet));
    whole_["raw"] = {std::string(reinterpret_cast<const char*>(values.data()), volumeBytes)};
    whole_["mhd"] = {header};
    whole_["ini"] = {ReadAll(folder_ / "scan_797.ini")};
  } else {
    for (size_t at = 0; at + 1 < raw.size(); at += 2)
      if (raw[at + 1] & 0x80) raw[at] = raw[at + 1] = 0;
    // An older copy of other bytes, which stays until the new one is whole.
    const std::string oldRaw(volumeBytes, char(0x11)), oldHeader = header + "Comment = older copy\n";
    std::ofstream(folder_ / "scan_797_p.raw", std::ios::binary) << oldRaw;
    std::ofstream(folder_ / "scan_797_p.mhd", std::ios::binary) << oldHeader;
    whole_["raw"] = {raw, oldRaw};
    whole_["mhd"] = {header, oldHeader};
  }
  raw.clear();
  Stamps data = Listing();  // the data set's own files
  for (const auto& [ext, contents] : whole_)
    for (auto it = data.begin(); it != data.end();) it = IsOutput(it->first, ext.c_str()) ? data.erase(it) : std::next(it);

  for (const double share : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE("killed at " + std::to_string(int(share * 100)) + "% of the volume's bytes");
    const auto window = StartLoaded(run);
    ASSERT_TRUE(window.has_value());
    ExpectNothingLeft(data);  // what the run killed before left has been swept by this start
    const Stamps before = Listing();
    ASSERT_TRUE(StartWriting(*window, before, uint64_t(share * double(volumeBytes)))) << Log();
    const auto killedAt = std::chrono::steady_clock::now();
    ExpectNothingTorn();
    ASSERT_TRUE(WaitForMs([&] { return !screen_.FindWindow("<convexa>"); }, volmira::testing::kStateDeadlineMs));
    // A sweep leaves an empty temporary of the last seconds to its writer, which may be about
    // to lock it: one the kill left empty is given that time.
    const Stamps now = Listing();
    if (std::any_of(now.begin(), now.end(), [&](const auto& f) { return !data.count(f.first) && f.second.first == 0; }))
      std::this_thread::sleep_until(killedAt + std::chrono::milliseconds(3500));
  }
  // The next run clears the last kill's leftovers and writes its outputs whole.
  const auto window = StartLoaded(run);
  ASSERT_TRUE(window.has_value());
  ExpectNothingLeft(data);
  const Stamps before = Listing();
  ASSERT_TRUE(StartWriting(*window, before)) << Log();
  ASSERT_TRUE(WaitForMs([&] { return Written(before) >= volumeBytes; }, volmira::testing::kStateDeadlineMs)) << Log();
  ASSERT_TRUE(screen_.WaitUntilStill(*window, volmira::testing::kStateDeadlineMs));
  ExpectNothingTorn();
  ExpectNothingLeft(data);
  int outputs = 0;
  for (const auto& [name, stamp] : Listing()) {
    if (!IsOutput(name, "raw") || (before.count(name) && before.at(name) == stamp)) continue;
    ++outputs;
    EXPECT_TRUE(ReadAll(folder_ / name) == whole_["raw"][0]) << name;
    EXPECT_TRUE(ReadAll(folder_ / fs::path(name).replace_extension(".mhd")) == header) << name;
  }
  EXPECT_EQ(outputs, 1);
  CloseByMouse(*window, run);
}

INSTANTIATE_TEST_SUITE_P(Convexa, KilledWhileWriting,
                         ::testing::Values(KilledWrite{"Decompress", "scan_797.kdz", 1, "scan_#_797"},
                                           KilledWrite{"NonNegativeCopy", "scan_797.raw", 3, "scan_797_p"}),
                         [](const ::testing::TestParamInfo<KilledWrite>& info) { return std::string(info.param.name); });

// App's background: Shift sends the viewer "load data" of its data set, Ctrl "update filer",
// a plain click nothing.
TEST_F(ByMouse, AppSendsItsShiftAndCtrlCommandsAtBackgroundClicks) {
  OpenViewer(/*standIn=*/true);
  JobRun run = Install("App");
  const auto window = Start(run, run.data);
  ASSERT_TRUE(window.has_value()) << Log();
  const std::string to = std::string("@volmira|") + kViewerId + "|";
  // The first tick's command, taken as the viewer takes it.
  ASSERT_TRUE(WaitForMs([&] { return volmira::GetClipboardText() == to + "hide segment|change colormap,0|change colorsat,0|create mip"; }, volmira::testing::kStateDeadlineMs))
      << volmira::GetClipboardText() << "\n" << Log();
  ASSERT_TRUE(volmira::SetClipboardText(""));
  auto sent = [&](const std::string& command) {
    return [&, command](const JobRun&) { return volmira::GetClipboardText() == to + command; };
  };
  const int x = 300, y = 145;  // between the data group and the vessel region group
  Do({"Shift+click", x, y, sent("load data," + run.data), {"shift"}}, *window, run);
  ASSERT_TRUE(volmira::SetClipboardText(""));
  Do({"Ctrl+click", x, y, sent("update filer"), {"ctrl"}}, *window, run);
  ASSERT_TRUE(volmira::SetClipboardText(""));
  ASSERT_TRUE(screen_.Click(window->x + x, window->y + y));
  usleep(1500000);
  EXPECT_EQ(volmira::GetClipboardText(), "");
  CloseByMouse(*window, run);
}


// Ctrl held while a plug-in starts gives it the light theme, except convexa, tomsel and tallyx,
// which are always dark: the background just inside the window's frame shows which.
TEST_F(ByMouse, CtrlAtTheStartLightensOnlyThePlugInsThatTakeItsTheme) {
  OpenViewer(/*standIn=*/true);
  const struct {
    const char* name;
    bool light;
  } cases[] = {{"filvane", true}, {"sorvel", true}, {"convexa", false}, {"tomsel", false}, {"tallyx", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run = Install(c.name);
    ASSERT_TRUE(screen_.Xdotool({"keydown", "ctrl"}));
    const auto window = Start(run, run.data);
    ASSERT_TRUE(screen_.Xdotool({"keyup", "ctrl"}));
    ASSERT_TRUE(window.has_value()) << Log();
    ASSERT_TRUE(screen_.WaitUntilStill(*window, volmira::testing::kStateDeadlineMs)) << "the window keeps changing";
    const ScreenArea spot{window->x + 2, window->y + window->height / 2, 1, 1};
    const volmira::testing::Rgb at = screen_.GrabPicture(spot).At(spot.x, spot.y);
    EXPECT_EQ(volmira::testing::Near(at, 0xF0, 0xF0, 0xF0, 8), c.light) << at.r << "," << at.g << "," << at.b;
    EXPECT_EQ(volmira::testing::EndAndWait(pid_, 60), 0) << Log();
    pid_ = -1;
  }
}

// Where the user leaves a plug-in's window is where it comes back; its size stays its own, as
// its template makes it, whatever size the stored placement gives.
// The desktop's request to end (SIGTERM) while a message box is up: the plug-in writes its
// settings and ends, the box with it. cadenzo asks Yes or No about a script naming a missing
// data file; App says that a data file handed over cannot be opened.
TEST_F(ByMouse, SigtermWithAMessageBoxUpSavesTheSettingsAndEnds) {
  OpenViewer(/*standIn=*/true);
  const struct {
    const char* name;
    std::function<void(const JobRun&)> prepare;
    std::function<void(const JobRun&)> raise;  // after the window is up
  } cases[] = {
      {"cadenzo",
       [](const JobRun& r) {
         std::ofstream(r.folder / "missing.seq") << "read data,nowhere/missing_797.raw\n";
         r.Set("config", "CmbSeqData", "missing.seq");
       },
       {}},
      {"App", {}, [](const JobRun& r) {
         ASSERT_TRUE(volmira::SetClipboardText("@" + r.name + "|" + kViewerId + "|" + r.data + ".missing"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun run = Install(c.name);
    if (c.prepare) c.prepare(run);
    // Real boxes: the answer the other tests give through the environment is left out.
    std::vector<std::string> env;
    for (const std::string& e : viewer_.Environment(screen_.Environment()))
      if (e.rfind("VOLMIRA_MESSAGE_BOX_ANSWER=", 0) != 0) env.push_back(e);
    pid_ = volmira::testing::Spawn({(run.folder / run.name).string(), std::string(kViewerId) + "|" + run.data}, env,
                                   root_ / "plugin.log", run.folder);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(screen_.WaitForWindow("<" + run.name + ">", volmira::testing::kStateDeadlineMs).has_value()) << Log();
    if (c.raise) c.raise(run);
    ASSERT_TRUE(screen_.WaitForWindow(run.name, volmira::testing::kStateDeadlineMs).has_value()) << "no box\n" << Log();
    const int status = volmira::testing::EndAndWait(pid_, 60);  // SIGTERM, or SIGKILL after 60 s
    pid_ = -1;
    EXPECT_EQ(status, 0) << "it did not end\n" << Log();
    EXPECT_FALSE(run.Setting("(0,0)-(1920,1200)", "Dlg").empty()) << "the settings were not written";
  }
}

// cadenzo's message window: 1500 × 500 screen pixels at 500, 500 when no place is saved (pulled
// in from the right edge of a screen too narrow for it), at 96 dpi and at 192 dpi with Qt's own
// doubling, and dragged by the mouse anywhere on it while the sequencer's dialog runs.
TEST_F(ByMouse, TheSequencersMessageWindowStandsInItsPlaceAndMovesByTheMouse) {
  OpenViewer(/*standIn=*/true);
  const JobRun run = Install("cadenzo");
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    if (dpi == 192) {
      screen_.Stop();
      std::string error;
      ASSERT_TRUE(screen_.Start(root_ / "screen192", &error, 3840, 2400, 192)) << error;
    }
    // No place saved: at 192 dpi the doubled screen has the same size in Qt's pixels.
    fs::remove(run.Ini());
    std::vector<std::string> env;
    for (const std::string& e : viewer_.Environment(screen_.Environment()))
      if (e.rfind("QT_ENABLE_HIGHDPI_SCALING=", 0) != 0) env.push_back(e);  // the walks' 192 dpi
    pid_ = volmira::testing::Spawn({(run.folder / run.name).string(), std::string(kViewerId) + "|" + run.data}, env,
                                   root_ / "plugin.log", run.folder);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(screen_.WaitForWindow("<cadenzo>", volmira::testing::kStateDeadlineMs).has_value()) << Log();
    std::optional<ScreenArea> message;
    ASSERT_TRUE(WaitForMs([&] {
      const auto shown = screen_.VisibleWindows("", pid_);
      for (const auto& w : shown)
        if (w.area.width > 400) message = screen_.ClientAreaOf(w.id);
      return message.has_value();
    }, volmira::testing::kStateDeadlineMs)) << Log();
    EXPECT_EQ(message->width, 1500);
    EXPECT_EQ(message->height, 500);
    EXPECT_EQ(message->x, dpi == 96 ? 1920 - 1500 : 500);
    EXPECT_EQ(message->y, 500);
    // Right of the dialog, on the body line: dragged 200 left and 100 up.
    const ScreenArea made = *message;
    const int x = made.x + made.width - 100, y = made.y + made.height - 60;
    auto where = [&]() -> std::optional<ScreenArea> {
      for (const auto& w : screen_.VisibleWindows("", pid_))
        if (w.area.width > 400) return screen_.ClientAreaOf(w.id);
      return std::nullopt;
    };
    ASSERT_TRUE(screen_.WaitUntilStill(made, volmira::testing::kStateDeadlineMs));
    ASSERT_TRUE(volmira::testing::RepeatUntil(
        [&] {
          const auto now = where();
          if (!now || now->x != made.x || now->y != made.y) return true;
          return screen_.Drag(x, y, x - 200, y - 100);
        },
        [&] {
          const auto moved = where();
          return moved && moved->x == made.x - 200 && moved->y == made.y - 100;
        }))
        << "the message window did not follow the mouse\n" << Log();
    volmira::testing::EndAndWait(pid_, 20);
    pid_ = -1;
  }
}

TEST_F(ByMouse, AStoredPlacementPlacesTheWindowAndKeepsItsSize) {
  OpenViewer(/*standIn=*/true);
  JobRun run = Install("filvane");
  auto window = Start(run, run.data);
  ASSERT_TRUE(window.has_value()) << Log();
  const ScreenArea made = *window;
  EXPECT_EQ(made.width, 480);
  EXPECT_EQ(made.height, 356);
  // Dragged by its background, right of the heading, then closed: again while it has not
  // moved, as a window drawn before it takes input may not take the first drag.
  ASSERT_TRUE(screen_.WaitUntilStill(made, volmira::testing::kStateDeadlineMs));
  ASSERT_TRUE(volmira::testing::RepeatUntil(
      [&] {
        const auto now = screen_.FindWindow("<filvane>");
        if (!now || now->x != made.x || now->y != made.y) return true;  // taken late: not again
        return screen_.Drag(made.x + 400, made.y + 34, made.x + 600, made.y + 184);
      },
      [&] {
        const auto moved = screen_.FindWindow("<filvane>");
        return moved && moved->x == made.x + 200 && moved->y == made.y + 150;
      }));
  window = screen_.FindWindow("<filvane>");
  ASSERT_TRUE(window.has_value());
  CloseByMouse(*window, run);
  const std::string section = "(0,0)-(1920,1200)";
  EXPECT_EQ(run.Setting(section, "Dlg"),
            std::to_string(made.x + 200) + " " + std::to_string(made.y + 150) + " 480 356");

  // The next start comes back there...
  window = Start(run, run.data);
  ASSERT_TRUE(window.has_value()) << Log();
  EXPECT_EQ(window->x, made.x + 200);
  EXPECT_EQ(window->y, made.y + 150);
  EXPECT_EQ(window->width, 480);
  CloseByMouse(*window, run);
  // ...and a placement of another size moves the window but does not size it.
  run.Set(section, "Dlg", "700 500 900 900");
  window = Start(run, run.data);
  ASSERT_TRUE(window.has_value()) << Log();
  EXPECT_EQ(window->x, 700);
  EXPECT_EQ(window->y, 500);
  EXPECT_EQ(window->width, 480);
  EXPECT_EQ(window->height, 356);
  CloseByMouse(*window, run);
}

}  // namespace
