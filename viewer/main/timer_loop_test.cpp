/*
 * Runs the timer's ticks, the periodic check and the slice sweep against a host that only records
 * the work asked for. A test sets the host's answers, the tick state and the request bits, runs
 * ticks, then compares the recorded work and the bits left over. The tick counter, the request
 * bits and the busy bits are globals shared with the code under test, so the fixture clears them
 * before a test. Tests of ordinary ticks first pass the start-up ticks, because those return
 * before the later steps are reached.
 */
#include "viewer/main/timer_loop.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "viewer/main/viewer_state.h"

using namespace volmira;
using W = TickWork;
using Q = TickQuestion;

namespace {

// Records the work asked for and answers from a table (0 for anything not set).
class RecordingHost : public TickHost {
 public:
  // Some work changes what the host answers next, as a real reload or relayout would. Without the
  // write-back of the seen time, a newer user file would be reloaded at each check. Reloading the
  // nodes writes nothing back, so a newer node file stays newer here.
  void Do(TickWork work, int64_t a, int64_t) override {
    done.push_back(work);
    if (work == W::ReloadUserPoints) answers[Q::UserSeenTime] = answers[Q::UserFileTime];
    if (work == W::ReloadSurfaceMask) answers[Q::MaskSeenTime] = a;
    if (work == W::SetBrowserRelayout) answers[Q::BrowserRelayout] = a;
    // The counter is raised before a tick does its work, so this is the number of the tick that
    // delivered the click.
    if (work == W::ViewClickToTracer) clicks.push_back(TimerTick);
  }
  // The relayout step can read the left button twice within one tick, which a single table entry
  // cannot tell apart. Scripted readings are used up first, in order; after them the table answers
  // again.
  int64_t Ask(TickQuestion q) override {
    if (q == Q::LeftButtonHeld && !leftReadings.empty()) {
      const int64_t held = leftReadings.front();
      leftReadings.erase(leftReadings.begin());
      return held;
    }
    auto it = answers.find(q);
    return it == answers.end() ? 0 : it->second;
  }
  int Count(TickWork w) const {
    int n = 0;
    for (TickWork d : done) n += d == w;
    return n;
  }
  std::vector<TickWork> done;
  // -1 stands for a missing side file, so a periodic check that falls within a test reloads
  // nothing unless the test sets a time.
  std::map<TickQuestion, int64_t> answers{{Q::UserFileTime, -1}, {Q::NodeFileTime, -1},
                                          {Q::MaskFileTime, -1}};
  std::vector<int64_t> leftReadings;
  std::vector<int> clicks;
};

class TimerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimerTick = 0;
    RedrawRequests = 0;
    BusyBits = 0;
  }
  // Runs the two start-up ticks and the reopen tick, then forgets what they did.
  void StartUp() {
    // Tick 1 asks for the reopen, tick 2 returns early, and tick 3 clears the request and returns.
    // The next tick is number 4, the first full one. With Shift answered as held there would be no
    // reopen request, and tick 3 would already be a full tick.
    RunTimerTick(host, state);
    RunTimerTick(host, state);
    RunTimerTick(host, state);
    host.done.clear();
  }
  RecordingHost host;
  TickState state;
};

TEST_F(TimerLoopTest, BusyTickIsSkippedWhole) {
  // The busy test comes before the counter is raised, so a busy spell at start delays the start-up
  // ticks instead of using them up.
  BusyBits = volmira::kBusyLoading;
  RedrawRequests = kRedrawRender;
  EXPECT_FALSE(RunTimerTick(host, state));
  EXPECT_EQ(TimerTick, 0);
  EXPECT_TRUE(host.done.empty());
  EXPECT_EQ(RedrawRequests, kRedrawRender);  // served by the first tick after the work
}

TEST_F(TimerLoopTest, FirstTickMarksCrashAndAsksForReopen) {
  host.answers[Q::BrowserLampOn] = 1;
  EXPECT_FALSE(RunTimerTick(host, state));
  const std::vector<TickWork> expected = {
      W::LayoutViewWindow, W::FoldPanel,       W::FillViewBlack,  W::BuildColorMaps,
      W::ShowDiceCube,     W::ShowBrowser,     W::LayoutBrowser,  W::FillFolderCombo,
      W::MarkAbnormalEnd};
  EXPECT_EQ(host.done, expected);
  // The list request outlasts the first tick, since lists are repainted only near the end of a
  // full tick.
  EXPECT_EQ(RedrawRequests, kRedrawReopen | kRedrawBrowserList);

  EXPECT_FALSE(RunTimerTick(host, state));
  EXPECT_EQ(host.done.back(), W::RestoreScaleBar);
}

