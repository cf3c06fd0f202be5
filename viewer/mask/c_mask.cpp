/*
 * Drives the panel that fits a skin surface to the open data set. PrepareMaskVolume builds a
 * half-size volume, Params gathers the sliders and lamps, FitSkinMask runs the fitter on both, and
 * ApplyOutputs copies a completed result into the data set's surface map, from which SaveSkinMask
 * writes the files. The volume carries a key of the set it was built from, and a fit is refused
 * unless that key matches the open set, so preparation has to come first. Lamps are state as well
 * as display: START, SAVE, Retry and RELOAD act on a press only while lit.
 */
#include "viewer/mask/c_mask.h"

#include <algorithm>
#include <chrono>

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/process_values.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "viewer/data/volume_data_set.h"
#include "viewer/overlays/c_bar_num.h"

namespace volmira {

namespace {

// Template 144 in dialog units (285 x 225); 1.5 pixels a unit at 96 pixels per inch.
struct Place {
  // Left, top, width and height in dialog units; MaskTemplate turns them into the pixel edges of a
  // rectangle.
  int id, x, y, w, h;
};
// These ids are the link between the template, DoDataExchange, Lamp and the caption table, so a
// control added here needs its binding there. 7500, the preview, is the exception: it has no
// member and is fetched with GetDlgItem when it is drawn.
constexpr Place kPlaces[] = {
    {7000, 8, 3, 60, 8},     {7001, 12, 17, 24, 8},   {7002, 12, 27, 24, 8},
    {7010, 37, 17, 21, 8},   {7011, 61, 17, 21, 8},   {7012, 85, 17, 21, 8},
    {7013, 109, 17, 21, 8},  {7014, 133, 17, 21, 8},  {7020, 37, 27, 21, 8},
    {7021, 61, 27, 21, 8},   {7022, 85, 27, 21, 8},   {7023, 109, 27, 21, 8},
    {7024, 133, 27, 21, 8},  {7100, 8, 45, 70, 8},    {7101, 16, 57, 43, 8},
    {7102, 63, 57, 43, 8},   {7103, 110, 57, 43, 8},  {7110, 16, 67, 43, 6},
    {7111, 63, 67, 43, 6},   {7112, 110, 67, 43, 6},  {7117, 16, 78, 33, 8},
    {7118, 52, 78, 19, 8},   {7113, 86, 77, 8, 8},    {7104, 97, 76, 60, 8},
    {7500, 9, 98, 150, 120}, {7200, 168, 3, 70, 8},   {7201, 173, 15, 40, 8},
    {7202, 173, 25, 40, 8},  {7203, 173, 35, 40, 8},  {7204, 173, 45, 40, 8},
    {7210, 214, 16, 54, 6},  {7211, 214, 26, 54, 6},  {7212, 214, 36, 54, 6},
    {7213, 214, 46, 54, 6},  {7307, 170, 56, 45, 8},  {7114, 216, 56, 27, 8},
    {7115, 244, 56, 25, 8},  {7300, 168, 72, 70, 8},  {7301, 173, 84, 40, 8},
    {7310, 214, 85, 54, 6},  {7303, 172, 96, 50, 8},  {7313, 223, 96, 50, 8},
    {7312, 174, 107, 98, 8}, {7306, 168, 125, 70, 8}, {7305, 179, 133, 40, 8},
    {7316, 175, 142, 44, 6}, {7318, 224, 140, 20, 8}, {7417, 248, 140, 23, 8},
    {7400, 168, 158, 80, 8}, {7401, 170, 170, 35, 8}, {7402, 206, 169, 20, 8},
    {7403, 206, 179, 20, 8}, {7410, 177, 179, 28, 8}, {7411, 227, 173, 44, 4},
    {7412, 227, 181, 44, 4}, {7416, 178, 192, 8, 8},  {7405, 189, 192, 30, 8},
    {7415, 223, 192, 8, 8},  {7404, 234, 192, 37, 8}, {7413, 176, 203, 31, 9},
    {7414, 211, 203, 28, 9}, {7418, 243, 203, 28, 9}, {7999, 271, 4, 10, 7},
};

// Reads DpiStep at the moment of the call, so the step must be settled before a CMask is
// constructed: its constructor builds the whole template through these two.
int DuX(int v) { return DialogUnitsX(v, DpiStep); }
int DuY(int v) { return DialogUnitsY(v, DpiStep); }

platform::DialogTemplate MaskTemplate() {
  platform::DialogTemplate t;
  t.title = "Mask";
  t.position = {500, 500};
  t.clientSize = {DuX(285), DuY(225)};
  t.style = platform::kWsPopup;  // shown by its lamp
  t.exStyle = platform::kWsExToolWindow;
  for (const Place& p : kPlaces) {
    platform::DialogControl c;
    c.id = uint32_t(p.id);
    // The right and bottom edges are scaled from the sums, not from a scaled width added to a
    // scaled left edge, so equal positions in units land on equal pixels. Control 7001, for
    // instance, runs from DuX(12) to DuX(36).
    c.rect = platform::Rect{DuX(p.x), DuY(p.y), DuX(p.x + p.w), DuY(p.y + p.h)};
    t.controls.push_back(c);
  }
  return t;
}

// One text in both languages for a label or a lamp; SetCaptions finds out which of the two the id
// belongs to.
struct Caption {
  int id;
  const char* japanese;
  const char* english;
};
constexpr Caption kCaptions[] = {
    {7100, "浮遊ゴミの除去", "Debri remover"},   {7101, "対象深度 ％", "z-range"},
    {7102, "輝度範囲 ％", "min level"},          {7103, "最大直径 ㎜", "diameter"},
    {7104, "組織下限値にリンク", "link to tissue level"},
    {7117, "トリム設定", "Trim area"},            {7118, "解除", "Reset"},
    {7000, "画素値正規化", "Normalization"},      {7001, "含有率", "%tile"},
    {7002, "画素値", "Value"},                    {7200, "クロスモデリング", "Cloth modeling"},
    {7201, "稠密度", "Density"},                  {7202, "バネ定数", "Spring"},
    {7203, "減衰定数", "Damper"},                 {7204, "節点質量", "Node mass"},
    {7114, "固定", "FIXED"},                      {7115, "フリー", "FREE"},
    {7300, "シミュレーション", "Simulation"},     {7301, "停止速度", "End speed"},
    {7303, "組織下限値＝", "Tissue Level ="},     {7305, "浮力", "updrift"},
    {7306, "平滑化", "Blow up"},                  {7307, "外枠上の節点", "Frame nodes"},
    {7400, "表皮マスク作成", "Making skin mask"}, {7401, "ループ数", "loop #"},
    {7402, "位置", "zpos"},                       {7403, "停止", "fixed"},
    {7404, "メッシュ表示", "show mesh"},          {7405, "平滑化", "blow up"},
    {7413, "作成", "START"},                      {7414, "保存", "SAVE"},
    {7418, "再読込", "RELOAD"},                   {7417, "実行", "Retry"},
};

// Event codes passed to OnWidgetNotify. Branches that test neither of them, such as those of the
// linked sliders, run for every event of their control.
constexpr int kLeftUp = 514, kNumberEntry = 520;

// Indexed like volume.levels and the lamps 7010 to 7014. FitSkinMask also quotes these texts in
// its refusals, so the order of the three must stay the same.
constexpr const char* kLevelCaptions[5] = {"99 %", "99.9", "99.99", "99.999", "MAX"};

// 0x00BBGGRR, the platform's colour.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

}  // namespace

// Keeps a reference to the host, which therefore has to outlive the panel.
CMask::CMask(MaskHost& host, platform::Window* owner)
    : platform::Dialog(MaskTemplate(), owner), host_(host) {
  // Exactly the ids that are plain labels. SetCaptions takes an id missing from this list for a
  // lamp.
  for (int id : {7000, 7001, 7002, 7100, 7101, 7102, 7103, 7104, 7200, 7201, 7202, 7203, 7204,
                 7300, 7301, 7303, 7305, 7306, 7307, 7400, 7401, 7402, 7403, 7404, 7405}) {
    // Each label is allocated on its own because labels_ keeps its raw address; the address stays
    // valid while labelStore_ grows.
    labelStore_.push_back(std::make_unique<CSta>());
    labels_.emplace_back(id, labelStore_.back().get());
  }
}

// Maps a control id to its lamp. The level lamps have no case of their own: 7010 gives 0 and 7014
// gives 4. The clamp keeps the index in range for an unknown id but still returns a level lamp, so
// a new lamp needs a case here.
CLed& CMask::Lamp(int id) {
  switch (id) {
    case 7999: return close_;
    case 7414: return save_;
    case 7413: return start_;
    case 7415: return showNodes_;
    case 7113: return linkToTl_;
    case 7416: return postBlowUp_;
    case 7417: return retry_;
    case 7418: return reload_;
    case 7114: return fixed_;
    case 7115: return free_;
    case 7117: return trimArea_;
    case 7118: return reset_;
    default: return levels_[size_t(std::clamp(id - 7010, 0, 4))];
  }
}

// Ties the control ids to the members. The ranges, texts and stored values follow in OnInitDialog,
// and later code reaches a control through its member.
void CMask::DoDataExchange() {
  for (int id : {7999, 7414, 7413, 7415, 7113, 7416, 7417, 7418, 7114, 7115, 7117, 7118})
    BindControl(uint32_t(id), Lamp(id));
  for (int i = 0; i < 5; ++i) {
    BindControl(uint32_t(7010 + i), levels_[size_t(i)]);
    BindControl(uint32_t(7020 + i), levelValues_[size_t(i)]);
  }
  BindControl(7210, density_);
  BindControl(7211, spring_);
  BindControl(7212, dumper_);
  BindControl(7213, mass_);
  BindControl(7310, endVel_);
  BindControl(7312, tissueLv_);
  BindControl(7313, tissueText_);
  BindControl(7410, loop_);
  BindControl(7411, depthBar_);
  BindControl(7412, stoppedBar_);
  BindControl(7110, gnrRange_);
  BindControl(7111, gnrLevel_);
  BindControl(7112, gnrVsize_);
  BindControl(7316, blowForce_);
  BindControl(7318, blowTimes_);
  for (auto& [id, label] : labels_) BindControl(uint32_t(id), *label);
}

bool CMask::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(222);  // seen through where the desktop composites windows
  close_.Create("", "", 1, "\u00d7", 0x80002, 22, -2);
  // The five level lamps form one choice, stored as a single index instead of five states. The
  // clamp keeps a stored value outside 0 to 4 from indexing past the lamps and volume.levels.
  selLevel_ = std::clamp(LoadProfileInt("Mask", "SelPtLevel", 2), 0, 4);
  for (int i = 0; i < 5; ++i) {
    levels_[size_t(i)].Create("", "", i == selLevel_, kLevelCaptions[i], 4);
    levelValues_[size_t(i)].Setup(-1, "---");
  }
  gnrRange_.SetupInt("Mask", "GnrRange", 25, 0, 50, 6, 0);
  gnrLevel_.SetupLog("Mask", "GnrLevel", 5.0, 1, 50, 0x1020004);
  gnrVsize_.SetupLog("Mask", "GnrVsize", 2.0, 1, 20, 0x20005);
  linkToTl_.Create("Mask", "GneLinkToTL", 1, kCheckMark, 4);
  density_.SetupLog("Mask", "Density", 150, 50, 400, 4);
  spring_.SetupLog("Mask", "Spring", 1000, 100, 10000, 0x10003);
  dumper_.SetupLog("Mask", "Dumper", 100, 25, 400, 3);
  mass_.SetupLog("Mask", "Mass", 1.0, 0.1, 10, 3);
  endVel_.SetupLog("Mask", "EndVel", 0.1, 0.01, 1.0, 5);
  tissueLv_.SetupLog("Mask", "TissueLv", 5.0, 1, 50, 0x1000004);
  showNodes_.Create("Mask", "ShowMaskNodes", 1, kCheckMark, 4);
  // The key EdgeFixed1 belongs to the FREE lamp, so a stored 1 means free edges. FIXED is derived
  // as its opposite on the next line and is not stored, which keeps the two from disagreeing.
  free_.Create("Mask", "EdgeFixed1", 1, "FREE", 4);
  fixed_.Create("", "", free_.state ? 0 : 1, "FIXED", 4);
  blowForce_.SetupLog("Mask", "BlowForce", 1.0, 0.01, 10, 4);
  // The member's index is a position in BlowTimesList, and it is this index that Params hands on,
  // not the number shown.
  blowTimes_.Create("Mask", "BlowTimesN", 8, 0, 18, 2, &BlowTimesList());
  postBlowUp_.Create("Mask", "PostBlowUp", 1, kCheckMark, 4);
  retry_.Create("", "", 0, "Retry", 0x10004);
  reload_.Create("", "", 0, "RELOAD", 0x10007, 18, -1);
  save_.Create("", "", 0, "SAVE", 0x10003, 18, -1);
  start_.Create("", "", 0, "START", 0x90005, 20, -1);
  // The host decides whether this lamp starts lit; later changes arrive through LampChanged with
  // kMaskTrim.
  trimArea_.Create("", "", host_.TrimLampOn() ? 1 : 0, "Trim area", 0x10005);
  reset_.Create("", "", 0, "Reset", 0x10002);
  // The two bars show percentages and take no typed number: they are left out of the slider list
  // in OnWidgetNotify.
  depthBar_.SetupInt("", "", 0, 0, 100, 4, 0);
  stoppedBar_.SetupInt("", "", 0, 0, 100, 4, 0);
  for (CSta* s : {&loop_, &tissueText_}) {
    s->Setup(-1, "---");
    s->SetColor(0, WindowBackgroundColor);
    s->SetColor(2, WindowBackgroundColor);
    s->SetColor(1, 0x00FFFF);  // yellow (0x00BBGGRR)
    s->SetText("---");
  }
  // The two sliders are stored separately and may come back different. With the link on, the
  // tissue level wins and the minimum level follows it.
  if (linkToTl_.state) {
    gnrLevel_.SetDouble(tissueLv_.value);
    gnrLevel_.Refresh();
  }
  NarrowLabelsToFit(*this);
  // Comes after the Create calls, since it replaces the English texts given there with those of
  // the current language.
  SetCaptions();
  return true;
}

