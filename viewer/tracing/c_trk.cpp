/*
 * Grows tracks through a volume from roots picked in the view, and paints, saves or turns the
 * result into a trimming mask. Clicks in the view add roots to `grower`, and the controls reach
 * the growth through `values`: TakeControls copies them in, ShowValues writes them back after a
 * preset or a settings line. RunTracking prepares the work volumes and returns when the run is
 * over, so the buttons that stop, step or end a run are handled while it is still on the stack.
 * They speak to it through the host's stop flag, `running` and `endAsked`. The nodes lie on the
 * host's pixel layer and the roots on its drawing layer, and a result counts as `unsaved` until it
 * is saved, declined or forgotten.
 */
#include "viewer/tracing/c_trk.h"

#include <algorithm>

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "viewer/data/trim_lasso.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/tracing/trace_colors.h"
#include "viewer/tracing/track_file.h"

namespace volmira {

namespace {

// The event number of a lamp's notification is the Win32 mouse message: 514 is WM_LBUTTONUP, 517
// WM_RBUTTONUP. Lamps act on the release of the button.
constexpr int kLeftUp = 514, kRightUp = 517;

// Template 146 in dialog units (240 x 249); 1.5 pixels a unit at 96 pixels per inch.
struct ControlPlace {
  // Width and height, not the right and bottom edges; TrkTemplate adds them to x and y.
  int id, x, y, w, h;
};
// This table feeds three steps: TrkTemplate creates the controls, the constructor makes a caption
// label for ids below 6200, and DoDataExchange binds the ids that Lamp knows. A slider, number
// field or counter added here also needs its own BindControl line or an entry in kCounterIds.
constexpr ControlPlace kPlaces[] = {
    // Work volume and growth conditions (left column).
    {6001, 8, 3, 70, 8}, {6200, 10, 13, 28, 9}, {6201, 40, 13, 28, 9}, {6202, 70, 13, 28, 9},
    {6203, 100, 13, 28, 9}, {6101, 8, 26, 70, 8}, {6004, 10, 36, 52, 8}, {6210, 64, 36, 40, 8},
    {6005, 10, 46, 52, 8}, {6211, 64, 47, 66, 6}, {6006, 10, 56, 52, 8}, {6212, 64, 57, 66, 6},
    {6007, 10, 66, 52, 8}, {6213, 64, 67, 66, 6}, {6220, 10, 78, 8, 8}, {6010, 20, 78, 110, 8},
    {6011, 10, 88, 52, 8}, {6221, 64, 89, 66, 6}, {6230, 10, 100, 8, 8}, {6020, 20, 100, 110, 8},
    {6021, 10, 110, 52, 8}, {6231, 64, 111, 66, 6}, {6022, 10, 120, 52, 8}, {6232, 64, 121, 66, 6},
    {6023, 10, 130, 52, 8}, {6233, 64, 131, 66, 6}, {6237, 10, 142, 8, 8}, {6025, 20, 142, 110, 8},
    {6605, 10, 154, 28, 9}, {6606, 40, 154, 20, 9}, {6607, 62, 154, 20, 9}, {6608, 84, 154, 20, 9},
    {6609, 106, 154, 24, 9},
    // Display settings.
    {6008, 8, 168, 70, 8}, {6041, 10, 178, 40, 8}, {6601, 52, 178, 18, 9}, {6042, 72, 178, 16, 8},
    {6600, 90, 178, 18, 9}, {6235, 10, 190, 8, 8}, {6030, 20, 190, 110, 8}, {6234, 10, 200, 8, 8},
    {6031, 20, 200, 110, 8}, {6236, 10, 210, 8, 8}, {6032, 20, 210, 110, 8}, {6033, 10, 221, 50, 8},
    {6603, 62, 220, 22, 9}, {6610, 86, 220, 22, 9}, {6611, 110, 220, 22, 9}, {6602, 10, 233, 28, 9},
    {6604, 40, 233, 40, 9},
    // Stack information, edge attributes and results (right column); the headings of the
    // paired figures stand over their columns.
    {6002, 140, 3, 90, 8}, {6003, 188, 12, 26, 8}, {6009, 214, 12, 22, 8},
    {6104, 142, 20, 46, 8}, {6400, 190, 20, 22, 8}, {6401, 214, 20, 22, 8},
    {6105, 142, 28, 46, 8}, {6410, 190, 28, 22, 8}, {6411, 214, 28, 22, 8},
    {6106, 142, 36, 46, 8}, {6420, 214, 36, 22, 8},
    {6107, 142, 44, 46, 8}, {6421, 214, 44, 22, 8},
    {6108, 142, 52, 46, 8}, {6430, 190, 52, 22, 8}, {6431, 214, 52, 22, 8},
    {6110, 142, 60, 46, 8}, {6450, 190, 60, 22, 8}, {6451, 214, 60, 22, 8},
    {6128, 140, 71, 90, 8}, {6130, 188, 80, 48, 8},
    {6121, 142, 88, 46, 8}, {6500, 190, 88, 22, 8}, {6501, 214, 88, 22, 8},
    {6122, 142, 96, 46, 8}, {6510, 190, 96, 22, 8}, {6511, 214, 96, 22, 8},
    {6123, 142, 104, 46, 8}, {6520, 190, 104, 22, 8}, {6521, 214, 104, 22, 8},
    {6124, 142, 112, 46, 8}, {6530, 190, 112, 22, 8}, {6531, 214, 112, 22, 8},
    {6125, 142, 120, 46, 8}, {6540, 190, 120, 22, 8}, {6541, 214, 120, 22, 8},
    {6126, 142, 128, 46, 8}, {6550, 190, 128, 22, 8}, {6551, 214, 128, 22, 8},
    {6127, 142, 136, 46, 8}, {6560, 190, 136, 22, 8}, {6561, 214, 136, 22, 8},
    {6129, 140, 148, 90, 8},
    {6131, 142, 158, 46, 8}, {6570, 190, 158, 46, 8}, {6132, 142, 167, 46, 8}, {6571, 190, 167, 46, 8},
    {6133, 142, 176, 46, 8}, {6572, 190, 176, 46, 8}, {6134, 142, 185, 46, 8}, {6573, 190, 185, 46, 8},
    {6460, 190, 196, 46, 8},
    // Run buttons.
    {6301, 140, 208, 30, 10}, {6302, 172, 208, 30, 10}, {6303, 204, 208, 30, 10},
    {6304, 140, 221, 62, 11}, {6305, 204, 221, 30, 11}, {6306, 140, 235, 94, 10},
};

// SetCaptions looks an id up among the lamps first and then among the labels, so one table serves
// both. The preset lamps 6606 to 6608 have no row: their digits are given when they are created.
struct Caption {
  int id;
  const char* japanese;
  const char* english;
};
// Captions of the labels and lamps; the start button's follows the run (ShowStartCaption).
constexpr Caption kCaptions[] = {
    {6001, "ワークボリューム", "work volume"}, {6200, "画素値", "direct"}, {6201, "平均値", "linear"},
    {6202, "中央値", "median"}, {6203, "再作成", "Remake"}, {6101, "拡張許容条件", "Conditions"},
    {6004, "起点輝度", "Root"}, {6005, "許容下限値 ％", "Value range (%)"}, {6006, "局所変動幅", "Local diff"},
    {6007, "最大距離", "Max gen."}, {6010, "ギャップ先の枝を接続する", "Connect over gap edges"},
    {6011, "ギャップ幅", "Gap width"}, {6020, "拡張枝の事後判定を行う", "Enable post selection"},
    {6021, "枝最小長", "Min length"}, {6022, "輝度変動幅", "Value range"}, {6023, "サイズ変動幅", "Accept size"},
    {6025, "起点からの距離を考慮する", "Apply distance from root"}, {6605, "デフォルト", "Default"},
    {6609, "保存", "Save"}, {6008, "表示設定", "Display settings"}, {6041, "サイズー入力点", "Size of node"},
    {6042, "線", "line"}, {6030, "区間ごとに枝の色を変更する", "Change colors by edge "},
    {6031, "削除する枝を表示", "Show erase edges"}, {6032, "消す", "Hide"}, {6033, "トレースライン色", "Trace line color"},
    {6604, "手動トレース", "Hand trace"}, {6002, "スタック情報", "Stack infomation"}, {6104, "枝属性情報", "branch info"},
    {6105, "分岐点座標", "bifurcation"}, {6106, "世代内点数", "dots in gen."}, {6107, "枝内画素数", "dots in edge"},
    {6108, "リンク画素数", "linked voxels"}, {6110, "拡張世代", "generation"}, {6128, "拡張枝情報", "Edge attributes"},
    {6121, "識別番号", "edge ID"}, {6122, "平均画素値", "ave value"}, {6123, "平均断面積", "ave area"},
    {6124, "終端画素値", "end value"}, {6125, "終端断面積", "end area"}, {6126, "開始部世代", "bgn gene"},
    {6127, "世代幅", "gene width"}, {6129, "抽出結果", "Results"}, {6131, "併合数", "joined"},
    {6132, "削除数", "delete"}, {6133, "抽出数", "extract"}, {6134, "総画素数", "total dots"},
    {6603, "ID", "ID"}, {6610, "深度", "Depth"}, {6611, "差分", "Diff"}, {6602, "非表示", "Hide"},
    {6301, "入力消去", "Init"}, {6302, "消去", "Clear"}, {6303, "ステップ", "Step"}, {6305, "保存", "Save"},
    {6306, "トリミング領域", "Trimming"},
    // The column headings, in English in both languages.
    {6003, "pointer", "pointer"}, {6009, "peak", "peak"}, {6130, "parent   child", "parent   child"},
};

// The counter labels: stack information, edge attributes (parent / child) and results.
constexpr int kCounterIds[] = {6400, 6401, 6410, 6411, 6420, 6421, 6430, 6431, 6450, 6451, 6500, 6501, 6510,
                               6511, 6520, 6521, 6530, 6531, 6540, 6541, 6550, 6551, 6560, 6561, 6570, 6571,
                               6572, 6573, 6460};

// DpiStep is read at the call, so the template is laid out for the scaling in force when the panel
// is constructed. At 96 pixels per inch the width of 240 units gives 360 pixels.
int DuX(int v) { return DialogUnitsX(v, DpiStep); }
int DuY(int v) { return DialogUnitsY(v, DpiStep); }

platform::DialogTemplate TrkTemplate() {
  platform::DialogTemplate t;
  t.title = "Trk";
  t.position = {500, 500};
  t.clientSize = {DuX(240), DuY(249)};
  t.style = platform::kWsPopup;  // shown by the trace lamp
  t.exStyle = platform::kWsExToolWindow;
  for (const ControlPlace& p : kPlaces) {
    platform::DialogControl c;
    c.id = uint32_t(p.id);
    // The far edges are scaled from the sum, not by adding two scaled lengths, so that rounding
    // cannot shift an edge: x 10 and width 28 scale 38 units, which is 57 pixels at 96 per inch.
    c.rect = platform::Rect{DuX(p.x), DuY(p.y), DuX(p.x + p.w), DuY(p.y + p.h)};
    t.controls.push_back(c);
  }
  return t;
}

// The caption labels are the ids below the lamps'.
bool IsCaptionLabel(int id) { return id < 6200; }

// A COLORREF (0x00BBGGRR) as a pixel (0x00RRGGBB).
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

// The labels have to exist before DoDataExchange binds them, so they are made here and not when
// the window is initialised. Each is held by its own pointer, so its address stays the same while
// the list grows.
CTrk::CTrk(TrackerHost& host, platform::Window* owner) : platform::Dialog(TrkTemplate(), owner), host_(host) {
  for (const ControlPlace& p : kPlaces)
    if (IsCaptionLabel(p.id)) labels_.emplace_back(p.id, std::make_unique<CSta>());
  for (int id : kCounterIds) labels_.emplace_back(id, std::make_unique<CSta>());
  // Capacity only; the list starts empty. The extra place lets the roots go one past kMaxRoots
  // before the storage has to move.
  grower.roots.reserve(RegionGrower::kMaxRoots + 1);
  grower.nodes.reserve(1024);
}

// Null for an id that has no label, which includes the ids of lamps; callers test for it.
CSta* CTrk::Label(int id) {
  for (auto& [i, l] : labels_)
    if (i == id) return l.get();
  return nullptr;
}

// Null means that the id is not a lamp. DoDataExchange, SetCaptions and OnWidgetNotify rely on
// that to tell lamps from sliders, number fields and labels. The three colour lamps are listed one
// by one because their ids 6603, 6610 and 6611 do not follow each other.
CLed* CTrk::Lamp(int id) {
  switch (id) {
    case 6200: case 6201: case 6202: return &methods_[size_t(id - 6200)];
    case 6603: return &colorModes_[0];
    case 6610: return &colorModes_[1];
    case 6611: return &colorModes_[2];
    case 6605: case 6606: case 6607: case 6608: return &presets_[size_t(id - 6605)];
    case kRemake: return &remake_;
    case 6220: return &mergeOverGap_;
    case 6230: return &postSelector_;
    case 6237: return &ignoreDistance_;
    case 6609: return &presetSave_;
    case 6235: return &colorByEdge_;
    case 6234: return &showRejected_;
    case 6236: return &eraseRejected_;
    case kHide: return &hide_;
    case kHandTrace: return &handTrace_;
    case kInit: return &init_;
    case kClear: return &clear_;
    case kStep: return &step_;
    case kStart: return &start_;
    case kSave: return &save_;
    case kTrimming: return &trimming_;
    default: return nullptr;
  }
}

// Lamps are bound by walking the table; sliders, number fields and the root value need a line of
// their own here, because Lamp returns null for them.
void CTrk::DoDataExchange() {
  for (const ControlPlace& p : kPlaces)
    if (CLed* l = Lamp(p.id)) BindControl(uint32_t(p.id), *l);
  BindControl(6211, globalMin_);
  BindControl(6212, localDiff_);
  BindControl(6213, maxGeneration_);
  BindControl(6221, gapWidth_);
  BindControl(6231, minLength_);
  BindControl(6232, ratioAve_);
  BindControl(6233, ratioTip_);
  BindControl(6601, nodeSize_);
  BindControl(6600, lineSize_);
  BindControl(6210, root_);
  for (auto& [id, label] : labels_) BindControl(uint32_t(id), *label);
}

bool CTrk::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(222);  // seen through where the desktop composites windows
  values.method = ClampWorkMethod(LoadProfileInt("Trk", "RgVolMethod", 0));
  // The stored index just decides which preset lamp is lit. The preset's line is not applied at
  // the start: the sliders and condition lamps are set up under their own keys.
  preset = std::clamp(LoadProfileInt("Trk", "ParamPreset", 0), -1, 3);
  for (int i = 0; i < 3; ++i) methods_[size_t(i)].Create("", "", i == values.method, "", 4);
  remake_.Create("", "", 1, "", kLedPill | 4);
  globalMin_.SetupInt("Trk", "GlobalMin", 30, 0, 100, 4, 0);
  localDiff_.SetupInt("Trk", "LocalDiff", 100, 0, 400, 4, 0);
  maxGeneration_.SetupLog("Trk", "MaxGeneration", 1000, 400, kMaxGenerationLimit, 0x10004);
  mergeOverGap_.Create("Trk", "MergeOverGap", 1, kCheckMark, 4);
  gapWidth_.SetupInt("Trk", "SearchOverGap", 3, 0, 10, 4, 0);
  postSelector_.Create("Trk", "PostSelector", 1, kCheckMark, 4);
  minLength_.SetupInt("Trk", "MinLength", 3, 1, 10, 4, 0);
  ratioAve_.SetupLog("Trk", "RatioAveVal", 0.8, 1.25, 0.5, 2.0, 0x40004);
  ratioTip_.SetupLog("Trk", "RatioTipSize", 0.5, 2.0, 0.2, 5.0, 0x40004);
  ignoreDistance_.Create("Trk", "IgnoreDistance", 1, kCheckMark, 4);
  const char* presetCaptions[] = {"", "1", "2", "3"};
  for (int i = 0; i < 4; ++i) presets_[size_t(i)].Create("", "", i == preset, presetCaptions[i], 4);
  presetSave_.Create("", "", 0, "", 2);
  nodeSize_.Create("Trk", "NodeSize", 5, 1, 16, 4);
  lineSize_.Create("Trk", "LineSize", 3, 1, 16, 4);
  colorByEdge_.Create("Trk", "ColorByEdge", 0, kCheckMark, 4);
  showRejected_.Create("Trk", "ShowRejectedEdge", 1, kCheckMark, 4);
  eraseRejected_.Create("Trk", "EraseRejectedEdge", 0, kCheckMark, 4);
  values.nodeColorMode = host_.NodeColorMode();
  for (int i = 0; i < 3; ++i) colorModes_[size_t(i)].Create("", "", i == values.nodeColorMode, "", 4);
  hide_.Create("", "", 0, "", 2);
  handTrace_.Create("", "", 0, "", 4);
  init_.Create("", "", 0, "", kLedPill | 2);
  clear_.Create("", "", 0, "", kLedPill | 2);
  // Sent, not posted: a run pumps only the mouse's messages, and Step and START (STOP, SHOT)
  // must reach the handler while it runs.
  step_.Create("", "", 0, "", kLedSync | 7);
  start_.Create("", "", 0, "", kLedSync | kLedPill | 5);
  save_.Create("", "", 0, "", kLedPill | 7);
  trimming_.Create("", "", 0, "", kLedPill | 6);
  root_.Setup(-1, "---");
  for (auto& [id, label] : labels_) label->Setup(-1, id >= 6400 ? "---" : "");
  // Start and init wait for a root, clear, save and trimming for a result. RefreshAfterRoots
  // enables the first two, RunTracking the other three.
  for (CLed* l : {&init_, &clear_, &start_, &save_, &trimming_}) l->disabled = 1;
  // The controls must be read before the line is formatted. Otherwise `lastPreset` would describe
  // the values held before the setup, and the first slider event would darken the preset lamp for
  // no change.
  TakeControls();
  lastPreset = FormatTrackerPreset(values);
  NarrowLabelsToFit(*this);
  SetCaptions();
  return true;
}

void CTrk::OnPaint() {
  // The dark panel of the others, the colour its labels are filled with, with their grey frame
  // two pixels in.
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0x8C8C8C);
}

