// viewer/main: the viewer program volmira: its start-up (CApp), its main window (CDlg) with
// the 10 ms timer loop, the main panel's controls, keys, dropped files, the information panel
// and the overlay layers.
//
// The behaviour lives in plain pieces that tests call without a window: start-up decisions
// (startup.h), the [config] values (config.h), the tick order (timer_loop.h), the key table
// and drops (keys_drops.h), the information blocks (info_panel.h), the panel geometry
// (panel_layout.h), the overlay logic (overlay_logic.h) and the pictures (pictures.h). CDlg
// puts them on the window: it is the host of the timer loop and of the data-set loader, and
// its window handlers are thin.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/pixel_stretch.h"
#include "platform/tooltip.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/render/color_maps.h"
#include "viewer/render/gpu_renderer.h"
#include "viewer/render/mip_projection.h"
#include "viewer/render/render_driver.h"
#include "viewer/render/tone_map.h"
#include "viewer/render/view_state.h"
#include "viewer/render/view_transform.h"
#include "viewer/main/c_layer.h"
#include "viewer/main/c_ribbon.h"
#include "viewer/main/config.h"
#include "viewer/main/dlg_link_host.h"
#include "viewer/link/command_link.h"
#include "viewer/link/view_link.h"
#include "viewer/main/c_lnk_opt.h"
#include "viewer/main/dlg_browser_host.h"
#include "viewer/main/dlg_mask_host.h"
#include "viewer/main/dlg_tracer_host.h"
#include "viewer/main/dlg_tracing_link.h"
#include "viewer/main/dlg_tracker_host.h"
#include "viewer/main/dlg_interaction_host.h"
#include "viewer/main/info_panel.h"
#include "viewer/main/overlay_logic.h"
#include "viewer/main/pictures.h"
#include "viewer/main/preferences.h"
#include "viewer/main/timer_loop.h"
#include "viewer/main/dlg_records_host.h"
#include "viewer/settings/capture_series.h"
#include "viewer/settings/records_link.h"
#include "viewer/main/viewer_state.h"
#include "viewer/mask/mask_panels.h"
#include "viewer/main/dlg_settings_host.h"
#include "viewer/settings/settings_panels.h"

namespace volmira {

// The template of the main dialog: every control with its place at 96 pixels per inch.
platform::DialogTemplate MainDialogTemplate();

class CDlg;

// The main dialog as the GPU side's host. A member of its own, not a base of CDlg: its clock
// answers in 32 bits where the render driver's answers in 64.
class DlgGpuHost : public GpuViewerHost {
 public:
  explicit DlgGpuHost(CDlg& dlg) : dlg_(dlg) {}
  bool LanguageJa() const override;
  bool GpuInUse() const override;
  void SetInfoText(const std::string& key, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void SwitchToCpu() override;
  void DisplayPreviousFrame() override;
  void PresentDisplayedFrame() override;
  void ShowDebugLine(const std::string& text) override;

 private:
  CDlg& dlg_;
};

// The preferences' GPU choice as the loader reads it; the options panel's other answers keep
// their defaults until the panel exists.
class DlgOptionsLink : public ProfileOptionsLink {
 public:
  DlgOptionsLink(const bool& useGpu, int& difMode) : useGpu_(useGpu), difMode_(difMode) {}
  bool UseGpu() const override { return useGpu_; }
  // The main dialog's difference mode, the one every panel reads.
  int DifMode() const override { return difMode_; }
  void SetDifMode(int mode) override { difMode_ = mode == 1 ? 1 : 0; }
  // The data set's smoothing (its view settings), until the options panel holds it.
  int Smooth() const override { return smooth; }
  bool SaveBarPos() const override { return saveBarPos; }
  int smooth = 0;
  bool saveBarPos = true;

 private:
  const bool& useGpu_;
  int& difMode_;
};

class CDlg : public platform::Dialog, public LoadHost, public TickHost, public RenderDriverHost {
  friend class DlgInteraction;
  friend class DlgTrimPass;
  friend class DlgTracerHost;
  friend class DlgTracingLink;
  friend class DlgTrackerHost;
  friend class DlgEmphasisHost;

