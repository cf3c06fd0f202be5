/*
 * Turns a raw volume into a kdz file or a kdz file into a raw one, after measuring the data and
 * showing its histograms. LoadData reads the input and then runs Estimate, whose result supplies
 * the scale and the cut level for a compression. The state of volume_ chooses the direction: empty
 * means a raw file on disk to compress, filled means a decompressed kdz to write out. Long jobs
 * run inside the message handler and pump messages, so a click on the start lamp reaches OnStart
 * again and sets the stop flag. A lit lamp means that a successful Estimate has made the data
 * ready.
 */
#include "plugins/convexa/convexa_dialog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/types.h>

#include "controls/message_helpers.h"
#include "controls/replace_file.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"
#include "plugins/convexa/output_companions.h"
#include "viewer/data/format_io.h"
#include "viewer/data/kdz_codec.h"

namespace volmira::convexa {
namespace {

using plugin::BusyScope;
constexpr auto& Item = plugin::TemplateItem;

constexpr ColorRef kYellow = RgbColor(255, 255, 0);
constexpr ColorRef kLightBlue = RgbColor(120, 200, 240);
constexpr ColorRef kDimLevel = RgbColor(160, 160, 100);
constexpr ColorRef kGreen = RgbColor(80, 220, 80);
constexpr ColorRef kLightRed = RgbColor(255, 160, 160);
// Folder lines longer than this are cut into their parent and last component.
constexpr size_t kFolderLineChars = 60;

// Each Item takes an id, left, top, width and height. BindProgramControls binds the same ids and
// SetCaptions writes texts to some of them, so an id changed here has to change there too.
platform::DialogTemplate ConvexaTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {560, 700};
  auto& c = t.controls;
  c.push_back(Item(1039, 10, 28, 400, 26));
  c.push_back(Item(1041, 10, 60, 80, 18));
  c.push_back(Item(1011, 90, 60, 460, 18));
  c.push_back(Item(1012, 90, 78, 460, 18));
  c.push_back(Item(1042, 10, 98, 80, 18));
  c.push_back(Item(1013, 90, 98, 460, 18));
  c.push_back(Item(1058, 10, 120, 80, 18));
  c.push_back(Item(1046, 90, 120, 90, 18));
  c.push_back(Item(1059, 190, 120, 80, 18));
  c.push_back(Item(1035, 270, 120, 80, 18));
  c.push_back(Item(1060, 360, 120, 80, 18));
  c.push_back(Item(1040, 440, 120, 110, 18));
  // Five columns, each 100 wide and 108 apart: the last starts at 442 and ends at 542, inside the
  // client width of 560.
  for (uint32_t i = 0; i < 5; ++i) {
    c.push_back(Item(1053 + i, 10 + 108 * int(i), 144, 100, 22));
    // The fifth text has id 1052, because 1051 is taken by the fourth share below.
    c.push_back(Item(i < 4 ? 1047 + i : 1052, 10 + 108 * int(i), 168, 100, 18));
  }
  c.push_back(Item(1026, 10, 192, 270, 18));
  c.push_back(Item(1044, 290, 192, 260, 18));
  c.push_back(Item(1025, 10, 212, 540, 150));
  c.push_back(Item(1061, 10, 368, 100, 18));
  c.push_back(Item(1062, 110, 368, 110, 18));
  c.push_back(Item(1070, 220, 368, 110, 18));
  c.push_back(Item(1071, 330, 368, 110, 18));
  c.push_back(Item(1072, 440, 368, 110, 18));
  c.push_back(Item(1064, 10, 388, 100, 18));
  for (uint32_t i = 0; i < 3; ++i) c.push_back(Item(1028 + i, 110 + 110 * int(i), 388, 110, 18));
  // The fourth share cannot follow on from 1028 to 1030, since 1031 is the output size bar.
  c.push_back(Item(1051, 440, 388, 110, 18));
  c.push_back(Item(1063, 10, 408, 100, 18));
  c.push_back(Item(1027, 110, 408, 110, 18));
  c.push_back(Item(1037, 10, 432, 270, 18));
  c.push_back(Item(1045, 290, 432, 260, 18));
  c.push_back(Item(1036, 10, 452, 540, 150));
  c.push_back(Item(1065, 10, 610, 130, 20));
  c.push_back(Item(1031, 140, 610, 250, 20));
  c.push_back(Item(1066, 10, 634, 130, 20));
  c.push_back(Item(1033, 140, 634, 250, 20));
  c.push_back(Item(kStartLampId, 400, 612, 150, 40));
  c.push_back(Item(1010, 10, 658, 540, 18));
  c.push_back(Item(1067, 10, 678, 540, 14));
  return t;
}

plugin::PluginFrame ConvexaFrame() {
  plugin::PluginFrame f;
  f.version = 0.35;
  f.savesLanguage = true;
  f.altCloseDeletesSettings = true;
  f.cutting = plugin::FieldCutting::SkipEmpty;  // a text with an empty identity or path is dropped
  f.captionJ = "RAW⇔KDZコンバータ";
  f.captionE = "RAW⇔KDZ Converter";
  f.captionC = 4;
  return f;
}

// The plug-in reporter with the dialog's progress bar; a step shown is also a pump, so that a
// stop reaches even a job whose slices are coded between two waits.
class ConvexaReporter : public plugin::PluginReporter {
 public:
  // Holds the bar by reference, so the reporter must not outlive it; here it is a local of the job
  // that uses the dialog's bar.
  explicit ConvexaReporter(CBar& bar) : bar_(bar) {}
  void Progress(int percent) override {
    bar_.intValue = percent;
    bar_.Refresh();
    Pump();
  }

