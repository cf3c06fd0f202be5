// annulo's main dialog: the data set, its trimmed area, the hole shape, the ring area and the
// Save, NoComp and CSV lamps. A JPEG dropped on it is drawn over the whole dialog until it
// repaints.
#pragma once

#include <optional>
#include <string>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "controls/dib_painter.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/annulo/ring_trim.h"

namespace volmira::annulo {

inline constexpr uint32_t kSaveLampId = 1008;
inline constexpr uint32_t kNoCompLampId = 1014;
inline constexpr uint32_t kCsvLampId = 1017;
inline constexpr uint32_t kHoleLampId = 1009;  // 1009..1013
inline constexpr uint32_t kRingAreaId = 1016;

class AnnuloDialog : public plugin::PluginDialog {
 public:
  AnnuloDialog();

  void ShowDataInfo();
  // False (with a message in the size line) when the header gives no size or voxel size.
  bool ReadVolumeHeader();
  void SelectHole(int shape);
  void Save();
  void SaveOptionFiles();
  void SaveCsv();
  // The first file, read as a JPEG and stretched over the client area, upright.
  void DrawDroppedPicture(const std::string& path);

  CLed saveLamp, noCompLamp, csvLamp, holeLamps[kHoleShapes];
  CBar ringArea;
  CSta heading, folderCaption, folderLine, nameCaption, nameLine, sizeCaption, sizeLine,
      areaCaption, areaLine, diameterCaption, diameters[4], holeCaption, ringAreaCaption,
      diameterLine, optionCaption;
  uint32_t width = 0, height = 0, depth = 0;
  double voxelSize = 0;
  int holeShape = kHoleEquiv;
  std::optional<RingRegion> region;
  std::optional<RingTrim> ring;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override { ShowDataInfo(); }
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;
  void OnProgramDropFiles(const std::vector<std::string>& paths) override;

 private:
  void SetLamp(CLed& lamp, int state);
  void ShowDiameter();
  void ShowAreaText(const std::string& text, ColorRef color);
  DibPainter picture_;
};

}  // namespace volmira::annulo
