// The tracker panel on the offscreen platform with a host of its own: the preset lamps
// following the growth controls, step mode's SHOT and forced rejection through the START
// button, the colour-mode lamps, the view-settings lines, the drawing of nodes and the
// save prompt.
#include "viewer/tracing/c_trk.h"

#include <gtest/gtest.h>

#include <functional>

#include "controls/profile_access.h"
#include "platform/profile.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/tracing/trace_colors.h"
#include "viewer/tracing/track_file.h"
#include "viewer/tracing/tracker_test_support.h"

namespace volmira {
namespace {

using tracker_test::Shape;

// A view of 4 pixels a voxel in x and y, 20 pixels from the corner.
struct PanelTestHost : TrackerHost {
  VolumeDataSet data;
  TrimSteps trim;
  SilentReporter reporter;
  bool stop = false;
  int waits = 0;
  std::function<void()> onWait;  // the user's click while the run waits for a step
  std::vector<std::string> questions;
  bool answer = false;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(500 * 400, 0);

  VolumeDataSet& Volume() override { return data; }
  TrimSteps& Trim() override { return trim; }
  LoadReporter& Reporter() override { return reporter; }
  bool StopRequested() override { return stop; }
  void SetStop(bool on) override { stop = on; }
  void SleepMs(int) override {
    ++waits;
    if (onWait && stop) onWait();
  }
  bool AskYesNo(const std::string&, const std::string& english) override {
    questions.push_back(english);
    return answer;
  }
  bool ScreenToMipPixel(int, int, uint16_t*, uint16_t*) override { return false; }
  bool VoxelToScreen(int x, int y, int, int* sx, int* sy) override {
    *sx = 20 + 4 * x, *sy = 20 + 4 * y;
    return true;
  }
  bool VoxelToMipPixel(int x, int y, int, int* u, int* v) override {
    *u = x, *v = y;
    return true;
  }
  int ViewWidth() override { return 500; }
  int ViewHeight() override { return 400; }
  uint32_t* PixelLayer() override { return pixels.data(); }
  void ShowPixelLayer() override {}
  platform::Window* DrawingLayer() override { return nullptr; }
  void RedrawOverlayLayers(int) override { std::fill(pixels.begin(), pixels.end(), 0u); }
};

struct PanelRig {
  tracker_test::TempFolder folder;
  PanelTestHost host;
  CTrk panel{host, nullptr};
  explicit PanelRig(Shape shape = Shape::kY) {
    platform::SetApplicationProfile((folder.path / "volmira.ini").string());
    tracker_test::MakeTube(host.data, folder.path, shape);
    EXPECT_TRUE(panel.Create());
  }
  ~PanelRig() { panel.DestroyWindow(); }
  void Run() {
    panel.AddInputNode(10, 32, 32);
    panel.OnWidgetNotify(CTrk::kStart, 514);
  }
};

TEST(TrackerPanel, PresetLampsDarkenOnAChangeAndSavingLightsThePresetAgain) {
  PanelRig rig;
  CTrk& p = rig.panel;
  p.OnWidgetNotify(6607, 514);  // preset 2: nothing stored, the built-in line
  EXPECT_EQ(p.preset, 2);
  EXPECT_TRUE(p.Lamp(6607)->state);
  EXPECT_DOUBLE_EQ(p.values.growth.ratioAveLow, 0.75);

  p.OnWidgetNotify(6220, 514);  // MergeOverGap off
  EXPECT_EQ(p.preset, -1);
  for (int id = 6605; id <= 6608; ++id) EXPECT_FALSE(p.Lamp(id)->state) << id;

  p.OnWidgetNotify(6609, 514);  // save mode: "Default" is refused
  p.OnWidgetNotify(6605, 514);
  EXPECT_TRUE(p.saveMode);
  EXPECT_EQ(p.preset, -1);
  p.OnWidgetNotify(6607, 514);
  EXPECT_FALSE(p.saveMode);
  EXPECT_EQ(p.preset, 2);
  EXPECT_TRUE(p.Lamp(6607)->state);
  EXPECT_EQ(LoadProfileText("Trk", "ParamPreset2", ""), "102 30 100 1000 0 3 1 3 0.75 1.25 0.50 2.00 1");

  // A stored preset of version 101 keeps IgnoreDistance on.
  SaveProfileText("Trk", "ParamPreset1", "101 40 100 2000 1 5 1 4 0.70 1.30 0.50 2.00");
  p.OnWidgetNotify(6237, 514);
  ASSERT_FALSE(p.values.growth.ignoreDistance);
  p.OnWidgetNotify(6606, 514);
  EXPECT_EQ(p.values.growth.globalMin, 40);
  EXPECT_EQ(p.values.growth.maxGeneration, 2000);
  EXPECT_TRUE(p.values.growth.ignoreDistance);
}

TEST(TrackerPanel, StepModePausesAtTheForkAndARightClickOnShotRejectsTheEdge) {
  PanelRig rig;
  CTrk& p = rig.panel;
  p.OnWidgetNotify(CTrk::kStep, 514);
  ASSERT_TRUE(p.values.growth.stepMode);
  int pauses = 0;
  rig.host.onWait = [&] {
    // SHOT at every pause, Shift+click (right release) at the first.
    EXPECT_TRUE(p.running);
    p.OnWidgetNotify(CTrk::kStart, ++pauses == 1 ? 517 : 514);
  };
  rig.Run();
  EXPECT_FALSE(p.running);
  EXPECT_GE(pauses, 1);
  EXPECT_GE(p.grower.counters.rejected, 1);

  // Without step mode nothing waits, and a right click outside a run does nothing.
  p.OnWidgetNotify(CTrk::kStep, 514);
  rig.host.waits = 0;
  p.OnWidgetNotify(CTrk::kStart, 517);
  EXPECT_FALSE(p.grower.forcedReject);
  p.OnWidgetNotify(CTrk::kStart, 514);
  EXPECT_EQ(rig.host.waits, 0);
  EXPECT_EQ(p.grower.counters.rejected, 0);
}

TEST(TrackerPanel, ColourModeLampsToggleBackToIdAndTheLinesApplyClamped) {
  PanelRig rig;
  CTrk& p = rig.panel;
  p.OnWidgetNotify(6610, 514);
  EXPECT_EQ(p.values.nodeColorMode, 1);
  p.OnWidgetNotify(6610, 514);  // the lit "Depth" lamp again
  EXPECT_EQ(p.values.nodeColorMode, 0);
  EXPECT_TRUE(p.Lamp(6603)->state);

  EXPECT_TRUE(p.ApplySettingsLine({"TrkProc", "=", "7", "050", "100", "9000", "1", "03", "1", "03", "0.80", "1.25",
                                   "0.50", "2.00", "0"}));
  EXPECT_EQ(p.values.method, 0);
  EXPECT_LT(p.values.growth.maxGeneration, 8192);
  EXPECT_EQ(p.values.growth.globalMin, 50);
  EXPECT_FALSE(p.values.growth.ignoreDistance);
  EXPECT_FALSE(p.ApplySettingsLine({"TrkDisp", "=", "1", "0", "0", "0", "05", "03", "0", "1"}));  // 10 values
  const std::vector<std::string> lines = p.FormatSettingsLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "TrkProc = 0 050 100 8000 1 03 1 03 0.80 1.25 0.50 2.00 0");
}

TEST(TrackerPanel, NodesArePaintedAsDiscsAndColourZeroErasesThem) {
  PanelRig rig(Shape::kStraight);
  CTrk& p = rig.panel;
  rig.Run();
  ASSERT_EQ(p.grower.nodes.size(), 84u);
  auto lit = [&] { return std::count_if(rig.host.pixels.begin(), rig.host.pixels.end(), [](uint32_t v) { return v; }); };
  rig.host.RedrawOverlayLayers(0);
  p.PaintTrackNodes(0, 0, -1);
  const uint32_t centre = rig.host.pixels[size_t(20 + 4 * 32) * 500 + 20 + 4 * 50];
  EXPECT_EQ(centre, TraceColors().Pixel(0).main);
  EXPECT_GT(lit(), 84);
  p.PaintTrackNodes(0, 0, 0);
  EXPECT_EQ(lit(), 0);

  // The counters: a root's first edge has no parent; the child's values are the tube's.
  EXPECT_EQ(p.LabelText(6451), "84");
  EXPECT_EQ(p.LabelText(6572), "1");
  EXPECT_EQ(p.LabelText(6500), "---");
  EXPECT_EQ(p.LabelText(6501), "0");
  EXPECT_EQ(p.LabelText(6511), std::to_string(p.grower.counters.childMean));
  EXPECT_NE(p.LabelText(6511), "0");
  EXPECT_EQ(p.LabelText(6460), "1");
}

TEST(TrackerPanel, UnsavedResultsAreOfferedOnceAndYesSaves) {
  PanelRig rig(Shape::kStraight);
  CTrk& p = rig.panel;
  p.ConfirmSaveTracks("");
  EXPECT_TRUE(rig.host.questions.empty());  // nothing to save yet
  rig.Run();
  ASSERT_TRUE(p.unsaved);
  rig.host.answer = true;
  p.ConfirmSaveTracks("");
  ASSERT_EQ(rig.host.questions.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(TrackPath(rig.host.data.dataPath)));
  p.ConfirmSaveTracks("");
  EXPECT_EQ(rig.host.questions.size(), 1u);
}

}  // namespace
}  // namespace volmira
