#pragma once
// What the data-set loader needs of the main dialog and of the panels around it.
//
// The loader (data_set_loader.h) runs without a window. The main dialog implements
// `LoadHost` (texts of the information panel, message boxes, the progress slider, the view,
// the ribbon, the clipboard notice) and hands in the panels through the small link
// interfaces below, each with the least behaviour the loader relies on; every default does
// nothing, so a test or a viewer without a panel still loads. Lamps that the loader switches
// are kept in the loader's `LampBoard`; the host is told which one changed and redraws it.

#include <array>
#include <cstdint>
#include <string>

#include "gpu/render_block.h"
#include "viewer/data/load_reporter.h"

struct VolumeDataSet;

// Every lamp the loading, side files, trimming and exports switch, by its owner.
enum class LoadLamp {
  // Main window (and ribbon twins).
  kDiff, kGray, kViewLink, kCenter, kTrim, kLasso, kNode, kTrace, kAbsoluteDepth,
  kBelowSurface,
  // Options panel.
  kDifEnable, kExportV, kEditUser, kEditNode, kOptBelowSurface, kTrimToSegSave, kTrimToSegAdd,
  kUserPoints, kImportedNodes, kNd0Show,
  // Data browser lamps 3007 and 3008 (shown or hidden).
  kBrowser3007, kBrowser3008,
  // Surface-mask panel lamps 7413, 7414, 7417, 7418 and its twin of the trim lamp.
  kMask7413, kMask7414, kMask7417, kMask7418, kMaskTrim,
  // Segment statistics panel.
  kSkelton,
  // Tracer display-mode lamps 5123, 5138, 5130; tracker lamp 6611 and "Remake".
  kTracer5123, kTracer5138, kTracer5130, kTracker6611, kTrackerRemake,
  kCount
};

struct LampState {
  bool on = false;
  bool enabled = true;
  std::string caption;
};

class LampBoard {
 public:
  LampState& operator[](LoadLamp lamp) { return lamps_[static_cast<size_t>(lamp)]; }
  const LampState& operator[](LoadLamp lamp) const { return lamps_[static_cast<size_t>(lamp)]; }

 private:
  std::array<LampState, static_cast<size_t>(LoadLamp::kCount)> lamps_{};
};

// Data browser (`CFiler`).
class BrowserLink {
 public:
  virtual ~BrowserLink() = default;
  virtual void ShowPreview(int /*row*/) {}
  virtual void RefreshList(const std::string& /*folder*/) {}
  // The row whose data path is this one: its thumbnail mark again.
  virtual void RefreshRow(const std::string& /*dataPath*/) {}
  // The row whose data path is this one becomes the selected row (none when it is not listed).
  virtual void SelectDataRow(const std::string& /*dataPath*/) {}
  // `CFilerKdz`: shows the message of the language and the name; false when cancelled.
  // For a ".kdz" name *lowCut gets the slider's per-mille value.
  virtual bool ConfirmConversion(const std::string& /*japanese*/, const std::string& /*english*/,
                                 const std::string& /*name*/, int* lowCut) {
    if (lowCut) *lowCut = 0;
    return true;
  }
};

// View records (`CRec`).
class RecordsLink {
 public:
  virtual ~RecordsLink() = default;
  virtual void ShowSlotThumbnail(int /*slot*/) {}
  virtual void AttachToData() {}
};

// Surface-mask panel (`CMask`).
class MaskLink {
 public:
  virtual ~MaskLink() = default;
  virtual void ClearPreview(int /*frame*/) {}
  virtual bool Visible() const { return false; }
  virtual void PrepareMaskVolume() {}
  virtual bool HasUnsavedMask() const { return false; }
  virtual bool SaveSkinMask() { return true; }
  virtual void ClearUnsavedMark() {}

