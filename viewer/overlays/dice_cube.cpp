/*
 * Draws a small textured cube that shows the view's orientation, and snaps the view to the nearest
 * axis-aligned orientation when the cube is clicked. The cube matrix comes from the host's view
 * transform, is projected into a pixel buffer in memory and then copied to the overlay window. A
 * press decides between moving and clicking, and the release either ends the move or measures
 * whether the pointer stayed close enough for a click. Position and size are fractions of the
 * view, which PlaceInView limits and turns into pixels after each drag step or wheel turn.
 */
#include "viewer/overlays/dice_cube.h"

#include <algorithm>
#include <cmath>

#include "controls/profile_access.h"
#include "platform/device_context.h"
#include "platform/key_state.h"

namespace volmira {

namespace {

// Each face lists its corners in picture order: corner 0 to 1 runs along a picture row, 0 to 3
// down the rows. The turning direction also matters, since DrawCubePixels tells front from back by
// it.
constexpr int kCorners[6][4][3] = {
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
    {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
    {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
};

// Zero counts as positive, so a snapped entry is never 0.
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// One copy snapped by the index set (R; p, q; u, v); false when abandoned.
bool SnapCopy(const Matrix3& in, Matrix3& out, int r, int p, int q, int u, int v) {
  // With r fixed, p, q and u, v are the two ways to fill the other rows and columns with one entry
  // each. The pair with the larger product wins; if neither product is above 0, the copy is
  // abandoned and out stays as it was.
  Matrix3 s{};
  s[r] = Sign(in[r]);
  if (std::abs(in[p]) * std::abs(in[q]) > std::abs(in[u]) * std::abs(in[v])) {
    s[p] = Sign(in[p]);
    s[q] = Sign(in[q]);
  } else {
    if (std::abs(in[u]) * std::abs(in[v]) == 0) return false;
    s[u] = Sign(in[u]);
    s[v] = Sign(in[v]);
  }
  out = s;
  return true;
}

}  // namespace

// Snaps the view matrix m and the cube matrix a together. Both results are built in copies and
// stored at the end, so a false return leaves both arguments unchanged.
bool SnapOrientation(Matrix3& m, Matrix3& a) {
  Matrix3 mc = m, ac = a;
  const bool aligned = std::all_of(a.begin(), a.end(), [](float x) { return x == 0 || x == 1 || x == -1; });
  if (aligned) {
    // A cube that is already aligned is turned to its opposite side instead, so a further click
    // still has an effect. Exactly two of its nonzero entries change sign, the one in the depth
    // column and one more, which keeps the matrix a rotation.
    int flip[3] = {0, 0, 0};
    if (std::abs(a[2]) == 1) flip[0] = 2, flip[1] = 6, flip[2] = 7;
    else if (std::abs(a[5]) == 1) flip[0] = 5, flip[1] = 6, flip[2] = 7;
    else if (std::abs(a[8]) == 1) flip[0] = 0, flip[1] = 1, flip[2] = 8;
    // The second index is tested too because the last set begins with a valid 0.
    if (flip[0] != 0 || flip[1] != 0)
      for (int i : flip) mc[i] = -mc[i], ac[i] = -ac[i];
  }
  // The largest depth entry of the view matrix picks the axis, and the same index set is then used
  // for both matrices so that they snap alike. Signs play no part, so m serves as well as the
  // flipped copy.
  const float m2 = std::abs(m[2]), m5 = std::abs(m[5]), m8 = std::abs(m[8]);
  int set[5];
  if (m2 > m5 && m2 > m8) {
    const int s[5] = {2, 4, 6, 3, 7};
    std::copy(s, s + 5, set);
  } else if (m5 >= m2 && m5 > m8) {
    const int s[5] = {5, 0, 7, 1, 6};
    std::copy(s, s + 5, set);
  } else {
    const int s[5] = {8, 0, 4, 1, 3};
    std::copy(s, s + 5, set);
  }
  Matrix3 ms, as;
  if (!SnapCopy(mc, ms, set[0], set[1], set[2], set[3], set[4])) return false;
  if (!SnapCopy(ac, as, set[0], set[1], set[2], set[3], set[4])) return false;
  m = ms;
  a = as;
  return true;
}

std::vector<uint32_t> DrawCubePixels(const Matrix3& a, int side, const CubeFaces& faces,
                                     std::array<bool, 6>* drawn) {
  // An odd side is rounded down to an even one. DrawCube computes the same m for its copy, and the
  // two must agree or the rows would shift.
  const int d = side / 2, m = 2 * d;
  std::vector<uint32_t> buffer(static_cast<size_t>(m) * m, 0u);
  for (int f = 0; f < 6; ++f) {
    if (drawn) (*drawn)[f] = false;
    int px[4], py[4];
    for (int k = 0; k < 4; ++k) {
      const int* c = kCorners[f][k];
      const double x = c[0] * a[0] + c[1] * a[3] + c[2] * a[6];
      const double y = c[0] * a[1] + c[1] * a[4] + c[2] * a[7];
      // A corner coordinate of 1 lands 0.6 d from the centre: with side 60, d is 30 and the offset
      // 18. A turned cube's corner can reach about 1.04 d, hence the bounds test below.
      px[k] = static_cast<int>(x * 1.2 * d) / 2;
      py[k] = static_cast<int>(y * 1.2 * d) / 2;
    }
    // Skips faces turned away or seen edge-on. A cube is convex, so the faces left don't cover
    // each other and need no depth order.
    if ((px[3] - px[0]) * (py[1] - py[0]) - (py[3] - py[0]) * (px[1] - px[0]) >= 0) continue;
    if (drawn) (*drawn)[f] = true;
    const std::vector<uint32_t>& picture = faces[f];
    if (picture.size() < 200u * 200u) continue;
    // Takes 100 by 100 samples from the 200 by 200 picture, interpolating first down the left and
    // right edges, then across between them.
    for (int ti = 0; ti < 100; ++ti) {
      const double t = ti * 0.01;
      const double lx = (1 - t) * px[0] + t * px[3], ly = (1 - t) * py[0] + t * py[3];
      const double rx = (1 - t) * px[1] + t * px[2], ry = (1 - t) * py[1] + t * py[2];
      for (int si = 0; si < 100; ++si) {
        const double s = si * 0.01;
        const int x = d + static_cast<int>((1 - s) * lx + s * rx);
        const int y = d + static_cast<int>((1 - s) * ly + s * ry);
        if (x < 0 || y < 0 || x >= m || y >= m) continue;
        buffer[static_cast<size_t>(y) * m + x] =
            picture[static_cast<size_t>(static_cast<int>(200 * t)) * 200 + static_cast<int>(200 * s)];
      }
    }
  }
  return buffer;
}

// Takes over the face pictures. The size is half the cube's side as a fraction of the view, held
// to the same bounds as in OnMouseWheel.
bool CDiceCube::CreateCube(platform::Window* owner, CubeFaces faces) {
  faces_ = std::move(faces);
  if (!Create(owner, platform::Rect{0, 0, 16, 16}, false, 0)) return false;
  ShowWindow(platform::kSwHide);
  size = std::clamp(LoadProfileDouble("config", "DiceCubeSize", 0.045), 0.03, 0.0675);
  return true;
}

void CDiceCube::SaveSize() const { SaveProfileDouble("config", "DiceCubeSize", size); }

void CDiceCube::PlaceInView() {
  if (!IsCreated()) return;
  const platform::Rect v = host_.ViewScreenRect();
  const int w = v.Width(), h = v.Height();
  if (w <= 0 || h <= 0) return;
  double& x = pos_[0];
  double& y = pos_[1];
  // pos_ holds the cube's centre. The corrected value is written back, so a drag past the edge
  // leaves the cube at the edge: with size 0.045, an x of 0.01 becomes 0.045.
  if (x - size < 0) x = size;
  if (x + size > 1) x = 1 - size;
  if (y - size < 0) y = size;
  if (y + size > 1) y = 1 - size;
  const int side = static_cast<int>(std::min(w, h) * 2 * size);
  const int left = static_cast<int>((x - size) * w + v.left), top = static_cast<int>((y - size) * h + v.top);
  MoveIfChanged(*this, platform::Rect{left, top, left + side, top + side});
  ShowWindow(host_.DataOpen() ? platform::kSwShowNA : platform::kSwHide);
  DrawCube();
}

void CDiceCube::DrawCube() {
  if (!IsCreated() || !host_.DataOpen()) return;
  const platform::Rect client = GetClientRect();
  const int m = 2 * (client.Width() / 2);
  const std::vector<uint32_t> pixels = DrawCubePixels(host_.View().cube, client.Width(), faces_);
  platform::DeviceContext dc(this);
  dc.FillRect(client, kOverlayKey);
  if (m > 0) dc.StretchPixels32(platform::Rect{0, 0, m, m}, pixels.data(), m, m, platform::Rect{0, 0, m, m}, false);
}

void CDiceCube::SnapOrientation() {
  ViewTransform& v = host_.View();
  Matrix3 m = v.current, a = v.cube;
  // The qualifier is needed, as the member of the same name hides the free function. On failure
  // the view stays as it is and no redraw is asked for.
  if (!volmira::SnapOrientation(m, a)) return;
  v.base = v.current = m;
  v.cubeBase = v.cube = a;
  host_.RequestRedraw(1u);
}

// The placement is kept; a paint only draws the content again.
void CDiceCube::OnPaint() { DrawCube(); }

// With Shift the press starts a move, without it a possible click; the right button moves in
// either case.
void CDiceCube::OnLButtonDown(unsigned flags, platform::Point point) {
  SetCapture();
  const bool shift = (flags & platform::kMkShift) != 0 || platform::IsKeyDown(platform::kVkShift);
  move_ = shift;
  click_ = !shift;
  dragStart_ = ClientToScreen(point);
  pressDevice_ = DevicePoint(point);
  startRect_ = GetWindowRect();
}

void CDiceCube::OnRButtonDown(unsigned, platform::Point point) {
  SetCapture();
  move_ = true;
  dragStart_ = ClientToScreen(point);
  startRect_ = GetWindowRect();
}

void CDiceCube::OnMouseMove(unsigned, platform::Point point) {
  if (!move_ || dragStart_.x == -1) return;
  const platform::Point c = ClientToScreen(point);
  const platform::Rect v = host_.ViewScreenRect();
  const int left = startRect_.left + c.x - dragStart_.x, top = startRect_.top + c.y - dragStart_.y;
  // Adding size turns the left edge back into the centre, the reverse of the step in PlaceInView,
  // which also limits the result.
  pos_[0] = static_cast<double>(left - v.left) / v.Width() + size;
  pos_[1] = static_cast<double>(top - v.top) / v.Height() + size;
  PlaceInView();
}

void CDiceCube::OnLButtonUp(unsigned, platform::Point point) {
  ReleaseCapture();
  if (move_) {
    move_ = false;
    dragStart_ = platform::Point{-1, -1};
    return;
  }
  // The cube stays put while clicked: its device pixels measure how far the pointer went.
  const platform::Point c = DevicePoint(point);
  const int dx = c.x - pressDevice_.x, dy = c.y - pressDevice_.y;
  // The pointer must have gone less than 10 pixels: 6 and 7 give 85 and snap, 6 and 8 give 100 and
  // don't.
  if (click_ && dx * dx + dy * dy < 100) SnapOrientation();
  click_ = false;
  dragStart_ = platform::Point{-1, -1};
  // Reached after each release that was not a move, whether or not the view snapped. With start
  // 1000 and the clock at 1200, it waits 300 ms before finishing the command.
  const int64_t start = host_.SeqCommandStart();
  if (start != 0) {
    // A sequencer command ends no sooner than 500 ms after it began.
    const int64_t left = start + 500 - host_.NowMs();
    if (left > 0) host_.SleepMs(static_cast<int>(left));
    host_.FinishSeqCommand();
    host_.Pump();
  }
}

void CDiceCube::OnRButtonUp(unsigned, platform::Point) {
  ReleaseCapture();
  move_ = false;
  dragStart_ = platform::Point{-1, -1};
}

bool CDiceCube::OnMouseWheel(unsigned, int delta, platform::Point) {
  // A notch changes the size by a tenth about the fixed centre; from 0.045, five notches up reach
  // the upper bound.
  size = std::clamp(delta > 0 ? size * 1.1 : size * (1 / 1.1), 0.03, 0.0675);
  PlaceInView();
  return true;
}

}  // namespace volmira