// Sets each text in the host's language. An id is looked for among the labels first, and only one
// not found there goes to Lamp.
void CMask::SetCaptions() {
  const bool ja = host_.LanguageJa();
  for (const Caption& c : kCaptions) {
    const std::string text = ja ? c.japanese : c.english;
    bool done = false;
    for (auto& [id, label] : labels_)
      if (id == c.id) label->Setup(-1, text), label->SetText(text), done = true;
    // Lamp answers for unknown ids too, so an entry of kCaptions that is neither a label nor a
    // lamp would overwrite the text of a level lamp.
    if (!done && IsCreated()) Lamp(c.id).SetText(text);
  }
}

// Stores what the user has set. Lamps that depend on the open data set or the last fit, such as
// SAVE, Retry and Reset, are left out, and so is FIXED, which follows from FREE.
void CMask::SaveSettings() {
  SaveProfileInt("Mask", "SelPtLevel", selLevel_);
  gnrRange_.SaveProfile();
  gnrLevel_.SaveProfile();
  gnrVsize_.SaveProfile();
  linkToTl_.SaveProfile();
  for (CBar* b : {&density_, &spring_, &dumper_, &mass_, &endVel_, &tissueLv_}) b->SaveProfile();
  showNodes_.SaveProfile();
  blowForce_.SaveProfile();
  blowTimes_.SaveProfile();
  postBlowUp_.SaveProfile();
  free_.SaveProfile();
}