 public:
  // The GPU library is looked for in `gpuLibraryFolder` (the program's own folder).
  explicit CDlg(const std::string& gpuLibraryFolder = ExecutableFolder());
  ~CDlg() override;

  // --- Behaviour, callable without user input ---
  // The closing work (once per process): saves the [config] keys and clears AbnormalEnd.
  // False when it had already run.
  bool CloseOnce();
  // A key pressed in the main window; true when it was a shortcut (and swallowed).
  bool HandleKeyDown(unsigned virtualKey);
  // Files dropped on the window.
  void DropFiles(const std::vector<std::string>& paths);
  // Opens the data path (the full open).
  void OpenDataPath(const std::string& path);
  // Every way another data set takes the open one's place (the browser, a drop, the file
  // chooser, a plug-in's "load data", the sequencer's "read data"): what the user made on
  // the open one (tracing results, view settings, points, annotations, labels) is saved
  // first, then the path opens. False when that save could not write a file (said), or when
  // the path is no data file (refused as AcceptDataPath does, the open data set kept).
  bool ReplaceDataSet(const std::string& path);
  // True for a data file or a folder; anything else is refused (said when it is there).
  bool AcceptDataPath(const std::string& path);
  // Lamp 1006's Shift+click or right release: a data file chosen in the file dialog opens.
  void ChooseDataFile();
  // Lamp 1006's click and the F key: the browser lamp toggles and the data browser follows.
  void ToggleBrowserLamp();
  // A main-panel control's event (WidgetNotifyMessage); the control by its id.
  void OnControlEvent(int id, int event);
  // Lays out the panel's controls and the view for the current client size and DpiStep.
  void LayoutPanel();
  void FoldPanel();
  void LayoutViewWindow();
  // The viewing direction d (0 axial, 1 sagittal, 2 coronal); the pivot to the volume centre;
  // a rotation step one way (0) or the other (1).
  void SelectViewDirection(int d);
  void CenterPivot();
  // Lamp 1044 on exactly when the pivot is the volume's centre; redrawn only on a change.
  void SyncCenterLed();
  // After the view's pivot was moved by a command or a linked viewer: the data set's copy, the
  // centre lamp and the information layer's pivot line follow it.
  void PivotMoved();
  // Clears the overlay layers: mode 0 the drawing and pixel layers, mode 2 the pixel layer.
  void RedrawOverlayLayers(int mode);
  void ShowDirectionLamps(const DirectionLamps& schemes);
  void RotateStep(int reverse);
  // The "-" lamp's drag (dx, dy): snap to the work area, or minimise / restore.
  void SnapWindow(int dx, int dy);
  // Starts a second viewer beside this one (lamp "L", right release).
  void StartLinkedViewer();
  // The turn number's event: starts, keeps or stops the continuous rotation.
  void TurnNumberEvent();
  // Lamp 1055's right release: starts, pauses or resumes the slice sweep.
  void SweepControl();

