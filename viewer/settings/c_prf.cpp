/*
 * Keeps the viewer's preference controls, their stored values and the host in step, and starts
 * plug-in programs from a page of buttons. The constructor records the controls that have their
 * own key, DoDataExchange ties controls to ids, and OnInitDialog creates them and loads their
 * values, in that order. A click or a changed value arrives through OnWidgetNotify, which deals
 * with the controls that have special rules and hands the rest to BoundEvent, where the value is
 * saved before the host is told. The plug-in buttons show a stretch of plugIns beginning at
 * firstPlugIn, so sorting or paging the list ends in ShowPlugInPage.
 */
#include "viewer/settings/c_prf.h"

#include <algorithm>
#include <cstdlib>

#include "controls/c_led_colors.h"
#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include <ctime>
#include "viewer/settings/c_opt.h"
#include "viewer/settings/panel_template.h"
#include "viewer/settings/panel_tips.h"

namespace volmira {

namespace {

// Windows message numbers for the release of the left and the right mouse button; a lamp passes
// them on as the event of its notification.
constexpr int kLeftUp = 514, kRightUp = 517;

using Place = PanelPlace;
// Template 143 (231 x 256 dialog units): left column preferences, data table, indicators;
// right column rotation, vessel size, trimming, plug-ins and the about box.
constexpr Place kPlaces[] = {
    // Preferences.
    {4000, 12, 2, 66, 8},    {4010, 13, 14, 30, 8},   {4011, 46, 14, 30, 8},
    {4002, 10, 25, 51, 8},   {4020, 62, 25, 19, 8},   {4021, 83, 25, 19, 8},
    {4030, 10, 35, 40, 8},   {4032, 62, 35, 19, 8},   {4031, 83, 35, 19, 8},
    {4008, 10, 45, 56, 8},   {4116, 67, 45, 20, 8},   {4009, 88, 45, 14, 8},
    {4005, 10, 55, 60, 8},   {4113, 13, 65, 25, 8},   {4114, 43, 65, 25, 8},
    {4115, 73, 65, 25, 8},   {4003, 10, 75, 92, 8},
    // Data table, with the list's twelve column lamps in three rows.
    {4100, 12, 86, 60, 8},   {4101, 10, 97, 48, 8},   {4110, 59, 97, 21, 8},
    {4111, 81, 97, 21, 8},   {4102, 10, 107, 82, 8},  {4426, 93, 107, 8, 8},
    {4103, 10, 117, 36, 8},  {4130, 47, 117, 20, 8},  {4104, 68, 117, 15, 8},
    {4131, 84, 117, 17, 8},  {4105, 10, 127, 92, 8},
    {4140, 11, 137, 22, 8},  {4141, 34, 137, 22, 8},  {4142, 57, 137, 22, 8},
    {4143, 80, 137, 22, 8},  {4144, 11, 146, 22, 8},  {4145, 34, 146, 22, 8},
    {4146, 57, 146, 22, 8},  {4147, 80, 146, 22, 8},  {4148, 11, 155, 22, 8},
    {4149, 34, 155, 22, 8},  {4150, 57, 155, 22, 8},  {4151, 80, 155, 22, 8},
    // Indicators.
    {4200, 12, 170, 60, 8},  {4201, 31, 180, 17, 8},  {4202, 49, 180, 17, 8},
    {4203, 67, 180, 17, 8},  {4204, 85, 180, 17, 8},  {4205, 10, 190, 20, 8},
    {4220, 31, 190, 17, 8},  {4221, 49, 190, 17, 8},  {4222, 67, 190, 17, 8},
    {4223, 85, 190, 17, 8},  {4206, 10, 200, 20, 8},  {4210, 31, 200, 17, 8},
    {4211, 49, 200, 17, 8},  {4212, 67, 200, 17, 8},  {4213, 85, 200, 17, 8},
    {4207, 10, 211, 52, 8},  {4424, 62, 211, 8, 8},   {4208, 72, 211, 18, 8},
    {4428, 92, 211, 8, 8},
    // Rotation, vessel size, trimming, plug-ins, the about box and the developer switches.
    {4300, 116, 2, 60, 8},   {4301, 114, 14, 43, 8},  {4320, 158, 15, 62, 6},
    {4302, 114, 24, 43, 8},  {4310, 158, 24, 30, 8},  {4311, 190, 24, 30, 8},
    {4303, 114, 34, 43, 8},  {4321, 158, 35, 62, 6},  {4304, 116, 48, 60, 8},
    {4305, 114, 60, 43, 8},  {4322, 158, 61, 62, 6},  {4306, 114, 70, 43, 8},
    {4323, 158, 71, 62, 6},  {4307, 114, 80, 94, 8},  {4425, 210, 80, 8, 8},
    {4308, 116, 94, 60, 8},  {4520, 118, 106, 32, 8}, {4521, 152, 106, 32, 8},
    {4522, 186, 106, 32, 8}, {4006, 114, 116, 34, 8}, {4423, 150, 116, 8, 8},
    {4400, 116, 130, 60, 8}, {4410, 118, 142, 100, 8}, {4411, 118, 152, 100, 8},
    {4412, 118, 162, 100, 8}, {4413, 118, 172, 100, 8}, {4414, 118, 182, 100, 8},
    {4420, 118, 193, 20, 8}, {4421, 198, 193, 20, 8}, {4504, 116, 208, 105, 20},
    {4502, 116, 206, 30, 8}, {4503, 148, 206, 30, 8}, {4507, 180, 206, 30, 8},
    {4508, 116, 218, 14, 8}, {4509, 132, 218, 14, 8}, {4510, 148, 218, 14, 8},
    {4512, 116, 228, 14, 4}, {4513, 132, 228, 14, 4}, {4514, 148, 228, 14, 4},
    {4515, 170, 218, 30, 8}, {4999, 216, 5, 10, 7},
};
// Corners (left, top, right, bottom), unlike the x, y, width, height of kPlaces: the second frame
// starts at 88, just below the first one's bottom edge at 84.
constexpr platform::Rect kFrames[] = {
    {7, 4, 104, 84},   {7, 88, 104, 166},  {7, 172, 104, 222}, {111, 4, 224, 46},
    {111, 50, 224, 90}, {111, 96, 224, 126}, {111, 132, 224, 203},
};
// The position in this array is the index into devLamps_, and other methods rely on it: 0 to 2 are
// switches, 3 to 5 the forced axis, 6 to 8 the computed axis, 9 the "-10db" lamp. Reordering the
// ids changes what Developer() and ShowViewAxis() read and write.
constexpr int kDevIds[10] = {4502, 4503, 4507, 4508, 4509, 4510, 4512, 4513, 4514, 4515};
// Ids that get a static text control. SetCaptions looks for an id among these first and falls back
// to Lamp() when it is not here, so an id belongs to one of the two groups.
constexpr int kLabelIds[] = {4000, 4002, 4005, 4008, 4009, 4003, 4100, 4101, 4102, 4103, 4104,
                             4105, 4200, 4201, 4202, 4203, 4204, 4205, 4206, 4207, 4208, 4300,
                             4301, 4302, 4303, 4304, 4305, 4306, 4307, 4308, 4006, 4400};

struct Caption {
  int id;
  const char* japanese;
  const char* english;
};
// Controls without a row keep the text given in OnInitDialog, such as "CPU", "GPU" and the page
// arrows. The unit label 4009 is also left out, because SetCaptions writes "ms" there in both
// languages.
constexpr Caption kCaptions[] = {
    {4000, "環境設定", "Preferences"}, {4002, "レンダリング", "Rendering by"},
    {4005, "ツールヒント", "ToolTip"}, {4008, "低解像度表示 ＞", "Lo resolution ＞"},
    {4113, "なし", "none"}, {4114, "簡易", "show"}, {4115, "詳細", "detail"},
    {4003, "F1キーを押すとマニュアルを表示", "Push F1 key to show manual."},
    {4100, "データリスト", "Data table"}, {4101, "フォルダの並び", "Folder order"},
    {4102, "下位フォルダを全て検索する", "Search folders recursively"},
    {4103, "データ名幅", "Name width"}, {4104, "文字", "Font"},
    {4105, "リスト表示項目", "Display columns"}, {4110, "登録順", "added"}, {4111, "名前順", "name"},
    {4140, "医師名", "Dr."}, {4141, "患者ID", "p-ID"}, {4142, "患者名", "name"},
    {4143, "検査日", "study"}, {4144, "撮像日", "scan"}, {4145, "形式", "type"},
    {4146, "波長", "wave"}, {4147, "深度", "depth"}, {4148, "画質", "qlt"},
    {4149, "光量", "laser"}, {4150, "水温", "water"}, {4151, "圧縮", "cmp"},
    {4200, "インジケータ", "Indicator"}, {4201, "長さ", "size"}, {4202, "太さ", "thick"},
    {4203, "間隔", "zebra"}, {4204, "数値", "font"}, {4207, "表示位置を保存", "Save position"},
    {4208, "数値", "num"}, {4205, "スケ-ル", "scale"}, {4206, "カラー", "color"},
    {4300, "自動回転", "Rotation"}, {4310, "左右", "L/R"}, {4311, "上下", "U/D"},
    {4301, "フリップ角度", "flip angle"}, {4302, "回転方向", "direction"},
    {4303, "なめらか反転", "smooth turn"}, {4304, "血管径計測", "Vesse size"},
    {4305, "血管輝度", "level"}, {4306, "校正 ％", "cal %"},
    {4307, "通し番号を付加する", "Add index number"}, {4308, "トリミング", "Trimming"},
    {4006, "寸法", "size"}, {4520, "対角", "corner"}, {4521, "中心", "center"},
    {4522, "円形", "circle"}, {4400, "プラグイン", "Plug-ins"},
    {4502, "回転行列", "RotMat"}, {4503, "文字領域", "TextRg"},
};

constexpr PanelTip kTips[] = {
    {4423, "トリミング枠サイズ表示", "トリミング枠のサイズをmm単位で表示します", ""},
    {4114, "ボタンの簡易説明をポップアップ表示します", "", ""},
    {4115, "ボタンの詳細説明をポップアップ表示します", "", ""},
    {4426, "下位フォルダも検索", "下位のフォルダのデータもリストに表示します", ""},
    {4320, "０:連続回転", "０にすると連続回転になります", ""},
    {4321, "スムーズ反転", "スムーズな反転を行います。▣ にするとさらにスムーズになります", ""},
};

// The number field works with a position in this list, not with milliseconds. The list is static,
// so the pointer handed to loResoTime.Create stays valid as long as the program runs.
const std::vector<std::string>& LoResoList() {
  static const std::vector<std::string> list = {"60", "80", "100", "120", "150", "200"};
  return list;
}

}  // namespace

// A lamp, number field or slider kept under its key.
struct CPrf::Bound {
  // Selects which one of the three controls below is created and bound; the other two stay unused
  // in that record.
  enum Kind { Lamp, Number, IntBar, RealBar } kind;
  int id;
  const char* section;
  const char* key;
  // Held as double so that one record fits every kind; the values are cut to int except for
  // RealBar, which takes them as they are.
  double def, low, high;
  // For a lamp the low byte is the colour scheme and bit 0x100 asks for a check mark, so 0x104 is
  // a check box of scheme 4. Numbers and bars receive the value unchanged.
  unsigned style;
  CLed lamp;
  CNum number;
  CBar bar;
  // The casts give both branches of the conditional the common type Window&; without them the
  // unrelated control classes would not compile together.
  platform::Window& control() {
    return kind == Lamp ? static_cast<platform::Window&>(lamp)
                        : kind == Number ? static_cast<platform::Window&>(number) : bar;
  }
  void Create() {
    switch (kind) {
      case Lamp:
        lamp.Create(section, key, int(def), style & 0x100 ? kCheckMark : "", style & 0xFF, style & 0x100 ? 16 : 0);
        break;
      case Number: number.Create(section, key, int(def), int(low), int(high), style); break;
      case IntBar: bar.SetupInt(section, key, int(def), int(low), int(high), style, 0); break;
      case RealBar: bar.SetupDouble(section, key, def, low, high, style); break;
    }
  }
  void Save() const {
    if (kind == Lamp) lamp.SaveProfile();
    if (kind == Number) number.SaveProfile();
    if (kind == IntBar || kind == RealBar) bar.SaveProfile();
  }
};

// Fills the tables only and creates no controls here. bound_ has to be complete before
// DoDataExchange runs, since that method and Lamp() search it by id.
CPrf::CPrf(PreferencesHost& host, platform::Window* owner)
    : platform::Dialog(PanelTemplate("Preferences", 800, 500, 231, 256, kPlaces), owner), host_(host) {
  // section and key are kept as bare pointers, so callers must pass literals or static strings.
  // The record sits behind a unique_ptr so that its controls keep their address while bound_
  // grows; BindControl and the callers of Lamp() hold on to such addresses.
  auto add = [this](Bound::Kind kind, int id, const char* section, const char* key, double def,
                    double low, double high, unsigned style) {
    auto b = std::make_unique<Bound>();
    b->kind = kind, b->id = id, b->section = section, b->key = key, b->def = def;
    b->low = low, b->high = high, b->style = style;
    bound_.push_back(std::move(b));
  };
  constexpr unsigned kCheck = 0x104;  // a check box of scheme 4
  add(Bound::Lamp, 4111, "Filer", "FlsSort", 0, 0, 0, 4);
  add(Bound::Lamp, 4426, "Filer", "FlsRecursive", 1, 0, 0, kCheck);
  static const char* kCols[12] = {"ShowCol0", "ShowCol1", "ShowCol2", "ShowCol3", "ShowCol4", "ShowCol5",
                                  "ShowCol6", "ShowCol7", "ShowCol8", "ShowCol9", "ShowCol10", "ShowCol11"};
  // Columns 4 to 7, ids 4144 to 4147, are on by default. Column 9, id 4149, has its own colour
  // scheme, and it is also the one column whose change asks for a new render in BoundEvent.
  for (int i = 0; i < 12; ++i) add(Bound::Lamp, 4140 + i, "Filer", kCols[i], i >= 4 && i <= 7, 0, 0, i == 9 ? 3 : 4);
  add(Bound::Number, 4130, "Filer", "FlsNameWidth", 0, -10, 30, 0x100004);
  add(Bound::Number, 4131, "Filer", "FlsFontSize", 0, -10, 10, 0x100004);
  add(Bound::Number, 4210, "Option", "ColorBarSize", 0, -2, 10, 0x100003);
  add(Bound::Number, 4211, "Option", "ColorBarWide", 0, -5, 10, 0x100003);
  add(Bound::Number, 4212, "Option", "ColorBarUnit", 0, -1, 1, 0x100003);
  add(Bound::Number, 4213, "Option", "ColorBarFont", 0, -3, 5, 0x100003);
  add(Bound::Number, 4220, "Option", "ScaleBarSize", 0, -2, 8, 0x100008);
  add(Bound::Number, 4221, "Option", "ScaleBarWide", 0, -5, 5, 0x100008);
  add(Bound::Number, 4222, "Option", "ScaleBarUnit", 0, -3, 3, 0x100008);
  add(Bound::Number, 4223, "Option", "ScaleBarFont", 0, -5, 5, 0x100008);
  add(Bound::Lamp, 4424, "Option", "SaveBarPos", 1, 0, 0, kCheck);
  add(Bound::Lamp, 4428, "Option", "ScaleUnitNum", 1, 0, 0, kCheck);
  add(Bound::RealBar, 4320, "Option", "RotFlipAngle", 0, 0, 60, 0x10004);
  add(Bound::IntBar, 4321, "Option", "RotSlowTurn", 1, 0, 3, 4);
  add(Bound::Lamp, 4311, "Option", "RotDirection1", 0, 0, 0, 4);
  add(Bound::IntBar, 4322, "Option", "AnnLevel", 50, 20, 120, 0x1000004);
  add(Bound::IntBar, 4323, "Option", "AnnCalib", 0, -25, 25, 4);
  add(Bound::Lamp, 4425, "Option", "AnnIndex", 0, 0, 0, kCheck);
  add(Bound::Lamp, 4423, "Option", "TrimShowSize", 1, 0, 0, kCheck);
  for (int id : kLabelIds) labels_.emplace_back(id, std::make_unique<CSta>());
}

CPrf::~CPrf() = default;

// Finds a lamp by control id, first among the named members, then in the arrays by offset (4521
// gives trimLamps[1]), then in the developer lamps and the bound records. Returns null for
// numbers, bars, labels and unknown ids, which DoDataExchange and SetCaptions use to tell the
// kinds apart.
CLed* CPrf::Lamp(int id) {
  switch (id) {
    case 4999: return &closeButton;
    case 4010: return &english;
    case 4011: return &japanese;
    case 4020: return &cpu;
    case 4021: return &gpu;
    case 4420: return &previousPage;
    case 4421: return &nextPage;
    default: break;
  }
  if (id >= 4113 && id <= 4115) return &tipLamps[size_t(id - 4113)];
  if (id >= 4520 && id <= 4522) return &trimLamps[size_t(id - 4520)];
  if (id >= 4410 && id <= 4414) return &plugInButtons[size_t(id - 4410)];
  if (id == 4110) return &addedLamp;
  if (id == 4310) return &lrLamp;
  for (int i = 0; i < 10; ++i)
    if (kDevIds[i] == id) return &devLamps_[size_t(i)];
  for (auto& b : bound_)
    if (b->id == id && b->kind == Bound::Lamp) return &b->lamp;
  return nullptr;
}

// Lamps, bound ones included, are found through Lamp(); the inner search therefore serves the
// bound numbers and bars. Controls that neither finds are bound by hand after the loop.
void CPrf::DoDataExchange() {
  for (const Place& p : kPlaces) {
    if (CLed* lamp = Lamp(p.id)) {
      BindControl(uint32_t(p.id), *lamp);
      continue;
    }
    for (auto& b : bound_)
      if (b->id == p.id) BindControl(uint32_t(p.id), b->control());
  }
  BindControl(4116, loResoTime);
  // Index 1 is the GPU time and index 2 the CPU time, while on the panel 4032 lies on the left
  // under the CPU lamp and 4031 on the right under the GPU lamp.
  BindControl(4030, timingLabels[0]);
  BindControl(4031, timingLabels[1]);
  BindControl(4032, timingLabels[2]);
  BindControl(4504, about);
  for (auto& [id, label] : labels_) BindControl(uint32_t(id), *label);
}

// Creates the controls in English, fits the labels, and lets SetCaptions put in the chosen
// language at the end. Several steps read what an earlier one created, as noted below, so they
// cannot be moved freely.
bool CPrf::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(232);  // seen through where the desktop composites windows
  drag_ = PanelDrag{};
  closeButton.Create("", "", 1, "\u00d7", 0x80002, 22, -2);
  // Paired lamps like these are created with an empty section and key and take their state from a
  // variable; the click handler stores the choice under its own key.
  english.Create("", "", LanguageJa == 0, "English", 4);
  japanese.Create("", "", LanguageJa != 0, "日本語", 4);
  cpu.Create("", "", 0, "CPU", 4);
  gpu.Create("", "", 0, "GPU", 4);
  // Without a device the GPU choice is not there to make.
  if (host_.GpuDeviceCount() < 1) {
    useGpu = 0;
    cpu.disabled = gpu.disabled = 1;
  } else {
    // Reduced to 0 or 1, because useGpu is copied into gpu.state and later toggled.
    useGpu = LoadProfileInt("Prf", "UseGpu", 1) != 0 ? 1 : 0;
  }
  cpu.state = useGpu == 0;
  gpu.state = useGpu;
  // Called without a device too, so that the host starts from the same choice as the lamps show.
  host_.ApplyGpuOption(useGpu != 0);

