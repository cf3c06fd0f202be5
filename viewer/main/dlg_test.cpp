// The main dialog in this process on the offscreen platform: start-up from [config], the
// timer's ticks, the reopen of the last data set, drops, keys and the closing.
#include "viewer/main/dlg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/folders.h"
#include "controls/jpeg_file.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/device_context.h"
#include "platform/file_chooser.h"
#include "platform/files_testing.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/terminate_request.h"
#include "platform/window_icon.h"
#include "tools/sample_data.h"
#include "viewer/main/app.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp_.path();
    fs::remove_all(root);
    fs::create_directories(root);
    ProgramFolder = root.string();
    ProgramName = "volmira";
    DataFolder = root.string();
    ini = (root / "volmira.ini").string();
    platform::SetApplicationProfile(ini);
    TimerTick = 0;
    RedrawRequests = 0;
    BusyBits = 0;
    LanguageJa = 0;
    sample_data::Options options;
    options.writeKdz = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root / "sample").string(), options, &error)) << error;
    volume = (root / "sample" / sample_data::AcquisitionReconFolder() / "volume_797.raw").string();
    ASSERT_TRUE(fs::exists(volume));
    previousResponder = platform::SetMessageBoxResponder(
        [this](const std::string& text, const std::string&, unsigned) {
          messages.push_back(text);
          return platform::kIdOk;
        });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previousResponder);
    fs::remove_all(root);
  }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // The phantom's vessels lit on a dark ground.
  static void ExpectVesselsShown(const QImage& shown) {
    int bright = 0, dark = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const int grey = qGray(shown.pixel(x, y));
        bright += grey > 200;
        dark += grey < 30;
      }
    EXPECT_GT(bright, shown.width() * shown.height() / 200);
    EXPECT_GT(dark, shown.width() * shown.height() / 2);
  }
  // The sample data set's own view settings file, as the viewer writes it.
  void WriteViewSettings(const std::vector<std::string>& lines) {
    std::ofstream out(GetPathWithoutExt(volume) + ".ini", std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  std::vector<std::string> ReadViewSettings() {
    std::ifstream in(GetPathWithoutExt(volume) + ".ini", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
  std::string ViewSettingsLine(const std::string& key) {
    for (const std::string& l : ReadViewSettings())
      if (l.compare(0, key.size() + 3, key + " = ") == 0) return l;
    return "(none)";
  }
  std::string Config(const char* key) {
    return platform::GetPrivateProfileString("config", key, "(none)", ini);
  }

  platform::ScopedTempFolder temp_{"dlg"};
  fs::path root;
  std::string ini;
  std::string volume;
  std::vector<std::string> messages;
  platform::MessageBoxResponder previousResponder;
};

TEST_F(DlgTest, ReopensLastDataSetAndMarksTheRun) {
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), "volmira");
  EXPECT_EQ(platform::WindowIconSizeCount(dlg), 2);  // the program's icon, big and small
  // Without a device (the CPU-backed library reports none, or none is loaded) the CPU renders.
  EXPECT_EQ(dlg.gpuInUse, dlg.gpu.DeviceCount() > 0);
  Ticks(dlg, 1);
  EXPECT_EQ(Config("AbnormalEnd"), "1");
  Ticks(dlg, 3);  // the second start-up tick, then the reopen
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(dlg.loader.data.dataPath, volume);

  // The information layer shows the data set's folder and name in its top-left lines, and
  // nothing (its transparent black) in the middle of the view.
  const QImage info = dlg.layers[0].SurfaceImage();
  ASSERT_FALSE(info.isNull());
  auto lit = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (info.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  EXPECT_GT(lit(18, 18, 300, 60), 100);  // folder and name lines
  EXPECT_EQ(lit(info.width() / 2 - 20, info.height() / 2 - 20, info.width() / 2 + 20,
                info.height() / 2 + 20), 0);

  // The view shows the projection: the phantom's vessels lit on a dark ground (after the
  // periodic check has refined a quick half-resolution image).
  Ticks(dlg, 30);
  const QImage shown = dlg.View()->SurfaceImage();
  ExpectVesselsShown(shown);

  ASSERT_TRUE(dlg.CloseOnce());
  EXPECT_EQ(Config("AbnormalEnd"), "0");
  EXPECT_EQ(Config("DataPath"), volume);  // not directly in the program folder: full path
  // Saving the view settings left the view beside the data as its thumbnail: the view's size,
  // the vessels lit, and the capture's busy bit cleared again.
  EXPECT_EQ(BusyBits, 0u);
  const std::string thumbnail = GetPathWithoutExt(volume) + ".jpg";
  int width = 0, height = 0;
  ASSERT_EQ(ReadJpegHeader(thumbnail, &width, &height, nullptr, 0), 3) << JpegErrorText();
  EXPECT_EQ(width, shown.width());
  EXPECT_EQ(height, shown.height());
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  ASSERT_EQ(ReadJpegFile(thumbnail, grey.data(), grey.size(), false, 1), 1);
  EXPECT_GT(std::count_if(grey.begin(), grey.end(), [](uint8_t g) { return g > 200; }),
            width * height / 200);
  // A second close (the close lamp, then the system close) writes nothing more.
  platform::WritePrivateProfileString("config", "MipColorMode", "4", ini);
  EXPECT_FALSE(dlg.CloseOnce());
  EXPECT_EQ(Config("MipColorMode"), "4");
  dlg.DestroyWindow();
}

TEST_F(DlgTest, AfterAnAbnormalEndOnlyTheFolderRemains) {
  SaveProfileText("config", "DataPath", volume);
  SaveProfileInt("config", "AbnormalEnd", 1);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.loader.data.dataPath, GetPathFolder(volume));
  Ticks(dlg, 5);
  EXPECT_EQ(dlg.loader.data.voxelCount, 0u);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, RelativeDataPathRoundTrip) {
  fs::copy_file(fs::path(volume), root / "a.raw");
  SaveProfileText("config", "DataPath", "a.raw");
  SaveProfileText("config", "MipColorMode", "9");
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.loader.data.dataPath, (root / "a.raw").string());
  EXPECT_EQ(dlg.config.colorMode, 5);
  EXPECT_TRUE(dlg.LampOn(1052));  // "Diff" lights for modes 4 and 5
  EXPECT_FALSE(dlg.LampOn(1053));
  dlg.CloseOnce();
  EXPECT_EQ(Config("DataPath"), "a.raw");
  EXPECT_EQ(Config("MipColorMode"), "5");
  dlg.DestroyWindow();
}

