// The command link between real processes: the built viewer, started as a user starts it
// (its own program folder, HOME and session store, offscreen or on a virtual screen), and the
// sender tool; the view link's records put into its session store as another process puts them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "platform/clipboard.h"
#include "platform/files_testing.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "platform/window_registry.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"
#include "tools/testing/virtual_screen.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/view_link.h"

namespace {

// How long a running viewer may take to act on a command: a bound only, met at once on an idle
// machine, and wide enough for one whose cores are all busy with other tests.
constexpr int kActionWaitMs = volmira::testing::kStateDeadlineMs;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using volmira::testing::ReadAll;
using volmira::testing::Spawn;
using volmira::testing::WaitForMs;
int Wait(pid_t pid) { return volmira::testing::WaitExit(pid); }

class LinkProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::remove_all(root_);
    program_ = root_ / "program";
    fs::create_directories(program_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "session");
    fs::permissions(root_ / "session", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", program_ / "volmira");
    env_ = {"HOME=" + (root_ / "home").string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "VOLMIRA_SESSION_DIR=" + (root_ / "session").string(), "ASAN_OPTIONS=detect_leaks=0",
            "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "VOLMIRA_MESSAGE_BOX_ANSWER=1"};
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    platform::ResetSessionFolder();
    sample_data::Options o;
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root_ / "data").string(), o, &error)) << error;
  }
  void TearDown() override {
    for (pid_t pid : viewers_) Stop(pid);
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    fs::remove_all(root_);
  }

  // Offscreen, or with `screen` (a virtual screen's environment) in its place; its message
  // boxes answered at once (their texts in its output) unless `boxesShown`.
  pid_t StartViewer(const std::vector<std::string>& screen = {}, bool boxesShown = false) {
    std::vector<std::string> env;
    for (const std::string& e : env_)
      if ((screen.empty() || e.rfind("QT_QPA_PLATFORM=", 0) != 0) &&
          (!boxesShown || e.rfind("VOLMIRA_MESSAGE_BOX_ANSWER=", 0) != 0))
        env.push_back(e);
    env.insert(env.end(), screen.begin(), screen.end());
    const pid_t pid = Spawn({(program_ / "volmira").string()}, env, root_ / "viewer.log");
    EXPECT_GT(pid, 0);
    viewers_.push_back(pid);
    EXPECT_TRUE(WaitForMs([&] { return Ini().find("AbnormalEnd=1") != std::string::npos; }, volmira::testing::kStateDeadlineMs));
    return pid;
  }
  void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    Wait(pid);
    viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), pid), viewers_.end());
  }
  std::string Ini() { return ReadAll(program_ / "volmira.ini"); }
  std::string Setting(const char* section, const char* key) {
    return platform::GetPrivateProfileString(section, key, "?", (program_ / "volmira.ini").string());
  }
  // Runs the sender; its exit status, and what it printed in *out.
  int Send(const std::string& mode, const std::string& text, std::string* out = nullptr) {
    const fs::path output = root_ / "send.out";
    fs::remove(output);
    const pid_t pid = Spawn({fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send", mode, text, "20000"},
                            env_, output);
    const int status = Wait(pid);
    if (out) *out = ReadAll(output);
    return status;
  }
  // A text is sent and waited for until the viewer has taken it.
  void SendTaken(const std::string& text) {
    ASSERT_EQ(Send("text", text), 0);
    EXPECT_TRUE(WaitForMs([&] { return volmira::GetClipboardText() != text; }, kActionWaitMs)) << text;
  }
  std::string DataFile() const { return (root_ / "data" / "scan_797.raw").string(); }
  // A record as it lies in the store, read without taking the clipboard.
  static std::string StoredRecord(const char* format) {
    const unsigned f = platform::RegisterClipboardFormat(format);
    return platform::ReadFileBytes(platform::SessionFolder() + "/clip-" + std::to_string(f)).value_or("");
  }
  // A virtual screen tall enough for the whole main window where it first opens; none (the
  // test skipped or failed) where it cannot be had.
  void OpenScreen(std::unique_ptr<volmira::testing::VirtualScreen>& screen) {
    using volmira::testing::VirtualScreen;
    if (const std::string missing = VirtualScreen::Missing(); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh)";
    auto started = std::make_unique<VirtualScreen>();
    std::string error;
    ASSERT_TRUE(started->Start(root_ / "screen", &error, 1920, 1400)) << error;
    screen = std::move(started);
  }
  // The viewer's main window on a virtual screen once it has placed itself and drawn.
  std::optional<volmira::testing::ScreenArea> PlacedWindow(const volmira::testing::VirtualScreen& screen) {
    std::optional<volmira::testing::ScreenArea> window;
    const bool placed = WaitForMs([&] {
      const auto now = screen.FindClientArea("volmira");
      const bool same = now && window && now->x == window->x && now->y == window->y;
      window = now;
      return same && screen.WaitUntilStill(*window, 5000);
    }, volmira::testing::kStateDeadlineMs);
    if (!placed) return std::nullopt;
    return window;
  }
  // The view as "seq capture" writes it: 4 bytes a pixel; empty when it failed.
  std::vector<uint8_t> Capture(const std::string& name) {
    std::vector<uint8_t> pixels;
    if (Send("seq", "@volmira|99999999|seq capture,output," + name) != 0) return pixels;
    const std::string path = (program_ / "capture" / (name + ".jpg")).string();
    int w = 0, h = 0;
    if (volmira::ReadJpegHeader(path, &w, &h, nullptr, 0) <= 0) return pixels;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    if (volmira::ReadJpegFile(path, pixels.data(), pixels.size(), true, 1) != 1) pixels.clear();
    return pixels;
  }
  // Whether a sender started after the clipboard's change counter read `before` has put its
  // command and the viewer has taken it and begun: the record holds the viewer's withdrawal (all
  // zeros) after three changes, the sender's write, the withdrawal and the viewer's end record
  // of a command under way. Nothing else changes the clipboard meanwhile, so a command taken
  // between two looks is not missed.
  static bool SeqCommandTaken(uint32_t before) {
    const uint32_t changes = platform::GetClipboardSequenceNumber() - before;
    const std::string bytes = StoredRecord(volmira::kSeqCommandFormat);
    return changes >= 3 && bytes.size() >= 6 && bytes[4] == 0 && bytes[5] == 0;
  }

  platform::ScopedTempFolder temp_{"link_e2e"};
  fs::path root_, program_;
  std::vector<std::string> env_;
  std::vector<pid_t> viewers_;
};

