// The CPU maximum-intensity projection.
//
// ProjectMipRows forward-projects every voxel of the slab through the view's rotation onto
// the N x N projection image and keeps, per pixel, the largest gained intensity with the
// voxel it came from. It also stamps a freshly drawn trim lasso into the trim labels and
// applies the label filter, the surface window, the depth gain and the difference gain.
//
// Everything it reads of the view and the tables comes from the RENDER block (the same block
// the GPU library takes); the per-voxel arrays come in a MipVolume, so that the projection
// needs no open data set and the GPU kernels can be checked against it on hand-made arrays.
//
// Result rule: a pixel holds the largest value over all voxels that project onto it, and
// among voxels of that value the one first in the order row, slice, column. Each worker
// projects its band of rows into its own image; the images are merged in band order, a later
// band winning only when strictly greater, so the result does not depend on the worker count.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gpu/render_block.h"
#include "viewer/render/mip_path_choice.h"

struct VolumeDataSet;

namespace volmira {

// Per-voxel arrays and the surface-window depths of the data set being projected. Voxel
// (x, y, z) is entry (z * height + y) * width + x; dimensions and tables come from RENDER.
struct MipVolume {
  const uint16_t* voxels = nullptr;
  const int8_t* diffPercent = nullptr;  // null when there is no second wavelength: reads 0
  uint8_t* trimMask = nullptr;          // voxelCount + 1 entries; the last is the unsaved flag
  int surfaceWindow = 0;  // 1: slab measured below the surface map, by RENDER::rangeLow/High
  // The data's depth range and the slab (mm) the driver turned into RENDER::rangeLow/High.
  double depthTop = 0, depthBottom = 0;
  double slabTopDepth = 0, slabBottomDepth = 0;
};

// The arrays of the open data set, as the projection reads them.
MipVolume MipVolumeOf(VolumeDataSet& data);

// Per-worker images kept between renders so that no render allocates once sized.
class MipWorkspace {
 public:
  struct Band {
    // Zeroed memory from the system: only the rows a band touches take up physical pages.
    struct LazyBuffer {
      std::unique_ptr<uint16_t[], void (*)(void*)> data{nullptr, &std::free};
      size_t size = 0;
      bool large = false;  // made for a band alone (on large pages where it is big enough)
      uint16_t* get() const { return data.get(); }
      // At least `count` entries; new memory reads 0. `whole`: one band takes the whole image,
      // which then lies on large pages (made anew if it did not).
      void Reserve(size_t count, bool whole);
    };
    LazyBuffer value;   // N * N + 2
    // 3 * N * N; or, when `packed`, N * N + 1 words of 64 bits: value, then the row, slice
    // and column inverted, so that the largest word is the pixel's result (the last word
    // takes the voxels that fall outside).
    LazyBuffer source;
    bool packed = false;
    int rowFirst = 0, rowEnd = 0;  // image rows this band may have touched (cleared first)
    uint64_t* words() const { return reinterpret_cast<uint64_t*>(source.get()); }
    std::vector<uint16_t> scratchValue;  // rows of gained values, a few met together
    std::vector<int32_t> scratchPixel;   // one row of pixel indexes (-1 outside)
    std::vector<float> columnU, columnV;  // m0 * dx and m1 * dx per sampled column
    std::vector<uint64_t> columnTag;      // the packed word's inverted column
    std::vector<float> depthFactor, diffFactor;  // one row of gains (0: the voxel fails)
    std::vector<uint16_t> sampled;               // rows of voxels at the stride, likewise
    std::vector<uint16_t> reversed;              // a falling run met in reverse: 3 per column
    std::vector<float> labelDiff;  // 256 x 256: label filter times difference gain
    std::vector<int32_t> runs;     // placements of rows that every slice (or row) shares
    std::vector<uint16_t> columnBest, columnRow;  // per column: the band's maximum and its row
    std::vector<uint16_t> stackBest, stackSlice;  // per row and column: maximum over slices
    // The carried path: per row of a block and column, the word carried through the slices and
    // its pixel; and a row's carried words whose pixel moved, listed to be met with the image.
    std::vector<int32_t> carryAt, listAt;
    std::vector<uint64_t> carryKey, listKey;
    // The floored path: per tile of the image the least value of its pixels' words, and per
    // tile the least over the tiles that a group of columns starting in it can reach; per group
    // of a row its first column's terms and its floor (twice in 32 bits).
    std::vector<uint16_t> floorTile;
    std::vector<uint16_t> floorNear;
    std::vector<float> groupU, groupV;
    std::vector<uint32_t> groupFloor;
  };
  void Prepare(int bands, int mipSize, int width);
  Band& band(int i) { return bands_[i]; }
  int bandCount() const { return static_cast<int>(bands_.size()); }

 private:
  std::vector<Band> bands_;
};

// Answers whether the left or the right mouse button is held; asked while refining.
using MouseButtonProbe = std::function<bool()>;

struct MipJob {
  const RENDER* render = nullptr;  // view, slab, gains, trim fields, mipImage, mipSource
  MipVolume volume;
  int32_t* renderState = nullptr;  // 2 interactive stride; >= 4 refining; set to 5 to abandon
  MouseButtonProbe buttonHeld;     // may be empty: never held
  MipWorkspace* workspace = nullptr;
  int workerCount = 1;
  // How a turned view meets the band's images; kAuto: the forced path or the default.
  // RenderMipOnWorkers puts the measured choice here.
  MipPath path = MipPath::kAuto;
};

// Whether the render of `job` chooses among the paths of a turned view (not for the axis
// views, nor for a trim pass, which take one way), and the kind it is measured as.
bool MipPathKeyOf(const MipJob& job, MipPathKey* key);

// Projects band `slot` of job.workerCount (or every row for slot -1) into the workspace's
// image of that slot (band 0 for slot -1). Returns early, with *renderState = 5, when a
// mouse button is held during a refinement (state 4 or more).
void ProjectMipRows(const MipJob& job, int slot);

// Merges the band images into RENDER::mipImage and RENDER::mipSource: slot `slot` of
// job.workerCount takes its share of the rows some band reached and of the rows none did
// (all rows for -1); over all slots every pixel is written once.
void MergeMipRows(const MipJob& job, int slot);

// The whole CPU render: ProjectMipRows on job.workerCount worker slots, the merge, and, when
// a trim pass ran, the unsaved flag of the trim labels. A turned view takes the path measured
// fastest for its kind (the first renders of a kind time the paths in turn).
void RenderMipOnWorkers(const MipJob& job);

// Saturating truncation of a gained value (negative and NaN give 0, 65535 and above 65535).
inline uint16_t SaturateGained(float value) {
  if (value >= 65535.0f) return 65535;
  if (value > 0.0f) return static_cast<uint16_t>(static_cast<int32_t>(value));
  return 0;
}

}  // namespace volmira
