// The two panels of this folder as the loader and the command link see them (`MaskLink`).
#pragma once

#include <memory>

#include "viewer/data/load_host.h"
#include "viewer/mask/c_mask.h"
#include "viewer/mask/c_seg_info.h"

namespace volmira {

// Each call of `MaskLink` goes straight to one of the two panels, which are held by value and so
// live as long as this object: preview, fit and saving to `mask`, selector and statistics to
// `segInfo`.
class MaskPanels : public MaskLink {
 public:
  MaskPanels(MaskHost& host, platform::Window* owner) : mask(host, owner), segInfo(host, owner) {}

  void ClearPreview(int frame) override { mask.ClearPreview(frame); }
  // A panel whose window has not been created counts as hidden; the window itself is asked only
  // after that check.
  bool Visible() const override { return mask.IsCreated() && mask.IsWindowVisible(); }
  void PrepareMaskVolume() override { mask.PrepareMaskVolume(); }
  bool HasUnsavedMask() const override { return mask.HasUnsavedMask(); }
  bool SaveSkinMask() override { return mask.SaveSkinMask(); }
  void ClearUnsavedMark() override { mask.ClearUnsavedMark(); }

  void ShowMaskPanel(bool show) override { mask.ShowPanel(show); }
  int FitSkinMask(int retry) override { return mask.FitSkinMask(retry); }
  std::string NoMaskText(bool japanese) const override { return mask.NoMaskText(japanese); }
  void ShowSegInfoPanel(bool show) override {
    segInfo.ShowWindow(show ? platform::kSwShow : platform::kSwHide);
  }
  // Only stores the choice; computing and showing the statistics are separate calls.
  void SetSegmentSelector(int selector) override { segInfo.segmentSelector = selector; }
  void ComputeStats() override { segInfo.ComputeStats(); }
  void ShowStats() override { segInfo.ShowStats(); }

  CMask mask;
  CSegInfo segInfo;
};

}  // namespace volmira