TEST_F(LinkProcessTest, PlainCommandsTextsAndTheKeystashNotice) {
  StartViewer();
  SendTaken("@volmira|99999999|show segment,00305000 100 0|change colorsat,9");
  ASSERT_TRUE(WaitForMs([&] { return Setting("Option", "ColorSat") == "4"; }, kActionWaitMs));
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(Setting("Seg", ("Unit" + std::to_string(k)).c_str()), k == 2 || k == 4 ? "1" : "0") << k;
  EXPECT_EQ(Setting("Seg", "Saturation"), "100");
  EXPECT_EQ(Setting("Seg", "Disp"), "1");

  // Another viewer's text stays where it is.
  ASSERT_EQ(Send("text", "@volmira|00000000|change colorsat,2"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(volmira::GetClipboardText(), "@volmira|00000000|change colorsat,2");
  EXPECT_EQ(Setting("Option", "ColorSat"), "4");

  // A missing data file: a message, nothing opened.
  SendTaken("@volmira|99999999|load data," + (root_ / "data" / "missing.raw").string());
  EXPECT_TRUE(WaitForMs([&] { return ReadAll(root_ / "viewer.log").find("The data file does not exist.") != std::string::npos; }, kActionWaitMs));

  // A full open tells a running keystash which data are open.
  platform::PublishTopLevelWindow(0x4b455953, "<keystash>");
  SendTaken("@volmira|99999999|load data,\"" + DataFile() + "\"");
  EXPECT_TRUE(WaitForMs([&] { return volmira::GetClipboardText().rfind("@keystash|", 0) == 0; }, kActionWaitMs));
  const std::string notice = volmira::GetClipboardText();
  EXPECT_EQ(notice.size(), std::string("@keystash|").size() + 8 + 1 + DataFile().size()) << notice;
  EXPECT_EQ(notice.substr(notice.size() - DataFile().size() - 1), "|" + DataFile());
  platform::WithdrawTopLevelWindow(0x4b455953);
  Stop(viewers_.front());
  EXPECT_EQ(Setting("config", "DataPath"), DataFile());
}

TEST_F(LinkProcessTest, SequencerCommandsCaptureAndEndReports) {
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  std::string elapsed;
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq capture,output,scan", &elapsed), 0);
  EXPECT_GE(std::atoi(elapsed.c_str()), 500);
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq capture,output,scan"), 0);
  const fs::path first = program_ / "capture" / "scan.jpg", second = program_ / "capture" / "scan_1.jpg";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  int w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_GT(volmira::ReadJpegHeader(first.string(), &w, &h, nullptr, 0), 0);
  ASSERT_GT(volmira::ReadJpegHeader(second.string(), &w2, &h2, nullptr, 0), 0);
  ASSERT_EQ(w, w2);
  ASSERT_EQ(h, h2);
  std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4), b(a.size());
  ASSERT_EQ(volmira::ReadJpegFile(first.string(), a.data(), a.size(), true, 1), 1);
  ASSERT_EQ(volmira::ReadJpegFile(second.string(), b.data(), b.size(), true, 1), 1);
  int lit = 0, far = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    lit += a[i] + a[i + 1] + a[i + 2] > 60;
    for (size_t c = 0; c < 3; ++c) far += std::abs(a[i + c] - b[i + c]) > 24;
  }
  EXPECT_GT(lit, 100);  // the projection is in the picture
  EXPECT_EQ(far, 0);

  // While a command runs (a zoom of about five seconds, 33 ms a step, so that a loaded machine
  // puts the text in before its end) no text is read: every look at the clipboard before the
  // command's end is written (the next change) finds the text there.
  const uint32_t before = platform::GetClipboardSequenceNumber();
  const pid_t zoom = Spawn({fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send", "seq",
                            "@volmira|99999999|seq zoom,20,150"}, env_, root_ / "zoom.out");
  ASSERT_TRUE(WaitForMs([&] { return SeqCommandTaken(before); }, kActionWaitMs));
  const std::string text = "@volmira|99999999|change colorsat,3";
  ASSERT_TRUE(volmira::SetClipboardText(text));
  const uint32_t running = platform::GetClipboardSequenceNumber();
  int looks = 0;
  WaitForMs([&] {
    const std::string seen = volmira::GetClipboardText();
    if (platform::GetClipboardSequenceNumber() != running) return true;  // the end is out
    EXPECT_EQ(seen, text) << "read while the command ran, at look " << looks;
    return ++looks, false;
  }, kActionWaitMs);
  EXPECT_GT(looks, 0) << "the command ended before the text was put: nothing shown";
  EXPECT_EQ(Wait(zoom), 0);
  EXPECT_TRUE(WaitForMs([&] { return Setting("Option", "ColorSat") == "3"; }, kActionWaitMs));
}

// The sequencer's capture of the same view at 96 and at 192 pixels per inch (the screen the
// 192-dpi screen checks use): at 192 the picture is twice as wide and high, the view's device
// size, and each of its pixels is the one the screen doubles from the 96-dpi view.
TEST_F(LinkProcessTest, TheSequencersCaptureIsTheViewAtItsDeviceSize) {
  struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
  };
  auto shoot = [&](const std::vector<std::string>& screen, const std::string& name) {
    Shot s;
    const pid_t pid = StartViewer(screen);
    SendTaken("@volmira|99999999|load data," + DataFile());
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output," + name), 0);
    const std::string path = (program_ / "capture" / (name + ".jpg")).string();
    if (volmira::ReadJpegHeader(path, &s.w, &s.h, nullptr, 0) > 0) {
      s.pixels.resize(static_cast<size_t>(s.w) * s.h * 4);
      EXPECT_EQ(volmira::ReadJpegFile(path, s.pixels.data(), s.pixels.size(), true, 1), 1);
    }
    Stop(pid);
    return s;
  };
  // A 96-dpi screen of the 192-dpi one's size in client units, so both views are alike.
  const fs::path plain = root_ / "offscreen-96dpi.json";
  std::ofstream(plain) << "{\"screens\":[{\"name\":\"screen-96dpi\",\"x\":0,\"y\":0,\"width\":1920,"
                          "\"height\":1200,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}\n";
  const Shot single = shoot({"QT_QPA_PLATFORM=offscreen:configfile=" + plain.string()}, "at96");
  const std::string doubled =
      "QT_QPA_PLATFORM=offscreen:configfile=" +
      (fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "offscreen-192dpi.json").string();
  const Shot twice = shoot({doubled}, "at192");
  ASSERT_GT(single.w, 100);
  ASSERT_EQ(twice.w, 2 * single.w);
  ASSERT_EQ(twice.h, 2 * single.h);
  // Away from the cleared outermost pixels, on the average within the coding's few levels.
  double total = 0;
  int64_t count = 0;
  for (int y = 2; y < single.h - 2; ++y)
    for (int x = 2; x < single.w - 2; ++x)
      for (int c = 0; c < 3; ++c) {
        total += std::abs(int(single.pixels[(size_t(y) * single.w + x) * 4 + c]) -
                          int(twice.pixels[(size_t(2 * y) * twice.w + 2 * x) * 4 + c]));
        ++count;
      }
  EXPECT_LT(total / double(count), 6.0);
}