// A FIFO or a link to a device named like a data file, dropped, chosen in the file chooser or
// opened from the browser, is refused with its path; the open data set stays open under its
// own name, and the close writes its view settings, not the refused path's.
TEST_F(DlgTest, SpecialFilesNamedLikeDataLeaveTheOpenSetUnderItsName) {
  const fs::path folder = fs::path(volume).parent_path();
  const std::string fifo = (folder / "fifo_797.raw").string();
  const std::string zero = (folder / "zero_797.raw").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.DropFiles({volume});
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  const uint64_t voxels = dlg.loader.data.voxelCount;
  std::string chosen;
  const platform::FileChooserResponder previous = platform::SetFileChooserResponder(
      [&](const std::string&, const std::string&, const platform::FileFilter&) { return chosen; });
  const std::function<void(const std::string&)> ways[] = {
      [&](const std::string& p) { dlg.DropFiles({p}); },
      [&](const std::string& p) { chosen = p, dlg.ChooseDataFile(); },
      [&](const std::string& p) { dlg.browser.OpenDataSet(p); },
  };
  for (const std::string& path : {fifo, zero}) {
    for (size_t way = 0; way < std::size(ways); ++way) {
      SCOPED_TRACE(path + " way " + std::to_string(way));
      messages.clear();
      ways[way](path);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "The data file is not a regular file (a FIFO, a device, ...).\n" + path);
      EXPECT_EQ(dlg.loader.data.dataPath, volume);
      EXPECT_EQ(dlg.loader.data.voxelCount, voxels);
    }
  }
  platform::SetFileChooserResponder(previous);
  fs::remove(GetPathWithoutExt(volume) + ".ini");
  dlg.CloseOnce();
  EXPECT_TRUE(fs::exists(GetPathWithoutExt(volume) + ".ini"));
  for (const char* side : {"fifo_797.ini", "zero_797.ini", "fifo_797.jpg", "zero_797.jpg"})
    EXPECT_FALSE(fs::exists(folder / side)) << side;
  EXPECT_EQ(Config("DataPath"), volume);
  dlg.DestroyWindow();
}

