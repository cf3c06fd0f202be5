// The panels' tools as a user works them, through the main dialog on the offscreen platform:
// the tracer's lamps after a trace, the one node colouring of tracer and tracker, trimming
// from either tool as the other trim paths leave it, the trace list after the switch, the
// tracing and node lamps of a reopened data set, the mesh during a fit, the fit's fresh
// surface, one difference mode, the damaged trace file's message, the options' window labels,
// the data set's segment line, the difference band's end zones, the browser's refill and
// font, the sliders' number popups with the tracer's keys, the tracer's tip and the picked
// value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controls/profile_access.h"
#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/render/tone_map.h"

namespace fs = std::filesystem;
using namespace volmira;
using dlg_testing::FitWatch;

namespace {

class DlgPanelToolsTest : public dlg_testing::SampleDialogTest {
 protected:
  void SetUp() override {
    prefix = "volmira_dlgtools_";
    SampleDialogTest::SetUp();
  }
  void TearDown() override {
    CBarNum::SetOpenObserver(nullptr);
    SampleDialogTest::TearDown();
  }
  // The tracer shown by its lamp, two clicks on the view and START; the timer traces.
  void TraceByClicks(CDlg& dlg) {
    CTrc& panel = *dlg.tracerPanel;
    if (dlg.config.traceMode != 1 || !dlg.LampOn(1071)) dlg.OnControlEvent(1071, 514);
    panel.tracer.params.autoReplacer = 0;
    panel.tracer.params.tracingSpeed = 100;
    const std::vector<std::pair<int, int>> hits = Hits(dlg);
    ASSERT_EQ(hits.size(), 2u);
    for (const auto& [x, y] : hits) ClickView(dlg, x, y);
    ASSERT_NE(panel.tracer.Current(), nullptr);
    ASSERT_EQ(panel.tracer.Current()->inputNodes.size(), 2u);
    panel.OnWidgetNotify(5127, 514);  // START
    for (int i = 0; i < 800 && panel.tracer.engine().state() != TraceEngine::kIdle; ++i) Ticks(dlg, 1);
    ASSERT_TRUE(panel.tracer.Current()->Traced());
  }
  // A root on the brightest voxel (inside a vessel of the phantom), grown.
  void GrowRegion(CDlg& dlg) {
    const VolumeDataSet& d = dlg.loader.data;
    const uint64_t i = uint64_t(std::max_element(d.voxels.get(), d.voxels.get() + d.voxelCount) - d.voxels.get());
    dlg.tracing().AddTrackerNode(uint16_t(i % d.width), uint16_t(i / d.width % d.height), uint16_t(i / d.sliceSize));
    dlg.tracing().StartTracking();
    ASSERT_FALSE(dlg.trackerPanel->grower.nodes.empty());
  }
};

TEST_F(DlgPanelToolsTest, AFinishedTraceLightsClearWhichTakesTheResultBack) {
  CDlg dlg;
  Open(dlg);
  TraceByClicks(dlg);
  CTrc& panel = *dlg.tracerPanel;
  CLed& clear = Item<CLed>(panel, 5126);
  EXPECT_TRUE(clear.state);
  EXPECT_FALSE(Item<CLed>(panel, 5127).state);  // START dark: the trace is done
  EXPECT_TRUE(Item<CLed>(panel, 5128).state);   // Save lit
  panel.OnWidgetNotify(5126, 514);
  EXPECT_FALSE(panel.tracer.Current()->Traced());
  EXPECT_FALSE(clear.state);
  EXPECT_TRUE(Item<CLed>(panel, 5127).state);
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TracerAndTrackerShareOneNodeColouring) {
  CDlg dlg;
  Open(dlg);
  dlg.OnControlEvent(1071, 514);
  dlg.OnControlEvent(1071, 517);  // the tracker
  ASSERT_EQ(dlg.config.traceMode, 2);
  CTrk& tracker = *dlg.trackerPanel;
  CTrc& tracer = *dlg.tracerPanel;
  tracker.OnWidgetNotify(6610, 514);  // Depth
  EXPECT_EQ(dlg.interaction.TracingColorMode(), 2);  // the colour bar shows the depth ramp
  EXPECT_TRUE(Item<CLed>(tracer, 5138).state);
  EXPECT_FALSE(Item<CLed>(tracer, 5123).state);
  dlg.OnControlEvent(1071, 517);  // back to the tracer: still by depth
  ASSERT_EQ(dlg.config.traceMode, 1);
  EXPECT_TRUE(Item<CLed>(tracer, 5138).state);
  EXPECT_EQ(dlg.interaction.TracingColorMode(), 2);
  tracer.OnWidgetNotify(5130, 514);  // the difference lamp on the tracer
  EXPECT_TRUE(tracker.Lamp(6611)->state);
  EXPECT_FALSE(tracker.Lamp(6610)->state);
  tracer.OnWidgetNotify(5130, 514);  // the lit lamp again: by trace, on both
  EXPECT_TRUE(tracker.Lamp(6603)->state);
  EXPECT_TRUE(Item<CLed>(tracer, 5123).state);
  EXPECT_EQ(dlg.interaction.TracingColorMode(), 0);
  // The data set's lines carry the one mode.
  tracker.OnWidgetNotify(6610, 514);
  EXPECT_EQ(dlg.viewPanels.FormatTracerLines()[0].substr(0, 17), "TrcDisp = 1 0 0 1");
  EXPECT_EQ(dlg.viewPanels.FormatTrackerLines()[0].substr(0, 17), "TrkDisp = 0 0 0 1");
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TrimmingFromATraceOrARegionShowsStepOneAndLetsItBeStoredAsASegment) {
  CDlg dlg;
  Open(dlg);
  NodeSegmentGroup& nodes = dlg.settingsPanels->nodes;
  ASSERT_TRUE(nodes.segStoreLamps[0].disabled);  // nothing to store yet
  TraceByClicks(dlg);
  CTrc& panel = *dlg.tracerPanel;
  dlg.tracing().ConvertTracesToTrim(panel.tracer.current);
  EXPECT_EQ(dlg.Lamp(1043)->caption, "1");
  EXPECT_TRUE(dlg.LampOn(1043));
  EXPECT_FALSE(nodes.segStoreLamps[0].disabled);
  EXPECT_FALSE(nodes.segStoreLamps[1].disabled);
  EXPECT_TRUE(dlg.maskPanels->mask.Lamp(7117).state);  // the mask maker's Trim area follows
  // Stored into segment 1: exactly the voxels the trimming keeps.
  dlg.settingsPanels->options.OnWidgetNotify(2710, 514);
  dlg.settingsPanels->options.OnWidgetNotify(2720, 514);
  const VolumeDataSet& d = dlg.loader.data;
  uint64_t kept = 0;
  for (uint64_t i = 0; i < d.voxelCount; ++i) {
    ASSERT_EQ((d.segmentLabels[i] & 1) != 0, d.trimMask[i] >= 1) << i;
    kept += d.trimMask[i] >= 1;
  }
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(dlg.maskPanels->segInfo.stats[0].members, kept);

  // The tracker's Trimming, on the data set opened again (the store lamps grey once more).
  dlg.OpenDataPath(volume);
  ASSERT_TRUE(nodes.segStoreLamps[0].disabled);
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 2);
  GrowRegion(dlg);
  dlg.trackerPanel->OnWidgetNotify(CTrk::kTrimming, 514);
  EXPECT_EQ(dlg.loader.trim.level, 1);
  EXPECT_EQ(dlg.Lamp(1043)->caption, "1");
  EXPECT_TRUE(dlg.LampOn(1043));
  EXPECT_FALSE(nodes.segStoreLamps[0].disabled);
  EXPECT_FALSE(nodes.segStoreLamps[1].disabled);
  dlg.config.traceMode = -2;
  dlg.trackerPanel->unsaved = false;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheTraceListShowsItsRowsAfterTheSwitchFromTheTracker) {
  {
    CDlg first;
    Open(first);
    TraceByClicks(first);
    first.tracerPanel->tracer.SaveTraces(false);
    first.config.traceMode = -1;
    first.CloseOnce();
  }
  // The trace file comes while the tracker is up (another program's, or a record loaded).
  ASSERT_TRUE(fs::exists(Base() + ".trace"));
  fs::rename(Base() + ".trace", Base() + ".trace_aside");
  TimerTick = 0;  // a fresh start of the viewer
  CDlg dlg;
  Open(dlg);
  dlg.OnControlEvent(1071, 514);
  CTrc& panel = *dlg.tracerPanel;
  CLcc& list = panel.listControl();
  const platform::Rect row0{1, list.headerHeight + 1, list.rightEdges[5] - 1, list.headerHeight + list.rowHeight - 1};
  // The first row's pixels as the list shows them.
  auto shown = [&] {
    platform::DeviceContext dc(&list);
    std::vector<platform::Color> pixels;
    for (int y = row0.top; y < row0.bottom; ++y)
      for (int x = row0.left; x < row0.right; ++x) pixels.push_back(dc.GetPixel(x, y));
    return pixels;
  };
  const std::vector<platform::Color> empty = shown();  // shown without rows
  dlg.OnControlEvent(1071, 517);  // the tracker
  fs::rename(Base() + ".trace_aside", Base() + ".trace");
  dlg.trackerPanel->OnWidgetNotify(CTrk::kHandTrace, 517);  // its own way back to the tracer
  ASSERT_EQ(dlg.config.traceMode, 1);
  ASSERT_EQ(panel.tracer.list.rowCount, 1);
  EXPECT_NE(shown(), empty);  // the row is drawn
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, ADataSetReopenedWithTheTrackerActiveLightsTheTraceLamp) {
  CDlg dlg;
  Open(dlg);
  dlg.OnControlEvent(1071, 514);
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 2);
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_EQ(dlg.config.traceMode, 2);
  EXPECT_TRUE(dlg.LampOn(1071));
  EXPECT_TRUE(dlg.trackerPanel->IsWindowVisible());
  // And the tracer the same way.
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 1);
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_EQ(dlg.config.traceMode, 1);
  EXPECT_TRUE(dlg.LampOn(1071));
  // Closed, it stays dark.
  dlg.OnControlEvent(1071, 514);
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_FALSE(dlg.LampOn(1071));
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheNodeLampComesBackWithTheDataSet) {
  CDlg dlg;
  Open(dlg);
  ASSERT_FALSE(dlg.LampOn(1070));
  dlg.OnControlEvent(1070, 514);
  ASSERT_TRUE(dlg.LampOn(1070));
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_TRUE(dlg.LampOn(1070));
  dlg.OnControlEvent(1070, 514);
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_FALSE(dlg.LampOn(1070));
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, ShowMeshLightsTheNodeDisplayAndDrawsTheMeshAsTheClothFalls) {
  CDlg dlg;
  Open(dlg);
  CMask& mask = dlg.maskPanels->mask;
  dlg.OnControlEvent(1048, 514);
  dlg_testing::QuickCloth(mask, /*showMesh=*/true);
  ASSERT_TRUE(mask.ShowMaskNodes());
  ASSERT_FALSE(dlg.LampOn(1070));
  {
    FitWatch watch(dlg);
    mask.OnWidgetNotify(7413, 514);
  }
  EXPECT_TRUE(dlg.LampOn(1070));                                // N
  EXPECT_TRUE(dlg.settingsPanels->nodes.nodeShowLamps[1].state);  // Imported
  EXPECT_EQ(dlg.loader.points[1].points.size(), 51u * 51u);
  ASSERT_EQ(FitWatch::mesh.size(), 2u);  // the nodes moved between the two looks
  EXPECT_GT(FitWatch::ink[0], 0);        // and they are drawn on the view
  EXPECT_GT(FitWatch::ink[1], 0);
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, AFitWithTrimmingInForceStartsFromAnEmptySurface) {
  CDlg dlg;
  Open(dlg);
  CMask& mask = dlg.maskPanels->mask;
  dlg.OnControlEvent(1048, 514);
  dlg_testing::QuickCloth(mask, /*showMesh=*/true);
  VolumeDataSet& d = dlg.loader.data;
  std::fill(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize, 7);
  dlg.loader.trim.level = 1;  // a trimming in force
  {
    FitWatch watch(dlg, true);  // stopped at the fit's first pump
    mask.OnWidgetNotify(7413, 514);
  }
  ASSERT_FALSE(FitWatch::surfaceAtStart.empty());
  for (uint16_t s : FitWatch::surfaceAtStart) ASSERT_EQ(s, d.depth);
  for (uint64_t i = 0; i < d.sliceSize; ++i) ASSERT_EQ(d.surfaceMap[i], d.depth);  // the stop keeps it
  // Without trimming the map stays as it was until the fit ends.
  dlg.loader.trim.level = 0;
  std::fill(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize, 7);
  {
    FitWatch watch(dlg, true);
    mask.OnWidgetNotify(7413, 514);
  }
  ASSERT_FALSE(FitWatch::surfaceAtStart.empty());
  EXPECT_EQ(FitWatch::surfaceAtStart[0], 7);
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, WithoutAStoredDifModeEveryPanelTakesTheSameModeAndTheCloseWritesIt) {
  ASSERT_EQ(LoadProfileText("Option", "DifMode", "none"), "none");
  CDlg dlg;
  Open(dlg);
  const std::string seg = Item<CSta>(dlg.maskPanels->segInfo, 9205).caption;
  const std::string trc = Item<CLed>(*dlg.tracerPanel, 5130).caption;
  EXPECT_EQ(seg, "O₂ saturation");
  EXPECT_EQ(trc, "S-fac");
  EXPECT_EQ(dlg.Lamp(1052)->caption, "S-fac");
  EXPECT_EQ(dlg.options().DifMode(), 1);
  EXPECT_EQ(dlg.maskHost.DifMode(), 1);
  // The main window's switch to the difference form: every reader follows, the close keeps it.
  dlg.OnControlEvent(1052, 514);
  dlg.OnControlEvent(1052, 517);
  EXPECT_EQ(dlg.config.colorMode, 4);
  EXPECT_EQ(dlg.options().DifMode(), 0);
  EXPECT_EQ(dlg.maskHost.DifMode(), 0);
  EXPECT_EQ(Item<CSta>(dlg.maskPanels->segInfo, 9205).caption, "differential");
  EXPECT_EQ(Item<CLed>(*dlg.tracerPanel, 5130).caption, "Diff");
  dlg.CloseOnce();
  EXPECT_EQ(platform::GetPrivateProfileString("Option", "DifMode", "", (root / "volmira.ini").string()), "0");
}

