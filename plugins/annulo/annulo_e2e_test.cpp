// annulo against the built viewer: the viewer runs with the sample set open, a .user point
// marks the area, and the ring annulo saves shows in the viewer's view once "load trim|create
// mip" has been taken; a second ring of another area shows in its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "plugins/annulo/annulo_dialog.h"
#include "tools/testing/viewer_process.h"

namespace volmira::annulo {
namespace {

namespace fs = std::filesystem;
using AnnuloWithViewer = volmira::testing::PluginWithViewer;

TEST_F(AnnuloWithViewer, TheSavedRingShowsInTheViewersView) {
  const std::string data = viewer_.DataFile("scan_797.raw");
  // The sample set is 64 x 48 x 40 voxels of 0.125 mm: a point in the middle of the volume.
  std::ofstream(viewer_.DataFile("scan_797.user")) << "0032 0024 0020 00 00\n";
  PreparePlugin("annulo", data);
  SaveProfileText("config", "RingArea", "4");  // mm², a disc of about 11 voxels' radius
  SaveProfileText("config", "LedInner", "4");  // no hole
  AnnuloDialog d;
  int w = 0, h = 0;
  const std::vector<uint8_t> whole = OpenInViewer(d, data, "whole", w, h);
  ASSERT_FALSE(whole.empty()) << viewer_.Log();

  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);  // reads the point
  ASSERT_EQ(d.saveLamp.state, 1) << d.areaLine.caption;
  auto save = [&] {
    d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.saveLamp), kNotifyRelease);
    return testing::ViewerProcess::Consumed();
  };
  ASSERT_TRUE(save());
  const std::vector<uint8_t> ring = viewer_.CaptureView("ring", w, h);
  ASSERT_EQ(ring.size(), whole.size());
  // Only the ring's columns are left in the view.
  EXPECT_GT(testing::ChangedPixels(whole, ring), 100) << viewer_.Log();
  EXPECT_GT(testing::LitPixels(ring), 1000);
  EXPECT_LT(testing::LitPixels(ring), testing::LitPixels(whole) / 2);

  // A larger ring shows in its place.
  d.ringArea.value = 12;
  ASSERT_TRUE(save());
  const std::vector<uint8_t> larger = viewer_.CaptureView("larger", w, h);
  ASSERT_EQ(larger.size(), whole.size());
  EXPECT_GT(testing::ChangedPixels(ring, larger), 100);
  EXPECT_GT(testing::LitPixels(larger), testing::LitPixels(ring) * 2);
  EXPECT_LT(testing::LitPixels(larger), testing::LitPixels(whole));
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::annulo
