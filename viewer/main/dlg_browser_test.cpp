// The data browser through the main dialog in this process on the offscreen platform: the
// browser shown by its lamp lists a data folder, a click on a row opens it, titles sort, the
// item box edits a memo, the pointer over a name shows its preview, and a settings file
// edited outside is read again at the periodic tick.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "controls/control_test_support.h"
#include "controls/jpeg_file.h"
#include "controls/profile_access.h"
#include "platform/files_testing.h"
#include "platform/folder_chooser.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "tools/sample_data.h"
#include "viewer/browser/c_filer_box.h"
#include "viewer/browser/c_filer_kdz.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp_.path();
    fs::create_directories(root / "tmp");
    if (const char* tmp = std::getenv("TMPDIR")) previousTemp = tmp;
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    dlg_testing::ResetViewerState(root);
    ASSERT_NO_FATAL_FAILURE(WriteSampleSet((root / "data").string()));
    SaveProfileText("Filer", "CmbDataDir", (root / "data").string());
    SaveProfileText("config", "DataPath", (root / "data").string());
    SaveProfileInt("config", "LedData", 1);
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdOk;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    if (previousTemp)
      setenv("TMPDIR", previousTemp->c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(root);
  }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // A point inside the list: over `row`'s cell of `column`, or over the title row for -1.
  static platform::Point At(CFiler& f, int row, int column) {
    const int x = f.list.rightEdges[column] - f.list.widths[column] / 2;
    if (row < 0) return {x, f.list.headerHeight / 2};
    return {x, f.list.headerHeight + (row - f.list.topRow) * f.list.rowHeight + f.list.rowHeight / 2};
  }
  // A right click on the row of path opens its item box, which gets a click on its lamp
  // (-1: its close lamp) and, when that starts the editor, the text and Enter. The result says
  // whether the box offered the conversion: 1 or 0, -1 when no box came.
  static int ThroughItemBox(CFiler& f, const std::string& path, int lamp, const std::string& text) {
    QTimer poll;
    poll.setInterval(5);
    int converts = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CFilerBox* box = CFilerBox::Running();
      if (!box || converts >= 0) return;
      converts = box->usable[2] ? 1 : 0;
      CLed& l = lamp < 0 ? box->closeLamp : box->lamps[size_t(lamp)];
      const platform::Rect r = l.GetClientRect();
      volmira::testing::Click(l, {r.Width() / 2, r.Height() / 2});
      if (!box->Editing()) return;
      box->edit.SetWindowText(text);
      volmira::testing::Key(box->edit, QEvent::KeyPress, Qt::Key_Return);
    });
    poll.start();
    ClickCell(f, f.RowOfPath(path), 8, Qt::RightButton);
    return converts;
  }
  // The sample set without its acquisition folder.
  static void WriteSampleSet(const std::string& folder) {
    sample_data::Options options;
    options.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData(folder, options, &error)) << error;
  }
  static void ClickCell(CFiler& f, int row, int column, Qt::MouseButton b = Qt::LeftButton) {
    volmira::testing::Move(f.list, At(f, row, column));
    volmira::testing::Click(f.list, At(f, row, column), b);
    platform::ProcessPendingMessages();
  }
  std::string Data(const char* name) const { return (root / "data" / name).string(); }

  platform::ScopedTempFolder temp_{"dlgbrowser"};
  std::optional<std::string> previousTemp;  // the run's own, given back afterwards
  fs::path root;
  std::vector<std::string> messages;
  platform::MessageBoxResponder previous;
};