  loResoTime.Create("Prf", "LoResoTime", 2, 0, 5, 4, &LoResoList());
  host_.SetLoResoTime(LoResoTimeMs());
  toolTipMode = LoadProfileInt("Prf", "ToolTip", 2);
  static const char* kTipCaptions[3] = {"none", "show", "detail"};
  for (int i = 0; i < 3; ++i) tipLamps[size_t(i)].Create("", "", i == toolTipMode, kTipCaptions[i], 4);
  for (CSta& l : timingLabels) {
    l.fontHeight = 16;
    l.fontWidthPercent = 40;
    l.Setup(-1, "");
  }
  timingLabels[0].SetText("--- ms");

  trimMode = LoadProfileInt("Option", "TrimMode", 0);
  static const char* kTrim[3] = {"corner", "center", "circle"};
  for (int i = 0; i < 3; ++i) trimLamps[size_t(i)].Create("", "", i == trimMode, kTrim[i], 4);
  // Has to come before the blocks below: they set the captions that Bound::Create left empty, and
  // read the states of lamps 4111 and 4311 to light their opposite partners.
  for (auto& b : bound_) b->Create();
  static const char* kColumns[12] = {"Dr.", "p-ID", "name", "study", "scan", "type",
                                     "wave", "depth", "qlt", "laser", "water", "cmp"};
  for (int i = 0; i < 12; ++i)
    if (CLed* l = Lamp(4140 + i)) l->SetText(kColumns[i]);
  if (CLed* name = Lamp(4111)) {
    name->SetText("name");
    addedLamp.Create("", "", name->state == 0, "added", 4);
  }
  if (CLed* ud = Lamp(4311)) {
    ud->SetText("U/D");
    lrLamp.Create("", "", ud->state == 0, "L/R", 4);
  }
  // Remembers the starting values, so that BoundEvent rebuilds the list only when the font size or
  // the name width differs from what is already in use.
  for (auto& b : bound_) {
    if (b->id == 4131) lastFontSize_ = b->number.index;
    if (b->id == 4130) lastNameWidth_ = b->number.index;
  }

