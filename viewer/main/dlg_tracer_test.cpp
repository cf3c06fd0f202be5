// The tracer panel inside the main dialog on the offscreen platform: lamp 1071 shows it,
// clicks on the view reach it after the click countdown, the timer traces, and the trace
// turned into trimming keeps only its neighbourhood.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/clipboard.h"
#include "platform/desktop_clipboard.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "viewer/data/side_files.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class DlgTracerTest : public dlg_testing::SampleDialogTest {
 protected:
  void SetUp() override {
    prefix = "volmira_dlgtrc_";
    SampleDialogTest::SetUp();
  }
  // The source voxels of those points, as the sequencer's "node" lines name them.
  std::vector<std::string> NodeArguments(CDlg& dlg) {
    const VolumeDataSet& d = dlg.loader.data;
    std::vector<std::string> out;
    for (const auto& [x, y] : Hits(dlg)) {
      uint16_t u = 0, v = 0;
      dlg.tracerHost.ScreenToMipPixel(x, y, &u, &v);
      const uint16_t* s = &d.mipSource[(size_t(v) * d.mipSize + u) * 3];
      out.push_back("node," + std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]));
    }
    return out;
  }
  // The sample open with the tracer shown, and two traces, each with input nodes at the two hits.
  void OpenWithTwoTraces(CDlg& dlg) {
    Open(dlg);
    CTrc& panel = *dlg.tracerPanel;
    panel.tracer.params.tracingSpeed = 100;
    dlg.OnControlEvent(1071, 514);
    const std::vector<std::string> nodes = NodeArguments(dlg);
    ASSERT_EQ(nodes.size(), 2u);
    for (int i = 0; i < 2; ++i) dlg.tracing().AddTrace(i);
    for (const TraceRecord& t : panel.tracer.traces) {
      panel.SelectTrace(t.id - 1);
      for (const std::string& n : nodes) {
        int x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(n.c_str(), "node,%d,%d,%d", &x, &y, &z), 3);
        dlg.tracing().AddTracerNode(uint16_t(x), uint16_t(y), uint16_t(z));
      }
    }
  }
};

TEST_F(DlgTracerTest, TheTraceLampShowsThePanelClicksPlaceNodesAndTheTimerTraces) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  EXPECT_FALSE(panel.IsWindowVisible());
  dlg.OnControlEvent(1071, 514);
  EXPECT_TRUE(panel.IsWindowVisible());
  EXPECT_TRUE(dlg.LampOn(1071));
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 1);

  const std::vector<std::pair<int, int>> hits = Hits(dlg);
  ASSERT_EQ(hits.size(), 2u);
  panel.tracer.params.autoReplacer = 0;
  for (const auto& [x, y] : hits) ClickView(dlg, x, y);
  ASSERT_NE(panel.tracer.Current(), nullptr);
  const size_t inputs = panel.tracer.Current()->inputNodes.size();
  EXPECT_EQ(inputs, 2u);
  panel.OnWidgetNotify(5127, 514);  // START
  Ticks(dlg, 400);
  EXPECT_EQ(panel.tracer.engine().state(), TraceEngine::kIdle);
  EXPECT_TRUE(fs::exists(Base() + ".trace_bak"));
  ASSERT_TRUE(panel.tracer.Current()->Traced());
  EXPECT_NE(panel.tracer.list.Cell(0, TraceList::kLengthColumn), "-");
  // A click in the list's mark column marks the trace and lights Exec.
  CLcc& list = panel.listControl();
  const platform::Point mark{list.rightEdges[0] + 5, list.headerHeight + list.rowHeight / 2};
  volmira::testing::Move(list, mark);
  volmira::testing::Click(list, mark);
  platform::ProcessPendingMessages();
  EXPECT_EQ(panel.tracer.list.Cell(0, TraceList::kMarkColumn), "★");
  EXPECT_TRUE(panel.tracer.Current()->marked);
  panel.OnWidgetNotify(5136, 514);  // Exec: into trimming
  EXPECT_EQ(dlg.loader.trim.level, 1);
  EXPECT_TRUE(dlg.LampOn(1043));
  EXPECT_EQ(dlg.loader.data.trimMask[dlg.loader.data.voxelCount], 1);
  dlg.OnControlEvent(1071, 514);
  EXPECT_FALSE(panel.IsWindowVisible());
  dlg.CloseOnce();
}

