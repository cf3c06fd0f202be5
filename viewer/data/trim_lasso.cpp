/*
 * Draws a closed outline into a pixel image, fills it to a 0/1 mask, and keeps the counters of the
 * trim steps made from such masks. Mouse events enter through Track, which records points and
 * marks pixels; a release near the start redraws the outline and calls Fill. TrimSteps is
 * separate: it numbers the steps, changes the voxel labels and leaves the stamping to the driver
 * it is given.
 */
#include "viewer/data/trim_lasso.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace {
// Working bits, kept apart from bit 0 so that one pixel can carry both. Fill replaces them with
// plain 0 or 1 at the end.
constexpr uint16_t kOutline = 2;
constexpr uint16_t kReached = 4;
constexpr size_t kFrontierLimit = 65536;
constexpr int kGenerationLimit = 65536;
}  // namespace

void TrimLasso::Bind(uint16_t* image, uint32_t n) {
  // The caller binds before every event: only another image ends the lasso being drawn.
  if (image == image_ && n == n_) return;
  image_ = image;
  n_ = n;
  points_.clear();
  started_ = false;
}

void TrimLasso::Mark(int x, int y) {
  if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) < n_ && static_cast<uint32_t>(y) < n_)
    image_[static_cast<size_t>(y) * n_ + x] |= kOutline;
}

// Steps one pixel at a time along the longer axis, so the line has no gaps. From (0, 0) to (4, 2),
// x = 3 gives y = 3 * 2 / 4 = 1. Equal lengths take the y branch, where dy cannot be 0 because
// identical ends have already returned. At the point limit recording stops but marking goes on.
void TrimLasso::DrawLine(int x0, int y0, int x1, int y1, bool append) {
  auto add = [&](int x, int y) {
    if (append && points_.size() < kMaxPoints) points_.emplace_back(x, y);
  };
  if (x0 == x1 && y0 == y1) {
    add(x0, y0);
    return;
  }
  const int dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dy) < std::abs(dx)) {
    const int step = dx > 0 ? 1 : -1;
    for (int x = x0;; x += step) {
      const int y = y0 + (x - x0) * dy / dx;
      Mark(x, y);
      add(x, y);
      if (x == x1) break;
    }
  } else {
    const int step = dy > 0 ? 1 : -1;
    for (int y = y0;; y += step) {
      const int x = x0 + (y - y0) * dx / dy;
      Mark(x, y);
      add(x, y);
      if (y == y1) break;
    }
  }
}

int64_t TrimLasso::Distance2(const std::pair<int, int>& p, int x, int y) const {
  const int64_t dx = p.first - x, dy = p.second - y;
  return dx * dx + dy * dy;
}

TrimLasso::Outcome TrimLasso::Track(int px, int py, int phase, bool invert) {
  if (!image_ || px < 0 || py < 0 || static_cast<uint32_t>(px) >= n_ ||
      static_cast<uint32_t>(py) >= n_)
    return Outcome::kNothing;
  // A drag whose press did not reach the image (or came before the lasso) begins where it
  // first does, not with a line from a pixel of no press.
  if (phase == 1 && points_.empty() && !started_) phase = 0;
  if (phase == 0) {
    // With no points yet this press starts a new lasso, so marks of an earlier one or its finished
    // mask are wiped. The press itself records no point; the first move does.
    if (points_.empty()) {
      std::memset(image_, 0, static_cast<size_t>(n_) * n_ * sizeof(uint16_t));
      prevX_ = px, prevY_ = py;
      started_ = true;
      return Outcome::kOpen;
    }
    const int64_t toFirst = Distance2(points_.front(), px, py);
    const int64_t toLast = Distance2(points_.back(), px, py);
    if (std::min(toFirst, toLast) < kCloseDistance2) {
      // Resume from the nearer end.
      if (toFirst < toLast) std::reverse(points_.begin(), points_.end());
      const auto e = points_.back();
      DrawLine(e.first, e.second, px, py, true);
      Mark(e.first, e.second);
      // The line to the press position is only a spur. Repeating the end point brings the list
      // back to where the next move continues.
      if (points_.size() < kMaxPoints) points_.push_back(e);
      prevX_ = e.first, prevY_ = e.second;
    }
    return Outcome::kOpen;
  }
  if (phase == 1) {
    DrawLine(prevX_, prevY_, px, py, true);
    prevX_ = px, prevY_ = py;
    // The limit is exclusive: an offset of (12, 16) gives exactly 400 and does not close, while
    // (19, 6) gives 397 and does.
    const bool closable = points_.size() > kMinClosePoints &&
                          Distance2(points_.front(), px, py) < kCloseDistance2;
    return closable ? Outcome::kClosable : Outcome::kOpen;
  }
  if (points_.size() > kMinClosePoints && Distance2(points_.front(), px, py) < kCloseDistance2) {
    const auto first = points_.front();
    DrawLine(px, py, first.first, first.second, false);
    // Redraws the whole outline from the stored points, the modulo joining the last to the first.
    // Appending must stay off, since growing points_ would invalidate the references a and b.
    for (size_t i = 0; i < points_.size(); ++i) {
      const auto& a = points_[i];
      const auto& b = points_[(i + 1) % points_.size()];
      DrawLine(a.first, a.second, b.first, b.second, false);
    }
    points_.clear();
    started_ = false;
    Fill(invert);
    return Outcome::kClosed;
  }
  return points_.empty() ? Outcome::kNothing : Outcome::kOpen;
}

