// The emphasis and the rotation capture series through the main dialog: the boost settings
// reach the rendered image and the series writes its frames, on the CPU and through the
// CPU-backed GPU library with its one stand-in device.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "controls/c_led_colors.h"
#include "controls/control_test_support.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "platform/device_context.h"
#include "platform/files_testing.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "viewer/main/app.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/main/viewer_state.h"
#include "viewer/overlays/c_bar_num.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

double MeanGrey(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  return sum / std::max(1, image.width() * image.height());
}

class DlgEmphasisTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root = temp_.path();
    fs::remove_all(root);
    fs::create_directories(root);
    dlg_testing::ResetViewerState(root);
    dlg_testing::WriteSampleAsDataPath(root);
    SaveProfileInt("Prf", "UseGpu", GetParam() ? 1 : 0);
    if (GetParam()) setenv("VOLMIRA_FAKE_GPU", "1", 1);
  }
  void TearDown() override {
    unsetenv("VOLMIRA_FAKE_GPU");
    fs::remove_all(root);
  }
  static void Ticks(CDlg& dlg, int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(&dlg, platform::kWmTimer, 1, 0);
  }
  // Thirty ticks, then more until the full-resolution image is shown (a loaded machine's slow
  // render shows a low-resolution one first).
  static void ShowFull(CDlg& dlg) {
    Ticks(dlg, 30);
    EXPECT_TRUE(dlg_testing::TickUntilFullImage(dlg)) << "no full-resolution image";
  }
  platform::ScopedTempFolder temp_{"emphasis"};
  fs::path root;
};

TEST_P(DlgEmphasisTest, DeepBoostGainsReachTheRenderedImage) {
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.gpuInUse, GetParam());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  EXPECT_EQ(dlg.loader.render.depthGainMode, 0);  // off as the data set's settings left it
  const double plain = MeanGrey(dlg.View()->SurfaceImage());
  ASSERT_GT(plain, 1.0);

  // -20 dB in front of and behind the ramp: every slice a hundredth.
  dlg.loader.view.depthBoost = true;
  dlg.loader.view.shallowGain = dlg.loader.view.deepGain = -20.0;
  dlg.BuildDepthGain();
  EXPECT_EQ(dlg.loader.render.depthGainMode, 1);
  EXPECT_FLOAT_EQ(dlg.loader.data.depthGain[0], 0.01f);
  RedrawRequests |= kRedrawRender;
  ShowFull(dlg);
  const double dimmed = MeanGrey(dlg.View()->SurfaceImage());
  EXPECT_LT(dimmed, plain * 0.5);

  dlg.loader.view.depthBoost = false;
  dlg.BuildDepthGain();
  EXPECT_EQ(dlg.loader.render.depthGainMode, 0);
  RedrawRequests |= kRedrawRender;
  ShowFull(dlg);
  EXPECT_NEAR(MeanGrey(dlg.View()->SurfaceImage()), plain, plain * 0.05);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The Diff lamp's Shift+click switches difference and saturation boost; the gain table is
