/*
 * Drives the saturation analysis from a dialog: it loads a data set, extracts vessel voxels, thins
 * them to points and maps the saturation around those points. Each step feeds the next through
 * shared arrays, from voxel flags and saturation bytes to points, then to count and sum maps and
 * the painted picture. A work button's lamp doubles as its permission: a step lights the next
 * button once its results exist, and a dark one is ignored. A running flag keeps steps from being
 * entered again while they pump messages. Results reach the viewer as files and commands.
 */
#include "plugins/sorvel/sorvel_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "controls/file_io.h"
#include "controls/jpeg_file.h"
#include "controls/message_helpers.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/window_capture.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_helpers.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "plugins/sorvel/sfactor_map.h"
#include "plugins/sorvel/sorvel_outputs.h"
#include "plugins/vessel/density_colors.h"
#include "viewer/data/raw_volume_file.h"
#include "viewer/data/side_files.h"

namespace volmira::sorvel {
namespace {

constexpr double kVersion = 0.33;
using plugin::UnitItem;

// Captions by their item: Japanese, English.
struct Caption {
  uint32_t id;
  const char* ja;
  const char* en;
};
// An entry's place is also its index into captions[17]. Binding, text setting and the class all
// use that size, so a new entry changes each of them.
constexpr Caption kCaptions[17] = {
    {1004, "フォルダ", "Folder"},
    {1007, "データ名", "Data"},
    {1009, "サイズ", "Size"},
    {1017, "λ₁ λ₂ 光量比", "λ₁ λ₂ Energy ratio"},
    {1027, "酸素飽和度カラーMIP", "O₂ Saturation Colored MIP"},
    {1046, "トレース #1", "Trace line #1"},
    {1019, "赤色表示域", "The range of Red zone"},
    {1040, "対象血管領域抽出", "Vessel extraction"},
    {1021, "対白画素値比", "Ratio to white level"},
    {1022, "白画素値", "White level"},
    {1028, "抽出画素最小値", "Low-cut value"},
    {1041, "血管領域細線化", "Thinnig vessel region"},
    {1031, "孤立点除去 - サイズ", "Delete debris  ─  size"},
    {1042, "酸素飽和度マップ", "O₂ Saturation Map"},
    {1037, "加算平均半径", "Averaging radius"},
    {1044, "色相変化範囲", "Color gradation range"},
    {1050, "マップデータ", "Map data"},
};
// Index k is shared by these ids, the schemes below, show[k] and kShowCommands[k], so all of them
// must keep one order.
constexpr uint32_t kShowIds[4] = {1012, 1014, 1016, 1018};
constexpr int kShowSchemes[4] = {4, 2, 3, 7};

// Dialog units: five groups under the title row, each in its frame, each of the first four
// with its "Show" lamp at its right edge.
constexpr platform::Rect kGroupFrames[5] = {
    {9, 21, 309, 72}, {9, 76, 309, 116}, {9, 121, 309, 160}, {9, 165, 309, 198}, {9, 203, 309, 425}};

// The items are placed in dialog units as left, top, width and height. An id here has to match the
// one in BindProgramControls, which ties the control to its member.
platform::DialogTemplate SorvelTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {plugin::UnitsAcross(317), plugin::UnitsDown(431)};
  const platform::DialogControl items[] = {
      UnitItem(1003, 60, 9, 200, 11),
      // the data set
      UnitItem(1011, 48, 24, 214, 8), UnitItem(1004, 14, 32, 32, 8), UnitItem(1005, 48, 32, 214, 8),
      UnitItem(1007, 14, 42, 32, 8), UnitItem(1008, 48, 42, 214, 8), UnitItem(1009, 14, 52, 32, 8),
      UnitItem(1010, 48, 52, 214, 8), UnitItem(1017, 14, 62, 82, 8), UnitItem(1026, 98, 62, 80, 8),
      UnitItem(1012, 266, 59, 38, 10),
      // the saturation-coloured projection
      UnitItem(1027, 14, 79, 150, 8), UnitItem(1014, 266, 78, 38, 10), UnitItem(1046, 14, 90, 82, 8),
      UnitItem(1049, 98, 90, 120, 8), UnitItem(1019, 14, 102, 82, 8), UnitItem(1015, 98, 101, 206, 9),
      // extraction
      UnitItem(1040, 14, 124, 116, 8), UnitItem(1022, 134, 124, 60, 8), UnitItem(1023, 196, 124, 50, 8),
      UnitItem(1016, 266, 123, 38, 10), UnitItem(1021, 14, 135, 82, 8), UnitItem(1020, 98, 135, 160, 9),
      UnitItem(1028, 14, 146, 82, 8), UnitItem(1051, 98, 145, 44, 10, platform::ControlKind::Edit),
      UnitItem(1024, 148, 147, 110, 7), UnitItem(1025, 266, 145, 38, 10),
      // thinning
      UnitItem(1041, 14, 168, 116, 8), UnitItem(1018, 266, 167, 38, 10), UnitItem(1030, 14, 179, 11, 9),
      UnitItem(1031, 28, 179, 100, 8), UnitItem(1033, 130, 178, 30, 10), UnitItem(1013, 14, 189, 240, 7),
      UnitItem(1029, 266, 183, 38, 10),
      // the map: the square picture, the colour bar to its right, the map data buttons above
      // the bar and the statistics under it
      UnitItem(1042, 14, 206, 116, 8), UnitItem(1037, 14, 218, 82, 8), UnitItem(1036, 98, 217, 206, 9),
      UnitItem(1044, 14, 229, 82, 8), UnitItem(1038, 98, 228, 206, 9), UnitItem(1035, 14, 241, 200, 175),
      UnitItem(1050, 218, 241, 86, 8), UnitItem(1056, 218, 251, 41, 10), UnitItem(1057, 263, 251, 41, 10),
      UnitItem(1039, 218, 265, 60, 104), UnitItem(1045, 218, 372, 86, 8), UnitItem(1032, 218, 381, 86, 8),
      UnitItem(1047, 218, 390, 86, 8), UnitItem(1048, 218, 404, 41, 10), UnitItem(1052, 263, 404, 41, 10),
  };
  t.controls.assign(std::begin(items), std::end(items));
  return t;
}

plugin::PluginFrame SorvelFrame() {
  plugin::PluginFrame f;
  f.version = kVersion;
  f.captionJ = "酸素飽和度解析";
  f.captionE = "S-factor Analyzer";
  f.captionC = 2;
  f.titleFontHeight = 18;  // as App's: its colour bar's numbers are drawn in it
  f.closeLampRight = plugin::CloseLampRight::LeaveLink;
  f.shiftCtrlCommands = true;
  f.savesLanguage = true;
  f.firstTickFront = plugin::FirstTickFront::Never;  // the load brings it to the front
  // The frames are kept as corners but UnitRect takes a width and a height, so {9, 21, 309, 72}
  // becomes 300 by 51 units at (9, 21).
  for (const platform::Rect& g : kGroupFrames)
    f.groupFrames.push_back(plugin::UnitRect(g.left, g.top, g.right - g.left, g.bottom - g.top));
  return f;
}

// The language is read at each call, so text already shown stays as it was until it is set again.
std::string Pick(const char* ja, const char* en) { return LanguageJa ? ja : en; }

// An output that could not be written is said, with its cause.
void SayNotWritten(const std::string& path, int error) {
  ShowMessage(WriteFailureMessage(Pick("書き込めません.", "The file cannot be written."), path, error));
}

}  // namespace

