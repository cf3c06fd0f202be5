#include "viewer/main/timer_loop.h"

#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {

using W = TickWork;
using Q = TickQuestion;

bool Yes(TickHost& host, Q q) { return host.Ask(q) != 0; }

void FirstTick(TickHost& host) {
  host.Do(W::LayoutViewWindow);
  host.Do(W::FoldPanel);
  host.Do(W::FillViewBlack);
  host.Do(W::BuildColorMaps);
  host.Do(W::ShowDiceCube);
  if (!Yes(host, Q::BrowserLampOn)) {
    host.Do(W::HideBrowser);
  } else {
    host.Do(W::ShowBrowser);
    host.Do(W::LayoutBrowser);
    RedrawRequests |= kRedrawBrowserList;
  }
  host.Do(W::FillFolderCombo);
  // Shift held at start skips reopening the last data set.
  if (!Yes(host, Q::ShiftHeld)) RedrawRequests |= kRedrawReopen;
  host.Do(W::MarkAbnormalEnd);
}

// Shows the frame asked for; true when one was shown. Whoever shows a frame redraws the layers
// over it (the view's redraw does), so each frame draws each layer once.
bool ServeViewRedraws(TickHost& host) {
  const uint32_t view = kRedrawRender | kRedrawToneMap | kRedrawBlit | kRedrawOverlays;
  const bool shown = (RedrawRequests & view) && Yes(host, Q::DataLoaded);
  if (shown) {
    if (RedrawRequests & kRedrawRender) {
      host.Do(W::RequestInteractiveRender);
      // The CPU frame is shown, layers and all, by the render itself; the GPU image is
      // fetched, then shown here.
      if (Yes(host, Q::GpuLampOn)) {
        host.Do(W::ToneMapMip);
        host.Do(W::BlitMipToView);
        host.Do(W::RedrawView);
      }
    } else {
      if (RedrawRequests & kRedrawToneMap) {
        BusyBits |= kBusyToneMapping;
        host.Do(W::ToneMapMip);
        BusyBits &= ~kBusyToneMapping;
        host.Do(W::BlitMipToView);
      } else if (RedrawRequests & kRedrawBlit) {
        host.Do(W::BlitMipToView);
      }
      host.Do(W::RedrawView);
    }
  }
  RedrawRequests &= ~view;
  return shown;
}

void ServeBrowserRelayout(TickHost& host) {
  const int64_t state = host.Ask(Q::BrowserRelayout);
  if (state == 2 || (state == 1 && !Yes(host, Q::LeftButtonHeld))) {
    host.Do(W::SetBrowserRelayout, 0);
    host.Do(W::LayoutBrowser);
    RedrawRequests |= kRedrawBrowserList;
  } else if (state == 1 && !Yes(host, Q::LeftButtonHeld)) {
    // Released between the two readings: laid out on the next tick.
    host.Do(W::SetBrowserRelayout, 2);
  }
}

}  // namespace

void AdvanceSliceSweep(int top, int bottom, int& slice, int& direction) {
  if (1 + slice + direction >= bottom) {
    slice = bottom - 1 - direction;
    direction = -1;
  }
  if ((direction - 1) + slice < top) {
    slice = top - direction;
    direction = +1;
  }
  slice += direction;
}

