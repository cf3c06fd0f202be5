/*
 * Drives the cutter's window from a data path to finished output volumes. ShowDataInfo checks the
 * data set, fills the labels and loads the cut region; RebuildOutputName then derives the output
 * name and decides which start lamps are lit. OnProgramNotify turns clicks and edits into a new
 * name, a toggled lamp or a Run, and it starts a Run only from a lit lamp. The lamps and label
 * captions are therefore state that later steps read, not just display, so a path that refuses the
 * data has to leave them consistent.
 */
#include "plugins/cubrio/cubrio_dialog.h"

#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_helpers.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::cubrio {

namespace {

// The index is the numeric value of AddNameType, which is also the number of the name lamp and the
// value stored in the profile. Both language tables need the same order.
constexpr const char* kNameCaptionsEn[8] = {"None",     "Number",   "Size2D",  "Size3D",
                                            "Region2D", "Region3D", "Date_##", "DateTime"};
constexpr const char* kNameCaptionsJa[8] = {"なし",   "通し番号", "サイズ2D", "サイズ3D",
                                            "範囲2D", "範囲3D",   "日付_##",  "日付時刻"};

// Returns a reference to one of its arguments. With string literals these are temporaries that
// live until the end of the calling statement, so pass the result straight on and do not keep the
// reference.
const std::string& Jp(const std::string& ja, const std::string& en) { return LanguageJa ? ja : en; }

constexpr ColorRef kDataColour = RgbColor(255, 255, 0);

// Takes a width and height, while Rect holds the right and bottom edges: x 10 and w 300 give a
// right edge of 310.
platform::DialogControl Item(uint32_t id, int x, int y, int w, int h,
                             platform::ControlKind kind = platform::ControlKind::Static) {
  platform::DialogControl c;
  c.id = id;
  c.kind = kind;
  c.rect = platform::Rect{x, y, x + w, y + h};
  return c;
}

}  // namespace

// Passes typing on to the dialog, where OnProgramNotify rebuilds the output name.
void BaseNameEdit::OnChange() { SendNotify(this, kNotifyTextChange); }

// The ids 1030 to 1038 are the fixed captions; BindProgramControls ties them to captions[0] to
// captions[8], whose texts SetCaptions takes from tables in the same order. A caption inserted in
// the middle shifts all three.
platform::DialogTemplate CutterTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {630, 396};
  auto& c = t.controls;
  // Captions in a column on the left, the values beside them.
  c.push_back(Item(CDlg::kBigTitle, 10, 30, 300, 30));
  c.push_back(Item(CDlg::kDescription, 10, 62, 610, 20));
  c.push_back(Item(1030, 10, 86, 90, 20));
  c.push_back(Item(CDlg::kPathLabel, 104, 86, 516, 20));
  c.push_back(Item(CDlg::kFolderLabel, 104, 86, 516, 20));  // shown instead of the path line
  c.push_back(Item(CDlg::kFileLabel, 104, 106, 516, 20));
  c.push_back(Item(1031, 10, 128, 90, 24));
  c.push_back(Item(CDlg::kDataLabel, 104, 128, 516, 24));
  c.push_back(Item(1032, 10, 154, 90, 20));
  c.push_back(Item(CDlg::kSizeLabel, 104, 154, 306, 20));
  c.push_back(Item(1033, 10, 176, 90, 20));
  c.push_back(Item(CDlg::kBoxLabel, 104, 176, 306, 20));
  c.push_back(Item(CDlg::kHoldBoxLamp, 420, 176, 200, 22));
  c.push_back(Item(1034, 10, 198, 90, 20));
  c.push_back(Item(CDlg::kOutSizeLabel, 104, 198, 306, 20));
  c.push_back(Item(1035, 10, 222, 90, 22));
  c.push_back(Item(CDlg::kBaseEdit, 104, 222, 306, 22, platform::ControlKind::Edit));
  c.push_back(Item(CDlg::kHoldNameLamp, 420, 222, 200, 22));
  c.push_back(Item(1036, 10, 248, 200, 20));
  // The lamps stand 76 pixels apart and are 72 wide, so the eighth ends at 614, inside the client
  // width of 630.
  for (uint32_t i = 0; i < 8; ++i) c.push_back(Item(CDlg::kFirstNameLamp + i, 10 + 76 * int(i), 270, 72, 22));
  c.push_back(Item(1037, 10, 296, 90, 20));
  c.push_back(Item(CDlg::kAddedLabel, 104, 296, 306, 20));
  c.push_back(Item(1038, 420, 296, 70, 20));
  c.push_back(Item(CDlg::kSuffixLabel, 494, 296, 126, 20));
  c.push_back(Item(CDlg::kMessageLabel, 10, 320, 610, 20));
  c.push_back(Item(CDlg::kStartLamp, 10, 346, 300, 40));
  c.push_back(Item(CDlg::kBothLamp, 320, 346, 300, 40));
  return t;
}