void CTrk::SetCaptions() {
  const bool ja = LanguageJa != 0;
  for (const Caption& c : kCaptions) {
    const std::string text = ja ? c.japanese : c.english;
    // The created tests let this run at any time, also before the window exists; OnInitDialog
    // calls it again once the controls are there.
    if (CLed* l = Lamp(c.id)) {
      if (l->IsCreated()) l->SetText(text);
    } else if (CSta* s = Label(c.id)) {
      if (s->IsCreated()) s->SetText(text);
    }
  }
  ShowStartCaption();
}

void CTrk::ShowPanel(bool show) {
  if (!IsCreated()) return;
  // A run goes with its panel: hidden, nothing could step a pause of it or stop it, while the
  // viewer holds its clicks until the run ends.
  if (!show) EndRun();
  // SW_SHOWNA shows the panel without activating it, so the keyboard stays with the window that
  // had it.
  ShowWindow(show ? platform::kSwShowNA : platform::kSwHide);
}

void CTrk::MoveTo(int x, int y) {
  const platform::Rect r = GetWindowRect();
  MoveWindow(x, y, r.Width(), r.Height());
}

void CTrk::SaveSettings() {
  // Controls that were not created hold nothing worth keeping, and saving them would overwrite the
  // settings of the last session.
  if (!IsCreated()) return;
  // The preset and the method are groups of lamps with one number between them, so they are saved
  // from that number. Step, hide and hand tracing are not saved, nor is the node colour mode,
  // which the host keeps.
  SaveProfileInt("Trk", "ParamPreset", preset);
  SaveProfileInt("Trk", "RgVolMethod", values.method);
  for (CBar* b : {&globalMin_, &localDiff_, &maxGeneration_, &gapWidth_, &minLength_}) b->SaveProfile();
  ratioAve_.SaveProfile();
  ratioTip_.SaveProfile();
  for (CLed* l : {&ignoreDistance_, &colorByEdge_, &postSelector_, &mergeOverGap_, &showRejected_, &eraseRejected_})
    l->SaveProfile();
  nodeSize_.SaveProfile();
  lineSize_.SaveProfile();
}

