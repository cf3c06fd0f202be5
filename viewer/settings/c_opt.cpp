/*
 * Builds a floating panel of lamps, sliders and labels, holds the image settings behind them and
 * tells the host what to redraw when one changes. A widget event enters through OnWidgetNotify, is
 * tried on the panel's own controls by OwnEvent and, if its number is not among them, on the
 * hosted groups in turn. A handler updates the setting and its lamps first, then NoteChange
 * informs the host and writes the profile keys, and the render or tone mapping is requested last.
 * The setters for outside callers stop after NoteChange. Nothing is written to the profile before
 * the panel's window exists.
 */
#include "viewer/settings/c_opt.h"

#include <algorithm>

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/theme.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "viewer/data/view_settings.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/settings/panel_template.h"
#include "viewer/settings/panel_tips.h"

namespace volmira {

namespace {

constexpr int kLeftUp = 514, kRightUp = 517, kMiddleUp = 520;
constexpr uint32_t kRequestRender = 0x1, kRequestToneMap = 0x2;

// Template 142 (231 x 256 dialog units): the controls of the panel's own groups.
using Place = PanelPlace;
// A number added here also needs its binding in DoDataExchange: through Lamp if it is a lamp,
// through labels_ if it is a plain label, or by a line of its own.
constexpr Place kPlaces[] = {
    {2000, 12, 2, 50, 8},    {2010, 13, 18, 15, 8},   {2011, 31, 18, 15, 8},
    {2012, 49, 18, 14, 8},   {2013, 66, 18, 15, 8},   {2014, 84, 18, 15, 8},
    {2001, 12, 33, 33, 8},   {2020, 47, 34, 52, 7},   {2025, 15, 45, 15, 8},
    {2021, 30, 45, 24, 8},   {2026, 58, 45, 17, 8},   {2022, 75, 45, 24, 8},
    {2100, 12, 58, 50, 8},   {2102, 13, 72, 13, 8},   {2101, 30, 72, 15, 8},
    {2103, 50, 73, 49, 6},   {2110, 12, 85, 50, 8},   {2111, 13, 98, 25, 8},
    {2112, 43, 98, 25, 8},   {2113, 73, 98, 25, 8},   {2120, 12, 112, 50, 8},
    {2121, 13, 125, 25, 8},  {2122, 43, 125, 25, 8},  {2123, 73, 125, 25, 8},
    {2124, 11, 136, 38, 8},  {2104, 52, 137, 43, 6},  {2130, 12, 150, 55, 8},
    {2131, 15, 164, 18, 8},  {2132, 36, 164, 18, 8},  {2133, 57, 164, 18, 8},
    {2135, 78, 164, 18, 8},  {2999, 216, 5, 10, 7},
};
// The frames of the panel's own groups.
constexpr platform::Rect kFrames[] = {
    {7, 4, 104, 57}, {7, 60, 104, 85}, {7, 87, 104, 111}, {7, 114, 104, 149}, {7, 152, 104, 179},
};

struct Caption {
  int id;
  const char* english;
  const char* japanese;
};
// The constructor makes one label per row, so a new row creates the control as well as its text.
constexpr Caption kLabelCaptions[] = {
    {2000, "Brightness", "輝度設定"}, {2001, "contrast", "コントラスト"},
    {2100, "Tone curve", "トーンカーブ"}, {2110, "Quality", "画質"},
    {2120, "Colormap", "カラーマップ"}, {2124, "satulation", "色の濃さ"},
    {2130, "Orientation", "基準軸設定"},
};
// SetCaptions puts these over the texts the lamps got at creation, so the "Mid" of OnInitDialog
// gives way to "Normal" or its Japanese form.
constexpr Caption kLampCaptions[] = {
    {2111, "Sharp", "シャープ"}, {2112, "Normal", "ノーマル"}, {2113, "Soft", "ソフト"},
    {2121, "R-Y-B", "赤黄青"},   {2122, "Y～B", "黄～青"},     {2123, "User", "ユーザー"},
};

constexpr PanelTip kTips[] = {
    {2121, "サーモグラフィー", "サーモグラフィの色分けを行います", ""},
    {2122, "黄から青に変化する色付けを行います", "", ""},
    {2123, "\"colormap.csv\" で設定された色付け", "", ""},
    {2020, "コントラスト強調", "コントラストはウインドウ幅(WW)を変化させます",
     "WLとWWを設定する時は輝度⇒コントラストの順にセットします"},
    {2010, "輝度が1/10になります", "", ""},
    {2011, "輝度が√10分の1（≒1/3）になります", "", ""},
    {2012, "標準状態の輝度になります", "", ""},
    {2013, "輝度が√10倍（約3倍）になります", "", ""},
    {2014, "輝度が10倍になります", "", ""},
    {2101, "対数補正", "対数変換を用いた非線形輝度補正を行います", ""},
    {2102, "ガンマ補正", "ガンマカーブを用いた非線形輝度補正を行います", ""},
    {2131, "基準軸を撮影軸方向に合わせます", "", ""},
    {2132, "撮影軸に垂直な方向を基準軸にします", "", ""},
    {2133, "撮影軸と反対の方向を基準軸にします", "", ""},
    {2135, "撮影軸に垂直な方向を基準軸にします", "", ""},
};

// The index is the value of rotBase, so 2133 at index 2 is the 180° lamp. The numbers skip 2134,
// which is why they are looked up here and not computed from the first one.
constexpr int kOrientationIds[4] = {2131, 2132, 2133, 2135};

}  // namespace

int COpt::DuX(int units) { return PanelDuX(units); }
int COpt::DuY(int units) { return PanelDuY(units); }

COpt::COpt(OptionsHost& host, platform::Window* owner)
    : platform::Dialog(PanelTemplate("Options", 600, 200, 231, 256, kPlaces), owner), host_(host) {
  // The labels 2025 and 2026 must stay the last two entries of labels_, because OnInitDialog finds
  // them by counting back from the end.
  for (const Caption& c : kLabelCaptions) labels_.emplace_back(c.id, std::make_unique<CSta>());
  labels_.emplace_back(2025, std::make_unique<CSta>());
  labels_.emplace_back(2026, std::make_unique<CSta>());
}

COpt::~COpt() = default;

// Maps a number to its lamp by its distance from the first of its row: 2013 gives brightness lamp
// 3, 2123 gives colour map lamp 2. DoDataExchange relies on the null result to pass over the
// labels and sliders in kPlaces.
CLed* COpt::Lamp(int id) {
  if (id == 2999) return &closeButton;
  if (id >= 2010 && id <= 2014) return &brightnessLamps[size_t(id - 2010)];
  if (id == 2102) return &gammaLamp;
  if (id == 2101) return &logLamp;
  if (id >= 2111 && id <= 2113) return &qualityLamps[size_t(id - 2111)];
  if (id >= 2121 && id <= 2123) return &colorMapLamps[size_t(id - 2121)];
  for (int k = 0; k < 4; ++k)
    if (id == kOrientationIds[k]) return &orientationLamps[size_t(k)];
  return nullptr;
}

// Only the group's address is kept, so the group must live as long as the panel uses it. Before
// the window exists the call just records the place, and OnInitDialog creates the group later.
void COpt::AddGroup(OptionsGroup& group, int x, int y) {
  groups_.push_back({&group, x, y});
  if (IsCreated()) CreateGroup(groups_.back());
}

// The group is captioned after its controls exist. This serves both the groups waiting at
// OnInitDialog and those added to an open panel.
void COpt::CreateGroup(const HostedGroup& g) {
  g.group->Create(*this, platform::Point{DuX(g.x), DuY(g.y)});
  NarrowLabelsToFit(*this);
  g.group->Recaption();
}

void COpt::DoDataExchange() {
  for (const Place& p : kPlaces)
    if (CLed* lamp = Lamp(p.id)) BindControl(uint32_t(p.id), *lamp);
  BindControl(2020, contrastBar);
  BindControl(2021, wlLabel);
  BindControl(2022, wwLabel);
  BindControl(2103, gammaBar);
  BindControl(2104, saturationBar);
  for (auto& [id, label] : labels_) BindControl(uint32_t(id), *label);
}

bool COpt::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetConstantAlpha(232);  // seen through where the desktop composites windows
  drag_ = PanelDrag{};
  closeButton.Create("", "", 1, "\u00d7", 0x80002, 22, -2);