 private:
  CBar& bar_;
};

// The unit is the caller's choice, so that two sizes can be shown in the same one. With `small`,
// 536870912 bytes are 0.5 × 1024 = "512 MB"; without it, 3221225472 bytes give "3.0 GB".
std::string SizeText(int64_t bytes, bool small) {
  const double gib = double(bytes) / double(1ull << 30);
  return small ? FormatText("%.0f MB", gib * 1024) : FormatText("%.1f GB", gib);
}

// Japanese comes first here but second in SetStatus. Both are plain strings, so swapped arguments
// would compile and show the wrong language.
std::string Say(const std::string& japanese, const std::string& english) {
  return LanguageJa ? japanese : english;
}

}  // namespace

void ConvexaGraphWindow::Redraw() {
  platform::DeviceContext dc(this);
  if (!dc.IsValid()) return;
  // Stands in for the bars until the first estimate, so that the chart is drawn with empty
  // columns; the line is left out while its pointer is null.
  static const std::vector<double> empty(201, 0);
  graph.DrawChart(dc, 0, 100, bars ? bars : empty.data(), barColor);
  if (line) graph.DrawLine(dc, line);
}

ConvexaDialog::ConvexaDialog()
    : PluginDialog(ConvexaTemplate(), ConvexaFrame()), codec(plugin::CodecWorkerCount) {}

// Ties the members to the template's ids, with the same two exceptions: the fifth level is 1052
// and the fourth share 1051.
void ConvexaDialog::BindProgramControls() {
  BindControl(1039, heading);
  BindControl(1041, folderCaption);
  BindControl(1011, folder1);
  BindControl(1012, folder2);
  BindControl(1042, nameCaption);
  BindControl(1013, fileName);
  BindControl(1058, pixelsCaption);
  BindControl(1046, pixels);
  BindControl(1059, slicesCaption);
  BindControl(1035, slices);
  BindControl(1060, voxelsCaption);
  BindControl(1040, voxels);
  for (uint32_t i = 0; i < 5; ++i) {
    BindControl(1053 + i, levelLamps[i]);
    BindControl(i < 4 ? 1047 + i : 1052, levels[i]);
  }
  BindControl(1026, rawTitle);
  BindControl(1044, rawLogTitle);
  BindControl(1025, rawGraph);
  BindControl(1061, valueCaption);
  BindControl(1062, zeroCaption);
  BindControl(1070, oneCaption);
  BindControl(1071, twoCaption);
  BindControl(1072, threeCaption);
  BindControl(1064, containCaption);
  for (uint32_t i = 0; i < 3; ++i) BindControl(1028 + i, shares[i]);
  BindControl(1051, shares[3]);
  BindControl(1063, baseCaption);
  BindControl(1027, baseRatio);
  BindControl(1037, estimateTitle);
  BindControl(1045, estimateLogTitle);
  BindControl(1036, estimateGraph);
  BindControl(1065, outputCaption);
  BindControl(1031, outputSize);
  BindControl(1066, cutCaption);
  BindControl(1033, cutLevel);
  BindControl(kStartLampId, startLamp);
  BindControl(1010, status);
  BindControl(1067, progress);
}

