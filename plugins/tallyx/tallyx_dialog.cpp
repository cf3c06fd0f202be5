/*
 * Lays out and runs a dialog that loads a raw or kdz volume, shows the distribution of its voxel
 * values as numbers and draws it in two histograms. Static tables hold control ids, captions and
 * scale choices; the template and the bindings must agree on the ids. A data path goes through
 * OpenHistogramData, which checks it, reads the header, fills the histogram and then the value
 * fields and graphs. ledRange and ledZoom are shared state: the lamps set them, the settings file
 * keeps them, and UpdateHistogramGraphs turns them into curves. A lamp click redraws from the
 * loaded histogram without going through the load again.
 */
#include "plugins/tallyx/tallyx_dialog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"

using namespace volmira;
using namespace volmira::plugin;

namespace {

// Indexed by ledRange, as is kTicks: entry i of both tables belongs to range lamp i, so they
// change together, along with the bounds check in InitProgram.
constexpr int kHalfRanges[3] = {4000, 10000, 32000};
constexpr int kTicks[3] = {-120, 96, -150};
// Indexed by ledZoom; applies to the lower graph, while the upper one is drawn with zoom 1.
constexpr int kZooms[4] = {40, 20, 10, 5};

constexpr auto& Item = plugin::TemplateItem;

// The row labels: id (-1 for the five of the levels, which have none of their own), the
// Japanese and English texts (one text: the template's, in both languages).
struct RowLabel {
  int id;
  const char* ja;
  const char* en;
};
constexpr RowLabel kRowLabels[] = {
    {1101, "フォルダ", "Folder"}, {1102, "データ名", "Data"},
    {1048, "──── データサイズ ────", "──── Data Size ────"}, {1049, "X × Y", "X × Y"},
    {1053, "Z", "Z"}, {1054, "ボクセル", "Voxels"},
    {1055, "── 含有率 ──", "── Content ──"}, {1056, "負値", "nega"}, {1057, "０", "０"},
    {1058, "正値", "posi"}, {1059, "──── パーセンタイル値 ────", "───  Percentile values  ───"},
    {-1, "99 %", "99 %"}, {-1, "99.9%", "99.9%"}, {-1, "99.99", "99.99"}, {-1, "99.999", "99.999"},
    {-1, "MAX", "MAX"}};
constexpr size_t kRowLabelCount = std::size(kRowLabels);
// Template items of the labels without an id of their own.
constexpr uint32_t kLevelLabelIds[5] = {2001, 2002, 2003, 2004, 2005};

// The plug-in reporter that words the read's progress in the status field as it goes.
class ReadingReporter : public plugin::PluginReporter {
 public:
  explicit ReadingReporter(CSta& status) : status_(status) {}
  // Called while histogram.Load runs, so the status field has to be visible before the load
  // starts. The language is looked up at each call.
  void Progress(int percent) override {
    status_.SetText(FormatText(LanguageJa ? "データ読込中　%d %%" : "Reading data  %d %%", percent));
  }

