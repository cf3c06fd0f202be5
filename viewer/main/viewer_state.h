// Process-wide values of the viewer, fixed at start by CApp::InitInstance and the main
// dialog, read everywhere in the viewer.
#pragma once

#include <cstdint>
#include <string>

#include "controls/process_values.h"  // LanguageJa, DpiStep

namespace volmira {

// Bits of RedrawRequests: work asked for, served once by the next tick of the main timer.
enum RedrawRequestBits : uint32_t {
  kRedrawRender = 1u << 0,        // render the projection again
  kRedrawToneMap = 1u << 1,       // tone-map the projection again and show it
  kRedrawBlit = 1u << 2,          // show the display image again
  kRedrawOverlays = 1u << 3,      // redraw the overlays and the drawing layer only
  kRedrawTraceList = 1u << 4,     // repaint the tracer's list
  kRedrawBrowserList = 1u << 5,   // repaint the data browser's list
  kRedrawSegmentStats = 1u << 6,  // recompute and show the segment statistics
  kRedrawShowFrame = 1u << 7,     // show the view's frame and overlays after an open
  kRedrawReopen = 1u << 12,       // reopen the data path at start
};

// Bits of BusyBits: operations in progress; while any is set the main timer skips its ticks.
// The loader keeps the bits it sets in its own word (DataSetLoader::busyBits) with these
// values; the main dialog reads both words as one.
enum BusyBitsValues : uint32_t {
  kBusyLoading = 1u << 0,
  kBusyRendering = 1u << 1,
  kBusyToneMapping = 1u << 2,  // also the GPU trim's tone mapping
  kBusyCapturing = 1u << 3,
  kBusyDrawingPoints = 1u << 4,
  kBusyLoadingPoints = 1u << 5,
  kBusySurfaceMask = 1u << 6,
  kBusyTracking = 1u << 9,  // a tracker run
  kBusyReloading = 1u << 11,
  kBusyNumberPopup = 1u << 17,
  // Another data set takes the open one's place: while its questions are asked (the save of
  // the traces, the tracks, the mask) no tick, link command or drop starts an open inside it.
  kBusyReplacing = 1u << 18,
};

// The data browser's bits (viewer/browser): its list fill, its refresh and the stop of its
// running folder search.
inline constexpr uint32_t kBusyListFill = 0x10000;
inline constexpr uint32_t kRedrawBrowserRefresh = 0x10000;
inline constexpr uint32_t kRedrawStopSearch = 0x20000;
// The data browser's copy queue copies an item: list events wait.
inline constexpr uint32_t kBusyCopying = 0x100;
// The mask maker's cloth fit and retry and the segment exports: data-list clicks and the
// sequencer's commands wait while it is set, and a second fit cannot start inside one.
enum MaskBusyBits : uint32_t {
  kBusyMaskWork = 1u << 13,
};

extern int StopRequested;
extern int TimerTick;
extern uint32_t RedrawRequests;
extern uint32_t BusyBits;
extern int WorkerCount;
extern int PhysicalCoreCount;
extern std::string ProgramFolder;
extern std::string ProgramName;
extern std::string DataFolder;
extern std::string TextEditorPath;

}  // namespace volmira
