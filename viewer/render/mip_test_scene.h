// A small volume with every array the projection reads, and a literal single-pass projection
// to compare the banded renderer with.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "controls/worker_slots.h"
#include "gpu/render_block.h"
#include "viewer/render/mip_projection.h"
#include "viewer/render/view_transform.h"

namespace volmira::testing {

// The projection matrix of the view turned by three angles (half turns) from the start.
inline std::vector<float> Rotation(float a, float b, float g) {
  const Matrix3 m = Rotate({1, 0, 0, 0, 1, 0, 0, 0, 1}, a, b, g);
  return {m.begin(), m.end()};
}

// Owns every array as a vector and lends raw pointers to them through volume and render. Those
// pointers hold only while the vectors keep their storage, so a copied scene or a reassigned
// vector needs Bind before the pointers are used again.
struct MipScene {
  int width, height, depth, size;
  std::vector<uint16_t> voxels;
  std::vector<int8_t> diff;
  // One byte longer than the volume: the last entry is no voxel but a flag that a trim pass sets
  // to 1.
  std::vector<uint8_t> trim;
  std::vector<uint16_t> surface, lasso;
  std::vector<float> depthGain, diffGain;
  std::vector<uint16_t> image, source;
  MipVolume volume;
  RENDER render{};
  int32_t state = 0;

