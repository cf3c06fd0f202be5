#include "viewer/link/command_link.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "controls/clipboard_text.h"
#include "viewer/link/link_test_support.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/seq_sender.h"

namespace volmira {
namespace {

using testing::FakeLinkHost;
using testing::LinkSessionTest;
namespace fs = std::filesystem;

int32_t SeqEndState() {
  uint8_t s[4] = {};
  if (!ReadClipboardRecord(kSeqEndFormat, s, 4, false)) return -1;
  return s[0];
}

void PutSeqRecord(const std::string& text) {
  const SeqCommandPayload p = MakeSeqCommandPayload(text);
  ASSERT_TRUE(WriteClipboardRecord(kSeqCommandFormat, p.data(), kSeqCommandBytes));
}

std::string SeqRecordText() {
  SeqCommandPayload p{};
  if (!ReadClipboardRecord(kSeqCommandFormat, p.data(), kSeqCommandBytes, false)) return "<none>";
  return SeqCommandText(p);
}

class CommandLinkTest : public LinkSessionTest {
 protected:
  // The plug-in "App" in the program folder's plug-in folder, a program that starts.
  fs::path InstallApp() {
    host.programFolder = root_.string();
    const fs::path folder = root_ / "plug-in" / "App";
    fs::create_directories(folder);
    std::ofstream(folder / "App") << "#!/bin/sh\n";
    fs::permissions(folder / "App", fs::perms::owner_all);
    return folder;
  }
  FakeLinkHost host;
  CommandLink link{host};
};

TEST_F(CommandLinkTest, AcceptsOnlyTextsForThisViewer) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"@volmira|99999999|create mip", true},
      {"@volmira|15103000|create mip", true},
      {"#volmira|15103000|create mip", true},  // the first character is not examined
      {"@volmira|15103001|create mip", false},
      {"@volmiraX|15103000|create mip", false},
      {"@Volmira|15103000|create mip", false},
      {"@volmira|15103000", false},
      {"@sorvel|15103000|/d/x.raw", false},
      {"@volmira|1510300|create mip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetClipboardText(c.text));
    host.redraw = 0;
    link.Poll();
    EXPECT_EQ(host.redraw == kLinkRender, c.accepted);
    // Taken once when accepted; left for its addressee otherwise.
    EXPECT_EQ(GetClipboardText(), c.accepted ? "" : c.text);
    host.redraw = 0;
    link.Poll();
    EXPECT_EQ(host.redraw, 0u);  // not run a second time
  }
}

TEST_F(CommandLinkTest, AcceptedTextConsumedBeforeItsCommandsAndRecordsStay) {
  const uint8_t end[4] = {1, 0, 0, 0};
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, end, 4));
  ASSERT_TRUE(SetClipboardText("@volmira|15103000|load segment|show segment,00305000 100 0|create mip"));
  // The sequencer's unread finish is not part of the text.
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, end, 4));
  link.Poll();
  EXPECT_TRUE(host.Logged("load segment"));
  const int expected[8] = {0, 0, 1, 0, 1, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(host.options.units[k], expected[k]) << k;
  EXPECT_EQ(host.options.saturation, 100);
  EXPECT_EQ(host.options.whiteLevel, 0);
  EXPECT_EQ(host.options.display, 1);
  EXPECT_EQ(host.redraw, kLinkRender);
  EXPECT_EQ(GetClipboardText(), "");
  EXPECT_EQ(SeqEndState(), 1);
}

TEST_F(CommandLinkTest, PlainCommandArguments) {
  auto run = [&](const char* verb, const char* args) { link.RunPlainCommand(verb, args); };
  run("show segment", "80 200");
  EXPECT_EQ(host.options.saturation, 80);
  EXPECT_EQ(host.options.whiteLevel, 200);
  EXPECT_EQ(host.options.units[2], 0);
  // Fewer than eight characters: the missing units are off.
  run("show segment", "1111111");
  for (int k = 0; k < 7; ++k) EXPECT_EQ(host.options.units[k], 1);
  EXPECT_EQ(host.options.units[7], 0);
  run("show segment", "01");
  EXPECT_EQ(host.options.units[0], 0);
  EXPECT_EQ(host.options.units[1], 1);
  EXPECT_EQ(host.options.units[2], 0);
  run("hide segment", "");
  EXPECT_EQ(host.options.display, 0);

  run("change colorsat", "9");
  EXPECT_EQ(host.options.colorSat, 4);
  run("change colorsat", "-9");
  EXPECT_EQ(host.options.colorSat, -4);
  run("change colorsat", "1 2");
  EXPECT_EQ(host.options.colorSat, -4);
  run("change colormap", "3");
  run("change colormap", "");
  EXPECT_EQ(host.options.colorMap, -1);
  run("change colormap", "2");
  EXPECT_EQ(host.options.colorMap, 2);

  run("change mip mode", "6");
  run("change mip mode", "-1");
  run("change mip mode", "1 2");
  run("change barcolor", "6 0 10");
  run("change barcolor", "-1 0 10");
  EXPECT_TRUE(host.log.empty());
  run("change mip mode", "3");  // the "Top" lamp is off
  run("change mip mode", "4");
  run("change barcolor", "5 0 10");
  EXPECT_EQ(host.log, (std::vector<std::string>{"mode 3", "mode 4", "limits 5"}));
}