CDlg::CDlg() : plugin::PluginDialog(SorvelTemplate(), SorvelFrame()) { points.reserve(1024); }

void CDlg::BindProgramControls() {
  for (int i = 0; i < 17; ++i) BindControl(kCaptions[i].id, captions[i]);
  BindControl(1003, heading);
  BindControl(1011, folderUpper);
  BindControl(1005, folderLower);
  BindControl(1008, dataName);
  BindControl(1010, sizeLine);
  BindControl(1026, energyLine);
  BindControl(1049, traceLine);
  BindControl(1023, whiteLine);
  BindControl(1013, progressLine);
  BindControl(1045, countLine);
  BindControl(1032, meanLine);
  BindControl(1047, sigmaLine);
  BindControl(1015, redZone);
  BindControl(1038, colorRange);
  BindControl(1020, threshold);
  BindControl(1024, progressBar);
  BindControl(1036, radius);
  BindControl(1051, lowCut);
  BindControl(1033, debrisSize);
  for (int k = 0; k < 4; ++k) BindControl(kShowIds[k], show[k]);
  BindControl(1030, debrisSwitch);
  BindControl(1025, extractButton);
  BindControl(1029, thinningButton);
  BindControl(1056, loadButton);
  BindControl(1057, saveButton);
  BindControl(1048, captureButton);
  BindControl(1052, csvButton);
  BindControl(1035, mapPicture);
  BindControl(1039, colorBar);
}