// The shared panel handling sees a message first; what it takes does not reach the dialog's own
// handling.
bool CMask::PreTranslateMessage(platform::Message& message) {
  if (PanelPreTranslateMessage(message)) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

// Paints only the background and a frame two pixels inside the edge. The preview is drawn
// separately, straight into control 7500.
void CMask::OnPaint() {
  platform::DeviceContext dc(this);
  const platform::Rect r = GetClientRect();
  dc.FillRect(r, WindowBackgroundColor);
  dc.FrameRect(platform::Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, Rgb(140, 140, 140));
}

// Unpacks the message: wParam carries the pointer of the sending window and lParam the event code.
// A null sender is ignored, and the result is 0 in either case.
platform::LResult CMask::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

// Sets the state even while the control does not exist yet and draws only once it does, so callers
// need not check for the window.
void CMask::SetLamp(CLed& lamp, bool on) {
  lamp.state = on ? 1 : 0;
  if (lamp.IsCreated()) lamp.Draw();
}

// Showing and hiding go through here so that the host's lamp for the panel stays in step with the
// window.
void CMask::ShowPanel(bool show) {
  ShowWindow(show ? platform::kSwShow : platform::kSwHide);
  host_.SetMaskLamp(show);
}

// Takes a snapshot of the controls, so a fit works on values of its own. The depth range is the
// one slider read through intValue; the others are read as doubles.
MaskParams CMask::Params() const {
  MaskParams p;
  p.selPtLevel = selLevel_;
  p.gnrRange = gnrRange_.intValue;
  p.gnrLevel = gnrLevel_.value, p.gnrVsize = gnrVsize_.value;
  p.gneLinkToTL = linkToTl_.state != 0;
  p.density = density_.value, p.spring = spring_.value, p.dumper = dumper_.value;
  p.mass = mass_.value, p.endVel = endVel_.value, p.tissueLv = tissueLv_.value;
  p.showMaskNodes = showNodes_.state != 0;
  p.edgeFree = free_.state != 0;
  p.blowForce = blowForce_.value;
  p.blowTimesIndex = blowTimes_.index;
  p.postBlowUp = postBlowUp_.state != 0;
  return p;
}

// The reverse of Params. It writes the values as given and does not apply the link between the
// tissue level and the minimum level.
void CMask::ApplyParams(const MaskParams& p) {
  auto set = [](CBar& b, double v) {
    b.SetDouble(v);
    if (b.IsCreated()) b.Refresh();
  };
  set(tissueLv_, p.tissueLv);
  set(endVel_, p.endVel);
  SetLamp(postBlowUp_, p.postBlowUp);
  SetLamp(showNodes_, p.showMaskNodes);
  // Must follow the tissue level set above, because SelectLevel recomputes the tissue text from
  // that slider.
  SelectLevel(p.selPtLevel);
  set(density_, p.density);
  set(spring_, p.spring);
  set(dumper_, p.dumper);
  set(mass_, p.mass);
  // Params reads this slider's intValue, so it is assigned directly in addition to the double set
  // on the next line.
  gnrRange_.intValue = p.gnrRange;
  set(gnrRange_, p.gnrRange);
  set(gnrLevel_, p.gnrLevel);
  set(gnrVsize_, p.gnrVsize);
  SetLamp(linkToTl_, p.gneLinkToTL);
  SetLamp(free_, p.edgeFree);
  SetLamp(fixed_, !p.edgeFree);
  set(blowForce_, p.blowForce);
  blowTimes_.SetValue(p.blowTimesIndex);
  if (blowTimes_.IsCreated()) blowTimes_.Draw();
}

// Writes the settings and the state of the panel's lamp as one line; ApplyMaskMakerLine takes such
// settings back as words.
std::string CMask::FormatMaskMakerLine() const {
  return "MaskMaker = " + FormatMaskMakerValues(Params(), host_.MaskLampOn());
}

void CMask::ApplyMaskMakerLine(const std::vector<std::string>& words) {
  // Starts from the current settings, so a value the words do not touch keeps its place. The work
  // is done on a copy: when no result comes back, the panel is left as it was.
  MaskParams p = Params();
  const std::optional<bool> shown = ApplyMaskMakerWords(words, p);
  if (!shown) return;
  SetLamp(trimArea_, false);
  // More than display: FitSkinMask hands this lamp's state to the fitter, so darkening it changes
  // the next fit.
  SetLamp(reset_, false);
  ApplyParams(p);
  if (IsCreated()) ShowPanel(*shown);
}

// Lights one level lamp and darkens the other four. A level outside the range is pulled in, so 9
// selects 4, the MAX lamp.
void CMask::SelectLevel(int level) {
  selLevel_ = std::clamp(level, 0, 4);
  for (int i = 0; i < 5; ++i) SetLamp(levels_[size_t(i)], i == selLevel_);
  RefreshTissueText();
}

// The text depends on the selected level's value in the volume and on the tissue slider, so it has
// to be called after a change to either, and after a new volume is built.
void CMask::RefreshTissueText() {
  if (selLevel_ < 0 || !tissueText_.IsCreated()) return;
  tissueText_.SetText(TissueText(volume.levels[size_t(selLevel_)], tissueLv_.value));
}

void CMask::ShowStoppedBar(int percent) {
  stoppedBar_.intValue = percent;
  stoppedBar_.SetDouble(percent);
  if (stoppedBar_.IsCreated()) stoppedBar_.Refresh();
}

void CMask::ShowDepthBar(int percent) {
  depthBar_.intValue = percent;
  depthBar_.SetDouble(percent);
  if (depthBar_.IsCreated()) depthBar_.Refresh();
}

// The branches are separate ifs, not alternatives, so one event can pass through several of them.
// Those for 7312 and 7111 do not look at the event code and keep their linked values current on
// every notification.
void CMask::OnWidgetNotify(int id, int event) {
  const bool pressed = event == kLeftUp;
  // A slider released with Shift or Ctrl (or the middle button) takes a typed value; after a
  // Cancel nothing of the event is handled.
  if (event == kNumberEntry) {
    // After an accepted number the function goes on, so a value typed for 7312 or 7111 still
    // reaches the link handling below.
    for (CBar* bar : {&gnrRange_, &gnrLevel_, &gnrVsize_, &density_, &spring_, &dumper_, &mass_, &endVel_,
                      &tissueLv_, &blowForce_})
      if (bar->IsCreated() && int(bar->Id()) == id && !EnterBarNumber(*bar)) return;
  }
  if (id == 7999 && pressed) {
    ShowPanel(false);
    return;
  }
  if (id >= 7010 && id <= 7014 && pressed) SelectLevel(id - 7010);
  // One half of the link: the tissue level drives the minimum level. The branch for 7111 does the
  // reverse, and each writes to the other slider, not to its own.
  if (id == 7312) {
    RefreshTissueText();
    if (linkToTl_.state) {
      gnrLevel_.SetDouble(tissueLv_.value);
      gnrLevel_.Refresh();
    }
  }
  // START doubles as STOP. FitSkinMask returns only when the fit has ended, so a second press
  // arrives while the first is still inside it; fitter.busy tells them apart, and the second only
  // asks for the stop.
  if (id == 7413 && pressed && start_.state) {
    if (fitter.busy) {
      host_.RequestStop();
      return;
    }
    start_.offColor = Rgb(110, 90, 90), start_.onColor = Rgb(255, 190, 190),
    start_.frameColor = Rgb(180, 120, 120);
    start_.SetText(host_.LanguageJa() ? "中断" : "STOP");
    // There is nothing new to save while a fit runs. ApplyOutputs lights SAVE again, so it stays
    // dark after a fit that was refused or stopped.
    SetLamp(save_, false);
    const bool made = FitSkinMask(0) != 0;
    start_.offColor = Rgb(95, 100, 95), start_.onColor = Rgb(200, 255, 200),
    start_.frameColor = Rgb(120, 160, 120);
    start_.caption.clear();
    start_.SetText(host_.LanguageJa() ? "作成" : "START");
    // Lit again after a failure as well, so the user can change a setting and start once more.
    SetLamp(start_, true);
    // A fit that cannot run says why (START back at rest); one the user stopped needs no word.
    if (!made && !lastFitStopped_) host_.ShowMessage(noMask_[0], noMask_[1]);
  }
  if (id == 7414 && pressed && save_.state) {
    SaveSkinMask();
    SetLamp(save_, false);
  }
  if (id == 7415 && pressed) SetLamp(showNodes_, !showNodes_.state);
  if (id == 7113 && pressed) {
    SetLamp(linkToTl_, !linkToTl_.state);
    // Switching the link on copies the tissue level at once; switching it off leaves both values
    // where they are.
    if (linkToTl_.state) {
      gnrLevel_.SetDouble(tissueLv_.value);
      gnrLevel_.Refresh();
    }
  }
  if (id == 7111 && linkToTl_.state) {
    tissueLv_.SetDouble(gnrLevel_.value);
    tissueLv_.Refresh();
    RefreshTissueText();
  }
  if (id == 7117 && pressed && trimArea_.state) CopyTrimArea(1);
  // Empties the copied trim area of the half-size volume; the data set's own trim mask is not
  // touched.
  if (id == 7118 && pressed && reset_.state) {
    std::fill(volume.trimArea.begin(), volume.trimArea.end(), 0);
    SetLamp(reset_, false);
  }
  if (id == 7416 && pressed) SetLamp(postBlowUp_, !postBlowUp_.state);
  if (id == 7417 && pressed && retry_.state && !fitter.busy) {
    // Dark during the run. ApplyOutputs lights it again after a completed retry, while a failed or
    // stopped one leaves it dark.
    SetLamp(retry_, false);
    if (FitSkinMask(1) == 0 && !lastFitStopped_) host_.ShowMessage(noMask_[0], noMask_[1]);
  }
  if (id == 7418 && pressed && reload_.state) {
    host_.ReloadSurfaceMask();
    host_.ReloadNodeFile();
    // Comes last because the preview is drawn from the data set's surface map.
    RedrawPreview();
  }
  if ((id == 7114 || id == 7115) && pressed) {
    // A press on either lamp flips the pair, even a press on the one already lit. FIXED is then
    // set from the new state of FREE, so exactly one of them is on.
    SetLamp(free_, !free_.state);
    SetLamp(fixed_, !free_.state);
  }
}

// With flag 1 and a trim mask present, samples that mask into the half-size volume and lights
// Reset. With another flag, or when a condition fails, it clears the area and darkens Reset.
void CMask::CopyTrimArea(int flag) {
  const VolumeDataSet& d = host_.Data();
  if (flag == 1 && d.trimMask && volume.Count() == volume.trimArea.size() && d.voxelCount > 0) {
    const int level = host_.TrimLevel();
    for (int z = 0; z < volume.d2; ++z)
      for (int y = 0; y < volume.h2; ++y)
        for (int x = 0; x < volume.w2; ++x) {
          // Each half-size voxel takes the full-size voxel at twice its coordinates. In a set 512
          // wide and 512 high, (10, 20, 3) reads (6 * 512 + 40) * 512 + 20 = 1593364. The size_t
          // casts come before the products so that a large volume does not overflow an int.
          const size_t full = (size_t(2 * z) * d.height + size_t(2 * y)) * d.width + size_t(2 * x);
          volume.trimArea[volume.Index(x, y, z)] = d.trimMask[full] >= level ? 1 : 0;
        }
    SetLamp(reset_, true);
  } else {
    std::fill(volume.trimArea.begin(), volume.trimArea.end(), 0);
    SetLamp(reset_, false);
  }
}

// Builds the half-size volume for the open set, or keeps the present one if it was made from the
// same set. Without voxels, or for a zvol path, it returns at once, and FitSkinMask then refuses
// because no volume matches.
void CMask::PrepareMaskVolume() {
  VolumeDataSet& d = host_.Data();
  if (d.voxelCount == 0 || !d.voxels) return;
  if (GetPathExtLower(d.dataPath) == "zvol") return;
  // Taken before the pump below, so that the check after it can tell whether another set was
  // opened meanwhile.
  const MaskVolumeKey key = OpenSetKey();
  if (volume.prepared && key == volume.key) {
    RedrawPreview();
    SetLamp(start_, true);
    return;
  }
  host_.Pump();
  // Another set opened inside the pump has been prepared by its own open: this volume would
  // be built from its voxels under the name of the set before.
  if (!(OpenSetKey() == key) || d.voxelCount == 0 || !d.voxels) return;
  ClearPreview(1);
  const auto start = std::chrono::steady_clock::now();
  if (!BuildMaskVolume(d.voxels.get(), d.width, d.height, d.depth, host_.WorkerCount(), volume)) {
    host_.ShowMessage("ERROR : メモリが不足しています", "ERROR : Insufficient Memory");
    return;
  }
  // Stored only after a successful build, because FitSkinMask accepts the volume on the strength
  // of this key.
  volume.key = key;
  fitter.kept.Free();  // a retry belongs to the volume it was fitted on
  // The trim area was cleared with the new volume: Reset lit would leave the cloth nothing to
  // feel on the next fit.
  SetLamp(reset_, false);
  for (int i = 0; i < 5; ++i)
    if (levelValues_[size_t(i)].IsCreated()) levelValues_[size_t(i)].SetTextF("%d", volume.levels[size_t(i)]);
  RefreshTissueText();
  SetLamp(start_, true);
  RedrawPreview();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Until something else writes to it, the loop field shows how long the preparation took, in
  // milliseconds.
  if (loop_.IsCreated()) loop_.SetTextF("%d", int(ms.count()));
  host_.Pump();
}

// Path, dimensions and modification time together identify a set, so a file rewritten under the
// same name counts as another one. The time stays -1 when it cannot be read.
MaskVolumeKey CMask::OpenSetKey() {
  const VolumeDataSet& d = host_.Data();
  MaskVolumeKey key{d.dataPath, d.width, d.height, d.depth, -1};
  if (const auto times = platform::GetFileTimes(d.dataPath)) key.modified = times->modified;
  return key;
}

// Returns 1 after a completed fit and 0 otherwise, with the reason in noMask_ for the caller to
// show. A stop by the user also sets lastFitStopped_, which callers check to keep quiet. A nonzero
// retry skips the level check, the node display and the clearing of the old surface.
int CMask::FitSkinMask(int retry) {
  lastFitStopped_ = false;
  auto refuse = [this](std::string japanese, std::string english) {
    noMask_ = {std::move(japanese), std::move(english)};
    return 0;
  };
  VolumeDataSet& d = host_.Data();
  if (d.voxelCount == 0) return refuse("データが開かれていません.", "No data set is open.");
  // A volume made for another set (one opened before, or a set the preparation passes over)
  // would give this set that set's surface.
  if (!volume.prepared || !(volume.key == OpenSetKey()))
    return refuse("このデータにはマスク用のボリュームがありません.", "This data set has no volume to fit a mask on.");
  // The levels of a small set: with fewer half-size voxels than the share asks for, the level
  // stays 0 and normalises nothing.
  const size_t level = size_t(std::clamp(selLevel_, 0, 4));
  if (!retry && volume.levels[level] == 0) {
    // Index 4 is the MAX level: a 0 there means no level can work, while otherwise only the chosen
    // one is unusable and another may do.
    if (volume.levels[4] == 0)
      return refuse("ボリュームの画素値がすべて 0 のため, マスクを作成できません.",
                    "No mask can be made: every voxel of the volume is 0.");
    return refuse(FormatText("画素値正規化の %s の値が 0 のため, マスクを作成できません.\n"
                             "このデータはその含有率には小さすぎます. 別の含有率を選んでください.",
                             kLevelCaptions[level]),
                  FormatText("No mask can be made with the normalization level %s: its value is 0, "
                             "the data set being too small for that share.\nChoose another level.",
                             kLevelCaptions[level]));
  }
  if (!retry && showNodes_.state) host_.SwitchOnNodeDisplay();
  FitVolume v{d.width, d.height, d.depth, d.voxelSize, reset_.state != 0};
  // With trimming in force the old surface means nothing for the new fit: no surface at all.
  if (!retry && !fitter.busy && volume.prepared && host_.TrimLevel() != 0 && d.surfaceMap) {
    // The map holds a slice number for each pixel, and depth is one past the last: in a set of 300
    // slices they run from 0 to 299, and 300 means no surface.
    std::fill(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize, uint16_t(d.depth));
    host_.UploadSurfaceMap();
  }
  host_.SetMaskBusy(true);
  const FitOutcome outcome = fitter.Fit(retry != 0, Params(), volume, v, *this);
  // Cleared before the outcome is looked at, so that none of the returns below leaves the host
  // marked as busy.
  host_.SetMaskBusy(false);
  if (outcome == FitOutcome::kStopped) {
    lastFitStopped_ = true;
    return refuse("マスクの作成は中断されました.", "The mask was not made: the fit was stopped.");
  }
  // If the fitter is still busy after Fit has returned, another run holds it; otherwise this run
  // failed by itself.
  if (outcome != FitOutcome::kComplete)
    return refuse(fitter.busy ? "マスクを作成中です." : "マスクを作成できませんでした.",
                  fitter.busy ? "A mask is being made already." : "The mask could not be made.");
  noMask_ = {};
  ApplyOutputs();
  return 1;
}

// Runs only after a completed fit. The nodes are kept for SaveSkinMask, and the map is copied only
// if it has one entry for each pixel of a slice.
void CMask::ApplyOutputs() {
  VolumeDataSet& d = host_.Data();
  nodes = fitter.result.nodes;
  if (d.surfaceMap && fitter.result.map.size() == d.sliceSize)
    std::copy(fitter.result.map.begin(), fitter.result.map.end(), d.surfaceMap.get());
  const platform::Rect client = PreviewClient();
  if (client.Width() > 0 && client.Height() > 0)
    ShowMaskPreview(client.Width(), client.Height(),
                    FitPreviewImage(fitter.result.map.data(), d.width, d.height, d.depth,
                                    client.Width(), client.Height(), fitter.colours));
  SetLamp(start_, true);
  SetLamp(save_, true);
  SetLamp(retry_, true);
  // After the copy, so that the upload and the render requested next use the new surface.
  host_.UploadSurfaceMap();
  host_.RequestRender();
}

// Saves the data set's current surface map together with the nodes. Returns false without a
// message when there is nothing to save; files that could not be written are listed one to a line
// in a single message.
bool CMask::SaveSkinMask() {
  const VolumeDataSet& d = host_.Data();
  if (d.voxelCount == 0 || !d.surfaceMap) return false;
  const std::vector<std::string> failed = WriteMaskFiles(d.dataPath, d.surfaceMap.get(), d.width, d.height, nodes);
  if (failed.empty()) return true;
  std::string list;
  for (const std::string& f : failed) list += "\n" + f;
  host_.ShowMessage("マスクファイルを保存できません:" + list, "Cannot write the mask files:" + list);
  return false;
}

// Gives an empty rectangle when the control does not exist, which ApplyOutputs takes as a reason
// to skip the preview.
platform::Rect CMask::PreviewClient() {
  platform::Window* p = GetDlgItem(7500);
  return p ? p->GetClientRect() : platform::Rect{};
}

// Flag 1 fills the control before framing it; another value redraws the frame alone and leaves the
// image.
void CMask::ClearPreview(int flag) {
  platform::Window* p = GetDlgItem(7500);
  if (!p) return;
  platform::DeviceContext dc(p);
  const platform::Rect r = p->GetClientRect();
  if (flag == 1) dc.FillRect(r, Rgb(30, 40, 50));
  dc.FrameRect(r, Rgb(140, 140, 140));
}

// Makes the image at the size of the data set's slice, whereas ApplyOutputs makes its own at the
// size of the control; ShowMaskPreview scales either.
void CMask::RedrawPreview() {
  const VolumeDataSet& d = host_.Data();
  std::vector<uint32_t> image = MapPreviewImage(d.surfaceMap.get(), d.width, d.height, d.depth, fitter.colours);
  if (image.empty()) return;
  ShowMaskPreview(int(d.width), int(d.height), image);
}

// Draws at once into the control and keeps no image, so a call made while the panel is hidden
// shows nothing, and the preview has to be drawn again later.
void CMask::ShowMaskPreview(int w, int h, const std::vector<uint32_t>& pixels) {
  platform::Window* p = GetDlgItem(7500);
  if (!p || !IsWindowVisible() || pixels.empty()) return;
  const int rotation = host_.BaseRotation();
  // The image may cover a different part of the control after a turn, so the remains of the
  // previous one are wiped first.
  if (rotation != lastRotation_) {
    lastRotation_ = rotation;
    ClearPreview(1);
  }
  const platform::Rect client = p->GetClientRect();
  // Where the image goes: the data set's aspect within the control.
  const VolumeDataSet& d = host_.Data();
  platform::Rect r = client;
  if (d.width > 0 && d.height > 0) {
    if (d.width >= d.height) {
      // g is half the image's height. With a client area of 400 x 200 and a set of 512 x 256 it is
      // 200 * 256 / 512 / 2 = 50, so the image fills the width from row 50 to row 150.
      const int g = int(int64_t(client.Height()) * d.height / d.width) / 2;
      r = platform::Rect{0, client.Height() / 2 - g, client.Width(), client.Height() / 2 + g};
    } else {
      // The same for a set taller than wide: 256 x 512 in that client area gives g = 400 * 256 /
      // 512 / 2 = 100, columns 100 to 300.
      const int g = int(int64_t(client.Width()) * d.width / d.height) / 2;
      r = platform::Rect{client.Width() / 2 - g, 0, client.Width() / 2 + g, client.Height()};
    }
  }
  int tw = w, th = h;
  const std::vector<uint32_t> turned = RotatePreview(pixels, tw, th, rotation);
  if (rotation == 1 || rotation == 3) {
    const double a = double(client.Width()) / std::max(1, client.Height());
    // A quarter turn swaps the rectangle's axes, and a rescales each to the other side of the
    // control. With 400 x 200, a is 2, and the rectangle (0, 50, 400, 150) becomes (100, 0, 300,
    // 200).
    r = platform::Rect{int(r.top * a), int(r.left / a), int(r.bottom * a), int(r.right / a)};
  }
  platform::DeviceContext dc(p);
  dc.StretchPixels32(r, turned.data(), tw, th, platform::Rect{0, 0, tw, th}, false);
  // Drawn after the image, which would otherwise cover the frame where it reaches the edge.
  dc.FrameRect(client, Rgb(140, 140, 140));
}

// Passes on the lamp changes that concern this panel and ignores the rest. SetLamp copes with
// controls not created yet, so a change may come before the dialog is up.
void CMask::LampChanged(LoadLamp lamp, const LampState& s) {
  switch (lamp) {
    case LoadLamp::kMask7413: SetLamp(start_, s.on); break;
    case LoadLamp::kMask7414: SetLamp(save_, s.on); break;
    case LoadLamp::kMask7417: SetLamp(retry_, s.on); break;
    case LoadLamp::kMask7418: SetLamp(reload_, s.on); break;
    case LoadLamp::kMaskTrim: SetLamp(trimArea_, s.on); break;
    default: break;
  }
}

}  // namespace volmira
