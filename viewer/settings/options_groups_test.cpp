// The options panel's emphasis, node and segment, and capture groups on the panel, driven by
// their controls' events with hosts that record what reaches the main window.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/process_values.h"
#include "viewer/settings/c_opt.h"
#include "viewer/settings/capture_group.h"
#include "viewer/settings/emphasis_group.h"
#include "viewer/settings/node_segment_group.h"
#include "viewer/settings/settings_test_support.h"

namespace volmira {
namespace options_groups_test {

// The tests hand these codes straight to `COpt::OnWidgetNotify`, so a click is simulated without
// any window message.
constexpr int kLeft = 514, kRight = 517;

struct PanelHost : OptionsHost {
  // Read through the member, so a test can change `tipMode` and register the tooltips again on the
  // same panel.
  int ToolTipMode() const override { return tipMode; }
  int tipMode = 2;
};

struct FakeEmphasisHost : EmphasisHost {
  // Returns the fake's own object by reference, so what the group writes can be read back in the
  // test from `settings`.
  ViewSettings& Settings() override { return settings; }
  DepthReference& Depth() override { return depth; }
  bool HasDifference() const override { return difference; }
  // Flips between 0 and 1 as the click's only effect here, so `depth.mode` shows whether the group
  // called it.
  void ToggleDepthReference() override { depth.mode = 1 - depth.mode; }
  int DifMode() const override { return difMode; }
  void BuildDepthGain() override { ++depthBuilds; }
  void BuildDiffGain() override { ++diffBuilds; }
  void RequestRender() override { ++renders; }
  void ExportProcessedVolume() override { ++exports; }
  void RequestStop() override { ++stops; }
  ViewSettings settings;
  DepthReference depth;
  bool difference = true;
  int difMode = 0, depthBuilds = 0, diffBuilds = 0, renders = 0, exports = 0, stops = 0;
};

struct FakeNodeHost : NodeSegmentHost {
  ViewSettings& Settings() override { return settings; }
  VolumeDataSet& Data() override { return data; }
  PointList& Points(int list) override { return points[list]; }
  // A fixed time, so the stamp a cleared list receives can be compared exactly.
  int64_t Now() const override { return 12345; }
  void SwitchOnNodeLamp() override { ++nodeLamp; }
  // Really removes the file, unlike the other overrides here, which only record; the clear test
  // checks the disk afterwards.
  void DeleteFile(const std::string& path) override { std::filesystem::remove(path); }
  void OpenInTextEditor(const std::string& path) override { edited = path; }
  void SavePointFile() override { ++saves; }
  int TrimLevel() const override { return trimLevel; }
  // Counts the call but leaves `trimLevel` as it is, so a later store in the same test would still
  // see the old level.
  void EndTrimming() override { ++trimEnds; }
  // Bits pile up over several calls; a test that expects an exact value has to zero `requests`
  // first.
  void RequestRedraw(uint32_t bits) override { requests |= bits; }
  ViewSettings settings;
  VolumeDataSet data;
  PointList points[2];
  int trimLevel = 0, nodeLamp = 0, saves = 0, trimEnds = 0;
  uint32_t requests = 0;
  std::string edited;
};

struct FakeCaptureHost : CaptureHost {
  std::string CaptureFolder() const override { return "/cap"; }
  std::string Stamp() const override { return "261215-190000"; }
  int FramesLeft() const override { return frames; }
  // Leaves the frame count of a full turn, 360 / 10 = 36 for a step of 10. `FramesLeft` then
  // reports a running series until `StopSeries` zeroes it.
  void StartSeries(double step) override { started = step, frames = int(360 / step); }
  void StopSeries() override { frames = 0; }
  bool CaptureView(const std::string& path) override { return views.push_back(path), true; }
  int CapturePlane() const override { return plane; }
  // Folds the three arguments into one string, base:plane:format, so a single comparison checks
  // them all.
  bool CapturePlane(const std::string& base, int p, int format) override {
    planes.push_back(base + ":" + std::to_string(p) + ":" + std::to_string(format));
    return true;
  }
  void ShowMessage(const std::string&, const std::string& english) override { messages.push_back(english); }
  int frames = 0, plane = -1;
  double started = 0;
  std::vector<std::string> views, planes, messages;
};

class OptionsGroupsTest : public testing::SettingsTree {
 protected:
  // The language is set before `Create` so the captions start in English whatever an earlier test
  // left in the global. The groups are added before `Create` too, since the panel creates their
  // controls along with its own.
  void SetUp() override {
    testing::SettingsTree::SetUp();
    LanguageJa = 0;
    panel = std::make_unique<COpt>(host, nullptr);
    panel->AddGroup(emphasis, 111, 4);
    panel->AddGroup(nodes, 111, 116);
    panel->AddGroup(capture, 7, 182);
    ASSERT_TRUE(panel->Create());
  }
  // The window goes while the groups and hosts still exist, and the global language is put back
  // for the tests that follow.
  void TearDown() override {
    panel->DestroyWindow();
    LanguageJa = 0;
    testing::SettingsTree::TearDown();
  }
  // The order of these members matters. Each group takes a reference to its host, so the hosts
  // come first; the panel comes last and is therefore destroyed first, before the groups added to
  // it.
  PanelHost host;
  FakeEmphasisHost emphasisHost;
  FakeNodeHost nodeHost;
  FakeCaptureHost captureHost;
  EmphasisGroup emphasis{emphasisHost};
  NodeSegmentGroup nodes{nodeHost};
  CaptureGroup capture{captureHost};
  std::unique_ptr<COpt> panel;
};

TEST_F(OptionsGroupsTest, MovingADeepGainSwitchesDeepBoostOnAndRebuildsTheTable) {
  ViewSettings& s = emphasisHost.settings;
  s.depthBoost = false;
  emphasis.ShowSettings();
  // The field counts half decibels from -20, so +10 dB is (10 + 20) * 2 = 60. Setting the index
  // alone changes no setting; the event on the next line makes the group read it.
  emphasis.depGainNums[1].index = 60;  // the field after a drag: +10 dB
  panel->OnWidgetNotify(2414, kLeft);
  EXPECT_TRUE(s.depthBoost);
  EXPECT_EQ(emphasis.depEnableLamp.state, 1);
  EXPECT_DOUBLE_EQ(s.deepGain, 10.0);
  EXPECT_EQ(emphasisHost.depthBuilds, 1);
  EXPECT_EQ(emphasisHost.renders, 1);
  // The enable lamp toggles it off again.
  panel->OnWidgetNotify(2415, kLeft);
  EXPECT_FALSE(s.depthBoost);
  // Switching the boost off rebuilds the table as well, hence the second build.
  EXPECT_EQ(emphasisHost.depthBuilds, 2);
}

TEST_F(OptionsGroupsTest, TopAndSkinSwitchTheReferenceOnlyWhileSkinIsUsable) {
  // The second flag is what makes Skin usable: with it false the click on Top reaches neither the
  // host nor the table, with it true the same click switches the reference.
  emphasis.LampChanged(LoadLamp::kOptBelowSurface, LampState{false, false, ""});
  panel->OnWidgetNotify(2410, kLeft);
  EXPECT_EQ(emphasisHost.depth.mode, 0);
  EXPECT_EQ(emphasisHost.depthBuilds, 0);
  emphasis.LampChanged(LoadLamp::kOptBelowSurface, LampState{false, true, ""});
  panel->OnWidgetNotify(2410, kLeft);  // Top while Top is lit: Skin
  EXPECT_EQ(emphasisHost.depth.mode, 1);
  EXPECT_EQ(emphasis.referenceLamps[1].state, 1);
  EXPECT_EQ(emphasis.referenceLamps[0].state, 0);
  // The mirror case: Skin clicked while Skin is lit goes back to Top.
  panel->OnWidgetNotify(2411, kLeft);
  EXPECT_EQ(emphasisHost.depth.mode, 0);
  EXPECT_TRUE(emphasisHost.settings.depthBoost);
}

// If the clicked field holds 0 and the other -10, the two change places. From other pairs the
// clicked field becomes 0 and the other -10, so 3 and 4 clicked on the first give 0 and -10, while
// 0 and 0 clicked on the second give -10 and 0.
TEST_F(OptionsGroupsTest, RightClicksOnTheDifferenceGainsSwapThePair) {
  struct Case {
    int id;
    double a, b, wantA, wantB;
  };
  const Case cases[] = {
      {2520, 0, -10, -10, 0}, {2520, 3, 4, 0, -10}, {2521, -10, 0, 0, -10}, {2521, 0, 0, -10, 0}};
  DiffBoostSettings& b = emphasisHost.settings.diffBoost;
  for (const Case& c : cases) {
    emphasis.SetDiffGains(c.a, c.b);
    panel->OnWidgetNotify(c.id, kRight);
    EXPECT_DOUBLE_EQ(b.boostA, c.wantA) << c.id << " " << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(b.boostB, c.wantB) << c.id << " " << c.a << " " << c.b;
    // The shown field has to follow the setting: -10 dB is index 20 and 0 dB is index 40.
    EXPECT_EQ(emphasis.difGainNums[0].index, int((c.wantA + 20) * 2));
  }
  EXPECT_TRUE(b.enabled);
  // Four cases give four builds in all, so setting the pair and clicking it together cost one
  // build.
  EXPECT_EQ(emphasisHost.diffBuilds, 4);
  // Without difference data the values change, nothing is put in force.
  emphasisHost.difference = false;
  // The cases above left the boost on; it is cleared so that the click can be seen not to turn it
  // on again.
  b.enabled = false;
  panel->OnWidgetNotify(2520, kRight);
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(emphasisHost.diffBuilds, 4);
}

TEST_F(OptionsGroupsTest, TheCutoffKeepsTheShownBandAndTheModeBringsItsOwn) {
  DiffBoostSettings& b = emphasisHost.settings.diffBoost;
  // Three bands with different ends, so the slider's low value alone tells which one is shown:
  // -40, -5 or 20.
  b.bandA[0] = -40, b.bandA[1] = 40;
  b.cutoffBandA[0] = -5, b.cutoffBandA[1] = 5;
  b.bandB[0] = 20, b.bandB[1] = 90;
  emphasis.ShowSettings();
  EXPECT_EQ(int(emphasis.difBandBar.value[0]), -40);
  panel->OnWidgetNotify(2218, kLeft);
  EXPECT_TRUE(b.cutoff);
  EXPECT_EQ(int(emphasis.difBandBar.value[0]), -40);  // the slider keeps its band
  EXPECT_EQ(emphasis.difGainNums[0].colorIndex, 0);   // gains dimmed under the cut-off
  emphasisHost.difMode = 1;
  b.cutoff = false;
  // Mode and cut-off were changed behind the group's back, so the slider shows the second mode's
  // band only after this refresh.
  emphasis.ShowSettings();
  EXPECT_EQ(int(emphasis.difBandBar.value[0]), 20);
  EXPECT_EQ(int(emphasis.difBandBar.value[1]), 90);
}

TEST_F(OptionsGroupsTest, TheExportButtonStartsAndStopsOnlyWhileOn) {
  panel->OnWidgetNotify(2217, kLeft);
  EXPECT_EQ(emphasisHost.exports, 0);
  emphasis.LampChanged(LoadLamp::kExportV, LampState{true, true, ""});
  panel->OnWidgetNotify(2217, kLeft);
  EXPECT_EQ(emphasisHost.exports, 1);
  // Once a progress text is shown, the same button means stop, and the next click asks for that
  // instead of a second export.
  emphasis.ShowExportProgress("42");
  panel->OnWidgetNotify(2217, kLeft);
  EXPECT_EQ(emphasisHost.stops, 1);
}

// A voxel is kept when its trim value is at least the level: at level 2 the last two of 0, 1, 2,
// 3. Save writes the bit both ways, so voxel 0 goes from 0x04 to 0x00 for k = 2; Add only sets it,
// so 0x05 becomes 0x07 for k = 1 and voxel 0 keeps 0x04. The other seven bits must come through
// unchanged.
TEST(StoreSegmentTest, SaveAddAndClearOneBitByTheTrimLevel) {
  struct Case {
    int level, k;
    SegmentStore mode;
    std::vector<uint8_t> want;
  };
  const std::vector<uint8_t> trim = {0, 1, 2, 3};
  const std::vector<uint8_t> before = {0x04, 0x00, 0x05, 0xFF};
  const Case cases[] = {
      {0, 0, SegmentStore::kSave, {0x05, 0x01, 0x05, 0xFF}},  // level 0: every voxel
      {2, 2, SegmentStore::kSave, {0x00, 0x00, 0x05, 0xFF}},
      {2, 1, SegmentStore::kAdd, {0x04, 0x00, 0x07, 0xFF}},
      {0, 2, SegmentStore::kClear, {0x00, 0x00, 0x01, 0xFB}},  // segment 3
      {300, 0, SegmentStore::kSave, {0x04, 0x00, 0x04, 0xFE}},  // above any label: none
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> labels = before;
    // Room for the unsaved byte that `StoreSegment` expects after the voxels; it is taken off
    // again before the comparison, as `want` lists the four voxels only.
    labels.push_back(0);
    StoreSegment(labels.data(), trim.data(), 4, c.level, c.k, c.mode);
    labels.pop_back();
    EXPECT_EQ(labels, c.want) << c.level << " " << c.k;
  }
}

TEST_F(OptionsGroupsTest, ASegmentButtonStoresTheTrimmingAndMarksTheLabelsUnsaved) {
  VolumeDataSet& d = nodeHost.data;
  d.voxelCount = 4;
  d.trimMask = std::make_unique<uint8_t[]>(5);
  // With values 0 to 3 and level 2, voxels 2 and 3 are inside the trimming.
  for (int i = 0; i < 4; ++i) d.trimMask[size_t(i)] = uint8_t(i);
  nodeHost.trimLevel = 2;
  // This only arms the mode; nothing is stored until a segment button is clicked.
  panel->OnWidgetNotify(2710, kLeft);  // Save
  EXPECT_EQ(nodes.segStoreLamps[0].state, 1);
  panel->OnWidgetNotify(2722, kLeft);  // segment 3
  // The test never allocates the labels, so the store has to. The assertion stops the test here
  // because the next lines index the array.
  ASSERT_TRUE(d.segmentLabels);
  EXPECT_EQ(d.segmentLabels[0], 0);
  EXPECT_EQ(d.segmentLabels[3], 0x04);
  EXPECT_EQ(d.segmentLabels[4], 1);  // the unsaved byte
  // A store mode serves one click and then goes out, which is why the second click on the segment
  // below is a plain toggle.
  EXPECT_EQ(nodes.segStoreLamps[0].state, 0);
  EXPECT_EQ(nodes.segDispLamp.state, 1);
  EXPECT_EQ(nodeHost.trimEnds, 1);
  EXPECT_TRUE(nodeHost.requests & 0x1);
  // Without a store mode the button only toggles its lamp.
  nodeHost.requests = 0;
  panel->OnWidgetNotify(2722, kLeft);
  EXPECT_EQ(nodes.segUnitLamps[2].state, 0);
  // Exactly a tone mapping: the labels are unchanged, so no new projection may be requested.
  EXPECT_EQ(nodeHost.requests, 0x2u);
  // A right click on Show with Show off turns Show and every unit on.
  nodes.SetSegmentDisplay(false);
  for (int k = 0; k < 8; ++k) nodes.SetSegmentUnit(k, false);
  panel->OnWidgetNotify(2732, kRight);
  EXPECT_EQ(nodes.segDispLamp.state, 1);
  for (const CLed& l : nodes.segUnitLamps) EXPECT_EQ(l.state, 1);
}

TEST_F(OptionsGroupsTest, NodeClearKeepsTheUserFileAndDeletesTheNodeFile) {
  // The group derives the names of both point files from this path by changing the extension, so
  // they have to lie beside it.
  nodeHost.data.dataPath = (root / "scan.raw").string();
  testing::WriteText(root / "scan.user", "1 2 3 4 5\n");
  testing::WriteText(root / "scan.node", "1 2 3\n");
  nodeHost.points[0].points.resize(2);
  nodeHost.points[1].points.resize(3);
  // The clear buttons follow the shown count, not the list itself, so the counts are announced
  // after the lists are filled.
  nodes.ShowPointCount(0, 2);
  nodes.ShowPointCount(1, 3);
  panel->OnWidgetNotify(2614, kLeft);
  EXPECT_TRUE(nodeHost.points[0].points.empty());
  EXPECT_EQ(nodeHost.points[0].fileTime, 12345);
  EXPECT_TRUE(std::filesystem::exists(root / "scan.user"));
  EXPECT_EQ(nodes.nodeClearButtons[0].state, 0);
  EXPECT_EQ(nodes.nodeCountLabels[0].caption, "0");
  panel->OnWidgetNotify(2614, kLeft);  // off now: ignored
  panel->OnWidgetNotify(2616, kLeft);
  EXPECT_TRUE(nodeHost.points[1].points.empty());
  EXPECT_FALSE(std::filesystem::exists(root / "scan.node"));
  // Edit stays dark until a data set opened.
  panel->OnWidgetNotify(2615, kLeft);
  EXPECT_TRUE(nodeHost.edited.empty());
  nodes.LampChanged(LoadLamp::kEditUser, LampState{true, true, ""});
  panel->OnWidgetNotify(2615, kLeft);
  // Edit also has the list written once, so the editor is given a file that matches the points in
  // memory.
  EXPECT_EQ(nodeHost.saves, 1);
  EXPECT_EQ(nodeHost.edited, (root / "scan.user").string());
}

TEST_F(OptionsGroupsTest, TheImportedListsDarkColourIsDrawnInSchemeEight) {
  // List 1 is the imported one. The event takes the colour from the field, and both its number
  // fields change scheme, the size as well as the colour.
  nodes.nodeColorNums[1].index = 0;
  panel->OnWidgetNotify(2621, kLeft);
  EXPECT_EQ(nodes.nodeColorNums[1].colorIndex, 8);
  EXPECT_EQ(nodes.nodeSizeNums[1].colorIndex, 8);
  EXPECT_EQ(nodes.nodeShowLamps[1].state, 1);
  EXPECT_EQ(nodeHost.settings.node1Color, 0);
  EXPECT_EQ(nodeHost.nodeLamp, 1);
}

TEST_F(OptionsGroupsTest, CaptureButtonTakesSinglesSeriesAndPlanes) {
  capture.formatLamps[1].state = 0;
  panel->OnWidgetNotify(2212, kLeft);  // BMP
  EXPECT_EQ(capture.format, 1);
  panel->OnWidgetNotify(2215, kLeft);
  ASSERT_EQ(captureHost.views.size(), 1u);
  EXPECT_EQ(captureHost.views[0], "/cap/261215-190000.bmp");
  // A series of 10 degrees; the check box goes off, a second click stops the series.
  capture.stepNum.index = 11;
  capture.rotationLamp.state = 1;
  panel->OnWidgetNotify(2215, kLeft);
  EXPECT_DOUBLE_EQ(captureHost.started, 10.0);
  EXPECT_EQ(captureHost.frames, 36);
  EXPECT_EQ(capture.rotationLamp.state, 0);
  panel->OnWidgetNotify(2215, kLeft);
  EXPECT_EQ(captureHost.frames, 0);
  EXPECT_EQ(capture.captureButton.caption, "Capture");
  // Still the one single image: neither starting nor stopping the series may take a view of its
  // own.
  EXPECT_EQ(captureHost.views.size(), 1u);
  // Planes: a message while C is off, else the lit plane in the capture format.
  panel->OnWidgetNotify(2215, kRight);
  ASSERT_EQ(captureHost.messages.size(), 1u);
  EXPECT_EQ(captureHost.messages[0], "To output the original size image,\nturn on [C] and each of [Ax],[Sg],[Co].");
  captureHost.plane = 2;
  panel->OnWidgetNotify(2215, kRight);
  ASSERT_EQ(captureHost.planes.size(), 1u);
  // The base name comes without an extension, since the format, here 1 for BMP, is passed
  // separately.
  EXPECT_EQ(captureHost.planes[0], "/cap/261215-190000:2:1");
}

// The expected texts are Japanese although `SetUp` chose English: the tooltips do not depend on
// `LanguageJa`.
TEST_F(OptionsGroupsTest, TooltipsFollowTheModeAndNameTheirSide) {
  struct Case {
    int id, mode;
    const char* text;
  };
  const Case cases[] = {
      {2214, 1, "一周分の複数画像を保存"},
      {2214, 2, "回転で設定した角度ごとに一周分の複数枚の画像を保存します\n"
                "設定角度が10度の場合、10度ごとに角度を変えた36枚の画像が保存されます"},
      {2220, 2, "文字情報を含めます"},  // only a short text: the same in both modes
      {2101, 1, "対数補正"},
      {2102, 1, "ガンマ補正"},
      {2414, 1, "右側領域ゲイン"},
      {2521, 1, "右側領域ゲイン"},
      {2413, 1, "左側領域ゲイン"},
      {2710, 1, "トリミング領域の保存"},  // the second registration wins
  };
  for (const Case& c : cases) {
    host.tipMode = c.mode;
    // The mode takes effect only when the tooltips are registered again, so this runs for every
    // case.
    panel->SetToolTips();
    EXPECT_EQ(panel->ToolTipText(c.id), c.text) << c.id << " mode " << c.mode;
  }
}

TEST_F(OptionsGroupsTest, CaptionsFollowTheLanguageAndTheDifferenceMode) {
  EXPECT_EQ(emphasis.difEnableLamp.caption, "Enable");
  LanguageJa = 1;
  emphasisHost.difMode = 1;
  // Changing the language or the difference mode alters no caption by itself; they are written
  // again here.
  panel->SetCaptions();
  EXPECT_EQ(emphasis.difEnableLamp.caption, "飽和度強調");
  EXPECT_EQ(capture.captureButton.caption, "キャプチャ");
  EXPECT_EQ(nodes.segStoreLamps[2].caption, "消去");
  LanguageJa = 0;
  panel->SetCaptions();
  EXPECT_EQ(emphasis.depEnableLamp.caption, "Enable");
  EXPECT_EQ(capture.folderButton.caption, "Show folder");
}

}  // namespace options_groups_test
}  // namespace volmira
