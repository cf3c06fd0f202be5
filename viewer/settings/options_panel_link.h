// The options and preferences panels as the loader and the command link reach them
// (`OptionsLink`). What the panels hold is answered here; the settings of groups that are
// the panels do not keep (the GPU choice, the difference mode) go on to `others`.
#pragma once

#include "viewer/data/load_host.h"

namespace volmira {

class COpt;
class CPrf;
class EmphasisGroup;
class NodeSegmentGroup;
class CaptureGroup;

struct OptionsPanelGroups {
  EmphasisGroup& emphasis;
  NodeSegmentGroup& nodes;
  CaptureGroup& capture;
};

class OptionsPanelLink : public OptionsLink {
 public:
  OptionsPanelLink(COpt& options, CPrf& preferences, const OptionsPanelGroups& groups,
                   OptionsLink& others)
      : options_(options), preferences_(preferences), groups_(groups), others_(others) {}

  int Smooth() const override;
  bool UseGpu() const override { return others_.UseGpu(); }
  // The preferences' SaveBarPos and the data table's "laser" column (ShowCol9).
  bool SaveBarPos() const override;
  bool LaserLamp() const override;
  void ShowPointCount(int list, int count) override;
  void ShowExportProgress(const std::string& caption) override;

  void SetSegmentUnit(int unit, bool on) override;
  void SetSegmentSaturation(int value) override;
  void SetSegmentWhiteLevel(int value) override;
  void SetSegmentDisplay(bool on) override;
  void SetSegmentInfoLamp(bool on) override;
  void SetColorMap(int index) override;
  void SetColorSaturation(int value) override;
  int DifMode() const override { return others_.DifMode(); }
  void SetDifMode(int mode) override { others_.SetDifMode(mode); }
  int MagBright() const override;
  void SetMagBright(int value) override;
  void SetContrast(double value) override;
  void SetGamma(bool log, double value) override;
  void ShowWindowFields(int centre, int width) override;
  void SetDepthBoost(bool on) override;
  void SetDepthBoostGain(double a, double b) override;
  void SetDepthBoostRange(double low, double high) override;
  void SetDiffBoost(bool on) override;
  void SetDiffBoostGain(double a, double b) override;
  void SetDiffBand(int low, int high) override;
  void SetDiffCutoff(bool on) override;
  void SetCaptureShow(int which) override;
  void SetCaptureFormat(int format) override;

 private:
  COpt& options_;
  CPrf& preferences_;
  OptionsPanelGroups groups_;
  OptionsLink& others_;
};

}  // namespace volmira