  // Lamp k stands for step k - 2, so a stored 1 lights lamp 3, "+5", and 0 lights the middle one.
  brightnessStep = LoadProfileInt("Option", "MagBright", 0);
  static const char* kBright[5] = {"-10", "-5", "\u00b10", "+5", "+10"};
  for (int k = 0; k < 5; ++k)
    brightnessLamps[size_t(k)].Create("", "", k - 2 == brightnessStep, kBright[k], 4);
  contrastBar.SetupLog("Option", "Contrast", 1.0, 0.25, 4.0, 3);
  for (CSta* s : {&wlLabel, &wwLabel}) {
    s->fontHeight = 16;
    s->fontWidthPercent = 40;
    s->Setup(0x00FFFF, "");
  }
  labels_[labels_.size() - 2].second->Setup(-1, "wL=");
  labels_[labels_.size() - 1].second->Setup(-1, "ww=");

  // The curve is kept under the gamma lamp's key alone. The log lamp has no key and takes the
  // opposite state, so the gamma lamp has to be created first.
  gammaLamp.Create("Option", "GammaSel", 1, "\u03b3", 4, 0, -2);
  logLamp.Create("", "", gammaLamp.state != 1, "log", 4);
  gammaBar.SetupLog("Option", "Gamma", 1.0, 0.25, 2.0, 3);

