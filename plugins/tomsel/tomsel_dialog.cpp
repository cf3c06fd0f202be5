/*
 * Runs the converter's window: it lays out and binds the controls, turns lamp presses into
 * actions, and hands the work to the scan and write functions. A read fills series, and browsing,
 * cropping, the size label and the raw output then work from it. The slider counts slices from 0,
 * while the crop lamps count from 1 and keep the range in their captions. Scanning and writing run
 * inside a lamp's notification and pump messages, so further presses can arrive before they
 * return; lamp states, the Read lamp's caption and plugin::StopFlag decide what such a press does.
 */
#include "plugins/tomsel/tomsel_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/dib_painter.h"
#include "controls/folders.h"
#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_state.h"
#include "plugins/tomsel/slice_preview.h"

namespace volmira::tomsel {

namespace {

// Colours hold red in the lowest byte, so 0x00FFFF is full red and green.
constexpr ColorRef kYellow = 0x00FFFF;
constexpr ColorRef kGreen = 0x50DC50;
// CaptionNumber reads this as 0, so a crop lamp showing it sets no limit.
constexpr const char* kDash = "－";
constexpr const char* kNoValue = "  ---";

// The static texts, in the order of CDlg::captions.
constexpr uint32_t kCaptionIds[9] = {1027, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036};

// Returns a reference to one of its arguments. Literals become temporaries that die with the
// calling statement, so use or copy the result there.
const std::string& Jp(const std::string& ja, const std::string& en) { return LanguageJa ? ja : en; }

// Template places are given in the plug-ins' dialog units.
platform::DialogControl At(uint32_t id, int x, int y, int w, int h,
                           platform::ControlKind kind = platform::ControlKind::Static) {
  return plugin::UnitItem(id, x, y, w, h, kind);
}

// The last n characters of UTF-8 text.
std::string LastCharacters(const std::string& text, size_t n) {
  // Walks back over bytes and counts only those that begin a character, so the cut never splits
  // one. For n = 1 in the bytes 61 C3 A9, A9 is passed uncounted, C3 counts, and the text from C3
  // on is returned.
  size_t start = text.size();
  for (size_t count = 0; start > 0 && count < n;) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++count;
  }
  return text.substr(start);
}

// The number of a crop lamp's caption, 0 when it holds none.
int CaptionNumber(const std::string& caption) {
  // The number must run to the end of the caption: "12" gives 12, "12x" and an empty caption give
  // 0. The upper bound keeps the cast to int in range.
  char* end = nullptr;
  const long v = std::strtol(caption.c_str(), &end, 10);
  return end != caption.c_str() && *end == '\0' && v > 0 && v < 1000000 ? int(v) : 0;
}

}  // namespace

void SlicePreviewWindow::Redraw() {
  static DibPainter painter;
  // Before the first slice the sizes are 0 and nothing is drawn. The size test keeps the painter
  // from reading past grey if the sizes and the buffer disagree.
  if (width > 0 && height > 0 && grey.size() >= size_t(width) * size_t(height))
    painter.DrawBytePixels(width, height, grey.data(), this);
}

