#include "viewer/render/view_transform.h"

#include <gtest/gtest.h>

namespace volmira {
namespace {

TEST(ViewPresets, TableOfPresetZeroAndItsQuarterTurns) {
  const ViewPreset& p = ViewPresetTable[0];
  EXPECT_EQ(p[0], (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(p[1], (Matrix3{-1, 0, 0, 0, 1, 0, 0, 0, -1}));
  EXPECT_EQ(p[2], (Matrix3{0, 0, 1, 0, 1, 0, -1, 0, 0}));
  EXPECT_EQ(p[3], (Matrix3{0, 0, -1, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(p[4], (Matrix3{1, 0, 0, 0, 0, -1, 0, 1, 0}));
  EXPECT_EQ(p[5], (Matrix3{1, 0, 0, 0, 0, 1, 0, -1, 0}));
  // Q * P: rows (0 1 0; -1 0 0; 0 0 1) times the identity.
  EXPECT_EQ(ViewPresetTable[1][0], (Matrix3{0, 1, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(ViewPresetTable[2][0], (Matrix3{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
  EXPECT_EQ(ViewPresetTable[3][2], (Matrix3{0, -1, 0, 0, 0, 1, -1, 0, 0}));
}

TEST(ViewTransform, DirectionButtonTogglesNormalAndFlipped) {
  ViewTransform v;
  v.ApplyViewPreset(0, 1, 0);
  DirectionLamps lamps = v.ComposeRotation({});
  EXPECT_EQ(v.current, ViewPresetTable[0][2]);
  EXPECT_EQ(lamps, (DirectionLamps{0, 4, 0}));
  EXPECT_EQ(v.SelectViewDirection(1, 0), 1);
  lamps = v.ComposeRotation({});
  EXPECT_EQ(lamps, (DirectionLamps{0, 6, 0}));
  EXPECT_EQ(v.SelectViewDirection(1, 0), 0);
  v.ComposeRotation({});
  // A free rotation lights no lamp and the next press selects the normal matrix.
  v.beta = 0.01f;
  EXPECT_EQ(v.ComposeRotation({}), (DirectionLamps{0, 0, 0}));
  EXPECT_EQ(v.SelectViewDirection(1, 0), 0);
  v.zoomLevel = 9;
  v.pivot = {1, 1, 1};
  v.ResetPosition({10, 20, 30}, 0, 0, 3);
  EXPECT_EQ(v.base, ViewPresetTable[0][0]);
  EXPECT_EQ(v.zoomLevel, 3);
  EXPECT_EQ(v.savedPivot, (std::array<int, 3>{5, 10, 15}));
  // The cube ignores the base rotation.
  v.ApplyViewPreset(0, 0, 1);
  EXPECT_EQ(v.base, ViewPresetTable[1][0]);
  EXPECT_EQ(v.cubeBase, ViewPresetTable[0][0]);
}

TEST(ViewTransform, RotationStepTurnsAQuarterAndKeepsTheResultAsBase) {
  ViewTransform v;
  int renders = 0;
  v.RotateStep(false, false, [&] {
    v.ComposeRotation({});
    ++renders;
  });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(v.alpha, 0.0f);
  // Rz(0.5 half-turn): m1 = -sin, m3 = sin.
  EXPECT_NEAR(v.base[1], -1, 1e-6);
  EXPECT_NEAR(v.base[3], 1, 1e-6);
  EXPECT_NEAR(v.base[0], 0, 1e-6);
  EXPECT_EQ(v.cubeBase, v.cube);
}

TEST(ViewTransform, SpinAndSwing) {
  ViewTransform v;
  SpinInput s;
  s.continuousRotation = true;
  s.spinSpeed = 18;  // 18 degrees a render: 0.1 half-turn
  v.ComposeRotation(s);
  EXPECT_FLOAT_EQ(v.beta, 0.1f);
  s.spinAxis = 1;
  s.captureFrames = 3;
  s.captureStepDegrees = 9;
  v.ComposeRotation(s);
  EXPECT_FLOAT_EQ(v.gamma, 0.05f);
  // Swing of 10 degrees: once past +10/360 the acceleration turns negative.
  ViewTransform w;
  SpinInput sw;
  sw.continuousRotation = true;
  sw.spinSpeed = 18;
  sw.swingDegrees = 10;
  sw.accelerationChoice = 2;
  w.ComposeRotation(sw);  // beta 0.1: (0.1 - 0) * 0.5 >= 0.0277
  EXPECT_DOUBLE_EQ(w.spinAcceleration, -0.9);
  EXPECT_NEAR(w.spinVelocity, 0.1, 1e-12);
}

// A spin stopped on a frame drawn before the last step (the snapshot the point lamp keeps on
// the GPU path) leaves the cube on that frame too, not a step ahead of the picture.
TEST(ViewTransform, AStoppedSpinLeavesTheCubeOnTheFrameShown) {
  for (const bool snapshot : {false, true}) {
    ViewTransform v;
    SpinInput s;
    s.continuousRotation = true;
    s.spinSpeed = 18;
    v.ComposeRotation(s);
    v.SaveRotationSnapshot(snapshot, snapshot);
    v.ComposeRotation(s);
    v.ComposeRotation(s);
    v.StopSpinAtShownFrame();
    // Base and cube base start alike, so the picture's matrix and the cube's stay equal.
    EXPECT_EQ(v.current, v.cube) << snapshot;
    EXPECT_EQ(v.base, v.current) << snapshot;
    EXPECT_EQ(v.cubeBase, v.cube) << snapshot;
    EXPECT_FALSE(v.snapshotInForce);
    EXPECT_EQ(v.beta, 0) << snapshot;
  }
}

TEST(ViewAxis, LargestDirectionComponentWithForcedLamps) {
  EXPECT_EQ(ViewAxisOf(ViewPresetTable[0][0]), 0);
  EXPECT_EQ(ViewAxisOf(ViewPresetTable[0][2]), 1);  // m6 = -1
  EXPECT_EQ(ViewAxisOf(ViewPresetTable[0][4]), 2);  // m5 = -1
  EXPECT_EQ(ViewAxisOf(ViewPresetTable[0][4], {true, true, false}), 1);
}

TEST(ScreenMapping, WideViewCentresTheSquareImage) {
  ViewTransform v;
  v.viewLeft = 10;
  v.viewTop = 20;
  v.viewWidth = 200;
  v.viewHeight = 100;
  uint16_t u = 0, w = 0;
  // Margin of 50 pixels each side; N = 50 makes a screen pixel half an image pixel.
  EXPECT_TRUE(v.ScreenToMipPixel({10 + 50, 20}, 50, &u, &w));
  EXPECT_EQ(u, 0);
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(v.ScreenToMipPixel({10 + 49, 20 + 99}, 50, &u, &w));  // less than a pixel out
  EXPECT_EQ(u, 0);
  EXPECT_EQ(w, 49);
  EXPECT_FALSE(v.ScreenToMipPixel({10 + 47, 20}, 50, &u, &w));  // more than a pixel out
  EXPECT_FALSE(v.ScreenToMipPixel({9, 20}, 50, &u, &w));        // outside the view
  EXPECT_TRUE(v.ScreenToMipPixel({10 + 149, 20}, 50, &u, &w));
  EXPECT_EQ(u, 49);
  v.zoom = 2;  // the middle half fills the view
  EXPECT_TRUE(v.ScreenToMipPixel({10 + 50, 20}, 50, &u, &w));
  EXPECT_EQ(u, 12);
  float fx, fy;
  EXPECT_TRUE(v.ScreenToViewFraction({60, 70}, &fx, &fy));
  EXPECT_FLOAT_EQ(fx, 0.25f);
  EXPECT_FLOAT_EQ(fy, 0.5f);
  EXPECT_FALSE(v.ScreenToViewFraction({210, 70}, &fx, &fy));
}

TEST(ScreenMapping, VoxelsToTheScreenAndBackThroughTheSources) {
  ViewTransform v;
  v.viewWidth = 200;
  v.viewHeight = 100;
  v.CenterPivot({4, 3, 2});
  EXPECT_EQ(v.pivot, (std::array<int, 3>{2, 1, 1}));
  const VolumeSize size{4, 3, 2};
  int sx, sy;
  // u = (2 - 2) + 2.5 = 2.5, v = 2.5 on N = 5: the centre of the square, screen (100, 50).
  ASSERT_TRUE(v.VoxelToScreen(2, 1, 0, 5, size, &sx, &sy));
  EXPECT_EQ(sx, 100);
  EXPECT_EQ(sy, 50);
  EXPECT_FALSE(v.VoxelToScreen(4, 0, 0, 5, size, &sx, &sy));
  std::vector<uint16_t> source(3 * 25, 0);
  source[3 * (2 * 5 + 2) + 0] = 2;
  source[3 * (2 * 5 + 2) + 1] = 1;
  uint16_t xyz[3];
  EXPECT_TRUE(v.ScreenToVoxel({sx, sy}, 5, source.data(), false, size, xyz));
  EXPECT_EQ(xyz[0], 2);
  EXPECT_EQ(xyz[1], 1);
  EXPECT_EQ(xyz[2], 0);
  EXPECT_FALSE(v.ScreenToVoxel({sx, sy}, 5, source.data(), true, size, xyz));  // opening
  EXPECT_EQ(xyz[1], 1);  // the volume centre
  EXPECT_FALSE(v.ScreenToVoxel({50, 0}, 5, source.data(), false, size, xyz));  // no voxel hit
  // A snapshot in force maps with the displayed frame's matrix.
  int before;
  ASSERT_TRUE(v.VoxelToScreen(3, 1, 0, 5, size, &before, &sy));
  v.SaveRotationSnapshot(true, true);
  v.current = ViewPresetTable[0][1];
  ASSERT_TRUE(v.VoxelToScreen(3, 1, 0, 5, size, &sx, &sy));
  EXPECT_EQ(sx, before);
  v.SaveRotationSnapshot(false, true);
  EXPECT_FALSE(v.snapshotInForce);
}

}  // namespace
}  // namespace volmira