  smoothMode = LoadProfileInt("Option", "Smooth", 0);
  static const char* kQuality[3] = {"Sharp", "Mid", "Soft"};
  for (int k = 0; k < 3; ++k) qualityLamps[size_t(k)].Create("", "", k == smoothMode, kQuality[k], 4);

  colorMap = LoadProfileInt("Option", "ColorMap", 0);
  static const unsigned kMapSchemes[3] = {4, 9, 5};
  static const char* kMaps[3] = {"R-Y-B", "Y\uff5eB", "User"};
  for (int k = 0; k < 3; ++k)
    colorMapLamps[size_t(k)].Create("", "", k == colorMap, kMaps[k], kMapSchemes[k]);
  saturationBar.SetupInt("Option", "ColorSat", 0, -4, 4, 4, 0);
  // The stored saturation is that of the map chosen when the viewer closed.
  if (colorMap >= 0 && colorMap <= 2) mapSaturation[size_t(colorMap)] = saturationBar.intValue;

  rotBase = LoadProfileInt("Option", "RotBase", 0);
  static const char* kAngles[4] = {"0\u00b0", "90\u00b0", "180\u00b0", "270\u00b0"};
  for (int k = 0; k < 4; ++k) orientationLamps[size_t(k)].Create("", "", k == rotBase, kAngles[k], 4);

  // The hosted groups come after the panel's own controls, and SetCaptions and SetToolTips after
  // both, since those two also run through the groups.
  for (const HostedGroup& g : groups_) CreateGroup(g);
  NarrowLabelsToFit(*this);
  SetCaptions();
  SetToolTips();
  return true;
}

// May be called again at any time: labels without a window only take the new text for later, and
// lamps not yet created are passed over.
void COpt::SetCaptions() {
  for (const Caption& c : kLabelCaptions)
    for (auto& [id, label] : labels_)
      if (id == c.id) {
        label->Setup(-1, LanguageJa ? c.japanese : c.english);
        if (label->IsCreated()) label->SetText(LanguageJa ? c.japanese : c.english);
      }
  for (const Caption& c : kLampCaptions)
    if (CLed* lamp = Lamp(c.id); lamp && lamp->IsCreated()) SetLedTextJpEn(*lamp, c.english, c.japanese);
  for (const HostedGroup& g : groups_) g.group->Recaption();
}

void COpt::SetToolTips() {
  if (!IsCreated()) return;
  // The tooltip window is made once. Later calls register the texts again, which lets a changed
  // language or tooltip mode take effect on the open panel.
  if (!toolTipCreated_) {
    toolTipCreated_ = toolTip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    toolTip_.SetMaxTipWidth(512);
  }
  AddToolTips(kTips);
  for (const HostedGroup& g : groups_) g.group->SetToolTips(*this);
  // The texts exist in Japanese only; mode 0 shows none.
  toolTip_.Activate(LanguageJa != 0 && host_.ToolTipMode() != 0);
}