void ConvexaDialog::InitProgram() {
  heading.Setup(RgbColor(255, 255, 255), "");
  for (CSta* s : {&folderCaption, &nameCaption, &pixelsCaption, &slicesCaption, &voxelsCaption,
                  &valueCaption, &zeroCaption, &oneCaption, &twoCaption, &threeCaption,
                  &baseCaption, &containCaption, &outputCaption, &cutCaption})
    plugin::SetupCaption(*s);
  oneCaption.SetText("1～199");
  twoCaption.SetText("200～13511");
  threeCaption.SetText("13512 ～");
  for (CSta* s : {&folder1, &folder2, &fileName, &pixels, &slices, &voxels, &cutLevel})
    s->Setup(kYellow, "---");
  // A data folder of 60 characters stays on one line: a line narrows what would not fit.
  for (CSta* s : {&folder1, &folder2, &fileName}) plugin::NarrowWhenTooWide(*s);
  // The second folder line starts empty instead of with dashes, as it is filled from the second
  // part of a split folder path.
  folder2.SetText("");
  for (CSta& s : shares) s.Setup(kYellow, "----");
  baseRatio.Setup(kYellow, "----");
  rawTitle.Setup(kGreen, "");
  estimateTitle.Setup(kGreen, "");
  rawLogTitle.Setup(kLightRed, "");
  estimateLogTitle.Setup(kLightRed, "");
  status.Setup(RgbColor(255, 200, 100), "");
  plugin::NarrowWhenTooWide(status);
  status.ShowWindow(platform::kSwHide);
  // An index outside the lamps would choose no table entry: the default then.
  lvShift = LoadProfileInt("config", "LvShift", 2);
  // -1 is a valid setting: it means that no level is chosen, and a click on the lit lamp stores
  // it.
  if (lvShift < -1 || lvShift > 4) lvShift = 2;
  static const char* const kLevelCaptions[5] = {"99%", "99.9%", "99.99%", "99.999%", "100.0%"};
  for (int i = 0; i < 5; ++i) {
    levelLamps[size_t(i)].Create("", "", i == lvShift, kLevelCaptions[i], 4);
    levels[size_t(i)].Setup(kDimLevel, "---");
  }
  ShowLevels();
  // The bar's value is an index from 0 to 15 into kOutputSizes, not a percentage. The text beside
  // it is supplied in OnProgramNotify, where the index is turned into the size.
  outputSize.SetupInt("Config", "CompRate", 6, 0, 15, kBarOwnerText, 0);
  progress.SetupInt("", "", 0, 0, 100, kBarNoText, 0);
  progress.ShowWindow(platform::kSwHide);
  startLamp.Create("", "", 0, "", kLedSync);  // sent: a stop click must reach a running job
  SetLook(Look::Compress);
  ShowOutputControls(false);
  for (ConvexaGraphWindow* g : {&rawGraph, &estimateGraph}) {
    const platform::Rect r = g->GetClientRect();
    const bool raw = g == &rawGraph;
    g->graph.Setup(raw ? CDrawGraph::Kind::RawData : CDrawGraph::Kind::Estimate, raw ? 200 : 199,
                   9, raw ? 2 : 5, r.Width(), r.Height(), LabelPaletteColor(WindowBackgroundColor),
                   DpiStep);
  }
}

void ConvexaDialog::SetCaptions() {
  SetItemTextJpEn(this, 1039, "KDZ ⇔ RAW CONVERTER", "RAW ⇔ KDZ コンバータ");
  SetItemTextJpEn(this, 1041, "Folder", "フォルダ");
  SetItemTextJpEn(this, 1042, "Data", "データ名");
  SetItemTextJpEn(this, 1058, "Pixels", "ピクセル数");
  SetItemTextJpEn(this, 1059, "Slices", "スライス数");
  SetItemTextJpEn(this, 1060, "Voxels", "ボクセル数");
  SetItemTextJpEn(this, 1026, "Raw data histogram", "RAWデータ ヒストグラム");
  SetItemTextJpEn(this, 1044, "Logarithm scale", "対数スケール表示");
  SetItemTextJpEn(this, 1061, "Value", "画素値");
  SetItemTextJpEn(this, 1062, "0 or negative", "０または負");
  SetItemTextJpEn(this, 1063, "Base ratio", "基本圧縮率");
  SetItemTextJpEn(this, 1064, "Contain ratio", "含有率");
  SetItemTextJpEn(this, 1037, "Single byte area histogram", "1-Byte 区間ヒストグラム");
  SetItemTextJpEn(this, 1045, "Estimated compression ratio", "圧縮後サイズ（理論値）");
  SetItemTextJpEn(this, 1065, "Output size (%)", "出力サイズ（％）");
  SetItemTextJpEn(this, 1066, "Cut level", "カットレベル");
  // Sets the current look once more, because the lamp's caption depends on both the look and the
  // language.
  SetLook(look_);
  // The choice keeps its text in both languages, so a change of language needs no new calculation.
  if (cut.found) cutLevel.SetText(LanguageJa ? cut.japanese : cut.english);
}

void ConvexaDialog::SaveProgramSettings() {
  SaveProfileDouble("Config", "CompRate", outputSize.intValue);
  SaveProfileInt("config", "LvShift", lvShift);
}

void ConvexaDialog::SetStatus(const std::string& english, const std::string& japanese) {
  status.SetText(LanguageJa ? japanese : english);
}

