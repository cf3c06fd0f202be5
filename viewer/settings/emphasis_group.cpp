/*
 * Runs the deep-boost and difference-boost controls: a widget event becomes a change of the host's
 * view settings or depth reference, then a rebuilt gain table and a render request. The host's
 * settings are the lasting state and the controls mirror them. The Show functions carry values
 * from the settings to the controls; ReadGains and the change handlers carry them back, so a new
 * value must be shown before the fields are read again. The setters at the end update settings and
 * controls but build no table and request no picture.
 */
#include "viewer/settings/emphasis_group.h"

#include <algorithm>
#include <cmath>

#include "controls/message_helpers.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "viewer/settings/c_opt.h"
#include "viewer/settings/emphasis_gains.h"
#include "viewer/settings/panel_template.h"
#include "viewer/settings/panel_tips.h"

namespace volmira {

namespace {

// These equal the Windows message values for the release of the left, right and middle mouse
// button.
constexpr int kEmLeftUp = 514, kEmRightUp = 517, kEmMiddleUp = 520;
constexpr platform::Rect kEmphasisFrames[] = {{111, 4, 223, 57}, {111, 60, 223, 113}};

struct EmphasisLabel {
  int id, x, y, w;
};
// The order matches labels_ and the caption arrays in Recaption; index 2 is the title that changes
// with the difference mode.
constexpr EmphasisLabel kEmphasisLabels[5] = {
    {2400, 116, 2, 60}, {2401, 146, 16, 42}, {2500, 116, 58, 60}, {2501, 146, 72, 42}, {2502, 131, 97, 46}};

constexpr PanelTip kEmphasisTips[] = {
    {2413, "左側領域ゲイン", "スライダーの左側領域（浅い領域）内のゲインを設定します", ""},
    {2414, "右側領域ゲイン", "スライダーの右側領域（深い領域）内のゲインを設定します", ""},
    {2412, "ゲイン変化領域設定", "ゲインの変化する深さを設定します",
     "左右の色の付いた領域内では上で指定したゲインが適用されます"},
    {2520, "左側領域ゲイン", "スライダーの左側領域内のゲインを設定します", ""},
    {2521, "右側領域ゲイン", "スライダーの右側領域内のゲインを設定します", ""},
    {2510, "ゲイン変化領域設定", "ゲインの変化する深さを設定します",
     "左右の色の付いた領域内では上で指定したゲインが適用されます"},
    {2217, "強調処理データの作成", "深部強調・差分強調を適用したボリュームデータを作成します",
     "数値が0になると完了です。完了前にクリックすることで中断できます"},
};

// The gain fields: index 0..80 is -20..+20 dB in half steps.
void SetupGainNum(CNum& n, unsigned style) {
  n.Create("", "", 40, 0, 80, style);
  n.linLow = -20, n.linHigh = 20;
  n.decimals = 1;
}
// Index 0 is -20 dB, index 40 is 0 dB and index 53 is 6.5 dB; ShowGain does the reverse.
double GainOf(const CNum& n) { return -20.0 + n.index / 2.0; }
void ShowGain(CNum& n, double db) {
  // A gain of 6.3 snaps to 6.5, and (6.5 + 20) * 2 selects index 53. The index is set even while
  // the control has no window, so ReadGains gets the same value either way.
  n.index = std::clamp(int(std::lround((SnapBoostGain(db) + 20.0) * 2.0)), 0, 80);
  if (n.IsCreated()) n.Draw();
}
void EmRedraw(CLed& l, bool on) {
  l.state = on ? 1 : 0;
  if (l.IsCreated()) l.Draw();
}

}  // namespace

void EmphasisGroup::Create(COpt& panel, platform::Point) {
  for (size_t k = 0; k < labels_.size(); ++k) {
    const EmphasisLabel& l = kEmphasisLabels[k];
    PlaceGroupControl(panel, labels_[k], l.id, l.x, l.y, l.w, 8);
  }
  PlaceGroupControl(panel, depEnableLamp, 2415, 181, 41, 35, 9);
  depEnableLamp.Create("Option", "DepEnable", 0, "Enable", 7);
  PlaceGroupControl(panel, depGainNums[0], 2413, 120, 16, 23, 8);
  PlaceGroupControl(panel, depGainNums[1], 2414, 191, 16, 23, 8);
  for (CNum& n : depGainNums) SetupGainNum(n, kNumSigned | 7);
  PlaceGroupControl(panel, depRangeBar, 2412, 116, 28, 101, 7);
  depRangeBar.SetupDouble("", "", 0.0, 30.0, 0.0, 30.0, 7);
  PlaceGroupControl(panel, referenceLamps[0], 2410, 125, 41, 19, 8);
  PlaceGroupControl(panel, referenceLamps[1], 2411, 147, 41, 19, 8);
  referenceLamps[0].Create("", "", 0, "Top", 7);
  referenceLamps[1].Create("", "", 0, "Skin", 7);

  PlaceGroupControl(panel, difEnableLamp, 2540, 181, 97, 35, 9);
  difEnableLamp.Create("Option", "DifEnable", 0, "Enable", 5);
  PlaceGroupControl(panel, difGainNums[0], 2520, 120, 72, 23, 8);
  PlaceGroupControl(panel, difGainNums[1], 2521, 191, 72, 23, 8);
  // The difference gains need right-click reports because a right click swaps the gain pair; the
  // depth gains have no such action.
  for (CNum& n : difGainNums) SetupGainNum(n, kNumRightClickReports | kNumSigned | 5);
  const BandLimits limits = DiffBandLimits(host_.DifMode());
  PlaceGroupControl(panel, difBandBar, 2510, 116, 84, 101, 7);
  difBandBar.SetupInt("", "", limits.low, limits.high, limits.low, limits.high);
  PlaceGroupControl(panel, difCutoffLamp, 2218, 120, 98, 8, 6);
  difCutoffLamp.Create("Option", "DifCutoff", 0, kCheckMark, 4, 16);
  PlaceGroupControl(panel, exportButton, 2217, 85, 235, 12, 8);
  exportButton.Create("", "", 0, "V", 0x90007);

  // The settings file's switches until a data set brings its own.
  ViewSettings& s = host_.Settings();
  // The lamp states go into the settings before ShowSettings runs, because that call redraws the
  // lamps from the settings and would otherwise overwrite what was just loaded.
  s.depthBoost = depEnableLamp.state != 0;
  DiffBoostSettings& b = s.diffBoost;
  b.difMode = host_.DifMode() == 1 ? 1 : 0;
  b.cutoff = difCutoffLamp.state != 0;
  b.enabled = difEnableLamp.state != 0;
  int low = limits.low, high = limits.high;
  // Two numbers in ascending order are required, otherwise the band already in the settings stays.
  // In mode 0 "-50 40" is taken as it is, in mode 1 it is clamped to 0 and 40, and "40 -50" is
  // refused.
  if (std::sscanf(LoadProfileText("Option", "DifBand", "").c_str(), "%d %d", &low, &high) == 2 && low < high) {
    // Only the band of the loaded cut-off state and mode is replaced; the other three keep their
    // values.
    int* band = DiffBand(b, b.cutoff, b.difMode);
    band[0] = std::clamp(low, limits.low, limits.high);
    band[1] = std::clamp(high, limits.low, limits.high);
  }
  ShowSettings();
}

std::string EmphasisGroup::DiffTitle(bool japanese) const {
  const bool saturation = host_.DifMode() == 1;
  if (japanese) return saturation ? "飽和度強調" : "差分強調";
  return saturation ? "SO2 boost" : "Diff boost";
}

void EmphasisGroup::Recaption() {
  const char* en[5] = {"Deep boost", "gain / range", nullptr, "gain / range", "cutoff mode"};
  const char* ja[5] = {"深部強調", "ゲイン / 範囲", nullptr, "ゲイン / 範囲", "範囲外カット"};
  for (size_t k = 0; k < labels_.size(); ++k) {
    // Slot 2 has no fixed caption, so it must be caught here before the null pointer in the arrays
    // could become a string.
    const std::string text = k == 2 ? DiffTitle(LanguageJa != 0) : (LanguageJa ? ja[k] : en[k]);
    labels_[k].Setup(-1, text);
    if (labels_[k].IsCreated()) labels_[k].SetText(text);
  }
  if (!depEnableLamp.IsCreated()) return;
  SetLedTextJpEn(depEnableLamp, "Enable", "深部強調");
  SetLedTextJpEn(referenceLamps[0], "Top", "上端");
  SetLedTextJpEn(referenceLamps[1], "Skin", "表面");
  // Both languages are handed over, so the Japanese title is asked for whatever language is in
  // force.
  SetLedTextJpEn(difEnableLamp, "Enable", DiffTitle(true));
}

void EmphasisGroup::SetToolTips(COpt& panel) { panel.AddToolTips(kEmphasisTips); }

void EmphasisGroup::Paint(platform::DeviceContext& dc) {
  for (const platform::Rect& f : kEmphasisFrames) PaintGroupFrame(dc, f);
}

void EmphasisGroup::SaveSettings() {
  if (!depEnableLamp.IsCreated()) return;
  depEnableLamp.SaveProfile();
  difCutoffLamp.SaveProfile();
}

// The argument is not used: ShowSettings reads the host's settings, so those must already hold the
// new values when this is called.
void EmphasisGroup::ApplyViewSettings(const ViewSettings&) { ShowSettings(); }

void EmphasisGroup::TakeViewSettings(ViewSettings& s) const {
  // The ramp in force goes to currentBoostRange, while the ramp kept for the other reference comes
  // from entries 2 and 3 of its saved row. With mode 1 (Skin) in force, other is 0 and only
  // boostRange[0] is written.
  DepthReference& d = host_.Depth();
  s.currentBoostRange[0] = d.ramp1, s.currentBoostRange[1] = d.ramp2;
  const int other = d.mode == 1 ? 0 : 1;
  s.boostRange[other][0] = d.saved[size_t(other)][2];
  s.boostRange[other][1] = d.saved[size_t(other)][3];
}

void EmphasisGroup::LampChanged(LoadLamp lamp, const LampState& state) {
  CLed* l = lamp == LoadLamp::kDifEnable ? &difEnableLamp
            : lamp == LoadLamp::kExportV ? &exportButton
            : lamp == LoadLamp::kOptBelowSurface ? &referenceLamps[1]
                                                 : nullptr;
  // Load lamps that have no control in this group are ignored.
  if (!l) return;
  l->disabled = state.enabled ? 0 : 1;
  // For the Skin lamp only the enabled state is taken over; whether it is lit follows the
  // reference mode in ShowDepthRange.
  if (lamp == LoadLamp::kOptBelowSurface) {
    if (l->IsCreated()) l->Draw();
    return;
  }
  if (lamp == LoadLamp::kDifEnable) {
    // Without difference data the boost is out of force; with it the data set's line decides.
    DiffBoostSettings& b = host_.Settings().diffBoost;
    // The setting itself is cleared, not just hidden, so enabling the lamp later does not bring
    // the boost back until something sets the flag again.
    if (!state.enabled) b.enabled = false;
    EmRedraw(*l, b.enabled && state.enabled);
    return;
  }
  EmRedraw(*l, state.on);
}

// Besides redrawing, this writes the snapped gains back to the settings, so that a gain table
// built later uses the values on screen.
void EmphasisGroup::ShowSettings() {
  ViewSettings& s = host_.Settings();
  // The fields hold half-decibel steps: a value read from a file takes the nearest.
  s.shallowGain = SnapBoostGain(s.shallowGain), s.deepGain = SnapBoostGain(s.deepGain);
  s.diffBoost.boostA = SnapBoostGain(s.diffBoost.boostA), s.diffBoost.boostB = SnapBoostGain(s.diffBoost.boostB);
  EmRedraw(depEnableLamp, s.depthBoost);
  ShowGain(depGainNums[0], s.shallowGain);
  ShowGain(depGainNums[1], s.deepGain);
  ShowDepthRange();
  const DiffBoostSettings& b = s.diffBoost;
  // Here the setting may stay true without difference data; only the lamp goes dark.
  EmRedraw(difEnableLamp, b.enabled && host_.HasDifference());
  ShowGain(difGainNums[0], b.boostA);
  ShowGain(difGainNums[1], b.boostB);
  EmRedraw(difCutoffLamp, b.cutoff);
  ShowBand();
  UpdateCutoffControls();
  Recaption();
}

void EmphasisGroup::FollowDifMode() {
  // UpdateCutoffControls ends in ShowBand, which fetches the new mode, so limits and band follow
  // without a separate call.
  UpdateCutoffControls();
  Recaption();
}

void EmphasisGroup::ShowDepthRange() {
  DepthReference& d = host_.Depth();
  EmRedraw(referenceLamps[0], d.mode != 1);
  EmRedraw(referenceLamps[1], d.mode == 1);
  double low = 0, high = 0;
  // With unknown limits or an empty span the slider keeps the range it had.
  if (host_.DepthLimits(low, high) && low < high) depRangeBar.SetRange(low, high);
  // The slider gets the ramp ends sorted, while the depth reference keeps its own order here.
  double a = std::min(d.ramp1, d.ramp2), z = std::max(d.ramp1, d.ramp2);
  depRangeBar.SetValues(a, z);
  if (depRangeBar.IsCreated()) depRangeBar.Refresh();
}

void EmphasisGroup::ShowBand() {
  DiffBoostSettings& b = host_.Settings().diffBoost;
  // The host's mode is copied first because it picks both the limits and the band: mode 1 without
  // cut-off shows bandB within 0 to 150.
  b.difMode = host_.DifMode() == 1 ? 1 : 0;
  const BandLimits limits = DiffBandLimits(b.difMode);
  const int* band = DiffBand(b, b.cutoff, b.difMode);
  difBandBar.SetRange(limits.low, limits.high);
  // Only the displayed values are clamped; the stored band is left as it was.
  difBandBar.SetValues(std::clamp(band[0], limits.low, limits.high),
                       std::clamp(band[1], limits.low, limits.high));
  if (difBandBar.IsCreated()) difBandBar.Refresh();
}

void EmphasisGroup::UpdateCutoffControls() {
  const bool cutoff = host_.Settings().diffBoost.cutoff;
  for (CNum& n : difGainNums) {
    // Colour index 0 dims the gains during a cut-off, but the fields still answer clicks.
    n.colorIndex = cutoff ? 0 : 5;
    if (n.IsCreated()) n.Draw();
  }
  // Without the cut-off the gains act outside the band: the slider keeps room at both ends
  // for those zones and fills the one a knob reaches.
  difBandBar.endMargin = cutoff ? 0 : 10 * (DpiStep + 4) / 4;
  // Comes after the margin is set, since ShowBand repaints the slider. At DpiStep 0 the margin is
  // 10, at 2 it is 15, and under a cut-off it is 0.
  ShowBand();
}

void EmphasisGroup::ShowExportProgress(const std::string& caption) {
  if (exportButton.IsCreated()) exportButton.SetText(caption);
}

// Reads all four fields whichever one changed, so each field must already show its setting or the
// setting is overwritten with an old value.
void EmphasisGroup::ReadGains() {
  ViewSettings& s = host_.Settings();
  s.shallowGain = GainOf(depGainNums[0]);
  s.deepGain = GainOf(depGainNums[1]);
  s.diffBoost.boostA = GainOf(difGainNums[0]);
  s.diffBoost.boostB = GainOf(difGainNums[1]);
}

// Any change of a gain or of the range puts deep boost in force.
void EmphasisGroup::DepthChanged() {
  // The settings and the ramp are complete before BuildDepthGain runs, and the table is rebuilt
  // before the render request.
  ReadGains();
  DepthReference& d = host_.Depth();
  d.ramp1 = depRangeBar.value[0];
  d.ramp2 = depRangeBar.value[1];
  host_.Settings().depthBoost = true;
  EmRedraw(depEnableLamp, true);
  host_.BuildDepthGain();
  host_.RequestRender();
}

// Without difference data the values change but nothing is put in force.
void EmphasisGroup::DiffChanged() {
  if (!host_.HasDifference()) return;
  host_.Settings().diffBoost.enabled = true;
  EmRedraw(difEnableLamp, true);
  host_.BuildDiffGain();
  host_.RequestRender();
}

// Returns true for the ids of this group even when the event is ignored; false means the id
// belongs elsewhere.
bool EmphasisGroup::OnWidgetNotify(int id, int event) {
  const bool left = event == kEmLeftUp;
  ViewSettings& s = host_.Settings();
  DiffBoostSettings& b = s.diffBoost;
  // Refreshed before the switch because DiffBand picks its array by this mode.
  b.difMode = host_.DifMode() == 1 ? 1 : 0;
  switch (id) {
    case 2415:
      if (!left) return true;
      EmRedraw(depEnableLamp, !depEnableLamp.state);
      s.depthBoost = depEnableLamp.state != 0;
      host_.BuildDepthGain();
      host_.RequestRender();
      return true;
    case 2412:
      // A middle click opens the numeric popup first, and cancelling it changes nothing. Other
      // events take the slider's values as they stand.
      if (event == kEmMiddleUp && !host_.OpenNumberPopup(depRangeBar)) return true;
      DepthChanged();
      return true;
    case 2413:
    case 2414:
      DepthChanged();
      return true;
    case 2410:
    case 2411:
      // Either lamp toggles the reference, so the disabled Skin lamp blocks both.
      if (!left || referenceLamps[1].disabled) return true;
      DepthChanged();  // the range on screen is kept for the reference it leaves
      host_.ToggleDepthReference();
      // The slider must show the new reference's ramp before the second DepthChanged, which reads
      // the slider back; otherwise the old reference's range would overwrite the new ramp.
      ShowDepthRange();
      DepthChanged();
      return true;
    case 2540:
      if (!left) return true;
      EmRedraw(difEnableLamp, !difEnableLamp.state);
      b.enabled = difEnableLamp.state != 0;
      host_.BuildDiffGain();
      host_.RequestRender();
      return true;
    case 2510: {
      if (event == kEmMiddleUp && !host_.OpenNumberPopup(difBandBar)) return true;
      int* band = DiffBand(b, b.cutoff, b.difMode);
      // The slider works in doubles and the bands are whole percents, so 12.6 is stored as 13.
      band[0] = int(std::lround(difBandBar.value[0]));
      band[1] = int(std::lround(difBandBar.value[1]));
      DiffChanged();
      return true;
    }
    case 2520:
    case 2521:
      if (event == kEmRightUp) {
        if (id == 2520)
          SwapLeftDiffGain(b);
        else
          SwapRightDiffGain(b);
        // The swapped pair is put into the fields before ReadGains, which would otherwise read the
        // old pair back and undo the swap.
        ShowGain(difGainNums[0], b.boostA);
        ShowGain(difGainNums[1], b.boostB);
      }
      ReadGains();
      DiffChanged();
      return true;
    case 2218: {
      if (!left) return true;
      // Taken before anything else, because UpdateCutoffControls below loads the slider with the
      // band kept for the new state.
      const int shown[2] = {int(std::lround(difBandBar.value[0])), int(std::lround(difBandBar.value[1]))};
      ToggleDiffCutoff(b, shown);
      EmRedraw(difCutoffLamp, b.cutoff);
      UpdateCutoffControls();
      // The slider keeps its band: it is the new state's band until the mode changes.
      int* band = DiffBand(b, b.cutoff, b.difMode);
      // With -20 and 30 on screen in mode 0 and the cut-off going on, ToggleDiffCutoff has put the
      // pair into bandA and this puts it into cutoffBandA; ShowBand then restores it on the
      // slider.
      band[0] = shown[0], band[1] = shown[1];
      ShowBand();
      DiffChanged();
      return true;
    }
    case 2217:
      if (!left || !exportButton.state) return true;
      // The caption serves as state: "V" means idle, and other text, such as the progress, means
      // an export is running and the click asks it to stop.
      if (exportButton.caption == "V")
        host_.ExportProcessedVolume();
      else
        host_.RequestStop();
      return true;
    default:
      return false;
  }
}

void EmphasisGroup::SetDepthBoost(bool on) {
  host_.Settings().depthBoost = on;
  EmRedraw(depEnableLamp, on);
}

void EmphasisGroup::SetDepthGains(double shallow, double deep) {
  ViewSettings& s = host_.Settings();
  s.shallowGain = SnapBoostGain(shallow);
  s.deepGain = SnapBoostGain(deep);
  ShowGain(depGainNums[0], s.shallowGain);
  ShowGain(depGainNums[1], s.deepGain);
}

void EmphasisGroup::SetDepthRange(double low, double high) {
  DepthReference& d = host_.Depth();
  // The ends may come in either order; the smaller one becomes ramp1.
  d.ramp1 = std::min(low, high), d.ramp2 = std::max(low, high);
  ShowDepthRange();
}

void EmphasisGroup::SetDiffBoost(bool on) {
  DiffBoostSettings& b = host_.Settings().diffBoost;
  // Without difference data the request is dropped, so data that arrives later does not turn the
  // boost on by itself.
  b.enabled = on && host_.HasDifference();
  EmRedraw(difEnableLamp, b.enabled);
}

void EmphasisGroup::SetDiffGains(double below, double above) {
  DiffBoostSettings& b = host_.Settings().diffBoost;
  b.boostA = SnapBoostGain(below);
  b.boostB = SnapBoostGain(above);
  ShowGain(difGainNums[0], b.boostA);
  ShowGain(difGainNums[1], b.boostB);
}

void EmphasisGroup::SetDiffBand(int low, int high) {
  DiffBoostSettings& b = host_.Settings().diffBoost;
  b.difMode = host_.DifMode() == 1 ? 1 : 0;
  const BandLimits limits = DiffBandLimits(b.difMode);
  int* band = DiffBand(b, b.cutoff, b.difMode);
  // Sorted first, then clamped: 120 and -30 in mode 0 become -30 and 100. Only the band of the
  // current cut-off state is changed.
  band[0] = std::clamp(std::min(low, high), limits.low, limits.high);
  band[1] = std::clamp(std::max(low, high), limits.low, limits.high);
  ShowBand();
}

void EmphasisGroup::SetDiffCutoff(bool on) {
  DiffBoostSettings& b = host_.Settings().diffBoost;
  b.cutoff = on;
  EmRedraw(difCutoffLamp, on);
  // This ends in ShowBand, so the slider changes to the band kept for the new state; unlike a
  // click on the check box, the band on screen is not carried over.
  UpdateCutoffControls();
}

}  // namespace volmira