// ---- Values between the controls and the growth ----

void CTrk::TakeControls() {
  // The host owns the colour mode, so it is read even while the panel has no controls.
  // `values.method` is not read here at all: its lamps are a group, and OnWidgetNotify writes the
  // number directly.
  values.nodeColorMode = host_.NodeColorMode();
  // Before the controls exist, `values` keeps what the settings lines put there.
  if (!globalMin_.IsCreated()) return;
  TrackSettings& g = values.growth;
  g.globalMin = globalMin_.intValue;
  values.localDiff = localDiff_.intValue;
  g.maxGeneration = maxGeneration_.value;
  g.mergeOverGap = mergeOverGap_.state != 0;
  g.searchOverGap = gapWidth_.intValue;
  g.postSelector = postSelector_.state != 0;
  g.minLength = minLength_.intValue;
  // A ratio slider has two handles: value[0] is the lower limit and value[1] the upper.
  g.ratioAveLow = ratioAve_.value[0], g.ratioAveHigh = ratioAve_.value[1];
  values.ratioTipLow = ratioTip_.value[0], values.ratioTipHigh = ratioTip_.value[1];
  g.ignoreDistance = ignoreDistance_.state != 0;
  g.colorByEdge = colorByEdge_.state != 0;
  g.showRejectedEdge = showRejected_.state != 0;
  g.eraseRejectedEdge = eraseRejected_.state != 0;
  // The step lamp is the source of this flag. ShowValues does not write it back, so code that
  // replaces `values.growth` must read the lamp again, as ApplySettingsLine does.
  g.stepMode = step_.state != 0;
  values.nodeSize = nodeSize_.index;
  values.lineSize = lineSize_.index;
  values.hide = hide_.state != 0;
  values.handTrace = handTrace_.state != 0;
  ClampTrackerValues(values);
}