  about.fontHeight = 16;
  about.fontWidthPercent = 44;
  about.Setup(0x64B4B4, FormatText("Volmira ver. %.2f\nID: %s", 6.53, host_.ViewerId().c_str()));

  // The five buttons and both page arrows must exist before ShowPlugInPage, which gives up at the
  // first button not yet created.
  for (CLed& b : plugInButtons) b.Create("", "", 0, "", 4);
  previousPage.Create("", "", 0, "\u226a", 0x10004);
  nextPage.Create("", "", 0, "\u226b", 0x10004);
  plugIns = DiscoverPlugIns(host_.ProgramFolder(), host_.DataFolder());
  ShowPlugInPage(-1);

  // Hidden at first, because the lamps share their area with the about box; ShowDeveloperSwitches
  // swaps the two.
  static const char* kDev[10] = {"RotMat", "TextRg", "No Fill", "0", "1", "2", "", "", "", "-10db"};
  static const unsigned kDevSchemes[10] = {4, 6, 2, 2, 2, 2, 2, 2, 2, 4};
  for (int i = 0; i < 10; ++i) {
    devLamps_[size_t(i)].Create("", "", 0, kDev[i], kDevSchemes[i]);
    devLamps_[size_t(i)].ShowWindow(platform::kSwHide);
  }
  NarrowLabelsToFit(*this);
  SetCaptions();
  SetToolTips();
  return true;
}