platform::DialogTemplate TomselTemplate() {
  // BindProgramControls attaches members to these same ids, so the two lists must change together.
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {plugin::UnitsAcross(334), plugin::UnitsDown(223)};
  auto& c = t.controls;
  c.push_back(At(CDlg::kTitle, 78, 8, 186, 10));
  c.push_back(At(CDlg::kSubtitle, 14, 20, 310, 8));
  c.push_back(At(CDlg::kFolderLamp, 12, 35, 27, 9));
  c.push_back(At(CDlg::kFolderLabel, 45, 35, 239, 8));
  c.push_back(At(CDlg::kReadLamp, 291, 35, 32, 9));
  c.push_back(At(CDlg::kPreview, 9, 55, 192, 156));
  c.push_back(At(1027, 228, 48, 84, 8));
  c.push_back(At(CDlg::kSlider, 211, 58, 114, 9));
  c.push_back(At(CDlg::kBack10, 231, 73, 17, 8));
  c.push_back(At(CDlg::kBack1, 252, 73, 17, 8));
  c.push_back(At(CDlg::kForward1, 273, 73, 17, 8));
  c.push_back(At(CDlg::kForward10, 294, 73, 17, 8));
  c.push_back(At(CDlg::kFileLabel, 204, 88, 126, 8));
  c.push_back(At(1029, 214, 97, 34, 8));
  c.push_back(At(CDlg::kMatrixLabel, 253, 97, 70, 8));
  c.push_back(At(1030, 214, 106, 34, 8));
  c.push_back(At(CDlg::kPitchLabel, 253, 106, 70, 8));
  c.push_back(At(1031, 214, 115, 34, 8));
  c.push_back(At(CDlg::kSpacingLabel, 261, 115, 62, 8));
  c.push_back(At(1032, 216, 131, 40, 8));
  c.push_back(At(CDlg::kCropStart, 265, 130, 20, 9));
  c.push_back(At(CDlg::kTilde, 288, 130, 8, 8));
  c.push_back(At(CDlg::kCropEnd, 299, 130, 20, 9));
  c.push_back(At(1033, 216, 142, 40, 8));
  c.push_back(At(CDlg::kOutSizeLabel, 257, 143, 67, 8));
  c.push_back(At(1034, 229, 158, 44, 8));
  c.push_back(At(CDlg::kRawDirLamp, 275, 158, 38, 8));
  c.push_back(At(CDlg::kRawDirLabel, 211, 170, 114, 7));
  c.push_back(At(CDlg::kNameEdit, 211, 182, 114, 8, platform::ControlKind::Edit));
  c.push_back(At(CDlg::kOffsetLamp, 213, 196, 8, 6));
  c.push_back(At(1035, 223, 195, 47, 8));
  c.push_back(At(CDlg::kExchangeLamp, 213, 206, 8, 6));
  c.push_back(At(1036, 223, 205, 47, 8));
  c.push_back(At(CDlg::kOutputLamp, 276, 200, 41, 9));
  return t;
}

plugin::PluginFrame TomselFrame() {
  plugin::PluginFrame f;
  f.version = 0.19;
  f.savesDataPath = false;
  f.syncCloseLamp = true;  // × must reach a running scan
  f.cutting = plugin::FieldCutting::SkipEmpty;
  f.captionJ = "CT-DICOM コンバータ";
  f.captionE = "CT-DICOM Converter";
  f.captionC = 2;
  return f;
}

CDlg::CDlg() : PluginDialog(TomselTemplate(), TomselFrame()) {}

void CDlg::BindProgramControls() {
  const std::pair<uint32_t, CSta*> labels[] = {
      {kFolderLabel, &folderLabel},   {kFileLabel, &fileLabel},     {kMatrixLabel, &matrixLabel},
      {kPitchLabel, &pitchLabel},     {kSpacingLabel, &spacingLabel}, {kOutSizeLabel, &outSizeLabel},
      {kRawDirLabel, &rawDirLabel},   {kTitle, &title},             {kSubtitle, &subtitle},
      {kTilde, &tilde}};
  for (const auto& [id, label] : labels) BindControl(id, *label);
  // Index i means the same text here, in kCaptionIds and in the word lists of SetCaptions, so all
  // of them must keep one order.
  for (size_t i = 0; i < 9; ++i) BindControl(kCaptionIds[i], captions[i]);
  const std::pair<uint32_t, CLed*> lamps[] = {
      {kFolderLamp, &folderLamp}, {kReadLamp, &readLamp},     {kBack10, &back10},
      {kBack1, &back1},           {kForward1, &forward1},     {kForward10, &forward10},
      {kCropStart, &cropStart},   {kCropEnd, &cropEnd},       {kRawDirLamp, &rawDirLamp},
      {kOutputLamp, &outputLamp}, {kOffsetLamp, &offsetLamp}, {kExchangeLamp, &exchangeLamp}};
  for (const auto& [id, lamp] : lamps) BindControl(id, *lamp);
  BindControl(kSlider, slider);
  BindControl(kNameEdit, nameEdit);
  BindControl(kPreview, preview);
}