TEST_F(TimerLoopTest, ShiftAtStartSkipsReopenButShowsBrowser) {
  host.answers[Q::ShiftHeld] = 1;
  host.answers[Q::BrowserLampOn] = 1;
  // The path exists, so only the absent reopen request can keep the load from happening.
  host.answers[Q::DataPathExists] = 1;
  RunTimerTick(host, state);
  RunTimerTick(host, state);
  RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::ShowBrowser), 1);
  EXPECT_EQ(host.Count(W::LoadDataSet), 0);
  EXPECT_EQ(host.Count(W::MarkAbnormalEnd), 1);
}

TEST_F(TimerLoopTest, ReopenTickLoadsThenNextTickRenders) {
  host.answers[Q::DataPathExists] = 1;
  host.answers[Q::DataLoaded] = 1;
  RunTimerTick(host, state);
  RunTimerTick(host, state);
  host.done.clear();
  EXPECT_FALSE(RunTimerTick(host, state));  // the reopen tick ends there
  EXPECT_EQ(host.done, std::vector<TickWork>{W::LoadDataSet});
  EXPECT_EQ(RedrawRequests & kRedrawReopen, 0u);
  // The load left a render request behind, which this tick serves. With the GPU lamp off, that is
  // the interactive render alone.
  EXPECT_TRUE(RunTimerTick(host, state));
  EXPECT_EQ(host.Count(W::RequestInteractiveRender), 1);
}

TEST_F(TimerLoopTest, MissingDataPathIsNotOpened) {
  RunTimerTick(host, state);
  RunTimerTick(host, state);
  RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::LoadDataSet), 0);
  EXPECT_EQ(RedrawRequests & kRedrawRender, 0u);
}

// Each frame is shown once, and the view's redraw that shows it draws the layers over it: the
// drawing layer is not drawn again beside it.
TEST_F(TimerLoopTest, ViewRedrawsAreServedOnce) {
  // The strongest request decides: a render takes in the tone map, and a tone map takes in the
  // blit. Tone map and blit together therefore give one blit, not two.
  struct Case {
    uint32_t bits;
    bool gpu;
    bool loaded;
    int renders, toneMaps, blits, redraws;
  } cases[] = {
      {kRedrawRender | kRedrawToneMap, false, true, 1, 0, 0, 0},  // the CPU render shows itself
      {kRedrawRender | kRedrawToneMap, true, true, 1, 1, 1, 1},
      {kRedrawToneMap | kRedrawBlit, false, true, 0, 1, 1, 1},
      {kRedrawBlit, false, true, 0, 0, 1, 1},
      {kRedrawOverlays, false, true, 0, 0, 0, 1},
      {kRedrawRender | kRedrawOverlays, false, false, 0, 0, 0, 0},  // no data: only cleared
  };
  for (const Case& c : cases) {
    // The cases share one fixture object, so the globals and the host are renewed by hand and the
    // start-up is run again for each case.
    SetUp();
    host = RecordingHost();
    host.answers[Q::DataLoaded] = c.loaded;
    StartUp();
    host.answers[Q::GpuLampOn] = c.gpu;
    // With the lamp on, a second draw of the points beside the frame would show up in the count
    // below.
    host.answers[Q::PointLampOn] = 1;
    RedrawRequests = c.bits;
    RunTimerTick(host, state);
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(host.Count(W::RequestInteractiveRender), c.renders);
    EXPECT_EQ(host.Count(W::ToneMapMip), c.toneMaps);
    EXPECT_EQ(host.Count(W::BlitMipToView), c.blits);
    EXPECT_EQ(host.Count(W::RedrawView), c.redraws);
    EXPECT_EQ(host.Count(W::RedrawDrawingLayer), 0);
    EXPECT_EQ(RedrawRequests, 0u);
    // The tone map sets a busy bit around its work; if it stayed set, every later tick would be
    // skipped.
    EXPECT_EQ(BusyBits, 0u);
  }
}