// Controls with a key under config are the ones SaveProgramSettings writes back, so a new stored
// setting needs a line in both. The work buttons start dark and stay so until a load or a step
// lights them.
void CDlg::InitProgram() {
  for (auto& c : captions) plugin::SetupCaption(c);
  heading.fontHeight = 24;
  heading.Setup(-1, "");
  for (CSta* s : {&folderUpper, &folderLower, &sizeLine}) s->Setup(0x78C8C8, "");
  for (CSta* s : {&dataName, &energyLine, &whiteLine}) s->Setup(0x00FFFF, "");
  for (CSta* s : {&folderUpper, &folderLower, &dataName}) plugin::NarrowWhenTooWide(*s);
  traceLine.Setup(0x78C8C8, "---");
  progressLine.Setup(0x0080FF, "");
  countLine.Setup(0x00FFFF, "---");
  meanLine.Setup(0x00FFFF, "---");
  sigmaLine.Setup(0x00FFFF, "---");
  redZone.SetupDouble("config", "TargetRange", 80, 100, 50, 100, 0);
  threshold.SetupDouble("config", "Threshold", 50, 0, 100, 0x1000003);
  progressBar.SetupInt("", "", 0, 0, 100, kBarNoText | 4, 0);
  progressBar.ApplyTheme(RgbColor(255, 255, 128));  // light yellow on either theme
  lowCut.Setup("config", "EdtThres0", "", 1);
  debrisSwitch.Create("config", "DelIsolatedArea", 1, kCheckMark, 4);
  debrisSize.Create("config", "DelIsolatedSize", 5, 0, 15, 0);
  radius.SetupLog("config", "SatRadius", 50, 10, 150, 4);
  colorRange.SetupInt("config", "SatColor", 50, 100, 0, 150);
  for (int k = 0; k < 4; ++k) show[k].Create("", "", 0, "Show", unsigned(kShowSchemes[k]));
  extractButton.Create("", "", 0, "Extract", kLedPill | 3);
  thinningButton.Create("", "", 0, "Thinning", kLedPill | 7);
  loadButton.Create("", "", 0, "Load", kLedPill | 3);
  saveButton.Create("", "", 0, "Save", kLedPill | 3);
  captureButton.Create("", "", 0, "Capture", kLedPill | 4);
  csvButton.Create("", "", 0, "CSV out", kLedPill | 4);
  // The callbacks capture this; both pictures are members, so they do not outlive the dialog.
  mapPicture.paint = [this] { PaintMap(); };
  colorBar.paint = [this] { DrawColourBar(); };
}

void CDlg::SetCaptions() {
  for (int i = 0; i < 17; ++i) captions[i].SetText(Pick(kCaptions[i].ja, kCaptions[i].en));
  heading.SetText(Pick("酸素飽和度解析ツール", "S-FACTOR ANALYZER"));
  for (CLed& l : show) l.SetText(Pick("表示", "Show"));
  extractButton.SetText(Pick("領域抽出", "Extract"));
  thinningButton.SetText(Pick("血管細線化", "Thinning"));
  loadButton.SetText(Pick("読込", "Load"));
  saveButton.SetText(Pick("保存", "Save"));
  captureButton.SetText(Pick("キャプチャ", "Capture"));
  csvButton.SetText(Pick("CSV出力", "CSV out"));
  // Only the words for an unknown ratio depend on the language; a known one is a number and stays.
  // An empty data name means nothing is loaded yet, and the line is left blank.
  if (!header_.energyKnown && !dataName.caption.empty()) energyLine.SetText(Pick("光量不明", "no data"));
}