TEST_F(DlgPanelToolsTest, TheDamagedTraceFileIsReportedInTheUsersLanguage) {
  std::ofstream(Base() + ".trace") << "#T101 001 000 002 0003\r\n1 1 1 0\r\n2 1\r\n3 1 1 1\r\n";
  LanguageJa = 1;
  CDlg dlg;
  Open(dlg);
  messages.clear();
  dlg.OnControlEvent(1071, 514);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("トレースファイルが破損しています", 0), 0u) << messages[0];
  EXPECT_EQ(messages[0].find("line"), std::string::npos) << messages[0];
  EXPECT_EQ(dlg.tracerPanel->tracer.traces.size(), 1u);
  LanguageJa = 0;
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheOptionsWindowLabelsShowTheWindowInForceFromTheStart) {
  CDlg dlg;
  Open(dlg);
  const LevelWindow lw = ComputeLevelWindow(dlg.CurrentToneSettings());
  COpt& options = dlg.settingsPanels->options;
  EXPECT_EQ(options.wlLabel.caption, std::to_string(int(lw.level)));
  EXPECT_EQ(options.wwLabel.caption, std::to_string(int(lw.window)));
  dlg.CloseOnce();
}

class DlgBrowserToolsTest : public DlgPanelToolsTest {
 protected:
  void SetUp() override {
    DlgPanelToolsTest::SetUp();
    SaveProfileText("Filer", "CmbDataDir", (root / "sample").string());
    volume = (root / "sample" / "scan_797.raw").string();
    SaveProfileText("config", "DataPath", volume);
    SaveProfileInt("config", "LedData", 1);
  }
};