TEST_F(DlgTest, DropsAndKeys) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  // As the desktop delivers a drop.
  platform::PostDroppedFiles(&dlg, {(root / "x.zvol").string()}, platform::Point{50, 200});
  platform::ProcessPendingMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The extension of the dropped file must be 'raw', 'kdz' or 'dcm'.");
  dlg.DropFiles({volume, volume});  // two files: nothing
  EXPECT_EQ(dlg.loader.data.voxelCount, 0u);
  dlg.DropFiles({volume});
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(dlg.loader.data.dataPath, volume);
  EXPECT_EQ(messages.size(), 1u);
  dlg.loader.data.userDescription = "still the same load";
  dlg.DropFiles({volume});  // the open data set again: nothing is reloaded
  EXPECT_EQ(dlg.loader.data.userDescription, "still the same load");

  // Keys arrive at the focused control; the main window takes its shortcuts first. Escape is
  // swallowed before the dialog could take it as cancel.
  platform::Window* focused = dlg.GetDlgItem(1061);
  auto key = [&](unsigned k) {
    platform::PostMessage(focused, platform::kWmKeyDown, k, 0);
    platform::ProcessPendingMessages();
  };
  key(platform::kVkEscape);
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(Config("AbnormalEnd"), "1");  // not closed
  struct KeyCase {
    unsigned key;
    int lampOn;  // the direction lamp lit afterwards
  } directions[] = {{'A', 1040}, {'D', 1042}, {'S', 1041}};
  Matrix3 last{};
  for (const KeyCase& c : directions) {
    key(c.key);
    for (int id = 1040; id <= 1042; ++id) EXPECT_EQ(dlg.LampOn(id), id == c.lampOn) << c.key;
    EXPECT_NE(dlg.view.current, last) << c.key;  // another direction, another matrix
    last = dlg.view.current;
  }
  const Matrix3 sagittal = dlg.view.current;
  key('E');  // a rotation step turns the view
  EXPECT_NE(dlg.view.current, sagittal);
  key('R');  // and the other way back
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(dlg.view.current[i], sagittal[i], 1e-5) << i;
  // The steps leave the full render to the release of Ctrl.
  EXPECT_TRUE(dlg.pendingFinalRender);
  dlg.loader.data.renderState = 3;  // as after a quick half-resolution image
  platform::PostMessage(focused, platform::kWmKeyUp, platform::kVkControl, 0);
  platform::ProcessPendingMessages();
  EXPECT_FALSE(dlg.pendingFinalRender);
  EXPECT_EQ(dlg.loader.data.renderState, 0);  // refined to the full resolution
  dlg.view.pivot = {1, 2, 3};
  key('C');
  EXPECT_EQ(dlg.view.pivot[0], static_cast<int>(dlg.loader.data.width / 2));
  EXPECT_EQ(dlg.view.pivot[2], static_cast<int>(dlg.loader.data.depth / 2));
  EXPECT_TRUE(dlg.LampOn(1044));
  // F toggles the browser lamp as its click does.
  const bool browser = dlg.LampOn(1006);
  key('F');
  EXPECT_NE(dlg.LampOn(1006), browser);
  dlg.OnControlEvent(1006, 514);
  EXPECT_EQ(dlg.LampOn(1006), browser);
  EXPECT_TRUE(dlg.HandleKeyDown(platform::kVkShift));  // no slider remembered: only swallowed
  EXPECT_FALSE(dlg.HandleKeyDown('B'));
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, NarrowWindowFoldsGroupsIntoTheRibbon) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  EXPECT_EQ(dlg.panelFoldLevel, 0);
  EXPECT_FALSE(dlg.Ribbon()->IsWindowVisible());

  const platform::Rect wide = dlg.GetWindowRect();
  dlg.MoveWindow(wide.left, wide.top, 560, wide.Height());
  platform::ProcessPendingMessages();
  dlg.FoldPanel();
  EXPECT_GE(dlg.panelFoldLevel, 2);
  EXPECT_FALSE(dlg.GetDlgItem(1043)->IsWindowVisible());  // trimming folded away
  EXPECT_FALSE(dlg.GetDlgItem(1073)->IsWindowVisible());  // extensions too
  ASSERT_TRUE(dlg.Ribbon()->IsWindowVisible());
  for (int id = 8100; id <= 8105; ++id) EXPECT_TRUE(dlg.Ribbon()->GetDlgItem(id)->IsWindowVisible()) << id;
  // The ribbon's twin follows its lamp.
  dlg.SetLedState(1043, true);
  EXPECT_EQ(dlg.Ribbon()->TwinOf(1043)->state, 1);

  dlg.MoveWindow(wide.left, wide.top, wide.Width(), wide.Height());
  platform::ProcessPendingMessages();
  dlg.FoldPanel();
  EXPECT_EQ(dlg.panelFoldLevel, 0);
  EXPECT_TRUE(dlg.GetDlgItem(1073)->IsWindowVisible());
  EXPECT_FALSE(dlg.Ribbon()->IsWindowVisible());
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheStripsFloatInsideTheWindowBesideTheirLamps) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  CLnkOpt& strip = *dlg.linkOptions;
  CRibbon& ribbon = *dlg.Ribbon();
  // Neither is a window of its own that a window manager would frame and title.
  EXPECT_FALSE(strip.Widget()->isWindow());
  EXPECT_FALSE(ribbon.Widget()->isWindow());
  EXPECT_EQ(strip.Widget()->window(), dlg.Widget());
  const int viewTop = dlg.layers[0].GetWindowRect().top;
  // With nothing folded the link strip hangs below lamp L, centred on its left edge.
  dlg.OnControlEvent(1073, 514);
  ASSERT_TRUE(strip.IsWindowVisible());
  const platform::Rect s = strip.GetWindowRect(), l = dlg.GetDlgItem(1073)->GetWindowRect();
  EXPECT_EQ(s.left, l.left - s.Width() / 2);
  EXPECT_EQ(s.top, viewTop);
  EXPECT_GE(s.top, dlg.GetDlgItem(1003)->GetWindowRect().bottom);  // below the lamp rows

  // Folded: the strip by the window's right edge, one close lamp in; the ribbon left of it,
  // and one close lamp further in while the link is off.
  const platform::Rect wide = dlg.GetWindowRect();
  dlg.MoveWindow(wide.left, wide.top, 560, wide.Height());
  platform::ProcessPendingMessages();
  dlg.FoldPanel();
  ASSERT_GT(dlg.panelFoldLevel, 0);
  const int right = dlg.ClientToScreen(dlg.GetClientRect()).right;
  const int close = dlg.GetDlgItem(1003)->GetWindowRect().Width();
  EXPECT_EQ(strip.GetWindowRect().right, right - close);
  EXPECT_EQ(ribbon.GetWindowRect().right, right - close - strip.GetWindowRect().Width());
  EXPECT_EQ(ribbon.GetWindowRect().top, viewTop);
  dlg.OnControlEvent(1073, 514);
  EXPECT_FALSE(strip.IsWindowVisible());
  EXPECT_EQ(ribbon.GetWindowRect().right, right - 2 * close);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST(CRibbonTest, LampsHandTheirEventsToTheirTwins) {
  platform::Window owner;
  ASSERT_TRUE(owner.CreateTopLevel(nullptr, "owner", platform::Rect{0, 0, 300, 200}));
  std::vector<std::pair<int, int>> forwarded;
  CRibbon ribbon(&owner, [&](int twin, int event) { forwarded.push_back({twin, event}); });
  ASSERT_TRUE(ribbon.Create());
  platform::Window* trimLevel = ribbon.GetDlgItem(8101);
  platform::Window* lasso = ribbon.GetDlgItem(8100);
  platform::SetKeyDown(platform::kVkShift, true);
  platform::SendMessage(&ribbon, platform::WidgetNotifyMessage,
                        reinterpret_cast<platform::WParam>(trimLevel), 514);
  platform::SendMessage(&ribbon, platform::WidgetNotifyMessage,
                        reinterpret_cast<platform::WParam>(lasso), 514);
  platform::SetKeyDown(platform::kVkShift, false);
  platform::SendMessage(&ribbon, platform::WidgetNotifyMessage,
                        reinterpret_cast<platform::WParam>(lasso), 517);
  const std::vector<std::pair<int, int>> expected = {{1043, 514}, {1043, 517}, {1046, 514}};
  EXPECT_EQ(forwarded, expected);
  ribbon.DestroyWindow();
  owner.DestroyWindow();
}

