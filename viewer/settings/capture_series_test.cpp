/*
 * Checks the step table, the frame counts and the generated paths on plain values, without a
 * window or any file access.
 */
#include "viewer/settings/capture_series.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(CaptureSeriesTest, StepsFramesAndNames) {
  struct Case {
    int index;
    double step;
    int frames;
  };
  // Indexes 99 and -3 lie outside the list and must land on its last and first entries, 90 and
  // 0.5.
  for (const Case& c : {Case{0, 0.5, 720}, Case{8, 7.5, 48}, Case{11, 10, 36}, Case{23, 90, 4},
                        Case{99, 90, 4}, Case{-3, 0.5, 720}}) {
    EXPECT_DOUBLE_EQ(CaptureStepDegrees(c.index), c.step) << c.index;
    EXPECT_EQ(SeriesFrameCount(c.step), c.frames) << c.index;
  }
  CaptureSeries s;
  EXPECT_EQ(s.Start(0.5, false, "261215-150000"), 720);
  EXPECT_EQ(s.FramePath("/c", 720), "/c/261215-150000/001.jpg");
  EXPECT_EQ(s.FramePath("/c", 1), "/c/261215-150000/720.jpg");
  // 48 frames plus the extra tick make 49; the same object is restarted, so the new stamp must
  // replace the old one.
  EXPECT_EQ(s.Start(7.5, true, "x"), 49);
  EXPECT_EQ(s.FramePath("/c", 49), "");  // the GPU path's first tick
  EXPECT_EQ(s.FramePath("/c", 48), "/c/x/001.jpg");
  EXPECT_EQ(SingleCapturePath("/c", "s", 0), "/c/s.jpg");
  EXPECT_EQ(SingleCapturePath("/c", "s", 1), "/c/s.bmp");
  EXPECT_EQ(SingleCapturePath("/c", "s", 2), "/c/s.csv");
}

}  // namespace
}  // namespace volmira
