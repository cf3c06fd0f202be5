// The data browser's copy queue through the main dialog on the offscreen platform: rows marked
// in the list's mark column, the Copy lamp, and one item copied per periodic tick.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controls/control_test_support.h"
#include "controls/message_pump.h"
#include "controls/profile_access.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "viewer/browser/browser_test_support.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
using volmira::testing::ReadFile;
using volmira::testing::WriteFile;

namespace {

uint64_t g_clock = 0;
// Moves on 100 with each reading, so the pump sees time pass however fast the copy runs.
uint64_t SteppingClock() { return g_clock += 100; }  // every pump is due

// Each test gets its own tree: sources under data, copies under out. The profile is saved before a
// test makes its CDlg, so the browser starts on these folders.
class DlgCopyQueueTest : public volmira::testing::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    dlg_testing::ResetViewerState(root);
    SaveProfileText("Filer", "CmbDataDir", (root / "data").string());
    SaveProfileText("Filer", "CopyDstDir", (root / "out").string());
    SaveProfileInt("config", "LedData", 1);
    // Answers OK at once, as no user is there to close a box, and keeps the text for the checks.
    // It captures this, so TearDown has to put the previous responder back before the fixture
    // goes.
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    TempTree::TearDown();
  }
  // The default is 4 x 4 x 4 voxels of two bytes, 128 bytes in all. The header text stays the same
  // whatever size is passed.
  void Raw(const std::string& relative, size_t bytes = 4 * 4 * 4 * 2) {
    WriteFile(root / "data" / (relative + ".raw"), std::string(bytes, '\x01'));
    WriteFile(root / "data" / (relative + ".mhd"), volmira::testing::MhdText());
  }
  // A failed ASSERT leaves only this helper; the test body goes on.
  static void Png(const fs::path& path, int w, int h) {
    fs::create_directories(path.parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(0x204060);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  }
  // SendMessage returns after the timer message is handled, so n calls are n complete ticks.
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // Clicks the middle of the row's cell in column 1. With a header of 20, rows of 18 and topRow 0,
  // row 2 is clicked at y = 20 + 36 + 9 = 65. The row has to be scrolled into view, since topRow
  // is only subtracted, not changed.
  static void Mark(CFiler& f, const std::string& path) {
    const int row = f.RowOfPath(path);
    ASSERT_GE(row, 0) << path;
    const int x = f.list.rightEdges[1] - f.list.widths[1] / 2;
    const int y = f.list.headerHeight + (row - f.list.topRow) * f.list.rowHeight + f.list.rowHeight / 2;
    volmira::testing::Move(f.list, {x, y});
    volmira::testing::Click(f.list, {x, y});
    platform::ProcessPendingMessages();
    EXPECT_EQ(f.Cell(row, 1), "★");
  }
  // The one lamp both starts and stops the queue, so a press during a run is a stop.
  static void PressCopy(CFiler& f) {
    const platform::Rect r = f.copyLamp.GetClientRect();
    volmira::testing::Click(f.copyLamp, {r.Width() / 2, r.Height() / 2});
    platform::ProcessPendingMessages();
  }
  std::string Data(const std::string& relative) const { return (root / "data" / relative).string(); }
  std::string Out(const std::string& name) const { return (root / "out" / name).string(); }

  std::vector<std::string> messages;
  platform::MessageBoxResponder previous;
};

