#include "plugins/vessel/thinning_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/message_pump.h"
#include "controls/process_values.h"

namespace volmira::vessel {
namespace {

// Neighbourhood index of (dx, dy, dz): (dx+1) + 3(dy+1) + 9(dz+1); the centre is 13.
constexpr int Nb(int dx, int dy, int dz) { return (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1); }

// The eight octants of Lee et al.'s Euler test, each as its seven neighbours with the
// weights 128, 64, ..., 2 (1 is the centre). Every list has the same layout relative to its
// direction (sx, sy, sz): corner, (0,sy,sz), (sx,sy,0), (0,sy,0), (sx,0,sz), (0,0,sz), (sx,0,0).
constexpr int kEulerOctants[8][7] = {
    {24, 25, 15, 16, 21, 22, 12}, {26, 23, 17, 14, 25, 22, 16}, {18, 21, 9, 12, 19, 22, 10},
    {20, 23, 19, 22, 11, 14, 10}, {6, 15, 7, 16, 3, 12, 4},     {8, 7, 17, 16, 5, 4, 14},
    {0, 9, 3, 12, 1, 10, 4},      {2, 1, 11, 10, 5, 4, 14}};

// Octants of the connectivity labelling, as points of the 26-cube (the neighbourhood
// without its centre), and the lowest octant holding each point.
constexpr int kLabelOctants[8][7] = {
    {0, 1, 3, 4, 9, 10, 12},     {1, 4, 10, 2, 5, 11, 13},    {3, 4, 12, 6, 7, 14, 15},
    {4, 5, 13, 7, 15, 8, 16},    {9, 10, 12, 17, 18, 20, 21}, {10, 11, 13, 18, 21, 19, 22},
    {12, 14, 15, 20, 21, 23, 24}, {13, 15, 16, 21, 22, 24, 25}};
constexpr int kStartOctant[26] = {1, 1, 2, 1, 1, 2, 3, 3, 4, 1, 1, 2, 1,
                                  2, 3, 3, 4, 5, 5, 6, 5, 5, 6, 7, 7, 8};

std::array<int, 256> BuildEulerTable() {
  // Configuration bits of one octant, from bit 7 down: the layout of kEulerOctants.
  // Cells are given as (x, y, z) with 1 meaning "towards the octant".
  constexpr int kCell[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1},
                               {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}};
  // kCell[b] is the cell of bit b (bit 0 the centre).
  std::array<int, 256> table{};
  for (int n = 1; n < 256; n += 2) {
    auto set = [&](int x, int y, int z) {
      for (int b = 0; b < 8; ++b)
        if (kCell[b][0] == x && kCell[b][1] == y && kCell[b][2] == z) return ((n >> b) & 1) != 0;
      return false;
    };
    // Adding the centre's closed cube: its octant corner, three edges and three faces are
    // new unless a present neighbour already holds them.
    int v = (n == 1) ? 1 : 0;
    int e = 0;
    if (!set(0, 1, 0) && !set(0, 0, 1) && !set(0, 1, 1)) ++e;
    if (!set(1, 0, 0) && !set(0, 0, 1) && !set(1, 0, 1)) ++e;
    if (!set(1, 0, 0) && !set(0, 1, 0) && !set(1, 1, 0)) ++e;
    int f = !set(1, 0, 0) + !set(0, 1, 0) + !set(0, 0, 1);
    table[n] = 8 * v - 4 * e + 2 * f - 1;
  }
  return table;
}

void LabelOctant(int octant, int label, int* cube) {
  for (int p : kLabelOctants[octant - 1]) {
    if (cube[p] != 1) continue;
    cube[p] = label;
    for (int k = 1; k <= 8; ++k) {
      if (k == octant) continue;
      for (int q : kLabelOctants[k - 1])
        if (q == p) {
          LabelOctant(k, label, cube);
          break;
        }
    }
  }
}

bool IsEulerInvariant(const uint8_t* n27, const std::array<int, 256>& table) {
  int sum = 0;
  for (const auto& octant : kEulerOctants) {
    int n = 1;
    int weight = 128;
    for (int idx : octant) {
      if (n27[idx] == 1) n |= weight;
      weight >>= 1;
    }
    sum += table[n];
  }
  return sum == 0;
}

}  // namespace