// Closing the panel while a trace steps: the save question waits for its answer with the
// tracer's mode already left, so the timer steps no trace under it; both by the panel's right
// double-click and by the trace lamp.
TEST_F(DlgTracerTest, NoTraceStepsWhileTheCloseAsksToSave) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  panel.tracer.params.autoReplacer = 0;
  const std::vector<std::pair<int, int>> hits = Hits(dlg);
  ASSERT_EQ(hits.size(), 2u);
  std::vector<int> modesAsked;
  const platform::MessageBoxResponder fixture =
      platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        modesAsked.push_back(dlg.Ask(TickQuestion::TraceMode));
        return platform::kIdNo;
      });
  for (const bool byLamp : {false, true}) {
    SCOPED_TRACE(byLamp ? "the trace lamp" : "the panel's right double-click");
    dlg.OnControlEvent(1071, 514);
    ASSERT_EQ(dlg.Ask(TickQuestion::TraceMode), 1);
    dlg.tracing().AddTrace(0);
    for (const auto& [x, y] : hits) ClickView(dlg, x, y);
    panel.OnWidgetNotify(5127, 514);  // START
    Ticks(dlg, 2);
    ASSERT_TRUE(panel.tracer.engine().running());
    panel.tracer.saveLamp = true;  // an earlier trace finished and not saved
    modesAsked.clear();
    if (byLamp) dlg.OnControlEvent(1071, 514);
    else
      volmira::testing::SendMouse(panel, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton,
                                  platform::Point{4, 4}, Qt::NoModifier);
    platform::ProcessPendingMessages();
    ASSERT_EQ(modesAsked.size(), 1u);
    EXPECT_EQ(modesAsked[0], -1);
    EXPECT_FALSE(panel.IsWindowVisible());
    EXPECT_FALSE(dlg.LampOn(1071));
  }
  platform::SetMessageBoxResponder(fixture);
  dlg.CloseOnce();
}

// A stand-in for the tracker's panel: where it is and whether it is shown.
struct TracerTestOtherPanel : TracingPanel {
  void Show(bool show) override { shown = show; }
  bool IsShown() const override { return shown; }
  platform::Rect Place() const override { return platform::Rect{x, y, x + 100, y + 80}; }
  void MoveTo(int nx, int ny) override { x = nx, y = ny; }
  void Reload() override { ++reloads; }
  bool shown = false;
  int x = 0, y = 0, reloads = 0;
};

TEST_F(DlgTracerTest, TheTraceLampSwitchesBetweenTheTracerAndTheTrackerInOnePlace) {
  CDlg dlg;
  Open(dlg);
  TracerTestOtherPanel tracker;
  dlg.tracingLink.SetTrackerPanel(&tracker);
  CTrc& panel = *dlg.tracerPanel;
  dlg.OnControlEvent(1071, 514);
  ASSERT_TRUE(panel.IsShown());
  const platform::Rect place = panel.Place();

  dlg.OnControlEvent(1071, 517);  // right release: the tracker, in the tracer's place
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 2);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_TRUE(tracker.shown);
  EXPECT_EQ(tracker.x, place.left);
  EXPECT_EQ(tracker.y, place.top);
  EXPECT_EQ(tracker.reloads, 1);
  EXPECT_TRUE(dlg.LampOn(1071));

  tracker.MoveTo(40, 30);
  dlg.OnControlEvent(1071, 517);  // back to the tracer, in the tracker's place
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 1);
  EXPECT_TRUE(panel.IsShown());
  EXPECT_FALSE(tracker.shown);
  EXPECT_EQ(panel.Place().left, 40);
  EXPECT_EQ(panel.Place().top, 30);

  dlg.OnControlEvent(1071, 514);  // a click closes the tracer
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), -1);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_FALSE(tracker.shown);
  EXPECT_FALSE(dlg.LampOn(1071));
  dlg.tracingLink.SetTrackerPanel(nullptr);
  dlg.CloseOnce();
}