TEST_F(DlgBrowserTest, TheLampShowsTheListAndAClickOpensTheRow) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  ASSERT_TRUE(f.IsWindowVisible());
  ASSERT_EQ(f.rowCount, 4);  // scan_756 and scan_797, raw and kdz
  const int row = f.RowOfPath(Data("scan_797.raw"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(f.Cell(row, 10), "raw");
  EXPECT_EQ(f.Cell(row, 13), "64 48 40");
  EXPECT_EQ(f.Cell(row, 8), "scan_797");

  ClickCell(f, row, 8);
  EXPECT_EQ(dlg.loader.data.dataPath, Data("scan_797.raw"));
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(f.Cell(f.list.selectedRow, 9), Data("scan_797.raw"));

  // The name title sorts, again the other way; the type title makes type the sort column.
  ClickCell(f, -1, 8);
  std::vector<std::string> names;
  for (int r = 0; r < f.rowCount; ++r) names.push_back(f.Cell(r, 8));
  EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << names[0];
  ClickCell(f, -1, 10);
  EXPECT_EQ(f.lastSortCol, 10);
  EXPECT_EQ(f.Cell(0, 10), "kdz");
  EXPECT_EQ(f.Cell(f.list.selectedRow, 9), Data("scan_797.raw"));  // the selection follows

  // The mark column marks and the Copy lamp lights.
  ClickCell(f, 0, 1);
  EXPECT_EQ(f.Cell(0, 1), "★");
  EXPECT_EQ(f.copyLamp.state, 1);

  // A period lamp asks for a new search, which the periodic tick carries out.
  f.OnControlEvent(3011, 514);
  EXPECT_EQ(f.hideOldData, 1);
  EXPECT_EQ(f.periodLamps[1].state, 1);
  EXPECT_NE(RedrawRequests & kRedrawBrowserRefresh, 0u);
  Ticks(dlg, 50);
  EXPECT_EQ(RedrawRequests & kRedrawBrowserRefresh, 0u);
  EXPECT_EQ(f.rowCount, 4);  // outside study folders data sets are always listed
  EXPECT_EQ(f.Cell(f.list.selectedRow, 9), Data("scan_797.raw"));
  f.OnControlEvent(3011, 514);
  EXPECT_EQ(f.hideOldData, -1);

  // The F key and lamp 1006 hide and show the browser.
  EXPECT_TRUE(dlg.HandleKeyDown('F'));
  EXPECT_FALSE(f.IsWindowVisible());
  dlg.OnControlEvent(1006, 514);
  EXPECT_TRUE(f.IsWindowVisible());
  EXPECT_TRUE(dlg.LampOn(1006));
  ASSERT_TRUE(dlg.CloseOnce());
  EXPECT_EQ(LoadProfileInt("Filer", "LastSortCol", -1), 10);
  EXPECT_TRUE(fs::exists(root / "dir_list.txt"));
}

TEST_F(DlgBrowserTest, FolderChoicesRefuseTheRootAndPickTheCopyDestination) {
  fs::create_directories(root / "data" / "sub");
  std::ofstream(root / "data" / "sub" / "v.zvol") << "z";
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  std::string choice = "/";
  auto before = platform::SetFolderChooserResponder(
      [&](const platform::FolderChoice&) -> std::optional<std::string> { return choice; });
  f.OnControlEvent(3003, 514);  // Folder
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The root folder of the system cannot be set as a data folder.");
  const std::string data = (root / "data").string();
  EXPECT_EQ(f.FolderText(), data);
  EXPECT_EQ(f.rowCount, 5);  // the sub-folder's data set too
  choice = Data("sub");
  f.OnControlEvent(3003, 514);
  EXPECT_EQ(f.FolderText(), Data("sub"));
  EXPECT_EQ(f.rowCount, 1);
  EXPECT_EQ(f.history.entries.back(), Data("sub"));
  // A right press on the folder box picks the copy destination; the data folder stays.
  auto command = [&](unsigned code) {
    platform::SendMessage(&f, platform::kWmCommand, platform::MakeWParam(3002, code),
                          static_cast<platform::LParam>(f.folderBox.Handle()));
  };
  f.folderBox.rightClick = 1;
  command(platform::kCbnDropDown);
  ASSERT_GE(f.folderBox.FindItem(data), 0);
  command(platform::kCbnSelChange);
  EXPECT_EQ(f.destLabel.caption, data);
  EXPECT_EQ(f.FolderText(), Data("sub"));
  EXPECT_EQ(f.rowCount, 1);
  platform::SetFolderChooserResponder(before);
}

// A set in another folder opened by "load data" through the command link or dropped on the
// window: the folder box shows that folder beside the list of its files, added to the box as it
// was not in it yet. In the folder of the set open before and in the other one, the row of the
// set opened is the selected one, as after a click on it (its item box then offers the
// conversion), not the row of the set open before.
TEST_F(DlgBrowserTest, LoadDataThroughTheLinkShowsItsFolderInTheBoxAndSelectsItsRow) {
  const std::string other = (root / "other").string();
  ASSERT_NO_FATAL_FAILURE(WriteSampleSet(other));
  struct Way {
    bool drop;
    std::vector<std::string> paths;
  };
  const Way ways[] = {
      {false, {Data("scan_756.raw"), other + "/scan_797.kdz", other + "/scan_797.raw"}},
      {true, {other + "/scan_756.raw", other + "/scan_797.kdz", Data("scan_756.kdz")}},
  };
  for (const Way& way : ways) {
    // Each way starts where the fixture does: the data folder shown, no set open.
    fs::remove(root / "volmira.ini");
    dlg_testing::ResetViewerState(root);
    SaveProfileText("Filer", "CmbDataDir", (root / "data").string());
    SaveProfileText("config", "DataPath", (root / "data").string());
    SaveProfileInt("config", "LedData", 1);
    CDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Ticks(dlg, 3);
    CFiler& f = dlg.browser.filer();
    ASSERT_EQ(f.FolderText(), (root / "data").string());
    ClickCell(f, f.RowOfPath(Data("scan_797.raw")), 8);
    ASSERT_EQ(dlg.loader.data.dataPath, Data("scan_797.raw"));
    for (const std::string& path : way.paths) {
      SCOPED_TRACE(path + (way.drop ? " dropped" : " by load data"));
      if (way.drop) {
        platform::PostDroppedFiles(&dlg, {path}, platform::Point{50, 200});  // as the desktop delivers it
        platform::ProcessPendingMessages();
        ASSERT_EQ(dlg.loader.data.dataPath, path);
      } else {
        dlg.commandLink.RunPlainCommand("load data", path);
        ASSERT_TRUE(dlg_testing::TickUntil(&dlg, [&] { return dlg.loader.data.dataPath == path && f.RowOfPath(path) >= 0; }));
      }
      EXPECT_EQ(f.FolderText(), GetPathFolder(path));
      ASSERT_GE(f.list.selectedRow, 0);
      EXPECT_EQ(f.Cell(f.list.selectedRow, 9), path);
    }
    ASSERT_TRUE(dlg.CloseOnce());
  }
}

TEST_F(DlgBrowserTest, TheItemBoxEditsTheMemoOfARightClickedRow) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  const int row = f.RowOfPath(Data("scan_756.kdz"));
  ASSERT_GE(row, 0);
  bool drove = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    CFilerBox* box = CFilerBox::Running();
    if (!box || drove) return;
    drove = true;
    platform::SendMessage(box, platform::kWmTimer, 1, 0);  // the first tick opens the editor
    EXPECT_TRUE(box->Editing());
    box->edit.SetWindowText("vessels left");
    volmira::testing::Key(box->edit, QEvent::KeyPress, Qt::Key_Return);
  });
  poll.start();
  ClickCell(f, row, 21, Qt::RightButton);  // a right click on the memo column edits at once
  EXPECT_TRUE(drove);
  const std::string memo = f.Cell(row, 21);
  EXPECT_EQ(memo.substr(memo.size() - 15), " / vessels left") << memo;
  std::ifstream ini(root / "data" / "scan_756.ini");
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_EQ(text, "Description = vessels left\r\n");
  EXPECT_EQ(LoadProfileInt("Filer", "LedPushed", -9), 5);
}