  // The command link's "mask", "segment" and "seginfo" verbs: the panels shown or hidden,
  // the cloth fit (1 when a surface map was produced), the statistics of one segment (0..7)
  // or of all (-1).
  virtual void ShowMaskPanel(bool /*show*/) {}
  virtual int FitSkinMask(int /*retry*/) { return 0; }
  // Why the last fit produced no surface map, in the interface language.
  virtual std::string NoMaskText(bool /*japanese*/) const { return {}; }
  virtual void ShowSegInfoPanel(bool /*show*/) {}
  virtual void SetSegmentSelector(int /*selector*/) {}
  virtual void ComputeStats() {}
  virtual void ShowStats() {}
};

// Vessel tracer (`CTrc`) and region tracker (`CTrk`).
class TracingLink {
 public:
  virtual ~TracingLink() = default;
  virtual void ClearTraceList() {}
  virtual void LoadTraces(int /*backup*/) {}
  virtual void LoadTracks() {}
  // Another data set opens: the tracker's nodes and roots, the open one's, are let go before
  // anything of the next one is drawn.
  virtual void ForgetTracks() {}

  // --- Sequencer verbs ("tracing", "tracking"); sizes of -1 stay ---
  virtual void SetTracerDemo(bool /*on*/) {}
  virtual void SetTracerSave(bool /*on*/) {}
  virtual void SetTracerSizes(int /*fixedNode*/, int /*traceNode*/, int /*traceLine*/) {}
  // START: every trace again (all) or the selected one. True when the tracer reports the
  // end of the trace later (the host's FinishSeqCommand), so the command waits for it.
  virtual bool StartTracing(bool /*all*/) { return false; }
  virtual void AddTrace(int /*colorIndex*/) {}
  // A node for the selected trace; false when there is no trace to take it.
  virtual bool AddTracerNode(uint16_t /*x*/, uint16_t /*y*/, uint16_t /*z*/) { return false; }
  virtual void EndNodeInput() {}
  virtual void ConvertTracesToTrim(int /*trace*/) {}
  virtual void ClearTraceLayer() {}
  virtual void RedrawTraceOverlays() {}
  // The hide lamp of the tracer (0) or the tracker (1).
  virtual void SetHideLamp(int /*panel*/, bool /*on*/) {}
  virtual void SelectTrace(int /*index*/) {}
  virtual void DeleteTrace() {}
  virtual void StartTrackerDemo() {}
  virtual void SetTrackerSave(bool /*on*/) {}
  virtual void SetTrackerSizes(int /*node*/, int /*line*/) {}
  virtual void StartTracking() {}
  virtual void AddTrackerNode(uint16_t /*x*/, uint16_t /*y*/, uint16_t /*z*/) {}
  virtual void ConvertRegionToTrim() {}
  virtual void RedrawTrackOverlay() {}
  // The drawing layer's calls to the two panels' overlays, their "Hide" lamps and their
  // flags that show the other panel's overlay; the right click that deletes an input node
  // (client coordinates).
  virtual void DrawTraces() {}
  virtual void RedrawOverlay() {}
  virtual void PaintTrackNodes(int /*a*/, int /*b*/, int /*generation*/) {}
  virtual void DrawInputNodes() {}
  virtual bool TracerHidden() const { return false; }
  virtual bool TrackerHidden() const { return false; }
  virtual void ShowTracerHideLamp() {}
  virtual bool TracerShowsTrackNodes() const { return false; }
  virtual bool TrackerShowsTraces() const { return false; }
  virtual void DeleteNearestTraceNode(int /*x*/, int /*y*/) {}
  virtual void DeleteNearestTrackNode(int /*x*/, int /*y*/) {}
};

// Options and preferences panels (`COpt`, `CPrf`): the values the loader reads.
class OptionsLink {
 public:
  virtual ~OptionsLink() = default;
  virtual int Smooth() const { return 0; }
  virtual bool UseGpu() const { return false; }
  virtual bool SaveBarPos() const { return true; }
  virtual bool LaserLamp() const { return false; }
  // The count fields of the user-point list (0) and the imported-node list (1).
  virtual void ShowPointCount(int /*list*/, int /*count*/) {}
  // The "V" lamp's caption and colour scheme during the processed export.
  virtual void ShowExportProgress(const std::string& /*caption*/) {}

