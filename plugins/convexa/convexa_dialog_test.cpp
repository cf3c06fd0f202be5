// The converter's dialog on the offscreen platform, driven through its notifications as a
// user drives it: round trips raw -> kdz -> raw, the output names and side-file copies, the
// stops, and a kdz that fails its header check.
#include "plugins/convexa/convexa_dialog.h"
#include "plugins/convexa/output_companions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include "platform/key_state.h"
#include "platform/profile.h"
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "controls/clipboard_text.h"
#include "controls/control_test_support.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "platform/files_testing.h"
#include "platform/message_box.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/output_names.h"

namespace volmira::convexa {
namespace {

namespace fs = std::filesystem;
using namespace volmira::plugin;

struct TestDialog : ConvexaDialog {
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }
  void Notify(platform::Window& control, platform::LParam code = kNotifyRelease) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control), code);
  }
  // A click on START that arrives while a job runs.
  void ClickStartAtFirstPump();
  void Open(const std::string& path) {
    dataPath = path;
    LoadData();
  }
};

std::vector<uint8_t> Bytes(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

uint64_t g_now = 0;
TestDialog* g_clicked = nullptr;
// The pump's clock: every call pumps, and the first one of a running job delivers the click.
uint64_t EveryCallPumps() {
  if (g_clicked && g_clicked->look() == ConvexaDialog::Look::Running) {
    TestDialog* d = std::exchange(g_clicked, nullptr);
    d->Notify(d->startLamp);
  }
  return g_now += 1000;
}

void TestDialog::ClickStartAtFirstPump() {
  g_clicked = this;
  SetPumpClock(&EveryCallPumps);
}

class ConvexaDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = store_.folder() + "/viewer/plug-in/convexa";
    fs::create_directories(program);
    setenv("LANG", "en_US.UTF-8", 1);
    PrepareInstance(program, "convexa", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    previous_ = platform::SetMessageBoxResponder(
        [&](const std::string& text, const std::string&, unsigned) {
          shown_.push_back(text);
          return platform::kIdOk;
        });
    platform::PublishTopLevelWindow(0xFFFF0019u, "volmira");  // a viewer to tell
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous_);
    SetPumpClock(nullptr);
    CommandLine.clear();
    BusyFlag = 0;
    StopFlag = 0;
    unsetenv("LANG");
  }
  // A volume with its header (and view settings) in the store's folder.
  std::string Write(const std::string& name, const std::vector<uint16_t>& volume, int x, int y,
                    int z, const char* type) {
    const std::string raw = store_.folder() + "/" + name + ".raw";
    WriteBytes(raw, Bytes(volume));
    const std::string mhd = "ObjectType = Image\nDimSize = " + std::to_string(x) + " " +
                            std::to_string(y) + " " + std::to_string(z) +
                            "\nElementType = " + type + "\n";
    WriteBytes(store_.folder() + "/" + name + ".mhd", std::vector<uint8_t>(mhd.begin(), mhd.end()));
    WriteBytes(store_.folder() + "/" + name + ".ini", {'[', 'v', ']', '\n'});
    return raw;
  }
  std::string File(const std::string& name) const { return store_.folder() + "/" + name; }
  // The data set compressed by START and the kdz opened back, as a user does: the kdz's path.
  static std::string CompressAndOpen(TestDialog& dialog, const std::string& raw) {
    dialog.Open(raw);
    dialog.Notify(dialog.startLamp);
    const std::string kdz = dialog.lastOutput();
    dialog.Open(kdz);
    return kdz;
  }

  platform::ScopedSessionStore store_;
  platform::MessageBoxResponder previous_;
  std::vector<std::string> shown_;
};

