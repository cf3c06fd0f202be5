/*
 * Lays out and runs a panel of eight rows of segment figures. A finished change of the low cut
 * selects all rows, then ComputeStats fills the statistics from the open data set and ShowStats
 * turns them into cell texts and lamp states. Those lamp states decide which clicks count, since a
 * dark row lamp or Seg V starts no export. During an export countdownLamp_ points at the lamp that
 * shows the percentage, and the running flags turn a further click into a stop request. The low
 * cut also sets a display level in the view, which stays after the release while Hold is on.
 */
#include "viewer/mask/c_seg_info.h"

#include <algorithm>

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/overlays/c_bar_num.h"

namespace volmira {

namespace {

int DuX(int v) { return DialogUnitsX(v, DpiStep); }
int DuY(int v) { return DialogUnitsY(v, DpiStep); }
constexpr int kLeftUp = 514;
constexpr int kCellX[8] = {33, 57, 82, 105, 130, 154, 182, 206};

// Position and width are in dialog units. An empty text is filled by SetCaptions in the chosen
// language; the others read the same in both.
struct Label {
  int id, x, y, w;
  const char* text;
};
// Headings and units of template 157; ids above 9205 are this panel's own labels.
constexpr Label kLabels[] = {
    {9201, 6, 22, 24, ""},   {9202, 32, 22, 24, ""},     {9203, 57, 22, 24, ""},
    {9206, 95, 22, 16, "λ₁"}, {9204, 115, 22, 30, ""},   {9207, 146, 22, 16, "λ₂"},
    {9205, 177, 22, 55, ""}, {9230, 33, 33, 22, "mm³"},  {9231, 57, 33, 22, "％"},
    {9232, 84, 33, 22, "mean"}, {9233, 108, 33, 22, "SD"}, {9234, 133, 33, 22, "mean"},
    {9235, 158, 33, 22, "SD"}, {9236, 184, 33, 22, "mean"}, {9237, 210, 33, 22, "SD"},
    {9221, 5, 144, 46, ""},
};

// Both edges are converted from dialog units rather than the width, so controls that share an edge
// in units also share it in pixels, whatever the rounding.
platform::Rect R(int x, int y, int w, int h) { return platform::Rect{DuX(x), DuY(y), DuX(x + w), DuY(y + h)}; }

platform::DialogTemplate SegInfoTemplate() {
  platform::DialogTemplate t;
  t.title = "SegInfo";
  t.position = {500, 500};
  t.clientSize = {DuX(240), DuY(160)};
  t.style = platform::kWsPopup;
  t.exStyle = platform::kWsExToolWindow;
  auto add = [&](int id, platform::Rect r) {
    platform::DialogControl c;
    c.id = uint32_t(id);
    c.rect = r;
    t.controls.push_back(c);
  };
  add(9000, R(19, 6, 204, 8));
  add(9199, R(226, 4, 10, 7));
  add(9003, R(8, 33, 20, 8));
  for (int k = 0; k < 8; ++k) {
    add(9010 + k, R(8, 45 + 12 * k, 20, 8));
    // A cell's id is 9100 plus ten times the row plus the column, so row 2, column 3 is 9123.
    // DoDataExchange must use the same sum. The highest id, 9177, stays below the 9199 of the
    // close lamp.
    for (int j = 0; j < 8; ++j) add(9100 + 10 * k + j, R(kCellX[j], 45 + 12 * k, 22, 8));
  }
  add(9001, R(53, 145, 115, 7));
  add(9005, R(176, 144, 18, 9));
  add(9004, R(199, 144, 29, 9));
  for (const Label& l : kLabels) add(l.id, R(l.x, l.y, l.w, 8));
  return t;
}

}  // namespace

CSegInfo::CSegInfo(MaskHost& host, platform::Window* owner)
    : platform::Dialog(SegInfoTemplate(), owner), host_(host) {
  // Keeps the order of kLabels, since OnInitDialog pairs the two by index. The labels sit on the
  // heap, so their addresses hold when the vector grows.
  for (const Label& l : kLabels) labels_.emplace_back(l.id, std::make_unique<CSta>());
}

void CSegInfo::DoDataExchange() {
  BindControl(9000, title_);
  BindControl(9199, close_);
  BindControl(9003, segV_);
  for (int k = 0; k < 8; ++k) {
    BindControl(uint32_t(9010 + k), rowLamps_[size_t(k)]);
    // Ids step by ten a row but storage by eight: id 9123 binds to cells_[19].
    for (int j = 0; j < 8; ++j) BindControl(uint32_t(9100 + 10 * k + j), cells_[size_t(k) * 8 + j]);
  }
  BindControl(9001, lowCut_);
  BindControl(9005, hold_);
  BindControl(9004, skelton_);
  for (auto& [id, label] : labels_) BindControl(uint32_t(id), *label);
}

bool CSegInfo::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(222);  // seen through where the desktop composites windows
  close_.Create("", "", 1, "\u00d7", 0x80002, 22, -2);
  segV_.Create("", "", 0, "Seg V", 0x90008);
  for (int k = 0; k < 8; ++k) {
    rowLamps_[size_t(k)].Create("", "", 0, FormatText("Seg %d", k + 1), unsigned(k + 1) | 0x90000);
    for (int j = 0; j < 8; ++j) cells_[size_t(k) * 8 + j].Setup(-1, "---");
  }
  lowCut_.SetupLog("config", "LowCut", 1000, 100, 10000, 0x1010003);
  skelton_.Create("", "", 0, "Skelton", 0x10003);
  hold_.Create("", "", 0, "Hold", 3);
  title_.Setup(-1, "");
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i].second->Setup(-1, kLabels[i].text);
  NarrowLabelsToFit(*this);
  SetCaptions(0);
  return true;
}

