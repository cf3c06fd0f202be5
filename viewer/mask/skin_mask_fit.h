// The cloth fit of the skin mask: normalise the mask volume by the chosen level, erase small
// bright debris near the top, drop the cloth until nearly every node has stopped (or the
// iteration cap is reached), optionally blow it up a number of passes, and build the surface
// map and mask nodes. Retry repeats only the blow-up from the state after the fall.
//
// The fit runs on the user-interface thread and pumps messages; STOP (the host's stop
// request) ends it without a result. The map of the data set is not touched here: a complete
// fit leaves its outputs in `result` for the caller to take over, so a stopped fit leaves
// the previous map and nodes in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/mask/cloth_mesh.h"
#include "viewer/mask/mask_settings.h"
#include "viewer/mask/mask_volume.h"
#include "viewer/mask/surface_map.h"

namespace volmira {

// Enough for any fall the defaults converge in; a fall that keeps bouncing ends here with
// the cloth as it stands.
inline constexpr int kClothIterationCap = 5000;

class FitHost {
 public:
  virtual ~FitHost() = default;
  virtual void ShowLoop(const std::string& /*text*/) {}
  virtual std::string LoopText() const { return {}; }
  virtual void ShowStoppedBar(int /*percent*/) {}
  virtual void ShowDepthBar(int /*percent*/) {}
  virtual void ShowMeshPreview(int /*w*/, int /*h*/, const std::vector<uint32_t>& /*pixels*/) {}
  // The node display during the fit (the main window's imported nodes), when ShowMaskNodes.
  virtual void ShowMeshNodes(const std::vector<PointRecord>& /*nodes*/) {}
  virtual void Pump() {}
  // A pump that runs `show` first when it dispatches a message, so that the cloth drawn is
  // put on the screen only where a paint can show it; without such a pump, at once.
  virtual void PumpShowing(const std::function<void()>& show) {
    show();
    Pump();
  }
  virtual bool StopRequested() { return false; }
  virtual void ClearStop() {}
};

struct FitVolume {
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;     // mm: the debris remover counts components in half-size voxels
  bool trimAreaOn = false;  // the panel's Reset lamp
};

enum class FitOutcome { kStopped = 0, kComplete = 1, kNotRun = -1 };

class SkinMaskFitter {
 public:
  SkinMaskFitter();
  // retry false: START; true: Retry (needs a completed fall).
  FitOutcome Fit(bool retry, const MaskParams& params, MaskVolume& volume, const FitVolume& v,
                 FitHost& host);
  bool CanRetry() const { return !kept.nodes.empty(); }

  ClothMesh working, kept;
  int iterations = 0;
  int iterationCap = kClothIterationCap;
  bool capped = false;       // the last fall ended at the cap
  bool busy = false;
  SurfaceOutputs result;     // of the last complete fit
  DepthColours colours;

 private:
  // The cloth's look after a step (preview pixels, depth bar, node places), kept until a
  // dispatching pump or the end of the fit shows it (Show): a look drawn again before any
  // paint could show it would be drawn for nothing.
  void Draw(bool final, const ClothField& field, const MaskParams& params, const FitVolume& v);
  void Show(FitHost& host);
  FitOutcome BlowUpAndFinish(const MaskParams& params, ClothField& field, const FitVolume& v,
                             FitHost& host);
  FitOutcome Finish(const MaskParams& params, const FitVolume& v, FitHost& host);
  std::vector<PointRecord> shownNodes_;
  struct Look {
    bool pending = false, nodes = false;
    int width = 0, height = 0, depthPercent = 0;
    std::vector<uint32_t> pixels;
  } look_;
};

// Erases small bright blobs in the top GnrRange percent of the normalised volume: components
// (26-connected) of values above GnrLevel * 10 smaller than a sphere of diameter
// r = GnrVsize * 0.5 / s half-size voxels, s = 2 * voxelSize. Shows the scanned z and pumps
// once a z.
void RemoveDebris(MaskVolume& volume, const MaskParams& params, double voxelSize, FitHost& host);

}  // namespace volmira