// Does nothing for a number without a control or before SetToolTips has created the tooltip
// window.
void COpt::AddToolTip(int id, const std::string& shortText, const std::string& detail,
                      const std::string& third) {
  platform::Window* control = GetDlgItem(uint32_t(id));
  if (!control || !toolTipCreated_) return;
  RegisterPanelTip(toolTip_, control, PanelTipText(shortText, detail, third, host_.ToolTipMode()));
}

void COpt::AddToolTips(std::span<const PanelTip> tips) {
  for (const PanelTip& t : tips) AddToolTip(t.control, t.shortText, t.detail, t.third);
}

std::string COpt::ToolTipText(int id) {
  platform::Window* control = GetDlgItem(uint32_t(id));
  return control ? toolTip_.GetText(control) : std::string();
}

void COpt::SaveSettings() {
  for (const HostedGroup& g : groups_) g.group->SaveSettings();
  StoreOwnKeys();
}

// The colour bar and other readers of the settings file see the values on screen at once.
void COpt::NoteChange() {
  host_.OptionsChanged();
  StoreOwnKeys();
}

// Only the saturation of the chosen map reaches the profile, through the slider. Those of the
// other two maps live in mapSaturation and are kept by TakeViewSettings. The log lamp needs no
// key, being the opposite of the gamma lamp.
void COpt::StoreOwnKeys() {
  if (!IsCreated()) return;  // nothing was read yet that could be written back
  contrastBar.SaveProfile();
  gammaLamp.SaveProfile();
  gammaBar.SaveProfile();
  saturationBar.SaveProfile();
  SaveProfileInt("Option", "MagBright", brightnessStep);
  SaveProfileInt("Option", "ColorMap", colorMap);
  SaveProfileInt("Option", "Smooth", smoothMode);
  SaveProfileInt("Option", "RotBase", rotBase);
}

void COpt::ShowPanel(bool show) {
  ShowWindow(show ? platform::kSwShow : platform::kSwHide);
  host_.SetOptionsLamp(show);
}

bool COpt::PreTranslateMessage(platform::Message& message) {
  if (message.message == platform::kWmKeyDown) {
    const unsigned key = unsigned(message.wParam);
    // Escape is consumed here and does not reach the base dialog.
    if (key == platform::kVkEscape) return true;
    // While a slider is the popup target, Shift or Control acts as a middle release on it. For the
    // contrast and gamma sliders that opens the number popup again without the mouse button.
    if (key == platform::kVkShift || key == platform::kVkControl) {
      if (popupTarget) OnWidgetNotify(int(popupTarget->Id()), kMiddleUp);
      return true;
    }
  }
  // Once the pointer leaves the target slider, Shift and Control no longer apply to it. The
  // message itself still goes on to the base class.
  if (message.message == platform::kWmMouseMove && popupTarget && popupTarget->IsCreated() &&
      !popupTarget->GetWindowRect().Contains(platform::GetCursorPos()))
    popupTarget = nullptr;
  return platform::Dialog::PreTranslateMessage(message);
}

void COpt::OnPaint() {
  // The background is painted first, because the groups draw on top of it.
  PaintPanelBackground(*this, kFrames);
  platform::DeviceContext dc(this);
  for (const HostedGroup& g : groups_) g.group->Paint(dc);
}

bool COpt::OnHelpInfo() {
  host_.ShowHelp();
  return true;
}

// The message carries the sending control's window pointer in wParam and the event in lParam. They
// are reduced to a number and an event for the other overload, and a null pointer is ignored.
platform::LResult COpt::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* w = reinterpret_cast<platform::Window*>(wParam);
  if (w) OnWidgetNotify(int(w->Id()), int(lParam));
  return 0;
}

bool COpt::OpenNumberPopup(CBar& bar) {
  // The target is set before the entry starts and stays set when it is cancelled, so the keys
  // handled in PreTranslateMessage can open it again.
  popupTarget = &bar;
  return EnterBarNumber(bar);
}

// A tone mapping is added to whatever else is pending: a request already waiting must not
// swallow the change.
void COpt::RequestToneMap() {
  NoteChange();
  host_.RequestRedraw(kRequestToneMap);
}

void COpt::SetBar(CBar& bar, double value) {
  // An integer slider keeps its number in intValue as well, and StoreOwnKeys, OwnEvent and others
  // read it there. It is set before the redraw that SetDouble causes.
  if (bar.mode == kBarInteger) bar.intValue = int(value);
  bar.SetDouble(value);  // redraws
}