const std::array<int, 256>& ThinEulerTable() {
  static const std::array<int, 256> table = BuildEulerTable();
  return table;
}

std::array<std::array<int, 3>, 27> DistanceOrderedNeighbours() {
  std::array<std::array<int, 3>, 27> out{};
  int k = 0;
  for (int cls = 0; cls <= 3; ++cls)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (std::abs(dx) + std::abs(dy) + std::abs(dz) == cls) out[k++] = {dx, dy, dz};
  return out;
}

ThinningVolume::ThinningVolume(uint8_t* source, int width, int height, int depth)
    : source_(source), width_(width), height_(height), depth_(depth) {
  preText = LanguageJa ? "前処理中 %d %%" : "Pre-proc %d %%";
  postText = LanguageJa ? "後処理中 %d %%" : "Post-proc %d %%";
}

void ThinningVolume::Say(const std::string& format, int percent) {
  if (!progress) return;
  char text[128];
  std::snprintf(text, sizeof text, format.c_str(), percent);
  progress(text);
}

bool ThinningVolume::PrepareThinning() {
  const int64_t w = width_, h = height_;
  min_ = {width_, height_, depth_};
  max_ = {-1, -1, -1};
  for (int z = 0; z < depth_; ++z) {
    PumpMessages();
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = source_ + w * (y + h * z);
      for (int x = 0; x < width_; ++x) {
        if (!(row[x] & 1)) continue;
        if (x < min_[0]) min_[0] = x;
        if (x > max_[0]) max_[0] = x;
        if (y < min_[1]) min_[1] = y;
        if (y > max_[1]) max_[1] = y;
        if (z < min_[2]) min_[2] = z;
        if (z > max_[2]) max_[2] = z;
      }
    }
  }
  if (max_[0] < 0) {  // no object voxel: nothing to thin
    nx_ = ny_ = nz_ = 0;
    work_.clear();
    return false;
  }
  // One background layer around the box, so that the box's faces are thinned too and every
  // neighbourhood of an object voxel lies inside the work volume.
  nx_ = max_[0] - min_[0] + 3;
  ny_ = max_[1] - min_[1] + 3;
  nz_ = max_[2] - min_[2] + 3;
  const int64_t sx = nx_, sxy = int64_t(nx_) * ny_;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) offsets_[Nb(dx, dy, dz)] = dx + sx * dy + sxy * dz;
  work_.assign(size_t(sxy) * nz_, 0);

  for (int z = 1; z < nz_ - 1; ++z) {
    PumpMessages();
    for (int y = 1; y < ny_ - 1; ++y) {
      const uint8_t* row = source_ + w * ((y - 1 + min_[1]) + h * (z - 1 + min_[2])) + min_[0] - 1;
      uint8_t* out = &work_[size_t(sx * y + sxy * z)];
      for (int x = 1; x < nx_ - 1; ++x)
        if (row[x] & 1) out[x] = 17;
    }
  }
  // Hole filling: an empty voxel with 10 or more copied neighbours (bit 4) joins the object;
  // voxels filled here do not count for later ones.
  for (int z = 1; z < nz_ - 1; ++z) {
    Say(preText, 100 * z / (nz_ - 1));
    PumpMessages();
    for (int y = 1; y < ny_ - 1; ++y)
      for (int x = 1; x < nx_ - 1; ++x) {
        const int64_t i = x + sx * y + sxy * z;
        if (work_[i] != 0) continue;
        int copied = 0;
        for (int k = 0; k < 27; ++k) copied += (work_[i + offsets_[k]] >> 4) & 1;
        if (copied >= 10) work_[i] = 1;
      }
  }
  for (auto& v : work_) v &= ~16;
  return true;
}