void CDlg::InitProgram() {
  title.Setup(RgbColor(255, 255, 255), "");
  title.fontHeight = 20;
  subtitle.Setup(0xB0B0B0, "");
  // A folder too long for its line shows its end, where it differs from its neighbours.
  folderLabel.fitWidthPercent = rawDirLabel.fitWidthPercent = 44;
  folderLabel.SetupProfileText("config", "DataDir", "", kYellow);
  // With no RawDir saved, output starts in the folder of the viewer's data.
  rawDirLabel.SetupProfileText("config", "RawDir", GetPathFolder(dataPath), kGreen);
  // The full folders are taken from the captions before ShowFolderOnOneLine may shorten them. In
  // the other order a cut text would be used as the folder and saved.
  dataDir = folderLabel.caption;
  rawDir = rawDirLabel.caption;
  plugin::ShowFolderOnOneLine(folderLabel, dataDir);
  plugin::ShowFolderOnOneLine(rawDirLabel, rawDir);
  for (CSta* l : {&fileLabel, &matrixLabel, &pitchLabel, &spacingLabel}) l->Setup(kYellow, kNoValue);
  outSizeLabel.Setup(kGreen, kNoValue);
  // A size of three numbers, or a pitch of two, can be wider than its place.
  for (CSta* l : {&fileLabel, &matrixLabel, &pitchLabel, &spacingLabel, &outSizeLabel})
    plugin::NarrowWhenTooWide(*l);
  for (CSta& c : captions) {
    plugin::SetupCaption(c);
    c.textFormat = platform::kDtLeft;  // the template's static texts
  }
  tilde.fitWidthPercent = 44;
  tilde.textFormat = platform::kDtLeft;
  tilde.Setup(-1, "～");
  folderLamp.Create("", "", 1, "folder", 0x10004);
  readLamp.Create("", "", 0, "Read", 0x90004);  // sent: Stop must reach a running scan
  for (CLed* l : {&back10, &back1, &forward1, &forward10}) l->Create("", "", 1, "", 0x10004);
  back10.SetText("◀◀");
  back1.SetText("◀");
  forward1.SetText("▶");
  forward10.SetText("▶▶");
  // The crop lamps and Output start with state 0, which OnProgramNotify ignores, so they do
  // nothing until a read has brought slices.
  cropStart.Create("", "", 0, kDash, 0x10005);
  cropEnd.Create("", "", 0, kDash, 0x10005);
  rawDirLamp.Create("", "", 1, "folder", 0x10005);
  outputLamp.Create("", "", 0, "Output", 0x10005);
  // Both choices are on when no setting is saved.
  offsetLamp.Create("config", "CTOffset", 1, kCheckMark, 5);
  exchangeLamp.Create("config", "ExchangeYZ", 1, kCheckMark, 5);
  slider.SetupInt("", "", 0, 0, 0, 0, 0);
  nameEdit.Setup("config", "RawName", "", 1);
  nameEdit.SetFont(thirdFont);
  if (IsLightTheme())
    nameEdit.SetColors(0xA00000, 0xFFFFFF);
  else
    nameEdit.SetColors(kGreen, 0x3C3C3C);
  // The preview is black until a slice is shown, not the platform's light default.
  preview.SetBackgroundColor(0);
  preview.Invalidate();
  SetReadLook(false);
}

void CDlg::SetCaptions() {
  title.SetText(Jp("CT DICOM ⇒ RAW データコンバータ", "CT DICOM ⇒ RAW Converter"));
  subtitle.SetText(Jp("スライス単位のDICOMデータをRAWボリュームデータに変換します.",
                      "Conver slice-wise (X-CT) DICOM data to RAW value data."));
  folderLamp.SetText(Jp("フォルダ", "folder"));
  SetReadLook(Reading());
  outputLamp.SetText(Jp("RAW出力", "Output"));
  rawDirLamp.SetText(Jp("フォルダ変更", "folder"));
  static const char* const kJa[9] = {"スライス番号", "画素数", "ドットピッチ", "スライス間隔",
                                     "切り出し範囲", "RAWサイズ", "出力ファイル",
                                     "CT値オフセット", "Y軸Z軸交換"};
  static const char* const kEn[9] = {"slice number", "data size",  "dot pitch",
                                     "z-spacing",    "data range", "output size",
                                     "RAW file",     "Add CT offset", "Exchange YZ"};
  for (size_t i = 0; i < 9; ++i) captions[i].SetText(LanguageJa ? kJa[i] : kEn[i]);
}