// Turns the field's position into milliseconds: position 4 picks "150" and gives 150.0. A position
// outside 0 to 5 counts as 2, which is 100 ms, the same as the field's default.
double CPrf::LoResoTimeMs() const {
  const int i = loResoTime.index >= 0 && loResoTime.index < 6 ? loResoTime.index : 2;
  return std::atof(LoResoList()[size_t(i)].c_str());
}

// Writes the captions of the current LanguageJa. A label gets the text through Setup even before
// its window exists, whereas a lamp is skipped until it is created.
void CPrf::SetCaptions() {
  for (const Caption& c : kCaptions) {
    const std::string text = LanguageJa ? c.japanese : c.english;
    bool label = false;
    for (auto& [id, l] : labels_)
      if (id == c.id) {
        l->Setup(-1, text);
        if (l->IsCreated()) l->SetText(text);
        label = true;
      }
    if (CLed* lamp = Lamp(c.id); !label && lamp && lamp->IsCreated()) lamp->SetText(text);
  }
  for (auto& [id, l] : labels_)
    if (id == 4009) l->Setup(-1, "ms"), l->SetText("ms");
  // Plug-in entries carry a caption for each language, so the buttons are painted again; -1 leaves
  // the page where it is.
  ShowPlugInPage(-1);
}

