#include "plugins/tallyx/tallyx_dialog.h"

#include <algorithm>
#include <cstdio>

#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"
#include "plugin_shell/volume_header.h"

using namespace volmira;
using namespace volmira::plugin;

namespace {

constexpr int kHalfRanges[3] = {4000, 10000, 32000};
constexpr int kTicks[3] = {-120, 96, -150};
constexpr int kZooms[4] = {40, 20, 10, 5};

constexpr auto& Item = plugin::TemplateItem;

platform::DialogTemplate TallyxTemplate() {
  platform::DialogTemplate t;
  t.position = {100, 100};
  t.clientSize = {642, 668};
  auto& c = t.controls;
  c.push_back(Item(1010, 120, 3, 380, 24));
  c.push_back(Item(1020, 10, 30, 620, 20));
  c.push_back(Item(1041, 10, 180, 300, 10));
  c.push_back(Item(1042, 330, 180, 300, 10));
  c.push_back(Item(1051, 10, 415, 300, 10));
  c.push_back(Item(1052, 330, 415, 300, 10));
  c.push_back(Item(1031, 10, 55, 620, 18));
  c.push_back(Item(1032, 10, 73, 620, 18));
  c.push_back(Item(1033, 10, 91, 620, 18));
  for (uint32_t i = 0; i < 3; ++i) c.push_back(Item(1060 + i, 10 + 200 * int(i), 115, 190, 18));
  for (uint32_t i = 0; i < 3; ++i) c.push_back(Item(1090 + i, 10 + 200 * int(i), 138, 190, 18));
  for (uint32_t i = 0; i < 5; ++i) c.push_back(Item(1093 + i, 10 + 124 * int(i), 161, 118, 18));
  c.push_back(Item(1040, 10, 190, 620, 200));
  for (uint32_t i = 0; i < 3; ++i) c.push_back(Item(1070 + i, 10 + 90 * int(i), 395, 84, 20));
  c.push_back(Item(1050, 10, 425, 620, 200));
  for (uint32_t i = 0; i < 4; ++i) c.push_back(Item(1080 + i, 10 + 70 * int(i), 630, 64, 20));
  return t;
}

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

void HistogramGraphWindow::Redraw() {
  platform::DeviceContext dc(this);
  if (!dc.IsValid()) return;
  graph.DrawAxes(dc);
  graph.DrawLogCurve(dc);
}

TallyxDialog::TallyxDialog() : PluginDialog(TallyxTemplate(), TallyxFrame()) {}

void TallyxDialog::BindProgramControls() {
  BindControl(1010, heading);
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

void TallyxDialog::InitProgram() {
  // Indices from the settings file choose table entries: out of range is the default.
  ledRange = LoadProfileInt("Config", "LedRange", 0);
  if (ledRange < 0 || ledRange > 2) ledRange = 0;
  ledZoom = LoadProfileInt("Config", "LedZoom", 1);
  if (ledZoom < 0 || ledZoom > 3) ledZoom = 1;
  status.Setup(0x64C8FF, "");
  heading.Setup(0xFFFFFF, "");
  for (size_t i = 0; i < 4; ++i) {
    graphTitles[i].fontHeight = 12;  // the 10-pixel rows above the graphs
    graphTitles[i].Setup(i % 2 ? 0xA0A0FF : 0x50DC50, "");
  }
  for (CSta* s : {&folder1, &folder2, &fileName, &sizeXY, &sizeZ, &voxels}) s->Setup(0x00FFFF, "---");
  for (CSta& s : shares) s.Setup(0x00FFFF, "---");
  for (CSta& s : levels) s.Setup(0x00FFFF, "---");
  for (int i = 0; i < 3; ++i)
    rangeLamps[size_t(i)].Create("", "", i == ledRange, FormatText("±%d", kHalfRanges[i]), 4);
  for (int i = 0; i < 4; ++i)
    zoomLamps[size_t(i)].Create("", "", i == ledZoom, FormatText("×%d", kZooms[i]), 4);
  for (HistogramGraphWindow* g : {&graph1, &graph2}) {
    const platform::Rect r = g->GetClientRect();
    g->graph.Setup(g == &graph1 ? -32000 : -2000, g == &graph1 ? 32000 : 2000,
                   g == &graph1 ? -150 : 0, {}, r.Width(), r.Height());
    g->graph.background = LabelPaletteColor(WindowBackgroundColor);
  }
}

void TallyxDialog::SetCaptions() {
  const bool ja = LanguageJa != 0;
  heading.SetText(ja ? "ボリュームデータ ボクセル値分布" : "VOXEL VALUE DISTRIBUTION");
  graphTitles[0].SetText(ja ? "Rawデータヒストグラム　リニアスケール" : "RAW data histogram　");
  graphTitles[2].SetText(ja ? "ゼロレベル近傍拡大　リニアスケール" : "Enlarged display near 0　");
  graphTitles[1].SetText(ja ? "対数スケール" : "Log scale");
  graphTitles[3].SetText(ja ? "対数スケール" : "Log scale");
}

void TallyxDialog::SaveProgramSettings() {
  SaveProfileInt("Config", "LedRange", ledRange);
  SaveProfileInt("Config", "LedZoom", ledZoom);
}

bool TallyxDialog::ReadHistogramHeader(const std::string& path) {
  PluginVolumeHeader header;
  if (!ReadPluginVolumeHeader(path, header)) return false;
  x = header.x;
  y = header.y;
  z = header.z;
  dataType = header.type;
  sizeXY.SetTextF("%u×%u", x, y);
  sizeZ.SetTextF("%u", z);
  voxels.SetTextF("%llu x10⁶", (unsigned long long)(uint64_t(x) * y / 1000 * z / 1000));
  return true;
}

void TallyxDialog::OpenHistogramData(const std::string& given) {
  const std::string path = given.empty() ? dataPath : given;
  if (!FileExists(path)) return;
  std::string first, second;
  plugin::SplitFolderLines(GetPathFolder(path), 60, first, second);
  folder1.SetText(first);
  folder2.SetText(second);
  fileName.SetText(GetPathFileName(path, true));
  const std::string ext = GetPathExtLower(path);
  if (ext != "raw" && ext != "kdz") return;
  dataPath = path;
  if (!ReadHistogramHeader(path)) return;
  status.ShowWindow(platform::kSwShow);
  std::string text;
  BusyScope busy;
  const bool ok = histogram.Load(path, x, y, z, dataType == 2 ? false : true, Reporter(), &text,
                                 CodecWorkerCount);
  status.SetText(text);
  if (!ok) return;
  status.ShowWindow(platform::kSwHide);
  for (int i = 0; i < 3; ++i) shares[size_t(i)].SetText(ShareText(histogram, i));
  for (int i = 0; i < 4; ++i) levels[size_t(i)].SetTextF("%u", histogram.levels()[i]);
  levels[4].SetTextF("%u", histogram.maximum());
  UpdateHistogramGraphs();
}

void TallyxDialog::UpdateHistogramGraphs() {
  if (histogram.nmax() == 0) return;
  const int a = kHalfRanges[ledRange];
  graph1.curves = histogram.Curves(a, 1);
  graph2.curves = histogram.Curves(a, kZooms[ledZoom]);
  for (HistogramGraphWindow* g : {&graph1, &graph2}) {
    const platform::Rect r = g->GetClientRect();
    g->graph.Setup(g->curves.xMin, g->curves.xMax, kTicks[ledRange], {}, r.Width(), r.Height());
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
  if (chosen < 0) return -1;
  for (size_t j = 0; j < N; ++j) {
    lamps[j].state = int(j) == chosen;
    lamps[j].Draw();
  }
  return chosen;
}

}  // namespace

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
  if (!paths.empty()) OpenHistogramData(paths[0]);
}