// The state set here is also what the work buttons' handlers test, so this allows or blocks the
// work as well as changing the look.
void CDlg::Light(CLed& lamp, bool on) {
  lamp.state = on ? 1 : 0;
  lamp.Draw();
}

void CDlg::SaveProgramSettings() {
  redZone.SaveProfile();
  lowCut.SaveProfile();
  threshold.SaveProfile();
  debrisSwitch.SaveProfile();
  debrisSize.SaveProfile();
  radius.SaveProfile();
  colorRange.SaveProfile();
}

// Dark lamps alone block these steps and outputs; the arrays are left untouched.
void CDlg::DarkenWork() {
  for (CLed* l : {&extractButton, &thinningButton, &loadButton, &saveButton, &captureButton, &csvButton})
    Light(*l, false);
}

// The lamps go dark before the message appears, so no button can start work on the refused path
// while it is up.
void CDlg::RefuseData(const std::string& text) {
  DarkenWork();
  ShowMessage(text);
}

// The checks here return before partner_ or header_ changes, so a refused path leaves the previous
// data set on show. An empty path skips the first check and goes on to the partner test.
void CDlg::LoadData() {
  if (!dataPath.empty() && !FileExists(dataPath)) {
    // Said as such, not as a data set without partner.
    return RefuseData(plugin::MissingDataText() + "\n" + dataPath);
  }
  const PartnerInfo partner = DerivePartner(dataPath);
  if (partner.path.empty())
    return RefuseData(Pick("このデータには副波長情報がありません。", "No subwavelength information in this data."));
  if (const std::string why = plugin::NotDataSetText(dataPath, plugin::VolumeExtensions::Any); !why.empty())
    return RefuseData(why + "\n" + dataPath);
  BringDialogToFront(*this);
  // LoadDataSet reads the partner's path and extinction values from this member, so it must be set
  // first.
  partner_ = partner;
  if (!LoadDataSet()) return;
  ReadViewSettings();
  DrawColourBar();
  ShowLamp(0);
}

// Reads into a local header and replaces header_ only when the partner's size does not conflict
// and the file holds the volume. A false return therefore leaves the old header and arrays
// matching each other, which the size checks of the map methods rely on. After that point the
// arrays are sized anew and zeroed together.
bool CDlg::LoadDataSet() {
  SorvelHeader header;
  std::string error;
  if (!ReadSorvelHeaders(dataPath, partner_.path, header, error)) {
    RefuseData(Pick("副波長データのサイズが一致しません。", error.c_str()) + "\n" + partner_.path);
    return false;
  }
  // The maps below are sized by the header only once the data file is known to hold it.
  if (header.voxels() != 0 &&
      !RawVolumeFile::HoldsVolume(dataPath, header.width, header.height, header.depth, plugin::Reporter())) {
    DarkenWork();
    return false;
  }
  header_ = header;
  const std::string folder = GetPathFolder(dataPath);
  plugin::ShowFolderOnTwoLines(folderUpper, folderLower, folder);
  dataName.SetText(GetPathFileName(dataPath, true));
  for (CSta* s : {&countLine, &meanLine, &sigmaLine}) s->SetText("");
  sizeLine.SetText(FormatText("%d  %d  %d   ( %.3fmm )", int(header_.width), int(header_.height),
                              int(header_.depth), header_.voxelSize));
  energyLine.SetText(header_.energyKnown ? FormatText("×%.2f", header_.energyRatio)
                                         : Pick("光量不明", "no data"));
  Light(saveButton, false);
  // Points saved earlier for this data set can be mapped without extracting or thinning first, if
  // their file is there.
  Light(loadButton, FileExists(link.DataFilePath("thpos")));

  const uint64_t slice = uint64_t(header_.width) * header_.height;
  // Flags and saturation take one byte per voxel, the maps one entry per slice pixel: 512 × 512 ×
  // 200 voxels need 52,428,800 bytes for each of the first two and 262,144 entries for each map.
  voxelFlags.assign(header_.voxels(), 0);
  saturationBytes.assign(header_.voxels(), 0);
  countMap.assign(slice, 0);
  sumMap.assign(slice, 0);
  mapImage.assign(slice, 0);
  // The previous data set's points belong to another volume.
  points.clear();
  mapStats = {};
  PaintMap();

  const int level = FindWhiteLevel(dataPath, header_, plugin::Reporter());
  // Negative results are failure codes, not levels, and must not reach the low cut.
  if (level >= 0) {
    whiteLevel_ = level;
    whiteLine.SetText(FormatText("%d", whiteLevel_));
    ShowLowCutFromRatio();
  }
  progressLine.SetText("");

  const TraceStatistic trace =
      ComputeTraceStatistic(ReadFirstTraceValues(link.DataFilePath("trace")), partner_.extinction);
  traceLine.SetText(trace.present ? FormatText("Sf=%.1f  σ=%.1f", trace.mean, trace.sigma) : "---");
  Light(extractButton, true);
  // Thinning works on the flags cleared above, so it stays dark until an extraction has filled
  // them.
  Light(thinningButton, false);
  return true;
}

