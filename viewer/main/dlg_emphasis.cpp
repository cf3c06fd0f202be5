// The main dialog's emphasis tables: deep and difference boost of the data set's view
// settings built into the render block's gain tables, and on the GPU path sent to the device.
#include "viewer/main/dlg.h"
#include "viewer/settings/emphasis_gains.h"

namespace volmira {

void CDlg::BuildDepthGain() {
  VolumeDataSet& d = loader.data;
  if (!d.depthGain || d.depth == 0) {
    loader.render.depthGainMode = 0;
    return;
  }
  loader.render.depthGain = d.depthGain.get();
  loader.render.depthGainMode =
      volmira::BuildDepthGain(DepthGainOptionsOf(loader.view, depthReference), Range(),
                              d.depthGain.get());
  if (gpuInUse) gpu.link().UploadDepthGain(loader.render);
}

void CDlg::BuildDiffGain() {
  VolumeDataSet& d = loader.data;
  DiffBoostSettings boost = loader.view.diffBoost;
  boost.difMode = difMode;
  boost.enabled = boost.enabled && d.hasPartner == 1;
  const auto& e = d.extinction;
  loader.render.diffGain = d.diffGainTable.data();
  loader.render.useDiffGain = volmira::BuildDiffGain(
      DiffGainOptionsOf(boost), Extinction{e[0], e[1], e[2], e[3]}, d.diffGainTable.data());
  if (gpuInUse && d.voxelCount > 0) gpu.link().UploadDiffGain(loader.render);
}

}  // namespace volmira