TEST_F(LinkProcessTest, EndReportWaitsForAClipboardHeldByAnotherProgram) {
  StartViewer();
  const uint32_t before = platform::GetClipboardSequenceNumber();
  const pid_t sender = Spawn({fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send", "seq",
                              "@volmira|99999999|seq save,all"}, env_, root_ / "held.out");
  ASSERT_TRUE(WaitForMs([&] { return SeqCommandTaken(before); }, kActionWaitMs));
  const auto held = Clock::now();
  {
    platform::Clipboard clipboard;
    ASSERT_TRUE(clipboard.IsOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  EXPECT_EQ(Wait(sender), 0);
  EXPECT_GE(Clock::now() - held, std::chrono::milliseconds(1200));
}

TEST_F(LinkProcessTest, PlugInStartedOrAddressed) {
  const fs::path stub = program_ / "plug-in" / "Stub";
  fs::create_directories(stub);
  {
    std::ofstream script(stub / "Stub");
    script << "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/args.txt\"\n";
  }
  fs::permissions(stub / "Stub", fs::perms::owner_all);
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq plug-in,stub"), 0);
  ASSERT_TRUE(WaitForMs([&] { return fs::exists(stub / "args.txt"); }, kActionWaitMs));
  const std::string args = ReadAll(stub / "args.txt");
  EXPECT_EQ(args.size(), 9 + DataFile().size()) << args;
  EXPECT_EQ(args.substr(8), "|" + DataFile());

  platform::PublishTopLevelWindow(0x53545542, "<Stub>");
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq plug-in,STUB,close"), 0);
  EXPECT_EQ(volmira::GetClipboardText(), "@Stub|" + args.substr(0, 8) + "|close");
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq plug-in,../plug-in/Stub"), 4);
  EXPECT_NE(ReadAll(root_ / "viewer.log").find("This module cannot be launched."), std::string::npos);
  platform::WithdrawTopLevelWindow(0x53545542);
}

// Every sequencer command refused with a message ends failed, as a capture that cannot be
// written does (the sequencer then stops): no such plug-in, a plug-in that does not start, a
// path that is no data file, a data file that does not exist, and one the loader refuses.
TEST_F(LinkProcessTest, ARefusedSequencerCommandSaysWhyAndEndsFailed) {
  const fs::path broken = program_ / "plug-in" / "Broken";
  fs::create_directories(broken);
  std::ofstream(broken / "Broken") << "#!/nowhere/interpreter\n";
  fs::permissions(broken / "Broken", fs::perms::owner_all);
  std::ofstream(root_ / "data" / "bad_797.mhd") << "NDims = 3\r\nDimSize = 0 0 0\r\n";
  std::ofstream(root_ / "data" / "bad_797.raw") << "x";
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  const fs::path log = root_ / "viewer.log";
  const struct {
    std::string command, said;
  } refusals[] = {
      {"plug-in,missing", "This module cannot be launched."},
      {"plug-in,Broken", "This module cannot be launched."},
      {"read data,/etc/passwd", "The data file must be a raw, kdz, zvol or dcm file.\n/etc/passwd"},
      {"read data," + (root_ / "data" / "missing_797.raw").string(), "The data file does not exist."},
      {"read data," + (root_ / "data" / "bad_797.raw").string(), "Null data size error"},
      {"frobnicate", "Unknown sequencer command: frobnicate"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.command);
    const size_t before = ReadAll(log).size();
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq " + r.command), 4);
    const std::string said = ReadAll(log).substr(before);
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
  }
  // What is carried out still ends done.
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq read data," + DataFile()), 0) << ReadAll(log);
}

// A script's mask that the viewer cannot make ends failed and says why: a set too small for the
// chosen level (the 99.99 % level of 4320 half-size voxels is 0). A mask made still ends done
// and is written.
TEST_F(LinkProcessTest, AScriptsMaskThatCannotBeMadeEndsFailedAndSaysWhy) {
  const sample_data::Options tiny{40, 36, 24, false, false};  // no kdz, no acquisition folders
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData((root_ / "tiny").string(), tiny, &error)) << error;
  const fs::path log = root_ / "viewer.log";
  std::ofstream(program_ / "volmira.ini") << "[Mask]\r\nDensity=50\r\n";  // a coarse cloth: a quick fit
  StartViewer();
  const std::string small = (root_ / "tiny" / "scan_797.raw").string();
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq read data," + small), 0) << ReadAll(log);
  size_t before = ReadAll(log).size();
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq mask,create"), 4);
  EXPECT_NE(ReadAll(log).substr(before).find("No mask can be made with the normalization level 99.99: its value is 0"),
            std::string::npos) << ReadAll(log).substr(before);
  EXPECT_FALSE(fs::exists(root_ / "tiny" / "scan_797.mask"));
  // A set large enough for the level gets its mask.
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq read data," + DataFile()), 0) << ReadAll(log);
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq mask,create"), 0) << ReadAll(log);
  EXPECT_TRUE(fs::exists(fs::path(DataFile()).replace_extension("mask")));
  // It was saved: the next open has no unsaved mask to ask about.
  before = ReadAll(log).size();
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq read data," + small), 0) << ReadAll(log);
  EXPECT_EQ(ReadAll(log).substr(before).find("The mask you created was not saved"), std::string::npos)
      << ReadAll(log).substr(before);
}

// A text the sender is given that is no sequencer command for a viewer is refused at once with
// the form it takes: no viewer would ever report it finished. Nothing goes on the clipboard.
TEST_F(LinkProcessTest, TheSenderRefusesATextThatIsNoSequencerCommand) {
  const std::string form = "@volmira|<viewer id>|seq <verb>[,<arguments>]";
  for (const std::string& text : {"read data," + DataFile(), std::string("@volmira|99999999|change colorsat,3"),
                                  std::string("@volmira|99999999|seq zoom,2|seq zoom,3"), std::string()}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_EQ(Send("seq", text, &out), 3);
    EXPECT_NE(out.find(form), std::string::npos) << out;
    EXPECT_EQ(StoredRecord(volmira::kSeqCommandFormat), "");
  }
  std::string out;
  EXPECT_EQ(Send("sequence", "x", &out), 3);
  EXPECT_NE(out.find(form), std::string::npos) << out;
}

// A timeout that is no number of milliseconds the sender can wait (negative, 2^31 and more,
// 2^32, none, a unit after it) is refused at once with what it must be; nothing is sent.
TEST_F(LinkProcessTest, TheSenderRefusesATimeoutThatIsNoMillisecondCount) {
  const fs::path sender = fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send";
  for (const char* timeout : {"-1", "2147483648", "4294967296", "18446744073709551617", "0", "", "5s", " 10", "abc"}) {
    SCOPED_TRACE(timeout);
    const fs::path output = root_ / "timeout.out";
    const auto start = Clock::now();
    EXPECT_EQ(Wait(Spawn({sender.string(), "seq", "@volmira|99999999|seq zoom,2", timeout}, env_, output)), 3);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kActionWaitMs));
    EXPECT_NE(ReadAll(output).find("the timeout must be a whole number of milliseconds from 1 to 2147483647"),
              std::string::npos) << ReadAll(output);
    EXPECT_EQ(StoredRecord(volmira::kSeqCommandFormat), "");
  }
  // A timeout in range is waited out (no viewer runs here).
  const fs::path output = root_ / "timeout.out";
  EXPECT_EQ(Wait(Spawn({sender.string(), "seq", "@volmira|99999999|seq zoom,2", "1"}, env_, output)), 2) << ReadAll(output);
}

// Senders at once, each a loop of real sender processes of 20 captures, against one viewer:
// each "done" is the sender's own capture, on disk when its sender returns; a command another
// sender's would have replaced goes when the place is free, or again; none is lost.
TEST_F(LinkProcessTest, SendersAtOnceAreEachToldOnlyOfTheirOwnCommands) {
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  const fs::path capture = program_ / "capture";
  const fs::path sender = fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "volmira_send";
  constexpr int kCaptures = 20;
  for (const int senders : {2, 4}) {
    SCOPED_TRACE(std::to_string(senders) + " senders");
    std::vector<int> done(senders), failed(senders), early(senders);
    std::vector<std::thread> loops;
    for (int k = 0; k < senders; ++k)
      loops.emplace_back([&, k] {
        for (int i = 0; i < kCaptures; ++i) {
          const std::string name = "n" + std::to_string(senders) + "s" + std::to_string(k) + "c" + std::to_string(i);
          // A bound only: each waits for the others' commands before its own.
          const int status = Wait(Spawn({sender.string(), "seq", "@volmira|99999999|seq capture,output," + name,
                                         std::to_string(4 * kActionWaitMs)},
                                        env_, root_ / ("send" + std::to_string(k) + ".out")));
          if (status == 0) {
            ++done[k];
            early[k] += !fs::exists(capture / (name + ".jpg"));
          } else {
            ++failed[k];
          }
        }
      });
    for (std::thread& t : loops) t.join();
    int carried = 0, reportedDone = 0, reportedFailed = 0, doneEarly = 0;
    for (int k = 0; k < senders; ++k) {
      reportedDone += done[k], reportedFailed += failed[k], doneEarly += early[k];
      for (int i = 0; i < kCaptures; ++i)
        carried += fs::exists(capture / ("n" + std::to_string(senders) + "s" + std::to_string(k) + "c" +
                                         std::to_string(i) + ".jpg"));
    }
    std::printf("senders %d, sends %d, carried out %d, reported done %d, reported failed %d, done before their "
                "capture existed %d\n",
                senders, senders * kCaptures, carried, reportedDone, reportedFailed, doneEarly);
    EXPECT_EQ(doneEarly, 0);
    EXPECT_EQ(reportedDone, senders * kCaptures);
    EXPECT_EQ(carried, senders * kCaptures);
  }
  for (const auto& e : fs::directory_iterator(capture))
    EXPECT_EQ(e.path().stem().string().find('_'), std::string::npos) << e.path() << ": carried out twice";
}