TEST_F(DlgTest, ColourModeLampsAndCloseLamp) {
  SaveProfileInt("Option", "DifMode", 0);  // the difference form last chosen, not saturation
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  struct Step {
    int lamp;
    int mode;  // colour mode afterwards
    int grayReverse, depthReverse;
  } steps[] = {
      {1051, 2, 0, 0},  // "Depth" while off: depth colours
      {1051, 2, 0, 1},  // again while on: the depth colours reversed
      {1053, 1, 0, 1},  // "Gray"
      {1053, 1, 1, 1},
      {1052, 4, 1, 1},  // "Diff"
  };
  for (const Step& s : steps) {
    RedrawRequests = 0;
    dlg.OnControlEvent(s.lamp, 514);
    EXPECT_EQ(dlg.config.colorMode, s.mode) << s.lamp;
    EXPECT_EQ(dlg.config.grayReverse, s.grayReverse) << s.lamp;
    EXPECT_EQ(dlg.config.depthReverse, s.depthReverse) << s.lamp;
    EXPECT_TRUE(dlg.LampOn(s.lamp));
    EXPECT_TRUE(RedrawRequests & kRedrawToneMap);
  }
  EXPECT_FALSE(dlg.LampOn(1053));

  dlg.OnControlEvent(1001, 514);  // "i" toggles
  EXPECT_FALSE(dlg.LampOn(1001));

  // The close lamp during a load only asks the load to stop.
  BusyBits = volmira::kBusyLoading;
  dlg.OnControlEvent(1003, 514);
  EXPECT_EQ(StopRequested, 1);
  EXPECT_EQ(Config("AbnormalEnd"), "1");
  BusyBits = 0;
  StopRequested = 0;
  dlg.OnControlEvent(1003, 514);
  EXPECT_EQ(Config("AbnormalEnd"), "0");
  EXPECT_EQ(Config("MipColorMode"), "4");
  EXPECT_EQ(Config("GrayReverse"), "1");
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TurnNumberStartsAndStopsTheRotation) {
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  const Matrix3 before = dlg.view.current;
  dlg.OnControlEvent(1060, 514);  // a click on the turn number
  EXPECT_EQ(dlg.tick.continuousRotation, 1);
  Ticks(dlg, 5);
  EXPECT_NE(dlg.view.current, before);  // it turns, a step a tick

  dlg.TurnNumber().SetValue(dlg.TurnNumber().index + 2);  // another value: keeps turning
  dlg.OnControlEvent(1060, 514);
  EXPECT_EQ(dlg.tick.continuousRotation, 1);
  dlg.OnControlEvent(1060, 514);  // the same value again: stops
  EXPECT_EQ(dlg.tick.continuousRotation, 0);
  const Matrix3 stopped = dlg.view.current;
  Ticks(dlg, 5);
  RedrawRequests |= kRedrawRender;
  Ticks(dlg, 1);
  EXPECT_EQ(dlg.view.current, stopped);  // it stays where it stopped
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, InvertedTrimDisplayTogglesOncePerBurst) {
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  dlg.OnControlEvent(1046, 517);
  dlg.OnControlEvent(1046, 517);  // at once again: only restarts the pause
  EXPECT_EQ(dlg.loader.data.trimShowInverted, 1);
  dlg.OnControlEvent(1043, 514);  // a click on the trim lamp ends the inverted display
  EXPECT_EQ(dlg.loader.data.trimShowInverted, 0);
  EXPECT_FALSE(dlg.LampOn(1043));  // and without trim steps the lamp stays off
  dlg.OnControlEvent(1043, 514);
  EXPECT_FALSE(dlg.LampOn(1043));
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, SliceSweepStartsPausesAndTurnsBack) {
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  dlg.OnControlEvent(1055, 517);  // start, downwards
  EXPECT_EQ(dlg.tick.sliceSweep, 1);
  EXPECT_EQ(dlg.tick.sweepDirection, 1);
  Ticks(dlg, 3);
  const int slice = dlg.tick.sweepSlice;
  EXPECT_GT(slice, 0);
  dlg.OnControlEvent(1055, 517);  // pause
  EXPECT_EQ(dlg.tick.sweepDirection, 0);
  Ticks(dlg, 3);
  EXPECT_EQ(dlg.tick.sweepSlice, slice);
  dlg.OnControlEvent(1055, 517);  // resume the other way
  EXPECT_EQ(dlg.tick.sweepDirection, -1);
  Ticks(dlg, 1);
  EXPECT_EQ(dlg.tick.sweepSlice, slice - 1);
  EXPECT_EQ(dlg.loader.render.rangeLow, slice - 2);  // one slice projected, with its neighbours
  dlg.OnControlEvent(1055, 514);  // a click stops it
  EXPECT_EQ(dlg.tick.sliceSweep, 0);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, LogoShowsWhenThePanelHasRoom) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  const platform::Rect r = dlg.GetWindowRect();
  dlg.MoveWindow(r.left, r.top, 1300, r.Height());
  platform::ProcessPendingMessages();
  dlg.FoldPanel();
  const QImage surface = dlg.SurfaceImage();
  const platform::Rect info = dlg.ScreenToClient(dlg.GetDlgItem(1001)->GetWindowRect());
  // Left of the information lamp, in the lamp row: the logo's pixels, not the background.
  int differing = 0;
  const QRgb background = qRgb(30, 40, 50);
  for (int x = info.left - 200; x < info.left - 40; ++x)
    for (int y = info.top; y < info.bottom; ++y) differing += (surface.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
  EXPECT_GT(differing, 100);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, CloseDuringALoadOnlyStopsIt) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  dlg.loader.busyBits |= 1;  // as while the loader pumps messages
  platform::SendMessage(&dlg, platform::kWmClose);
  EXPECT_EQ(StopRequested, 1);
  EXPECT_EQ(Config("AbnormalEnd"), "1");  // nothing was saved
  dlg.loader.busyBits = 0;
  StopRequested = 0;
  platform::SendMessage(&dlg, platform::kWmClose);
  EXPECT_EQ(Config("AbnormalEnd"), "0");
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheFileLampOpensTheChosenDataFile) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  std::optional<std::string> answer;  // cancelled first
  std::string askedFolder, askedFilter;
  platform::FileChooserResponder previous = platform::SetFileChooserResponder(
      [&](const std::string&, const std::string& folder, const platform::FileFilter& filter) {
        askedFolder = folder;
        askedFilter = platform::FileFilterText(filter);
        return answer;
      });
  auto rightRelease = [&] {
    platform::SendMessage(&dlg, platform::WidgetNotifyMessage,
                          reinterpret_cast<platform::WParam>(dlg.GetDlgItem(1006)), 517);
  };
  const std::string before = dlg.loader.data.dataPath;
  rightRelease();
  EXPECT_EQ(askedFilter, "QIM DATA (*.raw *.kdz *.zvol *.dcm)");
  EXPECT_EQ(dlg.loader.data.dataPath, before);  // a cancelled choice changes nothing
  EXPECT_EQ(dlg.loader.data.voxelCount, 0u);

  answer = volume;
  rightRelease();
  EXPECT_EQ(dlg.loader.data.dataPath, volume);
  EXPECT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_TRUE(RedrawRequests & kRedrawRender);
  // The next choice starts in the open data set's folder.
  answer.reset();
  rightRelease();
  EXPECT_EQ(askedFolder, GetPathFolder(volume));
  EXPECT_TRUE(messages.empty());
  platform::SetFileChooserResponder(previous);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, AltAtCloseMovesTheSettingsAsideAndAltCtrlRestoresThem) {
  SaveProfileText("config", "DataPath", volume);
  const std::string backup = ini + ".bak";
  // The whole modal run: the first tick takes the close request, the dialog closes as the
  // desktop closes it, and the shutdown reads the keys.
  platform::SetKeyDown(platform::kVkMenu, true);
  platform::RequestTerminate();
  RunMainDialog(ini);
  platform::ResumeEventLoops();  // the end left every loop
  EXPECT_FALSE(fs::exists(ini));
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(platform::GetPrivateProfileString("config", "DataPath", "", backup), volume);
  EXPECT_EQ(platform::GetPrivateProfileString("config", "AbnormalEnd", "", backup), "0");

  // The next run starts on every default and writes its own settings; Alt with Ctrl at its
  // close puts the backup back over them.
  platform::SetKeyDown(platform::kVkControl, true);
  platform::RequestTerminate();
  RunMainDialog(ini);
  platform::ResumeEventLoops();  // the end left every loop
  platform::SetKeyDown(platform::kVkMenu, false);
  platform::SetKeyDown(platform::kVkControl, false);
  ASSERT_TRUE(fs::exists(ini));
  EXPECT_EQ(Config("DataPath"), volume);

  // Without Alt the settings stay where they are.
  platform::RequestTerminate();
  RunMainDialog(ini);
  platform::ResumeEventLoops();  // the end left every loop
  EXPECT_TRUE(fs::exists(ini));
  EXPECT_EQ(Config("DataPath"), volume);
}