TEST_F(TimerLoopTest, OpenedDataSetShowsFrameAndInfo) {
  host.answers[Q::DataLoaded] = 1;
  StartUp();
  RedrawRequests = kRedrawShowFrame;
  RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::ShowInfoLayer), 1);
  EXPECT_EQ(host.Count(W::ShowViewOverlays), 1);
  EXPECT_EQ(host.Count(W::ShowDataInfo), 1);
  EXPECT_EQ(host.Count(W::RedrawDrawingLayer), 0);  // the point lamp is off
  EXPECT_EQ(RedrawRequests, 0u);

  // With the point lamp on the points are drawn, by the frame when one is shown in the same
  // tick, else on their own.
  struct Case {
    // In the second case the tone map shows a frame first, so the step for the opened data set
    // leaves the points to that redraw.
    uint32_t bits;
    int layerDraws, redraws;
  } cases[] = {{kRedrawShowFrame, 1, 0}, {kRedrawShowFrame | kRedrawToneMap, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    host.done.clear();
    host.answers[Q::PointLampOn] = 1;
    RedrawRequests = c.bits;
    RunTimerTick(host, state);
    EXPECT_EQ(host.Count(W::RedrawDrawingLayer), c.layerDraws);
    EXPECT_EQ(host.Count(W::RedrawView), c.redraws);
  }
}

TEST_F(TimerLoopTest, SingleClickReachesTracerFifteenTicksLater) {
  host.answers[Q::TraceMode] = 1;
  StartUp();
  // The countdown is tested before it is lowered: the first tick sees 15, the fifteenth sees 1 and
  // delivers the click, then leaves 0. Released at tick 3, the click arrives at tick 18.
  state.pendingViewClick = 15;  // set by the release
  const int released = TimerTick;
  for (int i = 0; i < 20; ++i) RunTimerTick(host, state);
  EXPECT_EQ(host.clicks, std::vector<int>{released + 15});

  host.clicks.clear();
  state.pendingViewClick = 15;
  RunTimerTick(host, state);
  state.pendingViewClick = 0;  // the double click
  for (int i = 0; i < 20; ++i) RunTimerTick(host, state);
  EXPECT_TRUE(host.clicks.empty());
}

TEST_F(TimerLoopTest, LongPressOpensAnnotationBoxOnlyAfter66Ticks) {
  StartUp();
  state.annotationPressTicks = 1;  // the press
  // Each tick adds one before comparing, so 65 ticks bring the count from 1 to 66, which is not
  // yet over 66. The 66th tick makes it 67, opens the box and sets the count back to 0.
  for (int i = 0; i < 65; ++i) RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::OpenAnnotationBoxes), 0);
  state.annotationPressTicks = 0;  // released early
  for (int i = 0; i < 10; ++i) RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::OpenAnnotationBoxes), 0);

  state.annotationPressTicks = 1;
  for (int i = 0; i < 66; ++i) RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::OpenAnnotationBoxes), 1);
  EXPECT_EQ(state.annotationPressTicks, 0);
}

TEST_F(TimerLoopTest, PeriodicCheckEvery50TicksFromTick25) {
  StartUp();  // ticks 1 to 3
  std::vector<int> polls;
  // These are ticks 4 to 123; the next check would come at tick 125.
  for (int i = 0; i < 120; ++i) {
    host.done.clear();
    RunTimerTick(host, state);
    if (host.Count(W::PollCommandLink)) polls.push_back(TimerTick);
  }
  EXPECT_EQ(polls, (std::vector<int>{25, 75}));
}

TEST_F(TimerLoopTest, PeriodicCheckWatchesSideFilesAndSequencer) {
  host.answers[Q::SequencerBusy] = 1;
  host.answers[Q::UserFileTime] = 100;
  host.answers[Q::UserSeenTime] = 90;
  host.answers[Q::MaskFileTime] = 50;
  host.answers[Q::MaskSeenTime] = 50;  // not newer
  RunPeriodicCheck(host, state);
  RunPeriodicCheck(host, state);
  EXPECT_EQ(host.Count(W::PollCommandLink), 0);
  EXPECT_EQ(host.Count(W::ReloadUserPoints), 1);  // once, then it is the time seen
  EXPECT_EQ(host.Count(W::ReloadSurfaceMask), 0);
  EXPECT_EQ(host.Count(W::ReloadNodes), 0);  // no node file

  host.answers[Q::MaskFileTime] = 60;
  // No seen time is set for the nodes, so it is answered as 0 and a file time of 5 counts as
  // newer.
  host.answers[Q::NodeFileTime] = 5;
  host.answers[Q::MaskNodeDisplay] = 1;
  RedrawRequests = 0;
  RunPeriodicCheck(host, state);
  EXPECT_EQ(host.Count(W::ReloadSurfaceMask), 1);
  EXPECT_EQ(host.answers[Q::MaskSeenTime], 60);
  EXPECT_EQ(host.Count(W::SwitchOnNodeLamps), 1);
  EXPECT_EQ(RedrawRequests, kRedrawRender);
}

