/*
 * Builds the dialog from a table of ids and rectangles, ties each id to a member control and runs
 * the thinning from them. A load goes through ShowDataInfo, which checks the path and header, then
 * finds the processing box and the 100 % level and keeps the lot in info_. A click on START hands
 * that same info_ and a snapshot of the controls to the run, so the load has to come first. The
 * state of startLamp is both what the user sees and the permission to run. Progress from the load
 * and the run ends up on the message line through Say.
 */
#include "plugins/filvane/filvane_dialog.h"

#include <algorithm>

#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/widget_notify.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::filvane {
namespace {

constexpr double kVersion = 0.18;

// Items: id and rectangle (pixels of the client area).
struct Item {
  // The key by which BindProgramControls finds the control's member; an id changed here has to
  // change there too.
  uint32_t id;
  int x, y, w, h;
};
constexpr Item kItems[] = {
    {1015, 10, 26, 300, 22},  {1016, 10, 48, 460, 18},  {1030, 10, 90, 70, 18},  // beside the middle folder line
    {1010, 90, 72, 380, 18},  {1013, 90, 90, 380, 18},  {1014, 90, 108, 380, 18},
    {1031, 10, 128, 70, 18},  {1003, 90, 128, 380, 18}, {1032, 10, 146, 70, 18},
    {1004, 90, 146, 380, 18}, {1033, 10, 164, 70, 18},  {1005, 90, 164, 380, 18},
    {1034, 10, 182, 70, 18},  {1011, 90, 182, 380, 18}, {1035, 10, 204, 90, 20},
    {1026, 100, 204, 170, 20}, {1017, 280, 204, 190, 20}, {1028, 10, 228, 20, 20},
    {1037, 36, 228, 230, 20}, {1027, 270, 228, 200, 20}, {1048, 10, 254, 70, 18},
    {1049, 10, 272, 70, 18},  {1036, 84, 254, 60, 18},  {1047, 84, 276, 60, 18},
    {1050, 10, 300, 20, 20},  {1051, 36, 300, 230, 20}, {1029, 10, 326, 460, 20},
    {1009, 380, 296, 90, 26},
};
// The order is that of captions[] and of the text arrays in SetCaptions, not that of the window.
// Entry 7, for example, is id 1035 and gets "Threshold %". Inserting an id in the middle shifts
// the texts after it.
constexpr uint32_t kCaptionIds[11] = {1015, 1016, 1030, 1031, 1032, 1033, 1034, 1035, 1037, 1036, 1047};
constexpr uint32_t kExtraCaptionIds[3] = {1048, 1049, 1051};

platform::DialogTemplate FilvaneTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {480, 356};
  auto add = [&](uint32_t id, int x, int y, int w, int h) {
    platform::DialogControl c;
    c.id = id;
    // The rectangle takes edges, not a size: START at 380, 296 with 90 × 26 becomes 380, 296, 470,
    // 322.
    c.rect = platform::Rect{x, y, x + w, y + h};
    t.controls.push_back(c);
  };
  for (const Item& i : kItems) add(i.id, i.x, i.y, i.w, i.h);
  // Two rows of eight lamps, 22 pixels wide at a pitch of 26, so the last one spans x 332 to 354.
  // Their ids run from 1018 to 1025 and from 1039 to 1046, and BindProgramControls counts through
  // them in the same way.
  for (int k = 0; k < 8; ++k) {
    add(1018 + k, 150 + 26 * k, 254, 22, 18);
    add(1039 + k, 150 + 26 * k, 276, 22, 18);
  }
  return t;
}

plugin::PluginFrame FilvaneFrame() {
  plugin::PluginFrame f;
  f.version = kVersion;
  f.timerMs = 100;
  f.captionJ = "血管領域細線化";
  f.captionE = "Thinning vessels";
  f.captionC = 6;
  return f;
}

// Reads LanguageJa at each call, so a text follows the language in force when it is shown.
std::string Pick(const char* ja, const char* en) { return LanguageJa ? ja : en; }

}  // namespace

CDlg::CDlg() : plugin::PluginDialog(FilvaneTemplate(), FilvaneFrame()) {}

void CDlg::BindProgramControls() {
  for (int i = 0; i < 11; ++i) BindControl(kCaptionIds[i], captions[i]);
  for (int i = 0; i < 3; ++i) BindControl(kExtraCaptionIds[i], extraCaptions[i]);
  BindControl(1010, folderLines[0]);
  BindControl(1013, folderLines[1]);
  BindControl(1014, folderLines[2]);
  BindControl(1003, dataName);
  BindControl(1004, sizeLine);
  BindControl(1005, boxLine);
  BindControl(1011, boxSizeLine);
  BindControl(1017, levelLine);
  BindControl(1029, messageLine);
  BindControl(1026, threshold);
  BindControl(1027, isolationSize);
  BindControl(1028, isolatedArea);
  BindControl(1050, showByViewer);
  BindControl(1009, startLamp);
  for (int k = 0; k < 8; ++k) {
    BindControl(1018 + k, outSeg[k]);
    BindControl(1039 + k, delSeg[k]);
  }
}

