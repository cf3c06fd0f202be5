// The run-time loader of the GPU library: no library, a library lacking an export, and the
// choice between the CUDA build and the CPU-backed one.
#include <gtest/gtest.h>

#include "gpu/gpu_test_support.h"
#include "viewer/render/gpu_library.h"
#include "viewer/render/gpu_renderer.h"

namespace volmira {
namespace {

using volmira_gpu::testing::FakeDevice;

TEST(GpuLibrary, WorksWithNoLibraryAndPrefersALibraryWithADevice) {
  GpuLibrary none;
  EXPECT_FALSE(none.OpenFromFolder(VOLMIRA_TEST_BIN_DIR "/no-such-folder"));
  EXPECT_FALSE(none.loaded());
  EXPECT_FALSE(none.error().empty());
  EXPECT_EQ(none.DeviceCount(), 0);
  RENDER r{};
  EXPECT_EQ(none.RenderInit1(&r), VOLMIRA_GPU_NO_LIBRARY);
  int freeMiB = 7, totalMiB = 7;
  EXPECT_EQ(none.GetFreeMemSize(&freeMiB, &totalMiB), VOLMIRA_GPU_NO_LIBRARY);
  EXPECT_EQ(freeMiB, 0);

  GpuLibrary lacking;
  EXPECT_FALSE(lacking.Open("libm.so.6"));
  EXPECT_NE(lacking.error().find("CudaGetDeviceCount"), std::string::npos);

  {
    GpuLibrary plain;  // no device anywhere here: a library loads and reports none
    EXPECT_TRUE(plain.OpenFromFolder(VOLMIRA_PROGRAM_DIR)) << plain.error();
    EXPECT_EQ(plain.DeviceCount(), 0);
  }
  FakeDevice device;
  GpuLibrary fake;
  ASSERT_TRUE(fake.OpenFromFolder(VOLMIRA_PROGRAM_DIR)) << fake.error();
  EXPECT_EQ(fake.DeviceCount(), 1);
  EXPECT_NE(fake.path().find("libvolmira_cpu.so"), std::string::npos);
}

TEST(GpuLibrary, TheViewersGpuSideLoadsFromTheProgramFolderOrRunsWithoutADevice) {
  GpuViewerHost host;
  {
    GpuRenderer none(host, VOLMIRA_TEST_BIN_DIR "/no-such-folder");
    EXPECT_EQ(none.DeviceCount(), 0);
    EXPECT_FALSE(none.library().loaded());
    none.Shutdown();
  }
  FakeDevice device;
  GpuRenderer gpu(host, VOLMIRA_PROGRAM_DIR);
  EXPECT_EQ(gpu.DeviceCount(), 1);
  EXPECT_FALSE(gpu.path().hasFrame());
}

}  // namespace
}  // namespace volmira