// Can be called again after a change of language or tooltip mode: the tooltip window is made once,
// and the texts are registered anew for the current mode.
void CPrf::SetToolTips() {
  if (!IsCreated()) return;
  if (!toolTipCreated_) {
    toolTipCreated_ = toolTip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    toolTip_.SetMaxTipWidth(512);
  }
  for (const PanelTip& t : kTips)
    if (platform::Window* w = GetDlgItem(uint32_t(t.control)))
      RegisterPanelTip(toolTip_, w, PanelTipText(t.shortText, t.detail, t.third, toolTipMode));
  // The texts in kTips are Japanese, so tips are switched off in English as well as in mode 0.
  toolTip_.Activate(LanguageJa != 0 && toolTipMode != 0);
}

std::string CPrf::ToolTipText(int id) {
  platform::Window* w = GetDlgItem(uint32_t(id));
  return w ? toolTip_.GetText(w) : std::string();
}

// Writes the panel's values in one go. The GPU choice is saved here and not on the click, unlike
// most other settings; the language is saved on its click and is not repeated here.
void CPrf::SaveSettings() {
  SaveProfileInt("Prf", "UseGpu", useGpu);
  loResoTime.SaveProfile();
  SaveProfileInt("Prf", "ToolTip", toolTipMode);
  for (auto& b : bound_) b->Save();
  SaveProfileInt("Option", "TrimMode", trimMode);
}

