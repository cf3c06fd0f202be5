// tomsel's main dialog: a CT series folder is read slice by slice into memory (JPEG slices
// through dcmdjpeg), browsed in a preview, cropped to a range of slices and written as one
// raw volume with its header. Reading is dicom_series, writing raw_writer; this class holds
// the controls and forwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_led.h"
#include "controls/c_sta.h"
#include "platform/window.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugins/tomsel/dicom_series.h"
#include "plugins/tomsel/raw_writer.h"

namespace volmira::tomsel {

// The frame the current slice is drawn into.
class SlicePreviewWindow : public platform::Window {
 public:
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  void Redraw();

 protected:
  void OnPaint() override { Redraw(); }
};

class CDlg : public plugin::PluginDialog {
 public:
  CDlg();

  enum : uint32_t {
    kFolderLabel = 1003, kFolderLamp = 1004, kPreview = 1005, kSlider = 1006, kBack10 = 1007,
    kBack1 = 1008, kCropStart = 1009, kCropEnd = 1010, kForward1 = 1011, kForward10 = 1012,
    kFileLabel = 1013, kMatrixLabel = 1014, kPitchLabel = 1015, kSpacingLabel = 1016,
    kOutputLamp = 1017, kOutSizeLabel = 1018, kRawDirLabel = 1019, kNameEdit = 1020,
    kRawDirLamp = 1021, kOffsetLamp = 1022, kTitle = 1023, kSubtitle = 1024, kExchangeLamp = 1025,
    kReadLamp = 1026, kFirstCaption = 1027, kTilde = 1040,
  };

  void ScanDicomSeries();
  void WriteDicomRaw();
  void ShowSlice();
  void UpdateBrowseButtons();
  void UpdateOutputSize();
  bool Reading() const;

  std::vector<DicomSlice> series;
  OutputSize outputSize;
  int toolTimeoutMs = 30000;  // a dcmdjpeg that runs longer is stopped and its slice reported
  // The series folder (label 1003) and the output folder (label 1019): the labels show them,
  // a long one by its end.
  std::string dataDir, rawDir;

  CSta folderLabel, fileLabel, matrixLabel, pitchLabel, spacingLabel, outSizeLabel, rawDirLabel,
      title, subtitle, tilde;
  CSta captions[9];  // the static texts 1027 and 1029 .. 1036
  CLed folderLamp, readLamp, back10, back1, forward1, forward10, cropStart, cropEnd, rawDirLamp,
      outputLamp, offsetLamp, exchangeLamp;
  CBar slider;
  CEdt nameEdit;
  SlicePreviewWindow preview;

 protected:
  void BindProgramControls() override;
  void InitProgram() override;
  void OnProgramTick() override;
  void SaveProgramSettings() override;
  void OnProgramNotify(platform::Window* control, platform::LParam code) override;
  void SetCaptions() override;
  platform::LResult OnWidgetNotify(platform::WParam wParam, platform::LParam code) override;

 private:
  void SetReadLook(bool busy);
  void Step(int delta);
  // step: the distance to the slice read before it, or -1 for the slice's own spacing.
  void ShowSliceLabels(const DicomSlice& slice, double step);
  void UpdateOutputLamp();
  void ReportFailures(const std::vector<std::string>& failures);
  int position() const { return slider.intValue; }
};

platform::DialogTemplate TomselTemplate();
plugin::PluginFrame TomselFrame();

}  // namespace volmira::tomsel
