/*
 * Lets a user start, watch and stop a median run over the data set at dataPath. LoadData checks
 * the file, fills the folder, name and size lines and arms the START lamp through its state;
 * OnStartLamp then packs those fields into the run's settings and stays inside RunMedianFilter
 * until the run ends. Messages are handled while it runs, so clicks re-enter this object, and
 * running_ decides what they mean. The plug-in-wide StopFlag carries the stop request into the
 * run, while closeAfterRun_ keeps a close request for afterwards.
 */
#include "plugins/quietra/quietra_dialog.h"

#include <chrono>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "viewer/data/metaimage_sidecar.h"

namespace volmira::quietra {
namespace {

using plugin::BusyScope;

constexpr auto& Item = plugin::TemplateItem;

// Each entry is an id followed by x, y, width and height. The ids tie the template to
// BindProgramControls and SetCaptions, so a changed number has to change in all three.
platform::DialogTemplate QuietraTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {480, 212};
  // "Folder" beside the middle folder line, the one a folder that fits is shown on.
  t.controls = {Item(1003, 10, 26, 300, 22),  Item(1004, 10, 70, 70, 18),
                Item(1005, 84, 52, 390, 18),  Item(1011, 84, 70, 390, 18),
                Item(1012, 84, 88, 390, 18),  Item(1007, 10, 110, 70, 18),
                Item(1008, 84, 110, 390, 18), Item(1009, 10, 130, 70, 18),
                Item(1010, 84, 130, 390, 18), Item(kMessageLineId, 10, 184, 300, 18),
                Item(kHighSpeedLampId, 320, 156, 18, 18), Item(1015, 342, 156, 130, 18),
                Item(kStartLampId, 320, 180, 150, 24)};
  return t;
}

plugin::PluginFrame QuietraFrame() {
  plugin::PluginFrame f;
  f.version = 0.15;
  f.savesLanguage = true;
  f.closeLampRight = plugin::CloseLampRight::ToggleLanguage;
  f.syncCloseLamp = true;  // the language toggle reaches a running filter
  f.cutting = plugin::FieldCutting::SkipEmpty;  // a text with an empty identity or path is dropped
  f.captionJ = "ノイズ除去データ作成";
  f.captionE = "Median filtering";
  f.captionC = 7;
  return f;
}

}  // namespace

QuietraDialog::QuietraDialog() : PluginDialog(QuietraTemplate(), QuietraFrame()) {}

void QuietraDialog::BindProgramControls() {
  BindControl(1003, titleText);
  BindControl(1004, folderCaption);
  BindControl(1005, folderTop);
  BindControl(1011, folderMiddle);
  BindControl(1012, folderBottom);
  BindControl(1007, nameCaption);
  BindControl(1008, nameLine);
  BindControl(1009, sizeCaption);
  BindControl(1010, sizeLine);
  BindControl(kMessageLineId, messageLine);
  BindControl(kHighSpeedLampId, highSpeedLamp);
  BindControl(1015, highSpeedCaption);
  BindControl(kStartLampId, startLamp);
}

void QuietraDialog::InitProgram() {
  const ColorRef folderColor = RgbColor(200, 200, 120);
  titleText.fontHeight = 20;
  titleText.Setup(-1, "");
  for (CSta* label : {&folderCaption, &nameCaption, &sizeCaption, &highSpeedCaption})
    plugin::SetupCaption(*label);
  for (CSta* label : {&folderTop, &folderMiddle, &folderBottom, &sizeLine})
    label->Setup(folderColor, "");
  nameLine.Setup(RgbColor(255, 255, 0), "");
  // A long folder or name narrows to its line rather than lose both ends.
  for (CSta* label : {&folderTop, &folderMiddle, &folderBottom, &nameLine}) plugin::NarrowWhenTooWide(*label);
  messageLine.Setup(RgbColor(255, 200, 100), "");
  plugin::NarrowWhenTooWide(messageLine);  // a refusal wider than its line stands whole
  highSpeedLamp.Create("config", "HighSpeed", 0, kCheckMark, 4);
  startLamp.Create("", "", 0, "START", 0x80005);
  ShowStartState();
}

void QuietraDialog::SaveProgramSettings() { highSpeedLamp.SaveProfile(); }

// Also needed while a run is on: ShowStartState picks the lamp's text from running_, so a language
// toggle turns STOP into its Japanese form and not into START.
void QuietraDialog::SetCaptions() {
  SetItemTextJpEn(this, 1003, "MEDIAN FILTERING", "ノイズ除去（メディアンフィルタ）");
  SetItemTextJpEn(this, 1004, "Folder", "フォルダ");
  SetItemTextJpEn(this, 1007, "Data name", "データ名");
  SetItemTextJpEn(this, 1009, "Data size", "サイズ");
  SetItemTextJpEn(this, 1015, "Hi-Speed mode", "高速モード (1D+2D)");
  ShowStartState();
}

// Only the look follows running_, so callers set that flag first. The lamp's state, which says
// whether a click counts, is left alone.
void QuietraDialog::ShowStartState() {
  if (running_) {
    startLamp.offColor = RgbColor(110, 90, 90);
    startLamp.onColor = RgbColor(255, 190, 190);
    startLamp.frameColor = RgbColor(180, 120, 120);
    SetLedTextJpEn(startLamp, "STOP", "処理中断");
  } else {
    startLamp.offColor = RgbColor(95, 100, 95);
    startLamp.onColor = RgbColor(200, 255, 200);
    startLamp.frameColor = RgbColor(120, 160, 120);
    SetLedTextJpEn(startLamp, "START", "処理開始");
  }
  startLamp.Draw();
}