TEST_F(DlgBrowserToolsTest, SearchingNoLongerRecursiveRefillsSelectsTheOpenRowAndSorts) {
  CDlg dlg;
  Open(dlg);
  CFiler& f = dlg.browser.filer();
  ASSERT_EQ(f.rowCount, 4);  // two raw volumes and the acquisition set's two
  CPrf& prf = dlg.settingsPanels->preferences;
  prf.OnWidgetNotify(4426, 514);  // "search folders recursively" off
  ASSERT_EQ(LoadProfileInt("Filer", "FlsRecursive", 1), 0);
  EXPECT_EQ(f.rowCount, 2);
  EXPECT_GE(f.list.selectedRow, 0);
  EXPECT_EQ(f.Cell(f.list.selectedRow, 9), volume);
  std::vector<std::string> order, sorted;
  for (int r = 0; r < f.rowCount; ++r) order.push_back(f.Cell(r, 9));
  f.RefreshList("");  // the refill a user's Update makes
  for (int r = 0; r < f.rowCount; ++r) sorted.push_back(f.Cell(r, 9));
  EXPECT_EQ(order, sorted);
  prf.OnWidgetNotify(4426, 514);
  EXPECT_EQ(f.rowCount, 4);
  EXPECT_EQ(f.Cell(f.list.selectedRow, 9), volume);
  dlg.CloseOnce();
}

