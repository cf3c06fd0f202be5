// CSegInfo: the segment information panel. One row a segment: volume, occupancy, mean and
// deviation of both wavelengths and of the saturation (or the difference ratio), computed on
// worker threads (segment_stats.h); the row lamps export a segment's voxels, Seg V the whole
// label volume (segment_exports.h); a right click copies a row for the user's other programs;
// LowCut sets the intensity the statistics count from; Skelton shows the thinning marks.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/panel_handlers.h"
#include "platform/dialog.h"
#include "viewer/mask/mask_host.h"
#include "viewer/mask/segment_exports.h"
#include "viewer/mask/segment_stats.h"

namespace volmira {

class CSegInfo : public platform::Dialog, public ExportHost {
 public:
  CSegInfo(MaskHost& host, platform::Window* owner);

  void SetCaptions(int flag);
  void ComputeStats();
  void ShowStats();
  void OnWidgetNotify(int id, int event);
  void SaveSettings();
  // Seg V and row lamp k (0..7).
  void WriteSegmentVolume();
  void WriteSegmentCsv(int k);
  // The loader's Skelton lamp.
  void SetSkeltonLamp(bool on);
  // A data set's own low cut and Hold lamp (its view settings): the view's low-cut display
  // follows Hold.
  void ApplyLowCut(double lowCut, bool hold);

  int segmentSelector = -1;
  SegmentTable stats;
  std::array<SegmentRow, 8> rows;
  CLed& RowLamp(int k) { return rowLamps_[size_t(k)]; }
  CLed& SegV() { return segV_; }
  CLed& Skelton() { return skelton_; }
  CLed& Hold() { return hold_; }
  CBar& LowCut() { return lowCut_; }
  const std::string& Title() const { return title_.caption; }
  const std::string& Cell(int k, int j) const { return cells_[size_t(k) * 8 + j].caption; }

  // ExportHost: the lamp being exported shows the countdown.
  void ShowCountdown(int percent) override;
  void Pump() override { host_.Pump(); }
  bool StopRequested() override { return host_.StopRequested(); }
  void ClearStop() override { host_.ClearStop(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  bool PreTranslateMessage(platform::Message& message) override;
  void OnPaint() override;
  void OnShowWindow(bool show, unsigned status) override;
  void OnLButtonDown(unsigned, platform::Point at) override { PanelBeginDrag(*this, drag_, at); }
  void OnLButtonUp(unsigned, platform::Point) override { PanelEndDrag(drag_); }
  void OnMouseMove(unsigned, platform::Point) override { PanelDragMove(*this, drag_); }
  void OnRButtonUp(unsigned, platform::Point) override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) override;

 private:
  void SetLamp(CLed& lamp, bool on);
  void Hide();
  SegmentVolume VolumeNow() const;

  MaskHost& host_;
  PanelDrag drag_;
  CLed close_, segV_, skelton_, hold_;
  std::array<CLed, 8> rowLamps_;
  std::array<CSta, 64> cells_;
  CSta title_;
  CBar lowCut_;
  std::vector<std::pair<int, std::unique_ptr<CSta>>> labels_;
  CLed* countdownLamp_ = nullptr;
  bool volumeRunning_ = false, tableRunning_ = false;
};

}  // namespace volmira
