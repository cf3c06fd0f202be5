// plugins/sorvel: the oxygen-saturation (S-factor) analyzer. The viewer starts it with its
// data set; it finds the partner volume at the other wavelength (sorvel_data.h), extracts
// the vessel voxels with their saturation (extraction.h), thins them to a skeleton on the
// vessel library (skeleton_step.h), maps the mean saturation around each skeleton point and
// writes its files and viewer commands (sorvel_outputs.h). This header is the main dialog
// that drives those steps from its buttons; every step runs on the interface thread and
// pumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/sorvel/extraction.h"
#include "plugins/sorvel/sfactor_map.h"
#include "plugins/sorvel/skeleton_step.h"
#include "plugins/sorvel/sorvel_data.h"
#include "plugins/vessel/map_picture.h"

namespace volmira::sorvel {

class CDlg : public plugin::PluginDialog {
 public:
  CDlg();

  // The buttons' work, also for tests.
  bool LoadDataSet();
  void RunExtract();
  void RunThinning();
  void ComputeMap();
  void DrawMap();
  void DrawColourBar();
  void WriteRedZoneColormap();
  void WriteCsv(int step);
  std::string Capture();  // the JPEG's path, "" when nothing was written
  void ShowLamp(int k);

  const SorvelHeader& header() const { return header_; }
  const PartnerInfo& partner() const { return partner_; }
  int whiteLevel() const { return whiteLevel_; }

  std::vector<uint8_t> voxelFlags, saturationBytes;
  SkeletonPointList points;
  std::vector<int32_t> countMap, sumMap;
  std::vector<uint32_t> mapImage;
  SfactorStats mapStats;

  CSta heading, folderUpper, folderLower, dataName, sizeLine, energyLine, traceLine, whiteLine,
      progressLine, countLine, meanLine, sigmaLine;
  CSta captions[17];
  CBar2 redZone, colorRange;
  CBar threshold, progressBar, radius;
  CEdt lowCut;
  CNum debrisSize;
  CLed show[4], debrisSwitch, extractButton, thinningButton, loadButton, saveButton,
      captureButton, csvButton;
  // Both repaint themselves from the last map image and the colour range.
  vessel::MapPicture mapPicture, colorBar;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override;
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;

 private:
  void Light(CLed& lamp, bool on);
  // A data path the link took but that is not loaded: what the previous data set showed stays,
  // and no step runs on the path. RefuseData also says why.
  void DarkenWork();
  void RefuseData(const std::string& text);
  void ShowLowCutFromRatio();
  void ReadViewSettings();
  void PaintMap();
  bool running_ = false;  // a step is under way: requests from its own pump wait for the end
  SorvelHeader header_;
  PartnerInfo partner_;
  int whiteLevel_ = 0;
  bool ticked_ = false;
};

}  // namespace volmira::sorvel
