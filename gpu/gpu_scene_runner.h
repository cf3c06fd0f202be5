// Runs a projection scene of the CPU renderer's tests (viewer/render/mip_test_scene.h) through
// the GPU library: packs its arrays into device voxels, uploads, renders, fetches, and reads the
// trim labels back. Shared by the comparison tests and the benchmark.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "viewer/render/gain_tables.h"
#include "viewer/render/gpu_library.h"
#include "viewer/render/mip_test_scene.h"

namespace volmira_gpu::testing {

using volmira::GpuLibrary;
using volmira::GpuStatusText;

struct GpuResult {
  VolmiraGpuStatus status = VOLMIRA_GPU_OK;
  std::string step;  // the call that failed
  std::vector<uint16_t> image, source;
  std::vector<uint8_t> labels;
  RENDER render{};
};

// The driver's viewing axis for a matrix: 1 along x, 2 along y (which wins), else 0.
inline int ViewAxisOf(const float* m) {
  int axis = 0;
  if (m[2] * m[2] > 0.9f || m[6] * m[6] > 0.9f) axis = 1;
  if (m[5] * m[5] > 0.9f) axis = 2;
  return axis;
}

// The device block for a scene: the scene's view, slab and tables (with the surface window the
// slab holds the offsets below the surface, for both renderers).
inline RENDER GpuBlockOf(volmira::testing::MipScene& sc) {
  sc.Bind();
  RENDER r = sc.render;
  r.viewAxis = ViewAxisOf(r.projection);
  r.surfaceWindow = sc.volume.surfaceWindow;
  return r;
}

// Packs the scene's arrays as they are now (call before the CPU render, whose trim pass
// changes the labels).
inline std::vector<GpuVoxel> PackScene(const volmira::testing::MipScene& sc) {
  std::vector<GpuVoxel> words(sc.voxels.size());
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = volmira::PackGpuVoxel(sc.voxels[i], sc.diff[i], sc.trim[i]);
  return words;
}

// Uploads the packed volume and sets the device side up; the caller renders with Render.
class GpuSceneRun {
 public:
  GpuSceneRun(const GpuLibrary& lib, volmira::testing::MipScene& sc, std::vector<GpuVoxel> packed)
      : lib_(lib), words_(std::move(packed)) {
    out_.render = GpuBlockOf(sc);
    out_.image.assign(sc.image.size(), 0);
    out_.source.assign(sc.source.size(), 0);
    RENDER& r = out_.render;
    r.sliceBuffer = words_.data();
    r.mipImage = out_.image.data();
    r.mipSource = out_.source.data();
    if (!Check(lib_.RenderInit1(&r), "CudaRenderInit1")) return;
    Check(lib_.SetSlice(&r, 0, r.residentSlices), "CudaSetSlice");
  }
  ~GpuSceneRun() { lib_.RenderFinish(&out_.render); }

  // One render and fetch; with labels, the trim labels are read back too.
  const GpuResult& Render(bool labels) {
    RENDER& r = out_.render;
    if (out_.status != VOLMIRA_GPU_OK) return out_;
    if (!Check(lib_.RenderStart(&r), "CudaRenderStart")) return out_;
    if (!Check(lib_.RenderCopyMip(&r), "CudaRenderCopyMip")) return out_;
    if (labels) {
      std::vector<GpuVoxel> back(words_.size(), 0);
      r.sliceBuffer = back.data();
      bool ok = Check(lib_.GetSlice(&r, 0, r.residentSlices), "CudaGetSlice");
      r.sliceBuffer = words_.data();
      if (!ok) return out_;
      out_.labels.resize(back.size());
      for (size_t i = 0; i < back.size(); ++i) out_.labels[i] = uint8_t(back[i] >> 24);
    }
    return out_;
  }
  RENDER& render() { return out_.render; }

 private:
  bool Check(VolmiraGpuStatus s, const char* step) {
    if (s == VOLMIRA_GPU_OK) return true;
    out_.status = s;
    out_.step = step;
    return false;
  }
  const GpuLibrary& lib_;
  std::vector<GpuVoxel> words_;
  GpuResult out_;
};

}  // namespace volmira_gpu::testing