bool ThinningVolume::IsSimple(const uint8_t* n27) const {
  int cube[26];
  for (int i = 0; i < 13; ++i) cube[i] = n27[i];
  for (int i = 13; i < 26; ++i) cube[i] = n27[i + 1];
  int label = 2;
  for (int i = 0; i < 26; ++i) {
    if (cube[i] != 1) continue;
    LabelOctant(kStartOctant[i], label, cube);
    ++label;
    if (label - 2 >= 2) return false;  // a second component
  }
  return true;
}

void ThinningVolume::ThinVolume3d() {
  if (work_.empty()) return;
  const auto& table = ThinEulerTable();
  const int64_t sx = nx_, sxy = int64_t(nx_) * ny_;
  const int64_t total = sxy * nz_;
  const int64_t direction[6] = {-sx, sx, 1, -1, sxy, -sxy};
  // Linear indices: no coordinate limit on the box's extents.
  std::vector<int64_t> candidates;
  candidates.reserve(65536);
  uint8_t n27[27];
  auto gather = [&](int64_t i) {
    for (int k = 0; k < 27; ++k) n27[k] = work_[i + offsets_[k]];
  };
  // The object's voxels in scan order (z, then y, then x): only they can be candidates, so
  // a pass walks them instead of the whole box, with the same candidates in the same order.
  std::vector<int64_t> objects;
  for (int64_t i = 0; i < total; ++i)
    if (work_[i] == 1) objects.push_back(i);
  int unchanged = 0;
  while (unchanged < 6) {
    unchanged = 0;
    for (int border = 1; border <= 6; ++border) {
      if (progress) progress("Border:" + std::to_string(border));
      candidates.clear();
      const int64_t step = direction[border - 1];
      for (size_t k = 0; k < objects.size(); ++k) {
        if ((k & 4095) == 0) PumpMessages();
        const int64_t i = objects[k];
        if (work_[i] != 1) continue;
        const int64_t j = i + step;
        if (j < 0 || j >= total || work_[j] != 0) continue;
        gather(i);
        int count = -1;
        for (int m = 0; m < 27; ++m) count += n27[m] == 1;
        if (count == 1) continue;  // an end point stays
        if (!IsEulerInvariant(n27, table)) continue;
        if (!IsSimple(n27)) continue;
        candidates.push_back(i);
      }
      bool changed = false;
      for (int64_t i : candidates) {
        work_[i] = 0;
        gather(i);
        if (!IsSimple(n27)) work_[i] = 1;
        else changed = true;
      }
      if (!changed) ++unchanged;
      else
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](int64_t i) { return work_[i] != 1; }),
                      objects.end());
    }
  }
}

void ThinningVolume::FinishThinning() {
  if (work_.empty()) return;
  const int64_t w = width_, h = height_;
  const int64_t sx = nx_, sxy = int64_t(nx_) * ny_;
  // Only the object's own box: the padding layer maps to voxels outside it.
  const int depthOfBox = nz_ - 2;
  for (int z = 1; z < nz_ - 1; ++z) {
    Say(postText, depthOfBox > 1 ? 100 * (z - 1) / (depthOfBox - 1) : 0);
    for (int y = 1; y < ny_ - 1; ++y) {
      uint8_t* row = source_ + w * ((y - 1 + min_[1]) + h * (z - 1 + min_[2])) + min_[0] - 1;
      const uint8_t* in = &work_[size_t(sx * y + sxy * z)];
      for (int x = 1; x < nx_ - 1; ++x) row[x] = in[x] ? (row[x] | 2) : (row[x] & ~2);
    }
  }
  work_.clear();
  work_.shrink_to_fit();
  if (progress) progress("");
}

void ThinningVolume::Run() {
  if (!PrepareThinning()) return;
  ThinVolume3d();
  FinishThinning();
}

}  // namespace volmira::vessel
