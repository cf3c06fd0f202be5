// The main dialog's emphasis tables: deep and difference boost of the data set's view
// settings built into the render block's gain tables, and on the GPU path sent to the device.
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/settings/emphasis_gains.h"

namespace volmira {

// Without a table or slices the mode goes to 0 and the function returns before any upload.
void CDlg::BuildDepthGain() {
  VolumeDataSet& d = loader.data;
  if (!d.depthGain || d.depth == 0) {
    loader.render.depthGainMode = 0;
    return;
  }
  // The render block only borrows the table; the data set owns it, so a newly allocated table
  // needs this call again.
  loader.render.depthGain = d.depthGain.get();
  loader.render.depthGainMode =
      volmira::BuildDepthGain(DepthGainOptionsOf(loader.view, depthReference), Range(),
                              d.depthGain.get());
  // Last, because the upload takes the render block with its new table and mode.
  if (gpuInUse) gpu.link().UploadDepthGain(loader.render);
}

void CDlg::BuildDiffGain() {
  VolumeDataSet& d = loader.data;
  // A copy, so switching the boost off for a data set without a partner leaves the saved setting
  // as it was.
  DiffBoostSettings boost = loader.view.diffBoost;
  boost.difMode = difMode;
  boost.enabled = boost.enabled && d.hasPartner == 1;
  const auto& e = d.extinction;
  loader.render.diffGain = d.diffGainTable.data();
  loader.render.useDiffGain = volmira::BuildDiffGain(
      DiffGainOptionsOf(boost), Extinction{e[0], e[1], e[2], e[3]}, d.diffGainTable.data());
  if (gpuInUse && d.voxelCount > 0) gpu.link().UploadDiffGain(loader.render);
  if (settingsPanels && settingsPanels->options.IsCreated()) settingsPanels->emphasis.FollowDifMode();
}

}  // namespace volmira

// ---- DlgEmphasisHost ----

namespace volmira {

ViewSettings& DlgEmphasisHost::Settings() { return dlg_.loader.view; }
DepthReference& DlgEmphasisHost::Depth() { return dlg_.depthReference; }
bool DlgEmphasisHost::HasDifference() const { return dlg_.loader.data.hasPartner == 1; }
// Measured from the skin, the limits start at 0: a range of 2 to 12 gives 0 to 10, otherwise 2 to
// 12. On false, low and high are left untouched.
bool DlgEmphasisHost::DepthLimits(double& low, double& high) const {
  if (dlg_.loader.data.voxelSize <= 0) return false;
  const DepthRange r = dlg_.Range();
  const bool skin = dlg_.depthReference.mode == 1;
  low = skin ? 0 : r.top;
  high = skin ? r.bottom - r.top : r.bottom;
  return true;
}
void DlgEmphasisHost::ToggleDepthReference() { dlg_.SetDepthReference(-1); }
int DlgEmphasisHost::DifMode() const { return dlg_.difMode; }
void DlgEmphasisHost::BuildDepthGain() { dlg_.BuildDepthGain(); }
void DlgEmphasisHost::BuildDiffGain() { dlg_.BuildDiffGain(); }
// Or-ed in, so requests already waiting are kept.
void DlgEmphasisHost::RequestRender() { RedrawRequests |= kRedrawRender; }
void DlgEmphasisHost::ExportProcessedVolume() {
  if (dlg_.DataOpen()) dlg_.loader.ExportProcessedVolume();
}
void DlgEmphasisHost::RequestStop() { volmira::StopRequested = 1; }
// Blocks until the popup closes; anything but OK, such as Escape, gives false.
bool DlgEmphasisHost::OpenNumberPopup(CBar2& bar) {
  CBarNum popup(bar);
  return popup.DoModal() == platform::kIdOk;
}

}  // namespace volmira