// Flag 1 renews just the last heading, which depends on the host's difference mode; other values
// renew the language texts as well. Controls not yet created are passed over.
void CSegInfo::SetCaptions(int flag) {
  const bool ja = host_.LanguageJa();
  auto label = [&](int id, const char* japanese, const char* english) {
    for (auto& [i, l] : labels_)
      if (i == id && l->IsCreated()) l->SetText(ja ? japanese : english);
  };
  if (host_.DifMode() == 1)
    label(9205, "酸素飽和度", "O₂ saturation");
  else
    label(9205, "差分比率 ％", "differential");
  if (flag == 1) return;
  label(9201, "出力", "output");
  label(9202, "体積", "volume");
  label(9203, "占有率", "vessel");
  label(9204, "輝度情報", "intensity");
  label(9221, "対象輝度範囲", "Target Range");
  if (skelton_.IsCreated()) skelton_.SetText(ja ? "芯線表示" : "Skelton");
  if (hold_.IsCreated()) hold_.SetText(ja ? "保持" : "Hold");
  if (title_.IsCreated()) title_.SetText(ja ? "セグメント情報" : "SEGMENT INFORMATION");
}

void CSegInfo::SaveSettings() {
  if (lowCut_.IsCreated()) lowCut_.SaveProfile();
}

bool CSegInfo::PreTranslateMessage(platform::Message& message) {
  if (PanelPreTranslateMessage(message)) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

void CSegInfo::OnPaint() {
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, platform::Rgb(140, 140, 140));
}

platform::LResult CSegInfo::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  // The sending control arrives as a pointer in wParam and the mouse event in lParam; the other
  // overload gets them as id and event.
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

// The state is set even without a window, so code that tests it works before the panel is created;
// just the drawing is skipped.
void CSegInfo::SetLamp(CLed& lamp, bool on) {
  lamp.state = on ? 1 : 0;
  if (lamp.IsCreated()) lamp.Draw();
}

void CSegInfo::SetSkeltonLamp(bool on) { SetLamp(skelton_, on); }

// The level sent to the view is read back from the bar and cut to a whole number, or is 0 when
// Hold is off. The statistics are not recomputed here.
void CSegInfo::ApplyLowCut(double lowCut, bool hold) {
  lowCut_.SetDouble(lowCut);
  if (lowCut_.IsCreated()) lowCut_.Refresh();
  SetLamp(hold_, hold);
  host_.SetLowCutDisplayLevel(hold ? int(lowCut_.value) : 0);
  host_.RequestRender();
}

