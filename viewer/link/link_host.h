// What the command link needs of the main dialog. The link (command_link.h) holds no window:
// the main dialog implements this interface, as it serves the loader through LoadHost, and
// the panels' parts of the verbs go through the panel links of viewer/data/load_host.h.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/data/load_host.h"
#include "viewer/render/view_transform.h"
#include "viewer/settings/plugin_launch.h"

struct VolumeDataSet;

namespace volmira {

// The clock the link's waits are measured on; tests put in their own.
class LinkClock {
 public:
  virtual ~LinkClock() = default;
  // Milliseconds of a monotonic clock, in 32 bits as the records' throttles compare them.
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(int ms) = 0;
};

// Main-window lamps the verbs read and switch, by their control id.
enum LinkLamp : int {
  kLampAxial = 1040,  // the three direction lamps 1040 + d
  kLampTrim = 1043,
  kLampCenter = 1044,
  kLampMask = 1048,
  kLampGray = 1053,
  kLampDepth = 1051,
  kLampDiff = 1052,
  kLampSkin = 1054,
  kLampTop = 1055,
  kLampNode = 1070,
  kLampTrace = 1071,
  kLampAnnotation = 1072,
  kLampLink = 1073,
};

// Bits of the main timer's request set (RedrawRequests) that the verbs raise or drop.
enum LinkRedraw : uint32_t {
  kLinkRender = 1u << 0,
  kLinkToneMap = 1u << 1,
  kLinkSegmentStats = 1u << 6,
};

class LinkHost : public LinkClock {
 public:
  virtual void RequestRedraw(uint32_t bits) = 0;
  virtual void CancelRedraw(uint32_t bits) = 0;
  // Identity, folders, messages.
  virtual std::string ViewerId() const = 0;
  virtual bool LanguageJa() const = 0;
  virtual std::string ProgramFolder() const = 0;
  virtual std::string DataFolder() const = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // One pending window message (the end report and each step of a turn or a move).
  virtual void PumpOneMessage() = 0;

  // The data set and its files.
  virtual VolumeDataSet& Data() = 0;
  // What the user made on the open data set is saved, then the path becomes the current data
  // path and the data set opens through the full open. False when that save could not write
  // a file (the failure was said) or the path is no data file (refused, nothing changed).
  virtual bool OpenDataSet(const std::string& path) = 0;
  // False when a file could not be written (the failure was said).
  virtual bool SaveViewSettings() = 0;
  // The surface map again (and to the device on the GPU path).
  virtual void ReloadSurfaceMask() = 0;
  // The user points and the imported nodes again, then the drawing layer.
  virtual void ReloadPointFiles() = 0;
  // The trim labels again with one trim step shown (and every slice to the device).
  virtual void ReloadTrim() = 0;
  virtual void LoadSegmentFile() = 0;
  virtual bool SaveSegmentFile() = 0;
  // The colour maps again (colormap.csv) and the colour bar's scale.
  virtual void ReloadColorMaps() = 0;

  // View.
  virtual ViewTransform& View() = 0;
  virtual bool GpuPath() const = 0;
  // `CDlg::RequestRender` with 1 (the interactive render).
  virtual void RequestRender() = 0;
  virtual void ToneMapAndBlit() = 0;
  virtual void BlitMipToView() = 0;
  virtual void RedrawDrawingLayer(int mode) = 0;
  virtual void RedrawView() = 0;
  // The flag that keeps a finished GPU frame from redrawing the drawing layer.
  virtual void ClearFrameLayerFlag() = 0;
  // Preset direction d (flipped or not) with the direction lamps showing it.
  virtual void ApplyViewPreset(int flip, int direction) = 0;
  virtual void SyncCenterLamp() = 0;
  // The zoom number field shows the factor (its nearest step); the view keeps the factor.
  virtual void SetZoomFactor(double factor) = 0;
  // The factor held within the zoom number field's range.
  virtual double ZoomFactorWithin(double factor) const = 0;
  virtual double BrightnessValue() const = 0;
  virtual void SetBrightness(double value) = 0;
  // "load data" on data without view settings: preset 0, zoom 5 and brightness 100 (fields).
  virtual void ApplyDefaultViewFields() = 0;
  // `RunResetCommand` with the main dialog as its host; true when it changed something.
  virtual bool RunReset(const std::string& piece) = 0;

  // Display modes, colour bar and depth reference.
  virtual void SetDisplayMode(int mode) = 0;
  // The colour-bar limit pair of a display mode 0..5 ([config] LimColor), used from the next
  // selection of a mode.
  virtual void SetBarLimits(int mode, double low, double high) = 0;
  // The colour-bar pair of a mode ([config] BarColor) and the bar's current range.
  virtual void SetBarRange(int mode, double low, double high) = 0;
  // The reverse flag of lamp group 0 grey, 1 depth, 2 difference, with its lamp's scheme.
  virtual void SetReverse(int group, bool reversed) = 0;
  virtual void SetDepthReference(int reference) = 0;
  // The slab slider's pair (mm) for the current depth reference, with the render's slices.
  virtual void SetSlab(double upper, double lower) = 0;
  // Depths below the surface for the colours only (not `SetDepthReference`): surfaceWindow 1,
  // "Top" off, "Skin" on, the slab slider showing the surface reference's pair.
  virtual void UseSurfaceForColours() = 0;
  virtual void BuildDepthGain() = 0;
  virtual void BuildDiffGain() = 0;

  // Lamps of the main window.
  virtual bool LampOn(int id) = 0;
  virtual bool LampEnabled(int id) = 0;
  virtual void SetLamp(int id, bool on) = 0;
  virtual void SetLampScheme(int id, int scheme) = 0;
  // The trim show level: a voxel is shown when its trim label is at least this.
  virtual int TrimShowLevel() = 0;
  // The trim lamp on (only when a trim step exists) or off, the show level following it.
  virtual void SetTrimDisplay(bool on) = 0;
  // A button release handed to the main window's handler (`CDlg::OnMessage1025`).
  virtual void ReleaseOnLamp(int id, int event) = 0;
  virtual int TraceMode() const = 0;

  // Captures, windows and the clipboard.
  virtual bool CaptureView(const std::string& jpegPath) = 0;
  virtual bool FindTitledWindow(const std::string& title) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Starts the plug-in with its launch command line; false when it did not start.
  virtual bool StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) = 0;

  // Panels (do-nothing defaults until each panel exists).
  virtual BrowserLink& Browser() = 0;
  virtual OptionsLink& Options() = 0;
  virtual MaskLink& Mask() = 0;
  virtual TracingLink& Tracing() = 0;
};

}  // namespace volmira
