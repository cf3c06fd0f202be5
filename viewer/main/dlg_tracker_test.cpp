// The region tracker inside the main dialog on the offscreen platform: lamp 1071's right
// release switches from the tracer to the tracker in the same place, a click on the view
// after the countdown adds a root, START grows it; the tubes through the dialog, whatever
// the view; the tracks saved, asked for at close and before another data set, and turned
// into trimming.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "controls/clipboard_text.h"
#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/tracing/tracker_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

using tracker_test::InShape;
using tracker_test::Shape;

// A window whose timer acts while a run pumps messages.
class PauseWatcher : public platform::Window {
 public:
  std::function<void()> atTick;

 protected:
  void OnTimer(uint32_t) override {
    if (atTick) atTick();
  }
};

class DlgTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_dlgtrk_");
    dlg_testing::ResetViewerState(root);
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  // The tube written beside the others; its path.
  std::string WriteTube(Shape shape, const std::string& name) {
    VolumeDataSet scratch;
    tracker_test::MakeTube(scratch, root, shape, name);
    return scratch.dataPath;
  }
  void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  void Open(CDlg& dlg, const std::string& path) {
    SaveProfileText("config", "DataPath", path);
    ASSERT_TRUE(dlg.Create());
    // Clicks are placed on the picture: keep it at full resolution however slow a loaded
    // machine renders.
    dlg.prefs.loResoTimeMs = 1e9;
    Ticks(dlg, 4);
    ASSERT_EQ(dlg.loader.data.voxelCount, 100u * 64 * 64);
  }
  // The tracker shown as the lamp leaves it: the tracer first, then the right release.
  void SwitchToTracker(CDlg& dlg) {
    dlg.OnControlEvent(1071, 514);
    dlg.OnControlEvent(1071, 517);
    ASSERT_EQ(dlg.config.traceMode, 2);
  }
  // A run from a root at (10, 32, 32) of the straight tube `name`, opened and in the tracker.
  CTrk& RunOnStraightTube(CDlg& dlg, const std::string& name) {
    Open(dlg, WriteTube(Shape::kStraight, name));
    SwitchToTracker(dlg);
    dlg.tracing().AddTrackerNode(10, 32, 32);
    dlg.tracing().StartTracking();
    return *dlg.trackerPanel;
  }
  uint16_t Label(CDlg& dlg, int x, int y, int z) {
    return dlg.trackerPanel->volumes.labels[uint64_t(z) * 64 * 100 + uint64_t(y) * 100 + uint64_t(x)];
  }
  // Every voxel labelled exactly where the shape is.
  void ExpectLabelledIsShape(CDlg& dlg, Shape shape) {
    for (int z = 0; z < 64; ++z)
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x)
          ASSERT_EQ((Label(dlg, x, y, z) & kLabelGeneration) != 0, InShape(shape, x, y, z)) << x << "," << y << "," << z;
  }

  fs::path root;
  std::vector<std::string> messages;
  int answer = platform::kIdNo;
  platform::MessageBoxResponder previous;
  platform::ScopedSessionStore store;
};