TEST_F(CommandLinkTest, LoadDataChecksThePathFirst) {
  const fs::path data = root_ / "a b_797.raw";
  std::ofstream(data) << "x";
  std::ofstream(root_ / "notes.txt") << "x";
  fs::create_directories(root_ / "folder.raw");
  host.data.dataPath = "/old/x.raw";
  for (const std::string& bad : {(root_ / "missing.raw").string(), (root_ / "notes.txt").string(),
                                 (root_ / "folder.raw").string()}) {
    link.RunPlainCommand("load data", bad);
    EXPECT_EQ(host.data.dataPath, "/old/x.raw");
  }
  EXPECT_EQ(host.log.size(), 3u);
  EXPECT_EQ(host.log[0].rfind("message The data file does not exist.", 0), 0u);
  host.log.clear();
  link.RunPlainCommand("load data", "");
  link.RunPlainCommand("load data", "\"\"");
  EXPECT_TRUE(host.log.empty());
  link.RunPlainCommand("load data", "\"" + data.string() + "\"");
  EXPECT_EQ(host.data.dataPath, data.string());
  EXPECT_EQ(host.redraw, kLinkRender);
}

TEST_F(CommandLinkTest, SeqRecordWinsAndIsTakenOnce) {
  ASSERT_TRUE(SetClipboardText("@volmira|15103000|create mip"));
  PutSeqRecord("@volmira|15103000|seq zoom,2");
  link.Poll();
  EXPECT_TRUE(host.Logged("zoom field 2.000000"));
  EXPECT_EQ(host.redraw, 0u);
  EXPECT_EQ(SeqRecordText(), "");  // withdrawn
  EXPECT_EQ(GetClipboardText(), "@volmira|15103000|create mip");
  EXPECT_EQ(SeqEndState(), 1);

  // A record for another viewer stays for it; the text is read instead.
  PutSeqRecord("@volmira|15103001|seq init,all");
  link.Poll();
  EXPECT_EQ(SeqRecordText(), "@volmira|15103001|seq init,all");
  EXPECT_EQ(host.redraw, 0u);
  // A record that does not begin with "@" lets the text be read.
  PutSeqRecord("volmira|15103000|seq init,all");
  link.Poll();
  EXPECT_EQ(host.redraw, kLinkRender);
}

// On a full disk the record cannot be cleared: the command is not run on that look (it would
// run again on every later one), and runs once when the record can be cleared again.
TEST_F(CommandLinkTest, ASeqRecordThatCannotBeClearedRunsOnceWhenItCan) {
  ASSERT_TRUE(SetClipboardText("@volmira|15103000|create mip"));
  PutSeqRecord("@volmira|15103000|seq zoom,2");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = saved;
  full.rlim_cur = 64;  // no file longer than this can be written: the record's clearing fails
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  link.Poll();
  link.Poll();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(host.Logged("zoom field 2.000000"));
  EXPECT_EQ(host.redraw, 0u);  // nor the text behind it
  EXPECT_EQ(SeqRecordText(), "@volmira|15103000|seq zoom,2");

  link.Poll();
  link.Poll();
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "zoom field 2.000000"), 1);
  EXPECT_EQ(SeqRecordText(), "");
  EXPECT_EQ(SeqEndState(), 1);
}

TEST_F(CommandLinkTest, SeqOnlyUnicodeTextRunsOnce) {
  ASSERT_TRUE(SetClipboardText("@volmira|15103000|seq zoom,3"));
  link.Poll();
  link.Poll();
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "zoom field 3.000000"), 1);
  EXPECT_EQ(GetClipboardText(), "");
}