// The reverse of TakeControls: it clamps first, so that the controls are given values within their
// limits. It changes neither the preset index nor the colour mode kept by the host; callers see to
// those.
void CTrk::ShowValues() {
  ClampTrackerValues(values);
  if (!globalMin_.IsCreated()) return;
  const TrackSettings& g = values.growth;
  // Both fields are set because TakeControls reads intValue from these sliders; changing `value`
  // alone would bring the old number back at the next event.
  auto setInt = [](CBar& b, int v) {
    b.intValue = v;
    b.value = v;
    b.Refresh();
  };
  auto setLamp = [](CLed& l, bool on) {
    l.state = on;
    l.Draw();
  };
  setInt(globalMin_, g.globalMin);
  setInt(localDiff_, values.localDiff);
  maxGeneration_.SetDouble(g.maxGeneration);
  setLamp(mergeOverGap_, g.mergeOverGap);
  setInt(gapWidth_, g.searchOverGap);
  setLamp(postSelector_, g.postSelector);
  setInt(minLength_, g.minLength);
  ratioAve_.SetValues(g.ratioAveLow, g.ratioAveHigh);
  ratioTip_.SetValues(values.ratioTipLow, values.ratioTipHigh);
  setLamp(ignoreDistance_, g.ignoreDistance);
  setLamp(colorByEdge_, g.colorByEdge);
  setLamp(showRejected_, g.showRejectedEdge);
  setLamp(eraseRejected_, g.eraseRejectedEdge);
  nodeSize_.SetValue(values.nodeSize);
  lineSize_.SetValue(values.lineSize);
  setLamp(hide_, values.hide);
  setLamp(handTrace_, values.handTrace);
  for (int i = 0; i < 3; ++i) setLamp(methods_[size_t(i)], i == values.method);
  for (int i = 0; i < 3; ++i) setLamp(colorModes_[size_t(i)], i == values.nodeColorMode);
}

// After a growth slider or condition lamp: a line that is no longer the preset's darkens the
// preset lamps.
void CTrk::AfterGrowthChange() {
  // The comparison is between formatted lines, so a change too small to alter the text leaves the
  // preset lit. Going back does not light it again: after a move from line A to B, `lastPreset` is
  // B, and the return to A counts as one more change.
  const std::string line = FormatTrackerPreset(values);
  if (line == lastPreset) return;
  preset = -1;
  lastPreset = line;
  ShowPresetLamps();
}

void CTrk::ShowPresetLamps() {
  if (!presets_[0].IsCreated()) return;
  for (int i = 0; i < 4; ++i) {
    CLed& l = presets_[size_t(i)];
    // In save mode lamps 1 to 3 are all lit in a second set of colours as the places to save to.
    // Lamp 0 keeps its normal colours and is dark, because the built-in preset cannot be
    // overwritten.
    if (saveMode && i > 0) {
      l.offColor = RgbColor(0x5A, 0x5A, 0x6E), l.onColor = RgbColor(0xBE, 0xBE, 0xFF);
      l.frameColor = RgbColor(0x78, 0x78, 0xB4);
      l.state = 1;
    } else {
      l.offColor = RgbColor(0x5A, 0x64, 0x64), l.onColor = RgbColor(0xB4, 0xFF, 0xFF);
      l.frameColor = RgbColor(0x00, 0xA0, 0xA0);
      l.state = !saveMode && i == preset;
    }
    l.Draw();
  }
}

void CTrk::ApplyPreset(int index) {
  preset = index;
  std::string line = kDefaultTrackerPreset;
  if (index > 0) {
    const std::string stored = LoadProfileText("Trk", FormatText("ParamPreset%d", index), "");
    // A comparison of text, not of numbers: the first four characters must sort at or after "101
    // ". A line starting with "099 " fails and so does a bare "101" without the blank, and the
    // built-in line is used; "102 " passes.
    if (stored.substr(0, 4) >= "101 ") line = stored;
  }
  ApplyTrackerPreset(line, values);
  ShowValues();
  // Formatted again from the values, not copied from the stored line. Clamping or another way of
  // writing a number could make the two differ, and the next event would then take the preset for
  // changed.
  lastPreset = FormatTrackerPreset(values);
  ShowPresetLamps();
}

void CTrk::SavePreset(int index) {
  preset = index;
  // Reads the controls first, so that what is stored is what the panel shows. The index is 1 to 3;
  // OnWidgetNotify turns 0 away.
  TakeControls();
  lastPreset = FormatTrackerPreset(values);
  SaveProfileText("Trk", FormatText("ParamPreset%d", index), lastPreset);
  ShowPresetLamps();
}

// ---- The panel's events ----

platform::LResult CTrk::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  // The sender passes its window pointer in wParam and the event in lParam; a null pointer is
  // ignored.
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

void CTrk::SetEnabled(CLed& lamp, bool on) {
  // The flag also holds before the lamp exists. OnWidgetNotify drops button releases on a disabled
  // lamp, so this blocks the action as well as changing the look.
  lamp.disabled = on ? 0 : 1;
  if (lamp.IsCreated()) lamp.Draw();
}