TEST_F(DlgTrackerTest, TheLampSwitchesToTheTrackerInPlaceAClickAddsARootAndStartGrowsIt) {
  CDlg dlg;
  Open(dlg, WriteTube(Shape::kStraight, "tube_835"));
  CTrk& panel = *dlg.trackerPanel;
  dlg.OnControlEvent(1071, 514);
  ASSERT_TRUE(dlg.tracerPanel->IsWindowVisible());
  dlg.tracerPanel->MoveTo(321, 234);
  dlg.OnControlEvent(1071, 517);
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 2);
  EXPECT_TRUE(dlg.LampOn(1071));
  EXPECT_TRUE(panel.IsWindowVisible());
  EXPECT_FALSE(dlg.tracerPanel->IsWindowVisible());
  EXPECT_EQ(panel.Place().left, 321);
  EXPECT_EQ(panel.Place().top, 234);

  // A client point whose whole picking square (the tracer's radius) shows the tube.
  const VolumeDataSet& d = dlg.loader.data;
  const int r = dlg.tracerPanel->tracer.params.autoReplacer;
  auto onTube = [&](int x, int y) {
    uint16_t u = 0, v = 0;
    if (!dlg.trackerHost.ScreenToMipPixel(x, y, &u, &v)) return false;
    const uint16_t* s = &d.mipSource[(size_t(v) * d.mipSize + u) * 3];
    return s[0] || s[1] || s[2];
  };
  int cx = -1, cy = -1;
  for (int y = 0; y < 800 && cx < 0; y += 2)
    for (int x = 0; x < 1200 && cx < 0; x += 2) {
      bool all = true;
      for (int dy = -r; dy <= r && all; ++dy)
        for (int dx = -r; dx <= r && all; ++dx) all = onTube(x + dx, y + dy);
      if (all) cx = x, cy = y;
    }
  ASSERT_GE(cx, 0);
  dlg.tick.pendingViewClick = 15;  // as the mouse handlers set it at the release
  dlg.tick.clickX = cx;
  dlg.tick.clickY = cy;
  Ticks(dlg, 15);
  ASSERT_EQ(panel.grower.roots.size(), 1u);
  const PointRecord root = panel.grower.roots[0];
  EXPECT_TRUE(InShape(Shape::kStraight, root.x, root.y, root.z));
  EXPECT_EQ(panel.RootText(), std::to_string(tracker_test::kTubeValue));
  EXPECT_FALSE(panel.Lamp(CTrk::kStart)->disabled);

  panel.OnWidgetNotify(CTrk::kStart, 514);
  EXPECT_FALSE(panel.running);
  EXPECT_EQ(BusyBits & kBusyTracking, 0u);
  EXPECT_EQ(panel.grower.counters.rejected, 0);
  ExpectLabelledIsShape(dlg, Shape::kStraight);
  EXPECT_FALSE(panel.Lamp(CTrk::kSave)->disabled);
  EXPECT_FALSE(panel.Lamp(CTrk::kTrimming)->disabled);
  // The nodes are on the pixel layer.
  const std::vector<uint32_t>& pixels = dlg.layers[2].pixels;
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }), 0);
  dlg.config.traceMode = -2;  // nothing to ask at close
  panel.unsaved = false;
  dlg.CloseOnce();
}

TEST_F(DlgTrackerTest, TheStraightTubeIsOneEdgeWhateverTheViewSavesItsTracksAndTrimsToTheTube) {
  CDlg dlg;
  const std::string path = WriteTube(Shape::kStraight, "tube_835");
  Open(dlg, path);
  SwitchToTracker(dlg);
  CTrk& panel = *dlg.trackerPanel;
  ASSERT_EQ(panel.values.method, 0);
  ASSERT_EQ(panel.values.growth.globalMin, 30);
  ASSERT_TRUE(panel.values.growth.ignoreDistance);

  std::vector<PointRecord> first;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {  // zoomed in and panned: the tube's ends leave the view
      dlg.view.zoom = 4;
      dlg.view.pivot = {20, 20, 32};
    }
    panel.OnWidgetNotify(CTrk::kInit, 514);
    dlg.tracing().AddTrackerNode(10, 32, 32);  // the "tracking node" verb's call
    dlg.tracing().StartTracking();
    EXPECT_EQ(panel.grower.counters.finished, 1);
    EXPECT_EQ(panel.grower.counters.highestGeneration, 84);
    ASSERT_EQ(panel.grower.nodes.size(), 84u);
    for (const PointRecord& n : panel.grower.nodes) EXPECT_TRUE(n.y == 32 && n.z == 32) << n.x;
    ExpectLabelledIsShape(dlg, Shape::kStraight);
    if (pass == 0) first = panel.grower.nodes;
  }
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].x, panel.grower.nodes[i].x);

  const std::string base = GetPathWithoutExt(path);
  EXPECT_EQ(fs::file_size(base + ".rgval"), 100u * 64 * 64);
  panel.OnWidgetNotify(CTrk::kSave, 514);
  std::ifstream track(base + ".track");
  std::string head;
  std::getline(track, head);
  EXPECT_EQ(head, "#U101 001 000 0084\r");
  EXPECT_TRUE(panel.Lamp(CTrk::kSave)->disabled);

  panel.OnWidgetNotify(CTrk::kTrimming, 514);
  const VolumeDataSet& d = dlg.loader.data;
  for (uint64_t i = 0; i < d.voxelCount; ++i) ASSERT_EQ(d.trimMask[i] != 0, d.voxels[i] != 0) << i;
  EXPECT_EQ(d.trimMask[d.voxelCount], 1);
  EXPECT_EQ(dlg.loader.trim.level, 1);
  EXPECT_TRUE(dlg.LampOn(1043));
  EXPECT_TRUE(RedrawRequests & kRedrawRender);

  // Loading the tracks back gives the nodes and the one root.
  panel.grower.nodes.clear();
  dlg.tracing().LoadTracks();
  EXPECT_EQ(panel.grower.nodes.size(), 84u);
  ASSERT_EQ(panel.grower.roots.size(), 1u);
  EXPECT_EQ(panel.grower.roots[0].x, first[0].x);
  dlg.CloseOnce();
  EXPECT_TRUE(messages.empty());
}

