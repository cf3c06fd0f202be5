#pragma once
// The trimming lasso drawn on the projection image and the trim steps it makes.
//
// `TrimLasso` collects the outline in projection pixels, closes it when the line returns
// to its start and fills the lasso image with 1 (kept) and 0 (cut). `TrimSteps` keeps the
// trim counter, the level shown and the trim lamp consistent with the per-voxel trim labels
// (label k = the last step at which the voxel was kept). The trim pass that stamps labels
// from the lasso image belongs to the renderers and is reached through `TrimPassDriver`.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>


class TrimLasso {
 public:
  static constexpr size_t kMaxPoints = 20000;
  static constexpr int64_t kCloseDistance2 = 400;  // within 20 pixels
  static constexpr size_t kMinClosePoints = 100;   // more than this many to close

  enum class Outcome { kNothing, kOpen, kClosable, kClosed };

  // Binds the lasso image (n x n values, row-major) that the fill writes. Binding the image
  // already bound keeps the lasso being drawn; another image forgets it.
  void Bind(uint16_t* image, uint32_t n);
  // phase 0 = middle button pressed, 1 = moved with it held, 2 = released. invert: the
  // right button or Shift is held (keep the outside). On kClosed the image holds 0/1.
  Outcome Track(int px, int py, int phase, bool invert);
  // Right button, middle double-click or lasso lamp off: forget the lasso.
  void Discard();

  const std::vector<std::pair<int, int>>& Points() const { return points_; }

 private:
  void DrawLine(int x0, int y0, int x1, int y1, bool append);
  void Mark(int x, int y);
  void Fill(bool invert);
  int64_t Distance2(const std::pair<int, int>& p, int x, int y) const;

  uint16_t* image_ = nullptr;
  uint32_t n_ = 0;
  std::vector<std::pair<int, int>> points_;
  int prevX_ = 0, prevY_ = 0;
  bool started_ = false;  // a press began this lasso (prevX_, prevY_ is where it stands)
};

// The renderer's side of a trim step (CPU request flag or GPU pass and read-back).
class TrimPassDriver {
 public:
  virtual ~TrimPassDriver() = default;
  // Renders with the trim pass for step `counter`: every voxel the projection visits that
  // projects onto a kept lasso pixel and whose label is at least counter - 1 gets counter.
  virtual void RunTrimPass(uint16_t counter) = 0;
  // GPU copy of the labels: lower every label above `counter` to it (0 clears all).
  virtual void UpdateGpuTrimLabels(uint16_t /*counter*/) {}
  virtual bool GpuInUse() const { return false; }
};

struct TrimSteps {
  uint16_t counter = 0;   // the last applied step
  uint16_t level = 0;     // the step shown; 0 shows everything
  bool lampOn = false;    // trimming shown
  int caption = 0;        // the number on the trim lamp
  bool passPending = false;

  // `CDlg::ApplyTrim` on labels of voxelCount + 1 bytes (the last is the unsaved flag).
  // False when nothing was done (no data, or 255 steps already: labels are one byte).
  bool Apply(uint8_t* labels, uint64_t voxelCount, TrimPassDriver& driver);
  // Right click on the trim lamp: take the last step back.
  void StepBack(uint8_t* labels, uint64_t voxelCount, TrimPassDriver& driver);
  // Left click on the trim lamp: show all, or the lamp's step again.
  void Toggle();
  void Clear();
};