// The START button: during a run STOP, or SHOT in step mode; otherwise START. Turning step
// mode off outside a run shows "トレース実行" in scheme 7, as the lamp always has.
void CTrk::ShowStartCaption(bool stepToggled) {
  if (!start_.IsCreated()) return;
  const bool ja = LanguageJa != 0;
  const bool step = step_.state != 0;
  int scheme = 5;
  std::string text = ja ? "トレース開始" : "START";
  if (running && step) text = ja ? "ステップ実行" : "SHOT", scheme = 7;
  else if (running) text = ja ? "トレース中断" : "STOP", scheme = 2;
  else if (stepToggled && !step) text = ja ? "トレース実行" : "START", scheme = 7;
  start_.SetColorScheme(scheme, 0);
  start_.SetText(text);
}

// A case that returns has done all its work itself. A case that breaks goes on to the common end,
// where TakeControls copies the controls into `values` and a growth change is checked against the
// preset.
void CTrk::OnWidgetNotify(int id, int event) {
  CLed* lamp = Lamp(id);
  if (lamp && lamp->disabled && (event == kLeftUp || event == kRightUp)) return;
  auto toggle = [](CLed& l) {
    l.state = !l.state;
    l.Draw();
  };
  bool growthChange = false;
  switch (id) {
    case 6200: case 6201: case 6202:
      if (event != kLeftUp) return;
      values.method = id - 6200;
      // The three lamps are one choice: lighting the clicked one puts out the other two.
      for (int i = 0; i < 3; ++i) methods_[size_t(i)].state = i == values.method, methods_[size_t(i)].Draw();
      return;
    case kRemake: {
      if (event != kLeftUp && event != kRightUp) return;
      VolumeDataSet& data = host_.Volume();
      if (data.voxelCount == 0) return;
      // While it is disabled the lamp's clicks are dropped at the top of this handler, so a second
      // build or export cannot be started from it before the first returns. The left button builds
      // the work volumes, the right one exports them.
      SetEnabled(remake_, false);
      if (event == kLeftUp)
        BuildTrackWorkVolume(data, values.method, host_.Workers(), volumes, host_.Reporter());
      else
        ExportWorkVolume(data, volumes, host_.Reporter());
      SetEnabled(remake_, true);
      return;
    }
    case 6220: case 6230: case 6237:
      if (event != kLeftUp) return;
      toggle(*lamp);
      growthChange = true;
      break;
    case 6235: case 6234: case 6236:
      if (event != kLeftUp) return;
      toggle(*lamp);
      break;
    // Sliders are taken at whatever event they send; the test for a button release is for lamps.
    case 6211: case 6212: case 6213: case 6221: case 6231: case 6232: case 6233:
      growthChange = true;
      break;
    case kHandTrace:
      if (event == kRightUp) {
        ConfirmSaveTracks("");
        host_.SwitchToTracer();
        return;
      }
      if (event != kLeftUp) return;
      toggle(handTrace_);
      SetHide(false);
      break;
    case kInit:
      if (event != kLeftUp) return;
      // Init drops the roots as well as the result, whereas Clear below keeps them and draws them
      // again, ready for another run.
      grower.roots.clear();
      grower.ResetCounters();
      host_.RedrawOverlayLayers(0);
      RefreshAfterRoots();
      SetEnabled(clear_, false);
      return;
    case kClear:
      if (event != kLeftUp) return;
      grower.ResetCounters();
      host_.RedrawOverlayLayers(0);
      DrawInputNodes();
      RefreshAfterRoots();
      SetEnabled(clear_, false);
      return;
    case kStep:
      if (event != kLeftUp) return;
      toggle(step_);
      // Set at once because a paused run tests this flag in WaitForStep. Clearing the stop flag
      // below releases the pause, so turning step mode off lets the run go on without halting at
      // the next step.
      values.growth.stepMode = step_.state != 0;
      ShowStartCaption(true);
      host_.SetStop(false);
      return;
    case kStart:
      if (event == kRightUp) {
        // In step mode the right button continues like SHOT, but with `forcedReject` set for the
        // grower. The next left click clears the flag again.
        if (running && values.growth.stepMode) {
          grower.forcedReject = true;
          host_.SetStop(false);
        }
        return;
      }
      if (event != kLeftUp) return;
      grower.forcedReject = false;
      // One button, three actions: idle it starts a run, in a free run it asks for a stop, in step
      // mode it releases the pause. RunTracking does not return until the run is over, so the
      // later clicks are handled inside that first call.
      if (!running) RunTracking();
      else if (!values.growth.stepMode) {
        host_.SetStop(true);
        running = false;  // the caption only: the run ends after its current edge
        ShowStartCaption();
        running = true;
      } else {
        host_.SetStop(false);
      }
      return;
    case kSave:
      if (event != kLeftUp) return;
      SaveTracks();
      return;
    case kTrimming:
      if (event != kLeftUp) return;
      // Disabled until the next run enables it, so the same region is not converted twice.
      SetEnabled(trimming_, false);
      ConvertRegionToTrim();
      return;
    case 6601: case 6600:
      // Must come before SetHide, whose redraw uses the sizes in `values`.
      TakeControls();
      SetHide(false);
      return;
    case 6603: case 6610: case 6611: {
      if (event != kLeftUp) return;
      const int i = id == 6603 ? 0 : id == 6610 ? 1 : 2;
      // A click on the lit lamp goes back to colouring by trace: with mode 2 showing, "Diff" gives
      // 0 and "Depth" gives 1.
      host_.SetNodeColorMode(host_.NodeColorMode() == i ? 0 : i);
      ShowColorMode(host_.NodeColorMode());
      SetHide(false);
      return;
    }
    case kHide:
      if (event != kLeftUp) return;
      toggle(hide_);
      values.hide = hide_.state != 0;
      if (values.hide) host_.RedrawOverlayLayers(0);
      else RedrawOverlay();
      return;
    case 6605: case 6606: case 6607: case 6608: {
      if (event != kLeftUp) return;
      const int i = id - 6605;
      if (saveMode && i == 0) return;  // "Default" is never overwritten
      if (saveMode) SavePreset(i);
      else ApplyPreset(i);
      saveMode = false;
      presetSave_.state = 0, presetSave_.Draw();
      // Needed although both branches draw the lamps: SavePreset drew them while `saveMode` was
      // still set, in the colours of save mode.
      ShowPresetLamps();
      return;
    }
    case 6609:
      if (event != kLeftUp) return;
      toggle(presetSave_);
      saveMode = presetSave_.state != 0;
      ShowPresetLamps();
      return;
    default:
      return;
  }
  TakeControls();
  if (growthChange) AfterGrowthChange();
  if (id == kHandTrace) RedrawOverlay();
}

void CTrk::Close() {
  // The question comes first, while the panel is still on the screen. ShowPanel then ends a run
  // that is going on, and the host is told last, when the panel is hidden.
  ConfirmSaveTracks("");
  host_.RedrawOverlayLayers(0);
  SetHide(false);
  ShowPanel(false);
  host_.PanelClosed();
}

// ---- Roots ----