// The look is state as well as colour: OnStart takes a click as a stop while it is Running. A job
// therefore sets Running before its long work and has to restore Compress or Decompress on each
// way out, or the next click would raise the stop flag instead of starting a job.
void ConvexaDialog::SetLook(Look look) {
  look_ = look;
  switch (look) {
    case Look::Compress:
      startLamp.offColor = RgbColor(100, 100, 90);
      startLamp.onColor = RgbColor(255, 255, 180);
      startLamp.frameColor = RgbColor(160, 160, 0);
      SetLedTextJpEn(startLamp, "Compress", "圧縮");
      break;
    case Look::Decompress:
      startLamp.offColor = RgbColor(90, 100, 110);
      startLamp.onColor = RgbColor(200, 230, 255);
      startLamp.frameColor = RgbColor(120, 120, 200);
      SetLedTextJpEn(startLamp, "Decompress", "伸長");
      break;
    case Look::Running:
      startLamp.offColor = RgbColor(110, 90, 90);
      startLamp.onColor = RgbColor(255, 190, 190);
      startLamp.frameColor = RgbColor(180, 120, 120);
      SetLedTextJpEn(startLamp, "STOP", "中断");
      break;
  }
  startLamp.Draw();
}

// LoadInput hides these four controls for any new input, and Estimate shows them again for a raw
// file, since a size can be chosen for a compression but not for a raw output.
void ConvexaDialog::ShowOutputControls(bool show) {
  const int how = show ? platform::kSwShow : platform::kSwHide;
  for (platform::Window* w :
       std::initializer_list<platform::Window*>{&outputCaption, &cutCaption, &outputSize, &cutLevel})
    w->ShowWindow(how);
}

// Lights the one lamp whose index equals lvShift; with -1 none matches and all five are dimmed.
void ConvexaDialog::ShowLevels() {
  for (int i = 0; i < 5; ++i) {
    levelLamps[size_t(i)].state = i == lvShift;
    levelLamps[size_t(i)].Draw();
    levels[size_t(i)].SetColor(1, i == lvShift ? kYellow : kDimLevel);
    levels[size_t(i)].Draw();
  }
}

// The graph windows borrow pointers into `estimate` and copy nothing. Whoever replaces `estimate`
// has to call this again before the windows are redrawn, as Estimate does.
void ConvexaDialog::DrawGraphs(platform::Color barColor) {
  rawGraph.bars = estimate.rawBars.data();
  rawGraph.line = estimate.rawLine.data();
  rawGraph.graph.hundredLabel = estimate.rawTopLabel;
  estimateGraph.bars = estimate.cutBars.data();
  estimateGraph.line = estimate.expected.data();
  for (ConvexaGraphWindow* g : {&rawGraph, &estimateGraph}) {
    g->barColor = barColor;
    g->Redraw();
  }
}

// Estimate also runs when LoadInput has given up early; it tests for itself whether there is
// anything to measure.
void ConvexaDialog::LoadData() {
  LoadInput();
  Estimate();
}

void ConvexaDialog::OnProgramDropFiles(const std::vector<std::string>& paths) {
  // A job pumps messages, so a drop can arrive in the middle of one. Taking it then would change
  // dataPath and volume_ under the running job.
  if (paths.empty() || plugin::BusyFlag) return;
  dataPath = paths[0];
  BusyScope busy;
  LoadData();
}

// CompressRaw just raises the flag; the graphs are drawn here at the next tick, in a darker green
// than after a fresh estimate.
void ConvexaDialog::OnProgramTick() {
  if (!redrawGraphs) return;
  redrawGraphs = false;
  DrawGraphs(platform::Rgb(0, 188, 0));
}

bool ConvexaDialog::ReadVolumeHeader() {
  // Cleared first, so that a header that cannot be read does not leave the sizes of the volume
  // before.
  x = y = z = 0;
  plugin::PluginVolumeHeader header;
  const bool ok = plugin::ReadPluginVolumeHeader(dataPath, header);
  x = header.x;
  y = header.y;
  z = header.z;
  if (!ok) return false;  // a size mismatch keeps X, Y, Z but sets no labels
  // Type 2 is the one taken as unsigned. Type 0, unknown, counts as signed too, but the user is
  // told.
  signedData = header.type != 2;
  if (header.type == 0)
    ShowMessage(Say("データタイプが不明です．符号付きデータとして読み込みます.",
                    "The data type is unknown. The data is read as signed."));
  pixels.SetTextF("%u×%u", x, y);
  slices.SetTextF("%u", z);
  // Whole millions, rounded down at both divisions: 512 × 512 × 300 gives 262144 / 1000 = 262,
  // then 262 × 300 / 1000 = 78. The product is made in 64 bits.
  voxels.SetTextF("%llu x10⁶", (unsigned long long)(uint64_t(x) * y / 1000 * z / 1000));
  return true;
}