// Other programs of the session that open and close the store in a loop, each a process of the
// store's own client (session_store_testprog busy); they stop when the object goes.
class BusyStore {
 public:
  BusyStore(const fs::path& folder, int clients) : quit_(folder / "busy.quit") {
    fs::remove(quit_);
    for (int i = 0; i < clients; ++i)
      pids_.push_back(Spawn({(fs::path(VOLMIRA_TEST_BIN_DIR) / "session_store_testprog").string(), "busy",
                             std::to_string(i), quit_.string()},
                            {}, folder / "busy.out"));
  }
  ~BusyStore() {
    std::ofstream(quit_) << "";
    for (pid_t pid : pids_)
      if (pid > 0) volmira::testing::WaitForExit(pid, volmira::testing::kStateDeadlineMs / 1000);
  }
  // Every client has held the store once.
  bool Running() const {
    return WaitForMs([&] {
      for (size_t i = 0; i < pids_.size(); ++i)
        if (!fs::exists(quit_.string() + "." + std::to_string(i) + ".ready")) return false;
      return true;
    }, kActionWaitMs);
  }

 private:
  fs::path quit_;
  std::vector<pid_t> pids_;
};

// While 16 other clients hold the store busy, sequencer commands sent through the record and
// waited for, and sequencer commands sent as texts, in turn: a sender is told "done" only once
// its own command has been carried out (its capture is there when it exits), and every command
// sent is carried out once; none is lost.
TEST_F(LinkProcessTest, EverySendersDoneIsItsOwnCommandWhileTheStoreIsBusy) {
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  BusyStore busy(root_, 16);
  ASSERT_TRUE(busy.Running());
  const fs::path capture = program_ / "capture";
  constexpr int kPairs = 4;
  int sent = 0, done = 0, failed = 0;
  for (int i = 0; i < kPairs; ++i) {
    const std::string own = "seq" + std::to_string(i);
    ++sent;
    const int status = Send("seq", "@volmira|99999999|seq capture,output," + own);
    if (status == 0) {
      ++done;
      EXPECT_TRUE(fs::exists(capture / (own + ".jpg"))) << own << " was reported done before it was carried out";
    } else {
      ++failed;
      ADD_FAILURE() << own << ": status " << status;
    }
    // A sequencer command as a text, carried out before the next command is sent: its end,
    // which nobody waits for, is what a sender could take for its own.
    const std::string name = "text" + std::to_string(i);
    ++sent;
    ASSERT_EQ(Send("text", "@volmira|99999999|seq capture,output," + name), 0);
    EXPECT_TRUE(WaitForMs([&] { return fs::exists(capture / (name + ".jpg")); }, kActionWaitMs)) << name << " was lost";
  }
  int carried = 0;
  for (int i = 0; i < kPairs; ++i)
    for (const char* kind : {"seq", "text"}) carried += fs::exists(capture / (kind + std::to_string(i) + ".jpg"));
  for (const auto& e : fs::directory_iterator(capture))
    EXPECT_EQ(e.path().stem().string().find('_'), std::string::npos) << e.path() << ": carried out twice";
  std::printf("sent %d, carried out %d, reported done %d, reported failed %d\n", sent, carried, done, failed);
  EXPECT_EQ(carried, sent);
}

// SIGTERM while a message box is up (the question that "A" with Shift asks, on a virtual
// screen): the viewer saves its settings, leaves the box's loop with its own, and ends with
// status 0.
TEST_F(LinkProcessTest, SigtermEndsTheViewerFromUnderAMessageBox) {
  std::unique_ptr<volmira::testing::VirtualScreen> started;
  OpenScreen(started);
  if (!started) return;
  const volmira::testing::VirtualScreen& screen = *started;
  std::ofstream(program_ / "volmira.ini", std::ios::binary) << "[config]\r\nAnnotation=1\r\n";
  const pid_t viewer = StartViewer(screen.Environment(), /*boxesShown=*/true);
  ASSERT_TRUE(screen.WaitForWindow("volmira", kActionWaitMs).has_value()) << ReadAll(root_ / "viewer.log");
  const std::optional<volmira::testing::ScreenArea> window = PlacedWindow(screen);
  ASSERT_TRUE(window.has_value()) << "the viewer keeps changing";
  // Lamp "A", lit: a click the window took to become active is clicked again.
  auto boxUp = [&](int ms) { return WaitForMs([&] { return screen.VisibleWindows("volmira", viewer).size() >= 2; }, ms); };
  bool up = false;
  for (int click = 0; click < 5 && !up; ++click) {
    ASSERT_TRUE(screen.Click(window->x + 593, window->y + 62, {"shift"}));
    up = boxUp(click < 4 ? 5000 : kActionWaitMs);
  }
  ASSERT_TRUE(up) << "no box\n" << ReadAll(root_ / "viewer.log");
  ASSERT_EQ(Setting("config", "AbnormalEnd"), "1");
  viewers_.clear();
  EXPECT_EQ(volmira::testing::EndAndWait(viewer, 30), 0) << ReadAll(root_ / "viewer.log");  // SIGKILL after 30 s
  EXPECT_EQ(Setting("config", "AbnormalEnd"), "0");
  EXPECT_EQ(Setting("config", "Annotation"), "1");  // the box's Escape answer deleted nothing
}

// SIGTERM while a load's error box is up (a data file shorter than its header says, on a
// virtual screen): the close must wait for the load, and the load for the box; the box answers
// as Escape would, the load ends, and the viewer closes without anybody's answer.
TEST_F(LinkProcessTest, SigtermEndsTheViewerFromUnderALoadsMessageBox) {
  std::unique_ptr<volmira::testing::VirtualScreen> started;
  OpenScreen(started);
  if (!started) return;
  const volmira::testing::VirtualScreen& screen = *started;
  const fs::path data = root_ / "data";
  fs::copy_file(data / "scan_797.mhd", data / "short_797.mhd");
  {
    std::ofstream out(data / "short_797.raw", std::ios::binary);
    out << ReadAll(data / "scan_797.raw").substr(0, fs::file_size(data / "scan_797.raw") / 2);
  }
  const pid_t viewer = StartViewer(screen.Environment(), /*boxesShown=*/true);
  ASSERT_TRUE(screen.WaitForWindow("volmira", kActionWaitMs).has_value()) << ReadAll(root_ / "viewer.log");
  ASSERT_EQ(Send("text", "@volmira|99999999|load data," + (data / "short_797.raw").string()), 0);
  ASSERT_TRUE(WaitForMs([&] { return screen.VisibleWindows("volmira", viewer).size() >= 2; }, kActionWaitMs))
      << "no box\n" << ReadAll(root_ / "viewer.log");
  ASSERT_EQ(Setting("config", "AbnormalEnd"), "1");
  viewers_.clear();
  EXPECT_EQ(volmira::testing::EndAndWait(viewer, 30), 0) << ReadAll(root_ / "viewer.log");  // SIGKILL after 30 s
  EXPECT_EQ(Setting("config", "AbnormalEnd"), "0");
}