// A sender takes no end but its own command's: not one left from an earlier command, nor one
// written while its command still waits; a sequencer command sent as a text writes none.
TEST_F(CommandLinkTest, ASenderIsToldOnlyOfItsOwnCommandsEnd) {
  SeqSender sender(host);
  const uint8_t finished[4] = {1, 0, 0, 0};
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, finished, 4));  // an earlier command's
  ASSERT_TRUE(sender.SendSeqCommand("@volmira|15103000|seq zoom,2"));
  EXPECT_EQ(sender.CheckSeqEnd(), 0);
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, finished, 4));  // another's, while it waits
  EXPECT_EQ(sender.CheckSeqEnd(), 0);
  link.Poll();
  EXPECT_TRUE(host.Logged("zoom field 2.000000"));
  EXPECT_EQ(sender.CheckSeqEnd(), kSeqEndDone);
  EXPECT_EQ(SeqEndState(), 0);  // reset once seen

  ASSERT_TRUE(SetClipboardText("@volmira|15103000|seq zoom,3"));
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, finished, 4));  // a sender's, not yet read
  link.Poll();
  EXPECT_TRUE(host.Logged("zoom field 3.000000"));
  EXPECT_EQ(SeqEndState(), 1);  // untouched by the text's command
  // After a withdrawal (a sequencer's Stop) nothing waits, and no end is taken.
  ASSERT_TRUE(sender.SendSeqCommand("@volmira|15103000|seq zoom,4"));
  ASSERT_TRUE(sender.SendSeqCommand(""));
  ASSERT_TRUE(WriteClipboardRecord(kSeqEndFormat, finished, 4));
  EXPECT_EQ(sender.CheckSeqEnd(), 0);
}

TEST_F(CommandLinkTest, EndReportedNoSoonerThan500Ms) {
  const uint32_t start = host.clock;
  link.RunSeqCommand("save", "all");
  EXPECT_TRUE(host.Logged("save view settings"));
  EXPECT_GE(host.clock - start, 500u);
  EXPECT_EQ(SeqEndState(), 1);
  EXPECT_FALSE(link.SequencerBusy());
  // The end report's writes are 300 ms apart: a second command waits for its start report.
  const uint32_t second = host.clock;
  link.RunSeqCommand("save", "all");
  EXPECT_GE(host.clock - second, 500u);
}

TEST_F(CommandLinkTest, NoPollWhileASequencerCommandRuns) {
  link.seqCommandStart = 5;
  link.seqCommandActive = 1;
  ASSERT_TRUE(SetClipboardText("@volmira|15103000|create mip"));
  link.Poll();
  EXPECT_EQ(host.redraw, 0u);
  EXPECT_EQ(GetClipboardText(), "@volmira|15103000|create mip");
  link.FinishSeqCommand();
  EXPECT_EQ(SeqEndState(), 1);
  link.Poll();
  EXPECT_EQ(host.redraw, kLinkRender);
}

TEST_F(CommandLinkTest, RefusedZoomsAndWindowsStillEnd) {
  for (const char* args : {"0", "-1", "nan", "inf", "0,5"}) {
    SCOPED_TRACE(args);
    host.log.clear();
    link.RunSeqCommand("zoom", args);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(SeqEndState(), 1);
  }
  for (const char* args : {"0", "-5,100", "2500,0", "nan,10", "2500,inf"}) {
    SCOPED_TRACE(args);
    host.options.contrast = -1;
    link.RunSeqCommand("window", args);
    EXPECT_EQ(host.options.contrast, -1);
    EXPECT_EQ(SeqEndState(), 1);
  }
  link.RunSeqCommand("window", "2500,2500");
  EXPECT_DOUBLE_EQ(host.options.contrast, 2.0);
  EXPECT_NEAR(host.brightness, 3.0103, 1e-4);
}

