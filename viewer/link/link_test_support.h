// A recording host for the command link's tests: a clock that advances by its sleeps, the
// calls it gets as lines, and a session store of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "platform/session_store.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/link/link_host.h"

namespace volmira::testing {

// A cloth fit that always produces a surface map; its save fails when told to.
class FakeMask : public MaskLink {
 public:
  int FitSkinMask(int) override { return 1; }
  // The flag is read at each call, so a test can let one save succeed and the next one fail.
  bool SaveSkinMask() override { return !saveFails; }
  bool saveFails = false;
};

// Keeps the last value each setter received, so a test reads the outcome from a field instead of
// the log. Setters not overridden here, such as SetDifMode, leave no trace in these fields.
class RecordingOptions : public OptionsLink {
 public:
  std::vector<std::string>* log = nullptr;
  int units[8] = {0};
  // The start values mean "never set". A colour saturation of -1 is a legal value, since "change
  // colorsat" clamps to -4..4, so colorSat starts at 99 instead.
  int saturation = -1, whiteLevel = -1, display = -1, colorSat = 99, colorMap = -1, magBright = 0;
  double contrast = -1, gamma = -1;
  void SetSegmentUnit(int u, bool on) override { units[u] = on; }
  void SetSegmentSaturation(int v) override { saturation = v; }
  void SetSegmentWhiteLevel(int v) override { whiteLevel = v; }
  // Stored as an int so that three states can be told apart: -1 untouched, 0 switched off, 1
  // switched on.
  void SetSegmentDisplay(bool on) override { display = on; }
  void SetColorMap(int i) override { colorMap = i; }
  void SetColorSaturation(int v) override { colorSat = v; }
  int MagBright() const override { return magBright; }
  void SetMagBright(int v) override { magBright = v; }
  void SetContrast(double v) override { contrast = v; }
  // Only the value is kept; the bool argument is dropped, so a test cannot check it here.
  void SetGamma(bool, double v) override { gamma = v; }
};

// Calls leave their trace in one of three ways: a line in log, a changed field, or nothing at all
// where the body is empty. A test can assert only on the first two. The panel links are members,
// so the references handed out stay valid as long as the host does.
class FakeLinkHost : public LinkHost {
 public:
  std::vector<std::string> log;
  // Moves only through SleepMs, so a wait loop that sleeps between its checks ends without real
  // time passing: SleepMs(50) takes it from 1000 to 1050.
  uint32_t clock = 1000;
  // Requests pile up here as bits, because no timer serves them; only CancelRedraw takes bits
  // away.
  uint32_t redraw = 0;
  std::string id = "15103000";
  std::string programFolder = "/nonexistent";
  std::string dataFolder = "/nonexistent";
  VolumeDataSet data;
  ViewTransform view;
  RecordingOptions options;
  BrowserLink browser;
  FakeMask mask;
  TracingLink tracing;
  bool gpu = false;
  bool writesFail = false;  // every save reports a write that failed
  bool refusesData = false;  // the loader refuses every data file
  bool windowFound = false;
  bool started = true;
  std::string clipboardText;
  double brightness = 0;

  void Log(const std::string& s) { log.push_back(s); }
  // Matches a whole line, not a part of it: "mode 1" is not found in "mode 10". It says nothing
  // about order or repeats; compare log itself for those.
  bool Logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