void CTrk::OnViewClick(int x, int y) {
  VolumeDataSet& d = host_.Volume();
  if (host_.Opening() || d.voxelCount == 0 || !d.mipSource) return;
  // Finds the voxel behind a screen pixel. `mipSource` holds x, y and z for each pixel of the
  // projection, row by row: with a side of 512, pixel (10, 2) starts at (2 * 512 + 10) * 3 = 3102.
  // Three zeros mean no voxel, so the voxel at the origin cannot be picked.
  auto source = [&](int px, int py, const uint16_t** s) {
    uint16_t u = 0, v = 0;
    if (!host_.ScreenToMipPixel(px, py, &u, &v)) return false;
    if (u >= d.mipSize || v >= d.mipSize) return false;
    const size_t i = (size_t(v) * d.mipSize + u) * 3;
    *s = &d.mipSource[i];
    return (*s)[0] != 0 || (*s)[1] != 0 || (*s)[2] != 0;
  };
  auto value = [&](const uint16_t* s) {
    const uint16_t v = d.voxels[uint64_t(s[2]) * d.sliceSize + uint64_t(s[1]) * d.width + s[0]];
    host_.SetPickedValue(v);  // every lookup is the voxel last picked
    return v;
  };
  // A radius of 2 searches 5 x 5 pixels; a negative one is taken as 0, which leaves the clicked
  // pixel alone.
  const int r = std::max(0, host_.PickRadius());
  int brightest = 0;
  for (int py = y - r; py <= y + r; ++py)
    for (int px = x - r; px <= x + r; ++px) {
      const uint16_t* s = nullptr;
      // One pixel in the square without a source voxel gives up the whole click, so no root is
      // added where the square reaches beyond the image.
      if (!source(px, py, &s)) return;
      if (s[0] >= d.width || s[1] >= d.height || s[2] >= d.depth) return;
      // The brightest value is for the display; the root itself is the voxel under the pointer.
      brightest = std::max<int>(brightest, value(s));
    }
  const uint16_t* s = nullptr;
  if (!source(x, y, &s)) return;
  // Looked up again so that the host is left with the clicked voxel as the value last picked, not
  // the bottom right corner of the square.
  value(s);
  AddInputNode(s[0], s[1], s[2]);
  if (root_.IsCreated()) root_.SetTextF("%d", brightest);
}

void CTrk::AddInputNode(uint16_t x, uint16_t y, uint16_t z) {
  grower.AddInputNode(x, y, z);
  // Besides uncovering the overlay this redraws it with the new root and, through
  // RefreshAfterRoots, enables start and init.
  SetHide(false);
}

void CTrk::DeleteNearestInputNode(int x, int y) {
  uint16_t u = 0, v = 0;
  if (grower.roots.empty() || !host_.ScreenToMipPixel(x, y, &u, &v)) return;
  const int64_t n = int64_t(host_.Volume().mipSize);
  // More than the squared distance between two points of the image: for a side of 512 the start is
  // 524288 and the largest possible 522242. There is no limit on reach, so the nearest root goes
  // however far the click was; of two equally near, the first in the list.
  int64_t best = 2 * n * n;
  const PointRecord* chosen = nullptr;
  for (const PointRecord& r : grower.roots) {
    int ru = 0, rv = 0;
    if (!host_.VoxelToMipPixel(r.x, r.y, r.z, &ru, &rv)) continue;
    const int64_t d = int64_t(ru - u) * (ru - u) + int64_t(rv - v) * (rv - v);
    if (d < best) best = d, chosen = &r;
  }
  if (!chosen) return;
  // A copy is passed because `chosen` points into the very list that the removal changes.
  grower.RemoveInputNode(PointRecord(*chosen));
  SetHide(false);
}

void CTrk::RefreshAfterRoots() {
  const bool any = !grower.roots.empty();
  // During a run the start button is the stop button, so it stays enabled even when there are no
  // roots.
  SetEnabled(start_, any || running);
  SetEnabled(init_, any);
  if (CSta* l = Label(6460)) l->SetTextF("%d", int(grower.roots.size()));
}

// ---- Runs ----

void CTrk::PrepareWorkVolume() {
  VolumeDataSet& d = host_.Volume();
  const TrimSteps& t = host_.Trim();
  // The namespace is written out because the member function of the same name hides the free one.
  volmira::PrepareWorkVolume(d, values.method, host_.Workers(), t.lampOn, t.level, volumes, host_.Reporter());
}

void CTrk::RunTracking() {
  VolumeDataSet& d = host_.Volume();
  if (d.voxelCount == 0 || grower.roots.empty()) return;
  // Set before the caption and the buttons are refreshed: ShowStartCaption and RefreshAfterRoots
  // both read it.
  running = true;
  endAsked = false;
  host_.SetRunning(true);
  ShowStartCaption();
  SetEnabled(save_, false);
  SetEnabled(clear_, true);
  SetHide(false);
  PrepareWorkVolume();
  // Remembers which data set the nodes belong to, for SaveTracks.
  resultsPath_ = d.dataPath;
  grower.SetDimensions(int(d.width), int(d.height), int(d.depth));
  grower.ResetCounters();
  drawnNodes_ = 0;
  grower.RunTracking();
  running = false;
  // The flag may still be set from a stop or a last pause, and would otherwise carry over into the
  // next run.
  host_.SetStop(false);
  host_.SetRunning(false);
  ShowStartCaption();
  ShowCounters(grower.counters);
  // A run ended by closing the panel leaves nothing of it over the view.
  if (IsShown()) DrawInputNodes();
  else host_.RedrawOverlayLayers(0);
  // A run that was stopped early counts too: what it had grown can be saved or turned into
  // trimming.
  unsaved = true;
  SetEnabled(save_, true);
  SetEnabled(trimming_, true);
  RefreshAfterRoots();
}

void CTrk::EndRun() {
  if (!running) return;
  // Only asks; RunTracking is still on the stack and finishes by itself. Both flags are needed:
  // the stop flag ends a free run, but in step mode it means a pause, and `endAsked` is what gets
  // WaitForStep out of its loop.
  endAsked = true;
  host_.SetStop(true);
}

void CTrk::Pump() {
  host_.Reporter().Pump();
  const uint64_t now = platform::MonotonicMilliseconds();
  // Messages are pumped at every call, the counters redrawn at most ten times a second, so that a
  // fast run does not spend its time on labels.
  if (now - countersShownMs_ >= 100) {
    countersShownMs_ = now;
    ShowCounters(grower.counters);
  }
}

void CTrk::WaitForStep() {
  if (!values.growth.stepMode) return;
  // In step mode the stop flag serves as the pause: it is raised here, and the loop below waits
  // until a button clears it. The layer and the counters are brought up to date first, so the step
  // can be judged while the run stands still.
  host_.SetStop(true);
  host_.ShowPixelLayer();
  ShowCounters(grower.counters);
  // The SHOT button (or turning step mode off) clears the flag; closing the panel does too.
  while (host_.StopRequested() && values.growth.stepMode && running && !endAsked) {
    host_.SleepMs(10);
    host_.Reporter().Pump();
  }
}

