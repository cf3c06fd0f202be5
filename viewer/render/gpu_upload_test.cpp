// The upload of a data set into the CPU-backed GPU library: batches of the staging size, the
// message for slices the device cannot hold, and the fall-back to the CPU when a call fails.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu_test_support.h"
#include "viewer/render/gain_tables.h"
#include "viewer/render/gpu_upload.h"

namespace volmira {
namespace {

using volmira_gpu::testing::CpuLibrary;
using volmira_gpu::testing::FakeDevice;

struct RecordingHost : GpuViewerHost {
  bool gpu = true;
  std::vector<std::string> info, messages;
  int switchedToCpu = 0;
  bool GpuInUse() const override { return gpu; }
  void SetInfoText(const std::string& key, const std::string& text) override {
    info.push_back(key + "=" + text);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SwitchToCpu() override { ++switchedToCpu; }
};

// An open data set of w x h x d with distinct voxels, differences and labels, and its block.
struct OpenData {
  VolumeDataSet data;
  RENDER render{};
  OpenData(int w, int h, int d, int stagingSlices) {
    data.SetDimensions(w, h, d);
    EXPECT_TRUE(data.GrowVoxelArrays());
    EXPECT_TRUE(data.AllocateOpenBuffers(stagingSlices));
    data.hasPartner = 1;
    for (uint64_t i = 0; i < data.voxelCount; ++i) {
      data.voxels[i] = uint16_t(i * 7 + 1);
      data.diffPercent[i] = int8_t(int(i % 201) - 100);
      data.trimMask[i] = uint8_t(i % 5);
    }
    for (uint32_t i = 0; i < data.sliceSize; ++i) data.surfaceMap[i] = 0;
    data.diffGainTable.fill(1.0f);
    render.width = w;
    render.height = h;
    render.depth = d;
    render.mipSize = int(data.mipSize);
    render.surfaceMap = data.surfaceMap.get();
    render.depthGain = data.depthGain.get();
    render.diffGain = data.diffGainTable.data();
  }
};

TEST(GpuUpload, SendsEveryResidentSliceInBatchesOfTheStagingSize) {
  FakeDevice device;
  RecordingHost host;
  GpuUploader upload(CpuLibrary(), host);
  OpenData open(5, 4, 7, 3);  // batches of 3, 3 and a last one of 1
  ASSERT_EQ(upload.UploadVolumeToGpu(open.data, open.render), VOLMIRA_GPU_OK);
  EXPECT_EQ(open.render.residentSlices, 7);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.info, (std::vector<std::string>{"Reading=initializing GPU...", "-Reading="}));

  std::vector<GpuVoxel> back(open.data.voxelCount);
  open.render.sliceBuffer = back.data();
  ASSERT_EQ(CpuLibrary().GetSlice(&open.render, 0, 7), VOLMIRA_GPU_OK);
  for (uint64_t i = 0; i < open.data.voxelCount; ++i)
    ASSERT_EQ(back[i], PackGpuVoxel(open.data.voxels[i], open.data.diffPercent[i], open.data.trimMask[i]))
        << "voxel " << i;
}

TEST(GpuUpload, SaysWhichSlicesTheDeviceCannotHold) {
  struct Case {
    int freeMiB;
    bool gpuInUse;
    int resident;
    const char* message;
    VolmiraGpuStatus status;
  } cases[] = {
      // 256 x 256 slices of 256 KiB: 1 MiB beyond the reserve holds 4.
      {101, true, 4,
       "Slices 5 to 7 are not displayed because the amount of GPU memory is insufficient. \n"
       "Use CPU mode to view the entire volume.",
       VOLMIRA_GPU_OK},
      // Not one slice: the GPU would show a black view; the CPU renders instead.
      {100, true, 0, "Due to insufficient GPU memory, drawing will be done by CPU.",
       VOLMIRA_GPU_OUT_OF_MEMORY},
      {101, false, 4, nullptr, VOLMIRA_GPU_OK},  // on the CPU path nothing is said
  };
  for (const Case& c : cases) {
    FakeDevice device(c.freeMiB);
    RecordingHost host;
    host.gpu = c.gpuInUse;
    GpuUploader upload(CpuLibrary(), host);
    OpenData open(256, 256, 7, 3);
    ASSERT_EQ(upload.UploadVolumeToGpu(open.data, open.render), c.status);
    EXPECT_EQ(open.render.residentSlices, c.resident);
    if (c.message)
      EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.switchedToCpu, c.status == VOLMIRA_GPU_OK ? 0 : 1);
  }
}

TEST(GpuUpload, ReadsTheDevicesTrimLabelsBackInBatches) {
  FakeDevice device;
  RecordingHost host;
  GpuUploader upload(CpuLibrary(), host);
  OpenData open(5, 4, 7, 3);
  ASSERT_EQ(upload.UploadVolumeToGpu(open.data, open.render), VOLMIRA_GPU_OK);
  open.render.trimValue = 4;
  ASSERT_EQ(upload.LowerTrimLabels(open.render, 2), VOLMIRA_GPU_OK);  // labels 3 and 4 become 2
  std::vector<uint8_t> before(open.data.trimMask.get(), open.data.trimMask.get() + open.data.voxelCount);
  std::fill(open.data.trimMask.get(), open.data.trimMask.get() + open.data.voxelCount, 9);
  ASSERT_EQ(upload.ReadTrimLabels(open.data, open.render), VOLMIRA_GPU_OK);
  for (uint64_t i = 0; i < open.data.voxelCount; ++i)
    ASSERT_EQ(open.data.trimMask[i], std::min<uint8_t>(before[i], 2)) << "voxel " << i;
  EXPECT_EQ(host.switchedToCpu, 0);
}

TEST(GpuUpload, AFailingLibraryCallFallsBackToTheCpu) {
  RecordingHost host;
  GpuUploader upload(CpuLibrary(), host);
  OpenData open(4, 4, 2, 2);
  unsetenv("VOLMIRA_FAKE_GPU");  // the device is gone
  EXPECT_EQ(upload.UploadVolumeToGpu(open.data, open.render), VOLMIRA_GPU_NO_DEVICE);
  EXPECT_EQ(open.render.residentSlices, 0);
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"Due to insufficient GPU memory, drawing will be done by CPU."});
  EXPECT_EQ(host.switchedToCpu, 1);
  EXPECT_EQ(host.info.back(), "-Reading=");
}

}  // namespace
}  // namespace volmira
