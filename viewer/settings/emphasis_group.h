// The options panel's Deep boost and Diff boost groups: the gains, the depth range with its
// Top / Skin reference, the difference band with its cut-off, the enable lamps, and the "V"
// button that writes the boosted volume. The values live in the open data set's view
// settings (`ViewSettings`: depthBoost, the gains, `DiffBoostSettings`); the depth range is
// the depth reference's ramp. Every change rebuilds the gain table and asks for a projection.
#pragma once

#include <array>
#include <string>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "viewer/data/view_settings.h"
#include "viewer/render/view_state.h"
#include "viewer/settings/options_group.h"

namespace volmira {

class EmphasisHost {
 public:
  virtual ~EmphasisHost() = default;
  virtual ViewSettings& Settings() = 0;
  virtual DepthReference& Depth() = 0;
  // The second wavelength's difference data of the open data set.
  virtual bool HasDifference() const { return false; }
  // The depth slider's limits in mm for the current reference (Top: first to last depth;
  // Skin: 0 to their difference); false while the voxel size is unknown.
  virtual bool DepthLimits(double& /*low*/, double& /*high*/) const { return false; }
  // `CDlg::SetDepthReference` with -1: Top and Skin change places.
  virtual void ToggleDepthReference() {}
  virtual int DifMode() const { return 0; }
  virtual void BuildDepthGain() {}
  virtual void BuildDiffGain() {}
  virtual void RequestRender() {}
  virtual void ExportProcessedVolume() {}
  virtual void RequestStop() {}
  // A numeric entry popup on one slider; false when cancelled.
  virtual bool OpenNumberPopup(CBar2& /*bar*/) { return true; }
};

class EmphasisGroup : public OptionsGroup {
 public:
  explicit EmphasisGroup(EmphasisHost& host) : host_(host) {}

  void Create(COpt& panel, platform::Point origin) override;
  void Recaption() override;
  void SetToolTips(COpt& panel) override;
  bool OnWidgetNotify(int id, int event) override;
  void Paint(platform::DeviceContext& dc) override;
  void SaveSettings() override;
  void ApplyViewSettings(const ViewSettings& s) override;
  void TakeViewSettings(ViewSettings& s) const override;
  void LampChanged(LoadLamp lamp, const LampState& state) override;

  // The controls again from the settings (after a data set opened, a link verb, the
  // colour-mode switch).
  void ShowSettings();
  // The band, its limits and the captions of the difference mode in force; the Top / Skin
  // lamps and the range of the depth reference in force.
  void FollowDifMode();
  void FollowDepthReference() { ShowDepthRange(); }
  // `COpt::UpdateCutoffControls`: the difference gains dimmed while the cut-off is on.
  void UpdateCutoffControls();
  // The export's progress on the "V" button ("V" again at its end).
  void ShowExportProgress(const std::string& caption);

  // The command link's settings, as the controls would set them.
  void SetDepthBoost(bool on);
  void SetDepthGains(double shallow, double deep);
  void SetDepthRange(double low, double high);
  void SetDiffBoost(bool on);
  void SetDiffGains(double below, double above);
  void SetDiffBand(int low, int high);
  void SetDiffCutoff(bool on);

  CLed depEnableLamp;                  // 2415, [Option] DepEnable
  std::array<CNum, 2> depGainNums;     // 2413, 2414: -20..+20 dB in 0.5 dB steps
  CBar2 depRangeBar;                   // 2412, mm
  std::array<CLed, 2> referenceLamps;  // 2410 Top, 2411 Skin
  CLed difEnableLamp;                  // 2540, [Option] DifEnable
  std::array<CNum, 2> difGainNums;     // 2520, 2521
  CBar2 difBandBar;                    // 2510, percent
  CLed difCutoffLamp;                  // 2218, [Option] DifCutoff
  CLed exportButton;                   // 2217 "V"

 private:
  void DepthChanged();
  void DiffChanged();
  void ShowDepthRange();
  void ShowBand();
  void ReadGains();
  std::string DiffTitle(bool japanese) const;

  EmphasisHost& host_;
  std::array<CSta, 5> labels_;  // 2400, 2401, 2500, 2501, 2502
};

}  // namespace volmira
