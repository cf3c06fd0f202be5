#include "plugins/vessel/thinning_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool IsEulerInvariant(uint32_t bits, const std::array<int, 256>& table) {
  int sum = 0;
  for (const auto& octant : kEulerOctants) {
    int n = 1;
    int weight = 128;
    for (int idx : octant) {
      if ((bits >> idx) & 1) n |= weight;
      weight >>= 1;
    }
    sum += table[n];
  }
  return sum == 0;
}

// Per point of the neighbourhood the points 26-adjacent to it, the centre left out.
constexpr std::array<uint32_t, 27> AdjacentPoints() {
  std::array<uint32_t, 27> adjacent{};
  for (int a = 0; a < 27; ++a)
    for (int b = 0; b < 27; ++b) {
      const int dx = a % 3 - b % 3, dy = a / 3 % 3 - b / 3 % 3, dz = a / 9 - b / 9;
      if (a != b && b != 13 && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && dz >= -1 && dz <= 1)
        adjacent[a] |= 1u << b;
    }
  return adjacent;
}
constexpr std::array<uint32_t, 27> kAdjacent = AdjacentPoints();

// The 27 work values around voxel i (0 or 1 each) as bits, bit Nb(dx, dy, dz) for the voxel
// at i + dx + sx dy + sxy dz.
inline uint32_t Neighbourhood(const uint8_t* work, int64_t i, int64_t sx, int64_t sxy) {
  uint32_t bits = 0;
  for (int dz = -1, k = 0; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy, k += 3) {
      const uint8_t* p = work + i + dz * sxy + dy * sx - 1;
      bits |= (uint32_t(p[0]) | uint32_t(p[1]) << 1 | uint32_t(p[2]) << 2) << k;
    }
  return bits;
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

namespace {

// The first and last x of a row whose byte has bit 0 set, eight bytes at a time; false when
// there is none.
bool RowExtent(const uint8_t* row, int width, int& first, int& last) {
  constexpr uint64_t kBit0 = 0x0101010101010101ull;
  auto word = [&](int x) {
    uint64_t v;
    std::memcpy(&v, row + x, 8);
    return v & kBit0;
  };
  int x = 0;
  first = -1;
  for (; x + 8 <= width && first < 0; x += 8)
    if (const uint64_t v = word(x)) first = x + __builtin_ctzll(v) / 8;
  for (; x < width && first < 0; ++x)
    if (row[x] & 1) first = x;
  if (first < 0) return false;
  int end = width;
  for (; end > first && (end - first) % 8 != 0; --end)
    if (row[end - 1] & 1) {
      last = end - 1;
      return true;
    }
  for (; end - 8 >= first; end -= 8)
    if (const uint64_t v = word(end - 8)) {
      last = end - 1 - __builtin_clzll(v) / 8;
      return true;
    }
  last = first;
  return true;
}

// The row steps of the preparation, apart so that their pointers are known not to overlap
// and the loops run many voxels at a time.
void CopyObjectRow(const uint8_t* __restrict in, uint8_t* __restrict out, int n) {
  for (int x = 0; x < n; ++x) out[x] = uint8_t((in[x] & 1) * 17);
}

// sums[i] = copied voxels (bit 4) at i - 1, i, i + 1, for i in [1, n - 1).
void SumThreeAlong(const uint8_t* __restrict in, uint8_t* __restrict sums, int64_t n) {
  for (int64_t i = 1; i + 1 < n; ++i)
    sums[i] = uint8_t(((in[i - 1] >> 4) & 1) + ((in[i] >> 4) & 1) + ((in[i + 1] >> 4) & 1));
}

// out[i] = rows[i - step] + rows[i] + rows[i + step] for i in [step, n - step).
void SumThreeAcross(const uint8_t* __restrict rows, uint8_t* __restrict out, int64_t n, int64_t step) {
  for (int64_t i = step; i < n - step; ++i) out[i] = uint8_t(rows[i - step] + rows[i] + rows[i + step]);
}

// An empty voxel with 10 or more copied voxels in its block joins the object as 1.
void FillRow(const uint8_t* __restrict below, const uint8_t* __restrict at, const uint8_t* __restrict above,
             uint8_t* __restrict row, int n) {
  for (int x = 0; x < n; ++x) {
    const int copied = below[x] + at[x] + above[x];
    row[x] = row[x] == 0 && copied >= 10 ? 1 : row[x];
  }
}

}  // namespace

bool ThinningVolume::PrepareThinning() {
  const int64_t w = width_, h = height_;
  min_ = {width_, height_, depth_};
  max_ = {-1, -1, -1};
  for (int z = 0; z < depth_; ++z) {
    PumpMessages();
    for (int y = 0; y < height_; ++y) {
      int first, last;
      if (!RowExtent(source_ + w * (y + h * z), width_, first, last)) continue;
      min_ = {std::min(min_[0], first), std::min(min_[1], y), std::min(min_[2], z)};
      max_ = {std::max(max_[0], last), std::max(max_[1], y), std::max(max_[2], z)};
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
  work_.assign(size_t(sxy) * nz_, 0);
  uint8_t* work = work_.data();

  for (int z = 1; z < nz_ - 1; ++z) {
    PumpMessages();
    for (int y = 1; y < ny_ - 1; ++y) {
      const uint8_t* row = source_ + w * ((y - 1 + min_[1]) + h * (z - 1 + min_[2])) + min_[0];
      CopyObjectRow(row, work + sx * y + sxy * z + 1, nx_ - 2);
    }
  }
  // Hole filling: an empty voxel with 10 or more copied neighbours (bit 4) joins the object;
  // voxels filled here do not count for later ones, so the counts are those of the copy, a
  // sum over 3 x 3 x 3: per slice the 3 x 3 sums of its copied voxels (rows of three, then
  // three rows), and per voxel those of its slice and the two beside it.
  std::vector<uint8_t> rows(static_cast<size_t>(sxy), 0), squares(static_cast<size_t>(sxy) * 3, 0);
  auto square = [&](int z) { return squares.data() + size_t(z % 3) * size_t(sxy); };
  auto makeSquares = [&](int z) {
    SumThreeAlong(work + sxy * z, rows.data(), sxy);
    SumThreeAcross(rows.data(), square(z), sxy, sx);
  };
  makeSquares(0);
  makeSquares(1);
  for (int z = 1; z < nz_ - 1; ++z) {
    Say(preText, 100 * z / (nz_ - 1));
    PumpMessages();
    makeSquares(z + 1);
    const uint8_t *below = square(z - 1), *at = square(z), *above = square(z + 1);
    uint8_t* slice = work + sxy * z;
    for (int y = 1; y < ny_ - 1; ++y) {
      const int64_t i = sx * y + 1;
      FillRow(below + i, at + i, above + i, slice + i, nx_ - 2);
    }
  }
  for (auto& v : work_) v &= ~16;
  return true;
}

bool IsSimpleNeighbourhood(uint32_t bits) {
  // The component of the lowest object point, grown a ring of neighbours at a time.
  const uint32_t object = bits & ~(1u << 13) & ((1u << 27) - 1);
  uint32_t component = object & (0u - object), ring = component;
  while (ring) {
    uint32_t next = 0;
    for (uint32_t r = ring; r; r &= r - 1) next |= kAdjacent[__builtin_ctz(r)];
    ring = next & object & ~component;
    component |= ring;
  }
  return component == object;
}

void ThinningVolume::ThinVolume3d() {
  if (work_.empty()) return;
  const auto& table = ThinEulerTable();
  const int64_t sx = nx_, sxy = int64_t(nx_) * ny_;
  const int64_t total = sxy * nz_;
  const int64_t direction[6] = {-sx, sx, 1, -1, sxy, -sxy};
  // Linear indices: no coordinate limit on the box's extents.
  std::vector<int64_t> candidates, deleted;
  candidates.reserve(65536);
  const uint8_t* work = work_.data();
  // The object's voxels in scan order (z, then y, then x): only they can be candidates, so
  // a pass walks them instead of the whole box, with the same candidates in the same order.
  // Voxels deleted in a pass leave the list at its end, so that every voxel on it is 1 when
  // a pass begins.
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
        const int64_t j = i + step;
        if (j < 0 || j >= total || work_[j] != 0) continue;
        const uint32_t bits = Neighbourhood(work, i, sx, sxy);
        if (__builtin_popcount(bits) == 2) continue;  // an end point (one neighbour) stays
        if (!IsEulerInvariant(bits, table)) continue;
        if (!IsSimpleNeighbourhood(bits)) continue;
        candidates.push_back(i);
      }
      deleted.clear();
      for (int64_t i : candidates) {
        work_[i] = 0;
        if (!IsSimpleNeighbourhood(Neighbourhood(work, i, sx, sxy))) work_[i] = 1;
        else deleted.push_back(i);
      }
      if (deleted.empty()) {
        ++unchanged;
        continue;
      }
      // Both lists are in scan order: one walk takes the deleted voxels out.
      size_t kept = 0, d = 0;
      for (const int64_t i : objects) {
        if (d < deleted.size() && deleted[d] == i) ++d;
        else objects[kept++] = i;
      }
      objects.resize(kept);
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
