// The view state of the main window: rotation, pivot, presets, zoom and the view rectangle,
// with the mappings between screen points, projection pixels and voxels.
//
// The renderers read only the current matrix M and the pivot: u = m0*dx + m3*dy + m6*dz and
// v = m1*dx + m4*dy + m7*dz (plus N/2), so m2, m5, m8 give the viewing direction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace volmira {

using Matrix3 = std::array<float, 9>;  // row by row

// M = B * R, R the rotation of the three angles alpha, beta, gamma (in half turns) as every
// composition of the view builds it.
Matrix3 Rotate(const Matrix3& b, float alpha, float beta, float gamma);

// Four presets (base rotation 0..3 quarter turns) of six matrices: direction d (0 along z,
// 1 along x, 2 along y) and flip f at position 2d + f. Preset k is Q^k * P with P the preset-0
// matrix and Q the quarter turn (0 1 0; -1 0 0; 0 0 1).
using ViewPreset = std::array<Matrix3, 6>;
extern const std::array<ViewPreset, 4> ViewPresetTable;

// Lamp colour schemes of the direction lamps: 0 off, 4 normal, 6 flipped.
using DirectionLamps = std::array<int, 3>;

// What the spin of one composition reads of the options and the main window.
struct SpinInput {
  bool continuousRotation = false;
  int captureFrames = 0;          // a rotation capture series runs while above 0
  int spinAxis = 0;               // 0 spins beta, otherwise gamma
  double captureStepDegrees = 0;  // per frame of a capture series
  double spinSpeed = 0;           // the spin-speed number field
  double swingDegrees = 0;        // swing amplitude; 0 no swing
  int accelerationChoice = 0;     // 1, 2, 3: 0.075, 0.05, 0.025 of the speed; else 1
};

struct ScreenPoint {
  int x = 0, y = 0;
};

struct VolumeSize {
  int width = 0, height = 0, depth = 0;
};

struct ViewTransform {
  Matrix3 base{1, 0, 0, 0, 1, 0, 0, 0, 1};      // B
  Matrix3 current{1, 0, 0, 0, 1, 0, 0, 0, 1};   // M
  Matrix3 cubeBase{1, 0, 0, 0, 1, 0, 0, 0, 1};  // A0
  Matrix3 cube{1, 0, 0, 0, 1, 0, 0, 0, 1};      // A
  float alpha = 0, beta = 0, gamma = 0;          // half-turns
  ViewPreset preset = ViewPresetTable[0];
  std::array<int, 3> pivot{}, savedPivot{};
  Matrix3 snapshotMatrix{}, snapshotCube{};
  std::array<int, 3> snapshotPivot{};
  bool snapshotInForce = false;
  double spinVelocity = 1, spinAcceleration = 0, spinStartBeta = 0, spinStartGamma = 0;
  double zoom = 1;
  int zoomLevel = 4;
  // The view window in the main dialog's client coordinates.
  int viewLeft = 0, viewTop = 0, viewWidth = 0, viewHeight = 0;

  // Spin, composition M = B * Rz(alpha) * Ry(beta) * Rx(gamma) (A likewise from A0), and the
  // direction lamps that match M exactly.
  DirectionLamps ComposeRotation(const SpinInput& spin);
  // One rotation step of alpha (a quarter turn, a third of it with Shift): `render` composes
  // and renders the turned view; afterwards B takes M, alpha returns to 0 and A0 takes A.
  void RotateStep(bool reverse, bool shift, const std::function<void()>& render);
  // The direction button d: the flipped matrix when M is exactly d's normal one, else the
  // normal one. Returns the flip chosen.
  int SelectViewDirection(int d, int baseRotation);
  void ApplyViewPreset(int flip, int d, int baseRotation);
  void CenterPivot(const VolumeSize& size);
  // "reset position": direction 0 normal, no angles, zoom level 4 within the zoom field's
  // range, the pivot and its copy at the volume centre.
  void ResetPosition(const VolumeSize& size, int baseRotation, int zoomLevelMin, int zoomLevelMax);
  void SaveRotationSnapshot(bool gpuPath, bool pointLamp);
  // A continuous rotation stopped: the view stands where the shown frame stands (the snapshot
  // where one is in force), the cube with it, and the spin's angles go into the bases.
  void StopSpinAtShownFrame();

  bool ScreenToViewFraction(ScreenPoint p, float* fx, float* fy) const;
  bool ScreenToMipPixel(ScreenPoint p, int mipSize, uint16_t* u, uint16_t* v) const;
  // The source record of the pixel under p; (0, 0, 0) means no voxel. The outputs take the
  // volume centre first.
  bool ScreenToVoxel(ScreenPoint p, int mipSize, const uint16_t* mipSource, bool opening,
                     const VolumeSize& size, uint16_t xyz[3]) const;
  bool VoxelToScreen(int x, int y, int z, int mipSize, const VolumeSize& size, int* sx,
                     int* sy) const;
};

// The whole-matrix match of the direction lamps: sum of m[i] * p[i] exactly 3.
bool MatrixMatches(const Matrix3& m, const Matrix3& p);

// The view axis of the render block: 1 when m2^2 or m6^2 exceeds 0.9, 2 when m5^2 does
// (tested last, so it wins), else 0. `forced` are the preferences' forced-axis lamps: a later
// lit lamp wins.
int ViewAxisOf(const Matrix3& m, const std::array<bool, 3>& forced = {});

}  // namespace volmira