TEST_F(DlgTracerTest, TheSequencerTracesThroughTheLinkAndHearsTheEndOfTheTrace) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  panel.tracer.params.tracingSpeed = 100;
  dlg.commandLink.RunSeqCommand("tracing", "open");
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 1);
  EXPECT_TRUE(panel.IsShown());
  dlg.commandLink.RunSeqCommand("tracing", "new,4");
  ASSERT_NE(panel.tracer.Current(), nullptr);
  EXPECT_EQ(panel.tracer.Current()->colorIndex, 4);
  const std::vector<std::string> nodes = NodeArguments(dlg);
  ASSERT_EQ(nodes.size(), 2u);
  for (const std::string& n : nodes) dlg.commandLink.RunSeqCommand("tracing", n);
  EXPECT_EQ(panel.tracer.Current()->inputNodes.size(), 2u);
  dlg.commandLink.RunSeqCommand("tracing", "size,7,6,5");
  EXPECT_EQ(panel.tracer.draw.fixedNodeSize, 7);
  EXPECT_EQ(panel.tracer.draw.traceLineSize, 5);

  dlg.commandLink.RunSeqCommand("tracing", "start");
  EXPECT_NE(dlg.commandLink.seqCommandStart, 0u);  // the end waits for the trace
  for (int i = 0; i < 600 && panel.tracer.engine().state() != TraceEngine::kIdle; ++i) Ticks(dlg, 1);
  EXPECT_TRUE(panel.tracer.Current()->Traced());
  EXPECT_EQ(dlg.commandLink.seqCommandStart, 0u);

  dlg.commandLink.RunSeqCommand("tracing", "hide");
  EXPECT_TRUE(dlg.tracing().TracerHidden());
  dlg.commandLink.RunSeqCommand("tracing", "show");
  EXPECT_FALSE(dlg.tracing().TracerHidden());
  dlg.commandLink.RunSeqCommand("tracing", "trim,1");
  EXPECT_EQ(dlg.loader.trim.level, 1);
  dlg.commandLink.RunSeqCommand("tracing", "select,9");  // names no trace
  EXPECT_EQ(panel.tracer.Current(), nullptr);
  dlg.commandLink.RunSeqCommand("tracing", "close,nosave");
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), -1);
  EXPECT_TRUE(messages.empty());
  dlg.CloseOnce();
  EXPECT_FALSE(fs::exists(Base() + ".trace"));  // "nosave": nothing asked, nothing written
}

TEST_F(DlgTracerTest, StartsRightReleaseRunsAllAfterTheQuestionAndTheCloseOffersToSave) {
  CDlg dlg;
  OpenWithTwoTraces(dlg);
  if (HasFatalFailure()) return;
  CTrc& panel = *dlg.tracerPanel;
  panel.OnWidgetNotify(5127, 517);  // asked, answered No: nothing runs
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(panel.tracer.batchState, 0);
  answer = platform::kIdOk;
  panel.OnWidgetNotify(5127, 517);
  EXPECT_EQ(panel.tracer.batchState, 2);
  for (int i = 0; i < 1500 && panel.tracer.batchState != 0; ++i) Ticks(dlg, 1);
  EXPECT_EQ(panel.tracer.batchState, 0);
  EXPECT_TRUE(panel.tracer.traces[0].Traced());
  EXPECT_TRUE(panel.tracer.traces[1].Traced());
  EXPECT_TRUE(panel.tracer.saveLamp);

  answer = platform::kIdYes;
  messages.clear();
  dlg.CloseOnce();
  ASSERT_EQ(messages.size(), 1u);  // the unsaved traces are offered for saving
  EXPECT_TRUE(fs::exists(Base() + ".trace"));
  EXPECT_NE(LoadProfileText("Tracer", "ReverseSort", "none"), "none");
}