TEST_F(CommandLinkTest, HostileNumbersEndAndChangeNothing) {
  // Numbers at an int's or a double's ends: each command ends, and neither the pivot nor the
  // colour windows nor the zoom take them (the view settings would not either).
  host.data.SetDimensions(64, 48, 32);
  host.view.pivot = host.view.savedPivot = {32, 24, 16};
  host.view.zoom = 2;
  const struct {
    const char* verb;
    const char* args;
  } cases[] = {
      {"move", "0,-2147483648,0"}, {"move", "2147483647,2147483647,2147483647,200"},
      {"move", "64,0,0"},          {"move", "-1,0,0,5"},
      {"color", "depth,-1e308,1e308"}, {"color", "range,-2e304,-1e304"},
      {"color", "diff,0,1e7,rev"}, {"window", "1e300,5"},
      {"window", "5,1e-300"},      {"rotate", "right,1e300"},
      {"rotate", "1e300,-1e300,200"}, {"slab", "range,-1e300,1e300"},
      {"deep boost", "gain,1e300,-1e300"}, {"segment", "store,-2147483648"},
      {"tracing", "select,-2147483648"}, {"tracing", "trim,-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + "," + c.args);
    host.log.clear();
    link.RunSeqCommand(c.verb, c.args);
    EXPECT_EQ(SeqEndState(), 1);
    EXPECT_EQ(host.view.pivot, (std::array<int, 3>{32, 24, 16}));
    EXPECT_FALSE(host.Logged("bar 2") || host.Logged("bar 4") || host.Logged("bar 0") || host.Logged("slab"));
  }
  // A zoom of any size stays within the zoom field's range, steps and all.
  for (const char* args : {"1e-300", "1e6,200"}) {
    SCOPED_TRACE(args);
    host.log.clear();
    link.RunSeqCommand("zoom", args);
    EXPECT_GE(host.view.zoom, 1.0);
    EXPECT_LE(host.view.zoom, 20.0);
    for (const std::string& l : host.log) {
      if (l.rfind("blit ", 0) == 0) {
        EXPECT_LE(std::stod(l.substr(5)), 20.0) << l;
      }
    }
  }
  // A target inside the volume is still taken.
  link.RunSeqCommand("move", "63,0,31");
  EXPECT_EQ(host.view.pivot, (std::array<int, 3>{63, 0, 31}));
}

TEST_F(CommandLinkTest, ZoomStepsAndArguments) {
  host.view.zoom = 1;
  link.RunSeqCommand("zoom", "4,2");
  std::vector<std::string> blits;
  for (const auto& l : host.log)
    if (l.rfind("blit", 0) == 0) blits.push_back(l);
  EXPECT_EQ(blits, (std::vector<std::string>{"blit 2.000000", "blit 4.000000"}));
  host.log.clear();
  link.RunSeqCommand("zoom", "4");  // already there
  EXPECT_TRUE(host.log.empty());

  link.RunSeqCommand("contrast", "9");
  EXPECT_DOUBLE_EQ(host.options.contrast, 4.0);
  link.RunSeqCommand("contrast", "");
  EXPECT_DOUBLE_EQ(host.options.contrast, 1.0);
  link.RunSeqCommand("brightness", "3,-2");
  EXPECT_EQ(host.brightness, 3);
  EXPECT_EQ(host.options.magBright, -2);
  link.RunSeqCommand("brightness", "12,5");
  EXPECT_EQ(host.brightness, 10);
  EXPECT_EQ(host.options.magBright, -2);
}

TEST_F(CommandLinkTest, RotateTurnsInSteps) {
  link.RunSeqCommand("rotate", "right,90,3");
  ASSERT_EQ(host.renderedAlpha.size(), 3u);
  EXPECT_NEAR(host.renderedAlpha[2], -0.5f, 1e-6);  // a quarter turn in three steps
  EXPECT_EQ(host.view.alpha, 0);
  host.renderedAlpha.clear();
  link.RunSeqCommand("rotate", "0.5,0,1000");
  EXPECT_EQ(host.renderedAlpha.size(), 200u);
}

TEST_F(CommandLinkTest, CaptureNamesArePlainAndNeverOverwrite) {
  host.dataFolder = root_.string();
  fs::create_directories(root_ / "capture");
  link.RunSeqCommand("capture", "output,../escape");
  EXPECT_EQ(host.log.back().rfind("message ", 0), 0u);
  std::ofstream(root_ / "capture" / "scan.jpg") << "x";
  for (int k = 1; k <= 99; ++k) std::ofstream(root_ / "capture" / ("scan_" + std::to_string(k) + ".jpg")) << "x";
  link.RunSeqCommand("capture", "output,Scan");
  EXPECT_EQ(host.log.back(), "capture " + (root_ / "capture" / "scan_100.jpg").string());
}

TEST_F(CommandLinkTest, PlugInByFolderName) {
  host.programFolder = root_.string();
  host.data.dataPath = "/d/x.raw";
  const fs::path folder = root_ / "plug-in" / "App";
  fs::create_directories(folder);
  std::ofstream(folder / "App") << "#!/bin/sh\n";
  fs::create_directories(root_ / "plug-in" / "plain");
  std::ofstream(root_ / "plug-in" / "plain" / "plain") << "not executable";
  fs::permissions(folder / "App", fs::perms::owner_all);
  link.RunSeqCommand("plug-in", "app");
  EXPECT_TRUE(host.Logged("find <App>"));
  EXPECT_TRUE(host.Logged("start " + (folder / "App").string() + " 15103000|/d/x.raw"));
  host.windowFound = true;
  link.RunSeqCommand("plug-in", "APP,close");
  EXPECT_EQ(host.clipboardText, "@App|15103000|close");
  link.RunSeqCommand("plug-in", "App");
  EXPECT_EQ(host.clipboardText, "@App|15103000|/d/x.raw");
  host.log.clear();
  for (const char* bad : {"../App", "plain", "", "App/App", "missing"}) {
    link.RunSeqCommand("plug-in", bad);
    EXPECT_EQ(host.log.back(), "message This module cannot be launched.") << bad;
  }
  host.windowFound = false;
  host.started = false;
  link.RunSeqCommand("plug-in", "App");
  EXPECT_EQ(host.log.back(), "message This module cannot be launched.");
}

// Every verb that writes ends with state 2 when its write failed, 1 when it did not ("read data"
// saves the data set it leaves).
TEST_F(CommandLinkTest, AVerbWhoseWriteFailsEndsFailed) {
  InstallApp();
  std::ofstream(root_ / "v.kdz") << "x";
  const struct {
    const char* verb;
    const char* arguments;
  } writers[] = {{"save", "all"},     {"segment", "update"}, {"seginfo", "update"},
                 {"mask", "create"},  {"plug-in", "App"},    {"read data", "v.kdz"}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.verb);
    for (const bool fails : {false, true}) {
      host.writesFail = host.mask.saveFails = fails;
      host.data.dataPath.clear();  // "read data" opens only another data set
      link.RunSeqCommand(w.verb, w.arguments);
      EXPECT_EQ(SeqEndState(), fails ? kSeqEndFailed : kSeqEndDone);
    }
  }
  host.writesFail = host.mask.saveFails = false;
}