TEST_F(DlgTest, TheDataSetsBaseRotationPicksTheViewPreset) {
  SaveProfileText("config", "DataPath", volume);
  SaveProfileInt("Option", "RotBase", 2);  // the viewer's own, until a data set opens
  // The data set's view settings: a quarter turn.
  WriteViewSettings({"SmtColRot = 0 0 1"});
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  for (int d = 0; d < 3; ++d) {
    dlg.SelectViewDirection(d);
    const Matrix3& expected = ViewPresetTable[1][2 * d];  // normal: M was not d's matrix
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(dlg.view.current[i], expected[i], 1e-6) << d << " " << i;
    EXPECT_TRUE(dlg.LampOn(1040 + d));
  }
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheGpuChoiceRendersOnTheDeviceOrOnTheCpu) {
  // The CPU-backed GPU library of the program folder, with its stand-in device: the frames
  // are rendered on the device and shown by the timer.
  setenv("VOLMIRA_FAKE_GPU", "1", 1);
  SaveProfileText("config", "DataPath", volume);
  {
    CDlg dlg(VOLMIRA_PROGRAM_DIR);
    ASSERT_TRUE(dlg.Create());
    ASSERT_GT(dlg.gpu.DeviceCount(), 0) << dlg.gpu.library().error();
    EXPECT_TRUE(dlg.gpuInUse);
    Ticks(dlg, 10);
    ASSERT_GT(dlg.loader.data.voxelCount, 0u);
    EXPECT_TRUE(dlg.gpu.path().hasFrame());  // rendered on the device
    ExpectVesselsShown(dlg.View()->SurfaceImage());
    EXPECT_TRUE(dlg.gpu.driverNote().done);  // checked on the first GPU image: not black
    // Rotation steps: each render shows the previous frame on its display thread, and the
    // timer shows the new one.
    const Matrix3 before = dlg.view.current;
    dlg.RotateStep(0);
    Ticks(dlg, 1);
    dlg.RotateStep(0);
    Ticks(dlg, 1);
    EXPECT_NE(dlg.view.current, before);
    EXPECT_FALSE(dlg.pendingFinalRender);  // the GPU image is always the full one
    ExpectVesselsShown(dlg.View()->SurfaceImage());
    dlg.CloseOnce();
    dlg.DestroyWindow();
  }
  EXPECT_TRUE(messages.empty());

  // The preferences' choice of the CPU holds with a device present.
  SaveProfileInt("Prf", "UseGpu", 0);
  TimerTick = 0;  // a new start-up, as in a new process
  {
    CDlg dlg(VOLMIRA_PROGRAM_DIR);
    ASSERT_TRUE(dlg.Create());
    EXPECT_FALSE(dlg.gpuInUse);
    Ticks(dlg, 30);
    EXPECT_FALSE(dlg.gpu.path().hasFrame());
    ExpectVesselsShown(dlg.View()->SurfaceImage());
    EXPECT_FALSE(dlg.gpu.driverNote().done);  // the note is for GPU images only
    dlg.CloseOnce();
    dlg.DestroyWindow();
  }
  unsetenv("VOLMIRA_FAKE_GPU");
}

uint64_t g_testClockMs = 0;
uint64_t TestClock() { return g_testClockMs; }

