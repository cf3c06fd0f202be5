#include "viewer/render/render_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "viewer/render/mip_test_scene.h"

namespace volmira {
namespace {

// The main window seen by the driver: a fake clock that each projection advances by
// renderCost, a fake mouse button, and the real projection of a small volume.
struct FakeHost : RenderDriverHost {
  testing::MipScene scene{4, 3, 2};
  int64_t clock = 1000;
  int renderCost = 500;
  bool buttonHeld = false;
  bool gpu = false;
  bool spinning = false;
  double threshold = 100;
  std::vector<int> strides;  // the stride of every projection (2 interactive)
  std::vector<int>* states = nullptr;  // when set, the state seen by every projection
  int shown = 0;
  std::vector<int> presentedAfter;  // the images shown when the view was put on the screen
  std::vector<std::string> info;
  std::vector<std::string> labelCalls;
  std::vector<int> busy;

  FakeHost() {
    for (auto& v : scene.voxels) v = 9;
  }
  int64_t NowMs() override { return clock; }
  bool GpuPath() const override { return gpu; }
  bool DataOpen() const override { return true; }
  bool ContinuousRotation() const override { return spinning; }
  double ProgressiveThresholdMs() const override { return threshold; }
  bool LanguageJa() const override { return false; }
  void PrepareRender() override {}
  void ProjectOnCpu() override {
    strides.push_back(scene.state == 2 ? 2 : 1);
    if (states) states->push_back(scene.state);
    scene.Render(3, nullptr, [this] { return buttonHeld; });
    clock += renderCost;
  }
  void ToneMapAndShow() override { ++shown; }
  void PresentViewNow() override { presentedAfter.push_back(shown); }
  void RenderOnGpu() override { clock += renderCost; }
  void SetInfoText(const std::string& key, const std::string& text) override {
    info.push_back(key + "=" + text);
  }
  void SetBusyBit(int bit, bool on) override { busy.push_back(on ? bit : -bit); }
  void ShowTimingLabel(int label, const std::string& text, uint32_t color) override {
    labelCalls.push_back(std::to_string(label) + ":" + text + ":" + std::to_string(color));
  }
  void ClearTrimPassPending() override { scene.render.runTrimPass = 0; }
  bool TrimPassPending() const override { return scene.render.runTrimPass != 0; }
};

// A drag queues moves while a frame renders: each frame is on the screen before the driver
// returns to take the next, or only every other one would be painted.
TEST(RenderDriver, ARenderInputAsksForIsOnTheScreenBeforeTheNextInput) {
  for (bool gpu : {false, true}) {
    FakeHost host;
    host.gpu = gpu;
    int32_t state = 0;
    RenderDriver driver(host, state);
    for (int move = 0; move < 3; ++move) {
      driver.RequestRender(true);
      ASSERT_EQ(host.presentedAfter.size(), size_t(move + 1)) << gpu;
      EXPECT_EQ(host.presentedAfter.back(), host.shown) << gpu;  // after the image, not before
    }
  }
}

TEST(RenderDriver, FastDataRendersInteractiveRequestsAtFullResolution) {
  FakeHost host;
  host.renderCost = 50;  // below the threshold
  RenderDriver driver(host, host.scene.state);
  driver.RequestRender(false);
  EXPECT_EQ(host.scene.state, 0);
  driver.RequestRender(true);
  EXPECT_EQ(host.scene.state, 0);
  EXPECT_EQ(host.strides, (std::vector<int>{1, 1}));
  EXPECT_EQ(host.busy, (std::vector<int>{1, 2, -2, -1, 1, 2, -2, -1}));
}

TEST(RenderDriver, SlowDataGoesLowResolutionThenRefines) {
  FakeHost host;
  RenderDriver driver(host, host.scene.state);
  host.threshold = 0;  // the last full render starts at 0: every interactive request is low
  std::vector<int> states;  // during each projection, then after its request
  host.states = &states;
  for (bool interactive : {true, true}) {
    driver.RequestRender(interactive);
    states.push_back(host.scene.state);
  }
  EXPECT_EQ(states, (std::vector<int>{2, 3, 2, 3}));
  EXPECT_EQ(host.strides, (std::vector<int>{2, 2}));
  EXPECT_EQ(driver.lastFullRenderMs(), 0);  // low-resolution renders are not timed as full
  host.info.clear();
  driver.RequestRender(false);  // 3 -> 4: the refinement with its note, then 0
  states.push_back(host.scene.state);
  EXPECT_EQ(states, (std::vector<int>{2, 3, 2, 3, 4, 0}));
  EXPECT_EQ(host.strides.back(), 1);
  EXPECT_EQ(host.info, (std::vector<std::string>{"Reading=making original-resolution MIP", "-Reading=",
                                                 "DataInfo=", "Location="}));
  EXPECT_EQ(driver.lastFullRenderMs(), 500);
  EXPECT_EQ(host.shown, 3);
}

TEST(RenderDriver, AHeldButtonAbandonsTheRefinementAndShowsNothing) {
  FakeHost host;
  host.threshold = 0;
  RenderDriver driver(host, host.scene.state);
  driver.RequestRender(true);
  ASSERT_EQ(host.scene.state, 3);
  const int shown = host.shown;
  host.buttonHeld = true;
  driver.RequestRender(false);
  EXPECT_EQ(host.scene.state, 3);  // 4 -> 5 in the projection, then back to 3
  EXPECT_EQ(host.shown, shown);
  EXPECT_EQ(driver.lastFullRenderMs(), 0);
  host.buttonHeld = false;
  driver.RequestRender(false);
  EXPECT_EQ(host.scene.state, 0);
  EXPECT_EQ(host.shown, shown + 1);
}

TEST(RenderDriver, ATrimRequestRendersAtFullResolutionToItsEnd) {
  FakeHost host;
  host.threshold = 0;
  RenderDriver driver(host, host.scene.state);
  driver.RequestRender(true);
  ASSERT_EQ(host.scene.state, 3);
  host.scene.lasso.assign(host.scene.lasso.size(), 1);
  host.scene.render.runTrimPass = 1;
  host.scene.render.trimValue = 1;
  host.buttonHeld = true;  // not abandoned while stamping
  driver.RequestRender(true);
  EXPECT_EQ(host.strides.back(), 1);
  EXPECT_EQ(host.scene.state, 0);
  EXPECT_EQ(std::count(host.scene.trim.begin(), host.scene.trim.end() - 1, 1), 24);
  EXPECT_EQ(host.scene.trim.back(), 1);  // the unsaved flag
  EXPECT_EQ(host.scene.render.runTrimPass, 0);
}

TEST(RenderDriver, RenderTimesAndTheirLabels) {
  EXPECT_EQ(RenderDriver::FormatRenderTime(999), "999 ms");
  EXPECT_EQ(RenderDriver::FormatRenderTime(1000), "1.00 s");
  EXPECT_EQ(RenderDriver::FormatRenderTime(12345), "12.35 s");
  FakeHost host;
  RenderDriver driver(host, host.scene.state);
  EXPECT_EQ(driver.labelText(0), "--- ms");
  host.renderCost = 999;
  driver.RequestRender(false);
  EXPECT_EQ(driver.labelText(0), "999 ms");
  EXPECT_FALSE(driver.labelDim(0));
  EXPECT_TRUE(driver.labelDim(2));
  host.renderCost = 1000;  // 1 ms more: not shown again
  host.labelCalls.clear();
  driver.RequestRender(false);
  EXPECT_EQ(driver.labelText(0), "999 ms");
  EXPECT_TRUE(host.labelCalls.empty());
  host.renderCost = 1002;
  driver.RequestRender(false);
  EXPECT_EQ(driver.labelText(0), "1.00 s");
  // Low resolution: "lo-reso" on the GPU label, the time on the CPU label, the time label dim.
  host.labelCalls.clear();
  host.renderCost = 300;
  driver.RequestRender(true);
  EXPECT_EQ(driver.labelText(1), "lo-reso");
  EXPECT_EQ(driver.labelText(2), "300 ms");
  EXPECT_TRUE(driver.labelDim(0));
  EXPECT_EQ(host.labelCalls, (std::vector<std::string>{"0::46260", "1:lo-reso:65535", "2:300 ms:65535"}));
}

TEST(RenderDriver, SpinningAveragesTheFrameTimes) {
  FakeHost host;
  host.spinning = true;
  host.threshold = 1e9;  // always full resolution
  RenderDriver driver(host, host.scene.state);
  for (int cost : {10, 20, 30}) {
    host.renderCost = cost;
    driver.RequestRender(true);
  }
  EXPECT_EQ(driver.labelText(2), "20 ms");
  EXPECT_EQ(driver.lastFullRenderMs(), 30);  // full frames are measured while spinning too
}

TEST(RenderDriver, ASlowSpinTurnsToLowResolutionAfterItsFirstFullFrame) {
  FakeHost host;
  host.spinning = true;
  host.threshold = 150;
  host.renderCost = 200;  // a full frame takes longer than the threshold
  RenderDriver driver(host, host.scene.state);
  for (int i = 0; i < 3; ++i) driver.RequestRender(true);
  EXPECT_EQ(host.strides, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(driver.lastFullRenderMs(), 200);  // the low-resolution frames are not measured
  EXPECT_EQ(host.scene.state, 3);
}

TEST(RenderDriver, GpuPathDoesNotUseTheStates) {
  FakeHost host;
  host.gpu = true;
  host.scene.state = 3;
  RenderDriver driver(host, host.scene.state);
  driver.RequestRender(false);
  EXPECT_EQ(host.scene.state, 3);
  EXPECT_TRUE(host.strides.empty());
  EXPECT_EQ(driver.labelText(0), "500 ms");
}

}  // namespace
}  // namespace volmira
