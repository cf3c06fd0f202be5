// The GPU render path over the CPU-backed library with a stand-in device: the display thread
// only from the second frame on, the fetch only after both threads, the timing labels, the
// benchmark line and the fall-back when the library fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gpu/gpu_test_support.h"
#include "viewer/render/gpu_render_path.h"

namespace volmira {
namespace {

using volmira_gpu::testing::Block;
using volmira_gpu::testing::CpuLibrary;
using volmira_gpu::testing::FakeDevice;

struct FrameHost : GpuViewerHost {
  const RENDER* render = nullptr;
  std::vector<uint16_t> seenByDisplay;  // the image buffer as the display thread found it
  int displays = 0, presents = 0, switchedToCpu = 0;
  std::thread::id displayThread, presentThread;
  std::vector<std::string> debugLines, messages;
  void DisplayPreviousFrame() override {
    ++displays;
    displayThread = std::this_thread::get_id();
    // Long enough for the device to finish first: its image must not arrive meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    seenByDisplay.assign(render->mipImage, render->mipImage + render->mipSize * render->mipSize);
  }
  void PresentDisplayedFrame() override {
    ++presents;
    presentThread = std::this_thread::get_id();
  }
  void ShowDebugLine(const std::string& text) override { debugLines.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SwitchToCpu() override { ++switchedToCpu; }
};

// A 4 x 4 x 1 volume on a 4 x 4 image: voxel (x, y) lands on pixel (x, y) at the identity
// view and on pixel (3 - x, y) when flipped about y.
struct Scene {
  FakeDevice device;
  Block b{4, 4, 1, 4};
  FrameHost host;
  GpuRenderPath path{CpuLibrary(), host};
  Scene() {
    b.r.centerX = 2;
    b.r.centerY = 2;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) b.at(x, y, 0) = PackGpuVoxel(uint16_t(10 + x + 4 * y), 0, 0);
    host.render = &b.r;
    EXPECT_EQ(CpuLibrary().RenderInit1(&b.r), VOLMIRA_GPU_OK);
    EXPECT_EQ(CpuLibrary().SetSlice(&b.r, 0, 1), VOLMIRA_GPU_OK);
  }
  void Flip() {
    b.r.projection[0] = -1;
    b.r.centerX = 1;  // u = -(x - 1) + 2 = 3 - x
  }
};

void ExpectConsistentLabels(const GpuRenderOutcome& o) {
  EXPECT_EQ(o.gpuLabelDim, o.renderMs <= o.displayMs);
  EXPECT_EQ(o.cpuLabelDim, o.displayMs < o.renderMs);
  EXPECT_EQ(o.gpuText, std::to_string(o.renderMs) + " ms");
  EXPECT_EQ(o.cpuText, o.displayMs ? std::to_string(o.displayMs) + " ms" : "");
}

TEST(GpuRenderPath, TheFirstFrameStartsNoDisplayThreadAndIsFetched) {
  Scene sc;
  GpuRenderOutcome o = sc.path.Render(sc.b.r, false);
  ASSERT_EQ(o.status, VOLMIRA_GPU_OK);
  EXPECT_FALSE(o.displayRan);
  EXPECT_EQ(sc.host.displays, 0);
  EXPECT_EQ(sc.host.presents, 0);
  EXPECT_TRUE(sc.path.hasFrame());
  EXPECT_EQ(sc.b.image[1 * 4 + 3], 10 + 3 + 4);
  EXPECT_EQ(sc.b.source[3 * (1 * 4 + 3)], 3);
  ExpectConsistentLabels(o);
}

TEST(GpuRenderPath, LaterFramesShowThePreviousFrameWhileTheDeviceRendersAndFetchAfterBoth) {
  Scene sc;
  ASSERT_EQ(sc.path.Render(sc.b.r, false).status, VOLMIRA_GPU_OK);
  const std::vector<uint16_t> first = sc.b.image;
  sc.Flip();
  GpuRenderOutcome o = sc.path.Render(sc.b.r, false);
  ASSERT_EQ(o.status, VOLMIRA_GPU_OK);
  EXPECT_TRUE(o.displayRan);
  EXPECT_EQ(sc.host.displays, 1);
  EXPECT_EQ(sc.host.seenByDisplay, first);  // the new image came only after the display ended
  EXPECT_NE(sc.b.image, first);
  EXPECT_EQ(sc.b.image[1 * 4 + 0], 10 + 3 + 4);  // flipped
  // Qt paints on its own thread: drawn on the display thread, presented on the caller's.
  EXPECT_NE(sc.host.displayThread, std::this_thread::get_id());
  EXPECT_EQ(sc.host.presents, 1);
  EXPECT_EQ(sc.host.presentThread, std::this_thread::get_id());
  EXPECT_GE(o.displayMs, 30);
  ExpectConsistentLabels(o);
  EXPECT_EQ(sc.path.displayedMatrix()[0], -1);
  EXPECT_EQ(sc.path.displayedPivot()[0], 1);
}

TEST(GpuRenderPath, TheContinuousRotationShowsItsAverageAfter102Frames) {
  Scene sc;
  sc.host.render = nullptr;
  struct QuickHost : FrameHost {
    void DisplayPreviousFrame() override {}
    void SleepMs(int) override { std::this_thread::yield(); }
  } quick;
  GpuRenderPath path(CpuLibrary(), quick);
  for (int frame = 1; frame <= 101; ++frame) ASSERT_EQ(path.Render(sc.b.r, true).status, VOLMIRA_GPU_OK);
  EXPECT_TRUE(quick.debugLines.empty());
  ASSERT_EQ(path.Render(sc.b.r, true).status, VOLMIRA_GPU_OK);
  ASSERT_EQ(quick.debugLines.size(), 1u);
  double gpu = -1, cpu = -1;
  char tail = 0;
  EXPECT_EQ(std::sscanf(quick.debugLines[0].c_str(), "GPU: %lf ms CPU: %lf m%c", &gpu, &cpu, &tail), 3)
      << quick.debugLines[0];
  EXPECT_EQ(tail, 's');
  EXPECT_GE(gpu, 0);
  EXPECT_GE(cpu, 0);
  ASSERT_EQ(path.Render(sc.b.r, true).status, VOLMIRA_GPU_OK);
  EXPECT_EQ(quick.debugLines.size(), 1u);
}

TEST(GpuRenderPath, APollOfMoreThan1000ChecksStillWaitsForBothThreads) {
  Scene sc;
  struct CountingHost : FrameHost {
    std::atomic<int> checks{0};
    void SleepMs(int) override {
      ++checks;
      std::this_thread::yield();
    }
    void DisplayPreviousFrame() override {
      while (checks < 1500) std::this_thread::yield();
      seenByDisplay.assign(render->mipImage, render->mipImage + 16);
    }
  } host;
  host.render = &sc.b.r;
  GpuRenderPath path(CpuLibrary(), host);
  ASSERT_EQ(path.Render(sc.b.r, false).status, VOLMIRA_GPU_OK);
  const std::vector<uint16_t> first = sc.b.image;
  sc.Flip();
  ASSERT_EQ(path.Render(sc.b.r, false).status, VOLMIRA_GPU_OK);
  EXPECT_GE(host.checks, 1500);
  EXPECT_EQ(host.seenByDisplay, first);
  EXPECT_EQ(sc.b.image[1 * 4 + 0], 10 + 3 + 4);  // the new frame, complete
}

TEST(GpuRenderPath, AFailingRenderFetchesNothingAndFallsBackToTheCpu) {
  Scene sc;
  ASSERT_EQ(sc.path.Render(sc.b.r, false).status, VOLMIRA_GPU_OK);
  CpuLibrary().RenderFinish(&sc.b.r);  // the device side is gone
  std::fill(sc.b.image.begin(), sc.b.image.end(), 5);
  GpuRenderOutcome o = sc.path.Render(sc.b.r, false);
  EXPECT_EQ(o.status, VOLMIRA_GPU_NOT_INITIALISED);
  EXPECT_EQ(sc.b.image, std::vector<uint16_t>(16, 5));
  EXPECT_EQ(sc.host.switchedToCpu, 1);
  EXPECT_EQ(sc.host.messages,
            std::vector<std::string>{"Due to insufficient GPU memory, drawing will be done by CPU."});
  EXPECT_FALSE(sc.path.hasFrame());
}

}  // namespace
}  // namespace volmira