// Files dragged from another program and dropped on the viewer's window on a real screen: one
// data file in another folder opens, and the browser goes to that folder; two files at once
// change nothing; a text file and a folder are refused with the extension message.
TEST_F(LinkProcessTest, FilesDroppedFromAnotherProgramOnTheRealScreen) {
  std::unique_ptr<volmira::testing::VirtualScreen> started;
  OpenScreen(started);
  if (!started) return;
  const volmira::testing::VirtualScreen& screen = *started;
  const fs::path data = root_ / "data", other = root_ / "other" / "place";
  fs::create_directories(other);
  for (const char* ext : {".raw", ".mhd"}) fs::copy_file(data / (std::string("scan_756") + ext), other / (std::string("scan_756") + ext));
  std::ofstream(root_ / "note.txt") << "not a volume\n";
  std::ofstream(program_ / "volmira.ini", std::ios::binary) << "[config]\r\nLedData=0\r\n";
  const pid_t viewer = StartViewer(screen.Environment());
  ASSERT_TRUE(screen.WaitForWindow("volmira", kActionWaitMs).has_value()) << ReadAll(root_ / "viewer.log");
  SendTaken("@volmira|99999999|load data," + DataFile());
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq capture,output,first"), 0) << ReadAll(root_ / "viewer.log");
  const std::optional<volmira::testing::ScreenArea> window = PlacedWindow(screen);
  ASSERT_TRUE(window.has_value()) << "the viewer keeps changing";
  const std::string refusal = "The extension of the dropped file must be 'raw', 'kdz' or 'dcm'.";
  auto refusals = [&] {
    const std::string log = ReadAll(root_ / "viewer.log");
    int n = 0;
    for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal, at + 1)) ++n;
    return n;
  };
  // Pressed in the source's window, carried over in steps and released over the view's left.
  auto drop = [&](const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {(fs::path(VOLMIRA_PROGRAM_DIR).parent_path() / "tools" / "drag_source").string()};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const fs::path said = root_ / "drag.out";
    fs::remove(said);
    const pid_t source = Spawn(argv, screen.Environment(), said);
    std::optional<volmira::testing::ScreenArea> at;
    const bool ready = WaitForMs([&] {
      return ReadAll(said).find("ready") != std::string::npos && (at = screen.FindWindow("drag source")).has_value();
    }, kActionWaitMs);
    std::string result;
    if (ready) {
      const int x0 = at->x + at->width / 2, y0 = at->y + at->height / 2;
      const int x1 = window->x + 40, y1 = window->y + 300;
      EXPECT_TRUE(screen.Xdotool({"search", "--name", "^drag source$", "windowactivate", "--sync",
                                  "mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"}));
      // The moves count once the source's drag has begun.
      EXPECT_TRUE(WaitForMs([&] { return ReadAll(said).find("dragging") != std::string::npos; }, kActionWaitMs));
      std::vector<std::string> chain;
      for (int step = 1; step <= 8; ++step)
        chain.insert(chain.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * step / 8),
                                   std::to_string(y0 + (y1 - y0) * step / 8), "sleep", "0.1"});
      chain.insert(chain.end(), {"mousemove", std::to_string(x1), std::to_string(y1 + 2), "sleep", "0.2", "mouseup", "1"});
      EXPECT_TRUE(screen.Xdotool(chain));
      WaitForMs([&] { result = ReadAll(said); return result.find("dropped") != std::string::npos || result.find("refused") != std::string::npos; },
                kActionWaitMs);
    }
    // The viewer takes the paths from the source after the drop: the source stays until the
    // viewer has answered a command sent after it.
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,after"), 0);
    kill(source, SIGTERM);
    Wait(source);
    return result;
  };
  EXPECT_NE(drop({(other / "scan_756.raw").string()}).find("dropped"), std::string::npos);
  EXPECT_EQ(drop({(data / "scan_797.raw").string(), (other / "scan_756.raw").string()}).find("refused"), std::string::npos);
  EXPECT_NE(drop({(root_ / "note.txt").string()}).find("dropped"), std::string::npos);
  EXPECT_TRUE(WaitForMs([&] { return refusals() == 1; }, kActionWaitMs)) << ReadAll(root_ / "viewer.log");
  drop({data.string()});
  EXPECT_TRUE(WaitForMs([&] { return refusals() == 2; }, kActionWaitMs)) << ReadAll(root_ / "viewer.log");
  viewers_.clear();
  EXPECT_EQ(volmira::testing::EndAndWait(viewer, 30), 0) << ReadAll(root_ / "viewer.log");
  EXPECT_EQ(Setting("config", "DataPath"), (other / "scan_756.raw").string());
  // The browser went to the dropped set's folder: its folder box keeps it.
  EXPECT_NE(ReadAll(program_ / "dir_list.txt").find(other.string()), std::string::npos) << ReadAll(program_ / "dir_list.txt");
}

// SIGTERM when the close itself would ask (boxes shown, offscreen: one left to wait would hold
// the viewer): after a tracking run, the tracks are saved without a question; with view
// settings that cannot be written, that is said on standard error and the exit status says
// it. Either way the viewer ends within seconds.
TEST_F(LinkProcessTest, SigtermEndsWithoutWaitingOnWhatTheCloseWouldAsk) {
  const fs::path data = root_ / "data";
  const struct {
    const char* name;
    bool settingsBlocked;  // a folder where the data set's view settings go
    int status;
    const char* said;
  } cases[] = {
      {"unsaved tracks", false, 0, "Tracing results have not been saved yet."},
      {"view settings that cannot be written", true, 1, "Cannot write the view settings:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(data / "scan_797.track");
    fs::remove_all(data / "scan_797.ini");
    fs::remove(root_ / "viewer.log");
    const pid_t viewer = StartViewer({}, /*boxesShown=*/true);
    SendTaken("@volmira|99999999|load data," + DataFile());
    for (const char* step : {"tracking,open", "tracking,node,20,11,11", "tracking,start"})
      ASSERT_EQ(Send("seq", std::string("@volmira|99999999|seq ") + step), 0) << step << ReadAll(root_ / "viewer.log");
    if (c.settingsBlocked) {
      fs::remove(data / "scan_797.ini");
      fs::create_directory(data / "scan_797.ini");
    }
    viewers_.clear();
    const auto start = Clock::now();
    const int status = volmira::testing::EndAndWait(viewer, 30);  // SIGKILL after 30 s
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string log = ReadAll(root_ / "viewer.log");
    std::printf("%s: exit status %d after %.1f s, tracks %s\n", c.name, status, seconds,
                fs::exists(data / "scan_797.track") ? "saved" : "lost");
    EXPECT_EQ(status, c.status) << log;
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(data / "scan_797.track")) << log;
    EXPECT_EQ(Setting("config", "AbnormalEnd"), "0");
  }
  fs::remove_all(data / "scan_797.ini");
}