TEST_F(DlgTest, ThePumpOfLongWorkSharesTheProcessThrottle) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  platform::Window other;
  ASSERT_TRUE(other.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 20, 20}, platform::kWsPopup));
  platform::ProcessPendingMessages();
  const PumpClock previous = SetPumpClock(&TestClock);
  ResetPumpMessages();
  for (int i = 0; i < 4; ++i) other.PostMessage(platform::kWmTimer, 77, 0);
  auto queued = [&] { return platform::CountQueuedMessages(&other, platform::kWmTimer, platform::kWmTimer); };

  g_testClockMs = 1000;
  volmira::PumpMessages();  // another long loop pumped just now
  EXPECT_EQ(queued(), 3u);
  dlg.Pump();  // 0 ms later: nothing
  g_testClockMs = 1019;
  dlg.Pump();  // 19 ms later: still nothing
  EXPECT_EQ(queued(), 3u);
  g_testClockMs = 1020;
  dlg.Pump();  // 20 ms: one message
  EXPECT_EQ(queued(), 2u);
  volmira::PumpMessages();  // and the throttle counts the dialog's pump too
  EXPECT_EQ(queued(), 2u);
  // The long loops' PumpIfDue keeps no rhythm of its own beside it: due by the process clock
  // is due, however soon the calls come.
  g_testClockMs = 1040;
  dlg.PumpIfDue();
  EXPECT_EQ(queued(), 1u);
  g_testClockMs = 1060;
  dlg.PumpIfDue();
  EXPECT_EQ(queued(), 0u);

  SetPumpClock(previous);
  ResetPumpMessages();
  platform::ProcessPendingMessages();
}

TEST_F(DlgTest, BackFromTheTaskbarTheImageIsShownAgain) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  dlg.ShowWindow(platform::kSwShow);
  dlg.ShowWindow(platform::kSwMinimize);
  RedrawRequests = 0;
  dlg.ShowWindow(platform::kSwRestore);
  EXPECT_TRUE(RedrawRequests & kRedrawBlit);
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheZoomShowsTheImageAgainOnlyWhenNoCpuRenderRuns) {
  SaveProfileInt("Prf", "UseGpu", 0);
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 30);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_FALSE(dlg.gpuInUse);
  auto litPixels = [&] {
    const QImage shown = dlg.View()->SurfaceImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += qGray(shown.pixel(x, y)) > 200;
    return n;
  };
  for (int state : {3, 0}) {  // a low-resolution image waiting for its refinement, then idle
    dlg.PaintViewBlack();
    ASSERT_EQ(litPixels(), 0);
    dlg.loader.data.renderState = state;
    dlg.OnControlEvent(1062, 514);
    if (state == 0)
      EXPECT_GT(litPixels(), 100);
    else
      EXPECT_EQ(litPixels(), 0);  // the render's end shows it
  }
  dlg.DestroyWindow();
}