// The sequencer's "tracking" verbs, each reaching the panel.
TEST_F(DlgTrackerTest, TrackingVerbsGrowTheYTubeWhichForksLabelsBothTipsAndTrims) {
  CDlg dlg;
  Open(dlg, WriteTube(Shape::kY, "ytube"));
  CTrk& panel = *dlg.trackerPanel;
  auto run = [&](const std::string& arguments) { dlg.commandLink.RunSeqCommand("tracking", arguments); };
  run("open");
  EXPECT_EQ(dlg.config.traceMode, 2);
  EXPECT_TRUE(panel.IsWindowVisible());
  run("size,7,4");
  EXPECT_EQ(panel.values.nodeSize, 7);
  EXPECT_EQ(panel.values.lineSize, 4);
  run("node,10,32,32");
  ASSERT_EQ(panel.grower.roots.size(), 1u);
  run("start");
  EXPECT_GE(panel.grower.counters.finished, 3);  // the bifurcation and both branches
  EXPECT_NE(Label(dlg, 87, 17, 32) & kLabelGeneration, 0);
  EXPECT_NE(Label(dlg, 87, 47, 32) & kLabelGeneration, 0);
  run("hide");
  EXPECT_TRUE(panel.Hidden());
  run("show");
  EXPECT_FALSE(panel.Hidden());
  run("trim");
  EXPECT_TRUE(panel.Hidden());
  EXPECT_EQ(dlg.loader.trim.level, 1);
  ExpectLabelledIsShape(dlg, Shape::kY);
  const VolumeDataSet& d = dlg.loader.data;
  for (uint64_t i = 0; i < d.voxelCount; ++i) ASSERT_EQ(d.trimMask[i] != 0, d.voxels[i] != 0) << i;
  run("close,nosave");
  EXPECT_EQ(dlg.config.traceMode, -2);
  EXPECT_FALSE(panel.IsWindowVisible());
  EXPECT_FALSE(panel.unsaved);
  dlg.CloseOnce();
  EXPECT_TRUE(messages.empty());
}

TEST_F(DlgTrackerTest, UnsavedTracksAreOfferedAtCloseAndBeforeAnotherDataSet) {
  const std::string other = WriteTube(Shape::kY, "other");
  CDlg dlg;
  const std::string path = WriteTube(Shape::kStraight, "tube_835");
  Open(dlg, path);
  SwitchToTracker(dlg);
  CTrk& panel = *dlg.trackerPanel;
  const std::string track = GetPathWithoutExt(path) + ".track";

  // Before another data set: "No" saves nothing, and the prompt does not come again.
  dlg.tracing().AddTrackerNode(10, 32, 32);
  dlg.tracing().StartTracking();
  ASSERT_TRUE(panel.unsaved);
  dlg.OpenDataPath(other);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Tracing results have not been saved yet.\nDo you wanto to save and then continue?");
  EXPECT_FALSE(fs::exists(track));
  EXPECT_TRUE(panel.Lamp(CTrk::kSave)->disabled);

  // At close "Yes" saves into the run's own data set.
  dlg.OpenDataPath(path);
  dlg.tracing().AddTrackerNode(10, 32, 32);
  dlg.tracing().StartTracking();
  answer = platform::kIdYes;
  dlg.CloseOnce();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_TRUE(fs::exists(track));
  EXPECT_FALSE(fs::exists(GetPathWithoutExt(other) + ".track"));
}

