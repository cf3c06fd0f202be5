// The main dialog's view link: a viewer in this process follows a viewer process started
// from the build, through the session store both share.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <limits>

#include "controls/c_led_colors.h"
#include "controls/clipboard_text.h"
#include "controls/jpeg_file.h"
#include "controls/profile_access.h"
#include "platform/files_testing.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store.h"
#include "tools/sample_data.h"
#include "tools/testing/process_testing.h"
#include "viewer/link/seq_records.h"
#include "viewer/link/view_link.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"

namespace fs = std::filesystem;
using namespace volmira;
namespace pt = volmira::testing;

namespace {

class DlgViewLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp_.path();
    fs::remove_all(root);
    for (const char* d : {"follower", "leader", "home", "session"}) fs::create_directories(root / d);
    fs::permissions(root / "session", fs::perms::owner_all, fs::perm_options::replace);
    setenv("VOLMIRA_SESSION_DIR", (root / "session").c_str(), 1);
    platform::ResetSessionFolder();
    dlg_testing::ResetViewerState(root / "follower");
    sample_data::Options o;
    o.writeKdz = false;
    o.writeAcquisition = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData((root / "data").string(), o, &error)) << error;
    data = (root / "data" / "scan_797.raw").string();
    previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  }
  void TearDown() override {
    if (leader > 0) {
      kill(leader, SIGTERM);
      pt::WaitExit(leader);
    }
    platform::SetMessageBoxResponder(previous);
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    fs::remove_all(root);
  }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // The dialog up, then the data set opened as a user opens it.
  void OpenOnData(CDlg& dlg) {
    ASSERT_TRUE(dlg.Create());
    Ticks(dlg, 3);
    dlg.OpenDataPath(data);
    ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  }
  void StartLeader() {
    fs::copy_file(fs::path(VOLMIRA_PROGRAM_DIR) / "volmira", root / "leader" / "volmira");
    leader = pt::Spawn({(root / "leader" / "volmira").string()},
                            {"HOME=" + (root / "home").string(), "VOLMIRA_SESSION_DIR=" + (root / "session").string(),
                             "QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0", "VOLMIRA_MESSAGE_BOX_ANSWER=1"},
                            root / "leader.log");
    ASSERT_GT(leader, 0);
    ASSERT_TRUE(pt::WaitForMs(
        [&] { return pt::ReadAll(root / "leader" / "volmira.ini").find("AbnormalEnd=1") != std::string::npos; }, 60000));
  }

  platform::ScopedTempFolder temp_{"dlglink"};
  fs::path root;
  std::string data;
  pid_t leader = -1;
  platform::MessageBoxResponder previous;
};