TEST_F(TimerLoopTest, LowResolutionImageIsRefinedOnTheCpuOnly) {
  host.answers[Q::RenderState] = 3;
  RunPeriodicCheck(host, state);
  EXPECT_EQ(host.Count(W::RequestFinalRender), 1);
  // Rotation holds back the second check and the GPU lamp the third, so the count stays at 1.
  state.continuousRotation = 1;
  RunPeriodicCheck(host, state);
  host.answers[Q::GpuLampOn] = 1;
  state.continuousRotation = 0;
  RunPeriodicCheck(host, state);
  EXPECT_EQ(host.Count(W::RequestFinalRender), 1);
}

TEST(SliceSweep, TurnsBackAtBothEndsOfTheSlab) {
  int slice = 10, direction = 1;
  std::vector<int> seen;
  // At 98 going down the slab, 1 + 98 + 1 reaches 100, so the direction flips and the slice
  // becomes 97. At 11 going up, 11 - 2 = 9 is below 10, so it flips again and gives 12. A running
  // sweep thus stays between 11 and 98.
  for (int i = 0; i < 190; ++i) {
    AdvanceSliceSweep(10, 100, slice, direction);
    seen.push_back(slice);
  }
  EXPECT_EQ(seen[0], 11);
  EXPECT_EQ(seen[87], 98);
  EXPECT_EQ(seen[88], 97);  // turned at the bottom
  EXPECT_EQ(seen[173], 12);
  EXPECT_EQ(seen[174], 11);
  EXPECT_EQ(seen[175], 12);  // turned at the top
  for (int s : seen) {
    EXPECT_GE(s, 11);
    EXPECT_LE(s, 98);
  }

  slice = 0;
  direction = 1;
  // 0 + 0 is below 10, so the slice is set to 10 - 1 = 9 and the step then brings it to 10.
  AdvanceSliceSweep(10, 100, slice, direction);
  EXPECT_EQ(slice, 10);  // a sweep above the slab jumps into it
}

TEST_F(TimerLoopTest, SweepRendersAndShowsSliceEachTick) {
  host.answers[Q::SlabTopSlice] = 10;
  host.answers[Q::SlabBottomSlice] = 100;
  StartUp();
  state.sliceSweep = 1;
  state.sweepDirection = 0;  // paused
  RunTimerTick(host, state);
  EXPECT_EQ(host.Count(W::ShowSlice), 0);
  state.sweepDirection = 1;
  state.sweepSlice = 20;
  RunTimerTick(host, state);
  EXPECT_EQ(state.sweepSlice, 21);
  EXPECT_EQ(host.Count(W::ShowSlice), 1);
  EXPECT_EQ(host.Count(W::RequestInteractiveRender), 1);
}

TEST_F(TimerLoopTest, BrowserRelayoutWaitsForTheLeftButton) {
  StartUp();
  host.answers[Q::BrowserRelayout] = 1;
  host.leftReadings = {1, 1};  // held at both readings: still waiting
  RunTimerTick(host, state);
  EXPECT_EQ(host.answers[Q::BrowserRelayout], 1);
  host.leftReadings = {1, 0};  // released between the readings: due next tick
  RunTimerTick(host, state);
  EXPECT_EQ(host.answers[Q::BrowserRelayout], 2);
  EXPECT_EQ(host.Count(W::LayoutBrowser), 0);
  // State 2 is served without reading the button. The layout asks for a list repaint, which the
  // same tick carries out further down.
  RunTimerTick(host, state);
  EXPECT_EQ(host.answers[Q::BrowserRelayout], 0);
  EXPECT_EQ(host.Count(W::LayoutBrowser), 1);
  EXPECT_EQ(host.Count(W::RepaintBrowserList), 1);
}

}  // namespace