// Takes over the viewer's scale and keeps both handles inside it: handles at 80 and 100 on a scale
// from 60 to 90 end at 80 and 90. Without a stored scale the bar stays as it was.
void CDlg::ReadViewSettings() {
  double lo = 0, hi = 0;
  if (!ReadBarColorScale(link.DataFilePath("ini"), lo, hi)) return;
  // Equal ends would leave the bar without a range, so 0 to 1 is used instead.
  if (lo == hi) lo = 0, hi = 1;
  redZone.SetRange(lo, hi);
  redZone.SetValues(std::max(lo, redZone.value[0]), std::min(hi, redZone.value[1]));
}

// The low cut is the threshold's percentage of the white level, rounded to a whole number: 50 % of
// 40000 gives 20000. The caret then goes behind the last digit.
void CDlg::ShowLowCutFromRatio() {
  lowCut.SetWindowText(FormatText("%.0f", whiteLevel_ * threshold.value / 100));
  const int end = int(lowCut.GetWindowText().size());
  lowCut.SetSel(end, end);
}

// Lights one Show lamp, darkens the others and tells the viewer to follow. k must be 0 to 3, as it
// also indexes kShowCommands.
void CDlg::ShowLamp(int k) {
  for (int i = 0; i < 4; ++i) Light(show[i], i == k);
  SendViewerCommand(kShowCommands[k]);
}

// The settings are copied into an input of their own, so moving a control while the step pumps
// does not change the run in progress. Success opens thinning; after a failure the extract button
// is simply lit again for another try.
void CDlg::RunExtract() {
  // Messages pumped during the work can bring another click here. The flag turns it away, and it
  // bars the other steps too.
  if (running_ || !extractButton.state) return;
  running_ = true;
  // While a step runs, the shell's timer leaves the viewer's commands on the clipboard: a
  // hand-over taken now would replace the arrays the step works on.
  plugin::BusyScope busy;
  Light(extractButton, false);
  ExtractionInput in;
  in.dataPath = dataPath;
  in.partner = partner_;
  in.header = header_;
  in.lowCut = ParseLowCut(lowCut.GetWindowText());
  in.zone = RedZone{redZone.rangeLow, redZone.rangeHigh, redZone.value[0], redZone.value[1]};
  const bool done = RunExtraction(in, voxelFlags, saturationBytes, plugin::Reporter(), [this](int p) {
    progressBar.SetDouble(p);
  });
  progressBar.SetDouble(0);
  if (done) {
    platform::Sleep(100);
    SendViewerCommand(kExtractionCommand);
    // The lamps are set directly because ShowLamp would send a Show command on top of the
    // extraction command.
    for (int i = 0; i < 4; ++i) Light(show[i], i == 2);
    Light(thinningButton, true);
  }
  Light(extractButton, true);
  running_ = false;
}