TEST_F(DlgTest, OnlyAnImageRenderedAtHalfScaleIsShownEnlarged) {
  SaveProfileInt("Prf", "UseGpu", 0);
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 30);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_FALSE(dlg.gpuInUse);
  EXPECT_FALSE(dlg.ShowsHalfScaleImage());
  // A fast data set spins at full scale: its picture keeps the zoom.
  dlg.prefs.loResoTimeMs = 1e9;
  dlg.OnControlEvent(1060, 514);
  Ticks(dlg, 3);
  ASSERT_EQ(dlg.tick.continuousRotation, 1);
  EXPECT_EQ(dlg.loader.data.renderState, 0);
  EXPECT_FALSE(dlg.ShowsHalfScaleImage());
  // A slow one spins at stride 2, shown enlarged, also while it waits for its refinement.
  dlg.prefs.loResoTimeMs = 0;
  Ticks(dlg, 2);
  EXPECT_EQ(dlg.loader.data.renderState, 3);
  EXPECT_TRUE(dlg.ShowsHalfScaleImage());
  dlg.OnControlEvent(1060, 514);  // the same value again: stops
  ASSERT_EQ(dlg.tick.continuousRotation, 0);
  EXPECT_TRUE(dlg.ShowsHalfScaleImage());
  dlg.driver.RequestRender(false);  // the refinement
  EXPECT_EQ(dlg.loader.data.renderState, 0);
  EXPECT_FALSE(dlg.ShowsHalfScaleImage());
  dlg.gpuInUse = true;  // the GPU always renders at full resolution
  dlg.loader.data.renderState = 2;
  EXPECT_FALSE(dlg.ShowsHalfScaleImage());
  dlg.gpuInUse = false;
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheStartGuardsTheDataFolderAndItsSubfolders) {
  const fs::path program = root / "prog";
  fs::create_directories(program);
  fs::create_directories(root / "other");
  const std::string settings = PrepareInstance(program.string(), "volmira", (root / "docs").string());
  EXPECT_EQ(DataFolder, program.string());  // a writable program folder keeps the data
  EXPECT_EQ(settings, (program / "volmira.ini").string());
  for (const char* sub : {"", "capture", "plug-in"}) {
    const std::string folder = *sub ? JoinPath(DataFolder, sub) : DataFolder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(IsGuardedFolder(folder)) << folder;
    EXPECT_FALSE(DeleteFolderGuarded(folder)) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  EXPECT_TRUE(IsGuardedFolder(root.string()));  // it holds the data folder
  EXPECT_FALSE(IsGuardedFolder((root / "other").string()));
  // The user's own list of guarded folders, read at start.
  fs::create_directories(root / "studies" / "2026");
  fs::create_directories(root / "archive");
  SaveProfileText("Option", "GuardedFolders",
                  " " + (root / "studies").string() + " ;;" + (root / "archive").string() + ";");
  PrepareInstance(program.string(), "volmira", (root / "docs").string());
  EXPECT_TRUE(IsGuardedFolder((root / "studies").string()));
  EXPECT_FALSE(DeleteFolderGuarded((root / "archive").string()));
  EXPECT_TRUE(fs::is_directory(root / "archive"));
  EXPECT_FALSE(IsGuardedFolder((root / "studies" / "2026").string()));  // below is free
  EXPECT_FALSE(IsGuardedFolder((root / "other").string()));
  SetGuardedFolders({});
}

TEST_F(DlgTest, AFirstStartWritesTheLanguageThePlugInsRead) {
  // The plug-ins read the exact line "LanguageJa=N" of the viewer's settings file, while the
  // viewer runs; on a first start nothing else writes it before the close.
  for (const auto& [lang, line] : {std::pair<const char*, const char*>{"en_US.UTF-8", "LanguageJa=0"},
                                   {"ja_JP.UTF-8", "LanguageJa=1"}}) {
    const fs::path program = root / (std::string("first-") + lang);
    fs::create_directories(program);
    const char* was = std::getenv("LANG");
    const std::string saved = was ? was : "";
    setenv("LANG", lang, 1);
    const std::string settings = PrepareInstance(program.string(), "volmira", (root / "docs").string());
    if (was) setenv("LANG", saved.c_str(), 1); else unsetenv("LANG");
    std::ifstream in(settings);
    std::string l;
    bool found = false;
    while (std::getline(in, l)) found = found || l == line || l == std::string(line) + "\r";
    EXPECT_TRUE(found) << lang << ": no line " << line << " in " << settings;
  }
}

TEST_F(DlgTest, AJpegCaptureOfARedViewIsRed) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  {
    platform::DeviceContext dc(dlg.View());
    dc.FillRect(dlg.View()->GetClientRect(), platform::Rgb(255, 0, 0));
  }
  const QImage shown = dlg.View()->SurfaceImage();
  const QPoint middle(shown.width() / 2, shown.height() / 2);
  ASSERT_EQ(qRed(shown.pixel(middle)), 255);
  ASSERT_EQ(qBlue(shown.pixel(middle)), 0);
  const std::string path = (root / "red.jpg").string();
  ASSERT_TRUE(dlg.CaptureView(path, false));
  // Read by another decoder than the system's own.
  QImage read(QString::fromStdString(path));
  ASSERT_FALSE(read.isNull());
  EXPECT_GT(qRed(read.pixel(middle)), 230);
  EXPECT_LT(qGreen(read.pixel(middle)), 30);
  EXPECT_LT(qBlue(read.pixel(middle)), 30);
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheDataSetsOwnViewSettingsReachTheScreenAndAreWrittenBack) {
  WriteViewSettings({"HxVersion = 6.53", "ZoomRatio = 12", "ToneCurve = 150 0 1.00 1 1.00",
                     "MipColorMode = 2 0 1 0",
                     "BarColor = 0.00 100.00 0.00 100.00 1.00 3.00 0.00 20.00 -50.00 50.00 50.00 100.00"});
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  const double defaultZoom = dlg.view.zoom;
  Ticks(dlg, 4);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(dlg.ZoomNumber().index, 12);
  EXPECT_EQ(dlg.view.zoom, dlg.ZoomNumber().realValue);  // the blit's zoom
  EXPECT_GT(dlg.view.zoom, defaultZoom);
  EXPECT_EQ(dlg.BrightNumber().index, 150);
  EXPECT_DOUBLE_EQ(dlg.CurrentToneSettings().brightnessDb, dlg.BrightNumber().realValue);
  EXPECT_EQ(dlg.config.colorMode, 2);
  EXPECT_EQ(dlg.config.depthReverse, 1);
  EXPECT_TRUE(dlg.LampOn(1051));
  EXPECT_FALSE(dlg.LampOn(1053));
  EXPECT_EQ(dlg.ColorWindow().value[0], 1.0);  // the depth window of the file
  EXPECT_EQ(dlg.ColorWindow().value[1], 3.0);
  Ticks(dlg, 2);
  EXPECT_EQ(dlg.colors.mode, 2);  // the tone mapping coloured by depth

  // Two changes, then the close writes them with the rest as read.
  dlg.ZoomNumber().SetValue(14);
  dlg.OnControlEvent(1062, 514);
  dlg.ColorWindow().SetValues(2, 4);
  dlg.OnControlEvent(1032, 514);
  ASSERT_TRUE(dlg.CloseOnce());
  dlg.DestroyWindow();
  EXPECT_EQ(ViewSettingsLine("ZoomRatio"), "ZoomRatio = 14");
  EXPECT_EQ(ViewSettingsLine("ToneCurve"), "ToneCurve = 150 0 1.00 1 1.00");
  EXPECT_EQ(ViewSettingsLine("MipColorMode"), "MipColorMode = 2 0 1 0");
  EXPECT_EQ(ViewSettingsLine("BarColor"),
            "BarColor = 0.00 100.00 0.00 100.00 2.00 4.00 0.00 20.00 -50.00 50.00 50.00 100.00");
}