bool RunTimerTick(TickHost& host, TickState& s) {
  if (BusyBits != 0) return false;
  ++TimerTick;
  if (TimerTick == 1) {
    FirstTick(host);
    return false;
  }
  if (TimerTick == 2) {
    host.Do(W::FoldPanel);  // the window has its final size now
    host.Do(W::RestoreScaleBar);
    return false;
  }

  // 1. A single click reaches the tracing panel 15 ticks after its release; a double click
  // sets the countdown to 0 before then.
  if (s.pendingViewClick > 0) {
    if (s.pendingViewClick == 1) {
      const int64_t mode = host.Ask(Q::TraceMode);
      if (mode == 1) host.Do(W::ViewClickToTracer, s.clickX, s.clickY);
      if (mode == 2) host.Do(W::ViewClickToTracker, s.clickX, s.clickY);
    }
    --s.pendingViewClick;
  }

  // 2. Reopening the last data set.
  if (RedrawRequests & kRedrawReopen) {
    RedrawRequests &= ~kRedrawReopen;
    if (Yes(host, Q::DataPathExists)) {
      host.Do(W::LoadDataSet);
      if (Yes(host, Q::DataLoaded)) RedrawRequests |= kRedrawRender;
    }
    return false;
  }

  // 3. Rotation capture series, one frame a tick.
  if (s.rotationCaptureFrames > 0) {
    host.Do(W::RequestFinalRender);
    host.Do(W::CaptureRotationFrame);
    --s.rotationCaptureFrames;
    const int64_t total = host.Ask(Q::CaptureFrameCount);
    if (s.rotationCaptureFrames > 0)
      host.Do(W::ShowCaptureProgress, total - s.rotationCaptureFrames, total);
    else
      host.Do(W::ShowCaptureIdle);
  }

  // 4. Continuous rotation: the render driver advances the spin.
  if (s.continuousRotation) host.Do(W::RequestInteractiveRender);

  // 5. Slice sweep.
  if (s.sliceSweep && s.sweepDirection != 0) {
    AdvanceSliceSweep(static_cast<int>(host.Ask(Q::SlabTopSlice)),
                      static_cast<int>(host.Ask(Q::SlabBottomSlice)), s.sweepSlice,
                      s.sweepDirection);
    host.Do(W::RequestInteractiveRender);
    host.Do(W::ShowSlice);
  }

  // 6. A long press (over 66 ticks) on an annotation marker opens its text box.
  if (s.annotationPressTicks > 0) {
    ++s.annotationPressTicks;
    if (s.annotationPressTicks > 66) {
      s.annotationPressTicks = 0;
      host.Do(W::OpenAnnotationBoxes, s.pressX, s.pressY);
    }
  }

  // 7. Redraw requests of the view, served once however many arrived.
  const bool frameShown = ServeViewRedraws(host);

  // 8. A data set was opened: show the view's frame and overlays; the points, unless the
  // frame just shown has drawn them.
  if (RedrawRequests & kRedrawShowFrame) {
    host.Do(W::ShowInfoLayer);
    host.Do(W::ShowViewOverlays);
    host.Do(W::ShowDataInfo);
    RedrawRequests &= ~kRedrawShowFrame;
    if (!frameShown && Yes(host, Q::PointLampOn)) host.Do(W::RedrawDrawingLayer);
  }

  // 9. View link.
  if (Yes(host, Q::LinkLampOn)) host.Do(W::ReceiveViewLink);

  // 10. Preview key: Space toggles the browser's preview while it is held.
  if (!Yes(host, Q::ThumbnailVisible) && s.previewKeyState > 0) {
    const bool space = Yes(host, Q::SpaceHeld);
    if ((s.previewKeyState == 1 && space) || (s.previewKeyState == 2 && !space)) {
      s.previewKeyState = space ? 2 : 1;
      host.Do(W::ShowPreview);
    }
  }

  // 11. Every 500 ms.
  if (TimerTick % 50 == 25) RunPeriodicCheck(host, s);

  // 12. Deferred browser layout.
  ServeBrowserRelayout(host);

  // 13. Lists and statistics.
  if (RedrawRequests & kRedrawTraceList) {
    RedrawRequests &= ~kRedrawTraceList;
    host.Do(W::RepaintTraceList);
  }
  if (RedrawRequests & kRedrawBrowserList) {
    RedrawRequests &= ~kRedrawBrowserList;
    host.Do(W::RepaintBrowserList);
  }
  if (RedrawRequests & kRedrawSegmentStats) {
    RedrawRequests &= ~kRedrawSegmentStats;
    host.Do(W::RecomputeSegmentStats);
  }

  // 14. The tracer advances one step a tick; the tracker is not stepped here.
  if (Yes(host, Q::DataLoaded) && host.Ask(Q::TraceMode) == 1) host.Do(W::StepTracing);
  return true;
}

void RunPeriodicCheck(TickHost& host, TickState& s) {
  // 1. Progressive refinement: a low-resolution CPU image is followed by a full one.
  if (!Yes(host, Q::GpuLampOn) && host.Ask(Q::RenderState) == 3 && !s.continuousRotation)
    host.Do(W::RequestFinalRender);

  // 2. Command link, unless a sequencer command is being carried out.
  if (!Yes(host, Q::SequencerBusy)) host.Do(W::PollCommandLink);

  // 3. Side files rewritten by other programs.
  const int64_t userTime = host.Ask(Q::UserFileTime);
  if (userTime >= 0 && userTime > host.Ask(Q::UserSeenTime)) {
    host.Do(W::ReloadUserPoints);
    host.Do(W::RedrawDrawingLayer);
  }
  const int64_t nodeTime = host.Ask(Q::NodeFileTime);
  if (nodeTime >= 0 && nodeTime > host.Ask(Q::NodeSeenTime)) {
    if (Yes(host, Q::MaskNodeDisplay)) host.Do(W::SwitchOnNodeLamps);
    host.Do(W::ReloadNodes);
    host.Do(W::RedrawDrawingLayer);
  }
  const int64_t maskTime = host.Ask(Q::MaskFileTime);
  if (maskTime >= 0 && maskTime > host.Ask(Q::MaskSeenTime)) {
    host.Do(W::ReloadSurfaceMask, maskTime);
    RedrawRequests |= kRedrawRender;
  }

  // 4. and 5. The browser's and the view records' own periodic work.
  host.Do(W::BrowserTick);
  host.Do(W::RecordsMemoTick);
}

}  // namespace volmira