TEST_F(DlgCopyQueueTest, MarkedItemsLandUnderTheirStudyNamesAndFailuresStayMarked) {
  const std::string scan = "study(20230115102030)/scan(20230115103040)_recon(20230115104050abcd)/";
  Raw(scan + "volume_797");
  Png(root / "data" / scan / "still_pa.png", 6000, 4000);
  Png(root / "data" / scan / "camera.png", 40, 30);
  Raw("plain/a");
  // One pixel taller than the other still: 10001 against 10000 for width plus height, so the two
  // pictures stand on either side of the limit.
  Png(root / "data" / "plain" / "still_pa.png", 6000, 4001);
  Raw("plain/gone");
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  ASSERT_EQ(f.rowCount, 3);
  const std::string volume = Data(scan + "volume_797.raw");
  for (const std::string& p : {volume, Data("plain/a.raw"), Data("plain/gone.raw")}) Mark(f, p);
  PressCopy(f);
  EXPECT_EQ(f.copyLamp.caption, "Stop");
  // 0 is the first item, queued but not yet copied; -1 means no run is going.
  EXPECT_EQ(f.copyQueuePosition, 0);
  fs::remove(Data("plain/gone.raw"));  // the source vanished after the list was filled
  Ticks(dlg, 200);
  EXPECT_EQ(f.copyQueuePosition, -1);
  EXPECT_EQ(f.copyLamp.caption, "Copy");
  EXPECT_EQ(BusyBits & kBusyCopying, 0u);

  // The copy's name joins the folder names with the volume's number: 20230115102030 loses its
  // century and becomes 230115-102030, the trailing abcd stays, and volume_797 gives only 797.
  const std::string t = Out("study(230115-102030)_scan(230115-103040)_recon(230115-104050abcd)_797");
  EXPECT_EQ(ReadFile(t + ".raw"), std::string(128, '\x01'));
  // Dropping four characters takes off ".raw", which leads to the source's header.
  EXPECT_EQ(ReadFile(t + ".mhd"), ReadFile(volume.substr(0, volume.size() - 4) + ".mhd"));
  EXPECT_TRUE(fs::exists(t + ".jpg"));  // 6000 + 4000 is within the limit
  const std::string cam = ReadFile(t + ".cam");
  ASSERT_GE(cam.size(), 2u);
  // A JPEG starts FF D8, so the file starts 00 27. The cast is needed because ~ widens the char to
  // int.
  EXPECT_EQ(uint8_t(~cam[0]), 0xFF);  // a JPEG, byte-complemented
  EXPECT_EQ(uint8_t(~cam[1]), 0xD8);
  EXPECT_TRUE(fs::exists(Out("a.raw")));
  EXPECT_FALSE(fs::exists(Out("a.jpg")));  // 6000 + 4001 is not
  EXPECT_FALSE(fs::exists(Out("gone.raw")));
  // A hollow star is a copied row, a filled one is still waiting.
  EXPECT_EQ(f.Cell(f.RowOfPath(volume), 1), "☆");
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("plain/a.raw")), 1), "☆");
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("plain/gone.raw")), 1), "★");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("gone.raw"), std::string::npos) << messages[0];
  EXPECT_EQ(f.copyLamp.state, 1);  // a mark remains

  // A second run copies nothing: the copies stay as they are.
  WriteFile(t + ".raw", "kept");
  // The destination now differs from the source, so a rewrite would show. The row still ends as
  // copied.
  Mark(f, volume);
  PressCopy(f);
  Ticks(dlg, 150);
  EXPECT_EQ(ReadFile(t + ".raw"), "kept");
  EXPECT_EQ(f.Cell(f.RowOfPath(volume), 1), "☆");

  // A destination that cannot be made: the item stays marked, with a message.
  WriteFile(root / "blocked", "a file");
  // The parent is a plain file, so no folder can be made below it.
  f.destLabel.SetText((root / "blocked" / "out").string());
  messages.clear();
  Mark(f, Data("plain/a.raw"));
  PressCopy(f);
  Ticks(dlg, 150);
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("plain/a.raw")), 1), "★");
  EXPECT_FALSE(messages.empty());
}