// Puts the new input in place and, for a kdz, decompresses it whole into volume_. A raw file stays
// on disk and is read slice by slice later. headerOk_ starts as false, so an early return leaves
// Estimate without leave to measure a raw file.
void ConvexaDialog::LoadInput() {
  headerOk_ = false;
  ShowOutputControls(false);
  startLamp.state = 0;
  startLamp.Draw();
  if (!FileExists(dataPath)) {
    // A data path handed over that names no file is said, as the other plug-ins say it.
    if (!dataPath.empty()) {
      status.ShowWindow(platform::kSwShow);
      status.SetText(plugin::MissingDataText() + "  " + GetPathFileName(dataPath, true));
    }
    return;
  }
  const std::string ext = GetPathExtLower(dataPath);
  status.ShowWindow(platform::kSwShow);
  if (ext != "raw" && ext != "kdz") {
    // Said as the siblings say it; the data set shown stays.
    status.SetText(plugin::NotDataSetText(dataPath, plugin::VolumeExtensions::RawOrKdz) + "  " +
                   GetPathFileName(dataPath, true));
    return;
  }
  std::string first, second;
  plugin::SplitFolderLines(GetPathFolder(dataPath), kFolderLineChars, first, second);
  folder1.SetText(first);
  folder2.SetText(second);
  fileName.SetText(GetPathFileName(dataPath, true));
  for (CSta* s : {&folder1, &folder2, &fileName}) {
    s->SetColor(1, ext == "raw" ? kYellow : kLightBlue);
    s->Draw();
  }
  volume_.clear();
  // clear alone would keep the memory. It is asked back here, before the next volume is allocated,
  // so that two large volumes need not be held at once.
  volume_.shrink_to_fit();
  // The result matters for raw input. A kdz goes on without a usable header beside it, because its
  // own header gives the sizes.
  headerOk_ = ReadVolumeHeader();
  if (ext != "kdz") {
    SetLook(Look::Compress);
    return;
  }
  SetLook(Look::Decompress);
  if (!codec.CheckHeader(dataPath)) {
    status.SetText(codec.errorText());
    return;
  }
  const KdzHeader& h = codec.header();
  // The kdz header's sizes replace those read before. Decompress fills as many values as this
  // header says, so the buffer has to be sized from it and not from the other header.
  x = h.x;
  y = h.y;
  z = h.z;
  try {
    // The first factor is widened before multiplying: 2048 × 2048 × 1024 is 4294967296, which
    // would become 0 in 32 bits.
    volume_.assign(size_t(uint64_t(x) * y * z), 0);
  } catch (const std::bad_alloc&) {
    volume_.clear();
    ShowMessage(Say("メモリが足りません.", "Not enough memory."));
    return;
  }
  SetStatus("Decompressing KDZ data...", "圧縮データを伸長しています");
  progress.ShowWindow(platform::kSwShow);
  ConvexaReporter reporter(progress);
  const auto start = std::chrono::steady_clock::now();
  // Cleared before the job, so that a stop left from earlier does not end it at once.
  plugin::StopFlag = 0;
  // START is the stop of this decompression while it runs; the estimate lights it again.
  startLamp.state = 1;
  SetLook(Look::Running);
  const bool ok = codec.Decompress(dataPath, volume_.data(), reporter);
  startLamp.state = 0;
  SetLook(Look::Decompress);
  progress.ShowWindow(platform::kSwHide);
  if (!ok) {
    // A stopped or failed decompression leaves nothing that could be written out.
    volume_.clear();
    volume_.shrink_to_fit();
    if (codec.stopped()) {
      plugin::StopFlag = 0;
      SetStatus("Decompressing has been interrupted.", "伸長処理を中断しました");
    } else {
      status.SetText(codec.errorText());
      ShowMessage(codec.errorText());
    }
    return;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  status.SetText(LanguageJa ? FormatText("伸長処理終了. (%.1f秒)", seconds)
                            : FormatText("Decompressing finished.  %.1f sec", seconds));
}

// Measures the volume and refreshes graphs, levels, shares and the cut choice. The values come
// from volume_ when it is filled, otherwise from the raw file. It returns false when there is
// nothing to measure or the reading fails, and the former estimate then stays.
bool ConvexaDialog::Estimate() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
  const uint64_t sliceValues = uint64_t(x) * y;
  if (volume_.empty()) {
    // A raw file of another size than its header says is never measured nor compressed.
    if (!headerOk_) return false;
    // A kdz whose decompression failed or was stopped also comes here with an empty volume_. The
    // extension test turns it away, so that a raw file of the same name is not measured in its
    // place.
    if (GetPathExtLower(dataPath) != "raw" || !FileExists(ChangePathExt(dataPath, "raw")))
      return false;
    file.reset(platform::OpenRegularStream(dataPath));
    if (!file) {
      status.SetText("File open error");
      return false;
    }
  } else if (codec.header().x != x) {
    return false;
  }
  // A volume without width or height has no slices to read.
  if (sliceValues == 0) return false;
  startLamp.state = 0;
  startLamp.Draw();
  SetStatus("Checking volume data.", "ボリュームデータをチェックしています");
  progress.ShowWindow(platform::kSwShow);
  // Delivers slice k into `values` from memory or file and reports a failed read as false. The
  // file position is set anew for each slice, so the slices may be asked for in any order.
  const EstimateSliceSource source = [&](uint32_t k, uint16_t* values) {
    if (!file) {
      std::copy_n(volume_.data() + k * sliceValues, sliceValues, values);
      return true;
    }
    // Two bytes per value and 64-bit arithmetic: slice 10 of 512 × 512 values starts at 10 ×
    // 262144 × 2 = 5242880. The cast to off_t suits fseeko, which can reach beyond 2 GB where
    // off_t is 64 bits wide.
    return ::fseeko(file.get(), off_t(k * sliceValues * 2), SEEK_SET) == 0 &&
           std::fread(values, 2, size_t(sliceValues), file.get()) == sliceValues;
  };
  // Filled apart from `estimate`, which goes into the call as the former result and is replaced
  // after a success.
  CompressionEstimate result;
  const bool ok = EstimateCompression(x, y, z, signedData, lvShift, source, estimate, result,
                                      [&](int percent) {
                                        progress.intValue = percent;
                                        progress.Refresh();
                                        // The pass runs inside a message handler, so the window
                                        // answers during it through this pump.
                                        plugin::Reporter().Pump();
                                      });
  progress.ShowWindow(platform::kSwHide);
  status.SetText("");
  if (!ok) {
    SetStatus("RAW Read Error", "RAWデータを読み込めません");
    return false;
  }
  estimate = result;
  for (int i = 0; i < 5; ++i) levels[size_t(i)].SetTextF("%u", estimate.levels[i]);
  for (int i = 0; i < 4; ++i) shares[size_t(i)].SetTextF("%.2f %%", estimate.shares[i]);
  baseRatio.SetTextF("%.1f %%", estimate.baseRatio);
  DrawGraphs(kGreen);
  // After the new estimate is in place, because the choice is calculated from it and the bar's
  // position.
  ChooseLevel();
  // Lights the lamp, which is what lets a click through to OnStart; a volume without slices leaves
  // it dark.
  startLamp.state = z != 0;
  startLamp.Draw();
  if (!volume_.empty()) {
    SetStatus("Click 《Decompress》 to output raw data.", "《伸長》 を押すとRAWファイルを出力します");
  } else {
    SetStatus("Set 《Output size》 then click 《Compress》.",
              "サイズ比をセットして 《圧縮》 を押してください.");
    ShowOutputControls(true);
  }
  return true;
}