 private:
  CSta& status_;
};

// Relies on the rows with id -1 being the last five, in the order of kLevelLabelIds. With 16 rows,
// row 11 ("99 %") gives index 11 - 11 = 0, id 2001, and row 15 ("MAX") gives index 4, id 2005.
uint32_t RowLabelId(size_t i) {
  return kRowLabels[i].id > 0 ? uint32_t(kRowLabels[i].id) : kLevelLabelIds[i - (kRowLabelCount - 5)];
}

platform::DialogTemplate TallyxTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {642, 688};
  auto& c = t.controls;
  c.push_back(Item(1010, 120, 3, 380, 24));
  c.push_back(Item(1020, 10, 30, 620, 20));
  // The data set: its folder on one or two lines, its name.
  c.push_back(Item(1101, 10, 55, 80, 18));
  c.push_back(Item(1031, 94, 55, 536, 18));
  c.push_back(Item(1032, 94, 73, 536, 18));
  c.push_back(Item(1102, 10, 91, 80, 18));
  c.push_back(Item(1033, 94, 91, 536, 18));
  // Three columns, each under its heading: the size, the shares, the levels; a label beside
  // each value.
  for (int col = 0; col < 3; ++col) c.push_back(Item(uint32_t(col == 0 ? 1048 : col == 1 ? 1055 : 1059), 10 + 212 * col, 114, 196, 18));
  // Pairs of label id and value id, top row first. The columns start at 10, 222 and 434, which is
  // 10 + 212 * col.
  const uint32_t sizeIds[3][2] = {{1049, 1062}, {1053, 1060}, {1054, 1061}};
  const uint32_t shareIds[3][2] = {{1056, 1090}, {1057, 1091}, {1058, 1092}};
  for (int row = 0; row < 3; ++row) {
    c.push_back(Item(sizeIds[row][0], 10, 134 + 18 * row, 70, 18));
    c.push_back(Item(sizeIds[row][1], 84, 134 + 18 * row, 122, 18));
    c.push_back(Item(shareIds[row][0], 222, 134 + 18 * row, 70, 18));
    c.push_back(Item(shareIds[row][1], 296, 134 + 18 * row, 122, 18));
  }
  // One level more than a row count of four: the fifth row holds the maximum. It ends at 134 + 18
  // * 4 + 18 = 224, just above the graph titles at 226, so a sixth row would run into them.
  for (uint32_t row = 0; row < 5; ++row) {
    c.push_back(Item(kLevelLabelIds[row], 434, 134 + 18 * int(row), 70, 18));
    c.push_back(Item(1093 + row, 508, 134 + 18 * int(row), 122, 18));
  }
  // Each graph under its two titles, rows high enough for their 16-pixel font.
  c.push_back(Item(1041, 10, 226, 300, 20));
  c.push_back(Item(1042, 330, 226, 300, 20));
  c.push_back(Item(1040, 10, 248, 620, 180));
  // The range lamps sit between the graphs because they rescale both: the upper graph ends at 428
  // and the lamps start at 432. The zoom lamps stand below the lower graph, the one they affect.
  for (uint32_t i = 0; i < 3; ++i) c.push_back(Item(1070 + i, 10 + 90 * int(i), 432, 84, 20));
  c.push_back(Item(1051, 10, 458, 300, 20));
  c.push_back(Item(1052, 330, 458, 300, 20));
  c.push_back(Item(1050, 10, 480, 620, 180));
  for (uint32_t i = 0; i < 4; ++i) c.push_back(Item(1080 + i, 10 + 70 * int(i), 664, 64, 20));
  return t;
}

// With LeaveLink a right release on the close lamp detaches the dialog, which greys the heading
// returned by LinkTitle.
PluginFrame TallyxFrame() {
  PluginFrame f;
  f.version = 0.22;
  f.captionJ = "ボクセル値分布情報";
  f.captionE = "Voxel value distribution";
  f.captionC = 6;
  f.closeLampRight = CloseLampRight::LeaveLink;
  return f;
}

}  // namespace

// Runs both on a paint message and directly after new curves are set. The axes go first so that
// the curve lies over them.
void HistogramGraphWindow::Redraw() {
  platform::DeviceContext dc(this);
  if (!dc.IsValid()) return;
  graph.DrawAxes(dc);
  graph.DrawLogCurve(dc);
}

// Both arguments are built before the base class and the members exist, so neither function may
// depend on the dialog.
TallyxDialog::TallyxDialog() : PluginDialog(TallyxTemplate(), TallyxFrame()) {}

void TallyxDialog::BindProgramControls() {
  BindControl(1010, heading);
  for (size_t i = 0; i < kRowLabelCount; ++i) BindControl(RowLabelId(i), rowLabels[i]);
  BindControl(1020, status);
  BindControl(1041, graphTitles[0]);
  BindControl(1042, graphTitles[1]);
  BindControl(1051, graphTitles[2]);
  BindControl(1052, graphTitles[3]);
  BindControl(1031, folder1);
  BindControl(1032, folder2);
  BindControl(1033, fileName);
  BindControl(1062, sizeXY);
  BindControl(1060, sizeZ);
  BindControl(1061, voxels);
  for (uint32_t i = 0; i < 3; ++i) BindControl(1090 + i, shares[i]);
  for (uint32_t i = 0; i < 5; ++i) BindControl(1093 + i, levels[i]);
  BindControl(1040, graph1);
  BindControl(1050, graph2);
  for (uint32_t i = 0; i < 3; ++i) BindControl(1070 + i, rangeLamps[i]);
  for (uint32_t i = 0; i < 4; ++i) BindControl(1080 + i, zoomLamps[i]);
}