  // --- LoadHost ---
  void ShowMessage(const std::string& japanese, const std::string& english) override;
  bool LanguageJa() const override { return volmira::LanguageJa != 0; }
  std::string DataFolder() const override { return volmira::DataFolder; }
  std::string ViewerId() const override { return viewerId; }
  void SetInfoText(const std::string& key, const std::string& text) override;
  void ShowDebugLine(const std::string& text) override;
  void LampChanged(LoadLamp lamp) override;
  void SetProgress(int percent) override;
  void SetProgressColor(uint32_t rgb) override;
  void PaintViewBlack() override;
  void ClearOverlays() override;
  void ArrangeRibbon() override;
  void RedrawView() override;
  void SetDepthReference(int reference) override;
  // The emphasis tables from the data set's boost settings, sent to the device on the GPU path
  // (dlg_emphasis.cpp).
  void BuildDepthGain() override;
  void BuildDiffGain() override;
  // The rotation capture series (dlg_capture.cpp): started with a step in degrees, one frame
  // a tick into capture/<stamp>/001.jpg ...
  void StartRotationCapture(double stepDegrees);
  void CaptureRotationFrame();
  // `CDlg::CaptureThreePlanes`: one slice plane at actual size; the path written, or empty.
  std::string CaptureThreePlanes(const std::string& basePath, int plane, int format);
  // The options panel's capture button shows the series' caption and scheme.
  void ShowCaptureButton();
  CaptureSeries captureSeries;
  // The view records: the slots of the open data set (the loader attaches them).
  DlgRecordsHost recordsHost{*this};
  ViewRecordsLink viewRecords{recordsHost};
  // The records window (dlg_records_host.cpp), shown by the browser's Rec lamp.
  DlgRecordsPanelHost recordsPanelHost{*this};
  std::unique_ptr<CRec> recordsPanel;
  void CreateRecordsPanel();
  void ShowRecordsPanelByLamp();
  void SaveRecordsPanel();
  void ShowRecordsPanel(bool show);
  int ColorMode() const override { return config.colorMode; }
  void SetColorMode(int mode) override { SetDisplayMode(ClampColorMode(mode)); }
  bool AskYesNo(const std::string& japanese, const std::string& english) override;
  void PrepareColorLookup() override;
  uint32_t ColorLookup(double grey, double difference) override;
  double DiffToSaturation(double difference) override;
  // The view settings' thumbnail: the view with every overlay (`CDlg::CaptureView` with 1).
  void CaptureThumbnail(const std::string& jpegPath) override { CaptureView(jpegPath, true); }
  void Pump() override;
  // The command link's part of LoadHost (dlg_link_host.cpp).
  bool FindTitledWindow(const std::string& title) override;
  void SetClipboardText(const std::string& text) override;
  void LoadAnnotations() override;
  bool SaveAnnotations() override;
  void ShowOrientationCube(bool show) override;
  void ForgetPointedVoxel() override;
  bool StopRequested() override { return volmira::StopRequested != 0; }
  void ClearStop() override { volmira::StopRequested = 0; }
  void TakeInputOfLoad() override;

  // --- The data set's view settings and the display modes (view_settings_apply.cpp,
  // display_mode.cpp) ---
  void ViewSettingsApplied() override;
  void ViewSettingsToSave() override;
  void PlaceOverlaysAfterViewSettings();
  // `CDlg::SetDisplayMode`: the mode's lamps, captions, slider range and its own saved pair.
  void SetDisplayMode(int mode);
  // The "Diff" lamp's right release: difference (4) and saturation (5) change places.
  void SwitchDifferenceMode();
  // The tone settings the next tone mapping uses.
  ToneSettings CurrentToneSettings() const;
  // [Option] DifMode: 1 shows the saturation form of the difference colours. Every panel
  // reads this one (through the options link); it is written back at the close.
  int difMode = 1;
  ViewerPreferences prefs;
  // The preferences panel's timing labels (time, GPU, CPU): text and colour, kept for the
  // panel that shows them.
  struct TimingLabel {
    std::string text;
    uint32_t color = 0xFFFF;
  };
  std::array<TimingLabel, 3> timingLabels{TimingLabel{"--- ms"}, TimingLabel{}, TimingLabel{}};

  // --- RenderDriverHost ---
  int64_t NowMs() override;
  bool GpuPath() const override { return gpuInUse; }
  bool DataOpen() const override { return loader.data.voxelCount > 0; }
  bool ContinuousRotation() const override { return tick.continuousRotation != 0; }
  double ProgressiveThresholdMs() const override { return prefs.loResoTimeMs; }
  void PrepareRender() override;
  void ProjectOnCpu() override;
  void ToneMapAndShow() override;
  void RenderOnGpu() override;
  void SetBusyBit(int bit, bool on) override;
  void ShowInfoTextsNow() override { layers[0].PresentNow(); }
  void PresentViewNow() override;
  void ShowTimingLabel(int label, const std::string& text, uint32_t color) override;
  void ClearTrimPassPending() override { loader.render.runTrimPass = 0; }
  bool TrimPassPending() const override { return loader.trim.passPending; }
  // `CDlg::CaptureView`: the view as a "jpg", "bmp" or "csv" file by the path's extension;
  // with includeAll every overlay. False when nothing was written.
  bool CaptureView(const std::string& path, bool includeAll);
  // `CDlg::ToneMapMip` and `CDlg::BlitMipToView`.
  void ToneMapMip();
  void BlitMipToView();
  // The tone mapping's job as the settings stand; the blit's bars drawn into `dc` (the view's)
  // and its stretch made ready.
  ToneJob ToneJobNow();
  platform::PixelStretch PrepareBlit(platform::DeviceContext& dc);
  // The CPU's low-resolution image fills the middle half of the projection: an image rendered
  // at stride 2 is shown enlarged for as long as it is on screen; a full-scale one, also one
  // of the spin, is not.
  bool ShowsHalfScaleImage() const;