  uint32_t NowMs() override { return clock; }
  void SleepMs(int ms) override { clock += static_cast<uint32_t>(ms); }
  void RequestRedraw(uint32_t bits) override { redraw |= bits; }
  void CancelRedraw(uint32_t bits) override { redraw &= ~bits; }
  std::string ViewerId() const override { return id; }
  bool LanguageJa() const override { return false; }
  std::string ProgramFolder() const override { return programFolder; }
  std::string DataFolder() const override { return dataFolder; }
  void ShowMessage(const std::string& text) override { Log("message " + text); }
  void PumpOneMessage() override {}
  VolumeDataSet& Data() override { return data; }
  // The path and the log line are set whatever the flags say, so the attempt stays visible.
  // refusesData shows only as a voxelCount of 0 and writesFail only in the result. A larger count
  // the test has put in is kept; 0 is raised to 1, which counts as open.
  bool OpenDataSet(const std::string& path) override {
    data.dataPath = path;
    Log("open " + path);
    // A refused file leaves no data set open, as the loader leaves none.
    data.voxelCount = refusesData ? 0 : std::max<uint64_t>(data.voxelCount, 1);
    return !writesFail;
  }
  bool SaveViewSettings() override {
    Log("save view settings");
    return !writesFail;
  }
  void ReloadSurfaceMask() override { Log("mask"); }
  void ReloadPointFiles() override { Log("points"); }
  void ReloadTrim() override { Log("trim"); }
  void LoadSegmentFile() override { Log("load segment"); }
  bool SaveSegmentFile() override {
    Log("save segment");
    return !writesFail;
  }
  void ReloadColorMaps() override { Log("colormaps"); }
  ViewTransform& View() override { return view; }
  bool GpuPath() const override { return gpu; }
  // The view's alpha at each RequestRender, in the order of the "render" lines, so the steps of a
  // turn can be checked one by one.
  std::vector<float> renderedAlpha;
  void RequestRender() override {
    Log("render");
    renderedAlpha.push_back(view.alpha);
  }
  void ToneMapAndBlit() override {}
  void BlitMipToView() override { Log("blit " + std::to_string(view.zoom)); }
  void RedrawDrawingLayer(int) override {}
  void RedrawView() override {}
  void ClearFrameLayerFlag() override {}
  // The two numbers are joined without a space: flip 1 with direction 2 gives "preset 12".
  void ApplyViewPreset(int flip, int d) override { Log("preset " + std::to_string(flip) + std::to_string(d)); }
  void SyncCenterLamp() override {}
  // Logs the factor with six decimals, as std::to_string writes a double: 5 gives "zoom field
  // 5.000000". The view's own zoom is left alone.
  void SetZoomFactor(double f) override { Log("zoom field " + std::to_string(f)); }
  double ZoomFactorWithin(double f) const override { return std::clamp(f, 1.0, 20.0); }
  double BrightnessValue() const override { return brightness; }
  void SetBrightness(double v) override { brightness = v; }
  void ApplyDefaultViewFields() override { Log("default view"); }
  bool RunReset(const std::string& p) override { return !p.empty(); }
  void SetDisplayMode(int m) override { Log("mode " + std::to_string(m)); }
  // The low and high values are not logged, so only the mode of a limits call can be checked.
  void SetBarLimits(int m, double, double) override { Log("limits " + std::to_string(m)); }
  void SetBarRange(int m, double, double) override { Log("bar " + std::to_string(m)); }
  void SetReverse(int, bool) override {}
  void SetDepthReference(int r) override { Log("reference " + std::to_string(r)); }
  void SetSlab(double, double) override { Log("slab"); }
  void UseSurfaceForColours() override {}
  void BuildDepthGain() override {}
  void BuildDiffGain() override {}
  // With every lamp reported off, "change mip mode" with 2 or 3 ends in display mode 3 on this
  // host.
  bool LampOn(int) override { return false; }
  bool LampEnabled(int) override { return true; }
  void SetLamp(int, bool) override {}
  void SetLampScheme(int, int) override {}
  int TrimShowLevel() override { return 0; }
  void SetTrimDisplay(bool) override {}
  void ReleaseOnLamp(int id, int event) override { Log("release " + std::to_string(id) + " " + std::to_string(event)); }
  int TraceMode() const override { return -1; }
  bool CaptureView(const std::string& path) override {
    Log("capture " + path);
    return true;
  }
  bool FindTitledWindow(const std::string& title) override {
    Log("find " + title);
    return windowFound;
  }
  void SetClipboardText(const std::string& text) override { clipboardText = text; }
  bool StartPlugIn(const PlugInProgram& p, const std::string& commandLine) override {
    Log("start " + p.program + " " + commandLine);
    return started;
  }
  BrowserLink& Browser() override { return browser; }
  OptionsLink& Options() override { return options; }
  MaskLink& Mask() override { return mask; }
  TracingLink& Tracing() override { return tracing; }
};

// A session store and a scratch folder of the test's own.
class LinkSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    std::filesystem::create_directories(root_ / "session");
    // Replaces whatever mode the umask gave the new folder, leaving access to the owner alone.
    std::filesystem::permissions(root_ / "session", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // The 1 overwrites a value inherited from the environment. The variable must be set before the
    // reset that follows, so that the store looks for its folder with the new value in place.
    setenv("VOLMIRA_SESSION_DIR", (root_ / "session").c_str(), 1);
    platform::ResetSessionFolder();
  }
  // Undoes SetUp before the folder goes: the variable is dropped first, then the store is reset,
  // so the next user of the store is not pointed at a deleted folder. The variable is removed, not
  // put back to an earlier value.
  void TearDown() override {
    unsetenv("VOLMIRA_SESSION_DIR");
    platform::ResetSessionFolder();
    std::filesystem::remove_all(root_);
  }
  // googletest builds a new fixture object for each test, so each test gets its own folder.
  platform::ScopedTempFolder temp_{"link"};
  std::filesystem::path root_;
};

}  // namespace volmira::testing