TEST_F(DlgTest, EveryModeSwitchGivesTheSliderItsRangeAndItsOwnWindow) {
  SaveProfileInt("Option", "DifMode", 0);  // the difference form last chosen, not saturation
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 4);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_EQ(dlg.loader.data.hasPartner, 1);  // the difference modes need the second wavelength
  CBar2& slider = dlg.ColorWindow();
  struct Expect {
    int mode;
    double low, high, first, second;
  };
  auto check = [&](const Expect& e, const char* step) {
    EXPECT_EQ(dlg.config.colorMode, e.mode) << step;
    EXPECT_EQ(slider.rangeLow, e.low) << step;
    EXPECT_EQ(slider.rangeHigh, e.high) << step;
    EXPECT_EQ(slider.value[0], e.first) << step;
    EXPECT_EQ(slider.value[1], e.second) << step;
  };
  check({1, 0, 100, 0, 100}, "opened in grey");
  dlg.OnControlEvent(1051, 514);
  check({2, -20, 40, -10, 20}, "depth");
  slider.SetValues(5, 15);  // a drag in depth mode
  dlg.OnControlEvent(1032, 514);
  dlg.OnControlEvent(1053, 514);
  check({1, 0, 100, 0, 100}, "grey keeps its own window");
  dlg.OnControlEvent(1051, 514);
  check({2, -20, 40, 5, 15}, "depth again");
  dlg.OnControlEvent(1052, 517);  // the Diff lamp's right release: saturation
  check({5, 0, 150, 50, 100}, "saturation");
  EXPECT_EQ(dlg.Lamp(1052)->caption, "S-fac");
  EXPECT_TRUE(dlg.LampOn(1052));
  EXPECT_TRUE(RedrawRequests & kRedrawRender);
  dlg.OnControlEvent(1052, 517);
  check({4, -100, 100, -50, 50}, "difference");
  EXPECT_EQ(dlg.Lamp(1052)->caption, "Diff");
  dlg.OnControlEvent(1052, 517);
  dlg.OnControlEvent(1053, 514);
  dlg.OnControlEvent(1052, 514);  // a click while off returns to the form last chosen
  check({5, 0, 150, 50, 100}, "saturation by click");
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, TheInformationLayerSurvivesEveryLayoutOfTheView) {
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 30);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  auto lit = [&](const QImage& info, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (info.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  // Folder and name at the top left, the pivot's "Location" line at the top right, the frame.
  auto expectTexts = [&](const char* step) {
    platform::ProcessPendingMessages();
    const QImage info = dlg.layers[0].SurfaceImage();
    ASSERT_FALSE(info.isNull()) << step;
    EXPECT_GT(lit(info, 18, 18, 300, 60), 100) << step;
    const int e = dlg.layers[0].cursor().lineHeight();
    const int right = info.width() - e / 2, left = right - 9 * e;
    EXPECT_GT(lit(info, left, 2 * e, right, 3 * e), 30) << step;
    EXPECT_EQ(info.pixel(0, info.height() / 2) & 0xFFFFFF, 0x6C6C6Cu) << step;
  };
  expectTexts("opened");
  const platform::Rect r = dlg.GetWindowRect();
  dlg.MoveWindow(r.left, r.top, r.Width() - 60, r.Height() - 40);
  expectTexts("resized");
  dlg.SnapWindow(-40, 0);  // to the left half of the work area
  expectTexts("snapped");
  dlg.SnapWindow(0, 0);  // back
  expectTexts("restored");

  // The sweep shows its slice where the pivot stood; stopping it brings back the texts and
  // renders the whole slab again.
  const int low = dlg.loader.render.rangeLow, high = dlg.loader.render.rangeHigh;
  dlg.OnControlEvent(1055, 517);
  Ticks(dlg, 3);
  ASSERT_EQ(dlg.tick.sliceSweep, 1);
  EXPECT_NE(dlg.loader.render.rangeHigh, high);
  dlg.OnControlEvent(1055, 514);
  Ticks(dlg, 2);
  EXPECT_EQ(dlg.loader.render.rangeLow, low);
  EXPECT_EQ(dlg.loader.render.rangeHigh, high);
  expectTexts("after the sweep");
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

TEST_F(DlgTest, ANonFiniteSlabKeepsTheWholeDepthAndIsNotSavedBack) {
  WriteViewSettings({"SlabDepth = 0 nan nan inf -inf"});
  SaveProfileInt("Prf", "UseGpu", 0);
  SaveProfileText("config", "DataPath", volume);
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 30);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  const VolumeDataSet& d = dlg.loader.data;
  EXPECT_EQ(d.slabTopDepth, d.depthTop);
  EXPECT_EQ(d.slabBottomDepth, d.depthBottom);
  // The whole depth, its bottom slice included, in the render block and on the screen.
  EXPECT_EQ(dlg.loader.render.rangeLow, 0);
  EXPECT_EQ(dlg.loader.render.rangeHigh, static_cast<int>(d.depth) - 1);
  ExpectVesselsShown(dlg.View()->SurfaceImage());
  dlg.CloseOnce();
  dlg.DestroyWindow();
  const std::string line = ViewSettingsLine("SlabDepth");
  EXPECT_EQ(line.find("nan"), std::string::npos) << line;
  EXPECT_EQ(line.find("inf"), std::string::npos) << line;
}

TEST_F(DlgTest, ADeviceWithoutRoomForOneSliceLeavesTheViewToTheCpu) {
  setenv("VOLMIRA_FAKE_GPU", "1", 1);
  setenv("VOLMIRA_FAKE_GPU_FREE_MIB", "100", 1);  // all of it the library's reserve
  SaveProfileText("config", "DataPath", volume);
  {
    CDlg dlg(VOLMIRA_PROGRAM_DIR);
    ASSERT_TRUE(dlg.Create());
    ASSERT_GT(dlg.gpu.DeviceCount(), 0) << dlg.gpu.library().error();
    ASSERT_TRUE(dlg.gpuInUse);
    Ticks(dlg, 30);
    ASSERT_GT(dlg.loader.data.voxelCount, 0u);
    EXPECT_FALSE(dlg.gpuInUse);
    EXPECT_EQ(messages, std::vector<std::string>{"Due to insufficient GPU memory, drawing will be done by CPU."});
    ExpectVesselsShown(dlg.View()->SurfaceImage());
    EXPECT_FALSE(dlg.gpu.driverNote().done);  // no note about the driver
    dlg.CloseOnce();
    dlg.DestroyWindow();
  }
  unsetenv("VOLMIRA_FAKE_GPU_FREE_MIB");
  unsetenv("VOLMIRA_FAKE_GPU");
}

TEST_F(DlgTest, NoNarrowWindowLetsTheTopRightLampsCoverTheZoomField) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  const platform::Rect r = dlg.GetWindowRect();
  for (int width : {300, 430, 520}) {
    dlg.MoveWindow(r.left, r.top, width, r.Height());
    platform::ProcessPendingMessages();
    dlg.FoldPanel();
    const platform::Rect zoom = dlg.ScreenToClient(dlg.GetDlgItem(1062)->GetWindowRect());
    for (int id : {1001, 1002, 1003, 1004, 1005}) {
      const platform::Rect lamp = dlg.ScreenToClient(dlg.GetDlgItem(id)->GetWindowRect());
      EXPECT_GE(lamp.left, zoom.right) << width << " " << id;
    }
    EXPECT_GE(dlg.GetClientRect().Width(), 480) << width;
  }
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

}  // namespace