void CSegInfo::Hide() {
  ShowWindow(platform::kSwHide);
  host_.SetSegmentInfoLamp(false);
}

void CSegInfo::OnRButtonUp(unsigned, platform::Point) { Hide(); }

// The arguments are ignored, so showing and hiding alike drop Hold and set the view's level to 0.
// The low cut value itself stays.
void CSegInfo::OnShowWindow(bool, unsigned) {
  if (hold_.state) {
    SetLamp(hold_, false);
    host_.RequestRender();
  }
  host_.SetLowCutDisplayLevel(0);
}

// The pointers are borrowed from the data set, which must stay loaded while the result is in use.
// Without voxels the description comes back empty.
SegmentVolume CSegInfo::VolumeNow() const {
  const VolumeDataSet& d = host_.Data();
  SegmentVolume v;
  if (d.voxelCount == 0) return v;
  v.voxels = d.voxels.get();
  v.diffPercent = d.diffPercent.get();
  v.labels = d.segmentLabels.get();
  v.width = d.width, v.height = d.height, v.depth = d.depth;
  v.hasPartner = d.hasPartner == 1;
  v.lowCut = lowCut_.value;
  v.extinction = Extinction{d.extinction[0], d.extinction[1], d.extinction[2], d.extinction[3]};
  return v;
}

// Progress overwrites the title, so ShowStats has to follow to put the panel's name back.
void CSegInfo::ComputeStats() {
  ComputeSegmentStats(VolumeNow(), segmentSelector, host_.WorkerCount(), stats, [this](int p) {
    if (title_.IsCreated()) title_.SetText(FormatText("ボリュームデータ解析中 %3d%%", p));
  });
}

void CSegInfo::ShowStats() {
  const VolumeDataSet& d = host_.Data();
  // A negative selector covers rows 0 to 7. A selector of 2 gives k0 = 2 and k1 = 3, so the other
  // rows keep their texts and lamps.
  const int k0 = segmentSelector < 0 ? 0 : segmentSelector, k1 = segmentSelector < 0 ? 8 : segmentSelector + 1;
  for (int k = k0; k < k1; ++k) {
    rows[size_t(k)] = FormatSegmentRow(stats[size_t(k)], d.voxelSize, d.hasPartner == 1, host_.DifMode());
    SetLamp(rowLamps_[size_t(k)], rows[size_t(k)].lit);
    host_.SetSegmentLamp(k, rows[size_t(k)].lit);
    for (int j = 0; j < 8; ++j) {
      // Without a window the text still goes into the caption, which is what Cell() reads.
      CSta& cell = cells_[size_t(k) * 8 + j];
      if (cell.IsCreated()) cell.SetText(rows[size_t(k)].cells[size_t(j)]);
      else cell.caption = rows[size_t(k)].cells[size_t(j)];
    }
  }
  SetLamp(segV_, true);
  if (title_.IsCreated()) title_.SetText(host_.LanguageJa() ? "セグメント情報" : "SEGMENT INFORMATION");
}

void CSegInfo::ShowCountdown(int percent) {
  if (countdownLamp_ && countdownLamp_->IsCreated()) countdownLamp_->SetText(FormatText("%d", percent));
}

// Returns silently without voxels or segment labels. The running flag is set before the export and
// cleared after it, so a click on Seg V in between asks for a stop.
void CSegInfo::WriteSegmentVolume() {
  const VolumeDataSet& d = host_.Data();
  if (d.voxelCount == 0 || !d.segmentLabels) return;
  volumeRunning_ = true;
  countdownLamp_ = &segV_;
  host_.SetMaskBusy(true);
  const ExportOutcome r = WriteSegmentVolumeFile(d.dataPath, d.segmentLabels.get(), d.width, d.height, d.depth, *this);
  host_.SetMaskBusy(false);
  countdownLamp_ = nullptr;
  segV_.SetText("Seg V");
  volumeRunning_ = false;
  if (r == ExportOutcome::kFailed) {
    const std::string path = GetPathWithoutExt(d.dataPath) + ".segvol";
    host_.ShowMessage("書き込めません:\n" + path, "Cannot write:\n" + path);
  }
}