// A command refused with a message (no such plug-in, a plug-in that does not start, a path
// that is no data file, a data file the loader refuses) ends failed, as a capture that
// cannot be written does; the sequencer then stops.
TEST_F(CommandLinkTest, EveryRefusalSaysWhyAndEndsFailed) {
  InstallApp();
  std::ofstream(root_ / "notes.txt") << "x";
  std::ofstream(root_ / "v.kdz") << "x";
  const struct {
    const char* verb;
    std::string arguments;
    bool starts, loads;
    const char* said;
  } refusals[] = {
      {"plug-in", "missing", true, true, "message This module cannot be launched."},
      {"plug-in", "App", false, true, "message This module cannot be launched."},
      {"read data", (root_ / "gone.kdz").string(), true, true, "message The data file does not exist."},
      {"read data", (root_ / "notes.txt").string(), true, true, "message The data file must be a raw, kdz, zvol or dcm file."},
      {"read data", "/etc/passwd", true, true, "message The data file must be a raw, kdz, zvol or dcm file."},
      {"read data", (root_ / "v.kdz").string(), true, false, nullptr},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.verb + (" " + r.arguments));
    host.log.clear();
    host.data.dataPath.clear();
    host.started = r.starts;
    host.refusesData = !r.loads;
    link.RunSeqCommand(r.verb, r.arguments);
    EXPECT_EQ(SeqEndState(), kSeqEndFailed);
    if (r.said) {
      ASSERT_FALSE(host.log.empty());
      EXPECT_EQ(host.log.back().substr(0, std::string(r.said).size()), r.said);
    }
  }
  host.started = true;
  host.refusesData = false;
  host.data.dataPath.clear();
  link.RunSeqCommand("read data", (root_ / "v.kdz").string());
  EXPECT_EQ(SeqEndState(), kSeqEndDone);
}

