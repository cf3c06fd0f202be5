// convexa's main dialog: takes in a raw or kdz data set with its MetaImage header, measures
// it (levels, shares, expected sizes, both graphs), and on START compresses the raw file into
// a numbered kdz or writes the decompressed kdz volume as a numbered raw file, each with
// copies of the data set's .mhd and .ini; the viewer is told to refresh its data browser.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "platform/window.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/convexa/compression_estimate.h"
#include "plugins/convexa/converter_codec.h"
#include "plugins/convexa/convexa_graph.h"

namespace volmira::convexa {

inline constexpr uint32_t kStartLampId = 1032;

// A picture control that draws its graph with the series it was last given.
class ConvexaGraphWindow : public platform::Window {
 public:
  CDrawGraph graph;
  const double* bars = nullptr;
  const double* line = nullptr;
  platform::Color barColor = platform::Rgb(80, 220, 80);
  void Redraw();

 protected:
  void OnPaint() override { Redraw(); }
};

class ConvexaDialog : public plugin::PluginDialog {
 public:
  ConvexaDialog();

  void LoadInput();
  bool ReadVolumeHeader();
  // The measurement of the data set taken in; false when there is none to measure.
  bool Estimate();
  void ChooseLevel();
  // START: compression, raw output, or the request to stop the one running.
  void OnStart();
  void WriteNonNegativeCopy();

  enum class Look { Compress, Decompress, Running };
  Look look() const { return look_; }
  bool hasVolume() const { return !volume_.empty(); }
  const std::string& lastOutput() const { return lastOutput_; }

  uint32_t x = 0, y = 0, z = 0;
  bool signedData = false;
  int lvShift = 2;
  CompressionEstimate estimate;
  CutChoice cut;
  ConverterCodec codec;
  bool redrawGraphs = false;

  CLed startLamp;
  std::array<CLed, 5> levelLamps;
  CBar outputSize, progress;
  CSta heading, folderCaption, folder1, folder2, nameCaption, fileName, pixelsCaption, pixels,
      slicesCaption, slices, voxelsCaption, voxels, rawTitle, rawLogTitle, valueCaption,
      zeroCaption, oneCaption, twoCaption, threeCaption, baseCaption, containCaption, baseRatio,
      estimateTitle, estimateLogTitle, outputCaption, cutCaption, cutLevel, status;
  std::array<CSta, 5> levels;
  std::array<CSta, 4> shares;
  ConvexaGraphWindow rawGraph, estimateGraph;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void LoadData() override;
  void OnProgramTick() override;
  void SaveProgramSettings() override;
  void SetCaptions() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  bool PassesWhileBusy(platform::Window* control) const override { return control == &startLamp; }
  void OnProgramDropFiles(const std::vector<std::string>& paths) override;

 private:
  void SetLook(Look look);
  void SetStatus(const std::string& english, const std::string& japanese);
  void ShowOutputControls(bool show);
  void ShowLevels();
  void DrawGraphs(platform::Color barColor);
  void CompressRaw();
  void WriteRaw();
  Look look_ = Look::Compress;
  bool headerOk_ = false;
  std::vector<uint16_t> volume_;
  std::string lastOutput_;
};

}  // namespace volmira::convexa