// Sets up the controls with placeholders and the lamps from the saved choices. Texts that depend
// on the language are left to SetCaptions; the lamp captions are numbers and are set here once.
void TallyxDialog::InitProgram() {
  // Indices from the settings file choose table entries: out of range is the default.
  ledRange = LoadProfileInt("Config", "LedRange", 0);
  // 7 becomes 0 here, and a zoom of -3 becomes 1 below.
  if (ledRange < 0 || ledRange > 2) ledRange = 0;
  ledZoom = LoadProfileInt("Config", "LedZoom", 1);
  if (ledZoom < 0 || ledZoom > 3) ledZoom = 1;
  status.Setup(0x64C8FF, "");
  plugin::NarrowWhenTooWide(status);  // a message with a long file name stands whole
  heading.fontHeight = 20;
  heading.Setup(0xFFFFFF, "");
  for (size_t i = 0; i < 4; ++i) {
    graphTitles[i].fontHeight = 16;
    graphTitles[i].Setup(i % 2 ? 0xA0A0FF : 0x50DC50, "");
  }
  for (CSta* s : {&folder1, &folder2, &fileName, &sizeXY, &sizeZ, &voxels}) s->Setup(0x00FFFF, "---");
  // A data folder of 60 characters stays on one line: a line narrows what would not fit.
  for (CSta* s : {&folder1, &folder2, &fileName}) plugin::NarrowWhenTooWide(*s);
  for (CSta& l : rowLabels) plugin::SetupCaption(l);
  // The data set's lines appear with the first data set.
  for (CSta* s : {&rowLabels[0], &rowLabels[1], &folder1, &folder2, &fileName}) s->ShowWindow(platform::kSwHide);
  for (CSta& s : shares) s.Setup(0x00FFFF, "---");
  for (CSta& s : levels) s.Setup(0x00FFFF, "---");
  for (int i = 0; i < 3; ++i)
    rangeLamps[size_t(i)].Create("", "", i == ledRange, FormatText("±%d", kHalfRanges[i]), 4);
  for (int i = 0; i < 4; ++i)
    zoomLamps[size_t(i)].Create("", "", i == ledZoom, FormatText("×%d", kZooms[i]), 4);
  // Scales for the empty graphs, ±32000 above and ±2000 below; UpdateHistogramGraphs replaces them
  // once a histogram is loaded.
  for (HistogramGraphWindow* g : {&graph1, &graph2}) {
    const platform::Rect r = g->GetClientRect();
    g->graph.uiScaleStep = DpiStep;
    g->graph.Setup(g == &graph1 ? -32000 : -2000, g == &graph1 ? 32000 : 2000,
                   g == &graph1 ? -150 : 0, {}, r.Width(), r.Height());
    g->graph.background = LabelPaletteColor(WindowBackgroundColor);
  }
}

// graphTitles 0 and 1 stand over the upper graph, 2 and 3 over the lower one; the even ones name
// the linear scale, the odd ones the logarithmic.
void TallyxDialog::SetCaptions() {
  const bool ja = LanguageJa != 0;
  heading.SetText(ja ? "ボリュームデータ ボクセル値分布" : "VOXEL VALUE DISTRIBUTION");
  graphTitles[0].SetText(ja ? "Rawデータヒストグラム　リニアスケール" : "RAW data histogram　");
  graphTitles[2].SetText(ja ? "ゼロレベル近傍拡大　リニアスケール" : "Enlarged display near 0　");
  graphTitles[1].SetText(ja ? "対数スケール" : "Log scale");
  graphTitles[3].SetText(ja ? "対数スケール" : "Log scale");
  for (size_t i = 0; i < kRowLabelCount; ++i) rowLabels[i].SetText(ja ? kRowLabels[i].ja : kRowLabels[i].en);
}

// Uses the section and keys that InitProgram reads, so the choice returns at the next start.
void TallyxDialog::SaveProgramSettings() {
  SaveProfileInt("Config", "LedRange", ledRange);
  SaveProfileInt("Config", "LedZoom", ledZoom);
}

// On failure it returns before touching the size, the type or their fields, so those keep their
// former values.
bool TallyxDialog::ReadHistogramHeader(const std::string& path) {
  PluginVolumeHeader header;
  if (!ReadPluginVolumeHeader(path, header)) return false;
  x = header.x;
  y = header.y;
  z = header.z;
  dataType = header.type;
  sizeXY.SetTextF("%u×%u", x, y);
  sizeZ.SetTextF("%u", z);
  // The cast makes x * y a 64-bit product. Both divisions cut off the remainder: 1024 × 1024 × 512
  // gives 1048576 / 1000 = 1048, times 512 = 536576, / 1000 = 536. A volume of 32 × 16 × 4 shows
  // 0.
  voxels.SetTextF("%llu x10⁶", (unsigned long long)(uint64_t(x) * y / 1000 * z / 1000));
  return true;
}