TEST_F(CommandLinkTest, ReadDataRelativeToTheProgramFolder) {
  host.programFolder = root_.string();
  std::ofstream(root_ / "v.kdz") << "x";
  link.RunSeqCommand("read data", "v.kdz");
  EXPECT_EQ(host.data.dataPath, (root_ / "v.kdz").string());
  host.log.clear();
  link.RunSeqCommand("read data", "v.kdz");  // the same path: nothing
  link.RunSeqCommand("read data", "");
  EXPECT_TRUE(host.log.empty());
  link.RunSeqCommand("read data", (root_ / "gone.kdz").string());
  EXPECT_EQ(host.data.dataPath, (root_ / "v.kdz").string());
}

}  // namespace
}  // namespace volmira

namespace volmira {
namespace {

class SeqVerbTest : public testing::LinkSessionTest {
 protected:
  FakeLinkHost host;
  CommandLink link{host};
};

TEST_F(SeqVerbTest, SegmentLabelsFollowTheVisibleVoxels) {
  VolumeDataSet& d = host.data;
  d.SetDimensions(4, 1, 1);
  ASSERT_TRUE(d.GrowVoxelArrays());
  // No trim step yet (show level 0): every voxel is shown.
  const uint8_t labels[4] = {0, 4, 4, 0};
  for (int i = 0; i < 4; ++i) d.segmentLabels[i] = labels[i], d.trimMask[i] = 0;
  link.RunSeqCommand("segment", "store,1");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.segmentLabels[i], labels[i] | 1) << i;
  EXPECT_EQ(d.segmentLabels[4], 1);  // unsaved
  EXPECT_EQ(host.options.units[0], 1);
  EXPECT_EQ(host.redraw & kLinkSegmentStats, kLinkSegmentStats);
  link.RunSeqCommand("segment", "erase,3");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.segmentLabels[i], 1) << i;
  link.RunSeqCommand("segment", "store,9");  // no unit 9: labels stay, every lamp off
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.segmentLabels[i], 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(host.options.units[k], 0);
  link.RunSeqCommand("segment", "show,135");
  const int shown[8] = {1, 0, 1, 0, 1, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(host.options.units[k], shown[k]) << k;
  link.RunSeqCommand("segment", "param,.,200");
  EXPECT_EQ(host.options.saturation, -1);
  EXPECT_EQ(host.options.whiteLevel, 200);
  link.RunSeqCommand("segment", "update");
  EXPECT_TRUE(host.Logged("save segment"));
  EXPECT_EQ(d.segmentLabels[4], 0);
}

TEST_F(SeqVerbTest, ColorAndSlabKeywords) {
  link.RunSeqCommand("color", "depth,0,20,rev");
  EXPECT_EQ(host.log, (std::vector<std::string>{"mode 2", "bar 2", "render"}));
  host.log.clear();
  link.RunSeqCommand("color", "depth,20,0");
  EXPECT_EQ(host.log, (std::vector<std::string>{"mode 2", "render"}));
  host.log.clear();
  link.RunSeqCommand("color", "grey");  // not a keyword: only the segment view goes off
  link.RunSeqCommand("color", "range,1");
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.options.display, 0);
  link.RunSeqCommand("slab", "range,1,5");
  link.RunSeqCommand("slab", "top");
  // Without a pair the slab is not drawn again.
  EXPECT_EQ(host.log, (std::vector<std::string>{"slab", "render", "reference 0"}));
}

TEST_F(SeqVerbTest, TracingStartWaitsOnlyForATracerThatReports) {
  struct Tracer : TracingLink {
    bool reports = false;
    bool StartTracing(bool) override { return reports; }
  } tracer;
  struct Host : FakeLinkHost {
    TracingLink* t = nullptr;
    TracingLink& Tracing() override { return *t; }
  };
  Host h;
  h.t = &tracer;
  CommandLink l(h);
  l.RunSeqCommand("tracing", "start");
  EXPECT_FALSE(l.SequencerBusy());
  tracer.reports = true;
  l.RunSeqCommand("tracing", "start,all");
  EXPECT_FALSE(l.SequencerBusy());
  l.RunSeqCommand("tracing", "start");
  EXPECT_TRUE(l.SequencerBusy());  // the tracer ends it
  l.FinishSeqCommand();
  EXPECT_FALSE(l.SequencerBusy());
  l.RunSeqCommand("tracing", "open");  // trace mode -1: the "T" lamp's left release
  EXPECT_TRUE(h.Logged("release 1071 514"));
}

}  // namespace
}  // namespace volmira
