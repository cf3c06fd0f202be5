// quietra against the built viewer: a run from START on the open sample set ends with
// "update filer", which the viewer takes, and the viewer opens the filtered volume beside the
// data and shows it: the same vessels, with the speckle gone.
#include <gtest/gtest.h>

#include "controls/widget_notify.h"
#include "plugins/quietra/quietra_dialog.h"
#include "tools/testing/viewer_process.h"

namespace volmira::quietra {
namespace {

using QuietraWithViewer = volmira::testing::PluginWithViewer;

TEST_F(QuietraWithViewer, TheViewerTakesUpdateFilerAndShowsTheFilteredVolume) {
  const std::string data = viewer_.DataFile("scan_797.raw");
  PreparePlugin("quietra", data);
  QuietraDialog d;
  int w = 0, h = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> before = OpenInViewer(d, data, "before", w, h);
  ASSERT_FALSE(before.empty()) << viewer_.Log();

  d.SendMessage(platform::kWmTimer, plugin::kPluginTimerId, 0);
  ASSERT_EQ(d.startLamp.state, 1) << d.messageLine.caption;
  d.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&d.startLamp), kNotifyRelease);
  ASSERT_EQ(d.lastResult().outcome, MedianOutcome::Completed) << d.messageLine.caption;
  ASSERT_TRUE(testing::ViewerProcess::Consumed()) << viewer_.Log();  // "update filer" taken and run

  const std::string filtered = viewer_.DataFile("scan_mf_797.raw");
  ASSERT_EQ(d.lastResult().volumePath, filtered);
  ASSERT_TRUE(d.SendViewerCommand("load data," + filtered));
  ASSERT_TRUE(testing::ViewerProcess::Consumed());
  const std::vector<uint8_t> after = viewer_.CaptureView("after", w2, h2);
  ASSERT_EQ(w2, w);
  ASSERT_EQ(h2, h);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_GT(testing::LitPixels(after), testing::LitPixels(before) / 4) << viewer_.Log();  // the vessels are still there
  EXPECT_GT(testing::ChangedPixels(before, after), 1000);  // and the view is not the unfiltered one
  EXPECT_EQ(viewer_.Log().find("message box"), std::string::npos) << viewer_.Log();
  d.DestroyWindow();
}

}  // namespace
}  // namespace volmira::quietra