// Use this instead of ShowWindow, or the host's lamp for the panel will no longer match what is on
// screen.
void CPrf::ShowPanel(bool show) {
  ShowWindow(show ? platform::kSwShow : platform::kSwHide);
  host_.SetPreferencesLamp(show);
}

void CPrf::RefreshTimingLabels() {
  for (int i = 0; i < 3; ++i) {
    CSta& label = timingLabels[size_t(i)];
    if (!label.IsCreated()) continue;
    // The colour goes first, since SetText does the repainting.
    label.SetColor(1, host_.TimingColor(i));
    label.SetText(host_.TimingText(i));  // repaints, also when only the colour changed
  }
}

// Reads the lamp states whether or not the lamps are visible, so a switch stays in force after the
// about box covers it again.
DeveloperSwitches CPrf::Developer() const {
  DeveloperSwitches d;
  d.rotationMatrix = devLamps_[0].state != 0;
  d.textRegions = devLamps_[1].state != 0;
  d.despeckleOff = devLamps_[2].state != 0;
  for (size_t k = 0; k < 3; ++k) d.forcedAxis[k] = devLamps_[3 + k].state != 0;
  return d;
}

// Any axis outside 0 to 2 clears the three marks. With axis 1, devLamps_[7] goes on and its
// neighbours go off.
void CPrf::ShowViewAxis(int axis) {
  for (int k = 0; k < 3; ++k) {
    CLed& mark = devLamps_[size_t(6 + k)];
    const int on = k == axis ? 1 : 0;
    // Marks that already agree are not redrawn, which keeps repeated calls with the same axis
    // cheap.
    if (mark.state == on) continue;
    mark.state = on;
    if (mark.IsCreated()) mark.Draw();
  }
}

void CPrf::ShowTimingLabel(int i, const std::string& text, uint32_t color) {
  // Calls made before the panel exists, or with an index other than 0 to 2, do nothing.
  if (i < 0 || i > 2 || !timingLabels[size_t(i)].IsCreated()) return;
  CSta& label = timingLabels[size_t(i)];
  label.SetColor(1, color);
  label.SetText(text.empty() ? label.caption : text);
}

// Brings the panel in line with a switch that has already happened, so ApplyGpuOption is not
// called and nothing is saved here.
void CPrf::ShowCpuChosen() {
  useGpu = 0;
  cpu.state = 1;
  gpu.state = 0;
  if (cpu.IsCreated()) cpu.Draw(), gpu.Draw();
}