TEST_F(DlgBrowserTest, TheItemBoxRenamesAndDeletesOnlyTheItemsFiles) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  auto viaBox = [&](const std::string& path, int lamp, const std::string& text) {
    EXPECT_GE(ThroughItemBox(f, path, lamp, text), 0);
  };
  // Both forms of scan_756 exist: the kdz volume alone goes, its header and raw twin stay.
  viaBox(Data("scan_756.kdz"), 1, "");
  EXPECT_FALSE(fs::exists(Data("scan_756.kdz")));
  EXPECT_TRUE(fs::exists(Data("scan_756.raw")));
  EXPECT_TRUE(fs::exists(Data("scan_756.mhd")));
  EXPECT_EQ(f.rowCount, 3);
  EXPECT_EQ(f.RowOfPath(Data("scan_756.kdz")), -1);
  // A rename onto a name in use is refused; another moves the set.
  viaBox(Data("scan_756.raw"), 0, "scan_797");
  EXPECT_TRUE(fs::exists(Data("scan_756.raw")));
  EXPECT_EQ(messages.back(), "Data with the same name already exists.");
  viaBox(Data("scan_756.raw"), 0, "left_hand");
  EXPECT_TRUE(fs::exists(Data("left_hand.raw")));
  EXPECT_TRUE(fs::exists(Data("left_hand.mhd")));
  EXPECT_FALSE(fs::exists(Data("scan_756.raw")));
  EXPECT_TRUE(fs::exists(Data("scan_797.raw")));
  EXPECT_GE(f.RowOfPath(Data("left_hand.raw")), 0);
}

