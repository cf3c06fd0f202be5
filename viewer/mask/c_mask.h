// CMask: the mask maker's floating panel. It holds the parameters of the cloth fit, starts
// and stops the fit (START, which reads STOP while a fit runs) and the blow-up Retry, saves
// (SAVE) and reloads (RELOAD) the mask files, shows a colour preview of the depth map, and
// keeps its parameters in [Mask] and in the data set's "MaskMaker = " view-settings line.
// The work itself is in the window-free files of this folder; the main dialog is reached
// through `MaskHost`.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "viewer/data/load_host.h"
#include "viewer/mask/mask_host.h"
#include "viewer/mask/skin_mask_fit.h"

namespace volmira {

class CMask : public platform::Dialog, public FitHost {
 public:
  CMask(MaskHost& host, platform::Window* owner);

  // Settings of [Mask] written at close.
  void SaveSettings();
  void SetCaptions();
  void OnWidgetNotify(int id, int event);
  // Shows or hides the panel with the main window's lamp following it.
  void ShowPanel(bool show);

  // The volume for the open data set; again only when path, size or file time changed.
  void PrepareMaskVolume();
  // START (retry 0) and Retry (1); 1 when a surface map was produced. When none was, why
  // not, in words (NoMaskText), and whether it was stopped (the user asked for that).
  int FitSkinMask(int retry);
  const std::string& NoMaskText(bool japanese) const { return japanese ? noMask_[0] : noMask_[1]; }
  bool LastFitStopped() const { return lastFitStopped_; }
  // Writes the .mask and .node files; false (with a message) when one could not be written.
  bool SaveSkinMask();
  void ClearPreview(int flag);
  void RedrawPreview();
  void ShowMaskPreview(int w, int h, const std::vector<uint32_t>& pixels);
  void CopyTrimArea(int flag);
  // The loader's lamps of this panel (START, SAVE, Retry, RELOAD, the trim twin).
  void LampChanged(LoadLamp lamp, const LampState& state);

  std::string FormatMaskMakerLine() const;
  void ApplyMaskMakerLine(const std::vector<std::string>& words);

  // The parameters as the controls hold them.
  MaskParams Params() const;
  bool HasUnsavedMask() const { return save_.state != 0; }
  void ClearUnsavedMark() { SetLamp(save_, false); }
  bool ShowMaskNodes() const { return showNodes_.state != 0; }
  bool Busy() const { return fitter.busy; }
  CLed& Lamp(int id);

  MaskVolume volume;
  SkinMaskFitter fitter;
  std::vector<PointRecord> nodes;  // of the last complete fit

  // FitHost: the fit's displays.
  void ShowLoop(const std::string& text) override { loop_.SetText(text); }
  std::string LoopText() const override { return loop_.caption; }
  void ShowStoppedBar(int percent) override;
  void ShowDepthBar(int percent) override;
  void ShowMeshPreview(int w, int h, const std::vector<uint32_t>& pixels) override {
    ShowMaskPreview(w, h, pixels);
  }
  void ShowMeshNodes(const std::vector<PointRecord>& shown) override { host_.ShowImportedNodes(shown); }
  void Pump() override { host_.Pump(); }
  void PumpShowing(const std::function<void()>& show) override { host_.PumpShowing(show); }
  bool StopRequested() override { return host_.StopRequested(); }
  void ClearStop() override { host_.ClearStop(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  bool PreTranslateMessage(platform::Message& message) override;
  void OnPaint() override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  // What a half-size volume of the open data set is made from.
  MaskVolumeKey OpenSetKey();
  void SetLamp(CLed& lamp, bool on);
  void RefreshTissueText();
  void SelectLevel(int level);
  void ApplyParams(const MaskParams& p);
  void ApplyOutputs();
  platform::Rect PreviewClient();

  MaskHost& host_;
  PanelDrag drag_;
  CLed close_;
  std::array<CLed, 5> levels_;
  std::array<CSta, 5> levelValues_;
  CBar density_, spring_, dumper_, mass_, endVel_, tissueLv_;
  CSta tissueText_, loop_;
  CLed save_, start_, showNodes_;
  CBar depthBar_, stoppedBar_;
  CBar gnrRange_, gnrLevel_, gnrVsize_;
  CLed linkToTl_;
  CBar blowForce_;
  CNum blowTimes_;
  CLed postBlowUp_, retry_, reload_, fixed_, free_, trimArea_, reset_;
  std::vector<std::pair<int, CSta*>> labels_;
  std::vector<std::unique_ptr<CSta>> labelStore_;
  int selLevel_ = 2;
  int lastRotation_ = -1;
  platform::Rect previewRect_{};
  std::array<std::string, 2> noMask_;  // Japanese, English
  bool lastFitStopped_ = false;
};

}  // namespace volmira