// While all traces run again, the list shows each row as it is traced: the lengths of the run
// before are gone ("-") and the row being traced is the highlighted one, from the tick its
// trace starts.
TEST_F(DlgTracerTest, RunningAllShowsTheListAsItIsWhileEachRowIsTraced) {
  CDlg dlg;
  OpenWithTwoTraces(dlg);
  if (HasFatalFailure()) return;
  CTrc& panel = *dlg.tracerPanel;
  answer = platform::kIdOk;
  CLcc& list = panel.listControl();
  for (int run = 0; run < 2; ++run) {  // the second run starts with both rows traced
    panel.OnWidgetNotify(5127, 517);
    ASSERT_EQ(panel.tracer.batchState, 2);
    int rowsSeen = 0, lastRow = -1;
    for (int i = 0; i < 1500 && panel.tracer.batchState != 0; ++i) {
      Ticks(dlg, 1);
      if (panel.tracer.engine().state() == TraceEngine::kIdle || panel.tracer.list.selectedRow == lastRow) continue;
      lastRow = panel.tracer.list.selectedRow;
      ++rowsSeen;
      EXPECT_EQ(panel.tracer.list.Cell(lastRow, TraceList::kLengthColumn), "-");
      const QImage shown = list.SurfaceImage();
      panel.RepaintList();
      EXPECT_TRUE(shown == list.SurfaceImage()) << "run " << run << ", row " << lastRow << " is not shown as it is";
    }
    EXPECT_EQ(rowsSeen, 2);
    EXPECT_EQ(panel.tracer.batchState, 0);
  }
}

TEST_F(DlgTracerTest, PresetsColouringAndTheViewSettingsLinesReachThePanel) {
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  EXPECT_EQ(panel.directionCountLabel().caption, "89");
  panel.OnWidgetNotify(5117, 514);  // preset 2, never stored: the built-in values
  EXPECT_EQ(panel.paramPreset, 2);
  EXPECT_TRUE(panel.PresetLampOn(2));
  EXPECT_EQ(FormatTracerPreset(panel.tracer.params), kDefaultTracerPreset);
  panel.OnWidgetNotify(5119, 514);  // storing armed: Default does nothing
  panel.OnWidgetNotify(5115, 514);
  EXPECT_EQ(panel.paramPreset, 2);
  panel.OnWidgetNotify(5118, 514);  // stored as preset 3
  EXPECT_EQ(panel.paramPreset, 3);
  EXPECT_TRUE(panel.PresetLampOn(3));
  EXPECT_EQ(LoadProfileText("Tracer", "ParamPreset3", ""), kDefaultTracerPreset);

  // Colouring by depth turns the colour bar to the depth ramp while the panel is up.
  dlg.OnControlEvent(1071, 514);
  panel.OnWidgetNotify(5138, 514);
  EXPECT_EQ(dlg.interaction.TracingColorMode(), 2);
  panel.OnWidgetNotify(5138, 514);  // the lit lamp again: back to the trace colours
  EXPECT_EQ(dlg.interaction.TracingColorMode(), 0);

  const std::vector<std::string> lines = dlg.viewPanels.FormatTracerLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TrcDisp = 1 0 0 0 05 04 03 0");
  EXPECT_EQ(lines[1], "TrcProc = 06 -0.33 05 1.00 0.25 10.00 3 4 5");
  dlg.OnControlEvent(1071, 514);
  ASSERT_FALSE(panel.IsShown());
  dlg.viewPanels.ApplyTracerLine(lines[0], side_files::SplitBlanks(lines[0], 34));
  EXPECT_TRUE(panel.IsShown());
  EXPECT_EQ(dlg.Ask(TickQuestion::TraceMode), 1);
  EXPECT_TRUE(dlg.LampOn(1071));
  dlg.CloseOnce();
}