void CDlg::InitProgram() {
  captions[0].fontHeight = 20;  // the title
  for (auto& c : captions) plugin::SetupCaption(c);
  for (auto& c : extraCaptions) plugin::SetupCaption(c);
  for (auto& l : folderLines) l.Setup(0x78C8C8, "");
  dataName.Setup(0x00FFFF, "");
  for (auto& l : folderLines) plugin::NarrowWhenTooWide(l);
  for (CSta* l : {&dataName, &messageLine}) plugin::NarrowWhenTooWide(*l);
  sizeLine.Setup(0x78C8C8, "");
  boxLine.Setup(0x64C8FF, "");
  boxSizeLine.Setup(0x78C8C8, "");
  levelLine.Setup(0x00FFFF, "");
  levelLine.fitWidthPercent = 44;  // the level and its percentile, longer than its place
  messageLine.Setup(0x00FFFF, "");
  threshold.SetupDouble("config", "Threshold", 50, 0, 100, 0);
  isolationSize.SetupInt("config", "IsolationSize", 5, 1, 20, 0, 0);
  isolatedArea.Create("config", "IsolatedArea", 0, kCheckMark, 4);
  showByViewer.Create("config", "ShowByViewer", 0, kCheckMark, 4);
  startLamp.Create("", "", 0, "START", 0x10006);
  // A profile can hold any number, while the index must name one of eight lamps: a stored 9
  // becomes 7. Unclamped, ShowRow would light no lamp and Settings would pass the bad index on to
  // the run.
  ledOutSeg = std::clamp(LoadProfileInt("config", "LedOutSeg", 4), 0, 7);
  ledDelSeg = std::clamp(LoadProfileInt("config", "LedDelSeg", 2), 0, 7);
  for (int k = 0; k < 8; ++k) {
    // The labels count from 1 and the indexes from 0, so the default ledOutSeg of 4 is the lamp
    // marked "5".
    outSeg[k].Create("", "", 0, std::to_string(k + 1), unsigned(k + 1));
    delSeg[k].Create("", "", 0, std::to_string(k + 1), unsigned(k + 1));
  }
  ShowRow(outSeg, ledOutSeg);
  ShowRow(delSeg, ledDelSeg);
}

void CDlg::SetCaptions() {
  // Both arrays run parallel to kCaptionIds; a caption added to one language needs its entry at
  // the same index in the other.
  static const char* const kJa[11] = {"血管領域細線化", "データ全体またはトリミングした領域内の血管を細線化して保存します.",
                                      "フォルダ", "データ名", "サイズ", "細線化領域", "サイズ", "しきい値 %",
                                      "孤立点除去 - 検出最大サイズ", "連結", "孤立"};
  static const char* const kEn[11] = {"VESSEL THINNING", "The blood vessels in the data are thinned and saved.",
                                      "Folder", "Data", "Size", "Calc area", "Calc size", "Threshold %",
                                      "Detect isolated points - size", "Connected", "Isolated"};
  for (int i = 0; i < 11; ++i) captions[i].SetText(LanguageJa ? kJa[i] : kEn[i]);
  extraCaptions[0].SetText(Pick("セグメント", "Output"));
  extraCaptions[1].SetText(Pick("出力先", "segment"));
  extraCaptions[2].SetText(Pick("結果をビューアで表示", "Show on the viewer"));
  startLamp.SetText(Pick("処理開始", "START"));
}

// The load and the run do their work inside a message handler, so waiting messages get their turn
// here, between two steps. A handler may therefore run before Say returns.
void CDlg::Say(const std::string& text) {
  messageLine.SetText(text);
  PumpMessages();
}

// Switching the lamp off also blocks the run, since OnProgramNotify ignores a release on START
// while its state is 0.
void CDlg::SetStart(bool on) {
  startLamp.state = on ? 1 : 0;
  startLamp.Draw();
}

// Makes a row behave like radio buttons: the lamp at index goes on and the other seven go off. The
// chosen index is not stored here; the caller keeps ledOutSeg or ledDelSeg in step.
void CDlg::ShowRow(std::array<CLed, 8>& row, int index) {
  for (int k = 0; k < 8; ++k) {
    row[k].state = k == index ? 1 : 0;
    row[k].Draw();
  }
}

// Copies the controls' values at the moment of the call. The segments go out as indexes from 0, so
// the lamp marked "1" is passed as 0.
ThinRunSettings CDlg::Settings() const {
  ThinRunSettings s;
  s.threshold = threshold.value;
  s.isolatedArea = isolatedArea.state != 0;
  s.isolationSize = isolationSize.intValue;
  s.ledOutSeg = ledOutSeg;
  s.ledDelSeg = ledDelSeg;
  s.showByViewer = showByViewer.state != 0;
  return s;
}

