#pragma once
// CDiceCube: the small cube over a corner of the view that turns with the volume and shows
// the anatomical direction of each face. A click snaps the view to the nearest axis-aligned
// orientation (an aligned view flips to the far side); Shift+drag or a right drag moves it,
// the wheel resizes it.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/layered_window.h"
#include "viewer/overlays/overlay_host.h"

namespace volmira {

// Snaps the rotation m and the cube matrix a (both changed in place) as a click on the cube
// does; false (nothing changed) when the snapping is abandoned.
bool SnapOrientation(Matrix3& m, Matrix3& a);

// The cube for cube matrix a into an M x M buffer (M = 2 * (side / 2)), faces of 200 x 200
// pixels top row first; only faces turned towards the viewer are drawn.
using CubeFaces = std::array<std::vector<uint32_t>, 6>;
std::vector<uint32_t> DrawCubePixels(const Matrix3& a, int side, const CubeFaces& faces,
                                     std::array<bool, 6>* drawn = nullptr);

class CDiceCube : public platform::LayeredWindow {
 public:
  // `position`: x and y (fractions of the view), kept in the view settings.
  CDiceCube(OverlayHost& host, double* position) : host_(host), pos_(position) {}
  bool CreateCube(platform::Window* owner, CubeFaces faces);
  // New face pictures (their letters in another language); DrawCube shows them.
  void LoadFaceBitmaps(CubeFaces faces) { faces_ = std::move(faces); }
  void PlaceInView();
  void DrawCube();
  void SnapOrientation();
  void SaveSize() const;
  double size = 0.045;

 protected:
  void OnPaint() override;
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;

 private:
  OverlayHost& host_;
  double* pos_;
  CubeFaces faces_;
  platform::Point dragStart_{-1, -1};
  platform::Point pressDevice_{-1, -1};  // the left press in device pixels
  platform::Rect startRect_{};
  bool click_ = false, move_ = false;
};

}  // namespace volmira