// The item box acts on the open data set only from that set's own row, however the set was
// opened: after a drop of another set the row selected before is no longer the open set's,
// so it offers no conversion and its rename leaves the viewer's data path alone.
TEST_F(DlgBrowserTest, TheItemBoxTakesTheOpenSetsRowAfterADropOfAnotherSet) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  ClickCell(f, f.RowOfPath(Data("scan_797.raw")), 8);
  ASSERT_EQ(dlg.loader.data.dataPath, Data("scan_797.raw"));
  dlg.DropFiles({Data("scan_756.raw")});
  ASSERT_TRUE(dlg_testing::TickUntil(&dlg, [&] { return dlg.loader.data.dataPath == Data("scan_756.raw"); }));
  EXPECT_EQ(ThroughItemBox(f, Data("scan_756.raw"), -1, ""), 1);  // the open set's; closed by its x
  EXPECT_EQ(ThroughItemBox(f, Data("scan_797.raw"), 0, "left_hand"), 0);
  EXPECT_TRUE(fs::exists(Data("left_hand.raw")));
  EXPECT_EQ(dlg.loader.data.dataPath, Data("scan_756.raw"));
  ASSERT_TRUE(dlg.CloseOnce());
  EXPECT_TRUE(fs::exists(Data("scan_756.ini")));
}