void CDlg::SaveProgramSettings() {
  // Saves the members rather than the labels' captions, which may hold only the end of a folder.
  SaveProfileText("config", "DataDir", dataDir);
  SaveProfileText("config", "RawDir", rawDir);
  SaveProfileText("config", "RawName", nameEdit.GetWindowText());
  offsetLamp.SaveProfile();
  exchangeLamp.SaveProfile();
}

void CDlg::OnProgramTick() {
  // Only the first tick checks the saved folder. After that, choosing a series folder lights Read
  // in OnProgramNotify.
  if (plugin::TimerTicks != 1) return;
  readLamp.state = FolderExists(dataDir);
  readLamp.Draw();
}

// The lamp's caption is itself the state, with no separate flag, so these words must stay equal to
// the busy ones in SetReadLook.
bool CDlg::Reading() const { return readLamp.caption == (LanguageJa ? "中断" : "Stop"); }

void CDlg::SetReadLook(bool busy) {
  if (busy) {
    readLamp.offColor = 0x5A5A6E;
    readLamp.onColor = 0xBEBEFF;
    readLamp.frameColor = 0x7878B4;
    readLamp.SetText(Jp("中断", "Stop"));
  } else {
    readLamp.offColor = 0x5A6464;
    readLamp.onColor = 0xB4FFFF;
    readLamp.frameColor = 0x00A0A0;
    readLamp.SetText(Jp("読み込み", "Read"));
  }
}

platform::LResult CDlg::OnWidgetNotify(platform::WParam wParam, platform::LParam code) {
  // × during a scan stops the scan; the program stays open.
  if (reinterpret_cast<platform::Window*>(wParam) == &closeLamp && code == kNotifyRelease &&
      closeLamp.state && Reading()) {
    // The scan polls this flag through its stop function. Returning here keeps the release from
    // the base class, so the window survives; once the scan is over, the next press goes through
    // and closes it.
    plugin::StopFlag = 1;
    return 0;
  }
  return PluginDialog::OnWidgetNotify(wParam, code);
}