TEST_F(DlgViewLinkTest, FollowsAnotherViewerProcessAsItsStripSelects) {
  CDlg dlg;
  ASSERT_NO_FATAL_FAILURE(OpenOnData(dlg));
  ASSERT_TRUE(dlg.linkOptions && dlg.linkOptions->IsCreated());
  EXPECT_FALSE(dlg.linkOptions->IsWindowVisible());
  dlg.OnControlEvent(1073, 514);
  ASSERT_TRUE(dlg.LampOn(1073));
  EXPECT_TRUE(dlg.linkOptions->IsWindowVisible());

  // A follower publishes nothing of its own.
  ASSERT_TRUE(ViewLink::ClearRecord());
  dlg.PrepareRender();
  ViewLink probe;
  EXPECT_FALSE(probe.Receive().has_value());

  StartLeader();
  ASSERT_TRUE(SetClipboardText("@volmira|99999999|load data," + data + "|seq rotate,right,90|create mip"));
  ViewLink watch;
  std::optional<ViewLinkRecord> turned;
  ASSERT_TRUE(pt::WaitForMs([&] {
    if (auto r = watch.Receive(); r && r->matrix != Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}) turned = r;
    return turned.has_value();
  }, volmira::testing::kStateDeadlineMs));
  const std::array<int, 3> pivot = dlg.view.pivot;

  // Without the turn lamp only the pivot and the zoom follow.
  dlg.linkOptions->ControlEvent(8002, 514);
  ASSERT_FALSE(dlg.linkOptions->Options().turn);
  dlg.viewLink.TakeAgain();
  dlg.Do(TickWork::ReceiveViewLink, 0, 0);
  EXPECT_EQ(dlg.view.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(dlg.viewLink.partner, turned->linkId);

  // With it the rotation comes too, once a record; a third viewer is not heard.
  dlg.linkOptions->ControlEvent(8002, 514);
  dlg.viewLink.TakeAgain();
  dlg.Do(TickWork::ReceiveViewLink, 0, 0);
  ViewLink probe2;
  const std::optional<ViewLinkRecord> latest = probe2.Receive();
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(dlg.view.current, latest->matrix);
  EXPECT_NE(dlg.view.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  dlg.view.current = dlg.view.base = Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1};
  dlg.Do(TickWork::ReceiveViewLink, 0, 0);  // the same counter
  EXPECT_EQ(dlg.view.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ViewLink third;
  third.Publish(11111111, ViewTransform{}, 1);
  dlg.Do(TickWork::ReceiveViewLink, 0, 0);
  EXPECT_EQ(dlg.view.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(pivot, dlg.view.pivot);  // both show the same data set: the centre either way

  // The angle offset (the field's click) turns the followed view about the vertical axis.
  dlg.linkOptions->ControlEvent(8003, 514);
  const ViewLinkOptions o = dlg.linkOptions->Options();
  EXPECT_EQ(o.angleDegrees, 15);
  dlg.OnControlEvent(1073, 514);
  EXPECT_FALSE(dlg.LampOn(1073));
  EXPECT_FALSE(dlg.linkOptions->IsWindowVisible());
  dlg.CloseOnce();
  EXPECT_EQ(LoadProfileInt("Option", "LinkDiff", 0), 15);
}

}  // namespace

namespace {

// Records as any process of the user may put them under HX_LINK: one that is no rotation is
// not taken, a pivot outside the volume is left out, and the follower renders on unharmed.
TEST_F(DlgViewLinkTest, RecordsThatAreNoViewAreNotTaken) {
  CDlg dlg;
  ASSERT_NO_FATAL_FAILURE(OpenOnData(dlg));
  dlg.OnControlEvent(1073, 514);
  ASSERT_TRUE(dlg.LampOn(1073));
  Ticks(dlg, 20);
  const Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::array<int, 3> centre = dlg.view.pivot;
  const Matrix3 start = dlg.view.current, startCube = dlg.view.cube;
  const int w = static_cast<int>(dlg.loader.data.width);
  int32_t counter = 0;
  auto put = [&](const Matrix3& m, const Matrix3& cube, std::array<int32_t, 3> pivot) {
    ViewLinkRecord r;
    r.linkId = 22222222;
    r.counter = ++counter;
    r.matrix = m;
    r.cube = cube;
    r.pivot = pivot;
    r.zoomLevel = 4;
    const auto bytes = EncodeViewLinkRecord(r);
    ASSERT_TRUE(WriteClipboardRecord(kViewLinkFormat, bytes.data(), kViewLinkBytes));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const int lo = std::numeric_limits<int>::min();
  const struct {
    Matrix3 m, cube;
    std::array<int32_t, 3> pivot;
  } hostile[] = {
      {{3e38f, 0, 0, 0, 1, 0, 0, 0, 1}, identity, centre},
      {{1, 0, 0, 0, nan, 0, 0, 0, 1}, identity, centre},
      {{1, 0, 0, 0, 1, 0, 0, 0, inf}, identity, centre},
      {{2, 0, 0, 0, 2, 0, 0, 0, 2}, identity, centre},  // not of unit length
      {{1, 0.5f, 0, 0, 1, 0, 0, 0, 1}, identity, centre},  // not at right angles
      {identity, {1, 0, 0, 0, 1, 0, 0, 0, 3e38f}, centre},
  };
  for (const auto& c : hostile) {
    SCOPED_TRACE(::testing::Message() << c.m[0] << " " << c.m[4] << " " << c.m[8] << " pivot " << c.pivot[1]);
    put(c.m, c.cube, c.pivot);
    dlg.Do(TickWork::ReceiveViewLink, 0, 0);
    Ticks(dlg, 10);  // the render that would follow
    EXPECT_EQ(dlg.view.current, start);
    EXPECT_EQ(dlg.view.cube, startCube);
    EXPECT_EQ(dlg.view.pivot, centre);
  }
  // A pivot outside this volume (the leader shows a larger data set) is not taken, but the
  // record's turn and zoom are: the follower keeps turning with its leader.
  const struct {
    Matrix3 m;
    std::array<int32_t, 3> pivot;
  } outside[] = {
      {{0, 0, 1, 0, 1, 0, -1, 0, 0}, {256, 256, 128}},
      {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, lo, 0}},
      {{0, 0, -1, 0, 1, 0, 1, 0, 0}, {w, 0, 0}},
      {{1, 0, 0, 0, 0, 1, 0, -1, 0}, {-1, 0, 0}},
  };
  for (const auto& c : outside) {
    SCOPED_TRACE(::testing::Message() << "pivot " << c.pivot[0] << " " << c.pivot[1]);
    put(c.m, c.m, c.pivot);
    dlg.Do(TickWork::ReceiveViewLink, 0, 0);
    Ticks(dlg, 10);
    EXPECT_EQ(dlg.view.current, c.m);
    EXPECT_EQ(dlg.view.cube, c.m);
    EXPECT_EQ(dlg.view.pivot, centre);
    EXPECT_EQ(dlg.ZoomNumber().index, 4);
  }
  // A record a viewer writes is still taken: a quarter turn, a pivot inside the volume.
  const Matrix3 turned{0, 0, -1, 0, 1, 0, 1, 0, 0};
  put(turned, turned, {1, 2, 3});
  dlg.Do(TickWork::ReceiveViewLink, 0, 0);
  EXPECT_EQ(dlg.view.current, turned);
  EXPECT_EQ(dlg.view.pivot, (std::array<int, 3>{1, 2, 3}));
  Ticks(dlg, 10);
  dlg.CloseOnce();
}

// Zooming the leader with the wheel renders nothing: its follower hears of the new zoom only
// from the record the wheel puts out, each step of it.
TEST_F(DlgViewLinkTest, AWheelZoomReachesTheFollower) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.prefs.loResoTimeMs = 1e9;  // full-resolution images however loaded the machine, so the wheel zooms
  Ticks(dlg, 3);
  dlg.OpenDataPath(data);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_EQ(dlg.loader.data.renderState, 0);
  // A key or button an earlier test left down would make the wheel turn the view instead.
  for (unsigned k : {platform::kVkLButton, platform::kVkRButton, platform::kVkMButton, platform::kVkShift,
                     platform::kVkControl, platform::kVkMenu, platform::kVkSpace})
    platform::SetKeyDown(k, false);
  dlg.interaction.SyncViewRect();
  const ViewTransform& v = dlg.view;
  const platform::Point centre = dlg.ClientToScreen(platform::Point{v.viewLeft + v.viewWidth / 2, v.viewTop + v.viewHeight / 2});
  ViewLink follower;
  for (const int delta : {120, 120, -120}) {
    SCOPED_TRACE(delta);
    const int index = dlg.ZoomNumber().index;
    platform::SendMessage(&dlg, platform::kWmMouseWheel, platform::MakeWParam(0, static_cast<uint16_t>(delta)),
                          platform::MakeLParam(centre.x, centre.y));
    ASSERT_EQ(dlg.ZoomNumber().index, index + (delta > 0 ? 1 : -1));
    const std::optional<ViewLinkRecord> r = follower.Receive();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->linkId, dlg.numericViewerId);
    EXPECT_EQ(r->zoomLevel, dlg.ZoomNumber().index);
  }
  dlg.CloseOnce();
}