// Needs the flags and saturation bytes of a finished extraction, which is what the lit button
// stands for. The button is lit again whatever the outcome, and the map follows only when the step
// succeeds.
void CDlg::RunThinning() {
  if (running_ || !thinningButton.state) return;
  running_ = true;
  plugin::BusyScope busy;
  Light(thinningButton, false);
  progressLine.SetText(Pick("データ準備中", "Preparing"));
  SkeletonInput in;
  in.dataPath = dataPath;
  in.width = int(header_.width), in.height = int(header_.height), in.depth = int(header_.depth);
  in.deleteDebris = debrisSwitch.state != 0;
  in.debrisSize = debrisSize.index;
  const bool done = RunSkeletonStep(in, voxelFlags, saturationBytes, points, plugin::Reporter(),
                                    [this](const std::string& text) {
                                      progressLine.SetText(text);
                                      // Pumping lets the new text be painted while the step holds
                                      // the interface thread.
                                      PumpMessages();
                                    });
  if (done) {
    SendViewerCommand(kThinningCommand);
    for (int i = 0; i < 4; ++i) Light(show[i], i == 3);
    Light(saveButton, true);
  }
  progressLine.SetText("");
  Light(thinningButton, true);
  running_ = false;
  // running_ must be false by now: ComputeMap returns at once while it is set, and the new points
  // would not be mapped.
  if (done) ComputeMap();
}

// Fills the count and sum maps from the points and the averaging radius, then shows the statistics
// and redraws. It has to run again whenever the points or the radius change. The size check also
// ends it before a data set is loaded, when the maps are empty.
void CDlg::ComputeMap() {
  const int w = int(header_.width), h = int(header_.height);
  if (running_ || countMap.size() != size_t(w) * h || countMap.empty()) return;
  running_ = true;
  plugin::BusyScope busy;
  const int r = int(radius.value);
  const SfactorStats stats = ComputeSfactorMap(points, w, h, r, plugin::PhysicalCoreCount, countMap.data(),
                                               sumMap.data(), [] { PumpMessages(); });
  countLine.SetText(FormatText("Ｎ = %d", stats.points));
  if (stats.points > 0) {
    meanLine.SetText(FormatText("Sf = %.1f", stats.mean()));
    sigmaLine.SetText(FormatText("σ = %.1f", stats.sigma()));
  }
  mapStats = stats;
  running_ = false;
  DrawMap();
}

// Colours the count and sum maps as they stand, so a new colour range needs no further pass over
// the points. Capture and CSV become available once an image is drawn.
void CDlg::DrawMap() {
  const int w = int(header_.width), h = int(header_.height);
  if (countMap.size() != size_t(w) * h || countMap.empty()) return;
  BuildSfactorImage(countMap.data(), sumMap.data(), w, h, int(radius.value), colorRange.intValue[0],
                    colorRange.intValue[1], mapImage.data());
  PaintMap();
  Light(captureButton, true);
  Light(csvButton, true);
}

// This is also the picture's paint callback, so it can run before a data set is loaded. With no
// image, or one whose size differs from the header's, it fills the picture with black rather than
// pass on a wrong width and height.
void CDlg::PaintMap() {
  const int w = int(header_.width), h = int(header_.height);
  if (mapImage.empty() || mapImage.size() != size_t(w) * h) {
    platform::DeviceContext dc(&mapPicture);
    if (dc.IsValid()) dc.FillRect(mapPicture.GetClientRect(), 0);
    return;
  }
  vessel::DrawMapInSquare(&mapPicture, mapImage.data(), w, h);
}

// Draws from the current colour range alone, so it works without data and must be called when the
// range changes.
void CDlg::DrawColourBar() {
  vessel::DrawDensityColourBar(&colorBar, colorRange.intValue[0], colorRange.intValue[1], titleFont,
                               LabelPaletteColor(WindowBackgroundColor));
}

// The file is written before the command goes out, so the viewer is not told of colours that are
// not there yet. If the second Show lamp is lit, the plain colour map command is enough; otherwise
// that lamp lights and a different command takes the place of ShowLamp's.
void CDlg::WriteRedZoneColormap() {
  const std::vector<std::string> lines =
      RedZoneColormapLines(redZone.rangeLow, redZone.rangeHigh, redZone.value[0], redZone.value[1]);
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string path = JoinPath(plugin::ViewerDataFolder(plugin::ConfigFolder), "colormap.csv");
  if (!WriteWholeFile(path, text.data(), text.size())) {
    SayNotWritten(path, errno);  // the viewer keeps the colour map it has
    return;
  }
  if (show[1].state) {
    SendViewerCommand(kColormapCommand);
  } else {
    for (int i = 0; i < 4; ++i) Light(show[i], i == 1);
    SendViewerCommand(kColormapShowCommand);
  }
}

