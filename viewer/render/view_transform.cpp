/*
 * Keeps the view's rotation, pivot and zoom level, and converts between screen points, projection
 * pixels and voxels. Base matrices hold the settled orientation and three angles the turn on top
 * of it; ComposeRotation combines them into current and cube. Presets and angle changes therefore
 * show only after the next ComposeRotation, while RotateStep and StopSpinAtShownFrame fold the
 * result back into the bases. A snapshot, while in force, replaces current and the pivot when
 * voxels are mapped to the screen.
 */
#include "viewer/render/view_transform.h"

#include <algorithm>
#include <cmath>

namespace volmira {

namespace {

constexpr Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += a[3 * i + k] * b[3 * k + j];
      r[3 * i + j] = s;
    }
  return r;
}

// Row-major matrices in pairs: entry 2 * d is direction d, and entry 2 * d + 1 is the opposite
// view, with the third column negated. Elements are just 0, 1 and -1, which the exact comparisons
// below depend on.
constexpr ViewPreset kPreset0 = {{
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {-1, 0, 0, 0, 1, 0, 0, 0, -1},
    {0, 0, 1, 0, 1, 0, -1, 0, 0},
    {0, 0, -1, 0, 1, 0, 1, 0, 0},
    {1, 0, 0, 0, 0, -1, 0, 1, 0},
    {1, 0, 0, 0, 0, 1, 0, -1, 0},
}};
// Multiplied from the left, it turns about the volume's z axis: the x and y rows change places,
// one negated, and the z row stays.
constexpr Matrix3 kQuarterTurn = {0, 1, 0, -1, 0, 0, 0, 0, 1};

constexpr std::array<ViewPreset, 4> MakePresets() {
  std::array<ViewPreset, 4> t{};
  t[0] = kPreset0;
  for (int k = 1; k < 4; ++k)
    for (int i = 0; i < 6; ++i) t[k][i] = Multiply(kQuarterTurn, t[k - 1][i]);
  return t;
}

}  // namespace

// M = B * R with R's rows as below: m[3r + j] = sum_k b[3r + k] * R[j][k].
Matrix3 Rotate(const Matrix3& b, float alpha, float beta, float gamma) {
  // Angles are in half turns: 0.5 is 90 degrees. At angle 0 the sine and cosine are exactly 0 and
  // 1, so an unturned preset comes through unchanged.
  const float pi = 3.14159265359f;
  const float sa = std::sin(alpha * pi), ca = std::cos(alpha * pi);
  const float sb = std::sin(beta * pi), cb = std::cos(beta * pi);
  const float sg = std::sin(gamma * pi), cg = std::cos(gamma * pi);
  const float r[3][3] = {{cb * ca, cb * sa, -sb},
                         {sb * ca * sg - cg * sa, sb * sa * sg + cg * ca, sg * cb},
                         {sb * ca * cg + sg * sa, sb * sa * cg - sg * ca, cg * cb}};
  Matrix3 m{};
  for (int row = 0; row < 3; ++row)
    for (int j = 0; j < 3; ++j)
      m[3 * row + j] = b[3 * row] * r[j][0] + b[3 * row + 1] * r[j][1] + b[3 * row + 2] * r[j][2];
  return m;
}

const std::array<ViewPreset, 4> ViewPresetTable = MakePresets();

// The sum of products of two rotation matrices is 1 + 2 cos(angle between them), so it reaches 3
// when they agree. The preset's zeros cancel small residues in the matching elements of m.
// Identity against its opposite view gives -1 + 1 - 1 = -1.
bool MatrixMatches(const Matrix3& m, const Matrix3& p) {
  float s = 0;
  for (int i = 0; i < 9; ++i) s += m[i] * p[i];
  return s == 3.0f;
}

int ViewAxisOf(const Matrix3& m, const std::array<bool, 3>& forced) {
  int axis = 0;
  // Squares ignore the sign, so opposite views share an axis. The order matters: entry 2 of base
  // rotation 1 has -1 in both elements 5 and 6, and the later test makes it axis 2.
  if (m[2] * m[2] > 0.9f || m[6] * m[6] > 0.9f) axis = 1;
  if (m[5] * m[5] > 0.9f) axis = 2;
  // With several axes forced, the highest index wins.
  for (int i = 0; i < 3; ++i)
    if (forced[i]) axis = i;
  return axis;
}