// The slider is served on any code, the name field on text changes only, and the lamps only on
// release.
void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (control == &slider) {
    UpdateBrowseButtons();
    ShowSlice();
    return;
  }
  if (control == &nameEdit) {
    if (code == kNotifyTextChange) UpdateOutputLamp();
    return;
  }
  if (code != kNotifyRelease) return;
  // These two lamps are handled before the state test below, because one that is off must still
  // answer a press.
  if (control == &offsetLamp || control == &exchangeLamp) {
    CLed* lamp = static_cast<CLed*>(control);
    lamp->state = !lamp->state;
    lamp->Draw();
    // The offset changes the preview's greys: a sample of 0 shows as 128 with it and as 0 without.
    // The exchange changes only the order of the size's numbers.
    if (control == &offsetLamp)
      ShowSlice();
    else
      UpdateOutputSize();
    return;
  }
  CLed* lamp = dynamic_cast<CLed*>(control);
  // The cast gives null for a control that is not a lamp, and a lamp with state 0 counts as
  // disabled.
  if (!lamp || !lamp->state) return;
  if (control == &readLamp) {
    // The scan pumps messages, so a second press arrives here while the first is still inside
    // ScanDicomSeries. It only raises the flag, and the first call then returns. SetReadLook(true)
    // must therefore come before the scan, or the press would start another one.
    if (Reading()) {
      plugin::StopFlag = 1;
      return;
    }
    SetReadLook(true);
    ScanDicomSeries();
    SetReadLook(false);
  } else if (control == &folderLamp || control == &rawDirLamp) {
    const bool data = control == &folderLamp;
    std::string& folder = data ? dataDir : rawDir;
    // The chooser works on a copy, so cancelling leaves the folder in use unchanged.
    std::string chosen = folder;
    if (!BrowseForFolder(chosen, data ? 0 : 1, "desktop", Jp("フォルダを選択してください．", "Select a folder."),
                         Jp("フォルダ選択", "Select Folder")))
      return;
    folder = chosen;
    plugin::ShowFolderOnOneLine(data ? folderLabel : rawDirLabel, folder);
    if (data) {
      readLamp.state = 1;
      readLamp.Draw();
    }
  } else if (control == &back10) {
    Step(-10);
  } else if (control == &back1) {
    Step(-1);
  } else if (control == &forward1) {
    Step(1);
  } else if (control == &forward10) {
    Step(10);
  } else if (control == &cropStart) {
    // The slider's 0-based position becomes a 1-based number, taken only when it lies below the
    // end: with the end at 100, position 9 sets "10", while position 99 changes nothing. The end
    // lamp mirrors this, so presses cannot make the range empty or reversed.
    const int s = position() + 1;
    if (s < CaptionNumber(cropEnd.caption)) cropStart.SetText(FormatText("%d", s));
    UpdateOutputSize();
  } else if (control == &cropEnd) {
    const int e = position() + 1;
    if (CaptionNumber(cropStart.caption) < e) cropEnd.SetText(FormatText("%d", e));
    UpdateOutputSize();
  } else if (control == &outputLamp) {
    // Writing pumps messages through its progress function, so Output is disabled first; otherwise
    // a second press would start a write inside this one. WriteDicomRaw has several early returns,
    // so the lamp is lit again here.
    outputLamp.state = 0;
    outputLamp.Draw();
    WriteDicomRaw();
    outputLamp.state = 1;
    outputLamp.Draw();
  }
}

void CDlg::Step(int delta) {
  const int count = int(series.size());
  // Clamps to the series: with 101 slices, a step of 10 from position 95 stops at 100. An empty
  // series gives 0.
  slider.intValue = std::max(0, std::min(std::max(count - 1, 0), position() + delta));
  slider.Refresh();
  UpdateBrowseButtons();
  ShowSlice();
}

void CDlg::UpdateBrowseButtons() {
  const int count = int(series.size()), p = position();
  // The ten-slice lamps follow the same test as the single ones, since Step shortens a jump that
  // would pass the end.
  const int back = count > 0 && p > 0, forward = count > 0 && p < count - 1;
  for (auto [lamp, on] : {std::pair{&back10, back}, {&back1, back}, {&forward1, forward}, {&forward10, forward}}) {
    if (lamp->state == on) continue;
    lamp->state = on;
    lamp->Draw();
  }
}

void CDlg::ShowSliceLabels(const DicomSlice& s, double step) {
  // Skips SetText for an unchanged text, as most labels stay the same from slice to slice of a
  // series during a scan.
  auto setIfChanged = [](CSta& label, const std::string& text) {
    if (label.caption != text) label.SetText(text);
  };
  setIfChanged(fileLabel, LastCharacters(s.name, 20));
  setIfChanged(matrixLabel, FormatText("%d × %d", s.columns, s.rows));
  setIfChanged(pitchLabel, FormatText("%.3f × %.3f", s.pixelSpacing[0], s.pixelSpacing[1]));
  if (step >= 0) {
    if (step <= 10) setIfChanged(spacingLabel, FormatText("%.3f mm", step));  // a jump keeps the last
  } else {
    // With no measured distance, the slice's own spacing is shown; 0 or more than 10 mm counts as
    // no value.
    const double d = s.spacingBetweenSlices;
    setIfChanged(spacingLabel, d != 0 && d <= 10 ? FormatText("%.3f mm", d) : std::string(" ---"));
  }
}