TEST_F(DlgBrowserToolsTest, TheFolderBoxTakesTheListFontSize) {
  CDlg dlg;
  Open(dlg);
  CFiler& f = dlg.browser.filer();
  const int before = f.folderBox.font.RequestedHeight();
  CPrf& prf = dlg.settingsPanels->preferences;
  CNum& size = Item<CNum>(prf, 4131);
  size.SetValue(size.index + 6);
  prf.OnWidgetNotify(4131, 514);
  platform::Font expected;
  CreateScaledFont(expected, (LoadProfileInt("Filer", "FlsFontSize", 0) + 50) * 36 / 100, 0, "Yu Gothic UI Semibold", true);
  EXPECT_NE(f.folderBox.font.RequestedHeight(), before);
  EXPECT_EQ(f.folderBox.font.RequestedHeight(), expected.RequestedHeight());
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheDataSetsSegmentLineShowsThePanelAndSetsItsLowCutAndHold) {
  CDlg dlg;
  Open(dlg);
  CSegInfo& seg = dlg.maskPanels->segInfo;
  NodeSegmentGroup& nodes = dlg.settingsPanels->nodes;
  dlg.settingsPanels->options.OnWidgetNotify(2733, 514);  // Info: the panel shown
  ASSERT_TRUE(seg.IsWindowVisible());
  seg.LowCut().SetDouble(500);
  seg.OnWidgetNotify(9005, 514);  // Hold
  ASSERT_TRUE(seg.Hold().state);
  dlg.loader.SaveViewSettings();
  std::ifstream ini(Base() + ".ini");
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  const size_t line = text.find("Segment = ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(text.substr(line, text.find('\r', line) - line).substr(text.substr(line).find(" 220 ")),
            " 220 1 500 1");  // shown, its low cut, Hold

  // Changed since: the data set's own line brings its state back, and into [Seg].
  dlg.settingsPanels->options.OnWidgetNotify(2733, 514);
  seg.LowCut().SetDouble(2000);
  ASSERT_FALSE(seg.IsWindowVisible());
  ASSERT_EQ(LoadProfileInt("Seg", "Info", 1), 0);
  dlg.OpenDataPath(volume);
  EXPECT_TRUE(seg.IsWindowVisible());
  EXPECT_TRUE(nodes.segInfoLamp.state);
  EXPECT_EQ(LoadProfileInt("Seg", "Info", 0), 1);
  EXPECT_DOUBLE_EQ(seg.LowCut().value, 500);
  EXPECT_TRUE(seg.Hold().state);
  EXPECT_EQ(dlg.maskHost.lowCutDisplayLevel, 500);
  dlg.CloseOnce();
}