// All lines are built in memory before the file is written, so a stop skips the write altogether.
// k counts from 0 but the file name from 1: k = 2 with head.raw gives head.seg3.csv.
void CSegInfo::WriteSegmentCsv(int k) {
  const VolumeDataSet& d = host_.Data();
  if (d.voxelCount == 0 || !d.segmentLabels) return;
  const std::string partner = host_.PartnerPath();
  const std::string ext = GetPathExtLower(d.dataPath);
  if (ext != "raw" && ext != "kdz" && ext != "dcm") return;
  // Only that the data can still be read; the values come from memory.
  if (!platform::CanReadRegularFile(d.dataPath) ||
      (!partner.empty() && !platform::CanReadRegularFile(partner)))
    return;
  tableRunning_ = true;
  countdownLamp_ = &rowLamps_[size_t(k)];
  host_.SetMaskBusy(true);
  bool stopped = false;
  const std::vector<std::string> lines = SegmentCsvLines(VolumeNow(), k, !partner.empty(), *this, stopped);
  // Dark until the write is over, so OnWidgetNotify ignores clicks on this row meanwhile.
  SetLamp(rowLamps_[size_t(k)], false);
  const std::string path = GetPathWithoutExt(d.dataPath) + FormatText(".seg%d.csv", k + 1);
  if (stopped) {
    // The request has been obeyed; taking it back keeps it from lingering into the next job.
    host_.ClearStop();
  } else if (!WriteTextFile(path, lines, int(lines.size()), "")) {
    host_.ShowMessage("書き込めません:\n" + path, "Cannot write:\n" + path);
  }
  host_.SetMaskBusy(false);
  countdownLamp_ = nullptr;
  rowLamps_[size_t(k)].SetText(FormatText("Seg %d", k + 1));
  SetLamp(rowLamps_[size_t(k)], true);
  tableRunning_ = false;
}

void CSegInfo::OnWidgetNotify(int id, int event) {
  const bool pressed = event == kLeftUp;
  if (id == 9199 && pressed) {
    Hide();
    return;
  }
  if (id == 9003 && pressed && segV_.state) {
    if (volumeRunning_) host_.RequestStop();
    else WriteSegmentVolume();
    return;
  }
  if (id >= 9010 && id < 9018) {
    const int k = id - 9010;
    CLed& lamp = rowLamps_[size_t(k)];
    if (event == 517 && lamp.state) {
      host_.CopyToDesktopClipboard(FormatSegmentClipboardRow(k + 1, rows[size_t(k)]));
    } else if (pressed && lamp.state) {
      // One flag serves all eight rows: while a table is being built, a click on any lit row lamp
      // stops it.
      if (tableRunning_) host_.RequestStop();
      else WriteSegmentCsv(k);
    }
    return;
  }
  if (id == 9004 && pressed && skelton_.state) {
    SetLamp(skelton_, false);
    host_.ApplyThinFile();
    return;
  }
  if (id == 9001) {
    if (event == 520 && !EnterBarNumber(lowCut_)) return;  // a typed low cut; Cancel keeps it
    // Pressing shows the current cut in the view at once. Moves with the button held match neither
    // branch, so the statistics wait for the release.
    if (event == 513) {
      host_.SetLowCutDisplayLevel(int(lowCut_.value));
      host_.RequestRender();
    } else if (event == kLeftUp || !platform::IsKeyDown(platform::kVkLButton)) {
      if (!hold_.state) host_.SetLowCutDisplayLevel(0);
      host_.RequestRender();
      // The cut applies to all segments, so a selection of a single row is dropped before
      // recomputing.
      segmentSelector = -1;
      ComputeStats();
      ShowStats();
    }
    return;
  }
  if (id == 9005 && pressed) {
    SetLamp(hold_, !hold_.state);
    host_.SetLowCutDisplayLevel(hold_.state ? int(lowCut_.value) : 0);
    host_.RequestRender();
  }
}

}  // namespace volmira
