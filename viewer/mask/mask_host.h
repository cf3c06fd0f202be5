// What the mask maker and the segment panel need of the main dialog, each with the least
// behaviour they rely on. CDlg implements it (viewer/main/dlg_mask_host.cpp); tests put in
// their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/data/point_files.h"

struct VolumeDataSet;

namespace volmira {

class MaskHost {
 public:
  virtual ~MaskHost() = default;
  virtual VolumeDataSet& Data() = 0;
  virtual bool LanguageJa() const { return false; }
  virtual int WorkerCount() const { return 1; }
  virtual void ShowMessage(const std::string& /*japanese*/, const std::string& /*english*/) {}
  // The trim level at which trimmed-away voxels are hidden; the main window's trim lamp.
  virtual int TrimLevel() const { return 0; }
  virtual bool TrimLampOn() const { return false; }
  // The main window's mask-panel lamp (1048).
  virtual bool MaskLampOn() const { return false; }
  virtual void SetMaskLamp(bool /*on*/) {}
  // The busy bit of a fit, a retry or an export: data-list clicks and the sequencer wait.
  virtual void SetMaskBusy(bool /*on*/) {}
  virtual void Pump() {}
  // A pump that runs `show` first when it dispatches a message (at once where it has none).
  virtual void PumpShowing(const std::function<void()>& show) {
    show();
    Pump();
  }
  virtual bool StopRequested() const { return false; }
  virtual void RequestStop() {}
  virtual void ClearStop() {}
  // The surface map to the GPU when it renders; a render at the next tick.
  virtual void UploadSurfaceMap() {}
  virtual void RequestRender() {}
  // The main window's imported-node display: switched on, filled and drawn during a fit.
  virtual void SwitchOnNodeDisplay() {}
  virtual void ShowImportedNodes(const std::vector<PointRecord>& /*nodes*/) {}
  // RELOAD: the mask file again, and the node file when the node display is on.
  virtual void ReloadSurfaceMask() {}
  virtual void ReloadNodeFile() {}
  // The options panel's base rotation (0..3 quarter turns) and display mode (1 saturation).
  virtual int BaseRotation() const { return 0; }
  virtual int DifMode() const { return 1; }
  // The options panel's segment lamps and segment-information lamp; the view's low-cut
  // display level.
  virtual void SetSegmentLamp(int /*k*/, bool /*on*/) {}
  virtual void SetSegmentInfoLamp(bool /*on*/) {}
  virtual void SetLowCutDisplayLevel(int /*level*/) {}
  // The other programs' clipboard (the desktop's), not the command store.
  virtual void CopyToDesktopClipboard(const std::string& /*text*/) {}
  // Skelton: the thinning marks shown (apart from the voxels), uploaded and redrawn.
  virtual bool ApplyThinFile() { return false; }
  // The data set's second-wavelength file, empty when there is none.
  virtual std::string PartnerPath() { return {}; }
};

}  // namespace volmira