  // The image side is the volume's space diagonal cut to an integer, so 3 x 4 x 12 voxels give 13
  // pixels. Later arrays take their lengths from earlier ones, which relies on the order the
  // members are declared in.
  MipScene(int w, int h, int d)
      : width(w), height(h), depth(d),
        size(static_cast<int>(std::sqrt(static_cast<double>(w * w + h * h + d * d)))),
        voxels(static_cast<size_t>(w) * h * d), diff(voxels.size()), trim(voxels.size() + 1),
        surface(static_cast<size_t>(w) * h), lasso(static_cast<size_t>(size) * size),
        depthGain(d, 1.0f), diffGain(256, 1.0f), image(static_cast<size_t>(size) * size),
        source(3 * image.size()) {
    render.width = w;
    render.height = h;
    render.depth = d;
    render.mipSize = size;
    render.rangeLow = 0;
    render.rangeHigh = d - 1;
    render.centerX = w / 2;
    render.centerY = h / 2;
    render.centerZ = d / 2;
    SetMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
    Bind();
  }
  uint16_t& at(int x, int y, int z) {
    return voxels[(static_cast<size_t>(z) * height + y) * width + x];
  }
  void SetMatrix(const std::vector<float>& m) {
    for (int i = 0; i < 9; ++i) render.projection[i] = m[i];
  }
  void Bind() {
    volume.voxels = voxels.data();
    volume.diffPercent = diff.data();
    volume.trimMask = trim.data();
    render.surfaceMap = surface.data();
    render.trimImage = lasso.data();
    render.depthGain = depthGain.data();
    render.diffGain = diffGain.data();
    render.mipImage = image.data();
    render.mipSource = source.data();
  }
  void Render(int workers, MipWorkspace* workspace = nullptr,
              MouseButtonProbe held = {}) {
    // Tests may have replaced a vector since the last render, so the pointers are taken afresh.
    Bind();
    std::fill(image.begin(), image.end(), 7);  // the renderer writes every pixel
    std::fill(source.begin(), source.end(), 7);
    MipJob job;
    job.render = &render;
    job.volume = volume;
    job.renderState = &state;
    job.buttonHeld = std::move(held);
    job.workspace = workspace;
    job.workerCount = workers;
    RenderMipOnWorkers(job);
  }
};

// Cuts the fraction and clamps: 12.9 gives 12, 70000 gives 65535, and negative values or NaN give
// 0.
inline uint16_t Saturate(double v) { return v >= 65535 ? 65535 : v > 0 ? static_cast<uint16_t>(v) : 0; }

// The projection exactly as one pass over all rows, then slices, then columns, writing one
// shared image: the form the banded renderer must reproduce. At the interactive stride each
// of `workers` bands samples every second row from its own first row.
inline void ReferenceMip(MipScene& sc, std::vector<uint16_t>& image, std::vector<uint16_t>& source,
                         int workers = 1) {
  const RENDER& r = sc.render;
  const int n = sc.size;
  image.assign(static_cast<size_t>(n) * n, 0);
  source.assign(3 * image.size(), 0);
  const int s = (sc.state == 2 && !r.runTrimPass) ? 2 : 1;
  // At stride 2 distances from the centre are halved, so voxels two apart stay one pixel apart in
  // an unturned view.
  const float f = 1.0f / s;
  const float* m = r.projection;
  int zFirst = std::max(r.rangeLow, 0), zLast = std::min(r.rangeHigh, sc.depth - 1);
  // With the surface window the block's slab holds the offsets below the surface.
  const int lo = r.rangeLow, hi = r.rangeHigh;
  if (sc.volume.surfaceWindow) {
    zFirst = 0;
    zLast = sc.depth - 1;
  }
  std::vector<int> rows;
  for (int b = 0; b < workers; ++b)
    for (int y = BandFirstRow(b, workers, sc.height); y < BandEndRow(b, workers, sc.height); y += s)
      rows.push_back(y);
  for (int y : rows)
    for (int z = zFirst; z <= zLast; z += s) {
      auto project = [&](int x, int* p) {
        const float dx = (static_cast<float>(x) - static_cast<float>(r.centerX)) * f;
        const float dy = (static_cast<float>(y) - static_cast<float>(r.centerY)) * f;
        const float dz = (static_cast<float>(z) - static_cast<float>(r.centerZ)) * f;
        // The grouping must match Coord: float addition is not associative, and another order
        // could move a voxel to the neighbouring pixel.
        const float u = (m[0] * dx + m[3] * dy) + (m[6] * dz + static_cast<float>(n) * 0.5f);
        const float v = (m[1] * dx + m[4] * dy) + (m[7] * dz + static_cast<float>(n) * 0.5f);
        const int iu = static_cast<int>(u), iv = static_cast<int>(v);
        if (iu < 0 || iu >= n || iv < 0 || iv >= n) return false;
        *p = iv * n + iu;
        return true;
      };
      const size_t row = (static_cast<size_t>(z) * sc.height + y) * sc.width;
      // The whole row is marked before its values are read, so the label filter below already sees
      // the new marks. This changes the scene's own mask, which a later render of the same scene
      // starts from.
      if (r.runTrimPass)
        for (int x = 0; x < sc.width; x += s) {
          int p;
          // With trimValue 3, labels of 2 and above under the lasso become 3, while 0 and 1 stay.
          if (project(x, &p) && (sc.lasso[p] & 1) && sc.trim[row + x] + 1 >= r.trimValue)
            sc.trim[row + x] = static_cast<uint8_t>(r.trimValue);
        }
      for (int x = 0; x < sc.width; x += s) {
        const size_t i = row + x;
        const int s0 = sc.surface[static_cast<size_t>(y) * sc.width + x] - 20;
        float g = 1.0f;
        if (r.depthGainMode == 1) g = sc.depthGain[std::min(z, sc.depth - 1)];
        // The table starts at s0: for a surface of 30, s0 is 10, so slice 8 takes entry 0 and
        // slice 14 entry 4.
        if (r.depthGainMode == 2) g = z < s0 ? sc.depthGain[0] : sc.depthGain[std::min(z - s0, sc.depth - 1)];
        // The lower bound is excluded and the upper included: s0 = 30 with offsets 0 to 5 keeps
        // slices 31 to 35.
        if (sc.volume.surfaceWindow && !(s0 + lo < z && z <= s0 + hi)) continue;
        int p;
        if (!project(x, &p)) continue;
        // With a filter value of 3, labels from 3 up are kept; inverted, those below 3.
        if ((sc.trim[i] >= r.labelFilterValue) == (r.trimShowInverted != 0)) continue;
        // The fraction is dropped after each gain, not once at the end: 3 * 0.5 gives 1, and a
        // second gain of 2 then gives 2, not 3.
        uint16_t a = Saturate(std::trunc(static_cast<float>(sc.voxels[i]) * g));
        if (r.useDiffGain) a = Saturate(std::trunc(static_cast<float>(a) * sc.diffGain[sc.diff[i] + 128]));
        // Strictly greater, so the first of equal values in the order row, slice, column keeps the
        // pixel, and a value of 0 leaves the source at zeros.
        if (a > image[p]) {
          image[p] = a;
          source[3 * p] = static_cast<uint16_t>(x);
          source[3 * p + 1] = static_cast<uint16_t>(y);
          source[3 * p + 2] = static_cast<uint16_t>(z);
        }
      }
    }
  if (r.runTrimPass) sc.trim[sc.voxels.size()] = 1;
}

}  // namespace volmira::testing