// Keeps the two lamps opposite, exactly one of them at 1, whether or not their windows exist yet.
void COpt::SetCurve(bool gammaCurve) {
  gammaLamp.state = gammaCurve ? 1 : 0;
  logLamp.state = gammaCurve ? 0 : 1;
  if (gammaLamp.IsCreated()) gammaLamp.Draw();
  if (logLamp.IsCreated()) logLamp.Draw();
}

void COpt::SetBrightnessStep(int step) {
  brightnessStep = step;
  SelectRadioLamps(brightnessLamps.data(), 5, step + 2);
  NoteChange();
}

void COpt::SetContrast(double value) {
  SetBar(contrastBar, value);
  NoteChange();
}

void COpt::SetGamma(bool gammaCurve, double value) {
  SetCurve(gammaCurve);
  SetBar(gammaBar, value);
  NoteChange();
}

void COpt::SelectColorMap(int map) {
  colorMap = map;
  SelectRadioLamps(colorMapLamps.data(), 3, map);
  // Each map brings back its own saturation: with 2 kept for map 0 and -1 for map 1, choosing map
  // 1 moves the slider to -1. A number outside 0..2 leaves the slider alone.
  if (map >= 0 && map <= 2) SetBar(saturationBar, mapSaturation[size_t(map)]);
  NoteChange();
}

void COpt::SetSaturation(int value) {
  // The value is kept under the current map too. Otherwise leaving the map and choosing it again
  // would bring back the older one.
  if (colorMap >= 0 && colorMap <= 2) mapSaturation[size_t(colorMap)] = value;
  SetBar(saturationBar, value);
  NoteChange();
}

void COpt::ShowWindowFields(int centre, int width) {
  // Every tone mapping writes them: a label is redrawn only when its number changes.
  auto show = [](CSta& label, int value) {
    const std::string text = std::to_string(value);
    if (label.IsCreated() && label.caption != text) label.SetText(text);
  };
  show(wlLabel, centre);
  if (width >= 0) show(wwLabel, width);
}

// The panel's own numbers go first, and the groups are asked in the order they were added until
// one reports the event as handled.
void COpt::OnWidgetNotify(int id, int event) {
  if (OwnEvent(id, event)) return;
  for (const HostedGroup& g : groups_)
    if (g.group->OnWidgetNotify(id, event)) return;
}

// Returns true for every number of the panel's own lamps and sliders, even when the event has no
// effect on them, so that the groups never see these numbers. False means the number is not
// handled here.
bool COpt::OwnEvent(int id, int event) {
  const bool left = event == kLeftUp;
  if (id == 2999) {
    if (left) ShowPanel(false);
    return true;
  }
  if (id >= 2010 && id <= 2014) {
    if (!left) return true;
    brightnessStep = id - 2012;
    SelectRadioLamps(brightnessLamps.data(), 5, id - 2010);
    RequestToneMap();
    return true;
  }
  // The slider already holds its new value when its event arrives, so other events go straight to
  // the tone mapping. A middle release first asks for a number, and a cancelled entry asks for no
  // redraw.
  if (id == 2020 || id == 2103) {
    CBar& bar = id == 2020 ? contrastBar : gammaBar;
    if (event == kMiddleUp && !OpenNumberPopup(bar)) return true;
    RequestToneMap();
    return true;
  }
  if (id == 2101 || id == 2102) {
    if (!left) return true;
    // A click on either lamp switches to the other curve, even a click on the one that is lit:
    // with log on, both lamps lead to gamma.
    SetCurve(gammaLamp.state == 0);
    RequestToneMap();
    return true;
  }
  if (id >= 2111 && id <= 2113) {
    if (!left) return true;
    smoothMode = id - 2111;
    SelectRadioLamps(qualityLamps.data(), 3, smoothMode);
    // Smoothing needs a new render and not just a tone mapping, and only with a data set open. The
    // setting is stored and reported either way.
    NoteChange();
    if (host_.DataOpen()) host_.RequestRedraw(kRequestRender);
    return true;
  }
  // Has to stand before the test for 2121..2123, which drops whatever is not a left release.
  if (id == 2123 && event == kRightUp) {
    userColorMapEdited = true;
    host_.OpenInTextEditor(JoinPath(host_.DataFolder(), "colormap.csv"));
    return true;
  }
  if (id >= 2121 && id <= 2123) {
    if (!left) return true;
    const int k = id - 2121;
    // The maps are rebuilt before the selection and the tone mapping request, so the edited file
    // counts for this redraw. Clearing the flag spares later clicks the rebuild.
    if (k == 2 && userColorMapEdited) {
      userColorMapEdited = false;
      host_.RebuildColorMaps();
    }
    SelectColorMap(k);
    RequestToneMap();
    return true;
  }
  if (id == 2104) {
    // A saturation event that leaves the value equal to the one kept for the map asks for nothing.
    // A new value is kept before the tone mapping is requested.
    if (colorMap >= 0 && colorMap <= 2 && saturationBar.intValue != mapSaturation[size_t(colorMap)]) {
      mapSaturation[size_t(colorMap)] = saturationBar.intValue;
      RequestToneMap();
    }
    return true;
  }
  for (int k = 0; k < 4; ++k)
    if (id == kOrientationIds[k]) {
      if (!left) return true;
      // rotBase is set and reported before the host is told to apply the preset, so the new axis
      // is in place for that call and for the render after it.
      rotBase = k;
      SelectRadioLamps(orientationLamps.data(), 4, k);
      NoteChange();
      host_.ApplyViewPreset(0, 0);
      host_.RequestRedraw(kRequestRender);
      return true;
    }
  return false;
}

