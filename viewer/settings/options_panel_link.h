// The options and preferences panels as the loader and the command link reach them
// (`OptionsLink`). What the panels hold is answered here; the settings of groups that are
// not part of the options panel yet go on to the link given as `others`.
#pragma once

#include "viewer/data/load_host.h"

namespace volmira {

class COpt;
class CPrf;

class OptionsPanelLink : public OptionsLink {
 public:
  OptionsPanelLink(COpt& options, CPrf& preferences, OptionsLink& others)
      : options_(options), preferences_(preferences), others_(others) {}

  int Smooth() const override;
  bool UseGpu() const override { return others_.UseGpu(); }
  // The preferences' SaveBarPos and the data table's "laser" column (ShowCol9).
  bool SaveBarPos() const override;
  bool LaserLamp() const override;
  void ShowPointCount(int list, int count) override { others_.ShowPointCount(list, count); }
  void ShowExportProgress(const std::string& caption) override { others_.ShowExportProgress(caption); }

  void SetSegmentUnit(int unit, bool on) override { others_.SetSegmentUnit(unit, on); }
  void SetSegmentSaturation(int value) override { others_.SetSegmentSaturation(value); }
  void SetSegmentWhiteLevel(int value) override { others_.SetSegmentWhiteLevel(value); }
  void SetSegmentDisplay(bool on) override { others_.SetSegmentDisplay(on); }
  void SetColorMap(int index) override;
  void SetColorSaturation(int value) override;
  int DifMode() const override { return others_.DifMode(); }
  void SetDifMode(int mode) override { others_.SetDifMode(mode); }
  int MagBright() const override;
  void SetMagBright(int value) override;
  void SetContrast(double value) override;
  void SetGamma(bool log, double value) override;
  void ShowWindowFields(int centre, int width) override;
  void SetDepthBoost(bool on) override { others_.SetDepthBoost(on); }
  void SetDepthBoostGain(double a, double b) override { others_.SetDepthBoostGain(a, b); }
  void SetDepthBoostRange(double low, double high) override { others_.SetDepthBoostRange(low, high); }
  void SetDiffBoost(bool on) override { others_.SetDiffBoost(on); }
  void SetDiffBoostGain(double a, double b) override { others_.SetDiffBoostGain(a, b); }
  void SetDiffBand(int low, int high) override { others_.SetDiffBand(low, high); }
  void SetDiffCutoff(bool on) override { others_.SetDiffCutoff(on); }
  void SetCaptureShow(int which) override { others_.SetCaptureShow(which); }
  void SetCaptureFormat(int format) override { others_.SetCaptureFormat(format); }

 private:
  COpt& options_;
  CPrf& preferences_;
  OptionsLink& others_;
};

}  // namespace volmira
