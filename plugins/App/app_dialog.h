// App's main dialog: the data set's folder, name and size, the white level and low-cut
// value, Extract (the vessel region), Thinning (skeleton, debris and density map), the map
// with its radius, colour range and Circle mode, Load and Save of the skeleton file, the
// four display lamps that tell the viewer what to show, and Capture of the dialog itself.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/App/density_data.h"
#include "plugins/App/density_map.h"
#include "plugins/vessel/map_picture.h"

namespace volmira::app {

using Picture = vessel::MapPicture;

inline constexpr const char* kShowPlainCommand = "hide segment|change colormap,0|change colorsat,0|create mip";
inline constexpr const char* kShowGrayRedCommand = "hide segment|change colormap,2|change colorsat,4|create mip";
inline constexpr const char* kShowRegionCommand = "show segment,10000000 90 0|create mip";
inline constexpr const char* kShowSkeletonCommand = "show segment,00000070 100 0|create mip";

class CDlg : public plugin::PluginDialog {
 public:
  CDlg();

  void LoadDensityData();
  void RunExtract();
  void RunThinning();
  void ComputeDensityMap();
  void ColourDensityMap();
  void DrawColourBar();
  // The dialog inside a 6-pixel margin as "<time stamp>.jpg" in the capture folder; the path
  // written, or "" on failure.
  std::string Capture();
  // The viewer's capture folder (two folders above the program, "capture"), else the
  // program folder.
  static std::string CaptureFolder();

  DensityData data;
  DensityMaps maps;
  CSta head, title, folderLower, folderUpper, dataName, sizeLine, whiteLine, thinText;
  CSta labels[12], values[3];
  CBar threshold, progress, radius;
  CBar2 colourRange;
  CEdt lowCut;
  CNum debrisSize;
  CLed showPlain, showGrayRed, showRegion, showSkeleton;
  CLed extract, thinning, debrisLamp, loadThin, saveThin, circle, capture;
  Picture mapPicture, barPicture;
  std::string lastCommand;
  std::string lastCapture;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override;
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;
  CSta& LinkTitle() override { return title; }

 private:
  void Send(const std::string& command);
  void Light(CLed& lamp, bool on);
  void ShowMode(CLed& lit, const char* command);
  void ShowLowCutFromSlider();
  bool tableReady_ = false;
};

}  // namespace volmira::app