// The order of the steps matters: the header gives the dimensions by which the mask is sized, the
// box is parsed and the slices are read. A refused path or header ends the load with START off and
// the reason on the message line.
bool CDlg::ShowDataInfo() {
  const std::string error = CheckThinDataPath(dataPath);
  if (!error.empty()) {
    Say(error);
    SetStart(false);
    return false;
  }
  // A folder that fits on the middle line stands there, a longer one as its parent and its
  // last component.
  plugin::ShowFolderOnThreeLines(folderLines[0], folderLines[1], folderLines[2], GetPathFolder(dataPath));
  dataName.SetText(GetPathFileName(dataPath, true));

  std::string headerError;
  // On failure info_ keeps the values of the data set before, so the size line is filled with
  // zeros here instead of from info_.
  if (!ReadThinDataHeader(dataPath, info_, headerError)) {
    sizeLine.SetText(FormatText("%d  %d  %d   ( %.3fmm )", 0, 0, 0, 0.0));
    Say(headerError);
    SetStart(false);
    return false;
  }
  sizeLine.SetText(FormatText("%u  %u  %u   ( %.3fmm )", info_.width, info_.height, info_.depth,
                              info_.voxelSize));

  std::vector<uint8_t> mask;
  const std::string trimPath = link.DataFilePath("trim");
  if (FileExists(trimPath)) {
    Say(Pick("トリミングデータを読込中.", "Loading trimming data."));
    mask.assign(info_.voxels(), 0);
    // An unreadable trimming file is treated like an absent one: the empty mask makes
    // ParseTrimForThinning return the whole volume.
    if (!ReadLabelFile(trimPath, mask.data(), mask.size(), plugin::Reporter())) mask.clear();
    Say(Pick("トリミングデータを解析中.", "Parsing trimmed data."));
  }
  info_.box = ParseTrimForThinning(mask, info_.width, info_.height, info_.depth);
  const ThinBox& b = info_.box;
  boxSizeLine.SetText(FormatText("%d  %d  %d  ( %u%% )", b.sx(), b.sy(), b.sz(),
                                 ThinBoxShare(b, info_.width, info_.height, info_.depth)));
  boxLine.SetText(FormatText("( %d  %d  %d ) - ( %d  %d  %d )", b.x0, b.y0, b.z0, b.x1, b.y1, b.z1));
  Say("");

  // The level search reads through the volume, and START may still be lit from the previous data
  // set. Off, it ignores clicks until the new level is in place.
  SetStart(false);
  Say(Pick("輝度分布を調べています", "Checking value range..."));
  if (FindValueLevel(dataPath, info_, plugin::Reporter())) Say("");
  else Say("File open error");
  levelLine.SetText(FormatText("100%% : %d  ( 99.99 p-tile )", info_.level));
  SetStart(true);
  return true;
}

void CDlg::RunThinning() {
  // Stays in scope until the function ends, so it covers the command to the viewer as well as the
  // run.
  plugin::BusyScope busy;
  // The filvane:: is needed: inside the class the plain name finds this member, which takes no
  // arguments, and hides the free function.
  lastRun = filvane::RunThinning(dataPath, info_, Settings(), plugin::Reporter(),
                                 [this](const std::string& text) { Say(text); });
  // A failed run sends the viewer nothing; lastRun still holds its result.
  if (lastRun.ok) SendViewerCommand(lastRun.command);
}

// Finds the control by comparing its address with the members, and acts on the release only. A
// control that matches none of them changes nothing.
void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (code != kNotifyRelease) return;
  if (control == &startLamp) {
    if (!startLamp.state) return;
    // Say lets messages through during the run, so a second click could arrive before the first
    // run is done. With the lamp off it is dropped by the test above. The lamp comes back on
    // whether or not the run succeeded.
    SetStart(false);
    RunThinning();
    SetStart(true);
    return;
  }
  for (int k = 0; k < 8; ++k) {
    if (control == &outSeg[k]) {
      // Settings and SaveProgramSettings read the index, not the lamps, so both have to change
      // together.
      ledOutSeg = k;
      ShowRow(outSeg, k);
    } else if (control == &delSeg[k]) {
      ledDelSeg = k;
      ShowRow(delSeg, k);
    }
  }
  for (CLed* lamp : {&isolatedArea, &showByViewer})
    if (control == lamp) {
      lamp->state = !lamp->state;
      lamp->Draw();
    }
}

// The two segment rows are saved as their indexes from 0, under the same keys that InitProgram
// loads.
void CDlg::SaveProgramSettings() {
  threshold.SaveProfile();
  isolationSize.SaveProfile();
  isolatedArea.SaveProfile();
  showByViewer.SaveProfile();
  SaveProfileInt("config", "LedOutSeg", ledOutSeg);
  SaveProfileInt("config", "LedDelSeg", ledDelSeg);
}

}  // namespace volmira::filvane