  // --- TickHost ---
  void Do(TickWork work, int64_t a, int64_t b) override;
  int64_t Ask(TickQuestion question) override;

  // State the other panels and the tests read.
  std::string viewerId;
  int numericViewerId = 0;
  ConfigValues config;
  std::string& dataPath() { return loader.data.dataPath; }
  DataSetLoader loader;
  TickState tick;
  ViewTransform view;
  ColorMapper colors;
  DepthReference depthReference;
  RenderDriver driver{*this, loader.data.renderState};
  // The GPU choice: [Prf] UseGpu (default 1), off when the GPU library reports no device.
  bool gpuInUse = false;
  DlgGpuHost gpuHost{*this};
  GpuRenderer gpu{gpuHost};
  DlgBrowser browser{*this};  // the data browser panel and its host
  int linkSide = 0;
  // The second window of a linked pair ("link_pos_l" / "link_pos_r") keeps its floating panels
  // hidden: its partner shows them.
  bool ShowsFloatingPanels() const { return linkSide == 0; }
  void PlaceBesidePartner();
  void ShowPanelsAgainAboveBrowser();
  int baseRotation = 0;
  // A rotation step on the CPU path showed a quick image: the full one follows when Ctrl (or
  // the right button) is released.
  bool pendingFinalRender = false;  // [Option] RotBase: quarter turns of the view presets, 0 to 3
  int fullView = 0;
  int panelFoldLevel = 0;
  std::array<CLayer, 4> layers;
  // The mouse over the view, point marks, annotations and the floating overlays.
  DlgInteraction interaction{*this};
  InfoSources InfoSourcesNow() const;
  // The texts of the lines each information block drew last, by key.
  std::map<std::string, std::vector<std::string>> infoTexts;
  // The view control 1010, where the projection is shown.
  platform::Window* View() { return GetDlgItem(1010); }
  CLed* Lamp(int id);
  CRibbon* Ribbon() { return ribbon_.get(); }
  CNum& TurnNumber() { return turn_; }
  CNum& ZoomNumber() { return zoom_; }
  CNum& BrightNumber() { return bright_; }
  CBar2& ColorWindow() { return colorWindow_; }
  bool LampOn(int id) { CLed* l = Lamp(id); return l && l->state; }
  void SetLedState(int id, bool on);