TEST_F(DlgBrowserTest, TheSettingsWatchReadsAnEditedFileAtThePeriodicTick) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  ClickCell(f, f.RowOfPath(Data("scan_797.raw")), 8);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  dlg.loader.SaveViewSettings();
  dlg.loader.browserSettingsWatch = 1;  // as the item box's .ini command leaves it
  const fs::path ini = root / "data" / "scan_797.ini";
  std::vector<std::string> lines;
  {
    std::ifstream in(ini);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l.rfind("Description = ", 0) == 0 ? "Description = edited outside" : l);
    }
  }
  {
    std::ofstream out(ini, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  fs::last_write_time(ini, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  Ticks(dlg, 50);
  EXPECT_EQ(dlg.loader.data.userDescription, "edited outside");
}

TEST_F(DlgBrowserTest, ThePointerOverANameShowsItsPreviewAndTheCameraLeavesNoFile) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  // A camera picture stored byte-complemented beside the data.
  std::vector<uint32_t> pixels(32 * 32, 0x00FF00);
  const std::string jpeg = (root / "picture.jpg").string();
  ASSERT_TRUE(SaveJpegFile(jpeg, 32, 32, reinterpret_cast<const uint8_t*>(pixels.data()), ""));
  std::ifstream in(jpeg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (char& c : bytes) c = static_cast<char>(~c);
  std::ofstream(root / "data" / "scan_756.cam", std::ios::binary) << bytes;
  fs::copy_file(jpeg, root / "data" / "scan_756.jpg");
  Ticks(dlg, 3);

  const int row = f.RowOfPath(Data("scan_756.raw"));
  ASSERT_GE(row, 0);
  volmira::testing::Move(f.list, At(f, row, 8));
  platform::ProcessPendingMessages();
  EXPECT_EQ(dlg.tick.previewKeyState, 1);  // the thumbnail
  const QImage shown = dlg.layers[3].SurfaceImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_GT(qGreen(shown.pixel(shown.width() / 2, shown.height() / 2)), 200);

  // Space held: the camera picture, decoded into a file of this viewer's own, then removed.
  platform::SetKeyDown(platform::kVkSpace, true);
  Ticks(dlg, 1);
  platform::SetKeyDown(platform::kVkSpace, false);
  EXPECT_EQ(dlg.tick.previewKeyState, 2);
  for (const auto& e : fs::directory_iterator(root / "tmp"))
    EXPECT_EQ(e.path().filename().string().rfind("volmira-camera-", 0), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(root / "camera.jpg"));

  // Off the name column the preview goes back to the view.
  volmira::testing::Move(f.list, At(f, row, 13));
  platform::ProcessPendingMessages();
  EXPECT_EQ(dlg.tick.previewKeyState, 0);
}

// The slice export's last line ("Outputting slice images" and its count) stays over the set it
// was written from, and goes when another set is opened: before, the folder line of the next
// set cleared only its lower part, and the rest of the old text stood over the new set.
TEST_F(DlgBrowserTest, TheSliceExportsLineGoesWithItsSet) {
  SaveProfileText("config", "DataPath", Data("scan_797.raw"));
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CFiler& f = dlg.browser.filer();
  ASSERT_EQ(dlg.loader.data.dataPath, Data("scan_797.raw"));
  // The item box's conversion lamp, right-clicked, and OK in the question.
  QTimer poll;
  poll.setInterval(5);
  bool asked = false, chosen = false;  // each answered once: a closing window is still running
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (CFilerKdz* q = CFilerKdz::Running(); q && !asked) {
      asked = true;
      const platform::Rect r = q->okLamp.GetClientRect();
      volmira::testing::Click(q->okLamp, {r.Width() / 2, r.Height() / 2});
    } else if (CFilerBox* box = CFilerBox::Running(); box && !chosen) {
      chosen = true;
      const platform::Rect r = box->lamps[2].GetClientRect();
      volmira::testing::Click(box->lamps[2], {r.Width() / 2, r.Height() / 2}, Qt::RightButton);
    }
  });
  poll.start();
  ClickCell(f, f.RowOfPath(Data("scan_797.raw")), 8, Qt::RightButton);
  poll.stop();
  ASSERT_TRUE(fs::exists(root / "data" / "scan_797_slices" / "039.jpg"));
  platform::ProcessPendingMessages();
  // The line's place: the right edge, from 15 to 40 units down (a unit is a twentieth of a line).
  const int e = dlg.layers[0].cursor().lineHeight();
  auto lit = [&] {
    const QImage info = dlg.layers[0].SurfaceImage();
    const int right = info.width() - e / 2, left = right - 9 * e;
    int n = 0;
    for (int y = 15 * e / 20; y < 40 * e / 20; ++y)
      for (int x = std::max(0, left); x < right; ++x) n += (info.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  EXPECT_GT(lit(), 30) << "the export's line is not shown";
  ClickCell(f, f.RowOfPath(Data("scan_756.raw")), 8);
  ASSERT_EQ(dlg.loader.data.dataPath, Data("scan_756.raw"));
  platform::ProcessPendingMessages();
  // On a loaded machine the new set's render is still under way here: looked at once it is drawn.
  ASSERT_TRUE(dlg_testing::TickUntilFullImage(dlg));
  EXPECT_EQ(lit(), 0) << "the export's line of the set before stands over this one";
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

}  // namespace
