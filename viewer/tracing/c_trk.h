// CTrk: the region tracker panel. Its controls hold the growth parameters (with three stored
// presets and the built-in "Default"), the display settings and the buttons that start, step,
// stop, clear, save and convert a run; three groups of labels show the run's counters. The
// growth itself is `RegionGrower` (region_growth.h), the volumes `TrackVolumes`
// (track_work_volume.h), the files track_file.h; this panel ties them to the view through
// `TrackerHost`: clicks become roots, nodes are drawn on the overlay layers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "viewer/tracing/region_growth.h"
#include "viewer/tracing/tracker_host.h"
#include "viewer/tracing/tracker_settings.h"
#include "viewer/tracing/tracing_panel.h"

namespace volmira {

class CTrk : public platform::Dialog, public TracingPanel, private GrowthHost {
 public:
  CTrk(TrackerHost& host, platform::Window* owner);

  TrackVolumes volumes;
  TrackerValues values;  // the controls' values; the growth reads values.growth
  RegionGrower grower{volumes, values.growth, *this};
  int preset = 0;          // current preset, -1 none
  std::string lastPreset;  // the line last applied or saved
  bool saveMode = false;   // preset save mode
  bool unsaved = false;    // the Save button: results not saved
  bool running = false;
  bool endAsked = false;  // EndRun during the current run

  void ShowPanel(bool show);
  // TracingPanel
  void Show(bool show) override { ShowPanel(show); }
  bool IsShown() const override { return IsCreated() && IsWindowVisible(); }
  platform::Rect Place() const override { return GetWindowRect(); }
  void MoveTo(int x, int y) override;
  void ConfirmSave() override { ConfirmSaveTracks(""); }
  void Reload() override;
  void SetCaptions();
  void SaveSettings();
  // A control's event (514 left up, 517 right up); also the command link's way in.
  void OnWidgetNotify(int id, int event);

  // --- Roots ---
  void OnViewClick(int x, int y);
  void AddInputNode(uint16_t x, uint16_t y, uint16_t z);
  void DeleteNearestInputNode(int x, int y);

  // --- Runs, files, trimming ---
  void PrepareWorkVolume();
  void StartTracking() { OnWidgetNotify(kStart, 514); }
  // Ends a run from outside the panel (the viewer closing meanwhile): a pause lets go and the
  // run stops after the edge it grows, as after STOP.
  void EndRun();
  void SaveTracks();
  void LoadTracks();
  // The nodes and roots of the data set being left, dropped as another one opens: nothing of
  // them is drawn over the next one, nor saved under its name.
  void ForgetTracks();
  void ConfirmSaveTracks(const std::string& action);
  void ConvertRegionToTrim();

  // --- Drawing ---
  // Nodes first..last-1 (last 0: all) in their own colours (colour -1) or one COLORREF.
  void PaintTrackNodes(int first, int last, int64_t color);
  void DrawInputNodes();
  void RedrawOverlay();
  bool Hidden() const { return hide_.state != 0; }
  void SetHide(bool on);
  // The lamps alone, as the command link sets them (it redraws or clears by itself).
  void SetHideLamp(bool on);
  void SetSaveLamp(bool on);
  bool ShowsTraces() const { return handTrace_.state != 0; }
  // The node colouring the host keeps for tracer and tracker, shown on the three lamps.
  void ShowColorMode(int mode);
  void SetSizes(int node, int line);

  // --- Presets and the view-settings lines ---
  void ApplyPreset(int index);
  void SavePreset(int index);
  std::vector<std::string> FormatSettingsLines();
  // "TrkDisp" or "TrkProc" tokens; false when the line was not taken.
  bool ApplySettingsLine(const std::vector<std::string>& tokens);

  // Control ids the host and the tests name.
  static constexpr int kRemake = 6203, kInit = 6301, kClear = 6302, kStep = 6303, kStart = 6304,
                       kSave = 6305, kTrimming = 6306, kHide = 6602, kHandTrace = 6604;
  CLed* Lamp(int id);
  const std::string& RootText() const { return root_.caption; }
  // A counter or edge-attribute label's text ("" for no such label).
  std::string LabelText(int id) { return Label(id) ? Label(id)->caption : std::string(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  void OnRButtonDblClk(unsigned, platform::Point) override { Close(); }
  void OnPaint() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  // GrowthHost
  void Pump() override;
  bool StopRequested() override { return host_.StopRequested(); }
  void ClearStop() override { host_.SetStop(false); }
  void WaitForStep() override;
  void DrawNode(const PointRecord& node) override;
  void RepaintNodes(int first, int end, uint32_t colorRef) override { PaintTrackNodes(first, end, colorRef); }
  void SleepMs(int ms) override { host_.SleepMs(ms); }
  void ShowCounters(const TrackCounters& counters) override;
  void ShowRootProgress(int root, int count) override;

  void Close();
  void RunTracking();
  void TakeControls();  // controls -> values
  void ShowValues();    // values -> controls
  void AfterGrowthChange();
  void RefreshAfterRoots();
  void ShowStartCaption(bool stepToggled = false);
  void ShowPresetLamps();
  void SetEnabled(CLed& lamp, bool on);
  bool PaintDisc(const PointRecord& node, uint32_t pixel);
  uint32_t NodePixel(const PointRecord& node);

  TrackerHost& host_;
  PanelDrag drag_;
  std::string resultsPath_;  // the data path the nodes belong to
  int drawnNodes_ = 0;
  uint64_t countersShownMs_ = 0;
  std::array<CLed, 3> methods_, colorModes_;
  std::array<CLed, 4> presets_;
  CLed remake_, mergeOverGap_, postSelector_, ignoreDistance_, presetSave_, colorByEdge_, showRejected_,
      eraseRejected_, hide_, handTrace_, init_, clear_, step_, start_, save_, trimming_;
  CBar globalMin_, localDiff_, maxGeneration_, gapWidth_, minLength_;
  CBar2 ratioAve_, ratioTip_;
  CNum nodeSize_, lineSize_;
  CSta root_;
  // Counters and edge attributes: labels by id.
  std::vector<std::pair<int, std::unique_ptr<CSta>>> labels_;
  CSta* Label(int id);
};

}  // namespace volmira