  // The command link: the clipboard poll, the commands and the sequencer's end report.
  DlgLinkHost linkHost{*this};
  CommandLink commandLink{linkHost};
  void FinishSeqCommand() { commandLink.FinishSeqCommand(); }
  // The view link with a second viewer (lamp 1073) and its options strip.
  ViewLink viewLink;
  std::unique_ptr<CLnkOpt> linkOptions;
  void CreateLinkOptions();
  void ToggleViewLink();
  // `whileRendering`: the record written while the render's projection runs, done by its end
  // (ProjectOnCpu, RenderOnGpu).
  void PublishViewLink(bool whileRendering = false);
  void ReceiveViewLink();
  // Shows or hides the strip beside the view; the width it takes at the right.
  int ArrangeLinkOptions();
  void ForgetViewLinkPartner() override { viewLink.Forget(); }
  // The mask maker and the segment panel (dlg_mask_host.cpp).
  DlgMaskHost maskHost{*this};
  std::unique_ptr<MaskPanels> maskPanels;
  DlgViewPanels viewPanels{*this};
  void InstallMaskPanels();
  void CreateMaskPanels();
  void SaveMaskPanels();
  bool ForwardMaskLamp(LoadLamp lamp);
  void MaskLampEvent(int event);
  void RecomputeSegmentStats();
  bool MaskNodeDisplay() const;
  // The tracer panel (dlg_tracer_host.cpp).
  DlgTracerHost tracerHost{*this};
  std::unique_ptr<CTrc> tracerPanel;
  DlgTracingLink tracingLink{*this};
  void InstallTracer();
  void CreateTracerPanel();
  void TraceLampEvent(int event);
  // The region tracker panel (dlg_tracker_host.cpp).
  DlgTrackerHost trackerHost{*this};
  std::unique_ptr<CTrk> trackerPanel;
  void InstallTracker();
  void CreateTrackerPanel();
  void CloseTracker();
  void ConfirmSaveTracing(const std::string& action);
  void SaveTracerPanel();
  // The options and preferences panels (dlg_settings_host.cpp).
  DlgOptionsHost optionsHost{*this};
  DlgPreferencesHost preferencesHost{*this};
  DlgEmphasisHost emphasisHost{*this};
  DlgNodeSegmentHost nodeSegmentHost{*this};
  DlgCaptureHost captureHost{*this};
  std::unique_ptr<SettingsPanels> settingsPanels;
  void InstallSettingsPanels();
  void CreateSettingsPanels();
  void SaveSettingsPanels();
  void SettingsLampEvent(int id, int event);
  // The options panel's values into the renderer's copies.
  void TakeOptionValues();
  // The preferences' developer switches (all off until the panel exists).
  DeveloperSwitches DeveloperSwitchesNow() const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnTimer(uint32_t id) override;
  void OnClose() override;
  void OnCancel() override;
  void OnOK() override {}  // Enter is ignored
  void OnDropFiles(const std::vector<std::string>& paths, platform::Point point) override;
  bool PreTranslateMessage(platform::Message& message) override;
  void OnSize(unsigned type, int width, int height) override;
  void OnPaint() override;
  void OnMove(int x, int y) override;
  void OnSysCommand(unsigned command) override;
  bool OnHelpInfo() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;
  // The ten mouse handlers (dlg_interaction_host.cpp).
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  void OnMButtonDown(unsigned flags, platform::Point point) override;
  void OnMButtonUp(unsigned flags, platform::Point point) override;
  void OnMButtonDblClk(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;

 private:
  friend class DlgLinkHost;
  friend class DlgOptionsHost;
  friend class DlgPreferencesHost;
  friend class DlgBrowser;
  void SetCaptions();
  void SetToolTips();
  // A mouse move before dispatch: handed to the tooltip when it is over a tipped control.
  void RelayToolTip(const platform::Message& message);
  void ReadStartConfig();
  void DrawLogo();
  void ShowImage();
  void SetIcons();
  int ControlId(platform::WParam control) const;

  std::vector<std::unique_ptr<CLed>> lamps_;
  std::vector<int> lampIds_;
  CBar progress_;
  CBar2 slab_, colorWindow_;
  CNum turn_, bright_, zoom_;
  std::array<CSta, 9> labels_;
  platform::Rect logoRect_{};
  Picture logo_;
  bool closed_ = false;
  platform::Rect savedWindowRect_{};
  MipWorkspace workspace_;
  std::unique_ptr<CRibbon> ribbon_;
  DlgOptionsLink optionsLink_{gpuInUse, difMode};
  platform::ToolTip toolTip_;
  bool toolTipCreated_ = false;
  int lastBlitF_ = -1, lastBlitE_ = -1;
  bool halfScaleImage_ = false;  // the CPU image on screen was rendered at stride 2
  int lastTurnIndex_ = -1;
  int64_t lastInvertToggleMs_ = -1000;
  int sweepRemembered_ = 1;
  DepthRange Range() const;
  void ShowDriverNote();
  // The information blocks' lines as drawn last, by key, so that a block drawn over in part
  // by another can be given back.
  std::map<std::string, std::vector<InfoLine>> lastInfoLines_;
  void DrawInfoLines(const std::vector<InfoLine>& lines);
  void ShowDisplayMode(const DisplayModeLamps& lamps);
  // A data set is being opened: its buffers are not to be read.
  bool Loading() const { return (AllBusyBits() & kBusyLoading) != 0; }
  // The process-wide BusyBits with the loader's own (the same bit values).
  uint32_t AllBusyBits() const { return BusyBits | loader.busyBits; }
};

}  // namespace volmira