plugin::PluginFrame CutterFrame() {
  plugin::PluginFrame f;
  f.version = 0.25;
  f.timerMs = 100;
  f.thirdFontHeight = 16;  // the base-name edit's
  f.thirdFontWidthPercent = 40;
  f.cutting = plugin::FieldCutting::SkipEmpty;  // a text with an empty identity or path is dropped
  f.captionJ = "ボリュームカッター";
  f.captionE = "Volume Cutter";
  f.captionC = 6;
  return f;
}

CDlg::CDlg() : PluginDialog(CutterTemplate(), CutterFrame()) {}

void CDlg::BindProgramControls() {
  const std::pair<uint32_t, CSta*> labels[] = {
      {kDataLabel, &dataLabel},     {kSizeLabel, &sizeLabel},       {kBoxLabel, &boxLabel},
      {kAddedLabel, &addedLabel},   {kFolderLabel, &folderLabel},   {kOutSizeLabel, &outSizeLabel},
      {kPathLabel, &pathLabel},     {kFileLabel, &fileLabel},       {kBigTitle, &bigTitle},
      {kDescription, &description}, {kSuffixLabel, &suffixLabel},   {kMessageLabel, &messageLabel}};
  for (const auto& [id, label] : labels) BindControl(id, *label);
  BindControl(kStartLamp, startLamp);
  BindControl(kBothLamp, bothLamp);
  BindControl(kHoldBoxLamp, holdBoxLamp);
  BindControl(kHoldNameLamp, holdNameLamp);
  for (uint32_t i = 0; i < 8; ++i) BindControl(kFirstNameLamp + i, nameLamps[i]);
  BindControl(kBaseEdit, baseEdit);
  for (uint32_t i = 0; i < 9; ++i) BindControl(1030 + i, captions[i]);
}

// Gives each bound control its look and first state. The English texts passed to Create are
// placeholders until SetCaptions, called at the end, sets those of the current language.
void CDlg::InitProgram() {
  const int type = LoadProfileInt("config", "AddNameType", 1);
  // The stored number picks a lamp and a caption, so one outside 0 to 7 falls back to 1: a stored
  // 9 selects "Number".
  nameType = AddNameType(type >= 0 && type <= 7 ? type : 1);
  startLamp.Create("", "", 0, "START", 0x10006);
  bothLamp.Create("", "", 0, "2 Wave data", 0x10006);
  holdBoxLamp.Create("", "", 0, "Hold cut region", 5);
  holdNameLamp.Create("", "", 0, "Hold base name", 5);
  for (int i = 0; i < 8; ++i) {
    nameLamps[i].Create("", "", int(nameType) == i, kNameCaptionsEn[i], 3);
  }
  bigTitle.fontHeight = 20;
  bigTitle.Setup(RgbColor(255, 255, 255), "");
  description.Setup(RgbColor(176, 176, 176), "");
  for (CSta* l : {&folderLabel, &pathLabel, &fileLabel, &sizeLabel}) l->Setup(RgbColor(200, 200, 120), "");
  dataLabel.Setup(kDataColour, "");
  // The path lines and the data line are narrow text, narrowed further to their places.
  for (CSta* l : {&folderLabel, &pathLabel, &fileLabel, &dataLabel}) l->fontWidthPercent = l->fitWidthPercent = 44;
  for (CSta* l : {&boxLabel, &addedLabel, &suffixLabel}) l->Setup(RgbColor(255, 200, 100), "");
  outSizeLabel.Setup(RgbColor(200, 200, 120), "");
  messageLabel.Setup(RgbColor(255, 255, 0), "");
  plugin::NarrowWhenTooWide(messageLabel);  // the longest English messages are wider than it
  for (CSta& caption : captions) {
    caption.Setup(-1, "");
    caption.textFormat = platform::kDtLeft;  // the template's static texts
  }
  // The folder line lies on the path line's place, so it starts hidden until ShowDataInfo finds a
  // path too long for one line.
  folderLabel.ShowWindow(platform::kSwHide);
  baseEdit.SetFont(thirdFont);
  // The theme's edit colours, with orange text on the dark theme.
  const CtlColors edit = ThemeCtlColor(CtlColorType::Edit);
  baseEdit.SetColors(IsLightTheme() ? edit.textColor : RgbColor(255, 200, 100), edit.backColor);
  SetCaptions();
}