// The shared panel handler sees the message first; when it takes it, the dialog's own handling is
// skipped.
bool CPrf::PreTranslateMessage(platform::Message& message) {
  if (PanelPreTranslateMessage(message)) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

void CPrf::OnPaint() {
  PaintPanelBackground(*this, kFrames);
}

bool CPrf::OnHelpInfo() {
  host_.ShowHelp();
  return true;
}

// wParam carries a pointer to the control that sent the message and lParam the event. Both are
// reduced to numbers for the overload below, which can then also be called directly with an id.
platform::LResult CPrf::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

// Changes and draws the lamp but does not store it; callers with a key save afterwards.
void CPrf::Flip(CLed& lamp) {
  lamp.state = lamp.state ? 0 : 1;
  if (lamp.IsCreated()) lamp.Draw();
}

// A toggle: the developer lamps and the about box take turns in the same area of the panel.
void CPrf::ShowDeveloperSwitches() {
  devToolsShown = !devToolsShown;
  about.ShowWindow(devToolsShown ? platform::kSwHide : platform::kSwShow);
  for (CLed& l : devLamps_) l.ShowWindow(devToolsShown ? platform::kSwShow : platform::kSwHide);
}

// The tests run from special to general, and what is left over goes to BoundEvent. Lamps 4111 and
// 4311 are bound as well but are caught earlier, because their partner lamps must change with
// them.
void CPrf::OnWidgetNotify(int id, int event) {
  const bool left = event == kLeftUp;
  if (id == 4999) {
    if (left) {
      ShowPanel(false);
      // With Shift held the panel closes and the area is swapped while hidden, so the change shows
      // at the next opening. The right button swaps it and leaves the panel open.
      if (platform::IsKeyDown(platform::kVkShift)) ShowDeveloperSwitches();
    } else if (event == kRightUp) {
      ShowDeveloperSwitches();
    }
    return;
  }
  if ((id == 4010 || id == 4011) && left) {
    // A click on either lamp switches the language, even on the lit one. The variable is changed
    // first, because SetCaptions and SetToolTips read it.
    LanguageJa = LanguageJa ? 0 : 1;
    SaveProfileInt("Option", "LanguageJa", LanguageJa);
    english.state = LanguageJa == 0;
    japanese.state = LanguageJa != 0;
    english.Draw();
    japanese.Draw();
    SetCaptions();
    host_.LanguageChanged();
    SetToolTips();
    return;
  }
  if ((id == 4020 || id == 4021) && left) {
    // Both lamps are disabled together when there is no device, so testing one is enough.
    if (cpu.disabled) return;
    useGpu = !useGpu;
    cpu.state = useGpu == 0;
    gpu.state = useGpu;
    cpu.Draw();
    gpu.Draw();
    // The times shown belong to the renderer just left, so they are cleared before the host
    // changes over.
    for (CSta& l : timingLabels) l.SetText("");
    host_.ApplyGpuOption(useGpu != 0);
    return;
  }
  // The event is not tested here: any notification from the field saves it and passes the new
  // limit on.
  if (id == 4116) {
    loResoTime.SaveProfile();
    host_.SetLoResoTime(LoResoTimeMs());
    return;
  }
  if (id >= 4113 && id <= 4115 && left) {
    toolTipMode = id - 4113;
    SelectRadioLamps(tipLamps.data(), 3, toolTipMode);
    SaveProfileInt("Prf", "ToolTip", toolTipMode);
    SetToolTips();
    host_.ToolTipModeChanged(toolTipMode);
    return;
  }
  if (id >= 4520 && id <= 4522 && left) {
    trimMode = id - 4520;
    SelectRadioLamps(trimLamps.data(), 3, trimMode);
    SaveProfileInt("Option", "TrimMode", trimMode);
    return;
  }
  if ((id == 4110 || id == 4111) && left) {
    // The constructor adds 4111, so the pointer is not null. Here the clicked lamp wins, and a
    // click on the lit one keeps the order; only "name" is stored, as "added" is its opposite.
    CLed& name = *Lamp(4111);
    name.state = id == 4111;
    addedLamp.state = id == 4110;
    name.Draw();
    addedLamp.Draw();
    name.SaveProfile();
    host_.ValidateFolderHistory();
    return;
  }
  if ((id == 4310 || id == 4311) && left) {
    CLed& ud = *Lamp(4311);
    // Either lamp of the pair flips the direction, and "L/R" is then derived as the opposite of
    // "U/D".
    Flip(ud);
    lrLamp.state = ud.state == 0;
    lrLamp.Draw();
    ud.SaveProfile();
    // No test in between matches 4320, so the call reaches BoundEvent, which restarts the swing
    // with the direction just saved.
    id = 4320;  // the swing starts again below
  }
  if (id == 4421 && left && nextPage.state) {
    // Moves by a whole page while entries remain: with 12 plug-ins the start goes 0, 5, 10 and
    // then stays, since 15 is past the end.
    if (firstPlugIn + kPlugInButtons < int(plugIns.size())) firstPlugIn += kPlugInButtons;
    ShowPlugInPage(-1);
    return;
  }
  if (id == 4420 && left && previousPage.state) {
    // Clamped at 0, so a start of 3 goes to 0 and not to -2.
    if (firstPlugIn > 0) firstPlugIn = std::max(0, firstPlugIn - kPlugInButtons);
    ShowPlugInPage(-1);
    return;
  }
  if (id >= 4410 && id <= 4414) {
    // An empty button has state 0 and launches nothing, yet its event still ends here.
    if (left && plugInButtons[size_t(id - 4410)].state) LaunchPlugIn(id - 4410);
    return;
  }
  for (int i = 0; i < 10; ++i)
    if (kDevIds[i] == id && left) {
      if (i >= 3 && i <= 5) {
        // At most one axis is forced, and none is possible: clicking "2" while "1" is lit leaves
        // only "2", and clicking "2" again turns the three off. The new state is worked out before
        // the loop overwrites the old one.
        const bool on = !devLamps_[size_t(i)].state;
        for (int k = 3; k <= 5; ++k) devLamps_[size_t(k)].state = k == i && on, devLamps_[size_t(k)].Draw();
        host_.RequestRender();
      } else if (i >= 6 && i <= 8) {
        // The marks show the computed axis; a click changes nothing.
      } else {
        Flip(devLamps_[size_t(i)]);
        // Read after the flip, so the host gets the new state when "TextRg" itself was clicked.
        // The "-10db" lamp, index 9, needs no call; its readers ask for it through
        // TenthOfZvolValues().
        const bool regions = devLamps_[1].state != 0;
        if (i == 0) host_.RedrawInfoTexts({"Matrix"}, regions);
        if (i == 1) host_.RedrawInfoTexts({"DataInfo", "Matrix", "QimInfo", "Reading", "Location"}, regions);
        if (i == 2) host_.RequestToneMap();
      }
      return;
    }
  BoundEvent(id, event);
}

// The controls stored under their keys: written through, then the reader told.
bool CPrf::BoundEvent(int id, int event) {
  // Returns true once the id is found, even when the event is ignored. Lamps react to the left
  // release alone, while numbers and bars are handled on any event they send.
  for (auto& b : bound_) {
    if (b->id != id) continue;
    if (b->kind == Bound::Lamp) {
      if (event != kLeftUp) return true;
      Flip(b->lamp);
    }
    // Saved before the host calls below, because readers elsewhere take the value from the
    // settings file and would otherwise work with the old one.
    b->Save();
    const int value = b->kind == Bound::Number ? b->number.index : 0;
    // Compared with the last value because the field also notifies without a change, and a new
    // font or layout for the list is then not needed.
    if (id == 4131 && value != lastFontSize_) lastFontSize_ = value, host_.ApplyListFont();
    if (id == 4130 && value != lastNameWidth_) lastNameWidth_ = value, host_.RequestListRelayout();
    if (id >= 4140 && id <= 4151) {
      host_.LayoutList();
      if (id == 4149) host_.RequestRender();
    }
    if (id == 4426) host_.RefillList();
    if (id == 4221 || id == 4222 || id == 4223 || id == 4428) host_.RedrawScaleBar(false);
    if (id == 4220) host_.RedrawScaleBar(true);
    if (id == 4212 || id == 4213) host_.RedrawColorBar(false);
    if (id == 4210 || id == 4211) host_.RedrawColorBar(true);
    // Angle, smoothness and direction are passed together, so a change of one gathers the other
    // two from their controls and restarts the swing with the full set.
    if (id == 4320 || id == 4321 || id == 4311) {
      const CLed* ud = Lamp(4311);
      double degrees = 0;
      int slow = 1;
      for (auto& c : bound_) {
        if (c->id == 4320) degrees = c->bar.value;
        if (c->id == 4321) slow = c->bar.intValue;
      }
      host_.RestartSwing(ud && ud->state ? 1 : 0, degrees, slow);
    }
    return true;
  }
  return false;
}

void CPrf::PaintButton(int button, const PlugInEntry& e) {
  CLed& b = plugInButtons[size_t(button)];
  // The colour comes from the plug-in's entry and is limited to 0 to 9, so 12 becomes 9. State 1
  // then marks the button as usable for the click test in OnWidgetNotify.
  b.SetColorScheme(std::clamp(e.colorIndex, 0, 9), 0);
  b.state = 1;
  b.SetText(LanguageJa ? e.captionJ : e.captionE);
  b.Draw();  // an empty caption is not drawn by SetText, and the button's last one would stay
}

// A page outside the list, such as -1 or 0 with no plug-ins, keeps firstPlugIn and simply
// repaints. An entry number below zero in the plan stands for an empty button.
void CPrf::ShowPlugInPage(int page) {
  if (page >= 0 && page < int(plugIns.size())) firstPlugIn = page;
  const PlugInPage plan = PlanPlugInPage(firstPlugIn, int(plugIns.size()));
  for (int b = 0; b < kPlugInButtons; ++b) {
    // Makes calls harmless before the controls exist, for instance when the captions are set
    // early.
    if (!plugInButtons[size_t(b)].IsCreated()) return;
    if (plan.entry[b] >= 0) {
      PlugInEntry& e = plugIns[size_t(plan.entry[b])];
      e.button = b;
      PaintButton(b, e);
    } else {
      // Drawn off and empty: left alone it would show the caption of the page before, lit.
      plugInButtons[size_t(b)].state = 0;
      plugInButtons[size_t(b)].SetText("");
      plugInButtons[size_t(b)].Draw();
    }
  }
  nextPage.state = plan.nextLit;
  previousPage.state = plan.previousLit;
  nextPage.Draw();
  previousPage.Draw();
}

// Hands the current data to a plug-in that is already open, or starts it. The view settings are
// saved before either happens.
void CPrf::LaunchPlugIn(int button) {
  host_.SaveViewSettings();
  host_.ClearSeqCommandRunning();
  // The button counts from the start of the page: with firstPlugIn 5, button 2 is entry 7.
  const int i = firstPlugIn + button;
  if (i >= int(plugIns.size())) return;
  // A reference into the list: after SortPlugInsByTime it may name a different entry, so changes
  // to e have to come before the sort.
  PlugInEntry& e = plugIns[size_t(i)];
  const std::string dataPath = host_.DataPath();
  // A window with the plug-in's title means it is running; it gets the data path through the
  // clipboard, and no second copy is started. Its time is set to now, and the sorted list is shown
  // from the beginning.
  if (host_.FindTitledWindow(PlugInWindowTitle(e.name))) {
    host_.SetClipboardText(PlugInAddressedText(e.name, host_.ViewerId(), dataPath));
    e.iniTime = host_.NowSeconds();
    SortPlugInsByTime(plugIns);
    ShowPlugInPage(0);
    return;
  }
  const PlugInProgram program{e.name, PlugInProgramPath(host_.ProgramFolder(), e.name)};
  const std::string ini = PlugInSettingsPath(host_.DataFolder(), e.name);
  // Checked before the start, because the plug-in may create the file itself and a first start
  // could then no longer be recognised.
  const bool iniExisted = FileExists(ini);
  if (!host_.StartPlugIn(program, LaunchCommandLine(host_.ViewerId(), dataPath)))
    host_.ShowMessage("This module cannot be launched.");
  if (iniExisted) return;
  // A first start: the plug-in writes its captions into its settings file.
  for (int t = 0; t < 10; ++t) {
    // Looks ten times at intervals of 100 ms, so it waits about one second at most for the file to
    // appear. If it does not, the button keeps its present caption.
    host_.SleepMs(100);
    if (platform::GetFileSize(ini) > 35) {
      // A size above 35 bytes shows that writing has begun; the extra half second gives the
      // plug-in time to finish before the file is read.
      host_.SleepMs(500);
      ReadPlugInIni(ini, e);
      PaintButton(button, e);
      SortPlugInsByTime(plugIns);
      ShowPlugInPage(0);
      return;
    }
  }
}

// Whole seconds since the epoch, as the system clock gives them; two plug-ins used within the same
// second get equal times.
int64_t PreferencesHost::NowSeconds() { return int64_t(std::time(nullptr)); }

}  // namespace volmira