// The colour-mode lamps taken with the mouse as a user clicks them: the press changes nothing,
// the release chooses the lamp's mode (lit here and on the tracker's twin), and a click on the
// lit lamp goes back to the trace colours.
TEST_F(DlgTracerTest, AColourModeLampIsChosenByTheReleaseOfAClick) {
  for (const int ja : {0, 1}) {
    SCOPED_TRACE(ja ? "Japanese" : "English");
    LanguageJa = ja;
    TimerTick = 0;  // a fresh start of the viewer
    CDlg dlg;
    Open(dlg);
    CTrc& panel = *dlg.tracerPanel;
    dlg.OnControlEvent(1071, 514);
    ASSERT_TRUE(panel.IsWindowVisible());
    EXPECT_EQ(panel.colorModeLamp(0).caption, "ID");
    EXPECT_EQ(panel.colorModeLamp(1).caption, ja ? "深度" : "Depth");
    const std::string diff = panel.colorModeLamp(2).caption;
    EXPECT_TRUE(ja ? diff == "飽和度" || diff == "差分" : diff == "S-fac" || diff == "Diff") << diff;
    auto expectMode = [&](int mode) {
      EXPECT_EQ(panel.ColorMode(), mode);
      const int twins[3] = {6603, 6610, 6611};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel.colorModeLamp(i).state != 0, i == mode) << "lamp " << i;
        EXPECT_EQ(dlg.trackerPanel->Lamp(twins[i])->state != 0, i == mode) << "tracker lamp " << i;
      }
    };
    expectMode(0);
    // Depth, S-fac, S-fac again: each lamp's release decides, its press leaves the mode.
    const std::pair<int, int> clicks[] = {{1, 1}, {2, 2}, {2, 0}};
    for (const auto& [lamp, after] : clicks) {
      SCOPED_TRACE(lamp);
      CLed& led = panel.colorModeLamp(lamp);
      const platform::Rect r = led.GetClientRect();
      const platform::Point centre{r.Width() / 2, r.Height() / 2};
      const int before = panel.ColorMode();
      volmira::testing::Press(led, centre);
      expectMode(before);
      volmira::testing::Release(led, centre);
      expectMode(after);
    }
    dlg.OnControlEvent(1071, 514);
    dlg.CloseOnce();
  }
}