void CTrk::ShowCounters(const TrackCounters& c) {
  auto set = [&](int id, int64_t v) {
    if (CSta* l = Label(id); l && l->IsCreated()) l->SetTextF("%lld", static_cast<long long>(v));
  };
  set(6400, c.edgeDepth), set(6401, c.edgePeak), set(6410, c.pointCount), set(6411, c.pointPeak);
  set(6420, c.largestFront), set(6421, c.largestEdge), set(6430, c.componentSize), set(6431, c.largestComponent);
  set(6450, c.generation), set(6451, c.highestGeneration);
  // Edge attributes: parent / child of id, ave value, ave area (voxels), end value, end area,
  // start generation and generations run.
  auto column = [&](int id, const TrackEdge& e, bool shown, bool values) {
    const int fields[] = {e.parent, e.meanValue, e.voxels, e.frontMean, e.frontSize, e.startGeneration, e.generations};
    for (int k = 0; k < 7; ++k) {
      // The tens digit picks the row and the units digit the column, 0 for the parent and 1 for
      // the child: the parent's mean value (k = 1) is label 6510, the child's front size (k = 4)
      // is 6541.
      CSta* l = Label(6500 + 10 * k + id);
      if (!l || !l->IsCreated()) continue;
      // An edge without voxels yet has just its first field and its start generation to show; the
      // other five stay as dashes.
      const bool known = shown && (values || k == 0 || k == 5);
      if (known) l->SetTextF("%d", fields[k]);
      else l->SetText("---");
    }
  };
  column(0, c.parentEdge, c.hasParent, true);
  column(1, c.childEdge, true, c.childHasVoxels);
  set(6570, c.gapJumps), set(6571, c.rejected), set(6572, c.finished), set(6573, c.labelled);
}

void CTrk::ShowRootProgress(int root, int count) {
  // Takes over the label that otherwise holds the number of roots, for example "3 / 12";
  // RefreshAfterRoots puts the plain count back after the run.
  if (CSta* l = Label(6460); l && l->IsCreated()) l->SetTextF("%d / %d", root, count);
  for (int k = 0; k < 7; ++k)
    if (CSta* l = Label(6500 + 10 * k); l && l->IsCreated()) l->SetText("---");
}

// ---- Files and trimming ----

void CTrk::SaveTracks() {
  const VolumeDataSet& d = host_.Volume();
  SetEnabled(save_, false);
  unsaved = false;
  if (d.voxelCount == 0) return;
  // The nodes' own data set: the data path may already name the next one.
  SaveTrackFile(TrackPath(resultsPath_.empty() ? d.dataPath : resultsPath_), grower.nodes, d.voxels.get(), d.width, d.height, d.depth, host_.Reporter());
}

void CTrk::LoadTracks() {
  const VolumeDataSet& d = host_.Volume();
  if (d.voxelCount == 0) return;
  grower.edgeFirstNode = 0;
  resultsPath_ = d.dataPath;
  const TrackLoad r =
      LoadTrackFile(TrackPath(d.dataPath), d.width, d.height, d.depth, grower.nodes, grower.roots, host_.Reporter());
  // A missing file empties both lists, so that nothing of an earlier result remains. After any
  // other outcome the lists stay as LoadTrackFile left them.
  if (r == TrackLoad::kMissing) {
    grower.nodes.clear();
    grower.roots.clear();
  }
  grower.edgeFirstNode = int(grower.nodes.size());
  SetEnabled(clear_, true);
  RefreshAfterRoots();
}

void CTrk::Reload() {
  // A run a script's close could not offer to save is the only copy: kept, not replaced by
  // the file's tracks.
  if (unsaved) {
    RedrawOverlay();
    return;
  }
  LoadTracks();
}

void CTrk::ForgetTracks() {
  grower.ResetCounters();  // the nodes, and the counters of the run
  grower.roots.clear();
  // The labels as at the start: nothing of the run shown as the next data set's.
  if (root_.IsCreated()) root_.SetText("---");
  for (auto& [id, label] : labels_)
    if (id >= 6400 && label->IsCreated()) label->SetText("---");
  resultsPath_.clear();
  SetSaveLamp(false);  // asked about before the other data set was chosen
  // The region grown belongs to the data set left: a partner of the same size must not take
  // it as its trimming. The volumes are rebuilt for the next run anyway.
  volumes = TrackVolumes{};
  SetEnabled(trimming_, false);
}

void CTrk::ConfirmSaveTracks(const std::string& action) {
  // While a script command runs no question is put, and `unsaved` stays set; Reload relies on that
  // to keep the result.
  if (host_.SeqCommandRunning() || !unsaved) return;
  const std::string what = action.empty() ? "続行" : action;
  if (host_.AskYesNo("トレース結果が保存されていません。\n保存してから" + what + "\n\n【いいえ】 を押すと保存せずに" +
                         what + "します。",
                     "Tracing results have not been saved yet.\nDo you wanto to save and then continue?"))
    SaveTracks();
  // Cleared after a "no" as well, so the same result is not asked about twice.
  unsaved = false;
  SetEnabled(save_, false);
}

void CTrk::ConvertRegionToTrim() {
  VolumeDataSet& d = host_.Volume();
  // The voxel count alone does not prove that the labels belong here: two data sets of 512 x 512 x
  // 300 have the same count. The path for which the volumes were prepared must match too.
  if (d.voxelCount == 0 || volumes.labels.size() != d.voxelCount || volumes.preparedFor != d.dataPath) return;
  ConvertLabelsToTrim(volumes.labels, d.trimMask.get());
  TrimSteps& t = host_.Trim();
  // The region becomes the first and current trimming step, whatever steps were counted before.
  t.counter = t.level = 1;
  t.lampOn = true;
  t.caption = 1;
  host_.RedrawOverlayLayers(0);
  host_.TrimChanged();
}

// ---- Drawing ----

void CTrk::SetHide(bool on) {
  // Showing again clears the layers before drawing, so old marks do not remain under the new ones.
  // The buttons are refreshed in either case, which AddInputNode and DeleteNearestInputNode depend
  // on.
  SetHideLamp(on);
  if (!on) {
    host_.RedrawOverlayLayers(0);
    RedrawOverlay();
  }
  RefreshAfterRoots();
}

void CTrk::SetHideLamp(bool on) {
  // Lamp and value change together; with the lamp left behind, the next TakeControls would bring
  // the old state back.
  hide_.state = on;
  values.hide = on;
  if (hide_.IsCreated()) hide_.Draw();
}

void CTrk::SetSaveLamp(bool on) {
  unsaved = on;
  SetEnabled(save_, on);
}

void CTrk::SetSizes(int node, int line) {
  // A negative size leaves the present one as it is; anything else is brought into range by the
  // clamp.
  if (node >= 0) values.nodeSize = node;
  if (line >= 0) values.lineSize = line;
  ClampTrackerValues(values);
  if (nodeSize_.IsCreated()) nodeSize_.SetValue(values.nodeSize), lineSize_.SetValue(values.lineSize);
}