// Selecting map 0 comes last: it moves the slider to the saturation just zeroed, and its
// NoteChange reports and stores all the values set above. Maps 1 and 2 keep their saturations.
void COpt::ResetImageFunctions() {
  SetBar(contrastBar, 1.0);
  SetBar(gammaBar, 1.0);
  SetCurve(true);
  smoothMode = 0;
  SelectRadioLamps(qualityLamps.data(), 3, 0);
  mapSaturation[0] = 0;
  SelectColorMap(0);
}

// Sets the controls directly and calls StoreOwnKeys in place of NoteChange, so the host gets no
// change report from the panel's own part.
void COpt::ApplyViewSettings(const ViewSettings& s) {
  brightnessStep = s.magBright;
  SelectRadioLamps(brightnessLamps.data(), 5, s.magBright + 2);
  SetBar(contrastBar, s.contrast);
  SetBar(gammaBar, s.gamma);
  SetCurve(s.gammaCurve);
  // Numbers beyond a control's range are brought to its nearest end, so a smoothing of 5 becomes 2
  // and lights "Soft".
  smoothMode = std::clamp(s.smooth, 0, 2);
  SelectRadioLamps(qualityLamps.data(), 3, smoothMode);
  // All three saturations are taken over before the slider is set from the chosen map's entry
  // below.
  for (int k = 0; k < 3; ++k) mapSaturation[size_t(k)] = std::clamp(s.colorSat[k], -4, 4);
  colorMap = std::clamp(s.colorMap, 0, 2);
  SelectRadioLamps(colorMapLamps.data(), 3, colorMap);
  SetBar(saturationBar, mapSaturation[size_t(colorMap)]);
  rotBase = std::clamp(s.rotBase, 0, 3);
  SelectRadioLamps(orientationLamps.data(), 4, rotBase);
  StoreOwnKeys();
  for (const HostedGroup& g : groups_) g.group->ApplyViewSettings(s);
}

void COpt::LampChanged(LoadLamp lamp, const LampState& state) {
  for (const HostedGroup& g : groups_) g.group->LampChanged(lamp, state);
}

// The counterpart of ApplyViewSettings. It writes the saturations of all three maps, not just the
// one on the slider, and lets each group add its own part at the end.
void COpt::TakeViewSettings(ViewSettings& s) const {
  s.magBright = brightnessStep;
  s.contrast = contrastBar.value;
  s.gamma = gammaBar.value;
  s.gammaCurve = gammaLamp.state == 1;
  s.smooth = smoothMode;
  s.colorMap = colorMap;
  for (int k = 0; k < 3; ++k) s.colorSat[k] = mapSaturation[size_t(k)];
  s.rotBase = rotBase;
  for (const HostedGroup& g : groups_) g.group->TakeViewSettings(s);
}

}  // namespace volmira