// The nodes of the data set left behind are never drawn over the next one: after a run on one
// tube, back in the tracer with Auto trace lit and the mask, options and segment panels shown,
// the browser opens the other tube (no track file of its own) and the node layer stays empty.
TEST_F(DlgTrackerTest, TheNodesOfTheDataSetLeftAreNotDrawnOverTheNextOne) {
  const std::string other = WriteTube(Shape::kY, "other");
  CDlg dlg;
  Open(dlg, WriteTube(Shape::kStraight, "tube_835"));
  SwitchToTracker(dlg);
  CTrk& tracker = *dlg.trackerPanel;
  dlg.tracing().AddTrackerNode(10, 32, 32);
  dlg.tracing().StartTracking();
  ASSERT_GT(tracker.grower.nodes.size(), 1u);
  tracker.OnWidgetNotify(CTrk::kHandTrace, 517);  // over to the tracer
  ASSERT_EQ(dlg.config.traceMode, 1);
  CTrc& tracer = *dlg.tracerPanel;
  if (!tracer.ShowsTrackNodes()) tracer.OnWidgetNotify(5122, 514);
  ASSERT_TRUE(tracer.ShowsTrackNodes());
  const std::vector<uint32_t>& pixels = dlg.layers[2].pixels;
  auto lit = [&] { return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }); };
  ASSERT_GT(lit(), 0);  // the run's nodes are drawn with the traces
  dlg.OnControlEvent(1048, 514);
  if (!dlg.LampOn(1004)) dlg.OnControlEvent(1004, 514);
  dlg.mask().ShowSegInfoPanel(true);
  ASSERT_TRUE(dlg.maskPanels->mask.IsWindowVisible());
  ASSERT_TRUE(dlg.maskPanels->segInfo.IsWindowVisible());
  ASSERT_TRUE(dlg.LampOn(1004));

  dlg.browser.OpenDataSet(other);  // as the browser's open does; the unsaved run answered No
  ASSERT_EQ(dlg.loader.data.dataPath, other);
  EXPECT_TRUE(tracker.grower.nodes.empty());
  EXPECT_TRUE(tracker.grower.roots.empty());
  EXPECT_EQ(lit(), 0);
  dlg.config.traceMode = -1;  // nothing to ask at close
  dlg.CloseOnce();
}

// The region grown on one data set is not the trimming of the next, a partner of the same size
// opened from the browser: Trimming goes dark, and the conversion (the button's or the
// command link's) leaves the next one's trimming as it was.
TEST_F(DlgTrackerTest, TheRegionOfTheDataSetLeftIsNotTheTrimmingOfTheNext) {
  const std::string other = WriteTube(Shape::kY, "tube_797");
  CDlg dlg;
  CTrk& panel = RunOnStraightTube(dlg, "tube_756");
  ASSERT_FALSE(panel.Lamp(CTrk::kTrimming)->disabled);

  dlg.browser.OpenDataSet(other);  // the unsaved run answered No
  ASSERT_EQ(dlg.loader.data.dataPath, other);
  ASSERT_EQ(dlg.loader.data.voxelCount, 100u * 64 * 64);
  EXPECT_TRUE(panel.Lamp(CTrk::kTrimming)->disabled);
  EXPECT_EQ(panel.LabelText(6573), "---");  // the run's dots are not shown as the next one's
  EXPECT_EQ(panel.RootText(), "---");
  const std::vector<uint8_t> before(dlg.loader.data.trimMask.get(),
                                    dlg.loader.data.trimMask.get() + dlg.loader.data.voxelCount + 1);
  const int level = dlg.loader.trim.level;
  panel.OnWidgetNotify(CTrk::kTrimming, 514);
  panel.ConvertRegionToTrim();
  EXPECT_EQ(dlg.loader.trim.level, level);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), dlg.loader.data.trimMask.get()));

  // A run of its own converts again.
  dlg.tracing().AddTrackerNode(10, 32, 32);
  dlg.tracing().StartTracking();
  panel.OnWidgetNotify(CTrk::kTrimming, 514);
  EXPECT_EQ(dlg.loader.trim.level, 1);
  EXPECT_EQ(dlg.loader.data.trimMask[uint64_t(32) * 64 * 100 + 32 * 100 + 10], 1);
  dlg.config.traceMode = -1;
  panel.unsaved = false;
  dlg.CloseOnce();
}