  // --- Command-link verbs: the options panel's controls by their settings keys ---
  // [Seg] Unit0..7, Saturation, WhLevel, Disp; Info, the lamp of the segment statistics panel
  // (the panel itself is the mask side's).
  virtual void SetSegmentUnit(int /*unit*/, bool /*on*/) {}
  virtual void SetSegmentSaturation(int /*value*/) {}
  virtual void SetSegmentWhiteLevel(int /*value*/) {}
  virtual void SetSegmentDisplay(bool /*on*/) {}
  virtual void SetSegmentInfoLamp(bool /*on*/) {}
  // [Option] ColorMap with its three lamps; ColorSat, also kept for the current map.
  virtual void SetColorMap(int /*index*/) {}
  virtual void SetColorSaturation(int /*value*/) {}
  virtual int DifMode() const { return 0; }
  virtual void SetDifMode(int /*mode*/) {}
  // [Option] MagBright (-2..2) with its five lamps.
  virtual int MagBright() const { return 0; }
  virtual void SetMagBright(int /*value*/) {}
  virtual void SetContrast(double /*value*/) {}
  // The gamma choice: the "log" lamp (true) or the "Gamma" lamp, and the gamma slider.
  virtual void SetGamma(bool /*log*/, double /*value*/) {}
  // The window-centre and window-width fields ("%d"); a width below 0 leaves its field.
  virtual void ShowWindowFields(int /*centre*/, int /*width*/) {}
  // [Option] DepEnable and the deep-boost gains and range.
  virtual void SetDepthBoost(bool /*on*/) {}
  virtual void SetDepthBoostGain(double /*first*/, double /*second*/) {}
  virtual void SetDepthBoostRange(double /*low*/, double /*high*/) {}
  // [Option] DifEnable, the difference-boost gains, the DifBand pair (kept per cut-off state
  // and DifMode) and the cut-off lamp (`COpt::UpdateCutoffControls`).
  virtual void SetDiffBoost(bool /*on*/) {}
  virtual void SetDiffBoostGain(double /*first*/, double /*second*/) {}
  virtual void SetDiffBand(int /*low*/, int /*high*/) {}
  virtual void SetDiffCutoff(bool /*on*/) {}
  // [Option] CapShow0..2: only `which` on (-1 none); CapRotation off and the format lamp
  // of [Option] CapFormat (0 JPEG, 1 BMP, 2 CSV; -1 none).
  virtual void SetCaptureShow(int /*which*/) {}
  virtual void SetCaptureFormat(int /*format*/) {}
};

// The GPU library's side of a load (engineer of gpu/ and viewer/render).
class GpuLink {
 public:
  virtual ~GpuLink() = default;
  virtual int DeviceCount() { return 0; }
  virtual void UploadVolume(VolumeDataSet& /*data*/, RENDER& /*render*/) {}
  virtual void UpdateMask(RENDER& /*render*/) {}
};

// The main dialog.
class LoadHost : public LoadReporter {
 public:
  void ShowMessage(const std::string& /*japanese*/, const std::string& /*english*/) override {}

  virtual bool LanguageJa() const { return false; }
  // The folder of the viewer's settings file (zvol settings lie in its zvol_ini folder).
  virtual std::string DataFolder() const { return "."; }
  virtual std::string ViewerId() const { return "00000000"; }

  // `CDlg::SetInfoText`: a key with text sets a line; a key beginning with "-" clears it.
  virtual void SetInfoText(const std::string& /*key*/, const std::string& /*text*/) {}
  // The voxel under the pointer and the value a tool picked belong to the data set that goes:
  // the location lines show neither until the pointer points again.
  virtual void ForgetPointedVoxel() {}
  // The "Debug" line (called on the user-interface thread only).
  virtual void ShowDebugLine(const std::string& /*text*/) {}
  virtual void LampChanged(LoadLamp /*lamp*/) {}
  // The main window's progress slider (control 1007).
  virtual void SetProgress(int /*percent*/) {}
  // The bar's colour as 0x00BBGGRR (red in the lowest byte).
  virtual void SetProgressColor(uint32_t /*rgb*/) {}