// A FIFO, or a link to /dev/zero, named as a data set's header: listing the folder, opening
// another data set there and "load data" of either leave the viewer answering, and SIGTERM
// still ends it.
TEST_F(LinkProcessTest, AFifoOrADeviceNamedAsAHeaderNeverHoldsTheViewer) {
  const fs::path data = root_ / "data";
  ASSERT_EQ(::mkfifo((data / "fifo_797.mhd").c_str(), 0600), 0);
  std::ofstream(data / "fifo_797.raw", std::ios::binary) << std::string(64, '\0');
  fs::create_symlink("/dev/zero", data / "zero_797.mhd");
  std::ofstream(data / "zero_797.raw", std::ios::binary) << std::string(64, '\0');
  const pid_t pid = StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());  // the browser lists the folder
  // Expectations only from here: a viewer that hangs must still reach the end below.
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,listed"), 0) << ReadAll(root_ / "viewer.log");
  SendTaken("@volmira|99999999|update filer");
  for (const char* name : {"fifo_797.raw", "zero_797.raw"}) {
    const std::string path = (data / name).string();
    const size_t said = ReadAll(root_ / "viewer.log").size();
    SendTaken("@volmira|99999999|load data," + path);
    // Refused with the header's message, and the viewer goes on taking commands.
    EXPECT_TRUE(WaitForMs([&] { return ReadAll(root_ / "viewer.log").find("ERROR in ReadMhd()", said) != std::string::npos; },
                          kActionWaitMs)) << name;
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,after"), 0) << name << ReadAll(root_ / "viewer.log");
  }
  SendTaken("@volmira|99999999|load data," + DataFile());
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,again"), 0);
  viewers_.clear();
  EXPECT_EQ(volmira::testing::EndAndWait(pid, 30), 0);  // SIGTERM, or SIGKILL after 30 s
}

// "seq read data" and "load data" of a FIFO, or of a link to /dev/zero, named like a data
// file: refused with the path named, the sequencer's end failed, and the data set open before
// stays open under its own name, so that the close writes its view settings and no others.
TEST_F(LinkProcessTest, SpecialFilesNamedLikeDataAreRefusedAndTheOpenSetKeepsItsName) {
  const fs::path data = root_ / "data";
  ASSERT_EQ(::mkfifo((data / "fifo_797.raw").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", data / "zero_797.raw");
  const pid_t pid = StartViewer();
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq read data," + DataFile()), 0) << ReadAll(root_ / "viewer.log");
  fs::remove(data / "scan_797.ini");
  const std::string refused = "The data file is not a regular file (a FIFO, a device, ...).\n";
  for (const char* name : {"fifo_797.raw", "zero_797.raw"}) {
    const std::string path = (data / name).string();
    size_t said = ReadAll(root_ / "viewer.log").size();
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq read data," + path), 4) << name;
    EXPECT_NE(ReadAll(root_ / "viewer.log").find(refused + path, said), std::string::npos) << name;
    said = ReadAll(root_ / "viewer.log").size();
    SendTaken("@volmira|99999999|load data," + path);
    EXPECT_TRUE(WaitForMs([&] { return ReadAll(root_ / "viewer.log").find(refused + path, said) != std::string::npos; },
                          kActionWaitMs)) << name;
    // Still the data set it was: it is shown and captured.
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output," + std::string(name, 4)), 0) << name;
  }
  Stop(pid);
  EXPECT_TRUE(fs::exists(data / "scan_797.ini"));
  for (const char* side : {"fifo_797.ini", "zero_797.ini", "fifo_797.jpg", "zero_797.jpg"})
    EXPECT_FALSE(fs::exists(data / side)) << side;
  EXPECT_EQ(Setting("config", "DataPath"), DataFile());
}

// A capture into a read-only folder, onto a full disk (the file-size limit of the viewer's
// process, SIGXFSZ ignored, as a disk's end looks to a writer) or with a 300-character name:
// each is said with its cause, and the sequencer's end reports the failure.
TEST_F(LinkProcessTest, ACaptureThatCannotBeWrittenIsSaidAndReportedFailed) {
  ::signal(SIGXFSZ, SIG_IGN);  // inherited by the viewer
  const pid_t pid = StartViewer();
  ::signal(SIGXFSZ, SIG_DFL);
  SendTaken("@volmira|99999999|load data," + DataFile());
  const fs::path log = root_ / "viewer.log";
  auto failsSaying = [&](const std::string& name, const std::string& cause) {
    const size_t before = ReadAll(log).size();
    EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output," + name), 4) << cause;
    const std::string said = ReadAll(log).substr(before);
    EXPECT_NE(said.find("The capture could not be saved."), std::string::npos) << said;
    EXPECT_NE(said.find(cause), std::string::npos) << said;
  };
  failsSaying(std::string(300, 'n'), "The file name is too long.");

  const fs::path capture = program_ / "capture";
  ASSERT_TRUE(fs::is_directory(capture));
  if (platform::MakeReadOnly(capture.string(), true)) {
    failsSaying("readonly", "(read-only)");
    platform::MakeReadOnly(capture.string(), false);
  } else {
    ADD_FAILURE() << "the capture folder could not be made read-only";
  }

  struct rlimit small {4096, RLIM_INFINITY}, none {RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &small, nullptr), 0);
  failsSaying("full", "There is not enough free space on the disk.");
  ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &none, nullptr), 0);
  for (const auto& e : fs::directory_iterator(capture))
    EXPECT_EQ(e.path().filename().string().find("full"), std::string::npos) << e.path();  // no half picture
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,fine"), 0);
  EXPECT_TRUE(fs::exists(capture / "fine.jpg"));
}