TEST_F(DlgCopyQueueTest, StopKeepsTheCopiedRowClearsTheRestAndLeavesNoPartialFile) {
  Raw("a_small");
  // Five full chunks and one byte, so the copy loop goes round often enough to be stopped in the
  // middle.
  Raw("b_big", 5 * kCopyChunkBytes + 1);
  Raw("c_last");
  // Stopping removes what the run itself wrote; this header was there before and has to survive.
  WriteFile(root / "out" / "b_big.mhd", "mine");  // a header this run did not write
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  for (const char* n : {"a_small.raw", "b_big.raw", "c_last.raw"}) Mark(f, Data(n));
  PressCopy(f);
  // The timing matters: these ticks must finish a_small and leave b_big to the next batch, where
  // the posted click is waiting.
  Ticks(dlg, 50);
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("a_small.raw")), 1), "☆");
  // The Copy lamp pressed while the big volume is copied: its press and release arrive
  // through the copy loop's pump.
  platform::ProcessPendingMessages();
  const platform::Rect r = f.copyLamp.GetClientRect();
  const platform::LParam at = platform::MakeLParam(r.Width() / 2, r.Height() / 2);
  // Posted, not sent: the click stays in the queue until the copy loop pumps messages. A sent one
  // would be handled here, before b_big is under way.
  f.copyLamp.PostMessage(platform::kWmLButtonDown, 1, at);
  f.copyLamp.PostMessage(platform::kWmLButtonUp, 0, at);
  const PumpClock before = SetPumpClock(&SteppingClock);
  Ticks(dlg, 50);
  SetPumpClock(before);
  ResetPumpMessages();
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("a_small.raw")), 1), "☆");
  // Stop empties the marks of the unfinished rows, while a_small keeps its hollow star.
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("b_big.raw")), 1), "");
  EXPECT_EQ(f.Cell(f.RowOfPath(Data("c_last.raw")), 1), "");
  EXPECT_FALSE(fs::exists(Out("b_big.raw")));
  EXPECT_EQ(ReadFile(Out("b_big.mhd")), "mine");
  for (const auto& e : fs::directory_iterator(root / "out"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // More ticks show that the stopped queue does not go on to c_last.
  Ticks(dlg, 50);
  EXPECT_EQ(f.copyQueuePosition, -1);
  EXPECT_EQ(f.copyLamp.caption, "Copy");
  EXPECT_FALSE(fs::exists(Out("c_last.raw")));
}

TEST_F(DlgCopyQueueTest, ZvolAndDicomItemsBecomeRawVolumesWithHeaders) {
  // Eight floats for two waves: the first four go to 756 and the last four to 835. They include a
  // value above 65535, a negative one and a fraction.
  const float v[8] = {70000, -3.5f, 1234.9f, 1, 2, 3, 4, 5};
  const std::string payload(reinterpret_cast<const char*>(v), sizeof v);
  WriteFile(root / "data" / "zv" / "volume.zvol", volmira::testing::ZvolBytes(2, 2, 2, 1, payload));
  WriteFile(root / "data" / "zv" / "profile.json", volmira::testing::ProfileText("756/835"));
  // One byte short, 31 instead of the 32 that the same dimensions call for.
  WriteFile(root / "data" / "short" / "volume.zvol", volmira::testing::ZvolBytes(2, 2, 2, 1, payload.substr(1)));
  WriteFile(root / "data" / "short" / "profile.json", volmira::testing::ProfileText("756/835"));
  const std::string dicom = volmira::testing::DicomBytes(4194304);  // the list shows 4 MiB and more
  // Two numbered files in one folder form a series; one.dcm stands alone in its own.
  WriteFile(root / "data" / "series" / "scan_00000.dcm", dicom);
  WriteFile(root / "data" / "series" / "scan_00001.dcm", dicom);
  WriteFile(root / "data" / "single" / "one.dcm", dicom);
  fs::create_directories(root / "out");
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  const std::string items[] = {Data("zv/volume.zvol"), Data("short/volume.zvol"), Data("series/scan_00000.dcm"),
                               Data("single/one.dcm")};
  for (const std::string& p : items) Mark(f, p);
  PressCopy(f);
  Ticks(dlg, 250);
  EXPECT_EQ(f.copyQueuePosition, -1);
  // The container's two waves; the short one is refused, and written nowhere.
  EXPECT_EQ(ReadFile(Out("volume_756.raw")), std::string("\xff\xff\0\0\xd2\x04\x01\0", 8));
  EXPECT_EQ(ReadFile(Out("volume_835.raw")).size(), 8u);
  const std::string h756 = ReadFile(Out("volume_756.mhd")), h835 = ReadFile(Out("volume_835.mhd"));
  EXPECT_NE(h756.find("qimWaveEnergy = 10.0\r\n"), std::string::npos) << h756;
  EXPECT_NE(h835.find("qimWaveEnergy = 12.5\r\nqimQualityLv = 3\r\n"), std::string::npos) << h835;
  EXPECT_NE(h835.find("qimWaveLength = 835\r\n"), std::string::npos);
  EXPECT_EQ(f.Cell(f.RowOfPath(items[0]), 1), "☆");
  EXPECT_EQ(f.Cell(f.RowOfPath(items[1]), 1), "★");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "ERROR : \".zvol\" File size error"), messages.end());
  // A file of a series is not converted alone; a single file is.
  EXPECT_FALSE(fs::exists(Out("scan_00000.raw")));
  EXPECT_EQ(ReadFile(Out("one.raw")).size(), 4194304u);
  const std::string mhd = ReadFile(Out("one.mhd"));
  EXPECT_EQ(std::count(mhd.begin(), mhd.end(), '\n'), 21);
  EXPECT_NE(mhd.find("ElementType = MET_SHORT\r\n"), std::string::npos);

  // At a kdz level a DICOM item is declined with its message.
  fs::remove(Out("one.raw"));
  fs::remove(Out("one.mhd"));
  f.lowCut.SetValue(2);
  messages.clear();
  Mark(f, items[3]);
  PressCopy(f);
  Ticks(dlg, 100);
  EXPECT_NE(std::find(messages.begin(), messages.end(), "DCM ⇒ KDZ [] 0"), messages.end());
  EXPECT_FALSE(fs::exists(Out("one.raw")));
}

TEST_F(DlgCopyQueueTest, TheMinusTenDbLampExportsAZvolsValuesAtATenth) {
  const float v[8] = {70000, -3.5f, 1234.9f, 1, 2, 3, 4, 5};
  const std::string payload(reinterpret_cast<const char*>(v), sizeof v);
  WriteFile(root / "data" / "zv" / "volume.zvol", volmira::testing::ZvolBytes(2, 2, 2, 1, payload));
  WriteFile(root / "data" / "zv" / "profile.json", volmira::testing::ProfileText("756/835"));
  fs::create_directories(root / "out");
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  ASSERT_TRUE(dlg.settingsPanels);
  dlg.settingsPanels->preferences.OnWidgetNotify(4515, 514);  // the developer lamp "-10db", left release
  ASSERT_TRUE(dlg.settingsPanels->preferences.TenthOfZvolValues());
  CFiler& f = dlg.browser.filer();
  Mark(f, Data("zv/volume.zvol"));
  PressCopy(f);
  Ticks(dlg, 100);
  // 7000, 0 (negative), 123.49 -> 123, then 0.1 .. 0.5 -> 0.
  EXPECT_EQ(ReadFile(Out("volume_756.raw")).substr(0, 6), std::string("\x58\x1b\0\0\x7b\0", 6));
}

}  // namespace