void QuietraDialog::SetMessage(const std::string& english, const std::string& japanese) {
  messageLine.SetText(LanguageJa ? japanese : english);
}

void QuietraDialog::LoadData() { ShowDataInfo(); }

// A refusal returns before the folder, name and size lines are touched and puts the lamp's state
// at 0, which makes OnProgramNotify ignore START. A header without a size is no refusal: the lamp
// is armed and the run itself then reports the failure.
bool QuietraDialog::ShowDataInfo() {
  const std::string ext = GetPathExtLower(dataPath);
  auto refuse = [&](const std::string& text) {
    messageLine.SetText(text);
    startLamp.state = 0;
    startLamp.Draw();
    return false;
  };
  if (ext != "raw" && ext != "kdz") return refuse(plugin::NotDataSetText(dataPath, plugin::VolumeExtensions::RawOrKdz));
  if (!FileExists(dataPath)) return refuse(LanguageJa ? "データなし" : "No data");
  plugin::ShowFolderOnThreeLines(folderTop, folderMiddle, folderBottom, GetPathFolder(dataPath));
  nameLine.SetText(GetPathFileName(dataPath, true));
  ReadDataHeader();
  SetMessage("Reading completed", "読み込み完了");
  startLamp.state = 1;
  startLamp.Draw();
  return true;
}

void QuietraDialog::ReadDataHeader() {
  width = height = depth = 0;
  MetaImageSidecar header;
  header.Read(MetaImageSidecar::PathFor(dataPath));
  width = header.width;
  height = header.height;
  depth = header.depth;
  if (header.voxelSize > 0) voxelSize = header.voxelSize;
  // Unsigned unless the header says otherwise. MET_USHORT does not match, because its U breaks up
  // the sought text MET_SHORT, and an ElementType that is not at the very start of its line is
  // passed over.
  signedValues = false;
  for (const std::string& line : header.lines)
    if (line.rfind("ElementType", 0) == 0 && line.find("MET_SHORT") != std::string::npos)
      signedValues = true;
  sizeLine.SetTextF("%u  %u  %u   ( %.3fmm )", width, height, depth, voxelSize);
}

// The START lamp's state stays 1 throughout a run, so the same test lets the STOP click through.
void QuietraDialog::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (code != kNotifyRelease) return;
  if (control == &startLamp && startLamp.state) {
    OnStartLamp();
  } else if (control == &highSpeedLamp) {
    highSpeedLamp.state = !highSpeedLamp.state;
    highSpeedLamp.Draw();
  }
}

platform::LResult QuietraDialog::OnWidgetNotify(platform::WParam wParam, platform::LParam code) {
  // A close clicked during a run waits for the run's end, as the language toggle does not.
  if (reinterpret_cast<platform::Window*>(wParam) == &closeLamp && code == kNotifyRelease &&
      closeLamp.state && running_) {
    closeAfterRun_ = true;
    return 0;
  }
  return PluginDialog::OnWidgetNotify(wParam, code);
}

// A second click arrives while the first call is still inside RunMedianFilter. The inner call only
// raises StopFlag and returns; the outer one sees the run end and restores the lamp.
void QuietraDialog::OnStartLamp() {
  if (running_) {
    plugin::StopFlag = 1;
    return;
  }
  BusyScope busy;
  running_ = true;
  // A stop request left from earlier would otherwise cancel this run at once.
  plugin::StopFlag = 0;
  ShowStartState();
  const auto start = std::chrono::steady_clock::now();
  MedianRunSettings settings;
  settings.dataPath = dataPath;
  // The size comes from the fields filled when the data arrived, so a header file deleted since
  // then does not cost the result its size.
  settings.width = width;
  settings.height = height;
  settings.depth = depth;
  settings.signedValues = signedValues;
  settings.highSpeed = highSpeedLamp.state != 0;
  settings.workers = plugin::PhysicalCoreCount;
  // The language is looked up at each progress call, so a toggle during the run shows from the
  // next percentage on.
  lastResult_ = RunMedianFilter(settings, plugin::Reporter(), [&](unsigned percent) {
    messageLine.SetText(LanguageJa ? FormatText("処理中  %u %%", percent)
                                   : FormatText("Processing  ...  %u %%.", percent));
  });
  plugin::StopFlag = 0;
  running_ = false;
  ShowStartState();
  switch (lastResult_.outcome) {
    case MedianOutcome::Completed: {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      messageLine.SetText(LanguageJa ? FormatText("データ出力完了  %.1f 秒", seconds)
                                     : FormatText("Data output completed. %.1f sec", seconds));
      // Sent only for a completed run, since a cancelled or failed one has no new volume for the
      // viewer to list.
      SendViewerCommand("update filer");
      break;
    }
    case MedianOutcome::Cancelled:
      SetMessage("Cancelled", "キャンセルしました");
      break;
    case MedianOutcome::Failed:
      SetMessage("Not completed", "処理できませんでした");
      break;
  }
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    // Posted, not sent, so that the close is handled after this function has returned and
    // BusyScope has ended. running_ is already false by then, so OnWidgetNotify hands it to the
    // base class instead of holding it back again.
    PostMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&closeLamp),
                kNotifyRelease);
  }
}

}  // namespace volmira::quietra