void CTrk::RedrawOverlay() {
  // The arguments mean all nodes in their own colours. The roots follow on the drawing layer, and
  // the hand-drawn traces come last.
  PaintTrackNodes(0, 0, -1);
  DrawInputNodes();
  if (values.handTrace) host_.DrawTraces();
}

uint32_t CTrk::NodePixel(const PointRecord& n) {
  // The colour index sits above the low ten bits of the attribute: 3077 is 3 * 1024 + 5 and gives
  // colour 3.
  if (values.nodeColorMode == 0) return TraceColors().Pixel(n.attribute >> 10).main;
  return host_.ModeColor(values.nodeColorMode, n);
}

// A node's disc on the pixel layer when its view point lies L + 1 pixels inside the view.
bool CTrk::PaintDisc(const PointRecord& n, uint32_t pixel) {
  uint32_t* layer = host_.PixelLayer();
  const int w = host_.ViewWidth(), h = host_.ViewHeight(), l = values.lineSize;
  int sx = 0, sy = 0;
  if (!layer || !host_.VoxelToScreen(n.x, n.y, n.z, &sx, &sy)) return false;
  // The margin equals the largest offset of the loops below, so no write leaves the layer. With a
  // line size of 3 and a width of 800, sx may be 4 to 795, and the disc's square reaches 0 to 799.
  if (sx < l + 1 || sx >= w - l - 1 || sy < l + 1 || sy >= h - l - 1) return false;
  // Half the square of the size, in whole numbers: size 3 gives 4, a disc of 13 pixels, and size 1
  // gives 0, a single pixel.
  const int r2 = l * l / 2;
  for (int dy = -(l + 1); dy <= l + 1; ++dy)
    for (int dx = -(l + 1); dx <= l + 1; ++dx)
      if (dx * dx + dy * dy <= r2) layer[size_t(sy + dy) * size_t(w) + size_t(sx + dx)] = pixel;
  return true;
}

void CTrk::PaintTrackNodes(int first, int last, int64_t color) {
  const VolumeDataSet& d = host_.Volume();
  const int count = int(grower.nodes.size());
  // A `last` of 0 or less, or beyond the list, means up to the end.
  if (last <= 0 || last > count) last = count;
  const bool own = color < 0;
  // A given colour is a COLORREF, while the layer holds pixels with red on top: 0x0000FF becomes
  // 0xFF0000. The parameter is 64 bits wide so that -1 can mean "own colours" beside every 32-bit
  // colour.
  const uint32_t given = own ? 0 : SwapRedBlue(uint32_t(color));
  for (int i = std::max(0, first); i < last; ++i) {
    const PointRecord& n = grower.nodes[size_t(i)];
    if (own) {
      const uint64_t at = uint64_t(n.z) * d.sliceSize + uint64_t(n.y) * d.width + n.x;
      // Nodes in rejected voxels are left out when own colours are used, but a given colour paints
      // them too. The index is tested because the labels may be empty, as after ForgetTracks; then
      // no node is skipped.
      if (at < volumes.labels.size() && (volumes.labels[at] & kLabelRejected)) continue;
    }
    PaintDisc(n, own ? NodePixel(n) : given);
  }
  host_.ShowPixelLayer();
}

void CTrk::DrawNode(const PointRecord& node) {
  if (values.hide || !PaintDisc(node, TraceColors().Pixel(node.attribute >> 10).main)) return;
  // Showing the layer costs more than painting one disc, so it is done at every tenth disc, or at
  // each in step mode, where the user looks at single steps. Discs in between appear with the next
  // showing.
  if (++drawnNodes_ % 10 == 0 || values.growth.stepMode) host_.ShowPixelLayer();
}

void CTrk::DrawInputNodes() {
  const int n = int(grower.roots.size());
  platform::Window* layer = host_.DrawingLayer();
  // In the difference colouring no roots are drawn.
  if (n == 0 || !layer || values.nodeColorMode == 2) return;
  const int size = values.nodeSize;
  // The disc grows with the view: for a shorter side of 800 pixels and size 5, 800 * 8 / 1600
  // gives a half width of 4.
  const int half = std::min(host_.ViewWidth(), host_.ViewHeight()) * (size + 3) / 1600;
  platform::DeviceContext dc(layer);
  for (int k = 0; k < n; ++k) {
    const PointRecord& r = grower.roots[size_t(k)];
    int sx = 0, sy = 0;
    if (!host_.VoxelToScreen(r.x, r.y, r.z, &sx, &sy)) continue;
    if (values.nodeColorMode == 0) {
      const TraceShades& c = TraceColors().Color(RootColorIndex(k, n));
      // The outline is a quarter of the size, at least one pixel: 1 for size 5, 4 for size 16.
      dc.SelectPen(platform::Pen::Solid(c.dark, std::max(1, size / 4)));
      dc.SelectBrush(platform::Brush::Solid(c.main));
    } else {
      // Mode 1 is the one left at this point. ModeColor returns a pixel, and pens and brushes take
      // a COLORREF, so red and blue are swapped back.
      const uint32_t c = SwapRedBlue(host_.ModeColor(1, r));
      dc.SelectPen(platform::Pen::Solid(c, 1));
      dc.SelectBrush(platform::Brush::Solid(c));
    }
    dc.Ellipse(platform::Rect{sx - half, sy - half, sx + half, sy + half});
  }
}

// ---- The view-settings lines ----

std::vector<std::string> CTrk::FormatSettingsLines() {
  // The controls are read first, so the lines give what the panel shows now; whether the tracker
  // is active is known to the host.
  TakeControls();
  values.active = host_.TrackerActive();
  return FormatTrackerLines(values);
}

void CTrk::ShowColorMode(int mode) {
  // Shows the mode without telling the host. The host must hold the same mode, because
  // TakeControls reads it from there and would otherwise undo this one.
  values.nodeColorMode = mode;
  for (int k = 0; k < 3; ++k) {
    CLed& l = colorModes_[size_t(k)];
    l.state = k == mode;
    if (l.IsCreated()) l.Draw();
  }
}

bool CTrk::ApplySettingsLine(const std::vector<std::string>& tokens) {
  // Starting from the present controls keeps the values that a line does not mention. A line that
  // ApplyTrackerLine does not accept returns false before anything is shown.
  TakeControls();
  if (!ApplyTrackerLine(tokens, values)) return false;
  // The host has to learn the new colour mode here, since the next TakeControls takes the mode
  // from it.
  if (tokens[0] == "TrkDisp") host_.SetNodeColorMode(values.nodeColorMode);
  ShowValues();
  // Step mode follows the lamp and not the line, so a settings line cannot switch it under a run.
  values.growth.stepMode = step_.state != 0;
  if (tokens[0] == "TrkProc") {
    AfterGrowthChange();
    return true;
  }
  // Skipped when the tracker is neither active nor asked to be; otherwise the host opens or closes
  // it as the line says.
  if (values.active || host_.TrackerActive()) host_.ActivateFromSettings(values.active);
  return true;
}

}  // namespace volmira