void TrimLasso::Discard() {
  points_.clear();
  started_ = false;
  // Zeros that take no memory until a lasso is drawn (most data sets never see one).
  if (image_) platform::ZeroPages(image_, static_cast<size_t>(n_) * n_ * sizeof(uint16_t));
}

// Floods from the corner (0, 0) and treats what the flood reaches as outside. It moves only in the
// four axis directions, because an outline with diagonal steps would let a diagonal move slip
// through.
void TrimLasso::Fill(bool invert) {
  const size_t total = static_cast<size_t>(n_) * n_;
  for (size_t i = 0; i < total; ++i) image_[i] &= static_cast<uint16_t>(~kReached);
  std::vector<std::pair<int, int>> frontier, next;
  auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= n_ || static_cast<uint32_t>(y) >= n_) return;
    uint16_t& pixel = image_[static_cast<size_t>(y) * n_ + x];
    if (pixel & (kOutline | kReached)) return;
    if (next.size() >= kFrontierLimit) return;
    // Marked when queued, not when visited, so a pixel with several reached neighbours enters the
    // frontier once.
    pixel |= kReached;
    next.emplace_back(x, y);
  };
  if (!(image_[0] & kOutline)) {
    image_[0] |= kReached;
    frontier.emplace_back(0, 0);
  }
  for (int generation = 0; generation < kGenerationLimit && !frontier.empty(); ++generation) {
    next.clear();
    for (const auto& [x, y] : frontier) {
      if (next.size() >= kFrontierLimit) break;
      reach(x + 1, y);
      reach(x, y + 1);
      reach(x - 1, y);
      reach(x, y - 1);
    }
    frontier.swap(next);
  }
  for (size_t i = 0; i < total; ++i) {
    const bool reached = image_[i] & kReached;
    // Without invert, reached pixels become 0 and the rest, outline included, 1. With invert the
    // two swap, so the outline is cut along with the inside.
    image_[i] = (reached != invert) ? 0 : 1;
  }
}

bool TrimSteps::Apply(uint8_t* labels, uint64_t voxelCount, TrimPassDriver& driver) {
  if (voxelCount == 0 || !labels) return false;
  // Applying while the lamp is off starts over: the old steps are dropped and the new one becomes
  // step 1. The byte after the voxels is left out of the clearing.
  if (!lampOn && counter > 0) {
    counter = level = 0;
    if (driver.GpuInUse()) driver.UpdateGpuTrimLabels(0);
    std::memset(labels, 0, voxelCount);
  }
  if (counter >= 255) return false;
  labels[voxelCount] = 1;
  ++counter;
  level = counter;
  lampOn = true;
  caption = counter;
  // The pending mark is for the CPU path only.
  passPending = !driver.GpuInUse();
  driver.RunTrimPass(counter);
  return true;
}

void TrimSteps::StepBack(uint8_t* labels, uint64_t voxelCount, TrimPassDriver& driver) {
  if (!lampOn || caption <= 0 || !labels) return;
  counter = level = static_cast<uint16_t>(caption - 1);
  caption = counter;
  lampOn = counter != 0;
  // Voxels kept through the undone step fall back to the step before. Going from 3 to 2 turns
  // label 3 into 2, which is what a new step 3 needs to find.
  const uint8_t top = static_cast<uint8_t>(std::min<int>(counter, 255));
  for (uint64_t i = 0; i < voxelCount; ++i)
    if (labels[i] > top) labels[i] = top;
  if (driver.GpuInUse()) driver.UpdateGpuTrimLabels(counter);
  labels[voxelCount] = 1;
}

void TrimSteps::Toggle() {
  if (lampOn) {
    // Hiding leaves counter and caption alone, so the next click can bring the same step back.
    lampOn = false;
    level = 0;
  } else if (counter > 0 && caption > 0) {  // a lamp of number 0 has no step to show
    lampOn = true;
    level = static_cast<uint16_t>(caption);
  }
}

// Resets the bookkeeping only; the labels are not touched here.
void TrimSteps::Clear() {
  counter = level = 0;
  caption = 0;
  lampOn = false;
  passPending = false;
}