// A script's "seginfo,open" and "close" switch the options panel's Info lamp with the panel, as
// its × and the lamp itself do: the data set's line then keeps the panel the script showed.
TEST_F(DlgPanelToolsTest, TheScriptsSegmentPanelCommandsSwitchTheInfoLampWithThePanel) {
  CDlg dlg;
  Open(dlg);
  CSegInfo& seg = dlg.maskPanels->segInfo;
  NodeSegmentGroup& nodes = dlg.settingsPanels->nodes;
  for (const char* verb : {"open", "close", "open"}) {
    SCOPED_TRACE(verb);
    const bool open = std::string(verb) == "open";
    dlg.commandLink.RunSeqCommand("seginfo", verb);
    EXPECT_EQ(seg.IsWindowVisible(), open);
    EXPECT_EQ(nodes.segInfoLamp.state != 0, open);
    EXPECT_EQ(LoadProfileInt("Seg", "Info", -1), open ? 1 : 0);
  }
  // Left for another set and opened again: the panel is still up.
  dlg.loader.SaveViewSettings();
  dlg.OpenDataPath(volume);
  EXPECT_TRUE(seg.IsWindowVisible());
  EXPECT_TRUE(nodes.segInfoLamp.state);
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheDifferenceBandMarksItsOuterGainZonesOnlyWithoutTheCutoff) {
  CDlg dlg;
  Open(dlg);
  EmphasisGroup& emphasis = dlg.settingsPanels->emphasis;
  CBar2& band = emphasis.difBandBar;
  ASSERT_FALSE(dlg.loader.view.diffBoost.cutoff);
  EXPECT_EQ(band.endMargin, 10 * (DpiStep + 4) / 4);
  // A knob at the end of the range fills its end zone in the bar's colour.
  band.SetValues(band.rangeLow, (band.rangeLow + band.rangeHigh) / 2);
  band.Refresh();
  {
    platform::DeviceContext dc(&band);
    EXPECT_EQ(dc.GetPixel(band.endMargin / 2, band.GetClientRect().Height() / 2), band.barColor);
  }
  dlg.settingsPanels->options.OnWidgetNotify(2218, 514);  // cut-off on
  ASSERT_TRUE(dlg.loader.view.diffBoost.cutoff);
  EXPECT_EQ(band.endMargin, 0);
  dlg.settingsPanels->options.OnWidgetNotify(2218, 514);
  EXPECT_GT(band.endMargin, 0);
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, ThePanelsSlidersTakeATypedNumberAndCancelChangesNothing) {
  CDlg dlg;
  Open(dlg);
  auto typing = [](const std::string& text, unsigned key) {
    CBarNum::SetOpenObserver([text, key](CBarNum& p) {
      p.Edit(0).SetWindowText(text);
      p.PostMessage(platform::kWmKeyDown, key, 0);
    });
  };
  // The tracer's "Divided" slider: the directions follow the typed value at once.
  CTrc& tracer = *dlg.tracerPanel;
  dlg.OnControlEvent(1071, 514);
  typing("8", platform::kVkReturn);
  tracer.OnWidgetNotify(5104, 520);
  EXPECT_EQ(tracer.tracer.params.sphereDivide, 8);
  EXPECT_EQ(tracer.directionCountLabel().caption, std::to_string(tracer.tracer.directions.size()));
  EXPECT_EQ(tracer.paramPreset, -1);  // no longer the preset's values
  ASSERT_NE(tracer.HoverSlider(), nullptr);
  // Shift with the pointer still on that slider opens its entry again; Escape keeps the value.
  typing("4", platform::kVkEscape);
  platform::PostMessage(&tracer, platform::kWmKeyDown, platform::kVkShift, 0);
  platform::PostMessage(&tracer, platform::kWmKeyDown, platform::kVkEscape, 0);  // swallowed
  platform::ProcessPendingMessages();
  EXPECT_EQ(tracer.tracer.params.sphereDivide, 8);
  EXPECT_TRUE(tracer.IsWindowVisible());

  // The mask maker's Density and the tissue level, whose text follows.
  CMask& mask = dlg.maskPanels->mask;
  typing("200", platform::kVkReturn);
  mask.OnWidgetNotify(7210, 520);
  EXPECT_DOUBLE_EQ(mask.Params().density, 200);
  typing("20", platform::kVkEscape);
  mask.OnWidgetNotify(7312, 520);
  EXPECT_DOUBLE_EQ(mask.Params().tissueLv, 5.0);
  typing("20", platform::kVkReturn);
  mask.OnWidgetNotify(7312, 520);
  EXPECT_DOUBLE_EQ(mask.Params().tissueLv, 20.0);
  EXPECT_DOUBLE_EQ(mask.Params().gnrLevel, 20.0);  // linked to the tissue level

  // The segment panel's low cut: the statistics are counted again from it.
  CSegInfo& seg = dlg.maskPanels->segInfo;
  VolumeDataSet& d = dlg.loader.data;
  std::fill(d.segmentLabels.get(), d.segmentLabels.get() + d.voxelCount, uint8_t{1});
  typing("100", platform::kVkReturn);
  seg.OnWidgetNotify(9001, 520);
  EXPECT_DOUBLE_EQ(seg.LowCut().value, 100);
  const uint64_t atHundred = seg.stats[0].n;
  typing("5000", platform::kVkEscape);
  seg.OnWidgetNotify(9001, 520);
  EXPECT_DOUBLE_EQ(seg.LowCut().value, 100);
  EXPECT_EQ(seg.stats[0].n, atHundred);
  CBarNum::SetOpenObserver(nullptr);
  dlg.config.traceMode = -1;
  dlg.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheTracersAddLampTipsHowTheWheelChoosesTheColour) {
  CDlg dlg;
  Open(dlg);
  CTrc& tracer = *dlg.tracerPanel;
  CLed& add = Item<CLed>(tracer, 5132);
  EXPECT_EQ(tracer.toolTip().GetText(&add), "ホイールを回すと追加するトレースの色を変更できます");
  dlg.CloseOnce();
  TimerTick = 0;
  SaveProfileInt("Prf", "ToolTip", 1);
  CDlg shortTips;
  Open(shortTips);
  EXPECT_EQ(shortTips.tracerPanel->toolTip().GetText(&Item<CLed>(*shortTips.tracerPanel, 5132)), "ホイールで色変更");
  shortTips.CloseOnce();
}