void ConvexaDialog::ChooseLevel() {
  const CutChoice choice = ChooseCutLevel(estimate, kOutputSizes[std::clamp(outputSize.intValue, 0, 15)]);
  if (!choice.found) return;  // no level reaches the size: the last choice stays
  cut = choice;
  cutLevel.SetText(LanguageJa ? cut.japanese : cut.english);
}

// Handles the size bar, the start lamp and the five level lamps. The lamp's own state is the
// permission: while it is dark, its clicks do nothing and a moved bar chooses no cut level.
void ConvexaDialog::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (control == &outputSize) {
    // The bar is asking for its text here, which is supplied even when no data is loaded.
    if (code == kNotifyOwnerText) {
      outputSize.text = FormatText("%d %%", kOutputSizes[std::clamp(outputSize.intValue, 0, 15)]);
    } else if (startLamp.state) {
      ChooseLevel();
    }
    return;
  }
  // While a job runs the lamp is the STOP button, so a right click on it must not begin a copy.
  if (control == &startLamp && startLamp.state && look_ != Look::Running &&
      (code == kNotifyRightRelease ||
       (code == kNotifyRelease && platform::IsKeyDown(platform::kVkShift))))
    WriteNonNegativeCopy();
  for (int k = 0; k < 5; ++k) {
    if (control != &levelLamps[size_t(k)] || code != kNotifyRelease) continue;
    // A click on the chosen level takes the choice back. With level 2 lit, a click on 2 gives -1
    // and a click on 3 gives 3.
    lvShift = lvShift == k ? -1 : k;
    ShowLevels();
    plugin::Reporter().Pump();
    BusyScope busy;
    // lvShift is an input of the measurement, so the whole volume is gone through again.
    Estimate();
    return;
  }
  if (control == &startLamp && code == kNotifyRelease && startLamp.state) OnStart();
}

// Called again from the running job's own pump when STOP is clicked. That inner call raises the
// flag and returns, and the job ends when it next looks at it. The test comes before BusyScope and
// the clearing of the flag, so that the inner call leaves both to the job.
void ConvexaDialog::OnStart() {
  if (look_ == Look::Running) {
    plugin::StopFlag = 1;
    return;
  }
  BusyScope busy;
  plugin::StopFlag = 0;
  // A filled volume_ comes from a decompressed kdz, so this test picks the direction.
  if (volume_.empty())
    CompressRaw();
  else
    WriteRaw();
}