std::vector<uint16_t> Unsigned(size_t n) {
  std::vector<uint16_t> v(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (i % 9 == 0) v[i] = uint16_t(((i * 2654435761u) >> 16) % 3000);
  v[3] = 65535;
  return v;
}

TEST_F(ConvexaDialogTest, LosslessAndNoZeroRunRoundTripsThroughStart) {
  const auto volume = Unsigned(40 * 30 * 6);
  const std::string raw = Write("scan_797", volume, 40, 30, 6, "MET_USHORT");
  SaveProfileInt("config", "LvShift", 9);  // outside the lamps: the default
  CommandLine = "12345678|" + raw;
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  EXPECT_EQ(2, dialog.lvShift);
  dialog.Tick();
  EXPECT_EQ("40×30", dialog.pixels.caption);
  EXPECT_EQ(ConvexaDialog::Look::Compress, dialog.look());
  EXPECT_EQ(1, dialog.startLamp.state);
  // The chosen lamp clicked again: no reference level, scale 1000.
  dialog.Notify(dialog.levelLamps[2]);
  EXPECT_EQ(-1, dialog.lvShift);
  EXPECT_EQ(1000, dialog.estimate.scale);
  EXPECT_EQ(dialog.estimateGraph.line, dialog.estimate.expected.data());

  for (int sizeIndex : {14, 15}) {  // 45 % (zero runs, lossless here) and 50 % (no zero runs)
    SCOPED_TRACE(sizeIndex);
    dialog.Open(raw);
    dialog.outputSize.intValue = sizeIndex;
    dialog.Notify(dialog.outputSize);
    EXPECT_EQ(sizeIndex == 15 ? "No ZRL" : "Lossless", dialog.cutLevel.caption);
    SetClipboardText("");
    dialog.Notify(dialog.startLamp);
    const std::string kdz = dialog.lastOutput();
    EXPECT_EQ(File(sizeIndex == 14 ? "scan_1_797.kdz" : "scan_2_797.kdz"), kdz);
    EXPECT_EQ("@volmira|12345678|update filer", GetClipboardText());
    EXPECT_EQ(ReadBytes(File("scan_797.mhd")), ReadBytes(GetPathWithoutExt(kdz) + ".mhd"));
    EXPECT_TRUE(fs::exists(GetPathWithoutExt(kdz) + ".ini"));
    const auto bytes = ReadBytes(kdz);
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 20, "001", 4));

    // Back: the kdz is decompressed as it is taken in; START writes the raw file.
    dialog.Open(kdz);
    ASSERT_TRUE(dialog.hasVolume());
    EXPECT_EQ(ConvexaDialog::Look::Decompress, dialog.look());
    EXPECT_EQ("Click 《Decompress》 to output raw data.", dialog.status.caption);
    dialog.Notify(dialog.startLamp);
    EXPECT_EQ(Bytes(volume), ReadBytes(dialog.lastOutput()));
    EXPECT_EQ("RAW data has been output.", dialog.status.caption);
    EXPECT_FALSE(dialog.hasVolume());
    EXPECT_EQ(0, dialog.startLamp.state);
    EXPECT_TRUE(fs::exists(GetPathWithoutExt(dialog.lastOutput()) + ".mhd"));
  }
  EXPECT_TRUE(shown_.empty());
  dialog.SendMessage(platform::kWmClose, 0, 0);
  EXPECT_EQ(-1, LoadProfileInt("config", "LvShift", 2));
  EXPECT_EQ(15, LoadProfileInt("Config", "CompRate", 6));
}

// The slider's text is the dialog's: during a drag it names the step the knob is at, not the
// one before the last move (a single move to the end read "10 %" beside "No ZRL").
TEST_F(ConvexaDialogTest, TheOutputSizeSliderNamesTheStepItIsDraggedTo) {
  const std::string raw = Write("scan_797", Unsigned(40 * 30 * 6), 40, 30, 6, "MET_USHORT");
  CommandLine = "12345678|" + raw;
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  ASSERT_EQ(1, dialog.startLamp.state);
  const platform::Rect r = dialog.outputSize.GetClientRect();
  const int y = r.Height() / 2;
  EXPECT_EQ("10 %", dialog.outputSize.text);
  testing::Press(dialog.outputSize, {r.Width() / 3, y});
  testing::Move(dialog.outputSize, {r.Width() + 40, y}, Qt::LeftButton);
  EXPECT_EQ("50 %", dialog.outputSize.text);
  testing::Release(dialog.outputSize, {r.Width() + 40, y});
  EXPECT_EQ("No ZRL", dialog.cutLevel.caption);
  EXPECT_EQ("50 %", dialog.outputSize.text);
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, ClosingWithAltHeldDeletesTheSettings) {
  for (bool alt : {false, true}) {
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create());
    platform::SetKeyDown(platform::kVkMenu, alt);
    dialog.Notify(dialog.closeLamp);
    platform::SetKeyDown(platform::kVkMenu, false);
    EXPECT_EQ(fs::exists(platform::ApplicationProfile()), !alt) << alt;
  }
}