// A step run paused at a fork, its panel closed by the right double click (No to the prompt):
// the pause lets go and the run ends, so the viewer takes its clicks again; nothing of the run
// stays drawn. The other ways the panel goes (over to the tracer) end it too.
TEST_F(DlgTrackerTest, ClosingThePanelEndsAPausedStepRun) {
  CDlg dlg;
  Open(dlg, WriteTube(Shape::kY, "fork"));
  SwitchToTracker(dlg);
  CTrk& panel = *dlg.trackerPanel;
  panel.OnWidgetNotify(CTrk::kStep, 514);
  ASSERT_TRUE(panel.values.growth.stepMode);
  for (const bool byDoubleClick : {true, false}) {
    SCOPED_TRACE(byDoubleClick ? "right double click" : "over to the tracer");
    if (!panel.IsShown()) dlg.OnControlEvent(1071, 514);  // the closed tracker shown again
    ASSERT_TRUE(panel.IsShown());
    ASSERT_EQ(dlg.config.traceMode, 2);
    dlg.tracing().AddTrackerNode(10, 32, 32);
    // The pause pumps messages: the close arrives through them, from a timer, as the user's
    // does. Should the pause outlast the close, SHOT lets the run go on, so that the test ends
    // either way.
    int pausesAfterClose = 0;
    bool closed = false;
    PauseWatcher watcher;
    watcher.atTick = [&] {
      if (!panel.running || !volmira::StopRequested || panel.endAsked) return;  // not paused
      if (!closed) {
        closed = true;
        if (byDoubleClick)
          volmira::testing::SendMouse(panel, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton,
                                      platform::Point{4, 4}, Qt::NoModifier);
        else
          panel.OnWidgetNotify(CTrk::kHandTrace, 517);  // over to the tracer
      } else if (++pausesAfterClose > 100) {
        panel.OnWidgetNotify(CTrk::kStart, 514);  // SHOT
      }
    };
    watcher.CreateTopLevel(nullptr, {}, platform::Rect{0, 0, 10, 10}, platform::kWsPopup);
    ASSERT_TRUE(watcher.SetTimer(1, 10));
    panel.OnWidgetNotify(CTrk::kStart, 514);  // returns when the run has ended
    watcher.DestroyWindow();
    EXPECT_TRUE(closed);
    EXPECT_EQ(pausesAfterClose, 0) << "the pause outlived the close";
    EXPECT_FALSE(panel.running);
    EXPECT_EQ(BusyBits & kBusyTracking, 0u);
    EXPECT_FALSE(panel.IsShown());
    EXPECT_EQ(volmira::StopRequested, 0);
    const std::vector<uint32_t>& pixels = dlg.layers[2].pixels;
    if (byDoubleClick) {
      EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }), 0);
    }
  }
  dlg.config.traceMode = -1;
  panel.unsaved = false;
  dlg.CloseOnce();
}