TEST_F(DlgViewLinkTest, TheMainDialogServesTheVerbs) {
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  dlg.commandLink.RunCommands({"@volmira", "99999999", "load data," + data});
  ASSERT_EQ(dlg.loader.data.dataPath, data);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  Ticks(dlg, 60);  // the render and its refinement

  // The capture is the view as shown, without the overlays (new settings include them).
  dlg.commandLink.RunSeqCommand("capture", "show,none");
  dlg.commandLink.RunSeqCommand("capture", "output,scan");
  const fs::path jpeg = root / "follower" / "capture" / "scan.jpg";
  ASSERT_TRUE(fs::exists(jpeg));
  const QImage shown = dlg.View()->SurfaceImage();
  int w = 0, h = 0;
  ASSERT_GT(ReadJpegHeader(jpeg.string(), &w, &h, nullptr, 0), 0);
  ASSERT_EQ(w, shown.width());
  ASSERT_EQ(h, shown.height());
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  ASSERT_EQ(ReadJpegFile(jpeg.string(), pixels.data(), pixels.size(), true, 1), 1);
  int far = 0, lit = 0;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const QRgb s = shown.pixel(x, y);
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      lit += qGray(s) > 100;
      far += std::abs(p[0] - qBlue(s)) > 32 || std::abs(p[1] - qGreen(s)) > 32 || std::abs(p[2] - qRed(s)) > 32;
    }
  EXPECT_GT(lit, 50);
  EXPECT_LT(far, w * h / 100);
  dlg.commandLink.RunSeqCommand("capture", "output,scan");
  EXPECT_TRUE(fs::exists(root / "follower" / "capture" / "scan_1.jpg"));

  dlg.commandLink.RunSeqCommand("color", "depth,0,20,rev");
  EXPECT_EQ(dlg.config.colorMode, 2);
  EXPECT_EQ(dlg.config.colorWindows[4], 0);
  EXPECT_EQ(dlg.config.colorWindows[5], 20);
  EXPECT_EQ(dlg.config.depthReverse, 1);
  dlg.commandLink.RunPlainCommand("change mip mode", "1");
  EXPECT_EQ(dlg.config.colorMode, 1);
  dlg.commandLink.RunPlainCommand("change mip mode", "3");  // "Top" is on
  EXPECT_EQ(dlg.config.colorMode, 2);
  EXPECT_TRUE(dlg.LampOn(1051));

  dlg.commandLink.RunSeqCommand("trimming", "on");  // no trim step yet
  EXPECT_FALSE(dlg.LampOn(1043));
  EXPECT_EQ(dlg.loader.trim.level, 0);

  dlg.commandLink.RunSeqCommand("zoom", "2");
  EXPECT_DOUBLE_EQ(dlg.view.zoom, 2);
  dlg.commandLink.RunSeqCommand("move", "5,6,7");
  EXPECT_EQ(dlg.view.pivot, (std::array<int, 3>{5, 6, 7}));
  EXPECT_FALSE(dlg.LampOn(1044));
  dlg.commandLink.RunSeqCommand("axis", "sg,rev");  // Sg in the flipped colours
  dlg.commandLink.RunSeqCommand("init", "all");
  for (int id = 1040; id <= 1042; ++id) EXPECT_EQ(dlg.Lamp(id)->offColor, LampScheme(4).off) << id;
  EXPECT_EQ(dlg.view.zoomLevel, 4);
  EXPECT_EQ(dlg.config.colorMode, 1);
  EXPECT_TRUE(dlg.LampOn(1044));  // the pivot back at the centre
  EXPECT_EQ(dlg.view.current, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// A script makes the mask with the panel closed: the mask is that of the set shown, as the
// panel makes it, whether the panel was never opened or was last opened on another set.
TEST_F(DlgViewLinkTest, AMaskMadeWithThePanelClosedIsTheOneThePanelMakes) {
  SaveProfileInt("Mask", "Density", 50);  // a coarse cloth: a quick fit
  const std::string other = (root / "data" / "scan_756.raw").string();  // the partner wavelength
  auto maskOf = [](const std::string& path) {
    return pt::ReadAll(fs::path(path).replace_extension("mask"));
  };
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  auto run = [&](const std::string& command) {
    dlg.commandLink.RunCommands({"@volmira", "99999999", command});
    ASSERT_FALSE(dlg.commandLink.SequencerBusy()) << command;
  };
  run("seq read data," + other);
  run("seq mask,create");  // the panel never opened
  EXPECT_FALSE(maskOf(other).empty());
  fs::remove(fs::path(other).replace_extension("mask"));

  run("seq read data," + data);
  run("seq mask,open");
  run("seq mask,close");
  run("seq read data," + other);  // the last volume made is the other set's
  run("seq mask,create");
  EXPECT_FALSE(dlg.LampOn(1048));  // the mask lamp
  const std::string closed = maskOf(other);
  ASSERT_FALSE(closed.empty());
  run("seq mask,open");
  run("seq mask,create");
  EXPECT_EQ(maskOf(other), closed);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The end a sequencer command reports: 1 done, 2 failed.
int SeqEnd() {
  uint8_t s[4] = {};
  if (!ReadClipboardRecord(kSeqEndFormat, s, 4, false)) return -1;
  return s[0];
}

// STOP pressed in the panel while a script's fit runs: no mask was made, and the command ends
// failed (the sequencer stops) with why; the map and files stay as they were. The next run,
// not stopped, ends done.
TEST_F(DlgViewLinkTest, AScriptsMaskStoppedFromThePanelEndsFailed) {
  SaveProfileInt("Mask", "Density", 50);
  std::vector<std::string> said;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    said.push_back(text);
    return platform::kIdOk;
  });
  CDlg dlg;
  ASSERT_TRUE(dlg.Create());
  Ticks(dlg, 3);
  auto run = [&](const std::string& command) {
    dlg.commandLink.RunCommands({"@volmira", "99999999", command}, true);  // as the sequencer's record
    EXPECT_FALSE(dlg.commandLink.SequencerBusy()) << command;
    return SeqEnd();
  };
  ASSERT_EQ(run("seq read data," + data), kSeqEndDone);
  ASSERT_EQ(run("seq mask,open"), kSeqEndDone);
  // The press and release wait in the queue for the fit's first pumps.
  platform::Window& start = dlg.maskPanels->mask.Lamp(7413);
  const platform::Rect r = start.GetClientRect();
  const platform::LParam at = platform::MakeLParam(r.Width() / 2, r.Height() / 2);
  start.PostMessage(platform::kWmLButtonDown, 1, at);
  start.PostMessage(platform::kWmLButtonUp, 0, at);
  said.clear();
  EXPECT_EQ(run("seq mask,create"), kSeqEndFailed);
  EXPECT_FALSE(fs::exists(fs::path(data).replace_extension("mask")));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("the fit was stopped"), std::string::npos) << said[0];
  EXPECT_EQ(run("seq mask,create"), kSeqEndDone);
  EXPECT_TRUE(fs::exists(fs::path(data).replace_extension("mask")));
  EXPECT_FALSE(dlg.maskPanels->mask.HasUnsavedMask());  // saved: SAVE is out
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(DlgViewLinkTest, LoadTrimOnTheDeviceSendsTheVolumeAgain) {
  setenv("VOLMIRA_FAKE_GPU", "1", 1);
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ASSERT_GT(dlg.gpu.DeviceCount(), 0) << dlg.gpu.library().error();
  Ticks(dlg, 3);
  dlg.commandLink.RunPlainCommand("load data", data);
  Ticks(dlg, 5);
  ASSERT_TRUE(dlg.gpu.path().hasFrame());
  // A trim file as a plug-in writes it: one step keeping every voxel.
  VolumeDataSet& d = dlg.loader.data;
  std::fill(d.trimMask.get(), d.trimMask.get() + d.voxelCount, uint8_t{1});
  d.trimMask[d.voxelCount] = 1;  // changed since the file was written
  dlg.loader.trim.counter = 1;
  dlg.loader.SaveTrimFile();
  ASSERT_TRUE(fs::exists(fs::path(data).replace_extension("trim")));
  std::fill(d.trimMask.get(), d.trimMask.get() + d.voxelCount, uint8_t{0});
  dlg.loader.trim.counter = 0;
  dlg.commandLink.RunPlainCommand("load trim", "");
  EXPECT_EQ(d.trimMask[d.voxelCount / 2], 1);
  EXPECT_EQ(dlg.loader.trim.counter, 1);
  EXPECT_EQ(dlg.loader.trim.level, 1);
  EXPECT_FALSE(dlg.gpu.path().hasFrame());  // the device side was set up again
  dlg.commandLink.RunPlainCommand("create mip", "");
  Ticks(dlg, 5);
  EXPECT_TRUE(dlg.gpu.path().hasFrame());
  const QImage shown = dlg.View()->SurfaceImage();
  int lit = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) lit += qGray(shown.pixel(x, y)) > 200;
  EXPECT_GT(lit, shown.width() * shown.height() / 200);
  dlg.CloseOnce();  // the device side goes with the viewer
  dlg.DestroyWindow();
  unsetenv("VOLMIRA_FAKE_GPU");
}

}  // namespace