std::string CDlg::Capture() {
  // The dialog's own pixels, 6 pixels in from every side.
  platform::Rect area = GetClientRect();
  // A client area of 640 by 800 is cut to 628 by 788.
  area = platform::Rect{area.left + 6, area.top + 6, area.right - 6, area.bottom - 6};
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!platform::CaptureWindowPixels(*this, area, pixels, &w, &h)) return "";
  const std::string path = JoinPath(CaptureFolder(plugin::ViewerDataFolder(plugin::ConfigFolder), plugin::ProgramFolder),
                                    plugin::MakeTimeStamp() + ".jpg");
  if (!WriteJpegFile(path, w, h, reinterpret_cast<const uint8_t*>(pixels.data()), 1, "")) return "";
  return path;
}

// Writes the maps as ComputeMap left them; empty maps or a size that differs from the header's end
// it without a file.
void CDlg::WriteCsv(int step) {
  if (countMap.size() != uint64_t(header_.width) * header_.height || countMap.empty()) return;
  const std::string text =
      SfacCsvText(countMap.data(), sumMap.data(), int(header_.width), int(header_.height), step);
  const std::string path = SfacCsvPath(dataPath);
  if (!WriteWholeFile(path, text.data(), text.size())) SayNotWritten(path, errno);
}

// The red zone and the radius act on release, so a drag costs one run and not one per movement,
// while the colour range redraws on any notification. Lamps are tested here for Save, Load,
// Capture and CSV, and inside RunExtract and RunThinning for those two.
void CDlg::OnProgramNotify(platform::Window* control, platform::LParam code) {
  const bool release = code == kNotifyRelease;
  for (int k = 0; k < 4; ++k)
    if (control == &show[k]) {
      if (release) ShowLamp(k);
      return;
    }
  if (control == &redZone) {
    if (release) WriteRedZoneColormap();
  } else if (control == &threshold) {
    // An empty white level line means there is no level yet to take a percentage of.
    if ((code == kNotifyPress || release) && !whiteLine.caption.empty()) ShowLowCutFromRatio();
  } else if (control == &lowCut) {
    // The low cut and the ratio follow each other, so the circle has to be broken. While the left
    // button is down the text may be changing because the ratio bar is dragged, and writing back a
    // rounded ratio would disturb it. Changes before the first timer tick are skipped, and the
    // white level is a divisor. A typed 12000 against a level of 40000 sets 30 %.
    if (plugin::TimerTicks > 0 && !platform::IsKeyDown(platform::kVkLButton) && whiteLevel_ > 0)
      threshold.SetDouble(ParseLowCut(lowCut.GetWindowText()) * 100.0 / whiteLevel_);
  } else if (control == &extractButton) {
    if (release) RunExtract();
  } else if (control == &thinningButton) {
    if (release) RunThinning();
  } else if (control == &debrisSwitch) {
    if (release) Light(debrisSwitch, !debrisSwitch.state);
  } else if (control == &colorRange) {
    DrawMap();
    DrawColourBar();
  } else if (control == &radius) {
    if (release) ComputeMap();
  } else if (control == &saveButton) {
    if (release && saveButton.state) {
      const std::string path = link.DataFilePath("thpos");
      if (!SavePointFile(path, points)) SayNotWritten(path, errno);
    }
  } else if (control == &loadButton) {
    if (release && loadButton.state) {
      LoadPointFile(link.DataFilePath("thpos"), points);
      ComputeMap();
    }
  } else if (control == &captureButton) {
    if (release && captureButton.state) Capture();
  } else if (control == &csvButton) {
    // The lamp is tested before either code because a right release writes as well. A plain left
    // release uses step 10; Shift or the right button gives step 1.
    if (!csvButton.state) return;
    if (release) WriteCsv(platform::IsKeyDown(platform::kVkShift) ? 1 : 10);
    else if (code == kNotifyRightRelease) WriteCsv(1);
  }
}

}  // namespace volmira::sorvel