TEST_F(ConvexaDialogTest, NumbersOutputsAfterTheHighestPresent) {
  const std::string raw = Write("name", Unsigned(16 * 8 * 2), 16, 8, 2, "MET_USHORT");
  WriteBytes(File("name_1.kdz"), {1});
  WriteBytes(File("name_2.kdz"), {1});
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Open(raw);
  dialog.Notify(dialog.startLamp);
  EXPECT_EQ(File("name_3.kdz"), dialog.lastOutput());
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, SignedNegativesAreCodedAsZero) {
  std::vector<uint16_t> volume(16 * 8 * 3, 700);
  for (size_t i = 0; i < volume.size(); i += 3) volume[i] = uint16_t(-40);
  const std::string raw = Write("neg", volume, 16, 8, 3, "MET_SHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.lvShift = -1;
  dialog.Open(raw);
  EXPECT_TRUE(dialog.signedData);
  dialog.outputSize.intValue = 14;
  dialog.Notify(dialog.outputSize);
  dialog.Notify(dialog.startLamp);
  const auto bytes = ReadBytes(dialog.lastOutput());
  ASSERT_GE(bytes.size(), 40u);
  EXPECT_EQ(0, bytes[34]);
  dialog.Open(dialog.lastOutput());
  dialog.Notify(dialog.startLamp);
  for (uint16_t& v : volume)
    if (v >= 32768) v = 0;
  EXPECT_EQ(Bytes(volume), ReadBytes(dialog.lastOutput()));
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, StopsLeaveNoOutput) {
  const std::string raw = Write("stop", Unsigned(64 * 64 * 40), 64, 64, 40, "MET_USHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Open(raw);
  dialog.ClickStartAtFirstPump();  // the stop request reaches the running compression
  dialog.Notify(dialog.startLamp);
  EXPECT_TRUE(dialog.lastOutput().empty());
  EXPECT_FALSE(fs::exists(File("stop_1.kdz")));
  EXPECT_EQ("Compressing has been interrupted.", dialog.status.caption);
  EXPECT_EQ(ConvexaDialog::Look::Compress, dialog.look());
  SetPumpClock(nullptr);

  dialog.Notify(dialog.startLamp);
  const std::string kdz = dialog.lastOutput();
  ASSERT_EQ(File("stop_1.kdz"), kdz);
  EXPECT_TRUE(dialog.status.caption.ends_with(" sec")) << dialog.status.caption;
  // A decompression stopped while the kdz is taken in leaves nothing to write.
  dialog.ClickStartAtFirstPump();
  dialog.dataPath = kdz;
  {
    BusyScope busy;  // as the shell loads
    dialog.LoadInput();
  }
  EXPECT_FALSE(dialog.hasVolume());
  EXPECT_EQ("Decompressing has been interrupted.", dialog.status.caption);
  // Raw output stopped after its first slice: deleted.
  SetPumpClock(nullptr);
  dialog.Open(kdz);
  ASSERT_TRUE(dialog.hasVolume());
  dialog.ClickStartAtFirstPump();
  dialog.Notify(dialog.startLamp);
  EXPECT_FALSE(fs::exists(File("stop_1_1.raw")));
  EXPECT_FALSE(fs::exists(File("stop_2.raw")));
  EXPECT_EQ("Outputting is cancelled.", dialog.status.caption);
  EXPECT_EQ(1, dialog.startLamp.state);
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, RefusesBadHeadersAndSizes) {
  const std::string raw = Write("bad", Unsigned(16 * 8 * 2), 16, 8, 2, "MET_USHORT");
  WriteBytes(File("bad.kdz"), std::vector<uint8_t>(40, 'x'));
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Open(File("bad.kdz"));
  EXPECT_EQ("MAGIC0 is not ZEMBRIK", dialog.status.caption);
  EXPECT_EQ(0, dialog.startLamp.state);  // stays dark: nothing to decompress
  EXPECT_FALSE(dialog.hasVolume());

  WriteBytes(raw, std::vector<uint8_t>(16 * 8 * 2 * 2 + 1, 0));
  dialog.Open(raw);
  EXPECT_EQ(shown_.back(), "ERROR : RAWデータのサイズが一致しません.");
  EXPECT_EQ(0, dialog.startLamp.state);
  dialog.Notify(dialog.startLamp);
  EXPECT_FALSE(fs::exists(File("bad_1.kdz")));

  fs::remove(File("bad.mhd"));
  dialog.Open(raw);
  EXPECT_EQ(shown_.back(), "ERROR : mhdヘッダファイルが見つかりません.");
  EXPECT_EQ(0u, dialog.x);
  EXPECT_EQ(0, dialog.startLamp.state);

  // An element type it does not know is read as signed, said in the user's language.
  Write("bad", Unsigned(16 * 8 * 2), 16, 8, 2, "MET_FLOAT");
  LanguageJa = 0;
  dialog.Open(raw);
  EXPECT_EQ(shown_.back(), "The data type is unknown. The data is read as signed.");
  EXPECT_TRUE(dialog.signedData);
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, RightClickWritesTheNonNegativeCopy) {
  std::vector<uint16_t> volume(8 * 4 * 2, 12);
  volume[3] = uint16_t(-7);
  const std::string raw = Write("ct", volume, 8, 4, 2, "MET_SHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Open(raw);
  ASSERT_EQ(1, dialog.startLamp.state);
  dialog.Notify(dialog.startLamp, kNotifyRightRelease);
  volume[3] = 0;
  EXPECT_EQ(Bytes(volume), ReadBytes(File("ct_p.raw")));
  EXPECT_EQ(ReadBytes(File("ct.mhd")), ReadBytes(File("ct_p.mhd")));
  EXPECT_FALSE(fs::exists(File("ct_1.kdz")));  // a right click compresses nothing
  dialog.DestroyWindow();
}

// A hand-over with an empty identity or path is taken off the clipboard and dropped.
TEST_F(ConvexaDialogTest, AHandOverWithAnEmptyFieldIsDropped) {
  const std::string raw = Write("kept_797", Unsigned(8 * 4 * 2), 8, 4, 2, "MET_USHORT");
  const std::string other = Write("other_797", Unsigned(8 * 4 * 2), 8, 4, 2, "MET_USHORT");
  CommandLine = "12345678|" + raw;
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Tick();
  ASSERT_EQ(dialog.fileName.caption, "kept_797.raw");
  for (const std::string& text : {"@convexa||" + other, std::string("@convexa|12345678|")}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(ReplaceClipboardText(text));
    dialog.Tick();
    EXPECT_EQ(GetClipboardText(), "");
    EXPECT_EQ(dialog.dataPath, raw);
    EXPECT_EQ(dialog.fileName.caption, "kept_797.raw");
  }
  dialog.DestroyWindow();
}

// A hand-over that names no file is said on the status line; START stays dark.
// A hand-over of a file that is missing or no raw or kdz volume is said in the status field, as
// the siblings say it; the data set shown stays and START goes dark.
TEST_F(ConvexaDialogTest, AHandOverOfNoDataSetIsSaidAndTheShownOneStays) {
  const std::string raw = Write("here_797", Unsigned(8 * 4 * 2), 8, 4, 2, "MET_USHORT");
  WriteBytes(File("notes.txt"), {'x'});
  WriteBytes(File("slice.dcm"), {'x'});
  CommandLine = "12345678|" + raw;
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  const struct {
    const char *name, *said;
  } cases[] = {{"gone_797.raw", "The data file does not exist."},
               {"notes.txt", "Only RAW and KDZ are acceptable."},
               {"slice.dcm", "Only RAW and KDZ are acceptable."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.Open(raw);
    ASSERT_EQ(dialog.startLamp.state, 1);
    ASSERT_TRUE(ReplaceClipboardText("@convexa|12345678|" + File(c.name)));
    dialog.Tick();
    EXPECT_EQ(dialog.status.caption, std::string(c.said) + "  " + c.name);
    EXPECT_EQ(dialog.fileName.caption, "here_797.raw");
    EXPECT_EQ(dialog.startLamp.state, 0);
  }
  EXPECT_TRUE(shown_.empty());
  dialog.DestroyWindow();
}

// The data set's header gone by START (a kdz that came without one is taken as well): the raw
// output and the non-negative copy get a header of their size, so that they open; an older
// header at the output's name does not stay beside them.
TEST_F(ConvexaDialogTest, ARawOutputGetsItsSizeWhenTheDataHeaderIsGone) {
  const auto volume = Unsigned(24 * 10 * 3);
  const std::string raw = Write("gone_797", volume, 24, 10, 3, "MET_USHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  const std::string kdz = CompressAndOpen(dialog, raw);
  ASSERT_EQ(File("gone_1_797.kdz"), kdz);
  ASSERT_TRUE(dialog.hasVolume());
  fs::remove(GetPathWithoutExt(kdz) + ".mhd");
  const std::string out = GetPathWithoutExt(NextNumberedOutputName(kdz));
  WriteBytes(out + ".mhd", {'D', 'i', 'm', 'S', 'i', 'z', 'e', ' ', '=', ' ', '9', ' ', '9', ' ', '9', '\n'});
  dialog.Notify(dialog.startLamp);
  EXPECT_EQ(out + ".raw", dialog.lastOutput());
  EXPECT_EQ(Bytes(volume).size(), ReadBytes(out + ".raw").size());
  const std::string size = "DimSize = 24 10 3\r\n";
  EXPECT_EQ(std::vector<uint8_t>(size.begin(), size.end()), ReadBytes(out + ".mhd"));

  dialog.Open(raw);
  fs::remove(File("gone_797.mhd"));
  dialog.Notify(dialog.startLamp, kNotifyRightRelease);
  auto copy = volume;
  for (uint16_t& v : copy)
    if (v >= 32768) v = 0;
  EXPECT_EQ(Bytes(copy), ReadBytes(File("gone_797_p.raw")));
  EXPECT_EQ(std::vector<uint8_t>(size.begin(), size.end()), ReadBytes(File("gone_797_p.mhd")));
  EXPECT_TRUE(shown_.empty());
  dialog.DestroyWindow();
}

// What a run of the dialog in a child process did: its exit status, or the signal that
// ended it (as a negative number).
// The child paints nothing: the raster engine's helper threads are not there after a fork.
int RunInChild(platform::Window& dialog, const std::function<int()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    dialog.ShowWindow(platform::kSwHide);
    ::_exit(run());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 1000;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The non-negative copy over an old pair: a link planted at its name is replaced, never
// written through; a kill in the middle of the write (the file-size limit's signal) leaves the
// old pair whole and the next copy sweeps the killed one's temporary; a full disk (the limit
// with its signal ignored) and a read-only folder are said, and the old pair stays.
TEST_F(ConvexaDialogTest, TheNonNegativeCopyIsWholeOrNotThereAndNeverThroughALink) {
  std::vector<uint16_t> volume(64 * 32 * 4, 12);
  volume[3] = uint16_t(-7);
  const std::string raw = Write("ct", volume, 64, 32, 4, "MET_SHORT");
  WriteBytes(File("victim.raw"), {'k', 'e', 'e', 'p'});
  fs::create_symlink("victim.raw", File("ct_p.raw"));
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Open(raw);
  ASSERT_EQ(1, dialog.startLamp.state);
  dialog.Notify(dialog.startLamp, kNotifyRightRelease);
  EXPECT_EQ(ReadBytes(File("victim.raw")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(File("ct_p.raw")));
  volume[3] = 0;
  const std::vector<uint8_t> copy = Bytes(volume), header = ReadBytes(File("ct.mhd"));
  EXPECT_EQ(copy, ReadBytes(File("ct_p.raw")));
  EXPECT_EQ(header, ReadBytes(File("ct_p.mhd")));
  EXPECT_TRUE(shown_.empty());

  // The old pair is told apart from a new one by a changed source.
  std::vector<uint16_t> changed(volume.size(), 99);
  WriteBytes(raw, Bytes(changed));
  const rlimit limit{4096, RLIM_INFINITY};
  EXPECT_EQ(RunInChild(dialog, [&] {
              ::setrlimit(RLIMIT_FSIZE, &limit);
              dialog.Notify(dialog.startLamp, kNotifyRightRelease);
              return 0;
            }),
            -SIGXFSZ);
  EXPECT_EQ(copy, ReadBytes(File("ct_p.raw")));
  EXPECT_EQ(header, ReadBytes(File("ct_p.mhd")));
  EXPECT_TRUE(platform::HoldsReplaceTemporary(store_.folder()));

  // A full disk: said, the old pair kept.
  const int said = RunInChild(dialog, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    dialog.Notify(dialog.startLamp, kNotifyRightRelease);
    return shown_.size() == 1 && shown_[0].find("There is not enough free space on the disk.") != std::string::npos &&
                   shown_[0].find("ct_p.raw") != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(said, 0);
  EXPECT_EQ(copy, ReadBytes(File("ct_p.raw")));

  if (platform::MakeReadOnly(store_.folder(), true)) {
    dialog.Notify(dialog.startLamp, kNotifyRightRelease);
    platform::MakeReadOnly(store_.folder(), false);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find("(read-only)"), std::string::npos) << shown_[0];
    EXPECT_EQ(copy, ReadBytes(File("ct_p.raw")));
  } else {
    ADD_FAILURE() << "the folder could not be made read-only";
  }

  // The next copy replaces the pair and sweeps the killed one's temporary.
  dialog.Notify(dialog.startLamp, kNotifyRightRelease);
  EXPECT_EQ(Bytes(changed), ReadBytes(File("ct_p.raw")));
  EXPECT_FALSE(platform::HoldsReplaceTemporary(store_.folder()));
  dialog.DestroyWindow();
}

// kdz to raw: a header that cannot go beside the raw file is said, and no raw file without
// its header is left; a full disk while the raw file is written leaves nothing either.
TEST_F(ConvexaDialogTest, ARawOutputComesWithItsHeaderOrNotAtAll) {
  const auto volume = Unsigned(64 * 32 * 4);
  const std::string raw = Write("pair_797", volume, 64, 32, 4, "MET_USHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  const std::string kdz = CompressAndOpen(dialog, raw);
  ASSERT_EQ(File("pair_1_797.kdz"), kdz);
  ASSERT_TRUE(dialog.hasVolume());
  const std::string out = GetPathWithoutExt(NextNumberedOutputName(kdz));
  fs::create_directories(out + ".mhd/taken");  // the header's place is not free
  dialog.Notify(dialog.startLamp);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("The file cannot be written."), std::string::npos) << shown_[0];
  EXPECT_NE(shown_[0].find(out + ".mhd"), std::string::npos) << shown_[0];
  EXPECT_FALSE(fs::exists(out + ".raw"));
  EXPECT_FALSE(fs::exists(out + ".ini"));
  EXPECT_FALSE(platform::HoldsReplaceTemporary(store_.folder()));
  fs::remove_all(out + ".mhd");

  const rlimit limit{8192, RLIM_INFINITY};
  const int said = RunInChild(dialog, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    dialog.Notify(dialog.startLamp);
    return shown_.size() == 2 && shown_[1].find("There is not enough free space on the disk.") != std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(said, 0);
  EXPECT_FALSE(fs::exists(out + ".raw"));
  EXPECT_FALSE(fs::exists(out + ".mhd"));
  EXPECT_FALSE(platform::HoldsReplaceTemporary(store_.folder()));
  dialog.DestroyWindow();
}

// A kdz output onto a full disk (the file-size limit, its signal ignored) is said as the other
// outputs' failures are: in the language of the run, with the cause and the path; nothing of
// it is left.
TEST_F(ConvexaDialogTest, AKdzOutputOntoAFullDiskIsSaidWithItsCauseAndPath) {
  const std::string raw = Write("full_797", Unsigned(256 * 128 * 4), 256, 128, 4, "MET_USHORT");
  const std::string kdz = File("full_1_797.kdz");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  for (const int ja : {0, 1}) {
    SCOPED_TRACE(ja ? "Japanese" : "English");
    LanguageJa = ja;
    dialog.Open(raw);
    ASSERT_EQ(ConvexaDialog::Look::Compress, dialog.look());
    const rlimit limit{4096, RLIM_INFINITY};
    const int said = RunInChild(dialog, [&] {
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &limit);
      dialog.Notify(dialog.startLamp);
      const std::string text = shown_.size() == 1 ? shown_[0] : "";
      const bool whole = text.find(ja ? "書き込めません." : "The file cannot be written.") == 0 &&
                         text.find(ja ? "ディスクの空きが足りません." : "There is not enough free space on the disk.") !=
                             std::string::npos &&
                         text.find(kdz) != std::string::npos;
      if (!whole) std::fprintf(stderr, "shown: %s\n", text.c_str());
      return whole ? 0 : 1;
    });
    EXPECT_EQ(said, 0);
    EXPECT_FALSE(fs::exists(kdz));
    EXPECT_FALSE(platform::HoldsReplaceTemporary(store_.folder()));
  }
  LanguageJa = 0;
  dialog.DestroyWindow();
}

TEST(ConvexaFolderLines, SixtyCharactersStayOnOneLine) {
  std::string first, second;
  const std::string sixty = "/" + std::string(54, 'a') + "/scan";
  plugin::SplitFolderLines(sixty, 60, first, second);
  EXPECT_EQ(sixty, first);
  EXPECT_EQ("", second);
  plugin::SplitFolderLines(sixty + "s", 60, first, second);
  EXPECT_EQ("/" + std::string(54, 'a'), first);
  EXPECT_EQ("/scans", second);
  // Characters, not bytes: 60 of them in Japanese are 176 bytes, and still one line.
  std::string japanese = "/";
  while (plugin::CharacterCount(japanese) < 55) japanese += "血";
  japanese += "/データ";
  plugin::SplitFolderLines(japanese, 60, first, second);
  EXPECT_EQ(japanese, first);
  EXPECT_EQ("", second);
}

// The kill tables: the writing process (a child running the dialog's handler) ends by SIGKILL
// at one step of an output (after a rename, or at a pump in the middle of the data's write),
// and what a reader then finds at the output's name is a data file with its own header, or no
// data file; an old pair the output replaces is whole, or its data file is gone.
std::string g_killAt;
void KillAtStep(const char* step) {
  if (g_killAt == step) ::raise(SIGKILL);
}
uint64_t KillAtPump() {
  ::raise(SIGKILL);
  return 0;
}

constexpr const char* kOutputKills[] = {"header", "settings", "pump", "data", ""};

// The output's run in a child killed at `at` ("" for none): its end as RunInChild gives it.
int RunKilledAt(TestDialog& dialog, const std::string& at, const std::function<void()>& run) {
  return RunInChild(dialog, [&] {
    g_killAt = at;
    SetOutputStepHook(&KillAtStep);
    if (at == "pump") SetPumpClock(&KillAtPump);
    run();
    return 0;
  });
}

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Two headers of one size: only their contents tell them apart.
std::string TaggedHeader(const std::string& dims, const char* type, const char* tag) {
  return "ObjectType = Image\nDimSize = " + dims + "\nElementType = " + type + "\nqimDescription0 = " + tag + "\n";
}

TEST_F(ConvexaDialogTest, AKilledCompressionLeavesNoKdzBesideAnotherHeader) {
  const std::vector<uint16_t> volume = Unsigned(64 * 32 * 4);
  const std::string raw = Write("kill_797", volume, 64, 32, 4, "MET_USHORT");
  const std::string header = TaggedHeader("64 32 4", "MET_USHORT", "new");
  const std::string older = TaggedHeader("64 32 4", "MET_USHORT", "old");
  WriteBytes(File("kill_797.mhd"), TextBytes(header));
  const std::string kdz = File("kill_1_797.kdz"), mhd = File("kill_1_797.mhd");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  for (const std::string at : kOutputKills) {
    SCOPED_TRACE("killed at " + (at.empty() ? std::string("nothing") : at));
    fs::remove(kdz);
    fs::remove(File("kill_1_797.ini"));
    WriteBytes(mhd, TextBytes(older));
    dialog.Open(raw);
    ASSERT_EQ(ConvexaDialog::Look::Compress, dialog.look());
    EXPECT_EQ(RunKilledAt(dialog, at, [&] { dialog.Notify(dialog.startLamp); }), at.empty() ? 0 : -SIGKILL);
    if (fs::exists(kdz)) {
      EXPECT_EQ(ReadBytes(mhd), TextBytes(header)) << "a kdz beside another volume's header";
      std::vector<uint16_t> back(volume.size());
      SilentReporter reporter;
      KdzCodec reader(1);
      EXPECT_TRUE(reader.ReadVolume(kdz, back.data(), 64, 32, 4, false, reporter)) << reader.errorText();
    }
    if (at.empty() || at == "data") {
      EXPECT_TRUE(fs::exists(kdz));
    }
  }
  EXPECT_TRUE(shown_.empty()) << shown_.front();
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, AKilledRawOutputLeavesNoRawBesideAnotherHeader) {
  const std::vector<uint16_t> volume = Unsigned(64 * 32 * 4);
  const std::string raw = Write("dec_797", volume, 64, 32, 4, "MET_USHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Open(raw);
  dialog.Notify(dialog.startLamp);
  const std::string kdz = dialog.lastOutput();
  ASSERT_EQ(File("dec_1_797.kdz"), kdz);
  std::vector<uint16_t> decoded(volume.size());  // what the raw output holds
  SilentReporter reporter;
  KdzCodec reader(1);
  ASSERT_TRUE(reader.ReadVolume(kdz, decoded.data(), 64, 32, 4, false, reporter)) << reader.errorText();
  const std::string header = TaggedHeader("64 32 4", "MET_USHORT", "new");
  const std::string older = TaggedHeader("64 32 4", "MET_USHORT", "old");
  WriteBytes(File("dec_1_797.mhd"), TextBytes(header));
  const std::string out = File("dec_1_1_797.raw"), mhd = File("dec_1_1_797.mhd");
  for (const std::string at : kOutputKills) {
    SCOPED_TRACE("killed at " + (at.empty() ? std::string("nothing") : at));
    fs::remove(out);
    fs::remove(File("dec_1_1_797.ini"));
    WriteBytes(mhd, TextBytes(older));
    dialog.Open(kdz);
    ASSERT_TRUE(dialog.hasVolume());
    EXPECT_EQ(RunKilledAt(dialog, at, [&] { dialog.Notify(dialog.startLamp); }), at.empty() ? 0 : -SIGKILL);
    if (fs::exists(out)) {
      EXPECT_EQ(ReadBytes(mhd), TextBytes(header)) << "a raw file beside another volume's header";
      EXPECT_EQ(ReadBytes(out), Bytes(decoded));
    }
    if (at.empty() || at == "data") {
      EXPECT_TRUE(fs::exists(out));
    }
  }
  EXPECT_TRUE(shown_.empty()) << shown_.front();
  dialog.DestroyWindow();
}

// The non-negative copy replaces an old pair of the same names: after a kill at any of its
// steps the old raw file or the new one is there, never neither, and a header beside it is
// the one of its own write.
TEST_F(ConvexaDialogTest, AKilledNonNegativeCopyNeverHalfReplacesTheOldPair) {
  const std::vector<uint16_t> older(32 * 16 * 2, 7), newer(32 * 16 * 2, 9);
  const std::string raw = Write("nn", older, 32, 16, 2, "MET_SHORT");
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Open(raw);
  dialog.Notify(dialog.startLamp, kNotifyRightRelease);
  const std::vector<uint8_t> oldRaw = ReadBytes(File("nn_p.raw")), oldHeader = ReadBytes(File("nn_p.mhd"));
  ASSERT_EQ(oldRaw, Bytes(older));
  // Another volume of the same size under the data set's name.
  WriteBytes(raw, Bytes(newer));
  const std::string header = TaggedHeader("32 16 2", "MET_SHORT", "new");
  WriteBytes(File("nn.mhd"), TextBytes(header));
  for (const std::string at : {"old header removed", "data", "header", ""}) {
    SCOPED_TRACE("killed at " + (at.empty() ? std::string("nothing") : at));
    WriteBytes(File("nn_p.raw"), oldRaw);
    WriteBytes(File("nn_p.mhd"), oldHeader);
    dialog.Open(raw);
    EXPECT_EQ(RunKilledAt(dialog, at, [&] { dialog.Notify(dialog.startLamp, kNotifyRightRelease); }),
              at.empty() ? 0 : -SIGKILL);
    ASSERT_TRUE(fs::exists(File("nn_p.raw"))) << "the old copy is lost before the new one is in place";
    const std::vector<uint8_t> pairRaw = ReadBytes(File("nn_p.raw"));
    const bool isOld = pairRaw == oldRaw, isNew = pairRaw == Bytes(newer);
    EXPECT_TRUE(isOld || isNew);
    if (fs::exists(File("nn_p.mhd"))) {
      EXPECT_EQ(ReadBytes(File("nn_p.mhd")), isOld ? oldHeader : TextBytes(header))
          << "the raw file of one write beside the header of another";
    }
    if (at.empty() || at == "header") {
      EXPECT_TRUE(isNew);
      EXPECT_EQ(ReadBytes(File("nn_p.mhd")), TextBytes(header));
    }
  }
  // A copy whose header stays as it was replaces the raw file alone, by its rename.
  EXPECT_EQ(RunKilledAt(dialog, "old header removed", [&] { dialog.Notify(dialog.startLamp, kNotifyRightRelease); }), 0);
  EXPECT_EQ(ReadBytes(File("nn_p.raw")), Bytes(newer));
  EXPECT_TRUE(shown_.empty()) << shown_.front();
  dialog.DestroyWindow();
}

TEST_F(ConvexaDialogTest, SizesWhoseProductWrapsAreRefused) {
  // (2^32 - 1)^2 * 2^30 voxels of two bytes wrap to 2 GiB, the size of the sparse raw beside
  // them: the size message, and START neither measures nor writes.
  const std::string raw = Write("wrap", Unsigned(16), 4, 4, 1, "MET_USHORT");
  ASSERT_EQ(::truncate(raw.c_str(), off_t(1) << 31), 0);
  const std::string mhd = "ObjectType = Image\nDimSize = 4294967295 4294967295 1073741824\nElementType = MET_USHORT\n";
  WriteBytes(File("wrap.mhd"), std::vector<uint8_t>(mhd.begin(), mhd.end()));
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Open(raw);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), "ERROR : RAWデータのサイズが一致しません.");
  EXPECT_EQ(0, dialog.startLamp.state);
  dialog.Notify(dialog.startLamp);
  EXPECT_FALSE(fs::exists(File("wrap_1.kdz")));
  EXPECT_FALSE(fs::exists(File("wrap.kdz")));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace volmira::convexa
