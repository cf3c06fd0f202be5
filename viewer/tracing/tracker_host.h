// What the tracker panel (CTrk, c_trk.h) needs of the main window: the open data set and its
// trim steps, the view's mapping between client points, projection pixels and voxels, the
// two overlay layers it draws on, messages, the stop flag and the message pump.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/data/load_reporter.h"
#include "viewer/data/point_files.h"

struct VolumeDataSet;
struct TrimSteps;

namespace platform {
class Window;
}

namespace volmira {

class TrackerHost {
 public:
  virtual ~TrackerHost() = default;
  virtual VolumeDataSet& Volume() = 0;
  virtual TrimSteps& Trim() = 0;
  // Messages, the pump (its own 20 ms rhythm) and the stop flag.
  virtual LoadReporter& Reporter() = 0;
  virtual bool StopRequested() = 0;
  virtual void SetStop(bool on) = 0;
  virtual void SleepMs(int ms) = 0;
  virtual int Workers() const { return 1; }
  virtual bool Opening() { return false; }      // a data set is being opened
  virtual bool SeqCommandRunning() { return false; }
  virtual bool AskYesNo(const std::string& japanese, const std::string& english) = 0;
  // A tracker run in progress (the busy bit the timer waits on).
  virtual void SetRunning(bool /*on*/) {}

  // The projection pixel under a client point; false outside the image.
  virtual bool ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) = 0;
  // A voxel's client point; false when it is not on the view.
  virtual bool VoxelToScreen(int x, int y, int z, int* sx, int* sy) = 0;
  // A voxel's projection pixel (truncated), for the root nearest a click; false off the image.
  virtual bool VoxelToMipPixel(int x, int y, int z, int* u, int* v) = 0;
  virtual int ViewWidth() = 0;
  virtual int ViewHeight() = 0;
  // The tracer's picking radius (AutoReplacer).
  virtual int PickRadius() { return 0; }

  // Overlay layer 2's pixels (ViewWidth x ViewHeight, 0x00RRGGBB, 0 empty), shown by
  // ShowPixelLayer; layer 1 as a window to draw the roots on.
  virtual uint32_t* PixelLayer() = 0;
  virtual void ShowPixelLayer() = 0;
  virtual platform::Window* DrawingLayer() = 0;
  // Clears the layers (mode 0 both, 2 the pixel layer).
  virtual void RedrawOverlayLayers(int mode) = 0;
  // The tracer's traces, for the Hand trace lamp.
  virtual void DrawTraces() {}
  // A node's colour in colour mode 1 (depth) or 2 (difference), 0x00RRGGBB.
  virtual uint32_t ModeColor(int /*mode*/, const PointRecord& /*node*/) { return 0xFFFFFF; }
  // The trim labels changed: the trim lamp and its twin follow and the view renders again.
  virtual void TrimChanged() {}
  // The Hand trace lamp's right release (switch to the tracer) and the panel's close.
  virtual void SwitchToTracer() {}
  virtual void PanelClosed() {}
  // The tracker is the active tool with the trace lamp lit; a "TrkDisp" line's first value
  // makes it active (shown, its tracks loaded) or, when it was, no tool.
  virtual bool TrackerActive() { return false; }
  virtual void ActivateFromSettings(bool /*on*/) {}
  // The value of a source voxel a click's lookup examined (shown in the information panel).
  virtual void SetPickedValue(double /*value*/) {}
  // The node colouring shared with the tracer (0 edge colour, 1 depth, 2 difference).
  virtual int NodeColorMode() const { return nodeColorMode_; }
  virtual void SetNodeColorMode(int mode) { nodeColorMode_ = mode; }

 private:
  int nodeColorMode_ = 0;
};

}  // namespace volmira