TEST_F(DlgPanelToolsTest, TheTrackersClickLeavesThePickedValueOnTheInformationPanel) {
  CDlg dlg;
  Open(dlg);
  dlg.OnControlEvent(1071, 514);
  dlg.OnControlEvent(1071, 517);
  ASSERT_EQ(dlg.config.traceMode, 2);
  dlg.tracerPanel->tracer.params.autoReplacer = 0;
  const std::vector<std::pair<int, int>> hits = Hits(dlg);
  ASSERT_FALSE(hits.empty());
  const VolumeDataSet& d = dlg.loader.data;
  uint16_t u = 0, v = 0;
  ASSERT_TRUE(dlg.trackerHost.ScreenToMipPixel(hits[0].first, hits[0].second, &u, &v));
  const uint16_t* s = &d.mipSource[(size_t(v) * d.mipSize + u) * 3];
  const double value = d.voxels[uint64_t(s[2]) * d.sliceSize + uint64_t(s[1]) * d.width + s[0]];
  ClickView(dlg, hits[0].first, hits[0].second);
  ASSERT_EQ(dlg.trackerPanel->grower.roots.size(), 1u);
  EXPECT_DOUBLE_EQ(dlg.interaction.pickedValue, value);
  EXPECT_DOUBLE_EQ(dlg.InfoSourcesNow().cursorValue, value);
  dlg.config.traceMode = -2;
  dlg.CloseOnce();
}

}  // namespace