// built again from the band kept for the new mode, and the band slider shows that band, as it
// shows the band a script sets.
TEST_P(DlgEmphasisTest, TheDiffLampsShiftClickSwitchesTheBoostMode) {
  if (GetParam()) GTEST_SKIP() << "the table is the same on both paths";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  if (dlg.loader.data.hasPartner != 1) GTEST_SKIP() << "the sample has no second wavelength";
  DiffBoostSettings& b = dlg.loader.view.diffBoost;
  b.enabled = true;
  b.cutoff = true;
  b.cutoffBandA[0] = -10, b.cutoffBandA[1] = 10;
  b.cutoffBandB[0] = 0, b.cutoffBandB[1] = 150;  // the whole range: nothing is cut
  const int before = dlg.difMode;
  dlg.OnControlEvent(1052, 517);
  const int after = dlg.difMode;
  EXPECT_NE(after, before);
  EXPECT_EQ(dlg.loader.render.useDiffGain, 1);
  auto cut = [&] {
    int n = 0;
    for (float g : dlg.loader.data.diffGainTable) n += g == 0.0f;
    return n;
  };
  const int cutFirst = cut();
  // The band slider shows the band kept for the new mode.
  const EmphasisGroup& e = dlg.settingsPanels->emphasis;
  EXPECT_EQ(int(e.difBandBar.value[0]), after == 1 ? 0 : -10);
  EXPECT_EQ(e.difBandBar.intValue[0], after == 1 ? 0 : -10);  // the number it shows
  dlg.OnControlEvent(1052, 517);
  EXPECT_EQ(dlg.difMode, before);
  EXPECT_EQ(int(e.difBandBar.value[0]), before == 1 ? 0 : -10);
  EXPECT_EQ(e.difBandBar.intValue[0], before == 1 ? 0 : -10);
  EXPECT_NE(cut(), cutFirst);  // the other mode's band
  dlg.commandLink.RunSeqCommand("diff boost", "range,5,30");
  EXPECT_EQ(e.difBandBar.intValue[0], 5);
  EXPECT_EQ(e.difBandBar.intValue[1], 30);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// A whole turn in numbered JPEGs, one a tick: step 45 gives 8 frames on the CPU, 90 gives 4
// on the GPU path, whose first tick writes nothing (the counts of every step are the capture
// series' own test).
TEST_P(DlgEmphasisTest, ARotationSeriesWritesOneNumberedFrameATick) {
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  const bool gpu = GetParam();
  const int frames = gpu ? 4 : 8;
  const auto before = dlg.view.current;
  dlg.StartRotationCapture(gpu ? 90 : 45);
  EXPECT_EQ(dlg.tick.rotationCaptureFrames, frames + (gpu ? 1 : 0));
  const fs::path folder = dlg.captureSeries.SeriesFolder((root / "capture").string());
  auto count = [&] {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  };
  Ticks(dlg, 1);
  EXPECT_EQ(count(), gpu ? 0 : 1);
  EXPECT_EQ(dlg.captureSeries.caption, gpu ? "0 / 4" : "1 / 8");
  EXPECT_EQ(dlg.captureSeries.scheme, 2);
  Ticks(dlg, frames + 5);
  EXPECT_EQ(dlg.tick.rotationCaptureFrames, 0);
  EXPECT_EQ(count(), frames);
  EXPECT_TRUE(fs::exists(folder / "001.jpg"));
  EXPECT_TRUE(fs::exists(folder / (gpu ? "004.jpg" : "008.jpg")));
  EXPECT_EQ(dlg.captureSeries.caption, "Capture");
  EXPECT_EQ(dlg.captureSeries.scheme, 6);
  EXPECT_NE(dlg.view.current, before);  // the view turned frame by frame
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The view records through the main dialog: each open attaches them (slot 00 goes), a slot
// holds the data's view settings and a picture of the view, and a load comes back to it.
TEST_P(DlgEmphasisTest, ViewRecordsSaveAndLoadTheOpenDataSet) {
  if (GetParam()) GTEST_SKIP() << "the records do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ViewRecordsLink& rec = dlg.viewRecords;
  ASSERT_TRUE(rec.viewSlots.Usable());
  const fs::path slot1 = rec.viewSlots.SlotFolder(1);
  const std::string ini = ViewSettingsPath(dlg.loader.data.dataPath, DataFolder);

  dlg.loader.view.depthBoost = true;  // as the emphasis lamp leaves it
  ASSERT_TRUE(rec.Save(0, true));
  EXPECT_TRUE(fs::exists(slot1 / "1.ini"));
  EXPECT_GT(fs::file_size(slot1 / "0.jpg"), 0u);
  EXPECT_FALSE(fs::exists(slot1 / "1.raw"));
  EXPECT_FALSE(rec.restoreLamp);

  dlg.loader.view.depthBoost = false;
  dlg.loader.SaveViewSettings();
  ASSERT_TRUE(rec.Load(0));
  EXPECT_TRUE(rec.restoreLamp);  // the state before the load is kept as slot 00
  EXPECT_EQ(rec.viewSlots.selectedSlot, 0);
  EXPECT_TRUE(dlg.loader.view.depthBoost);  // reloaded from the slot's settings
  ASSERT_TRUE(rec.RestoreOriginal());
  EXPECT_FALSE(dlg.loader.view.depthBoost);
  EXPECT_FALSE(rec.restoreLamp);
  EXPECT_TRUE(fs::exists(ini));

  // A new open drops slot 00.
  ASSERT_TRUE(rec.Load(0));
  EXPECT_TRUE(fs::exists(rec.viewSlots.SlotFolder(0)));
  dlg.OpenDataPath(dlg.loader.data.dataPath);
  Ticks(dlg, 5);
  EXPECT_FALSE(fs::exists(rec.viewSlots.SlotFolder(0)));
  EXPECT_FALSE(rec.restoreLamp);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The emphasis group's controls through the main dialog: moving a deep gain switches deep
// boost on and the image on screen follows, on the CPU and on the device.
TEST_P(DlgEmphasisTest, MovingADeepGainControlDimsTheRenderedImage) {
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  const double plain = MeanGrey(dlg.View()->SurfaceImage());
  ASSERT_GT(plain, 1.0);
  EmphasisGroup& e = dlg.settingsPanels->emphasis;
  EXPECT_FALSE(dlg.loader.view.depthBoost);
  e.depGainNums[0].index = e.depGainNums[1].index = 0;  // both fields dragged to -20 dB
  dlg.settingsPanels->options.OnWidgetNotify(2413, 514);
  EXPECT_TRUE(dlg.loader.view.depthBoost);
  EXPECT_EQ(e.depEnableLamp.state, 1);
  EXPECT_EQ(dlg.loader.render.depthGainMode, 1);
  ShowFull(dlg);
  EXPECT_LT(MeanGrey(dlg.View()->SurfaceImage()), plain * 0.5);
  // The enable lamp puts it out of force again.
  dlg.settingsPanels->options.OnWidgetNotify(2415, 514);
  EXPECT_EQ(dlg.loader.render.depthGainMode, 0);
  ShowFull(dlg);
  EXPECT_NEAR(MeanGrey(dlg.View()->SurfaceImage()), plain, plain * 0.05);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The capture button: a series of 10 degrees writes 36 frames, a plain click one picture,
// and the actual-size capture asks for C first.
TEST_P(DlgEmphasisTest, TheCaptureButtonTakesASeriesASingleAndAsksForThePlane) {
  std::vector<std::string> messages;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return platform::kIdOk;
  });
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  CaptureGroup& c = dlg.settingsPanels->capture;
  COpt& options = dlg.settingsPanels->options;
  c.stepNum.index = 11;  // 10 degrees
  c.rotationLamp.state = 1;
  options.OnWidgetNotify(2215, 514);
  EXPECT_EQ(c.rotationLamp.state, 0);
  const fs::path folder = dlg.captureSeries.SeriesFolder((root / "capture").string());
  Ticks(dlg, 45);
  EXPECT_EQ(dlg.tick.rotationCaptureFrames, 0);
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(folder)) frames += entry.path().extension() == ".jpg";
  EXPECT_EQ(frames, 36);
  EXPECT_TRUE(fs::exists(folder / "036.jpg"));
  EXPECT_EQ(c.captureButton.caption, "Capture");

  options.OnWidgetNotify(2215, 514);  // the check box is off again: one picture
  int singles = 0;
  for (const auto& entry : fs::directory_iterator(root / "capture")) singles += entry.path().extension() == ".jpg";
  EXPECT_EQ(singles, 1);

  dlg.SetLedState(1044, false);
  options.OnWidgetNotify(2215, 517);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "To output the original size image,\nturn on [C] and each of [Ax],[Sg],[Co].");
  platform::SetMessageBoxResponder(previous);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// A middle click opens the number entry of each options slider that has one, as on the main
// window's: each popup is for the slider clicked; Escape leaves the slider as it was. A wheel
// turned with the middle button held steps the value and opens nothing.
TEST_P(DlgEmphasisTest, AMiddleClickOnASliderOpensItsNumberEntry) {
  if (GetParam()) GTEST_SKIP() << "the popups do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  dlg.OnControlEvent(1004, 514);  // the options panel
  COpt& options = dlg.settingsPanels->options;
  ASSERT_TRUE(options.IsWindowVisible());
  EmphasisGroup& e = dlg.settingsPanels->emphasis;
  NodeSegmentGroup& n = dlg.settingsPanels->nodes;
  _CBar_* sliders[] = {&options.contrastBar, &options.gammaBar, &e.depRangeBar,
                       &e.difBandBar, &n.segSaturationBar, &n.segWhiteLevelBar,
                       static_cast<_CBar_*>(dlg.GetDlgItem(1031)), static_cast<_CBar_*>(dlg.GetDlgItem(1032))};
  platform::Rect opened{};
  int popups = 0;
  CBarNum::SetOpenObserver([&](CBarNum& p) {
    ++popups;
    opened = p.GetWindowRect();
    p.PostMessage(platform::kWmKeyDown, 0x1B, 0);  // Escape
  });
  for (_CBar_* bar : sliders) {
    ASSERT_TRUE(bar && bar->IsWindowVisible());
    const platform::Rect r = bar->GetClientRect(), screen = bar->GetWindowRect();
    const platform::Point middle{r.Width() / 2, r.Height() / 2};
    const int before = popups;
    volmira::testing::Click(*bar, middle, Qt::MiddleButton);
    platform::ProcessPendingMessages();
    EXPECT_EQ(popups, before + 1) << bar->Id() << ": no number entry";
    EXPECT_GE(opened.top, screen.bottom) << bar->Id() << ": the popup is not under the slider";
    volmira::testing::Press(*bar, middle, Qt::MiddleButton);
    volmira::testing::Wheel(*bar, middle, 120, Qt::MiddleButton);
    volmira::testing::Release(*bar, middle, Qt::MiddleButton);
    EXPECT_EQ(popups, before + 1) << bar->Id() << ": opened after a wheel turn";
  }
  CBarNum::SetOpenObserver(nullptr);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// A memo taken away by Del's right click, or by Save's right click (the slot saved again
// without it), leaves the memo plate empty on the screen, as does a bank whose slot has no
// memo; the Load lamp of a slot deleted after
// it was loaded loses the loaded slot's colours with it.
TEST_P(DlgEmphasisTest, AMemoTakenAwayLeavesItsPlateEmpty) {
  if (GetParam()) GTEST_SKIP() << "the records do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_TRUE(dlg.recordsPanel);
  CRec& rec = *dlg.recordsPanel;
  CFiler& filer = dlg.browser.filer();
  filer.OnControlEvent(int(filer.recLamp.Id()), 514);
  ASSERT_TRUE(rec.IsWindowVisible());
  auto middle = [](const platform::Window& w) {
    const platform::Rect r = w.GetClientRect();
    return platform::Point{r.Width() / 2, r.Height() / 2};
  };
  CLed& plate = rec.memoPlates[0];
  // The pixels of the plate in neither its grey nor its pointed green: the memo's text, and
  // the few corner pixels an empty plate has.
  auto textPixels = [&] {
    platform::DeviceContext dc(&plate);
    const platform::Rect r = plate.GetClientRect();
    int n = 0;
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) {
        const ColorRef c = dc.GetPixel(x, y);
        n += c != platform::Rgb(0x3C, 0x3C, 0x3C) && c != platform::Rgb(0x3C, 0x64, 0x3C);
      }
    return n;
  };
  volmira::testing::Click(rec.saveLamps[0], middle(rec.saveLamps[0]));
  ASSERT_EQ(rec.loadLamps[0].state, 1);
  const int empty = textPixels();
  for (CLed* lamp : {&rec.deleteLamps[0], &rec.saveLamps[0]}) {
    rec.StartMemoEdit(0);
    rec.memoEditor.SetWindowText("vessel map");
    rec.EndMemoEdit(true);
    ASSERT_EQ(dlg.viewRecords.viewSlots.Memo(1), "vessel map");
    EXPECT_GT(textPixels(), empty + 20) << "the memo is not drawn";
    volmira::testing::Click(*lamp, middle(*lamp), Qt::RightButton);
    platform::ProcessPendingMessages();
    EXPECT_EQ(dlg.viewRecords.viewSlots.Memo(1), "") << lamp->Id();
    EXPECT_EQ(rec.loadLamps[0].state, 1) << lamp->Id();
    EXPECT_EQ(textPixels(), empty) << lamp->Id() << ": the memo taken away is still on the plate";
  }
  // The next bank, whose first slot has no memo, does not show the first bank's on that row.
  rec.StartMemoEdit(0);
  rec.memoEditor.SetWindowText("vessel map");
  rec.EndMemoEdit(true);
  volmira::testing::Click(rec.bankLamps[1], middle(rec.bankLamps[1]));
  volmira::testing::Click(rec.saveLamps[0], middle(rec.saveLamps[0]));  // slot 11, no memo
  platform::ProcessPendingMessages();
  ASSERT_EQ(rec.loadLamps[0].state, 1);
  EXPECT_EQ(textPixels(), empty) << "slot 11 shows the memo of slot 1";
  volmira::testing::Click(rec.bankLamps[0], middle(rec.bankLamps[0]));
  platform::ProcessPendingMessages();
  volmira::testing::Click(rec.loadLamps[0], middle(rec.loadLamps[0]));
  platform::ProcessPendingMessages();
  EXPECT_EQ(rec.loadLamps[0].frameColor, LampScheme(4).frame);
  volmira::testing::Click(rec.deleteLamps[0], middle(rec.deleteLamps[0]));
  platform::ProcessPendingMessages();
  EXPECT_EQ(rec.loadLamps[0].state, 0);
  EXPECT_EQ(rec.loadLamps[0].frameColor, LampScheme(5).frame) << "an empty row keeps the loaded slot's mark";
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The records window through its lamps: Save fills the row, Load keeps the state before as
// slot 00, "Restore to original" goes back to it.
TEST_P(DlgEmphasisTest, TheRecordsWindowSavesLoadsAndRestores) {
  if (GetParam()) GTEST_SKIP() << "the records do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  ASSERT_TRUE(dlg.recordsPanel);
  CRec& rec = *dlg.recordsPanel;
  CFiler& filer = dlg.browser.filer();
  filer.OnControlEvent(int(filer.recLamp.Id()), 514);
  EXPECT_EQ(filer.recLamp.state, 1);
  EXPECT_EQ(rec.loadLamps[0].state, 0);

  dlg.loader.view.depthBoost = true;
  rec.OnWidgetNotify(9530, 514);
  EXPECT_EQ(rec.loadLamps[0].state, 1);
  EXPECT_EQ(rec.deleteLamps[0].state, 1);
  EXPECT_FALSE(rec.dateLabels[0].caption.empty());
  EXPECT_EQ(rec.timeLabels[0].caption.size(), 5u);

  dlg.loader.view.depthBoost = false;
  dlg.loader.SaveViewSettings();
  rec.OnWidgetNotify(9570, 514);
  EXPECT_TRUE(dlg.loader.view.depthBoost);
  EXPECT_EQ(rec.restoreLamp.state, 1);
  rec.OnWidgetNotify(9503, 514);
  EXPECT_FALSE(dlg.loader.view.depthBoost);
  EXPECT_EQ(rec.restoreLamp.state, 0);

  // A memo typed into row 1 is kept in the slot; Esc drops an edit.
  rec.StartMemoEdit(0);
  rec.memoEditor.SetWindowText("vessel map");
  rec.EndMemoEdit(true);
  EXPECT_EQ(rec.memoPlates[0].caption, "vessel map");
  EXPECT_EQ(dlg.viewRecords.viewSlots.Memo(1), "vessel map");
  rec.OnWidgetNotify(9540, 517);  // Del's right click: only the memo goes
  EXPECT_EQ(dlg.viewRecords.viewSlots.Memo(1), "");
  EXPECT_EQ(rec.loadLamps[0].state, 1);
  rec.OnWidgetNotify(9540, 514);
  EXPECT_EQ(rec.loadLamps[0].state, 0);

  // Slots 02, 05 and 07 light Sort; sorting renumbers them 01 to 03.
  for (int id : {9531, 9534, 9536}) rec.OnWidgetNotify(id, 514);
  EXPECT_EQ(rec.sortLamp.state, 1);
  rec.OnWidgetNotify(9513, 514);
  EXPECT_EQ(rec.sortLamp.state, 0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rec.loadLamps[size_t(r)].state, 1) << r;
  EXPECT_EQ(rec.loadLamps[3].state, 0);
  // With the tracing lamp on, the active tool's results are written and go into the slot.
  dlg.config.traceMode = 2;
  dlg.SetLedState(1071, true);
  rec.OnWidgetNotify(9539, 514);
  EXPECT_TRUE(fs::exists(fs::path(dlg.viewRecords.viewSlots.SlotFolder(10)) / "1.track"));
  dlg.SetLedState(1071, false);
  dlg.config.traceMode = -1;
  // The second bank shows slots 11 to 20; the bank is kept for the next start.
  rec.OnWidgetNotify(9511, 514);
  EXPECT_EQ(rec.numberLabels[0].caption, "11");
  EXPECT_EQ(rec.loadLamps[0].state, 0);
  dlg.CloseOnce();
  EXPECT_EQ(LoadProfileInt("config", "IniBank", 0), 1);
  dlg.DestroyWindow();
}

// The sequencer's "deep boost", "diff boost" and "capture" verbs set the groups' controls, and
// the tooltip mode of the preferences reaches the groups' tips.
TEST_P(DlgEmphasisTest, SequencerVerbsAndTheTooltipModeReachTheGroups) {
  if (GetParam()) GTEST_SKIP() << "the controls do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  EmphasisGroup& e = dlg.settingsPanels->emphasis;
  CaptureGroup& c = dlg.settingsPanels->capture;
  dlg.commandLink.RunSeqCommand("deep boost", "gain,-6,3.2");
  EXPECT_EQ(e.depGainNums[0].index, 28);  // -6 dB
  EXPECT_EQ(e.depGainNums[1].index, 46);  // +3 dB, the nearest half step
  dlg.commandLink.RunSeqCommand("deep boost", "on");
  EXPECT_EQ(e.depEnableLamp.state, 1);
  EXPECT_GT(dlg.loader.render.depthGainMode, 0);  // in force, measured from the skin
  dlg.commandLink.RunSeqCommand("capture", "type,csv");
  EXPECT_EQ(c.format, 2);
  EXPECT_EQ(c.formatLamps[2].state, 1);
  dlg.commandLink.RunSeqCommand("capture", "show,bars");
  EXPECT_EQ(c.showLamps[0].state, 0);
  EXPECT_EQ(c.showLamps[1].state, 1);
  EXPECT_EQ(LoadProfileInt("Option", "CapShow2", 1), 0);
  if (dlg.loader.data.hasPartner == 1) {
    dlg.commandLink.RunSeqCommand("diff boost", "cutoff,on");
    EXPECT_EQ(e.difCutoffLamp.state, 1);
    EXPECT_TRUE(dlg.loader.view.diffBoost.cutoff);
  }
  COpt& options = dlg.settingsPanels->options;
  dlg.preferencesHost.ToolTipModeChanged(1);
  EXPECT_EQ(options.ToolTipText(2214), "一周分の複数画像を保存");
  dlg.preferencesHost.ToolTipModeChanged(2);
  EXPECT_EQ(options.ToolTipText(2214),
            "回転で設定した角度ごとに一周分の複数枚の画像を保存します\n"
            "設定角度が10度の場合、10度ごとに角度を変えた36枚の画像が保存されます");
  EXPECT_EQ(options.ToolTipText(2521), "スライダーの右側領域内のゲインを設定します");
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// A data set's DifBoost line of ten tokens: no cut-off, the cut-off bands copied from the
// plain ones, a reversed band replaced by the mode's whole range, gains on their steps.
TEST_P(DlgEmphasisTest, AShortDifBoostLineFallsBackAndReachesTheControls) {
  if (GetParam()) GTEST_SKIP() << "the controls do not depend on the render path";
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  dlg.loader.view.diffBoost.cutoff = true;
  dlg.loader.SaveViewSettings();
  const std::string ini = ViewSettingsPath(dlg.loader.data.dataPath, DataFolder);
  std::ifstream in(ini, std::ios::binary);
  std::string text, line;
  while (std::getline(in, line))
    if (line.rfind("DifBoost", 0) != 0) text += line + "\n";
  in.close();
  std::ofstream(ini, std::ios::binary) << text << "DifBoost = 1 2.3 -4 0 50 20 10 90\n";
  dlg.OpenDataPath(dlg.loader.data.dataPath);
  Ticks(dlg, 10);
  const DiffBoostSettings& b = dlg.loader.view.diffBoost;
  EXPECT_FALSE(b.cutoff);
  EXPECT_EQ(b.bandA[0], -100);
  EXPECT_EQ(b.bandA[1], 100);
  EXPECT_EQ(b.cutoffBandB[0], 10);
  EXPECT_EQ(b.cutoffBandB[1], 90);
  EXPECT_DOUBLE_EQ(b.boostA, 2.5);
  EXPECT_DOUBLE_EQ(b.boostB, -4.0);
  EmphasisGroup& e = dlg.settingsPanels->emphasis;
  EXPECT_EQ(e.difCutoffLamp.state, 0);
  EXPECT_EQ(e.difGainNums[0].index, 45);
  EXPECT_EQ(e.difEnableLamp.state, dlg.loader.data.hasPartner == 1 ? 1 : 0);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The segment and node controls through the main dialog: Save at trim level 0 puts every
// voxel into the segment and the colouring on; clearing the user nodes keeps the .user file,
// and the periodic check does not read it back.
TEST_P(DlgEmphasisTest, SegmentSaveAndNodeClearThroughTheOptionsPanel) {
  if (GetParam()) GTEST_SKIP() << "the controls do not depend on the render path";
  auto previous = platform::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) {
    return platform::kIdOk;
  });
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  VolumeDataSet& d = dlg.loader.data;
  ASSERT_GT(d.voxelCount, 0u);
  COpt& options = dlg.settingsPanels->options;
  NodeSegmentGroup& n = dlg.settingsPanels->nodes;
  dlg.loader.trim.level = 0;
  options.OnWidgetNotify(2710, 514);
  options.OnWidgetNotify(2720, 514);
  ASSERT_TRUE(d.segmentLabels);
  uint64_t inSegment = 0;
  for (uint64_t v = 0; v < d.voxelCount; ++v) inSegment += d.segmentLabels[v] & 1;
  EXPECT_EQ(inSegment, d.voxelCount);
  EXPECT_EQ(d.segmentLabels[d.voxelCount], 1);
  EXPECT_EQ(n.segDispLamp.state, 1);
  EXPECT_FALSE(dlg.LampOn(1043));
  EXPECT_TRUE(dlg.CurrentToneSettings().segmentView);

  const fs::path user = fs::path(d.dataPath).replace_extension("user");
  std::ofstream(user) << "10 10 10 4 0\n";
  Ticks(dlg, 60);  // the periodic check reads the new file
  if (dlg.loader.points[0].points.empty()) GTEST_SKIP() << "the point falls outside the sample";
  EXPECT_EQ(n.nodeClearButtons[0].state, 1);
  options.OnWidgetNotify(2614, 514);
  EXPECT_TRUE(dlg.loader.points[0].points.empty());
  EXPECT_TRUE(fs::exists(user));
  Ticks(dlg, 60);
  EXPECT_TRUE(dlg.loader.points[0].points.empty());
  EXPECT_EQ(n.nodeCountLabels[0].caption, "0");
  platform::SetMessageBoxResponder(previous);
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

// The deep boost counts its slices from the depth reference: whichever way the reference
// changes (the main window's Skin and Top lamps, the sequencer's slab and colour verbs), the
// table and its mode are the ones the deep boost builds for the new reference.
TEST_P(DlgEmphasisTest, TheDepthGainFollowsEveryChangeOfTheDepthReference) {
  CDlg dlg(VOLMIRA_PROGRAM_DIR);
  ASSERT_TRUE(dlg.Create());
  ShowFull(dlg);
  const VolumeDataSet& d = dlg.loader.data;
  ASSERT_GT(d.voxelCount, 0u);
  // A surface ten slices down, read as the plug-ins have the viewer read it.
  std::vector<uint16_t> surface(size_t(d.width) * d.height, 10);
  std::ofstream(GetPathWithoutExt(d.dataPath) + ".mask", std::ios::binary)
      .write(reinterpret_cast<const char*>(surface.data()), std::streamsize(surface.size() * 2));
  dlg.commandLink.RunPlainCommand("load mask", "");
  ASSERT_FALSE(dlg.Lamp(1054)->disabled);
  dlg.loader.view.depthBoost = true;
  dlg.loader.view.shallowGain = -6.0, dlg.loader.view.deepGain = 6.0;
  dlg.BuildDepthGain();
  const struct {
    const char* way;
    std::function<void()> run;
    int reference;
  } ways[] = {
      {"the Skin lamp", [&] { dlg.OnControlEvent(1054, 514); }, 1},
      {"the Top lamp", [&] { dlg.OnControlEvent(1055, 514); }, 0},
      {"seq slab,skin", [&] { dlg.commandLink.RunSeqCommand("slab", "skin"); }, 1},
      {"seq slab,top", [&] { dlg.commandLink.RunSeqCommand("slab", "top"); }, 0},
      {"seq color,mask", [&] { dlg.commandLink.RunSeqCommand("color", "mask"); }, 1},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    w.run();
    ASSERT_EQ(d.surfaceWindow, w.reference);
    const int mode = dlg.loader.render.depthGainMode;
    const std::vector<float> table(d.depthGain.get(), d.depthGain.get() + d.depth);
    EXPECT_EQ(mode, w.reference == 1 ? 2 : 1);
    dlg.BuildDepthGain();
    EXPECT_EQ(mode, dlg.loader.render.depthGainMode);
    EXPECT_EQ(table, std::vector<float>(d.depthGain.get(), d.depthGain.get() + d.depth));
  }
  dlg.CloseOnce();
  dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, DlgEmphasisTest, ::testing::Values(false, true));

}  // namespace