void CDlg::SetCaptions() {
  bigTitle.SetText(Jp("ボリュームカッター", "VOLUME CUTTTER"));
  description.SetText(Jp("ビューアでトリミングした領域を新たなRAWデータとして保存します.",
                         "Saves the trimmed area with the viewer as new RAW data."));
  startLamp.SetText(Jp("処理開始", "START"));
  bothLamp.SetText(Jp("両波長処理", "2 Wave data"));
  holdBoxLamp.SetText(Jp("カット領域を保持", "Hold cut region"));
  holdNameLamp.SetText(Jp("出力名を保持", "Hold base name"));
  for (int i = 0; i < 8; ++i) nameLamps[i].SetText(LanguageJa ? kNameCaptionsJa[i] : kNameCaptionsEn[i]);
  static const char* const kJa[9] = {"フォルダ", "データ名", "サイズ", "カット領域", "出力サイズ",
                                     "ベース名", "名前に追加", "└ 文字列：", "波長"};
  static const char* const kEn[9] = {"Folder", "Data", "Size", "Cut region", "Out size",
                                     "Base name", "Add to name", "└ String:", "Length:"};
  for (int i = 0; i < 9; ++i) captions[i].SetText(LanguageJa ? kJa[i] : kEn[i]);
}

// Stores the enum's number, which InitProgram reads back; renumbering AddNameType would change the
// meaning of saved settings.
void CDlg::SaveProgramSettings() { SaveProfileInt("config", "AddNameType", int(nameType)); }

// A lit lamp is also the permission to start: OnProgramNotify ignores a click on a start lamp
// whose state is off.
void CDlg::SetRunLamps(bool start, bool both) {
  startLamp.state = start;
  bothLamp.state = both;
  startLamp.Draw();
  bothLamp.Draw();
}

void CDlg::Message(const std::string& ja, const std::string& en, bool warn) {
  messageLabel.textColor = warn ? RgbColor(255, 160, 160) : RgbColor(120, 200, 240);
  messageLabel.SetText(Jp(ja, en));
}

// Leaves the window without a usable data set. Emptying sizeLabel matters beyond the display:
// RebuildOutputName returns when it is empty, so a name lamp or an edited base name cannot light
// the start lamps again.
void CDlg::ClearForMissingTrim() {
  SetRunLamps(false, false);
  for (CSta* l : {&folderLabel, &pathLabel, &fileLabel, &outSizeLabel, &boxLabel, &addedLabel,
                  &suffixLabel, &sizeLabel})
    l->SetText("");
  if (!holdNameLamp.state) baseEdit.SetWindowText("");
  // The refusal is what the message line would say: what it said before belongs to no data.
  messageLabel.SetText("");
  // Red and larger until the next data set's name replaces it.
  dataLabel.textColor = RgbColor(255, 100, 100);
  dataLabel.fontHeight = 20;
  dataLabel.SetText(Jp("　　　　　先にトリミングを行ってから実行してください.",
                       "　　　　　Perform trimming first, then execute this plug-in module."));
}

// Also takes back the red colour and the larger font that ClearForMissingTrim gave this line.
void CDlg::ShowDataName(const std::string& name) {
  dataLabel.textColor = kDataColour;
  dataLabel.fontHeight = 18;
  dataLabel.SetText(name);
}

// Goes through the checks in order: the data exist, the extension is known, the volume can be
// read, a cut region is available. The first one that fails puts both start lamps out and returns;
// only a data set that passes them all reaches RebuildOutputName.
void CDlg::ShowDataInfo() {
  std::string base = baseEdit.GetWindowText();
  // The edit's text goes in together with the state of the hold lamp, and base is written back to
  // the edit once the data set is accepted as a known type.
  const bool exists = source.SetDataPath(dataPath, base, holdNameLamp.state != 0);
  suffixLabel.SetText(source.suffix);
  if (!exists) {
    Message("ERROR : No data exists.", "ERROR : No data exists.");
    SetRunLamps(false, false);
    return;
  }
  if (source.extension != "raw" && source.extension != "kdz" && source.extension != "dcm") {
    Message("ERROR : Data is not \"raw\" nor \"kdz\" nor \"dcm\".",
            "ERROR : Data is not \"raw\" nor \"kdz\" nor \"dcm\".");
    SetRunLamps(false, false);
    return;
  }
  // A path that fits goes on one line, else folder and file name on two.
  const std::string name = GetPathFileName(dataPath, true);
  // The path line and the folder line share their place: only the one in use is shown.
  const bool oneLine = plugin::FitsOnLine(pathLabel, dataPath);
  folderLabel.ShowWindow(oneLine ? platform::kSwHide : platform::kSwShow);
  pathLabel.ShowWindow(oneLine ? platform::kSwShow : platform::kSwHide);
  if (oneLine) {
    folderLabel.SetText("");
    fileLabel.SetText("");
    pathLabel.SetText(dataPath);
  } else {
    pathLabel.SetText("");
    plugin::ShowFolderOnOneLine(folderLabel, GetPathFolder(dataPath));
    fileLabel.SetText(name);
  }
  ShowDataName(name);
  baseEdit.SetWindowText(base);
  const bool hasVolume = source.ReadVolumeInfo(&plugin::Reporter());
  // Without a volume the size stays empty, which also stops a later RebuildOutputName.
  sizeLabel.SetText(hasVolume ? source.SizeText() : std::string());
  if (!hasVolume) {
    SetRunLamps(false, false);
    return;
  }
  // A held region does not need a trim file of this data set, so the check for one is skipped and
  // LoadCutRegion is told to use the held state.
  const bool held = holdBoxLamp.state != 0;
  if (!held && !source.HasTrimFile()) {
    ClearForMissingTrim();
    return;
  }
  // Stands only while loading: RebuildOutputName replaces it on success, and ClearForMissingTrim
  // empties the line on failure.
  Message("トリミングデータを読み込んでいます.", "Loading trimming data.");
  if (!source.LoadCutRegion(held, plugin::Reporter())) {
    ClearForMissingTrim();
    return;
  }
  outSizeLabel.SetText(source.OutSizeText());
  boxLabel.SetText(source.BoxText());
  RebuildOutputName();
}