void CDlg::ShowSlice() {
  const int p = position();
  // Also covers the empty series, including the time of a scan, when series has been cleared but
  // the slider still moves.
  if (p < 0 || p >= int(series.size())) return;
  const DicomSlice& s = series[size_t(p)];
  // MakePreview refuses before touching the buffer, so the former picture and labels stay
  // together.
  if (!MakePreview(s, offsetLamp.state != 0, preview.grey)) return;
  preview.width = s.columns;
  preview.height = s.rows;
  preview.Redraw();
  ShowSliceLabels(s, -1);
}

void CDlg::UpdateOutputSize() {
  // Cleared first, so an invalid range leaves no size from an earlier one.
  outputSize = {};
  const int count = int(series.size());
  const int s = CaptionNumber(cropStart.caption), e = CaptionNumber(cropEnd.caption);
  if (count == 0 || s < 1 || s > e || e > count) return;
  // Takes 0-based slices, both ends included: captions 10 and 100 pass 9 and 99.
  outputSize = ComputeOutputSize(series, s - 1, e - 1);
  const OutputSize& o = outputSize;
  // Only the text is reordered, with the slices moving to the second place: 96 × 96 × 251 becomes
  // 96 × 251 × 96. outputSize keeps its own order.
  if (exchangeLamp.state)
    outSizeLabel.SetText(FormatText("%d × %d × %d", o.columns, o.slices, o.rows));
  else
    outSizeLabel.SetText(FormatText("%d × %d × %d", o.columns, o.rows, o.slices));
}

void CDlg::UpdateOutputLamp() {
  // Output needs slices, a name and an existing folder.
  const int on = !series.empty() && !nameEdit.GetWindowText().empty() && FolderExists(rawDir);
  if (outputLamp.state == on) return;
  outputLamp.state = on;
  outputLamp.Draw();
}