  // The view painted black; overlay layers, annotations and the view layer cleared.
  virtual void PaintViewBlack() {}
  virtual void ClearOverlays() {}
  virtual void ForgetViewLinkPartner() {}
  virtual void ArrangeRibbon() {}
  virtual void ShowOrientationCube(bool /*show*/) {}
  virtual bool FindTitledWindow(const std::string& /*title*/) { return false; }
  virtual void SetClipboardText(const std::string& /*text*/) {}

  // Render side (the renderers' own): depth reference, gains, redraws.
  virtual void SetDepthReference(int /*reference*/) {}
  virtual void BuildDepthGain() {}
  virtual void BuildDiffGain() {}
  virtual void RedrawView() {}
  // Colour mode of the view (the colour maps'); the loader switches 4/5 to 1.
  virtual int ColorMode() const { return colorMode_; }
  virtual void SetColorMode(int mode) { colorMode_ = mode; }
  // Difference-colour slices: the colour window of the mode recomputed (ColorLookup with
  // -999.999), then the colour of a grey level 0..255 and a difference in percent, and the
  // saturation form of a difference.
  virtual void PrepareColorLookup() {}
  virtual uint32_t ColorLookup(double /*grey*/, double /*difference*/) { return 0; }
  virtual double DiffToSaturation(double difference) { return difference; }
  // The view settings were read: copy them into the controls.
  virtual void ViewSettingsApplied() {}
  // The view settings are about to be written: copy the controls' values into them.
  virtual void ViewSettingsToSave() {}
  virtual void LoadAnnotations() {}
  // False when the annotation file could not be written (the failure was said).
  virtual bool SaveAnnotations() { return true; }
  virtual void CaptureThumbnail(const std::string& /*jpegPath*/) {}
  // Yes/No box; true for yes.
  virtual bool AskYesNo(const std::string& /*japanese*/, const std::string& /*english*/) {
    return false;
  }
  virtual void SleepMs(int /*ms*/) {}
  // Clears the STOP request (`StopRequested`) after a load or a stopped export.
  virtual void ClearStop() {}
  // At the end of a full open, while it still counts as loading: the input the user gave
  // during its steps that pump nothing (the clicks queued behind it) is taken now, so that a
  // close made during the load stops it, as one made while it pumped does, instead of
  // closing the viewer once it is done.
  virtual void TakeInputOfLoad() {}

  BrowserLink& browser() { return *browser_; }
  RecordsLink& records() { return *records_; }
  MaskLink& mask() { return *mask_; }
  TracingLink& tracing() { return *tracing_; }
  OptionsLink& options() { return *options_; }
  const OptionsLink& options() const { return *options_; }
  GpuLink& gpu() { return *gpu_; }
  void SetLinks(BrowserLink* b, RecordsLink* r, MaskLink* m, TracingLink* t, OptionsLink* o,
                GpuLink* g) {
    browser_ = b ? b : &defaultBrowser_;
    records_ = r ? r : &defaultRecords_;
    mask_ = m ? m : &defaultMask_;
    tracing_ = t ? t : &defaultTracing_;
    options_ = o ? o : &defaultOptions_;
    gpu_ = g ? g : &defaultGpu_;
  }

 private:
  int colorMode_ = 1;
  BrowserLink defaultBrowser_;
  RecordsLink defaultRecords_;
  MaskLink defaultMask_;
  TracingLink defaultTracing_;
  OptionsLink defaultOptions_;
  GpuLink defaultGpu_;
  BrowserLink* browser_ = &defaultBrowser_;
  RecordsLink* records_ = &defaultRecords_;
  MaskLink* mask_ = &defaultMask_;
  TracingLink* tracing_ = &defaultTracing_;
  OptionsLink* options_ = &defaultOptions_;
  GpuLink* gpu_ = &defaultGpu_;
};
