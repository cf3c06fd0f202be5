// The tracer's state behind its panel: the traces of the open data set, the current trace,
// the engine, the parameters and the lamps' states, and the operations the panel, the view
// clicks, the timer and the command link reach it by. Window-free: the panel (c_trc.h)
// shows it, the host (tracer_host.h) maps clicks and reads the open data set.
#pragma once

#include <string>
#include <vector>

#include "viewer/data/trace_file.h"
#include "viewer/tracing/trace_engine.h"
#include "viewer/tracing/trace_list.h"
#include "viewer/tracing/trace_trim.h"

struct VolumeDataSet;
struct TrimSteps;

namespace platform {
class Window;
}

namespace volmira {

class TracerHost {
 public:
  virtual ~TracerHost() = default;
  virtual VolumeDataSet& Volume() = 0;
  virtual TrimSteps& Trim() = 0;
  // The projection pixel under a client point; false outside the image.
  virtual bool ScreenToMipPixel(int x, int y, uint16_t* u, uint16_t* v) = 0;
  virtual bool Opening() { return false; }  // a data set is being opened
  virtual bool Busy() { return false; }     // the viewer is busy: list clicks and steps wait
  // The projection of a voxel in the view's client coordinates; false outside the view.
  virtual bool VoxelToScreen(int /*x*/, int /*y*/, int /*z*/, int* /*sx*/, int* /*sy*/) { return false; }
  // The traces changed: the overlays are drawn again.
  virtual void RedrawOverlays() {}
  // The drawing and pixel layers cleared; the tracker's nodes painted on them.
  virtual void ClearOverlays() {}
  virtual void PaintTrackerNodes() {}
  virtual void TrimChanged() {}  // the trim labels changed: lamps follow, render again
  virtual void ShowMessage(const std::string& /*japanese*/, const std::string& /*english*/) {}
  virtual bool AskYesNo(const std::string& /*text*/) { return false; }
  virtual bool AskOkCancel(const std::string& /*text*/) { return false; }
  // A sequencer command is running; the one waiting for a trace's end is told it is done.
  virtual bool SeqCommandRunning() { return false; }
  virtual void FinishSeqCommand() {}

  // Drawing: layer 1 (the drawing layer, a window) and layer 2 (pixels of the view's size).
  virtual platform::Window* DrawingLayer() { return nullptr; }
  virtual uint32_t* PixelLayer(int* /*width*/, int* /*height*/) { return nullptr; }
  virtual void ShowPixelLayer() {}
  // The colour of a voxel by depth (mode 1) or difference (mode 2), as a COLORREF.
  virtual uint32_t NodeColor(int /*mode*/, int /*x*/, int /*y*/, int /*z*/) { return 0; }
  virtual void Pause(int /*ms*/) {}
  virtual void OpenInEditor(const std::string& /*path*/) {}
  // The trace lamp's click (close this panel) or right release (switch to the tracker).
  virtual void TraceLamp(int /*event*/) {}
  // The preferences' tooltip mode: 2 the detailed texts, else the short ones.
  virtual int ToolTipMode() const { return 2; }
  // The value of a source voxel a pick examined (shown in the information panel).
  virtual void SetPickedValue(double /*value*/) {}
  // The node colouring the tracer shares with the tracker: 0 by trace, 1 depth, 2 difference.
  // The main dialog keeps the one mode and shows it on both panels.
  virtual int NodeColorMode() const { return nodeColorMode_; }
  virtual void SetNodeColorMode(int mode) { nodeColorMode_ = mode; }

 private:
  int nodeColorMode_ = 0;
};

// Drawn sizes in pixels: input-node discs, result points, result lines.
struct TraceDrawSizes {
  int fixedNodeSize = 5;
  int traceNodeSize = 4;
  int traceLineSize = 3;
};

class Tracer {
 public:
  explicit Tracer(TracerHost& host);

  std::vector<TraceRecord> traces;
  int current = -1;  // slot of the current trace, -1 none
  TraceList list;    // the rows shown, kept in step with the traces by Changed()
  int batchState = 0;  // 0 none, 1 a row being traced, 2 the next row on the next tick
  TracerParams params;
  std::vector<Direction> directions;
  TraceTrimOptions trim;
  TraceDrawSizes draw;
  int newTraceColor = 0;
  bool saveLamp = false;   // the traces changed since they were saved
  bool unsavedColours = false;  // a colour changed since the trace file was written
  bool inputLamp = true;   // input nodes being edited
  bool startLamp = false;  // START possible
  bool checkLamp = false;  // the open data set's value file exists
  bool hideLamp = false;

  void BuildSearchDirections();
  TraceRecord* Current() { return current >= 0 && current < int(traces.size()) ? &traces[current] : nullptr; }

  // The traces or the selection changed: the list rows follow and the overlays are redrawn.
  void Changed();
  void RefreshList();
  TracerHost& host() { return host_; }

  // --- Traces (the list) ---
  bool AddTrace();
  void DeleteCurrentTrace();
  void ClearTraceList();

  // --- Nodes ---
  void OnViewClick(int x, int y, bool altHeld);
  // The brightest source voxel within AutoReplacer pixels of the click; false when any
  // point of the window cannot be picked.
  bool PickBrightest(int x, int y, NodePoint& out);
  void AddInputNode(int x, int y, int z);
  void InsertInputNode(const NodePoint& p);
  // Removes the current trace's input node whose projection lies nearest the client point.
  void DeleteNearestInputNode(int x, int y);

  // --- Engine ---
  void StartTracing();
  // Every trace again, row by row on the timer; false with no rows.
  bool StartAll();
  void StopTracing();
  // One timer tick; true when a trace was finished by it.
  bool StepTracing();
  const TraceEngine& engine() const { return engine_; }

  // --- Files and trimming ---
  void SaveTraces(bool backup);
  void LoadTraces(bool backup);
  // Before the traces are replaced: offers to save unsaved results.
  void ConfirmSaveTraces(const std::string& action);
  bool ConvertTracesToTrim(int slot);
  bool SaveTraceValues();
  // Check lit while the open data set's value file exists.
  void ShowCheckLamp();

 private:
  TraceVolume View();
  void AdvanceBatch();
  void TraceDone();
  int batchRow_ = -1;
  bool Pick(int x, int y, NodePoint& out);
  TracerHost& host_;
  TraceEngine engine_;
};

}  // namespace volmira