// An empty argument means the current dataPath. Both path checks return before a data field
// changes; the header must be read before the load, which needs its sizes and type.
void TallyxDialog::OpenHistogramData(const std::string& given) {
  const std::string path = given.empty() ? dataPath : given;
  if (!FileExists(path)) {
    // A data path handed over that names no file is said, as the other plug-ins say it; what
    // is shown stays.
    if (!path.empty()) {
      status.ShowWindow(platform::kSwShow);
      status.SetText(MissingDataText() + "  " + GetPathFileName(path, true));
    }
    return;
  }
  const std::string ext = GetPathExtLower(path);
  if (ext != "raw" && ext != "kdz") {
    // Said as the siblings say it; the data set shown stays.
    status.ShowWindow(platform::kSwShow);
    status.SetText(NotDataSetText(path, VolumeExtensions::RawOrKdz) + "  " + GetPathFileName(path, true));
    return;
  }
  for (CSta* s : {&rowLabels[0], &rowLabels[1], &folder1, &folder2, &fileName}) s->ShowWindow(platform::kSwShow);
  std::string first, second;
  plugin::SplitFolderLines(GetPathFolder(path), 60, first, second);
  folder1.SetText(first);
  folder2.SetText(second);
  fileName.SetText(GetPathFileName(path, true));
  dataPath = path;
  if (!ReadHistogramHeader(path)) return;
  status.ShowWindow(platform::kSwShow);
  std::string text;
  BusyScope busy;
  ReadingReporter reporter(status);
  // MET_USHORT passes false, so 40000 counts as positive; types 1 and 0 both pass true.
  const bool ok = histogram.Load(path, x, y, z, dataType == 2 ? false : true, reporter, &text,
                                 CodecWorkerCount);
  status.SetText(text);
  // After a failed load the status field stays visible with the text from Load, and the shares,
  // levels and graphs are not updated.
  if (!ok) return;
  status.ShowWindow(platform::kSwHide);
  // Order is negative, zero, positive: a MET_USHORT volume with 40000 in a quarter of its voxels
  // and 0 elsewhere shows 0.0, 75.0 and 25.0.
  for (int i = 0; i < 3; ++i) shares[size_t(i)].SetText(ShareText(histogram, i));
  for (int i = 0; i < 4; ++i) levels[size_t(i)].SetTextF("%u", histogram.levels()[i]);
  levels[4].SetTextF("%u", histogram.maximum());
  UpdateHistogramGraphs();
}

void TallyxDialog::UpdateHistogramGraphs() {
  // A lamp can be clicked before a data set is loaded. The choice is kept in ledRange or ledZoom
  // and takes effect with the first load.
  if (histogram.nmax() == 0) return;
  const int a = kHalfRanges[ledRange];
  graph1.curves = histogram.Curves(a, 1);
  graph2.curves = histogram.Curves(a, kZooms[ledZoom]);
  for (HistogramGraphWindow* g : {&graph1, &graph2}) {
    const platform::Rect r = g->GetClientRect();
    g->graph.Setup(g->curves.xMin, g->curves.xMax, kTicks[ledRange], {}, r.Width(), r.Height());
    // These point into the storage of g->curves, so they must be set again whenever the curves are
    // replaced, and before Redraw uses them.
    g->graph.barPoints = g->curves.linear.data();
    g->graph.linePoints = g->curves.log.data();
    g->graph.SetTopLabel(histogram.maxLabel());
    g->Redraw();
  }
}

namespace {

// The lamp of a one-of group that was released: its index, lit alone; -1 for another control.
template <size_t N>
int ChooseLamp(std::array<CLed, N>& lamps, const platform::Window* control) {
  int chosen = -1;
  for (size_t i = 0; i < N; ++i)
    if (control == &lamps[i]) chosen = int(i);
  // Leaving before the second loop keeps this group as it was when the control belongs elsewhere,
  // which lets OnProgramNotify try one group after the other.
  if (chosen < 0) return -1;
  for (size_t j = 0; j < N; ++j) {
    // Rewrites the whole group, so releasing the lamp that is already lit leaves it lit instead of
    // switching it off.
    lamps[j].state = int(j) == chosen;
    lamps[j].Draw();
  }
  return chosen;
}

}  // namespace

// Other codes, such as a right release, are ignored here. The lamp's index is stored directly as
// the table index, so lamp order and table order must match.
void TallyxDialog::OnProgramNotify(platform::Window* control, platform::LParam code) {
  if (code != kNotifyRelease) return;
  if (const int range = ChooseLamp(rangeLamps, control); range >= 0) {
    ledRange = range;
    UpdateHistogramGraphs();
  } else if (const int zoom = ChooseLamp(zoomLamps, control); zoom >= 0) {
    ledZoom = zoom;
    UpdateHistogramGraphs();
  }
}

void TallyxDialog::OnProgramDropFiles(const std::vector<std::string>& paths) {
  // Of several files dropped together, the first is opened and the rest are ignored.
  if (!paths.empty()) OpenHistogramData(paths[0]);
}
