#pragma once
// tallyx's main dialog: opens a raw or kdz data set with its MetaImage header, shows its
// size, the shares of negative, zero and positive values, the percentile levels and the
// largest value, and draws the full-range and near-zero histograms.

#include <array>
#include <string>
#include <vector>

#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "platform/window.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/tallyx/tallyx_graph.h"
#include "plugins/tallyx/voxel_histogram.h"

// A picture control that shows what its graph last drew.
class HistogramGraphWindow : public platform::Window {
 public:
  CDrawGraph graph;
  HistogramCurves curves;
  void Redraw();

 protected:
  void OnPaint() override { Redraw(); }
};

class TallyxDialog : public volmira::plugin::PluginDialog {
 public:
  TallyxDialog();

  void OpenHistogramData(const std::string& path);
  bool ReadHistogramHeader(const std::string& path);
  void UpdateHistogramGraphs();

  int ledRange = 0, ledZoom = 1;
  uint32_t x = 0, y = 0, z = 0;
  int dataType = 0;  // 1 MET_SHORT, 2 MET_USHORT, 0 neither
  VoxelHistogram histogram;
  volmira::CSta heading, status, folder1, folder2, fileName, sizeXY, sizeZ, voxels;
  std::array<volmira::CSta, 4> graphTitles;
  // Beside the values: folder, data, the three headings and each value's own label.
  std::array<volmira::CSta, 16> rowLabels;
  std::array<volmira::CSta, 3> shares;
  std::array<volmira::CSta, 5> levels;
  std::array<volmira::CLed, 3> rangeLamps;
  std::array<volmira::CLed, 4> zoomLamps;
  HistogramGraphWindow graph1, graph2;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override { OpenHistogramData(dataPath); }
  void SaveProgramSettings() override;
  void SetCaptions() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void OnProgramDropFiles(const std::vector<std::string>& paths) override;
  volmira::CSta& LinkTitle() override { return heading; }  // the title greys when detached
};