DirectionLamps ViewTransform::ComposeRotation(const SpinInput& in) {
  const bool capture = in.captureFrames > 0;
  if (in.continuousRotation || capture) {
    float& angle = in.spinAxis == 0 ? beta : gamma;
    const double start = in.spinAxis == 0 ? spinStartBeta : spinStartGamma;
    // A capture advances by a fixed step, so its frames do not depend on the spin velocity.
    const double d = capture ? in.captureStepDegrees : spinVelocity * in.spinSpeed;
    angle = static_cast<float>(angle + d / 180);
    if (in.continuousRotation && !capture && in.swingDegrees > 0) {
      const double factor = in.accelerationChoice == 1   ? 0.075
                            : in.accelerationChoice == 2 ? 0.05
                            : in.accelerationChoice == 3 ? 0.025
                                                         : 0.0;
      const double g = factor > 0 ? in.spinSpeed * factor : 1.0;
      // Converts half turns to full turns: 0.25 past the start is 45 degrees, a swing of 0.125.
      const double swing = (angle - start) * 0.5;
      // Past either limit the acceleration points back towards the start; between the limits it
      // keeps its last value. With g = 1 and velocity 1, the upper limit gives velocity 0 in this
      // call and -1 in the next.
      if (swing >= in.swingDegrees / 360) spinAcceleration = -g;
      if (!(swing > -in.swingDegrees / 360)) spinAcceleration = g;
    }
    spinVelocity += spinAcceleration;
    // Full speed is 1 either way; clearing the acceleration holds it there until a limit is
    // passed.
    if (std::fabs(spinVelocity) >= 1) {
      spinVelocity = spinVelocity > 0 ? 1 : -1;
      spinAcceleration = 0;
    }
  }
  // Rebuilt from the base each time, so matrix rounding does not build up from frame to frame.
  current = Rotate(base, alpha, beta, gamma);
  cube = Rotate(cubeBase, alpha, beta, gamma);
  DirectionLamps lamps{};
  for (int d = 0; d < 3; ++d) {
    if (MatrixMatches(current, preset[2 * d])) lamps[d] = 4;
    if (MatrixMatches(current, preset[2 * d + 1])) lamps[d] = 6;
  }
  return lamps;
}

// Turns in the screen plane by 90 degrees, or 30 with shift. The render callback has to run
// ComposeRotation while alpha is set, as current is what becomes the new base; clearing alpha
// afterwards keeps the turn from being applied twice.
void ViewTransform::RotateStep(bool reverse, bool shift, const std::function<void()>& render) {
  alpha = reverse ? -0.5f : 0.5f;
  if (shift) alpha *= 0.33333334f;
  if (render) render();
  base = current;
  alpha = 0;
  cubeBase = cube;
}

// Choosing the direction already shown flips to its opposite, and choosing it again flips back,
// provided ComposeRotation ran in between. A view turned off the preset gets the unflipped one.
int ViewTransform::SelectViewDirection(int d, int baseRotation) {
  const ViewPreset& p = ViewPresetTable[std::clamp(baseRotation, 0, 3)];
  bool exact = true;
  for (float v : current) exact = exact && (v == 0 || v == 1 || v == -1);
  const int flip = exact && MatrixMatches(current, p[2 * d]) ? 1 : 0;
  ApplyViewPreset(flip, d, baseRotation);
  return flip;
}

void ViewTransform::ApplyViewPreset(int flip, int d, int baseRotation) {
  alpha = beta = gamma = 0;
  preset = ViewPresetTable[std::clamp(baseRotation, 0, 3)];
  base = preset[2 * d + flip];
  // The cube takes its orientation from base rotation 0, whatever baseRotation is.
  cubeBase = ViewPresetTable[0][2 * d + flip];
}

void ViewTransform::CenterPivot(const VolumeSize& s) {
  pivot = {s.width / 2, s.height / 2, s.depth / 2};
  savedPivot = pivot;
}

void ViewTransform::ResetPosition(const VolumeSize& s, int baseRotation, int zoomLevelMin,
                                  int zoomLevelMax) {
  ApplyViewPreset(0, 0, baseRotation);
  // Level 4 is limited to the given range: 1 to 3 gives 3. If the minimum exceeds the maximum, the
  // minimum wins.
  zoomLevel = std::min(std::max(4, zoomLevelMin), std::max(zoomLevelMin, zoomLevelMax));
  CenterPivot(s);
}

void ViewTransform::SaveRotationSnapshot(bool gpuPath, bool pointLamp) {
  if (!gpuPath || !pointLamp) {
    snapshotInForce = false;
    return;
  }
  // Later calls keep the first snapshot until the GPU path or the point lamp goes off.
  if (snapshotInForce) return;
  snapshotMatrix = current;
  snapshotCube = cube;
  snapshotPivot = pivot;
  snapshotInForce = true;
}

// Goes back to the snapshot if one is in force, then makes that orientation the base with zero
// angles, so the next ComposeRotation reproduces it. The pivot is not restored.
void ViewTransform::StopSpinAtShownFrame() {
  if (snapshotInForce) {
    current = snapshotMatrix;
    cube = snapshotCube;
  }
  snapshotInForce = false;
  base = current;
  cubeBase = cube;
  alpha = beta = gamma = 0;
}

