/*
 * Checks the render block refresh, the depth reference switch and the reset command with small
 * hand-made inputs. The depth test is one running sequence: each Set call starts from the slab and
 * mode the previous one left, so its steps cannot be reordered.
 */
#include "viewer/render/view_state.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(RefreshRenderBlock, SlabTrimMatrixAndAxis) {
  ViewTransform v;
  v.ApplyViewPreset(0, 2, 0);  // along y
  // ApplyViewPreset changes only the base matrices; this call carries them into current, which the
  // refresh reads.
  v.ComposeRotation({});
  v.pivot = {5, 6, 7};
  RenderRefresh in;
  in.view = &v;
  in.range = {11, 1.0, 11.0};
  in.slabTopDepth = 3;
  in.slabBottomDepth = 11;
  in.trimState = 4;
  in.trimShowLevel = 2;
  in.trimPassPending = 1;
  in.forcedAxis = {false, true, false};
  RENDER r{};
  // Element 5 of the matrix is -1 and its square exceeds 0.9, so the computed axis is 2 although
  // the block gets the forced 1.
  EXPECT_EQ(RefreshRenderBlock(r, in), 2);
  EXPECT_EQ(r.viewAxis, 1);  // forced
  EXPECT_EQ(r.rangeLow, 2);
  EXPECT_EQ(r.rangeHigh, 10);  // the last slice
  EXPECT_EQ(r.centerZ, 7);
  EXPECT_EQ(r.trimValue, 4);
  EXPECT_EQ(r.labelFilterValue, 2);
  EXPECT_EQ(r.runTrimPass, 1);
  EXPECT_EQ(r.projection[5], -1.0f);
  in.sliceSweep = true;
  in.sweepSlice = 0;
  RefreshRenderBlock(r, in);
  EXPECT_EQ(r.rangeLow, -1);
  EXPECT_EQ(r.rangeHigh, 1);
}

TEST(DepthReference, TogglingTwiceRestoresTheSlab) {
  const DepthRange range{11, 2.0, 12.0};
  DepthReference d;
  d.Reset(range);
  d.slabTop = 4.5;
  d.slabBottom = 9.0;
  RENDER r{};
  // Saves 4.5 and 9 under mode 0, then loads the pair Reset made for mode 1: 0 and 12 - 2 = 10.
  DepthReference::Result res = d.Set(-1, range, 0.05, kModeDepthFromTop, r);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(r.surfaceWindow, 1);
  EXPECT_DOUBLE_EQ(d.slabTop, 0);  // the below-surface pair: the whole depth
  EXPECT_DOUBLE_EQ(d.slabBottom, 10);
  EXPECT_EQ(res.displayMode, kModeDepthBelowSurface);
  EXPECT_DOUBLE_EQ(res.sliderHigh, 10);
  EXPECT_EQ(r.rangeHigh, 10);
  // Changed while mode 1 is active, so the next toggle saves it there.
  d.slabBottom = 5;
  res = d.Set(-1, range, 0.05, kModeDepthBelowSurface, r);
  EXPECT_EQ(d.mode, 0);
  EXPECT_DOUBLE_EQ(d.slabTop, 4.5);
  EXPECT_DOUBLE_EQ(d.slabBottom, 9.0);
  EXPECT_EQ(res.displayMode, kModeDepthFromTop);
  EXPECT_EQ(r.rangeLow, 2);
  EXPECT_EQ(r.rangeHigh, 7);
  d.Set(1, range, 0.05, kModeGrey, r);
  EXPECT_DOUBLE_EQ(d.slabBottom, 5);  // kept for its mode
  // Top equals bottom, so Set skips the limiting and reports no slider range.
  const DepthRange flat{11, 3.0, 3.0};  // an empty range: slices 0
  res = d.Set(0, flat, 0.05, kModeGrey, r);
  EXPECT_FALSE(res.sliderRangeSet);
  EXPECT_EQ(r.rangeLow, 0);
  EXPECT_EQ(r.rangeHigh, 0);
}

TEST(ResetCommand, PartsByArgument) {
  struct Host : ResetHost {
    std::string done;
    void ResetPosition() override { done += "p"; }
    void ResetImage() override { done += "i"; }
    void ResetFunction() override { done += "f"; }
    void ResetDisplay() override { done += "d"; }
  } host;
  EXPECT_FALSE(RunResetCommand("", host));
  EXPECT_TRUE(RunResetCommand("colour", host));  // accepted, nothing changes
  EXPECT_EQ(host.done, "");
  EXPECT_TRUE(RunResetCommand("image", host));
  EXPECT_TRUE(RunResetCommand("all", host));
  // The letters add up over the calls: "i" from "image", then "pifd" from "all", which fixes the
  // order of the parts.
  EXPECT_EQ(host.done, "ipifd");
}

}  // namespace
}  // namespace volmira