// Data sets opened and closed again with nothing touched: side files the reader cannot use
// and links stay as they are; the view settings, which every close writes, replace their
// link by a plain file no more readable than the link's target.
TEST_F(LinkProcessTest, SideFilesNobodyChangedStayAndALinkedSettingsFileStaysPrivate) {
  const fs::path data = root_ / "data", elsewhere = root_ / "elsewhere", secret = root_ / "private";
  fs::create_directories(elsewhere);
  fs::create_directories(secret);
  fs::permissions(secret, fs::perms::owner_all, fs::perm_options::replace);
  const struct {
    const char* name;
    const char* ext;
    const char* bytes;
    fs::path target;  // empty: a plain file beside the data
    bool rewritten;
  } cases[] = {
      {"short_797", ".ann", "001 0002\r\n\r\n", {}, false},
      {"linkann_797", ".ann", "003 0001 0002 0003 kept\r\n", elsewhere / "shared.ann", false},
      {"linkuser_797", ".user", "0001 0002 0003 08 02\r\n", elsewhere / "shared.user", false},
      {"linkini_797", ".ini", "ZoomRatio = 5\r\n", secret / "view.ini", true},
  };
  for (const auto& c : cases) {
    for (const char* ext : {".raw", ".mhd"}) fs::copy_file(data / (std::string("scan_797") + ext), data / (c.name + std::string(ext)));
    const fs::path side = data / (c.name + std::string(c.ext));
    std::ofstream(c.target.empty() ? side : c.target, std::ios::binary) << c.bytes;
    if (!c.target.empty()) {
      fs::permissions(c.target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
      fs::create_symlink(c.target, side);
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.ext);
    // Opened, shown, and the viewer closed.
    const pid_t pid = StartViewer();
    SendTaken("@volmira|99999999|load data," + (data / (c.name + std::string(".raw"))).string());
    ASSERT_EQ(Send("seq", "@volmira|99999999|seq capture,output,shown"), 0) << ReadAll(root_ / "viewer.log");
    Stop(pid);
    const fs::path side = data / (c.name + std::string(c.ext));
    if (!fs::exists(fs::symlink_status(side))) {
      ADD_FAILURE() << "deleted";
      continue;
    }
    if (!c.target.empty()) {
      EXPECT_EQ(ReadAll(c.target), c.bytes);  // a link is never written through
    }
    if (!c.rewritten) {
      EXPECT_EQ(fs::is_symlink(side), !c.target.empty());
      EXPECT_EQ(ReadAll(side), c.bytes);
      continue;
    }
    EXPECT_FALSE(fs::is_symlink(side));
    EXPECT_NE(ReadAll(side).find("Pivot = "), std::string::npos);
    EXPECT_EQ(fs::status(side).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// "seq save,all" into a data folder that cannot be written: said with its cause, and the
// sequencer's end reports the failure; writable again, it reports success.
TEST_F(LinkProcessTest, ASaveThatCannotBeWrittenIsSaidAndReportedFailed) {
  StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  ASSERT_EQ(Send("seq", "@volmira|99999999|seq save,all"), 0);
  const fs::path log = root_ / "viewer.log", data = root_ / "data";
  const size_t before = ReadAll(log).size();
  if (!platform::MakeReadOnly(data.string(), true)) {
    platform::MakeReadOnly(data.string(), false);
    GTEST_SKIP() << "the data folder cannot be made read-only here";
  }
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq save,all"), 4);
  ASSERT_TRUE(platform::MakeReadOnly(data.string(), false));
  const std::string said = ReadAll(log).substr(before);
  EXPECT_NE(said.find("Cannot write the view settings:\nThis place cannot be written to (read-only).\n" +
                      (data / "scan_797.ini").string()),
            std::string::npos)
      << said;
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq save,all"), 0) << ReadAll(log).substr(before);
}

// A DICOM file whose data set is deflated is refused with its transfer syntax named.
TEST_F(LinkProcessTest, ADeflatedDicomFileIsRefusedWithItsTransferSyntax) {
  std::string bytes(128, '\0');
  bytes += "DICM";
  const std::string syntax = "1.2.840.10008.1.2.1.99";
  bytes += std::string("\x02\x00\x10\x00UI", 6) + char(syntax.size()) + '\0' + syntax;
  for (uint32_t x = 1; bytes.size() < 40000;) {  // what a deflated data set looks like: noise
    x = x * 1103515245u + 12345u;
    bytes += char(x >> 24);
  }
  const fs::path dcm = root_ / "data" / "deflated.dcm";
  std::ofstream(dcm, std::ios::binary) << bytes;
  StartViewer();
  SendTaken("@volmira|99999999|load data," + dcm.string());
  EXPECT_TRUE(WaitForMs([&] {
    return ReadAll(root_ / "viewer.log")
               .find("ERROR in ReadDicomInfo() : the data set is deflated (transfer syntax " + syntax + ")") !=
           std::string::npos;
  }, kActionWaitMs)) << ReadAll(root_ / "viewer.log");
}

// A data set of one slice is opened again at the next start as any data set is; after a run
// that did not end normally only its folder is, and the viewer says why.
TEST_F(LinkProcessTest, AOneSliceDataSetOpensAgainAtStartOrTheViewerSaysWhyNot) {
  sample_data::Options o;
  o.depth = 1;
  o.writeKdz = false;
  o.writeAcquisition = false;
  std::string error;
  ASSERT_TRUE(sample_data::WriteSampleData((root_ / "slice").string(), o, &error)) << error;
  const std::string slice = (root_ / "slice" / "scan_797.raw").string();
  std::ofstream(program_ / "volmira.ini", std::ios::binary) << "[config]\r\nDataPath=" << slice << "\r\n";
  const pid_t first = StartViewer();
  const std::vector<uint8_t> shown = Capture("reopened");
  int lit = 0;
  for (size_t i = 0; i + 3 < shown.size(); i += 4) lit += shown[i] + shown[i + 1] + shown[i + 2] > 60;
  EXPECT_GT(lit, 100) << ReadAll(root_ / "viewer.log");
  EXPECT_EQ(ReadAll(root_ / "viewer.log").find("message box"), std::string::npos) << ReadAll(root_ / "viewer.log");
  Stop(first);
  ASSERT_EQ(Setting("config", "DataPath"), slice);

  // As a run killed while the data set was open leaves the settings.
  ASSERT_TRUE(platform::WritePrivateProfileString("config", "AbnormalEnd", "1", (program_ / "volmira.ini").string()));
  StartViewer();
  EXPECT_TRUE(WaitForMs([&] {
    const std::string log = ReadAll(root_ / "viewer.log");
    return log.find("did not end normally") != std::string::npos && log.find(slice) != std::string::npos;
  }, kActionWaitMs)) << ReadAll(root_ / "viewer.log");
}

// The viewer's peak resident memory so far, in KiB (0 when it cannot be read).
long PeakKiB(pid_t pid) {
  const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

TEST_F(LinkProcessTest, HostileSequencerNumbersNeitherEndNorStallTheViewer) {
  const pid_t viewer = StartViewer();
  SendTaken("@volmira|99999999|load data," + DataFile());
  const std::vector<uint8_t> before = Capture("before");
  ASSERT_FALSE(before.empty());
  // A pivot at an int's end, colour windows near a double's, a window centre no int holds:
  // each command ends, the viewer lives and takes the next text, and the view is unchanged.
  const char* texts[] = {"seq move,0,-2147483648,0", "seq color,depth,-1e308,1e308",
                         "seq color,range,-2e304,-1e304", "seq window,1e300,5",
                         "seq move,2147483647,2147483647,2147483647,200"};
  int sat = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(Send("seq", std::string("@volmira|99999999|") + text), 0);
    ASSERT_EQ(waitpid(viewer, nullptr, WNOHANG), 0) << "the viewer ended\n" << ReadAll(root_ / "viewer.log");
    sat = sat == 3 ? 2 : 3;
    SendTaken("@volmira|99999999|change colorsat," + std::to_string(sat));
    if (!WaitForMs([&] { return Setting("Option", "ColorSat") == std::to_string(sat); }, kActionWaitMs)) {
      kill(viewer, SIGKILL);  // it spins: no SIGTERM would reach its loop
      Wait(viewer);
      viewers_.clear();
      FAIL() << "the viewer takes no further text";
    }
  }
  const std::vector<uint8_t> after = Capture("after");
  ASSERT_EQ(after.size(), before.size());
  int far = 0;
  for (size_t i = 0; i < after.size(); ++i) far += std::abs(after[i] - before[i]) > 24;
  EXPECT_EQ(far, 0);
}

TEST_F(LinkProcessTest, ATinyFileThatAsksForGigabytesOfImageIsRefused) {
  const pid_t viewer = StartViewer();
  // 24 KB of voxels in a line: its projection image would be 12000 pixels square.
  const fs::path raw = root_ / "data" / "line.raw";
  {
    std::ofstream out(raw, std::ios::binary);
    const std::vector<uint16_t> voxels(12000, 1000);
    out.write(reinterpret_cast<const char*>(voxels.data()), static_cast<std::streamsize>(voxels.size() * 2));
    std::ofstream(root_ / "data" / "line.mhd")
        << "ObjectType = Image\r\nNDims = 3\r\nDimSize = 1 1 12000\r\nElementType = MET_USHORT\r\n";
  }
  const long peak = PeakKiB(viewer);
  SendTaken("@volmira|99999999|load data," + raw.string());
  ASSERT_TRUE(WaitForMs([&] { return ReadAll(root_ / "viewer.log").find("Insufficient Memory") != std::string::npos; },
                        kActionWaitMs))
      << ReadAll(root_ / "viewer.log");
  EXPECT_LT(PeakKiB(viewer) - peak, 512 * 1024) << "KiB more at the peak";
  // The viewer goes on: the sample opens and is captured.
  SendTaken("@volmira|99999999|load data," + DataFile());
  EXPECT_EQ(Send("seq", "@volmira|99999999|seq capture,output,after"), 0);
  EXPECT_TRUE(fs::exists(program_ / "capture" / "after.jpg"));
}


// Pixels of two captures of one size that differ clearly in a channel (all when the sizes differ).
int FarPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.empty() || a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()) / 4) + 1;
  int far = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4)
    far += std::abs(a[i] - b[i]) > 24 || std::abs(a[i + 1] - b[i + 1]) > 24 || std::abs(a[i + 2] - b[i + 2]) > 24;
  return far;
}