namespace {

// The message of an output that could not be written, with its cause.
void ShowWriteFailure(const std::string& path, int error) {
  ShowMessage(WriteFailureMessage(Say("書き込めません.", "The file cannot be written."), path, error));
}

// Each output of a data set takes a copy of its header and view settings.
const std::vector<std::string> kCompanionExts = {".mhd", ".ini"};

// A raw output of a data set whose header is gone (or a kdz that came without one) gets a
// header of its size, so that it opens.
std::string SizeOnlyHeader(uint32_t x, uint32_t y, uint32_t z) {
  return FormatText("DimSize = %u %u %u\r\n", x, y, z);
}

}  // namespace

// Writes the raw file of the data set as a kdz with the scale and cut level found by Estimate; the
// lit lamp that led here shows that these exist. A failure or a stop puts the companions back.
void ConvexaDialog::CompressRaw() {
  const std::string raw = ChangePathExt(dataPath, "raw");
  const std::string output = NextNumberedOutputName(raw);
  if (output.empty()) return;
  // The header and settings go beside the kdz's name before the kdz itself appears there
  // (the codec renames it into place when whole): a kill leaves no kdz beside a header of
  // another volume.
  OutputCompanions companions;
  if (!companions.Prepare(dataPath, output, kCompanionExts) || !companions.Place()) {
    // Taken at once, since the status and message calls that follow may change errno.
    const int error = errno;
    SetStatus("KDZ Write Error", "KDZデータを書き込めません");
    ShowWriteFailure(companions.failed(), error);
    return;
  }
  SetLook(Look::Running);
  SetLedTextJpEn(startLamp, "Stop", "中断");
  // The header image holds the sizes in 16 bits. It has to be set before Compress, which reads the
  // sizes, the scale and the cut from it.
  codec.InitHeader(uint16_t(x), uint16_t(y), uint16_t(z), estimate.scale, cut.lowCut);
  SetStatus("RAW data is being compressed...", "RAWデータを圧縮しています");
  progress.ShowWindow(platform::kSwShow);
  ConvexaReporter reporter(progress);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = codec.Compress(raw, output, signedData, cut.zeroRuns, reporter);
  progress.ShowWindow(platform::kSwHide);
  if (ok) {
    OutputStep("data");
    lastOutput_ = output;
    const int64_t rawSize = format_io::FileSize(raw), kdzSize = format_io::FileSize(output);
    // The raw size picks the unit for both figures: below 1 GB both are in MB, so that 600 MB ⇒
    // 240 MB (40.0%) compares directly.
    const bool small = rawSize < int64_t(1) << 30;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    status.SetText(SizeText(rawSize, small) + " ⇒ " + SizeText(kdzSize, small) +
                   FormatText(LanguageJa ? " （%.1f%%）　%.1f秒" : " (%.1f%%)  %.1f sec",
                              rawSize ? double(kdzSize) * 100 / double(rawSize) : 0.0, seconds));
    SendViewerCommand("update filer");
  } else {
    companions.Undo();  // no kdz: what stood beside its name comes back
    // A stop is asked about first and gets a status line without a message box, as the user wanted
    // it. A write error comes next, to show its cause, and the codec's own text covers the rest.
    if (codec.stopped()) {
      SetStatus("Compressing has been interrupted.", "圧縮処理を中断しました");
    } else if (const int error = codec.writeError()) {
      SetStatus("KDZ Write Error", "KDZデータを書き込めません");
      ShowWriteFailure(output, error);
    } else {
      status.SetText(codec.errorText());
      ShowMessage(codec.errorText());
    }
  }
  plugin::StopFlag = 0;
  redrawGraphs = true;
  SetLook(Look::Compress);
}