void CDlg::ReportFailures(const std::vector<std::string>& failures) {
  if (failures.empty()) return;
  std::string text = Jp("次のスライスは読み込めませんでした.\n", "These slices could not be read:\n");
  // Keeps the message box short: 13 failures list ten and then "and 3 more".
  const size_t shown = std::min<size_t>(failures.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += failures[i] + "\n";
  if (failures.size() > shown)
    text += FormatText(LanguageJa ? "ほか %zu 枚\n" : "and %zu more\n", failures.size() - shown);
  ShowMessage(text);
}

void CDlg::ScanDicomSeries() {
  // A stop left over from before would end this scan at once.
  plugin::StopFlag = 0;
  // Presses are delivered during the scan, so the crop lamps are disabled and emptied before
  // series is cleared; they would otherwise refer to slices that are gone.
  cropStart.state = cropEnd.state = 0;
  cropStart.SetText(kDash);
  cropEnd.SetText(kDash);
  outputLamp.state = 0;  // nothing to write until the new series is there
  outputLamp.Draw();
  series.clear();

  SeriesScan scan;
  scan.folder = dataDir;
  scan.toolPath = FindDecompressTool(plugin::ProgramFolder);
  scan.workFolder = plugin::ConfigFolder;
  scan.toolTimeoutMs = toolTimeoutMs;
  scan.parallel = plugin::PhysicalCoreCount;
  scan.stop = [] { return plugin::StopFlag != 0; };
  // This range counts the listed files. It is set again after the scan from the slices actually
  // read, which may be fewer.
  scan.listed = [this](int count) {
    slider.SetRange(0, std::max(count - 1, 0));
    slider.intValue = 0;
    slider.Refresh();
  };
  double previousLocation = 0;
  // Holds previousLocation by reference, so scan must not be used once this method has returned.
  scan.shown = [&](const DicomSlice& s, int index) {
    slider.intValue = index;
    slider.Refresh();
    // The scan occupies this thread, so Stop and × take effect only through this pump and the one
    // in waiting.
    PumpMessages();
    if (MakePreview(s, offsetLamp.state != 0, preview.grey)) {
      preview.width = s.columns;
      preview.height = s.rows;
      preview.Redraw();
    }
    // The distance to the slice before (0 for the first) while reading.
    ShowSliceLabels(s, index == 0 ? 0 : std::abs(s.sliceLocation - previousLocation));
    // Stored after the labels, so the next slice is measured from this one: locations 1.25 and 2.5
    // give 1.250 mm. The absolute value above serves series that run downwards too.
    previousLocation = s.sliceLocation;
  };
  scan.waiting = [] { PumpMessages(); };
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  SeriesResult result = tomsel::ScanDicomSeries(scan);
  // Leaves before the result is taken over, so series stays empty and the crop and output lamps
  // stay disabled.
  if (result.toolMissing) {
    ShowMessage(MissingToolMessage());
    return;
  }
  series = std::move(result.slices);
  const int count = int(series.size());
  if (count > 0) {
    slider.SetRange(0, count - 1);
    // A stopped scan stays at the last slice read; a complete one goes to the middle, position 50
    // of 101 slices.
    slider.intValue = result.stopped ? count - 1 : count / 2;
    slider.Refresh();
    cropStart.state = cropEnd.state = 1;
    cropStart.SetText("1");
    cropEnd.SetText(FormatText("%d", count));
    // The output folder is not tested here; WriteDicomRaw does that when pressed.
    outputLamp.state = !nameEdit.GetWindowText().empty();
    outputLamp.Draw();
    UpdateOutputSize();
  }
  plugin::StopFlag = 0;
  UpdateBrowseButtons();
  ShowSlice();
  // Reported last, when the lamps, slider and preview already show the new series.
  ReportFailures(result.failures);
}

void CDlg::WriteDicomRaw() {
  // A copy, because messages pumped while writing could let the user pick another folder; the
  // checks, the job and the viewer's update must all mean the same one.
  const std::string folder = rawDir;
  if (!FolderExists(folder)) {
    ShowMessageF("出力先フォルダをセットしてください.");
    return;
  }
  RawExport job;
  job.start = CaptionNumber(cropStart.caption) - 1;
  job.end = CaptionNumber(cropEnd.caption) - 1;
  // A dash in a crop lamp gives -1 here and ends the call without a message.
  if (job.start < 0 || job.end < job.start || job.end >= int(series.size())) return;
  // Compares only the slices inside the crop with its first one, so a slice of another size can be
  // cropped away.
  for (int k = job.start + 1; k <= job.end; ++k) {
    if (series[size_t(k)].columns != series[size_t(job.start)].columns ||
        series[size_t(k)].rows != series[size_t(job.start)].rows) {
      ShowMessageF("異なるサイズのスライスデータが含まれています");
      return;
    }
  }
  job.folder = folder;
  job.name = nameEdit.GetWindowText();
  // Checked before the name is joined to the folder, since a name such as "../ct" would lead out
  // of it.
  if (!IsPlainFileName(job.name)) {
    ShowMessage(Jp("出力ファイル名にフォルダを含めることはできません.",
                   "The output name must be a plain file name."));
    return;
  }
  if (FileExists(JoinPath(folder, job.name + ".raw")) &&
      platform::MessageBox(this, "同じ名前のRAWファイルがあります.\n上書きしますか？", ApplicationTitle(),
                           platform::kMbOkCancel) != platform::kIdOk)
    return;
  // The job holds its own values, so flipping these lamps during the write does not alter it.
  job.ctOffset = offsetLamp.state != 0;
  job.exchangeYZ = exchangeLamp.state != 0;
  // The Output lamp doubles as the progress display; its usual caption returns after the write,
  // whatever the result.
  job.progress = [this](const std::string& text) {
    PumpMessages();
    if (outputLamp.caption != text) outputLamp.SetText(text);
  };
  const RawWriteResult r = tomsel::WriteDicomRaw(series, job);
  outputLamp.SetText(Jp("RAW出力", "Output"));
  if (r == RawWriteResult::WriteFailed) {
    ShowMessage(Jp("RAWファイルを書き込めませんでした.\n", "The raw file could not be written.\n") +
                JoinPath(folder, job.name + ".raw"));
    return;
  }
  if (r != RawWriteResult::Written) return;
  // The viewer is told only when the new file lies in the folder of its own data.
  if (GetPathFolder(dataPath) == folder) SendViewerCommand("update filer");
}

}  // namespace volmira::tomsel