// The link lamp switched on with a click on a virtual screen, records put under HX_LINK as any
// process of the user may put them: one that is no rotation, or whose pivot lies outside the
// volume, leaves the viewer running and its view as it was, and the next sound record is still
// followed. One kind of record a test, each with a viewer of its own: every record costs a few
// captures, each waiting for the sequencer's half-second look.
enum class HostileRecords { kEntriesOutOfRange, kMatricesThatAreNoRotation, kCubesThatAreNoRotation, kPivotsOutsideTheVolume };

void PrintTo(HostileRecords kind, std::ostream* os) { *os << static_cast<int>(kind); }

class LinkedViewerRecordTest : public LinkProcessTest, public ::testing::WithParamInterface<HostileRecords> {};

TEST_P(LinkedViewerRecordTest, ALinkedViewerTakesNoRecordThatIsNoView) {
  std::unique_ptr<volmira::testing::VirtualScreen> started;
  OpenScreen(started);
  if (!started) return;
  const volmira::testing::VirtualScreen& screen = *started;
  const pid_t viewer = StartViewer(screen.Environment());
  SendTaken("@volmira|99999999|load data," + DataFile());
  ASSERT_TRUE(screen.WaitForWindow("volmira", kActionWaitMs).has_value()) << ReadAll(root_ / "viewer.log");
  // Where the window is once it has placed itself and drawn the data set.
  const std::optional<volmira::testing::ScreenArea> window = PlacedWindow(screen);
  ASSERT_TRUE(window.has_value()) << "the viewer keeps changing";

  // Lamp L, last of the panel's second row; lit, its middle changes colour.
  const int lampX = window->x + 621, lampY = window->y + 62;
  const volmira::testing::ScreenArea spot{lampX - 6, lampY - 4, 12, 8};
  // The pointer over the lamp first, so that what changes after the click is its light, not
  // a hover.
  ASSERT_TRUE(screen.Move(lampX, lampY));
  ASSERT_TRUE(screen.WaitUntilStill(spot, kActionWaitMs, 1000));
  const std::vector<uint8_t> dark = screen.Grab(spot);
  ASSERT_TRUE(screen.Click(lampX, lampY));
  ASSERT_TRUE(WaitForMs([&] { return screen.Grab(spot) != dark; }, kActionWaitMs)) << "lamp L did not light";

  using volmira::Matrix3;
  const sample_data::Options sample;  // the volume's size
  const int32_t w = static_cast<int32_t>(sample.width);
  const std::array<int32_t, 3> centre{w / 2, static_cast<int32_t>(sample.height / 2),
                                      static_cast<int32_t>(sample.depth / 2)};
  int32_t counter = 0;
  // A record of a partner viewer. The viewer reads the link record at every tick and draws
  // what it took at the next one, and it takes a sequencer command every half second: a capture
  // shows what the record left unless its command came in the very tick that read the record;
  // a second capture always does.
  auto put = [&](const Matrix3& m, const Matrix3& cube, const std::array<int32_t, 3>& pivot) {
    volmira::ViewLinkRecord r;
    r.linkId = 22222222;
    r.counter = ++counter;
    r.matrix = m;
    r.cube = cube;
    r.pivot = pivot;
    r.zoomLevel = 4;  // the zoom a viewer starts with
    const auto bytes = volmira::EncodeViewLinkRecord(r);
    EXPECT_TRUE(volmira::WriteClipboardRecord(volmira::kViewLinkFormat, bytes.data(), volmira::kViewLinkBytes));
  };
  auto settled = [&](const std::string& name) {
    Capture(name + "_first");
    return Capture(name);
  };
  // How far the view is from `expected` once it has followed a record: at once, or at the latest
  // by the second capture.
  auto followed = [&](const std::string& name, const std::vector<uint8_t>& expected) {
    const int far = FarPixels(Capture(name), expected);
    return far == 0 ? 0 : FarPixels(Capture(name + "_again"), expected);
  };
  // The two views a partner shows in turn: straight on, and a quarter turn.
  const Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1}, turned{0, 0, -1, 0, 1, 0, 1, 0, 0};
  const Matrix3 views[2] = {identity, turned};
  std::vector<uint8_t> shown[2];
  for (int v : {0, 1}) {
    put(views[v], views[v], centre);
    shown[v] = settled("view" + std::to_string(v));
    ASSERT_FALSE(shown[v].empty()) << ReadAll(root_ / "viewer.log");
  }
  ASSERT_GT(FarPixels(shown[0], shown[1]), 100) << "the quarter turn was not followed\n" << ReadAll(root_ / "viewer.log");

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const int32_t lo = std::numeric_limits<int32_t>::min();
  // Each case on the view shown at the time (`at`): its matrix where the case keeps it.
  using enum HostileRecords;
  const struct {
    HostileRecords kind;
    const char* what;
    std::function<void(int at)> put;
  } hostile[] = {
      {kEntriesOutOfRange, "an entry of 3e38", [&](int at) { put({3e38f, 0, 0, 0, 1, 0, 0, 0, 1}, views[at], centre); }},
      {kEntriesOutOfRange, "a NaN", [&](int at) { put({1, 0, 0, 0, nan, 0, 0, 0, 1}, views[at], centre); }},
      {kEntriesOutOfRange, "an infinity", [&](int at) { put({1, 0, 0, 0, 1, 0, 0, 0, inf}, views[at], centre); }},
      {kMatricesThatAreNoRotation, "twice the identity",
       [&](int at) { put({2, 0, 0, 0, 2, 0, 0, 0, 2}, views[at], centre); }},
      {kMatricesThatAreNoRotation, "rows not at right angles",
       [&](int at) { put({1, 0.5f, 0, 0, 1, 0, 0, 0, 1}, views[at], centre); }},
      {kCubesThatAreNoRotation, "a cube rotation with a NaN",
       [&](int at) { put(views[at], {nan, 0, 0, 0, 1, 0, 0, 0, 1}, centre); }},
      {kCubesThatAreNoRotation, "a cube rotation of 3e38",
       [&](int at) { put(views[at], {1, 0, 0, 0, 1, 0, 0, 0, 3e38f}, centre); }},
      {kPivotsOutsideTheVolume, "a pivot at an int's end", [&](int at) { put(views[at], views[at], {0, lo, 0}); }},
      {kPivotsOutsideTheVolume, "a pivot one past the width", [&](int at) { put(views[at], views[at], {w, 0, 0}); }},
      {kPivotsOutsideTheVolume, "a pivot left of the volume", [&](int at) { put(views[at], views[at], {-1, 0, 0}); }},
  };
  int at = 1, k = 0;
  for (const auto& c : hostile) {
    if (c.kind != GetParam()) continue;
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(++k);  // each capture a name of its own
    c.put(at);
    ASSERT_EQ(waitpid(viewer, nullptr, WNOHANG), 0) << "the viewer ended\n" << ReadAll(root_ / "viewer.log");
    EXPECT_EQ(FarPixels(settled("kept" + n), shown[at]), 0) << "the record was taken";
    // A sound record after it is followed.
    at = 1 - at;
    put(views[at], views[at], centre);
    EXPECT_EQ(followed("followed" + n, shown[at]), 0) << "the sound record was not followed";
  }
  EXPECT_GT(k, 0);
}

std::string HostileRecordsName(const ::testing::TestParamInfo<HostileRecords>& info) {
  static const char* const names[] = {"EntriesOutOfRange", "MatricesThatAreNoRotation", "CubesThatAreNoRotation",
                                      "PivotsOutsideTheVolume"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkedViewerRecordTest,
                         ::testing::Values(HostileRecords::kEntriesOutOfRange, HostileRecords::kMatricesThatAreNoRotation,
                                           HostileRecords::kCubesThatAreNoRotation,
                                           HostileRecords::kPivotsOutsideTheVolume),
                         HostileRecordsName);

}  // namespace