// The fractions are written even for a point outside the view, where they fall below 0 or reach 1
// and beyond.
bool ViewTransform::ScreenToViewFraction(ScreenPoint p, float* fx, float* fy) const {
  const int ox = p.x - viewLeft, oy = p.y - viewTop;
  *fx = static_cast<float>(ox) / static_cast<float>(viewWidth);
  *fy = static_cast<float>(oy) / static_cast<float>(viewHeight);
  return ox >= 0 && ox < viewWidth && oy >= 0 && oy < viewHeight;
}

bool ViewTransform::ScreenToMipPixel(ScreenPoint p, int n, uint16_t* u, uint16_t* v) const {
  const int ox = p.x - viewLeft, oy = p.y - viewTop;
  if (ox < 0 || ox >= viewWidth || oy < 0 || oy >= viewHeight) return false;
  // The image is a centred square, at zoom 1 as wide as the view's shorter side. In a 600 x 400
  // view, ox = 300 gives 300 / 400 - 200 / 800 = 0.5, the middle.
  const double s = std::min(viewWidth, viewHeight);
  double a = ox / s, b = oy / s;
  if (viewHeight < viewWidth) a -= static_cast<double>(viewWidth - viewHeight) / (2.0 * viewHeight);
  if (viewWidth < viewHeight) b -= static_cast<double>(viewHeight - viewWidth) / (2.0 * viewWidth);
  // Stored as 16-bit numbers: a point left of or above the image wraps to a large value.
  *u = static_cast<uint16_t>(static_cast<int>(((a - 0.5) / zoom + 0.5) * n));
  *v = static_cast<uint16_t>(static_cast<int>(((b - 0.5) / zoom + 0.5) * n));
  return *u < n && *v < n;
}

bool ViewTransform::ScreenToVoxel(ScreenPoint p, int n, const uint16_t* mipSource, bool opening,
                                  const VolumeSize& size, uint16_t xyz[3]) const {
  // The volume's centre is the answer for each failure below, so xyz is set even when the result
  // is false.
  xyz[0] = static_cast<uint16_t>(size.width / 2);
  xyz[1] = static_cast<uint16_t>(size.height / 2);
  xyz[2] = static_cast<uint16_t>(size.depth / 2);
  uint16_t u, v;
  if (!ScreenToMipPixel(p, n, &u, &v) || mipSource == nullptr || opening) return false;
  const uint16_t* s = mipSource + 3 * (static_cast<size_t>(v) * n + u);
  // Three zeros mark a pixel without a source voxel.
  if (s[0] == 0 && s[1] == 0 && s[2] == 0) return false;
  std::copy(s, s + 3, xyz);
  return true;
}

bool ViewTransform::VoxelToScreen(int x, int y, int z, int n, const VolumeSize& size, int* sx,
                                  int* sy) const {
  if (x >= size.width || y >= size.height || z >= size.depth) return false;
  // The snapshot's matrix and pivot belong together; mixing one with the live other would shift
  // the point.
  const Matrix3& m = snapshotInForce ? snapshotMatrix : current;
  const std::array<int, 3>& c = snapshotInForce ? snapshotPivot : pivot;
  const float dx = static_cast<float>(x - c[0]), dy = static_cast<float>(y - c[1]),
              dz = static_cast<float>(z - c[2]);
  const float half = static_cast<float>(n) * 0.5f;
  // Columns 0 and 1 give the pixel position, with the pivot landing at n / 2; column 2, the depth,
  // is not needed.
  const float u = dy * m[3] + dx * m[0] + (dz * m[6] + half);
  const float v = dy * m[4] + dx * m[1] + (dz * m[7] + half);
  if (!(u >= 0 && u < n && v >= 0 && v < n)) return false;
  const int w = viewWidth, h = viewHeight;
  const double s = std::min(w, h);
  // Undoes the centring of ScreenToMipPixel: in a 600 x 400 view ax is 1.5, so the image's middle
  // lands at 0.75 * 400 = 300.
  const double ax = w > h ? static_cast<double>(w) / h : 1.0;
  const double ay = h > w ? static_cast<double>(h) / w : 1.0;
  *sx = static_cast<int>(((u / n - 0.5) * zoom + ax / 2) * s);
  *sy = static_cast<int>(((v / n - 0.5) * zoom + ay / 2) * s);
  // Zoom can push a point of the image out of the view; sx and sy are then written but the result
  // is false.
  return *sx >= 0 && *sx < w && *sy >= 0 && *sy < h;
}

}  // namespace volmira