// The lamps through their own mouse handlers, as a user takes them: a dark START still takes
// the right click that runs all (here with the current trace traced); Add lights no Save, so
// an empty trace brings no question; Check lights once the value file exists, and its left
// click opens that file in the text editor.
TEST_F(DlgTracerTest, DarkStartRunsAllAddLeavesSaveDarkAndCheckOpensTheValueFile) {
  const fs::path opened = root / "opened.txt";
  const fs::path editor = root / "editor.sh";
  {
    std::ofstream script(editor);
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
           << ".part' '" << opened.string() << "'\n";
  }
  fs::permissions(editor, fs::perms::owner_all);
  const std::string editorBefore = TextEditorPath;
  TextEditorPath = editor.string();
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  panel.tracer.params.tracingSpeed = 100;
  panel.tracer.params.autoReplacer = 0;
  dlg.OnControlEvent(1071, 514);
  auto click = [&](int id, Qt::MouseButton button) {
    platform::Window& lamp = Item<platform::Window>(panel, id);
    const platform::Rect r = lamp.GetClientRect();
    volmira::testing::Click(lamp, platform::Point{r.Width() / 2, r.Height() / 2}, button);
    platform::ProcessPendingMessages();
  };

  click(5132, Qt::LeftButton);  // Add: an empty trace
  ASSERT_EQ(panel.tracer.list.rowCount, 1);
  EXPECT_FALSE(panel.tracer.saveLamp);
  EXPECT_FALSE(Item<CLed>(panel, 5128).state);
  panel.tracer.ConfirmSaveTraces("");
  EXPECT_TRUE(messages.empty());

  for (const auto& [x, y] : Hits(dlg)) ClickView(dlg, x, y);
  ASSERT_EQ(panel.tracer.Current()->inputNodes.size(), 2u);
  click(5127, Qt::LeftButton);  // START
  ASSERT_TRUE(dlg_testing::TickUntil(&dlg, [&] { return panel.tracer.engine().state() == TraceEngine::kIdle; }));
  ASSERT_TRUE(panel.tracer.Current()->Traced());
  EXPECT_TRUE(panel.tracer.saveLamp);  // a finished trace is something to save
  const CLed& start = Item<CLed>(panel, 5127);
  EXPECT_FALSE(start.state);  // nothing to start
  answer = platform::kIdOk;
  click(5127, Qt::RightButton);  // run all: asked, then every row again
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "All trace results will be recreated.");
  EXPECT_NE(panel.tracer.batchState, 0);  // running (the viewer's timer may have begun the row)
  EXPECT_TRUE(start.state);  // STOP
  ASSERT_TRUE(dlg_testing::TickUntil(&dlg, [&] { return panel.tracer.batchState == 0; }));
  EXPECT_TRUE(panel.tracer.traces[0].Traced());

  // Check: dark without the value file; Output writes it for the marked trace and lights Check.
  const CLed& check = Item<CLed>(panel, 5137);
  EXPECT_FALSE(check.state);
  CLcc& list = panel.listControl();
  const platform::Point mark{list.rightEdges[0] + 5, list.headerHeight + list.rowHeight / 2};
  volmira::testing::Move(list, mark);
  volmira::testing::Click(list, mark);
  platform::ProcessPendingMessages();
  ASSERT_TRUE(panel.tracer.traces[0].marked);
  click(5135, Qt::LeftButton);  // Output, lit by the mark
  ASSERT_TRUE(fs::exists(Base() + ".trval"));
  EXPECT_TRUE(check.state);
  click(5137, Qt::LeftButton);
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return fs::exists(opened); }));
  std::ifstream in(opened);
  const std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(argument, Base() + ".trval");
  // Read again, the traces keep Check lit; without the file it goes dark.
  panel.LoadTraces(0);
  EXPECT_TRUE(check.state);
  fs::remove(Base() + ".trval");
  panel.LoadTraces(0);
  EXPECT_FALSE(check.state);
  dlg.config.traceMode = -1;
  panel.tracer.saveLamp = false;
  dlg.CloseOnce();
  TextEditorPath = editorBefore;
}

// With no preset chosen at the last close (-1) the sliders keep their own keys at the start and
// no preset lamp is lit, "Default" neither.
TEST_F(DlgTracerTest, NoPresetAtTheStartLightsNoPresetLamp) {
  SaveProfileInt("Tracer", "TrcParamPreset", -1);
  SaveProfileInt("Tracer", "TrMoveDistance", 9);
  CDlg dlg;
  Open(dlg);
  CTrc& panel = *dlg.tracerPanel;
  EXPECT_EQ(panel.paramPreset, -1);
  EXPECT_EQ(panel.tracer.params.moveDistance, 9);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(panel.PresetLampOn(k)) << k;
  panel.OnWidgetNotify(5115, 514);  // Default chosen: its lamp alone, its values
  EXPECT_TRUE(panel.PresetLampOn(0));
  EXPECT_EQ(panel.tracer.params.moveDistance, 6);
  dlg.CloseOnce();
}
}  // namespace
