// The main timer's tick (every 10 ms) and its periodic check (every 500 ms), as an order of
// work over a host. The main dialog is the host: it does each piece of work and answers each
// question; the order, the countdowns and the request bits live here, so that tests can run
// ticks against a recording host.
#pragma once

#include <cstdint>

namespace volmira {

// The pieces of work a tick hands to its host; a and b carry the arguments noted.
enum class TickWork {
  // First tick.
  LayoutViewWindow,
  FoldPanel,
  FillViewBlack,
  BuildColorMaps,
  ShowDiceCube,
  HideBrowser,
  ShowBrowser,
  LayoutBrowser,
  FillFolderCombo,
  MarkAbnormalEnd,  // [config] AbnormalEnd := 1
  // Second tick.
  RestoreScaleBar,
  // Later ticks.
  ViewClickToTracer,   // a, b: the click point
  ViewClickToTracker,  // a, b: the click point
  LoadDataSet,         // the full open of the data path
  RequestFinalRender,
  RequestInteractiveRender,
  CaptureRotationFrame,
  ShowCaptureProgress,  // a frames done, b frames in all
  ShowCaptureIdle,
  ShowSlice,             // the information panel's "Slice" item
  OpenAnnotationBoxes,   // a, b: the press point
  ToneMapMip,
  BlitMipToView,
  RedrawDrawingLayer,
  RedrawView,
  ShowInfoLayer,      // layer 0 shown with its frame
  ShowViewOverlays,   // orientation cube, colour bar and scale bar
  ShowDataInfo,       // "DataInfo" and "Location" of the new data set
  ReceiveViewLink,
  ShowPreview,  // the browser's preview for the row under its pointer
  SetBrowserRelayout,  // a: the new relayout state
  RepaintTraceList,
  RepaintBrowserList,
  RecomputeSegmentStats,
  StepTracing,
  // Periodic check.
  PollCommandLink,
  ReloadUserPoints,
  SwitchOnNodeLamps,
  ReloadNodes,
  ReloadSurfaceMask,  // a: the mask file's time (seconds), to remember
  BrowserTick,
  RecordsMemoTick,
};

// What a tick asks its host.
enum class TickQuestion {
  BrowserLampOn,
  ShiftHeld,
  SpaceHeld,
  LeftButtonHeld,
  TraceMode,
  DataPathExists,
  DataLoaded,  // voxel count above 0
  GpuLampOn,
  PointLampOn,
  LinkLampOn,
  ThumbnailVisible,
  BrowserRelayout,  // 0 none, 1 waiting for the left button, 2 due
  RenderState,
  SequencerBusy,
  MaskNodeDisplay,
  CaptureFrameCount,  // frames of a whole rotation series
  SlabTopSlice,
  SlabBottomSlice,
  UserFileTime,  // -1 when the side file is missing
  UserSeenTime,
  NodeFileTime,
  NodeSeenTime,
  MaskFileTime,
  MaskSeenTime,
};

class TickHost {
 public:
  virtual ~TickHost() = default;
  virtual void Do(TickWork work, int64_t a = 0, int64_t b = 0) = 0;
  virtual int64_t Ask(TickQuestion question) = 0;
};

// The main dialog's members that the tick serves.
struct TickState {
  int pendingViewClick = 0;  // countdown; the click reaches the tracer when it reaches 1
  int clickX = 0, clickY = 0;
  int rotationCaptureFrames = 0;
  int continuousRotation = 0;
  int sliceSweep = 0;
  int sweepSlice = 0;
  int sweepDirection = 0;  // +1, -1, or 0 while paused
  int annotationPressTicks = 0;
  int pressX = 0, pressY = 0;
  int previewKeyState = 0;
};

// One tick of timer 1. Returns true for a full tick, which the caller ends with the default
// timer handling; a skipped tick, the two start-up ticks and the reopen tick return false.
bool RunTimerTick(TickHost& host, TickState& state);

// Every 500 ms (TimerTick % 50 == 25).
void RunPeriodicCheck(TickHost& host, TickState& state);

// One step of the slice sweep between the slab's top slice t and bottom slice b: the slice
// moves one step a tick and turns back at either end.
void AdvanceSliceSweep(int top, int bottom, int& slice, int& direction);

}  // namespace volmira