// Writes volume_ out as a raw file, one slice at a time, with the header and settings placed
// before the data. A stop or a failure keeps volume_, so the output can be tried again without
// another decompression.
void ConvexaDialog::WriteRaw() {
  const std::string source = ChangePathExt(dataPath, "kdz");
  const std::string output = NextNumberedOutputName(source);
  if (output.empty()) return;
  SetLook(Look::Running);
  // Written beside its name and renamed when whole, header and settings included: a kill or
  // a full disk leaves no torn file, and a link planted at the name is replaced, not followed.
  ReplaceFile out(output);
  if (!out.Open()) {
    ShowWriteFailure(output, errno);
    SetLook(Look::Decompress);
    return;
  }
  SetStatus("Outputting RAW data", "RAWデータを出力しています");
  progress.ShowWindow(platform::kSwShow);
  const uint64_t sliceValues = uint64_t(x) * y;
  bool written = true;
  // The flag is looked at before each slice and the pump inside lets the STOP click set it, so at
  // most the slice in hand is still written.
  for (uint32_t i = 0; i < z && written && !plugin::StopFlag; ++i) {
    // Counts the slices already written: with 300 slices, i = 75 shows 25 and the last one shows
    // 99.
    progress.intValue = int(uint64_t(i) * 100 / z);
    progress.Refresh();
    plugin::Reporter().Pump();
    written = out.Write(volume_.data() + i * sliceValues, sliceValues * 2);
  }
  // A stop or a failed write skips Finish, so an incomplete file does not get as far as being
  // placed.
  written = written && !plugin::StopFlag && out.Finish();
  // The header and settings in place first, the raw file last (see OutputCompanions).
  OutputCompanions companions;
  std::string failed = written ? "" : output;
  // SizeOnlyHeader is built from the sizes of the loaded volume, for a source without a header to
  // copy.
  if (written && (!companions.Prepare(source, output, kCompanionExts, SizeOnlyHeader(x, y, z)) ||
                  !companions.Place()))
    failed = companions.failed();
  // Kept before later calls can change errno; PlaceData below takes its own reading when it is the
  // step that fails.
  int error = errno;
  if (failed.empty() && !companions.PlaceData(out)) {
    error = errno;
    failed = output;
  }
  progress.ShowWindow(platform::kSwHide);
  if (plugin::StopFlag || !failed.empty()) {
    out.Abandon();
    // A stop takes precedence over a write failure, and is reported without a message box.
    if (plugin::StopFlag) {
      SetStatus("Outputting is cancelled.", "RAWデータ出力を中断しました");
    } else {
      SetStatus("RAW Write Error", "RAWデータを書き込めません");
      ShowWriteFailure(failed, error);
    }
    plugin::StopFlag = 0;
    SetLook(Look::Decompress);
    return;
  }
  lastOutput_ = output;
  SetStatus("RAW data has been output.", "RAWデータを出力しました");
  volume_.clear();
  volume_.shrink_to_fit();
  SendViewerCommand("update filer");
  SetLook(Look::Decompress);
  // volume_ is empty now, which OnStart would take as a raw file to compress. The dark lamp blocks
  // that until new data has been loaded.
  startLamp.state = 0;
  startLamp.Draw();
}

// Copies the data set's raw file with values of 32768 and more set to 0: 32767 stays, 32768
// becomes 0. For "scan.raw" the copy is "scan_p.raw". It reads the file beside dataPath and not
// volume_, so a kdz needs its raw file there.
void ConvexaDialog::WriteNonNegativeCopy() {
  const std::string raw = ChangePathExt(dataPath, "raw");
  const std::string base = GetPathWithoutExt(dataPath);
  const std::string target = base + "_p.raw";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::OpenRegularStream(raw), std::fclose);
  if (!in) {
    ShowMessage(Say("RAWデータを読み込めません.\n", "The RAW data cannot be read.\n") + raw);
    return;
  }
  // The old copy and its header stay until the new pair is whole.
  ReplaceFile out(target);
  if (!out.Open()) {
    ShowWriteFailure(target, errno);
    return;
  }
  const uint64_t sliceValues = uint64_t(x) * y;
  std::vector<uint16_t> slice{};
  // One slice is held at a time, so the memory needed does not grow with the number of slices.
  slice.resize(size_t(sliceValues));
  bool ok = true, shortSource = false;
  for (uint32_t k = 0; k < z && ok; ++k) {
    status.SetTextF("%u", k);
    // A short read means that the file ends before the sizes say or cannot be read. It is
    // remembered apart from `ok`, so that the message at the end names the source and not the
    // target.
    shortSource = std::fread(slice.data(), 2, slice.size(), in.get()) != slice.size();
    ok = !shortSource;
    for (uint16_t& v : slice)
      if (v >= 32768) v = 0;
    // A slice that was not read whole is not written, and the loop ends with it.
    ok = ok && out.Write(slice.data(), slice.size() * 2);
  }
  std::string failed = ok && out.Finish() ? "" : target;
  // The old copy stays whole until the new one is written. With the same header the new raw
  // file replaces the old by its rename; with another, the old header goes first, the new raw
  // file replaces the old, and the new header comes last (see OutputCompanions): a kill leaves
  // the old raw file or the new one, never one beside the other's header, and never neither.
  OutputCompanions companions;
  // This copy takes just the .mhd with it, not the .ini that the two conversions also carry over.
  if (failed.empty() && !companions.Prepare(dataPath, target, {".mhd"}, SizeOnlyHeader(x, y, z)))
    failed = companions.failed();
  // Holds the cause of a failure so far; the two placing steps below overwrite it with their own.
  int error = errno;
  if (failed.empty() && companions.Changes() && !companions.PlaceDataBeforeCompanions(out, target)) {
    error = errno;
    failed = companions.failed();
  } else if (failed.empty() && !companions.Changes() && !companions.PlaceData(out)) {
    error = errno;
    failed = target;
  }
  status.SetText("");
  if (failed.empty()) return;
  // Reached after a failure at any step from the first slice on, and ends the unfinished output
  // before the message is shown.
  out.Abandon();
  if (shortSource)
    ShowMessage(Say("RAWデータを読み込めません.\n", "The RAW data cannot be read.\n") + raw);
  else
    ShowWriteFailure(failed, error);
}

}  // namespace volmira::convexa
