/*
 * Runs the tracer's panel: lamps, sliders, number fields and a trace list laid over a tracer
 * object that holds the traces, parameters and flags. Widget events come in through
 * OnWidgetNotify, change the tracer or call the host, and the lamps are then set from the tracer's
 * flags. Sliders and presets meet in tracer.params, from which the search directions are rebuilt.
 * Outside callers use methods such as LoadTraces, AddTrace and StepTracing, which advances a
 * running trace. Drawing goes to the host's layers, and RedrawOverlay clears them before it
 * paints.
 */
#include "viewer/tracing/c_trc.h"

#include <algorithm>
#include <optional>

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/tracing/trace_colors.h"
#include "viewer/tracing/trace_values.h"

namespace volmira {

namespace {

// Codes that a widget's notification carries in lParam.
constexpr int kLeftUp = 514, kRightUp = 517, kPlainClick = 520, kWheelUp = 522, kWheelDown = 526;
// Sent by the trace list and told apart in OnTraceListClick.
constexpr int kRowClick = 513, kSelectedRowClick = 515, kTitleClick = 516;

int DuX(int v) { return DialogUnitsX(v, DpiStep); }
int DuY(int v) { return DialogUnitsY(v, DpiStep); }
// The far edges are converted from x + w and y + h, not from the size alone, so neighbours meet
// without a gap from rounding: 5023 ends at 116 + 8 = 124, where 5025 begins, and both get the
// same pixel.
platform::Rect R(int x, int y, int w, int h) { return platform::Rect{DuX(x), DuY(y), DuX(x + w), DuY(y + h)}; }

// The panel's controls in dialog units (241 x 249).
struct Place {
  int id, x, y, w, h;
};
// DoDataExchange binds members by these ids and OnWidgetNotify switches on them, so an id changed
// here has to change there as well.
constexpr Place kPlaces[] = {
    // Search parameters, labels right of them, the direction count beside "Divided".
    {5000, 8, 2, 120, 10},
    {5101, 8, 13, 150, 10}, {5102, 8, 24, 150, 10}, {5104, 8, 35, 150, 10}, {5105, 8, 46, 150, 10},
    {5106, 8, 57, 150, 10}, {5107, 8, 68, 150, 10}, {5120, 8, 79, 150, 10},
    {5001, 160, 13, 50, 10}, {5002, 160, 24, 50, 10}, {5004, 160, 35, 50, 10}, {5005, 160, 46, 50, 10},
    {5006, 160, 57, 50, 10}, {5007, 160, 68, 50, 10}, {5003, 160, 79, 50, 10}, {5103, 212, 35, 24, 10},
    // Presets.
    {5115, 8, 92, 34, 10}, {5116, 46, 92, 22, 10}, {5117, 72, 92, 22, 10}, {5118, 98, 92, 22, 10},
    {5119, 126, 92, 30, 10},
    // Display: the sizes with their captions, colouring, Show ID, Auto trace, Input, Hide.
    {5020, 8, 105, 60, 10}, {5023, 8, 116, 84, 8}, {5028, 96, 116, 82, 8},
    {5025, 8, 124, 24, 8}, {5021, 36, 124, 24, 8}, {5022, 64, 124, 24, 8},
    {5113, 8, 133, 24, 10}, {5124, 36, 133, 24, 10}, {5125, 64, 133, 24, 10},
    {5123, 96, 133, 26, 10}, {5138, 124, 133, 26, 10}, {5130, 152, 133, 26, 10}, {5129, 184, 133, 34, 10},
    {5122, 8, 146, 44, 10}, {5121, 56, 146, 30, 10}, {5131, 90, 146, 30, 10},
    // The current trace: row, colour, Add, Del; the list; Clear, START, Save.
    {5111, 8, 159, 28, 10}, {5112, 40, 159, 28, 10}, {5132, 72, 159, 28, 10}, {5133, 104, 159, 28, 10},
    {5134, 8, 172, 160, 46}, {5126, 174, 172, 60, 10}, {5127, 174, 185, 60, 14}, {5128, 174, 202, 60, 10},
    // Proc. for the marked traces: the coordinates and the conversion to a trimming region.
    {5024, 8, 220, 60, 8}, {5029, 80, 220, 90, 8}, {5027, 8, 229, 58, 8}, {5030, 80, 229, 54, 8},
    {5135, 8, 238, 28, 9}, {5137, 38, 238, 28, 9}, {5114, 80, 238, 22, 9},
    {5139, 104, 238, 30, 9}, {5136, 140, 238, 30, 9},
};
// The captions the panel's labels show (the parameter labels take the sliders' names).
struct Caption {
  int id;
  const char *english, *japanese;
};
// captionLabels_ runs parallel to this table by index, in DoDataExchange and in SetCaptions, so
// that array needs at least as many labels as there are rows here.
constexpr Caption kCaptions[] = {
    {5000, "Parameters", "探索パラメータ"}, {5020, "Option", "表示設定"},
    {5023, "Object sizes", "サイズ設定"},    {5025, "input", "入力点"},
    {5021, "dots", "検出点"},               {5022, "line", "追跡線"},
    {5028, "Trace lLine color", "トレースライン色"}, {5024, "Proc. for ★", "★対象処理"},
    {5027, "Trace data", "座標出力"},        {5029, "Convert to region", "トリミング領域変換"},
    {5030, "width   limit  ", "拡張幅 下限値"},
};

// The units are scaled with DpiStep at the moment of the call, which the CTrc constructor makes; a
// later change of DpiStep does not move the controls laid out here.
platform::DialogTemplate TrcTemplate() {
  platform::DialogTemplate t;
  t.title = "Trc";
  t.position = {500, 500};
  t.clientSize = {DuX(241), DuY(249)};
  t.style = platform::kWsPopup;
  t.exStyle = platform::kWsExToolWindow;
  for (const Place& p : kPlaces) {
    platform::DialogControl c;
    c.id = uint32_t(p.id);
    c.rect = R(p.x, p.y, p.w, p.h);
    t.controls.push_back(c);
  }
  return t;
}

// `kind` decides which setup call OnInitDialog makes. The limits are doubles for all three kinds
// and are cast to int for kind 0.
struct SliderInfo {
  const char* key;
  double def, low, high;
  unsigned style;
  int kind;  // 0 integer, 1 linear, 2 logarithmic
  const char* english;
  const char* japanese;
};
// The position in this table is the slider's index throughout: in sliders_, kSliderIds, kLabelIds
// and the parameter copies. A logarithmic row needs a low end above zero; 0.25 to 4.0 has its
// geometric middle at 1.0, the default.
constexpr SliderInfo kSliders[7] = {
    {"TrMoveDistance", 6, 3, 15, 3, 0, "Move step", "探索半径"},
    {"TrMovableRange", -0.33, -1.0, 1.0, 0x1040003, 1, "Direction", "探索方向"},
    {"TrSphereDivide", 5, 3, 10, 3, 0, "Divided", "分割数"},
    {"TrIntensePower", 1.0, 0.25, 4.0, 0x40003, 2, "Intensity", "輝度追従性"},
    {"TrDraggedForce", 0.25, 0.1, 1.0, 0x40003, 2, "Gravity", "端点間引力"},
    {"TrTracingSpeed", 10.0, 1.0, 100.0, 0x10005, 2, "Proc speed", "進行速度"},
    {"AutoReplacer", 3, 0, 5, 6, 0, "Move point", "点位置修正"},
};
// 5003 stands last because it is the label beside control 5120, both at y 79, and not that of the
// third slider.
constexpr int kLabelIds[7] = {5001, 5002, 5004, 5005, 5006, 5007, 5003};

// Gives -1 for an id that is no slider, which sends OnWidgetNotify on to its switch.
int SliderIndex(int id) {
  for (int i = 0; i < 7; ++i)
    if (CTrc::kSliderIds[i] == id) return i;
  return -1;
}

// Changes the lit state alone; a lamp that was disabled stays disabled. Before the window exists
// the call does nothing, so it may come before the panel is created.
void Light(CLed& l, bool on) {
  if (!l.IsCreated()) return;
  l.state = on ? 1 : 0;
  l.Draw();
}

// Ties being lit to being usable. OnClear and OnDelete test the state, so a dark Clear or Del
// turns clicks away there too.
void Enable(CLed& l, bool on) {
  if (!l.IsCreated()) return;
  l.state = on ? 1 : 0;
  l.disabled = on ? 0 : 1;
  l.Draw();
}

void Grey(CNum& n, bool grey) {
  if (!n.IsCreated()) return;
  n.EnableWindow(!grey);
  n.Draw();
}

// A ColorRef keeps red in its low byte: 0x00FFFF splits into red 255, green 255 and blue 0, which
// is yellow.
void Shade(CLed& l, ColorRef c) { l.SetColorFromRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

CTrc::CTrc(TracerHost& host, platform::Window* owner)
    : platform::Dialog(TrcTemplate(), owner), tracer(host), host_(host) {
  // Together with the loop this makes 11 texts for the indices 0 to 10 of trimGrowLevel_: index 0
  // is no growth, index 5 shows 50%.
  growLevels_.push_back("NO");
  for (int i = 1; i <= 10; ++i) growLevels_.push_back(FormatText("%d%%", i * 10));
}

void CTrc::DoDataExchange() {
  for (int i = 0; i < 7; ++i) BindControl(uint32_t(kSliderIds[i]), sliders_[i]);
  BindControl(5103, directionCount_);
  for (int i = 0; i < 7; ++i) BindControl(uint32_t(kLabelIds[i]), parameterLabels_[i]);
  for (size_t i = 0; i < std::size(kCaptions); ++i) BindControl(uint32_t(kCaptions[i].id), captionLabels_[i]);
  // The four preset ids must stay consecutive, since OnWidgetNotify gets the preset number as id -
  // 5115.
  for (int i = 0; i < 4; ++i) BindControl(uint32_t(5115 + i), presets_[i]);
  BindControl(5119, savePreset_);
  BindControl(5113, fixedNodeSize_);
  BindControl(5124, traceNodeSize_);
  BindControl(5125, traceLineSize_);
  BindControl(5123, colorModes_[0]);
  BindControl(5138, colorModes_[1]);
  BindControl(5130, colorModes_[2]);
  BindControl(5129, showId_);
  BindControl(5122, autoTrace_);
  BindControl(5121, input_);
  BindControl(5131, hide_);
  BindControl(5111, rowChooser_);
  BindControl(5112, colorChooser_);
  BindControl(5132, add_);
  BindControl(5133, delete_);
  BindControl(5134, list_);
  BindControl(5126, clear_);
  BindControl(5127, start_);
  BindControl(5128, save_);
  BindControl(5135, output_);
  BindControl(5137, check_);
  BindControl(5114, trimLineWidth_);
  BindControl(5139, trimGrowLevel_);
  BindControl(5136, exec_);
}

bool CTrc::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(222);  // seen through where the desktop composites windows
  for (int i = 0; i < 4; ++i) presets_[i].Create("", "", i == 0, i == 0 ? "Default" : FormatText("%d", i), 0x10004);
  savePreset_.Create("", "", 0, "Save", 0x10002);
  fixedNodeSize_.Create("Option", "FixedNodeSize", 5, 1, 16, 4);
  traceNodeSize_.Create("Option", "TraceNodeSize", 4, 1, 16, 4);
  traceLineSize_.Create("Option", "TraceLineSize", 3, 1, 16, 4);
  for (int i = 0; i < 3; ++i) colorModes_[i].Create("", "", ColorMode() == i, "", 4);
  showId_.Create("", "", 0, "Show ID", 7);
  autoTrace_.Create("", "", 0, "Auto trace", 3);
  hide_.Create("", "", 0, "Hide", 6);
  // With an empty list rowCount - 1 would be -1, so the range is held at 0 to 0.
  rowChooser_.Create("", "", 0, 0, std::max(0, tracer.list.rowCount - 1), 0x3A00004);
  colorChooser_.Create("", "", 0, 0, TraceColorTable::kCount - 1, 0);
  add_.Create("", "", 1, "Add", 0x10004);
  delete_.Create("", "", 0, "Del", 0x10002);
  save_.Create("", "", 0, "Save", 0x10007);
  output_.Create("", "", 0, "Output", 0x10006);
  check_.Create("", "", 0, "Check", 0x10007);
  trimLineWidth_.Create("Option", "TrimLineWidth", 4, 0, 9, 0x200002);
  trimGrowLevel_.Create("Option", "TrimGrowLevel", 5, 0, 10, 2, &growLevels_);
  exec_.Create("", "", 0, "Exec", 0x10003);
  // The stored colour comes from a file and could lie outside the colour table, so it is wrapped
  // before Shade looks it up.
  tracer.newTraceColor = TraceColorTable::Wrap(LoadProfileInt("Tracer", "NewTraceColor", 0));
  Shade(add_, TraceColors().Color(tracer.newTraceColor).light);
  paramPreset = LoadProfileInt("Tracer", "TrcParamPreset", 0);
  SetupTraceList();
  // The tracer's own part: START, Input and Clear, the sliders and the directions.
  start_.Create("", "", 0, "START", 0x90005);
  input_.Create("", "", 1, "Input", 4);
  clear_.Create("", "", 0, "Clear", 0x10002);
  for (int i = 0; i < 7; ++i) {
    const SliderInfo& s = kSliders[i];
    // The kind picks the setup, and with it the member that holds the value later: intValue for
    // kind 0, value for the other two.
    if (s.kind == 0) sliders_[i].SetupInt("Tracer", s.key, int(s.def), int(s.low), int(s.high), s.style, 0);
    if (s.kind == 1) sliders_[i].SetupDouble("Tracer", s.key, s.def, s.low, s.high, s.style);
    if (s.kind == 2) sliders_[i].SetupLog("Tracer", s.key, s.def, s.low, s.high, s.style);
  }
  directionCount_.Setup(0xFFFFFF, "");
  for (CSta& l : parameterLabels_) l.Setup(-1, "");
  for (CSta& l : captionLabels_) l.Setup(-1, "");
  // The sliders' values go into the parameters before the grid is built from them. If no preset is
  // chosen, these are the values that stay.
  SlidersToParams();
  tracer.BuildSearchDirections();
  // A stored preset overrides the sliders' own keys; with none chosen (-1) they stay.
  if (paramPreset >= 0 && paramPreset <= 3) LoadPreset(paramPreset);
  else loadedPresetLine = FormatTracerPreset(tracer.params), ShowPresetLamps();
  // Taken from the number fields, so this has to follow their Create calls above.
  tracer.draw = {fixedNodeSize_.index, traceNodeSize_.index, traceLineSize_.index};
  tracer.trim.lineWidth = trimLineWidth_.index;
  tracer.trim.growLevel = trimGrowLevel_.index;
  UpdateTraceLamps(false);
  NarrowLabelsToFit(*this);
  SetCaptions();
  SetToolTips();
  return true;
}

// The Add lamp's tip, in Japanese whatever the language; the tooltip mode picks its text.
void CTrc::SetToolTips() {
  if (!toolTipCreated_) {
    toolTipCreated_ = toolTip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    toolTip_.SetMaxTipWidth(512);
  }
  if (!toolTipCreated_ || !add_.IsCreated()) return;
  const std::string text = host_.ToolTipMode() == 2 ? "ホイールを回すと追加するトレースの色を変更できます" : "ホイールで色変更";
  const std::string held = toolTip_.GetText(&add_);
  if (held.empty()) toolTip_.AddTool(&add_, text);
  else if (held != text) toolTip_.UpdateTipText(text, &add_);
  toolTip_.Activate(host_.ToolTipMode() != 0);  // the preferences' "none"
}

// A field or slider whose window does not exist is skipped, so that a value it never loaded does
// not overwrite the stored one.
void CTrc::SaveSettings() {
  SaveProfileInt("Tracer", "TrcParamPreset", paramPreset);
  for (CNum* n : {&fixedNodeSize_, &traceNodeSize_, &traceLineSize_, &trimLineWidth_, &trimGrowLevel_})
    if (n->IsCreated()) n->SaveProfile();
  tracer.list.SaveSortKeys();
  SaveProfileInt("Tracer", "NewTraceColor", tracer.newTraceColor);
  for (CBar& b : sliders_)
    if (b.IsCreated()) b.SaveProfile();
}

void CTrc::SetCaptions() {
  const bool ja = LanguageJa != 0;
  for (size_t i = 0; i < std::size(kCaptions); ++i)
    captionLabels_[i].SetText(ja ? kCaptions[i].japanese : kCaptions[i].english);
  for (int i = 0; i < 7; ++i) parameterLabels_[i].SetText(ja ? kSliders[i].japanese : kSliders[i].english);
  SetLedTextJpEn(autoTrace_, "Auto trace", "自動トレース");
  SetLedTextJpEn(input_, "Input", "入力");
  SetLedTextJpEn(hide_, "Hide", "非表示");
  SetLedTextJpEn(showId_, "Show ID", "ID表示");
  SetLedTextJpEn(colorModes_[0], "ID", "ID");
  SetLedTextJpEn(colorModes_[1], "Depth", "深度");
  // The third colour mode has two captions, so the kind last set is kept in diffIsSaturation_ and
  // survives a change of language.
  SetDiffCaption(diffIsSaturation_);
  SetLedTextJpEn(clear_, "Clear", "結果消去");
  ShowStartIdle();
  SetLedTextJpEn(presets_[0], "Default", "デフォルト");
  SetLedTextJpEn(savePreset_, "Save", "保存");
  SetLedTextJpEn(add_, "Add", "追加");
  SetLedTextJpEn(delete_, "Del", "削除");
  SetLedTextJpEn(save_, "Save", "保存");
  SetLedTextJpEn(output_, "Output", "出力");
  SetLedTextJpEn(check_, "Check", "確認");
  SetLedTextJpEn(exec_, "Exec", "変換");
  if (LanguageJa) growLevels_[0] = "なし";
  // New titles would wipe the mark from the mark column's title, so its present state is read from
  // the old title and passed in.
  tracer.list.SetTitles(LanguageJa != 0, tracer.list.titles[TraceList::kMarkColumn] == TraceList::kMark);
  if (list_.IsCreated()) list_.DrawHeader();
}

void CTrc::SetupTraceList() {
  TraceList& l = tracer.list;
  l.LoadSortKeys();
  // One entry past the last column, as the list reads it.
  static constexpr int kWidths[7] = {0, 20, 30, 30, 30, 45, 0};
  static constexpr unsigned kFlags[7] = {0x10000, 0x20000, 0x10000, 0, 0x10000, 0, 0};
  // The list gets pointers to the tracer's own titles, cells and row count, not copies, so changes
  // there show at the next paint and tracer.list has to stay where it is.
  list_.titles = &l.titles;
  list_.cells = &l.cells;
  list_.rowCount = &l.rowCount;
  list_.rowBack = 0x141400;
  list_.markedBack = 0x282814;
  list_.Setup(TraceList::kColumns, kWidths, kFlags, 18, 16);
  list_.headerHeight = list_.rowHeight + 2;
  list_.clientHeight = list_.GetClientRect().Height();
  // Whole rows that fit below the header. With a client height of 130 and rows of 16 the header is
  // 18, and (130 - 18 - 1) / 16 gives 6. The inner max prevents a division by zero, the outer one
  // keeps at least one row.
  list_.visibleRows = std::max(1, (list_.clientHeight - list_.headerHeight - 1) / std::max(1, list_.rowHeight));
  PaintList();
}

void CTrc::PaintList() {
  if (!list_.IsCreated()) return;
  // Unlike the cells, the selection is a copy inside the list and has to be brought up to date
  // before painting.
  list_.selectedRow = tracer.list.selectedRow;
  list_.Paint(tracer.list.selectedRow);
}

// ---- Lamps ----

void CTrc::ShowStartIdle() {
  if (!start_.IsCreated()) return;
  // The engine can be idle while a batch still has work to do, so both are asked; otherwise STOP
  // could turn back to START in mid-batch.
  const bool busy = tracer.engine().state() != TraceEngine::kIdle || tracer.batchState != 0;
  SetLedTextJpEn(start_, busy ? "STOP" : "START", busy ? "処理中断" : "トレース開始");
  start_.SetColorScheme(busy ? 2 : 5, 0);
  start_.Draw();
}

void CTrc::UpdateTraceLamps(bool allowStart) {
  // START is lit only where a left click starts or stops: the tracer's flag follows what is
  // shown here. Dark, it still takes the right click that runs all.
  const bool running = tracer.engine().state() != TraceEngine::kIdle || tracer.batchState != 0;
  if (!running) tracer.startLamp = false;
  Light(start_, running);
  // Clear goes dark first and is lit again below only for a current trace that has a result.
  Enable(clear_, false);
  const TraceRecord* t = tracer.Current();
  // Without a current trace, nothing that acts on one stays usable. START has been set above and
  // keeps showing a run in progress.
  if (!t) {
    Enable(delete_, false);
    Grey(rowChooser_, true);
    Grey(colorChooser_, true);
    if (input_.IsCreated()) input_.disabled = 1, input_.Draw();
    return;
  }
  // Two input nodes without a result light START, and a traced record lights Clear instead. One
  // node lights neither. With allowStart false both stay dark unless a run is on.
  if (allowStart && t->inputNodes.size() >= 2 && !t->Traced()) tracer.startLamp = true, Light(start_, true);
  else if (allowStart && t->Traced()) Enable(clear_, true);
  Enable(delete_, tracer.list.rowCount > 0);
  Grey(rowChooser_, false);
  Grey(colorChooser_, false);
  if (input_.IsCreated()) input_.disabled = 0, input_.Draw();
}

// Mode 1 lights the lamps, 0 darkens them and -1 asks the list for its marks. OnWidgetNotify tests
// both lamps' state, so dark ones ignore the click.
void CTrc::UpdateMarkLamps(int mode) {
  const bool on = mode == -1 ? tracer.list.AnyMarked() : mode == 1;
  Light(output_, on);
  Light(exec_, on);
}

// The lamps that show the tracer's own flags.
void CTrc::SyncLamps() {
  Light(save_, tracer.saveLamp);
  Light(check_, tracer.checkLamp);
  Light(input_, tracer.inputLamp);
  Light(hide_, tracer.hideLamp);
  if (rowChooser_.IsCreated()) {
    // The range follows the row count before the value is set, so that the selected row lies
    // within it. With nothing selected, -1 is shown as 0.
    rowChooser_.maxIndex = std::max(0, tracer.list.rowCount - 1);
    rowChooser_.SetValue(std::max(0, tracer.list.selectedRow));
  }
  if (const TraceRecord* t = tracer.Current(); t && colorChooser_.IsCreated()) colorChooser_.SetValue(t->colorIndex);
  ShowStartIdle();
  // ShowStartIdle settles the caption and colours; whether the lamp is lit is decided here, by the
  // flag or by a run in progress.
  Light(start_, tracer.startLamp || tracer.engine().state() != TraceEngine::kIdle || tracer.batchState != 0);
  PaintList();
}

void CTrc::SetSaveLamp(bool on) {
  tracer.saveLamp = on;
  Light(save_, on);
}

void CTrc::SetHideLamp(bool on) {
  tracer.hideLamp = on;
  ShowHideLamp();
}

void CTrc::SetDiffCaption(bool saturation) {
  diffIsSaturation_ = saturation;
  if (colorModes_[2].IsCreated())
    SetLedTextJpEn(colorModes_[2], saturation ? "S-fac" : "Diff", saturation ? "飽和度" : "差分");
}

void CTrc::ShowHideLamp() { Light(hide_, tracer.hideLamp); }

// ---- Sliders and presets ----

void CTrc::SlidersToParams() {
  // The first slider stands for all seven, which are bound together. Without windows the
  // parameters keep their values.
  if (!sliders_[0].IsCreated()) return;
  TracerParams& p = tracer.params;
  p.moveDistance = sliders_[0].intValue;
  p.movableRange = sliders_[1].value;
  p.sphereDivide = sliders_[2].intValue;
  p.intensePower = sliders_[3].value;
  p.draggedForce = sliders_[4].value;
  p.tracingSpeed = sliders_[5].value;
  p.autoReplacer = sliders_[6].intValue;
}

void CTrc::ParamsToSliders() {
  if (!sliders_[0].IsCreated()) return;
  const TracerParams& p = tracer.params;
  // Pairs of slider index and value for the three integer sliders, those of kind 0 in kSliders.
  const int ints[3][2] = {{0, p.moveDistance}, {2, p.sphereDivide}, {6, p.autoReplacer}};
  for (const auto& [i, v] : ints) sliders_[i].intValue = v, sliders_[i].Refresh();
  sliders_[1].SetDouble(p.movableRange);
  sliders_[3].value = p.intensePower;
  sliders_[4].value = p.draggedForce;
  sliders_[5].value = p.tracingSpeed;
  for (int i : {3, 4, 5}) sliders_[i].Refresh();
}

// Preset 0 is the built-in default and is not looked up in the profile. The others come from
// ParamPreset1 to ParamPreset3 and fall back to the same default when nothing is stored.
void CTrc::LoadPreset(int k) {
  paramPreset = k;
  const std::string line =
      k == 0 ? std::string(kDefaultTracerPreset) : LoadProfileText("Tracer", FormatText("ParamPreset%d", k), kDefaultTracerPreset);
  // The sliders are moved only when the line was accepted.
  if (ApplyTracerPreset(line, tracer.params)) ParamsToSliders();
  // The grid follows the parameters at once, so the count shown is the one used.
  tracer.BuildSearchDirections();
  if (directionCount_.IsCreated()) directionCount_.SetTextF("%d", static_cast<int>(tracer.directions.size()));
  // Formatted anew from the parameters and not taken from the stored text, so that a different
  // spelling of the same numbers does not look like a change to CheckPreset.
  loadedPresetLine = FormatTracerPreset(tracer.params);
  ShowPresetLamps();
}

// Expects k from 1 to 3; OnPresetLamp turns 0 away, as LoadPreset would not read a stored preset
// 0.
void CTrc::SavePreset(int k) {
  paramPreset = k;
  const std::string line = FormatTracerPreset(tracer.params);
  SaveProfileText("Tracer", FormatText("ParamPreset%d", k), line);
  loadedPresetLine = line;
  ShowPresetLamps();
}

void CTrc::ShowPresetLamps() {
  const bool storing = savePreset_.state != 0;
  for (int j = 0; j < 4; ++j) {
    if (!presets_[j].IsCreated()) continue;
    if (storing) {
      presets_[j].offColor = 0x5A5A6E, presets_[j].onColor = 0xBEBEFF, presets_[j].frameColor = 0x7878B4;
      // While storing, the lit lamps are the possible targets, so Default stays dark.
      presets_[j].state = j != 0;
    } else {
      presets_[j].offColor = 0x5A6464, presets_[j].onColor = 0xB4FFFF, presets_[j].frameColor = 0xA0A0;
      // With paramPreset at -1 no lamp matches and all four are dark.
      presets_[j].state = j == paramPreset;
    }
    presets_[j].Draw();
  }
}

void CTrc::OnPresetLamp(int k) {
  const bool storing = savePreset_.state != 0;
  // The default cannot be overwritten; the click is dropped and the panel goes on waiting for a
  // target.
  if (storing && k == 0) return;
  if (storing) SavePreset(k);
  else LoadPreset(k);
  // Storing ends with one save. The lamps drawn inside SavePreset still had the storing colours,
  // so they are drawn again once this lamp is dark.
  Light(savePreset_, false);
  ShowPresetLamps();
}

// Compares the formatted texts, so a slider event that changed nothing keeps the preset lit. After
// a real change, moving the slider back does not light it again, because the remembered line has
// moved on too.
void CTrc::CheckPreset() {
  const std::string line = FormatTracerPreset(tracer.params);
  if (line == loadedPresetLine) return;
  paramPreset = -1;
  loadedPresetLine = line;
  ShowPresetLamps();
}

// ---- Events ----

platform::LResult CTrc::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  // The sender's window pointer travels in wParam; a null one is ignored.
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

void CTrc::OnWidgetNotify(int id, int event) {
  const int slider = SliderIndex(id);
  // Sliders are dealt with here and return early, without the SyncLamps at the end.
  if (slider >= 0) {
    // Shift or Ctrl at the release (or the middle button, or the key again): a typed value.
    if (event == kPlainClick) {
      // Remembered so that Shift or Ctrl, pressed while the pointer is still over this slider,
      // asks for a number again in PreTranslateMessage.
      hoverControl_ = &sliders_[slider];
      if (!EnterBarNumber(sliders_[slider])) return;
    }
    SlidersToParams();
    // The parameters follow each slider event, but the grid is rebuilt only on release or after a
    // typed value, and only for the two sliders that shape it.
    if ((event == kLeftUp || event == kPlainClick) && (id == 5102 || id == 5104)) {
      tracer.BuildSearchDirections();
      if (directionCount_.IsCreated()) directionCount_.SetTextF("%d", static_cast<int>(tracer.directions.size()));
    }
    CheckPreset();
    return;
  }
  switch (id) {
    case 5131:  // Hide
      if (event != kLeftUp) break;
      SetHideLamp(!tracer.hideLamp);
      if (tracer.hideLamp) host_.ClearOverlays();
      else RedrawOverlay();
      break;
    case 5111:  // row chooser
      if (event == kLeftUp && tracer.Current() && rowChooser_.IsCreated()) {
        // The chooser counts rows, which sorting rearranges, while tracer.current is an index into
        // the traces, so the row has to be translated.
        tracer.current = tracer.list.SlotOfRow(rowChooser_.index);
        tracer.RefreshList();
        UpdateTraceLamps(true);
        RedrawOverlay();
      } else if (event == kPlainClick) {
        EndNodeInput();
      }
      break;
    case 5113:
    case 5124:
    case 5125:
      if (event != kLeftUp) break;
      tracer.draw = {fixedNodeSize_.index, traceNodeSize_.index, traceLineSize_.index};
      RedrawOverlay();
      break;
    case 5112:  // colour chooser
      if (event != kLeftUp || !tracer.Current()) break;
      tracer.Current()->colorIndex = colorChooser_.index;
      // Not a change of the results: the colours go into the trace file before it is left.
      tracer.unsavedColours = true;
      tracer.Changed();
      break;
    case 5127: OnStart(event); break;
    case 5126: OnClear(event); break;
    case 5121:  // Input
      if (event != kLeftUp) break;
      tracer.inputLamp = !tracer.inputLamp;
      RedrawOverlay();
      break;
    case 5132:  // Add; the wheel chooses the next trace's colour
      // Any event on Add clears the hide flag, even a turn of the wheel.
      SetHideLamp(false);
      if (event == kWheelUp || event == kWheelDown) {
        tracer.newTraceColor = TraceColorTable::Wrap(tracer.newTraceColor + (event == kWheelUp ? 1 : -1));
        Shade(add_, TraceColors().Color(tracer.newTraceColor).light);
        add_.Draw();
      } else if (event == kLeftUp) {
        tracer.AddTrace();
        UpdateTraceLamps(true);
      }
      break;
    case 5133: OnDelete(event); break;
    case 5134: OnTraceListClick(event); break;
    case 5128:  // Save: write, or (right) read again
      if (event == kLeftUp && save_.state) tracer.SaveTraces(false);
      if (event == kRightUp) LoadTraces(1);
      break;
    case 5123:
    case 5138:
    case 5130:  // colour mode: a choice is made by the release, as on the tracker's twins
      if (event == kLeftUp) OnColorMode(id == 5123 ? 0 : id == 5138 ? 1 : 2);
      break;
    case 5135:
      if (event == kLeftUp && output_.state) tracer.SaveTraceValues();
      break;
    case 5137: {  // Check: the value file, or (right) the trace file, in the text editor
      const std::string& data = host_.Volume().dataPath;
      if (data.empty()) break;
      if (event == kLeftUp && check_.state) host_.OpenInEditor(TraceValueFilePath(data));
      // The right click does not depend on the lamp, so the file itself has to exist.
      if (event == kRightUp && FileExists(TraceFilePath(data, false))) host_.OpenInEditor(TraceFilePath(data, false));
      break;
    }
    case 5114:
    case 5139:
      tracer.trim.lineWidth = trimLineWidth_.index;
      tracer.trim.growLevel = trimGrowLevel_.index;
      break;
    case 5136:  // Exec
      if (event == kLeftUp && exec_.state) ConvertTracesToTrim(-1);
      break;
    case 5122:  // Auto trace: the tracker's result drawn too; right: over to the tracker
      if (event == kLeftUp) {
        Light(autoTrace_, !autoTrace_.state);
        RedrawOverlay();
      } else if (event == kRightUp) {
        // The trace is stopped before the host is told to go over to the tracker.
        tracer.StopTracing();
        host_.TraceLamp(kRightUp);
      }
      break;
    case 5129:
      if (event != kLeftUp) break;
      Light(showId_, !showId_.state);
      RedrawOverlay();
      break;
    case 5119:
      if (event != kLeftUp) break;
      Light(savePreset_, !savePreset_.state);
      ShowPresetLamps();
      break;
    case 5115:
    case 5116:
    case 5117:
    case 5118:
      if (event == kLeftUp) OnPresetLamp(id - 5115);
      break;
    default: break;
  }
  // Reached by each case that leaves the switch with break, so the cases need not refresh the flag
  // lamps. A return inside the switch would skip it.
  SyncLamps();
}

void CTrc::OnStart(int event) {
  if (event == kRightUp) {
    SetHideLamp(false);
    if (tracer.list.rowCount == 0) return;
    // A running sequence is not asked, since a question would hold it up until someone answered.
    if (!host_.SeqCommandRunning() && !host_.AskOkCancel(LanguageJa ? "全てのトレース結果を再作成します。" : "All trace results will be recreated."))
      return;
    tracer.StartAll();
    return;
  }
  // A left click counts only on a lit START, while the right click above works on a dark one.
  if (event != kLeftUp || !start_.state) return;
  // While something runs the same lamp reads STOP, so the click ends the run, a batch included.
  if (tracer.engine().state() != TraceEngine::kIdle || tracer.batchState != 0) {
    tracer.StopTracing();
    RedrawOverlay();
    return;
  }
  if (!tracer.Current()) return;
  Light(clear_, false);
  host_.ClearOverlays();
  tracer.StartTracing();
}

void CTrc::OnClear(int event) {
  if (!clear_.state || !tracer.Current()) return;
  if (event == kLeftUp) tracer.Current()->ResetResult();
  // The right click drops the results of all traces, the left one only the current trace's.
  if (event == kRightUp)
    for (TraceRecord& t : tracer.traces) t.resultNodes.clear();
  if (event != kLeftUp && event != kRightUp) return;
  tracer.saveLamp = true;
  // With the results gone, DrawCurrentTrace has to show the line through the input nodes, which it
  // does while this flag is on.
  tracer.inputLamp = true;
  // The input nodes are kept, so a trace with two or more of them can be started again at once.
  tracer.startLamp = tracer.Current()->inputNodes.size() >= 2;
  tracer.Changed();
  UpdateTraceLamps(true);
}

void CTrc::OnDelete(int event) {
  if (!delete_.state) return;
  // The left click removes the whole trace without asking. The right one asks, then empties the
  // trace but leaves its row.
  if (event == kLeftUp) {
    DeleteTrace();
  } else if (event == kRightUp && tracer.Current()) {
    if (!host_.AskOkCancel(LanguageJa ? "入力点を削除していいですか？\nトレース結果も削除されます。"
                                      : "Input nodes will be deleted.\nTrace results will also be deleted."))
      return;
    tracer.Current()->inputNodes.clear();
    // A result cannot outlive the nodes it was traced from, so both lists are emptied together.
    tracer.Current()->resultNodes.clear();
    tracer.saveLamp = true;
    tracer.startLamp = false;
    tracer.Changed();
    UpdateTraceLamps(false);
  }
}

void CTrc::OnColorMode(int mode) {
  // Clicking the active mode goes back to mode 0: with 2 active, a click on 2 gives 0 and a click
  // on 1 gives 1. The lamps are then set from the mode read back, not from the click.
  host_.SetNodeColorMode(ColorMode() == mode ? 0 : mode);
  ShowColorMode(ColorMode());
  RedrawOverlay();
}

void CTrc::ShowColorMode(int mode) {
  for (int i = 0; i < 3; ++i) Light(colorModes_[i], mode == i);
}

void CTrc::OnTraceListClick(int event) {
  // No change of selection, marks or order while the host is busy.
  if (host_.Busy()) return;
  TraceList& l = tracer.list;
  if (event == kRowClick) {
    const int column = list_.IsCreated() ? list_.clickedColumn : 0;
    const int row = list_.IsCreated() ? list_.clickedRow : l.selectedRow;
    // A click in the mark column flips the mark and leaves the current trace as it was.
    if (column == TraceList::kMarkColumn) {
      l.ToggleMark(row, tracer.traces);
    } else {
      if (list_.IsCreated()) l.selectedRow = list_.selectedRow;
      tracer.current = l.CurrentSlot();
      RedrawOverlay();
      UpdateTraceLamps(true);
    }
    UpdateMarkLamps(-1);
  } else if (event == kSelectedRowClick) {
    // A second click on the selected row takes the selection away, which leaves no current trace.
    tracer.current = -1;
    l.selectedRow = -1;
    UpdateTraceLamps(false);
    RedrawOverlay();
  } else if (event == kTitleClick) {
    // The list records a clicked title as its sort column; clickedColumn is the last row click's.
    const int column = list_.IsCreated() ? list_.sortColumn : -1;
    if (column == TraceList::kMarkColumn) UpdateMarkLamps(l.MarkAllOrNone(tracer.traces) ? 1 : 0);
    else l.SortByTitle(column);
    // Sorting can carry the selected row out of sight, so the list is scrolled to bring it to the
    // middle.
    if (list_.IsCreated()) list_.topRow = l.CenteredTopRow(list_.visibleRows), list_.DrawHeader();
  }
  PaintList();
}

void CTrc::OnRButtonDblClk(unsigned, platform::Point) { host_.TraceLamp(kLeftUp); }

bool CTrc::PreTranslateMessage(platform::Message& m) {
  if (m.message == platform::kWmKeyDown) {
    // Swallowed here, so that the base dialog does not take Escape as a cancel and close the
    // panel.
    if (m.wParam == platform::kVkEscape) return true;
    if (m.wParam == platform::kVkShift || m.wParam == platform::kVkControl) {
      // Shift and Ctrl stand for a plain click on the remembered control. The keys are swallowed
      // even when there is none.
      if (hoverControl_) OnWidgetNotify(int(hoverControl_->Id()), kPlainClick);
      return true;
    }
  }
  if (m.message == platform::kWmMouseMove && hoverControl_) {
    const platform::Window* w = platform::Window::FromHandle(m.window);
    // The message may belong to a child window, so its point is converted from that window's
    // coordinates before it is compared with the control's screen rectangle.
    const platform::Point at = w ? w->ClientToScreen(platform::PointOfLParam(m.lParam)) : platform::GetCursorPos();
    if (!hoverControl_->GetWindowRect().Contains(at)) hoverControl_ = nullptr;
  }
  return platform::Dialog::PreTranslateMessage(m);
}

void CTrc::OnPaint() {
  // The dark panel of the others, with their grey frame two pixels in.
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, 0x8C8C8C);
}

// ---- What the link forwards ----

void CTrc::ClearTraceList() {
  tracer.ClearTraceList();
  UpdateTraceLamps(false);
  UpdateMarkLamps(0);  // no rows, no marks
  SyncLamps();
}

void CTrc::LoadTraces(int backup) {
  tracer.LoadTraces(backup != 0);
  UpdateTraceLamps(false);
  UpdateMarkLamps(0);  // the traces come back unmarked
  SyncLamps();
}

void CTrc::Reload() {
  // Results a script's close could not offer to save are the only copy: shown again, not
  // replaced by the file's.
  if (tracer.saveLamp || tracer.unsavedColours) {
    PaintList();
    RedrawOverlay();
    return;
  }
  LoadTraces(0);
}

void CTrc::ShowPanel(bool show) {
  if (!IsCreated()) return;
  // Shown without activation, so the keyboard focus stays where it was.
  ShowWindow(show ? platform::kSwShowNA : platform::kSwHide);
}

void CTrc::MoveTo(int x, int y) {
  const platform::Rect r = GetWindowRect();
  MoveWindow(x, y, r.Width(), r.Height());
}

void CTrc::OnViewClick(int x, int y) {
  // kVkMenu is the Alt key; its state at the time of the click goes along with the position.
  tracer.OnViewClick(x, y, platform::IsKeyDown(platform::kVkMenu));
  UpdateTraceLamps(true);
  SyncLamps();
}

void CTrc::StepTracing() {
  if (host_.Busy()) return;
  // Taken before the step: the last step leaves the engine idle, and it would go undrawn if only
  // the state afterwards were asked.
  const bool busy = tracer.engine().state() != TraceEngine::kIdle;
  const bool done = tracer.StepTracing();
  if (busy || tracer.engine().state() != TraceEngine::kIdle) DrawCurrentTrace();
  // A finished single trace can be cleared at once; in a batch Clear waits for the next row.
  if (done && tracer.batchState == 0 && tracer.Current()) UpdateTraceLamps(true);
  else if (done) Enable(clear_, false);
  // A trace ended, or a batch began its next row (its lengths reset, its row current).
  if (busy != (tracer.engine().state() != TraceEngine::kIdle)) SyncLamps();
}

void CTrc::SetSizes(int fixedNode, int traceNode, int traceLine) {
  CNum* fields[] = {&fixedNodeSize_, &traceNodeSize_, &traceLineSize_};
  int* sizes[] = {&tracer.draw.fixedNodeSize, &tracer.draw.traceNodeSize, &tracer.draw.traceLineSize};
  const int given[] = {fixedNode, traceNode, traceLine};
  for (int i = 0; i < 3; ++i) {
    // -1 leaves a size as it is; other values are held to 1 to 16, the range of the fields, so 0
    // becomes 1 and 40 becomes 16.
    if (given[i] == -1) continue;
    *sizes[i] = std::clamp(given[i], 1, 16);
    if (fields[i]->IsCreated()) fields[i]->SetValue(*sizes[i]);
  }
  RedrawOverlay();
}

bool CTrc::StartTracing(bool all) {
  if (all) {
    SetHideLamp(false);
    tracer.StartAll();
    SyncLamps();
    // True only if a batch really began, so the caller can tell a start that had nothing to do.
    return tracer.batchState != 0;
  }
  tracer.StartTracing();
  SyncLamps();
  // The command's end is reported when the trace is done.
  return tracer.engine().state() != TraceEngine::kIdle;
}

void CTrc::AddTrace(int colorIndex) {
  // The given colour also stays as the one for the next trace added from the panel.
  tracer.newTraceColor = TraceColorTable::Wrap(colorIndex);
  tracer.AddTrace();
  UpdateTraceLamps(true);
  SyncLamps();
}

bool CTrc::AddTracerNode(uint16_t x, uint16_t y, uint16_t z) {
  // A node needs a trace to belong to; false tells the caller that nothing was added.
  if (!tracer.Current()) return false;
  tracer.AddInputNode(x, y, z);
  UpdateTraceLamps(true);
  SyncLamps();
  return true;
}

void CTrc::DeleteNearestInputNode(int x, int y) {
  tracer.DeleteNearestInputNode(x, y);
  UpdateTraceLamps(true);
  SyncLamps();
}

void CTrc::EndNodeInput() {
  // The selection is cleared: the next click begins a new trace.
  tracer.current = -1;
  tracer.RefreshList();
  UpdateTraceLamps(false);
  RedrawOverlay();
  SyncLamps();
}

void CTrc::ConvertTracesToTrim(int trace) {
  // Dark during the conversion; UpdateMarkLamps lights it again if marked traces remain.
  Light(exec_, false);
  tracer.ConvertTracesToTrim(trace);
  ShowHideLamp();
  UpdateMarkLamps(-1);
}

void CTrc::SelectTrace(int index) {
  // The sequencer's slot index is checked: one naming no trace selects none.
  tracer.current = index >= 0 && index < static_cast<int>(tracer.traces.size()) ? index : -1;
  tracer.RefreshList();
  UpdateTraceLamps(true);
  RedrawOverlay();
  SyncLamps();
}

void CTrc::DeleteTrace() {
  tracer.DeleteCurrentTrace();
  UpdateTraceLamps(true);
  SyncLamps();
}

// ---- Drawing ----

TraceCanvas CTrc::Canvas(platform::DeviceContext* dc, uint32_t** pixels) {
  TraceCanvas c{host_};
  *pixels = host_.PixelLayer(&c.width, &c.height);
  c.pixels = *pixels;
  c.lines = dc;
  c.colorMode = ColorMode();
  c.showId = showId_.state != 0;
  c.dpiStep = DpiStep;
  return c;
}

void CTrc::DrawTraces() {
  platform::Window* layer = host_.DrawingLayer();
  if (!layer || !layer->IsCreated()) return;
  if (tracer.Current()) DrawCurrentTrace();
  platform::DeviceContext dc(layer);
  uint32_t* pixels = nullptr;
  // The canvas (and with it the pixel layer's store) only for a trace to draw.
  std::optional<TraceCanvas> c;
  const int currentRow = tracer.list.selectedRow;
  for (int row = 0; row < tracer.list.rowCount; ++row) {
    const int slot = tracer.list.SlotOfRow(row);
    // A row may name a slot that is gone or none at all; it is passed over before the traces are
    // indexed.
    if (slot < 0 || slot >= static_cast<int>(tracer.traces.size())) continue;
    const TraceRecord& t = tracer.traces[slot];
    if (t.inputNodes.empty()) continue;
    if (!c) c.emplace(Canvas(&dc, &pixels));
    // The current trace's line was drawn by DrawCurrentTrace above, so here only its input nodes
    // are added.
    if (row != currentRow) DrawTraceLine(*c, t, tracer.draw.traceLineSize);
    DrawInputNodes(*c, t, tracer.draw.fixedNodeSize);
  }
}

void CTrc::DrawCurrentTrace() {
  const TraceRecord* t = tracer.Current();
  platform::Window* layer = host_.DrawingLayer();
  if (!t || !layer || !layer->IsCreated()) return;
  uint32_t* pixels = nullptr;
  TraceCanvas c = Canvas(nullptr, &pixels);
  if (!tracer.inputLamp) {
    const std::vector<NodePoint>& found = tracer.engine().points();
    const TracePixels& shade = TraceColors().Pixel(t->colorIndex);
    // The engine's points are used when it has any, so a trace grows on the screen as it is found;
    // otherwise the stored result is shown.
    PaintPointDiscs(c, found.empty() ? t->resultNodes : found, tracer.draw.traceNodeSize, shade.light, shade.dark);
    host_.ShowPixelLayer();
    if (tracer.engine().state() != TraceEngine::kIdle) {
      const NodePoint* aim = tracer.engine().aimLine();
      int ax = 0, ay = 0, bx = 0, by = 0;
      // The line is drawn only when both ends can be placed on the screen.
      if (host_.VoxelToScreen(aim[0].x, aim[0].y, aim[0].z, &ax, &ay) &&
          host_.VoxelToScreen(aim[1].x, aim[1].y, aim[1].z, &bx, &by)) {
        platform::DeviceContext dc(layer);
        dc.SelectPen(platform::Pen::Solid(0x00FFFF, 2));
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
      }
    }
  } else {
    platform::DeviceContext dc(layer);
    c.lines = &dc;
    DrawInputPolyline(c, *t);
  }
  // The wait shrinks as the speed grows: 100 at speed 1, 10 at 10 and 1 at 100. Speeds below 1
  // count as 1, which also rules out a division by zero. DrawTraces comes through here too, so an
  // ordinary redraw waits as well.
  host_.Pause(static_cast<int>(100.0 / std::max(1.0, tracer.params.tracingSpeed)));
}

void CTrc::RedrawOverlay() {
  // A redraw makes the traces visible, so the hide flag is dropped with it; code that wants them
  // hidden has to set the flag after this call.
  tracer.hideLamp = false;
  ShowHideLamp();
  host_.ClearOverlays();
  DrawTraces();
  if (autoTrace_.state) host_.PaintTrackerNodes();
}

// ---- View settings lines ----

std::vector<std::string> CTrc::FormatSettingsLines() {
  TracerDisplay d;
  // The callback, where one is set, answers in place of the window's own visibility.
  d.open = panelOpen ? panelOpen() : IsShown();
  d.hide = tracer.hideLamp;
  d.autoTrace = autoTrace_.state != 0;
  d.colorMode = ColorMode();
  d.showId = showId_.state != 0;
  return FormatTracerLines(d, tracer);
}

void CTrc::ApplySettingsLine(const std::vector<std::string>& tokens) {
  TracerDisplay d;
  // 1 means that the display values were read and 2 the parameters. For any other result the panel
  // is left as it is.
  const int which = ApplyTracerLine(tokens, d, tracer);
  if (which == 1) {
    if (openFromSettings) openFromSettings(d.open);
    SetHideLamp(d.hide);
    Light(autoTrace_, d.autoTrace);
    host_.SetNodeColorMode(d.colorMode);
    ShowColorMode(ColorMode());
    CNum* fields[] = {&fixedNodeSize_, &traceNodeSize_, &traceLineSize_};
    const int sizes[] = {tracer.draw.fixedNodeSize, tracer.draw.traceNodeSize, tracer.draw.traceLineSize};
    for (int i = 0; i < 3; ++i)
      if (fields[i]->IsCreated()) fields[i]->SetValue(sizes[i]);
    Light(showId_, d.showId);
  } else if (which == 2) {
    // The tracer already holds the new values here, so they are copied to the controls and not the
    // other way round.
    ParamsToSliders();
    if (directionCount_.IsCreated()) directionCount_.SetTextF("%d", static_cast<int>(tracer.directions.size()));
    if (trimLineWidth_.IsCreated()) trimLineWidth_.SetValue(tracer.trim.lineWidth);
    if (trimGrowLevel_.IsCreated()) trimGrowLevel_.SetValue(tracer.trim.growLevel);
  }
}

}  // namespace volmira