// At the viewer's close the tracker's question names the close, as the tracer's does.
TEST_F(DlgTrackerTest, TheCloseAsksAboutUnsavedTracksNamingTheClose) {
  LanguageJa = 1;
  CDlg dlg;
  ASSERT_TRUE(RunOnStraightTube(dlg, "tube_835").unsaved);
  dlg.CloseOnce();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "トレース結果が保存されていません。\n保存してから終了\n\n【いいえ】 を押すと保存せずに終了します。");
  LanguageJa = 0;
}
// A script's reset of the functions through the link closes the tool's panel as the trace lamp
// does and puts the trimming out with the number 0 on the trim lamp and its twins. Nobody is
// there to answer a question: none is asked, what the panel held unsaved is there when the
// lamp opens it again, and the viewer's close offers it for saving.
TEST_F(DlgTrackerTest, TheResetOfTheFunctionsThroughTheLinkClosesTheToolAndKeepsWhatItHolds) {
  const struct {
    const char* tool;
    int mode;
  } tools[] = {{"tracer", 1}, {"tracker", 2}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.tool);
    dlg_testing::ResetViewerState(root);
    messages.clear();
    CDlg dlg;
    Open(dlg, WriteTube(Shape::kStraight, "tube_835"));
    auto send = [&](const std::string& command) {
      ASSERT_TRUE(SetClipboardText("@volmira|99999999|seq " + command));
      dlg.Do(TickWork::PollCommandLink, 0, 0);
      ASSERT_FALSE(dlg.commandLink.SequencerBusy()) << command;
    };
    CTrc& tracer = *dlg.tracerPanel;
    CTrk& tracker = *dlg.trackerPanel;
    size_t held = 0;
    if (t.mode == 1) {
      dlg.OnControlEvent(1071, 514);
      for (int id : {5132, 5132, 5133}) tracer.OnWidgetNotify(id, 514);  // two added, one deleted
      ASSERT_TRUE(tracer.tracer.saveLamp);
      held = tracer.tracer.traces.size();
    } else {
      SwitchToTracker(dlg);
      dlg.tracing().AddTrackerNode(10, 32, 32);
      dlg.tracing().StartTracking();
      ASSERT_TRUE(tracker.unsaved);
      held = tracker.grower.nodes.size();
    }
    ASSERT_GT(held, 0u);
    // The trimming, shown on the mask panel's twin too, follows the trim lamp's clicks.
    if (t.mode == 2) {
      send("tracking,trim");
      send("mask,open");
      ASSERT_TRUE(dlg.LampOn(1043));
      CLed& maskTrim = dlg.maskPanels->mask.Lamp(7117);
      EXPECT_TRUE(maskTrim.state);
      dlg.OnControlEvent(1043, 514);
      EXPECT_FALSE(maskTrim.state) << "the trim lamp's click off";
      dlg.OnControlEvent(1043, 514);
      EXPECT_TRUE(maskTrim.state) << "the trim lamp's click on";
    }
    ASSERT_EQ(dlg.config.traceMode, t.mode);

    send("init,function");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(dlg.LampOn(1071));
    EXPECT_FALSE(dlg.Ribbon()->TwinOf(1071)->state);
    EXPECT_EQ(dlg.config.traceMode, -t.mode);  // no tool takes the view's clicks
    EXPECT_FALSE(tracer.IsShown());
    EXPECT_FALSE(tracker.IsShown());
    EXPECT_FALSE(dlg.LampOn(1043));
    EXPECT_EQ(dlg.Lamp(1043)->caption, "0");
    EXPECT_EQ(dlg.Ribbon()->TwinOf(1043)->caption, "0");
    EXPECT_FALSE(dlg.Ribbon()->TwinOf(1043)->state);
    EXPECT_EQ(dlg.loader.trim.level, 0);
    if (t.mode == 2) {
      EXPECT_FALSE(dlg.maskPanels->mask.Lamp(7117).state);
      EXPECT_FALSE(dlg.LampOn(1048));
      EXPECT_FALSE(dlg.maskPanels->mask.IsWindowVisible());
      // The lamp's number 0 names no step: a click shows nothing again and stays dark.
      dlg.OnControlEvent(1043, 514);
      EXPECT_FALSE(dlg.LampOn(1043));
      EXPECT_EQ(dlg.loader.trim.level, 0);
      send("trimming,on");
      EXPECT_FALSE(dlg.LampOn(1043));
    }

    dlg.OnControlEvent(1071, 514);  // the user opens the panel again
    EXPECT_EQ(dlg.config.traceMode, t.mode);
    EXPECT_EQ(t.mode == 1 ? tracer.IsShown() : tracker.IsShown(), true);
    if (t.mode == 1) {
      EXPECT_EQ(tracer.tracer.traces.size(), held) << "the traces were read again from the file";
      EXPECT_TRUE(tracer.tracer.saveLamp);
    } else {
      EXPECT_EQ(tracker.grower.nodes.size(), held) << "the tracks were read again from the file";
      EXPECT_TRUE(tracker.unsaved);
    }
    EXPECT_TRUE(messages.empty());
    dlg.CloseOnce();
    EXPECT_EQ(messages.size(), 1u) << "the close offers the results for saving";
    dlg.DestroyWindow();
  }
}
}  // namespace