// Derives the name from the data set, the base name and the chosen addition, and sets lamps and
// message by the result. The time stamp is taken here and Run uses output.addedName as it stands,
// so the time passed in is that of the last rebuild, not of the start.
void CDlg::RebuildOutputName() {
  addedLabel.SetText("");
  if (sizeLabel.caption.empty()) return;
  output = BuildCutOutputName(source, baseEdit.GetWindowText(), nameType, plugin::MakeTimeStamp());
  addedLabel.SetText(output.addedName);
  SetRunLamps(output.startLit, output.bothLit);
  // Ready and NoVolume are shown in the normal colour, the other results in the warning colour.
  Message(output.messageJa, output.messageEn,
          output.check != NameCheck::Ready && output.check != NameCheck::NoVolume);
}

// Writes one volume, or two when both is set: pass 0 is the primary wavelength and pass 1 the
// secondary. A failed first pass ends the loop, so the second is not tried.
void CDlg::Run(bool both) {
  // With the lamps out, OnProgramNotify accepts no further start. Nothing in this method lights
  // them again; that takes a new RebuildOutputName.
  SetRunLamps(false, false);
  // Holds 1 for a single run and 2 for both wavelengths, and returns to 0 when the run ends.
  runMode = both ? 2 : 1;
  const std::string base = baseEdit.GetWindowText();
  bool ok = true;
  for (int pass = 0; pass < (both ? 2 : 1) && ok; ++pass) {
    if (both) {
      Message(FormatText("%s波長のボリュームデータを出力しています.", pass ? "副" : "主"),
              FormatText("Outputting trimmed volume data of the %s wavelenth.",
                         pass ? "secondary" : "primary"));
    } else {
      Message("トリミングしたボリュームデータを出力しています.", "Outputting trimmed volume data.");
    }
    ok = RunVolumeCut(source, pass == 1, base, output.addedName, plugin::Reporter(),
                      plugin::CodecWorkerCount);
    if (ok) {
      Message("トリミングした領域のボリュームを出力しました.", "Output the volume of trimmed area.");
      // Sent after each pass that succeeds, so a run over both wavelengths sends it twice.
      SendViewerCommand("update filer");
    }
  }
  runMode = 0;
}

// Sorts notifications by control. The edit is dealt with first because it reports text changes,
// while the lamps act on release only.
void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (control == &baseEdit) {
    // An empty text does not rebuild the name, nor does a change before any data set's name is
    // shown.
    if (code == kNotifyTextChange && !dataLabel.caption.empty() && !baseEdit.GetWindowText().empty())
      RebuildOutputName();
    return;
  }
  if (code != kNotifyRelease) return;
  if (control == &startLamp) {
    if (startLamp.state) Run(false);
  } else if (control == &bothLamp) {
    // A second wavelength needs its partner file as well as a lit lamp.
    if (bothLamp.state && !source.partnerPath.empty()) Run(true);
  } else if (control == &holdBoxLamp || control == &holdNameLamp) {
    // The hold lamps are plain toggles. Their state takes effect when ShowDataInfo or
    // ClearForMissingTrim next reads it.
    CLed* lamp = static_cast<CLed*>(control);
    lamp->state = !lamp->state;
    lamp->Draw();
  } else {
    for (int i = 0; i < 8; ++i) {
      if (control != &nameLamps[i]) continue;
      nameType = AddNameType(i);
      // The eight lamps act as one choice: the clicked one is lit and the others go out, even if
      // it was lit already. The name is then rebuilt with the new type.
      for (int k = 0; k < 8; ++k) {
        nameLamps[k].state = k == i;
        nameLamps[k].Draw();
      }
      RebuildOutputName();
    }
  }
}

}  // namespace volmira::cubrio
