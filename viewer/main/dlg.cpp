#include "viewer/main/dlg.h"

#include <algorithm>
#include <ctime>

#include "controls/dpi_scaling.h"
#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/ui_fonts.h"
#include "controls/window_placement.h"
#include "platform/device_context.h"
#include "platform/file_chooser.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/screens.h"
#include "platform/terminate_request.h"
#include "platform/window_icon.h"
#include "viewer/main/capture_sources.h"
#include "viewer/main/keys_drops.h"
#include "viewer/main/panel_layout.h"
#include "viewer/main/app.h"
#include "viewer/main/startup.h"
#include "viewer/main/tooltips.h"
#include "viewer/main/viewer_state.h"
#include "platform/clock.h"
#include "viewer/render/color_maps.h"
#include "viewer/render/tone_map.h"

namespace volmira {

// The loader's busy bits are the main dialog's.
static_assert(uint32_t{volmira::kBusyLoading} == uint32_t{::kBusyLoading});
static_assert(uint32_t{volmira::kBusyToneMapping} == uint32_t{::kBusyGpuTrim});
static_assert(uint32_t{volmira::kBusyLoadingPoints} == uint32_t{::kBusyPoints});
static_assert(uint32_t{volmira::kBusySurfaceMask} == uint32_t{::kBusySurfaceMap});
static_assert(uint32_t{volmira::kBusyReloading} == uint32_t{::kBusyReload});

namespace {

enum class Kind { Lamp, Label, Bar, Bar2, Number, Plain };

// A control of the main panel at 96 pixels per inch; the top-right lamps and the view are
// placed by the layout routines.
struct ControlPlace {
  int id;
  Kind kind;
  int x, y, w, h;
};

// Three rows: group captions, then two rows of controls; the groups fold away from the right.
constexpr ControlPlace kControls[] = {
    {1007, Kind::Bar, 6, 2, 58, 14},      {1080, Kind::Label, 6, 80, 0, 0},
    {1006, Kind::Lamp, 6, 20, 58, 54},
    {1081, Kind::Label, 68, 2, 96, 16},   {1040, Kind::Lamp, 70, 20, 30, 26},
    {1041, Kind::Lamp, 102, 20, 30, 26},  {1042, Kind::Lamp, 134, 20, 30, 26},
    {1082, Kind::Label, 164, 2, 42, 16},  {1044, Kind::Lamp, 170, 20, 28, 26},
    {1083, Kind::Label, 206, 2, 60, 16},  {1060, Kind::Number, 206, 20, 60, 26},
    {1084, Kind::Label, 270, 2, 60, 16},  {1061, Kind::Number, 270, 20, 60, 26},
    {1085, Kind::Label, 334, 2, 60, 16},  {1062, Kind::Number, 334, 20, 60, 26},
    {1053, Kind::Lamp, 70, 50, 42, 24},   {1051, Kind::Lamp, 114, 50, 42, 24},
    {1052, Kind::Lamp, 158, 50, 42, 24},  {1032, Kind::Bar2, 204, 50, 190, 24},
    {1086, Kind::Label, 400, 2, 110, 16}, {1055, Kind::Lamp, 400, 20, 40, 26},
    {1054, Kind::Lamp, 442, 20, 40, 26},  {1048, Kind::Lamp, 484, 20, 26, 26},
    {1031, Kind::Bar2, 400, 50, 110, 24},
    {1087, Kind::Label, 514, 2, 64, 16},  {1043, Kind::Lamp, 516, 20, 28, 26},
    {1046, Kind::Lamp, 546, 20, 28, 26},
    {1088, Kind::Label, 578, 2, 72, 16},  {1070, Kind::Lamp, 580, 20, 26, 26},
    {1071, Kind::Lamp, 608, 20, 26, 26},  {1072, Kind::Lamp, 580, 50, 26, 24},
    {1073, Kind::Lamp, 608, 50, 26, 24},
    {1003, Kind::Lamp, 0, 0, 24, 24},     {1002, Kind::Lamp, 0, 0, 24, 24},
    {1001, Kind::Lamp, 0, 0, 24, 24},     {1004, Kind::Lamp, 0, 28, 40, 22},
    {1005, Kind::Lamp, 0, 28, 40, 22},    {1010, Kind::Plain, 6, 86, 600, 600},
};
constexpr int kPanelHeight = 86;  // where the view begins, at 96 pixels per inch

// Lamp set-ups: settings key in [config] (empty: none), default, caption, style, font.
struct LampSetup {
  int id;
  const char* key;
  int defaultState;
  const char* caption;
  unsigned style;
  int font;
};
constexpr LampSetup kLamps[] = {
    {1001, "Info", 1, "i", 8, 16},
    {1002, "", 1, "-", 3 | kLedAnyRelease, 22},
    {1003, "", 1, "\u00d7", 2 | kLedSync, 22},
    {1004, "Opt", 0, "OPT", 7, 0},
    {1005, "Prf", 0, "PRF", 7, 0},
    {1006, "LedData", 1, "File", 4, 20},
    {1040, "null", 0, "Ax", 4, 0},
    {1041, "null", 0, "Sg", 4, 0},
    {1042, "null", 0, "Co", 4, 0},
    {1043, "", 0, "0", 6, 0},
    {1044, "", 0, "C", 3, 0},
    {1046, "", 0, "\u0539", 6, 0},
    {1048, "Mask", 0, "M", 3, 18},
    {1051, "", 0, "Depth", 4 | kLedSync, 0},
    {1052, "", 0, "Diff", 4 | kLedSync, 0},
    {1053, "", 0, "Gray", 4 | kLedSync, 0},
    {1054, "", 0, "Skin", 7, 0},
    {1055, "", 0, "Top", 7, 0},
    {1070, "Node", 0, "N", 5, 0},
    {1071, "Trace", 0, "T", 6, 0},
    {1072, "Annotation", 0, "A", 7, 0},
    {1073, "", 0, "L", 2, 0},
};

// The colour-mode lamps in lamp order: 0 "Gray" (mode 1), 1 "Depth" (2, 3), 2 "Diff" (4, 5).
constexpr int kColorLamps[3] = {1053, 1051, 1052};

platform::Rect Scaled(const ControlPlace& c) {
  const int s = DpiStep;
  return platform::Rect{ScaleByDpiStep(c.x, s), ScaleByDpiStep(c.y, s),
                        ScaleByDpiStep(c.x + c.w, s), ScaleByDpiStep(c.y + c.h, s)};
}

const ControlPlace& PlaceOf(int id) {
  for (const ControlPlace& c : kControls)
    if (c.id == id) return c;
  return kControls[0];
}

ConfigReader ProfileConfigReader() {
  return {[](const char* key, const std::string& def) { return LoadProfileText("config", key, def); },
          [](const char* key, int def) { return LoadProfileInt("config", key, def); }};
}

int64_t FileTimeOf(const std::string& path) {
  const auto times = platform::GetFileTimes(path);
  return times ? times->modified : -1;
}

}  // namespace

platform::DialogTemplate MainDialogTemplate() {
  // The screen's scale step first: this template and the panels' ones the constructor builds
  // are laid out in pixels by it, before the window is there to ask its screen.
  DpiStep = DpiStepFromDpi(platform::ScreenDpiX(nullptr));
  platform::DialogTemplate t;
  t.title = "volmira";
  const int w = (DpiStep + 4) * 1300 / 6, h = (DpiStep + 4) * 1660 / 6;
  t.position = {100, 100};
  t.clientSize = {w, h};
  t.style = platform::kWsCaption | platform::kWsSysMenu | platform::kWsMinimizeBox |
            platform::kWsMaximizeBox | platform::kWsThickFrame | platform::kWsVisible;
  t.exStyle = platform::kWsExAcceptFiles;
  for (const ControlPlace& c : kControls) {
    platform::DialogControl d;
    d.id = static_cast<uint32_t>(c.id);
    d.kind = platform::ControlKind::Static;
    d.rect = Scaled(c);
    t.controls.push_back(d);
  }
  return t;
}

CDlg::CDlg(const std::string& gpuLibraryFolder)
    : platform::Dialog(MainDialogTemplate()), loader(*this), gpu(gpuHost, gpuLibraryFolder) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  viewerId = MakeViewerId(local);
  numericViewerId = std::atoi(viewerId.c_str());
  RedrawRequests = 0;
  loader.workerCount = WorkerCount;
  loader.physicalCoreCount = PhysicalCoreCount;
  for (const LampSetup& l : kLamps) {
    lamps_.push_back(std::make_unique<CLed>());
    lampIds_.push_back(l.id);
  }
  logo_ = MakeLogo();
  SetLinks(browser.Link(), &viewRecords, nullptr, nullptr, &optionsLink_, &gpu.link());
  InstallMaskPanels();
  InstallTracer();
  InstallTracker();
  InstallSettingsPanels();
  CreateFolderTree(JoinPath(volmira::DataFolder, "capture"));
}

CDlg::~CDlg() {
  if (ribbon_ && ribbon_->IsCreated()) ribbon_->DestroyWindow();
  if (linkOptions && linkOptions->IsCreated()) linkOptions->DestroyWindow();
  for (CLayer& l : layers)
    if (l.IsCreated()) l.DestroyWindow();
}

CLed* CDlg::Lamp(int id) {
  for (size_t i = 0; i < lampIds_.size(); ++i)
    if (lampIds_[i] == id) return lamps_[i].get();
  return nullptr;
}

void CDlg::SetLedState(int id, bool on) {
  CLed* l = Lamp(id);
  if (!l) return;
  l->state = on ? 1 : 0;
  l->Draw();
  if (ribbon_) ribbon_->Mirror(id, *l);
  // The mask panel's trim lamp shows the trim lamp's state, whatever switched it.
  if (id == 1043) {
    loader.lamps[LoadLamp::kTrim].on = on;
    if (loader.lamps[LoadLamp::kMaskTrim].on != on) {
      loader.lamps[LoadLamp::kMaskTrim].on = on;
      LampChanged(LoadLamp::kMaskTrim);
    }
  }
}

void CDlg::DoDataExchange() {
  for (size_t i = 0; i < lampIds_.size(); ++i) BindControl(lampIds_[i], *lamps_[i]);
  BindControl(1007, progress_);
  BindControl(1031, slab_);
  BindControl(1032, colorWindow_);
  BindControl(1060, turn_);
  BindControl(1061, bright_);
  BindControl(1062, zoom_);
  for (int i = 0; i < 9; ++i) BindControl(1080 + i, labels_[i]);
}

void CDlg::ReadStartConfig() {
  DataPathContext context;
  context.programFolder = ProgramFolder;
  const std::string sample = platform::DocumentsFolder() + "/Zembrik/volmira/sample";
  context.defaultPath = FolderExists(sample) ? sample : ProgramFolder;
  context.exists = [](const std::string& p) { return FileExists(p) || FolderExists(p); };
  config = ReadConfigValues(ProfileConfigReader(), context);
  loader.data.dataPath = config.dataPath;
  loader.data.surfaceWindow = config.slabMode;
  loader.limColor = LoadProfileText("config", "LimColor", kDefaultLimColor);
  prefs = ReadViewerPreferences([](const char* section, const char* key, const std::string& def) {
    return LoadProfileText(section, key, def);
  });
  gpuInUse = prefs.useGpu && gpu.DeviceCount() > 0;
  difMode = prefs.difMode;
  optionsLink_.saveBarPos = prefs.saveBarPos;
}

void CDlg::ShowTimingLabel(int label, const std::string& text, uint32_t color) {
  if (label < 0 || label > 2) return;
  if (!text.empty()) timingLabels[label].text = text;
  timingLabels[label].color = color;
  if (settingsPanels) settingsPanels->preferences.ShowTimingLabel(label, text, color);
}

void CDlg::SetIcons() {
  const Picture big = MakeIcon(32), small = MakeIcon(16);
  platform::SetWindowIcon(*this, {platform::IconImage{big.width, big.height, big.pixels.data()},
                                  platform::IconImage{small.width, small.height, small.pixels.data()}});
}

bool CDlg::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetIcons();
  DragAcceptFiles(true);
  DpiStep = DpiStepFromDpi(platform::ScreenDpiX(this));
  SetWindowText(ProgramName);
  SetMainWindow(this);
  const int w = (DpiStep + 4) * 1300 / 6, h = (DpiStep + 4) * 1660 / 6;
  RestoreWindowPlacement(this, "Dlg", "100 100 " + std::to_string(w) + " " + std::to_string(h));
  ReadStartConfig();

  progress_.SetupInt("", "", 0, 0, 100, 2, 0);
  for (size_t i = 0; i < lampIds_.size(); ++i) {
    const LampSetup& s = kLamps[i];
    lamps_[i]->Create(s.key[0] ? "config" : "", s.key, s.defaultState, s.caption, s.style, s.font);
  }
  // The tracing lamp shows whether a tracing panel is up, whatever was saved.
  SetLedState(1071, config.traceMode > 0);
  for (int i = 0; i < 3; ++i) SetLedState(kColorLamps[i], i == ColorModeLampIndex(config.colorMode));
  SetLedState(1055, config.slabMode == 0);
  SetLedState(1054, config.slabMode == 1);
  SetLedState(1003, true);
  SetLedState(1002, true);
  turn_.Create("config", "RotSpeed", 31, 0, 47, 0x1800000, &RotationStepList());
  bright_.linLow = -10.0;
  bright_.linHigh = 10.0;
  bright_.decimals = 1;
  bright_.Create("config", "Bright", 100, 0, 200, 0x500504);
  zoom_.logLow = 1.0;
  zoom_.logHigh = 20.0;
  zoom_.decimals = 1;
  zoom_.Create("config", "ZoomRatio", 5, 0, 30, 3);
  for (CNum* number : {&turn_, &bright_, &zoom_}) number->Draw();  // also works out its value
  slab_.SetupDouble("config", "SlabDepth", 0, 30, 0, 30, 0x20007);
  const int m = config.colorMode;
  colorWindow_.SetupDouble("", "", config.colorWindows[2 * m], config.colorWindows[2 * m + 1],
                           config.colorLimits[2 * m], config.colorLimits[2 * m + 1], 0x20004);
  SetDisplayMode(m);  // the lamps' colours show the reverse flags
  view.zoom = zoom_.realValue > 0 ? zoom_.realValue : 1.0;
  std::copy(config.rotation, config.rotation + 9, view.current.begin());
  std::copy(config.baseRotation, config.baseRotation + 9, view.base.begin());
  // The options' base rotation picks the preset the direction buttons and keys take.
  baseRotation = prefs.rotBase;
  view.preset = ViewPresetTable[baseRotation];

  for (CLayer& l : layers) l.CreateLayer(this);
  // Command line: "link_pos_l" / "link_pos_r" place this window beside its partner. Read
  // before the panels are made: a linked window shows none of its own.
  PlaceBesidePartner();

  CreateMaskPanels();
  CreateTracerPanel();
  CreateTrackerPanel();
  CreateSettingsPanels();
  CreateRecordsPanel();
  interaction.Init();
  ribbon_ = std::make_unique<CRibbon>(this, [this](int twin, int event) { OnControlEvent(twin, event); });
  ribbon_->Create();
  for (int id : CRibbon::kTwins) ribbon_->Mirror(id, *Lamp(id));
  CreateLinkOptions();

  SetToolTips();
  SetCaptions();
  // Narrower than this the top-right lamps would cover the zoom field, which never folds.
  SetMinimumClientSize(MinimumClientWidth(Scaled(PlaceOf(1062)).right, 10, ScaleByDpiStep(6, DpiStep),
                                          Scaled(PlaceOf(1003)).Width()),
                       ScaleByDpiStep(kPanelHeight + 60, DpiStep));
  LayoutPanel();
  browser.Create();
  ShowRecordsPanelByLamp();
  SetTimer(1, 10);
  PostMessage(platform::kWmTimer, 1, 0);
  return true;
}

void CDlg::PlaceBesidePartner() {
  if (CommandLine != "link_pos_l" && CommandLine != "link_pos_r") return;
  const platform::Rect r = GetWindowRect();
  int left;
  if (CommandLine == "link_pos_l") {
    linkSide = 1;
    left = std::max(0, 2 * r.left - r.right);
  } else {
    linkSide = 2;
    left = std::min(r.right, GetVirtualScreenRect().right - r.Width());
  }
  SetWindowPos(platform::ZOrder::Top, left, r.top, 0, 0, platform::kSwpNoSize | platform::kSwpNoZOrder);
  SetLedState(1006, false);
}

void CDlg::ShowPanelsAgainAboveBrowser() {
  // Panels restored at start were shown before the browser, which the desktop stacks above
  // them; shown again they lie above it, as they lay when they were left.
  std::vector<platform::Window*> panels;
  if (maskPanels) panels.insert(panels.end(), {&maskPanels->mask, &maskPanels->segInfo});
  panels.insert(panels.end(), {tracerPanel.get(), trackerPanel.get()});
  if (settingsPanels) panels.insert(panels.end(), {&settingsPanels->options, &settingsPanels->preferences});
  panels.push_back(recordsPanel.get());
  for (platform::Window* panel : panels)
    if (panel && panel->IsWindowVisible()) panel->ShowAgain();
}

void CDlg::SetCaptions() {
  const bool ja = volmira::LanguageJa != 0;
  struct Caption {
    int id;
    const char* japanese;
    const char* english;
  };
  static const Caption kLabels[] = {
      {1080, "", ""},          {1081, "基準軸断面", "direction"}, {1082, "中央", "center"},
      {1083, "回転", "turn"},  {1084, "輝度", "bright"},         {1085, "拡大", "zoom"},
      {1086, "┌", "┌"},      {1087, "トリミング", "trimming"},  {1088, "拡張機能", "extensions"},
  };
  for (const Caption& c : kLabels) {
    CSta& label = labels_[c.id - 1080];
    label.fontHeight = 15;
    label.fitWidthPercent = 44;  // narrowed where the desktop's font is wider than the room
    label.Setup(0xB4B4B4, ja ? c.japanese : c.english);
    label.SetText(ja ? c.japanese : c.english);
  }
  static const Caption kLampCaptions[] = {
      {1006, "データ", "DATA"}, {1053, "白黒", "Gray"}, {1051, "深度", "Depth"},
      {1004, "画像", "OPT"},    {1005, "環境", "PRF"},  {1055, "上端", "Top"},
      {1054, "表面", "Skin"},   {1052, "差分", "Diff"},
  };
  for (const Caption& c : kLampCaptions)
    if (CLed* l = Lamp(c.id)) l->SetText(ja ? c.japanese : c.english);
  if (difMode == 1) Lamp(1052)->SetText(ja ? "飽和度" : "S-fac");
  tracingLink.SetDiffCaptions(difMode == 1);
}

void CDlg::SetToolTips() {
  if (!toolTipCreated_) {
    toolTipCreated_ = toolTip_.Create(this, platform::kTtsAlwaysTip | platform::kTtsBalloon);
    toolTip_.SetMaxTipWidth(512);
  }
  const int setting = prefs.toolTip;
  for (const MainTip& tip : MainTips()) {
    platform::Window* control = GetDlgItem(static_cast<uint32_t>(tip.control));
    if (!control) continue;
    const std::string text = TipText(tip, setting);
    if (toolTip_.GetText(control).empty())
      toolTip_.AddTool(control, text);
    else if (toolTip_.GetText(control) != text)
      toolTip_.UpdateTipText(text, control);
  }
  // The tips exist in Japanese only; the preferences' "none" shows none.
  toolTip_.Activate(volmira::LanguageJa != 0 && setting != 0);
}

void CDlg::LayoutPanel() {
  for (const ControlPlace& c : kControls) {
    if (c.id == 1010) continue;
    if (platform::Window* w = GetDlgItem(c.id)) {
      const platform::Rect r = Scaled(c);
      w->MoveWindow(r.left, r.top, r.Width(), r.Height());
    }
  }
  LayoutViewWindow();
  FoldPanel();
}

void CDlg::LayoutViewWindow() {
  platform::Window* view = View();
  if (!view) return;
  const platform::Rect client = GetClientRect();
  const int margin = ScaleByDpiStep(6, DpiStep);
  const int top = ScaleByDpiStep(kPanelHeight, DpiStep);
  const int width = std::max(16, client.Width() - 2 * margin);
  const int height = std::max(16, client.Height() - top - margin);
  view->MoveWindow(margin, top, width, height);
  for (CLayer& l : layers) l.PlaceOver(view);
  // The bars are placed first on the second tick; from then on they follow the view.
  if (TimerTick > 1) interaction.FitOverlaysToView();
  if (TimerTick > 0 && layers[0].IsCreated()) {
    SetInfoText("DataInfo", "");
    SetInfoText("Location", "");
  }
}

void CDlg::FoldPanel() {
  CLed* close = Lamp(1003);
  CLed* options = Lamp(1004);
  platform::Window* view = View();
  if (!close || !options || !view) return;
  const platform::Rect c = close->GetClientRect();
  const platform::Rect v = ScreenToClient(view->GetWindowRect());
  const int rowDistance = ScaleByDpiStep(28, DpiStep);
  const TopLampPositions p = PlaceTopLamps(c.Width(), c.Height(), v.right, rowDistance,
                                           options->GetClientRect().Width());
  const int ids[5] = {1003, 1002, 1001, 1004, 1005};
  for (int i = 0; i < 5; ++i) {
    CLed* l = Lamp(ids[i]);
    const platform::Rect r = l->GetClientRect();
    l->MoveWindow(p.x[i], p.y[i], r.Width(), r.Height());
    l->BringWindowToTop();
  }
  auto rightOf = [this](int id) {
    platform::Window* w = GetDlgItem(id);
    return w ? ScreenToClient(w->GetWindowRect()).right : 0;
  };
  const int limit = p.x[2] - 10;
  panelFoldLevel = ComputeFoldLevel(limit, rightOf(1032), rightOf(1048), rightOf(1043), rightOf(1073));
  for (PanelGroup g : {PanelGroup::Extensions, PanelGroup::Trimming, PanelGroup::Slab,
                       PanelGroup::Colour})
    for (int id : GroupControls(g))
      if (platform::Window* w = GetDlgItem(id))
        w->ShowWindow(GroupShown(g, panelFoldLevel) ? platform::kSwShow : platform::kSwHide);
  ArrangeRibbon();
  DrawLogo();
  if (ribbon_) ribbon_->ShowForFoldLevel(panelFoldLevel);
}

void CDlg::OnMove(int, int) { ArrangeRibbon(); }

void CDlg::ArrangeRibbon() {
  if (!ribbon_ || !ribbon_->IsCreated() || !layers[0].IsCreated() || TimerTick == 0) return;
  if (panelFoldLevel == 0) ArrangeLinkOptions();
  // The ribbon offers the lamps of folded groups; with nothing folded it has none to offer.
  if (panelFoldLevel == 0) {
    ribbon_->ShowWindow(platform::kSwHide);
    return;
  }
  const platform::Rect ribbon = ribbon_->GetWindowRect();
  const int top = layers[0].GetWindowRect().top;
  const int closeWidth = Lamp(1003)->GetWindowRect().Width();
  // The ribbon sits left of the link options, or one lamp width further in from the window's
  // edge while they are hidden.
  const int strip = ArrangeLinkOptions();
  const int right = ClientToScreen(GetClientRect()).right - closeWidth - (strip > 0 ? strip : closeWidth);
  ribbon_->MoveWindow(right - ribbon.Width(), top, ribbon.Width(), ribbon.Height());
  ribbon_->ShowWindow(platform::kSwShowNA);
}

void CDlg::DrawLogo() {
  platform::Window* info = GetDlgItem(1001);
  platform::Window* link = GetDlgItem(1073);
  if (!info || !link) return;
  const platform::Rect r = LogoRect(ScreenToClient(info->GetWindowRect()),
                                    ScreenToClient(link->GetWindowRect()));
  platform::DeviceContext dc(this);
  if (!logoRect_.IsEmpty()) dc.FillRect(logoRect_, WindowBackgroundColor);
  logoRect_ = r;
  if (r.IsEmpty()) return;
  const Picture small = AreaAverage(logo_, r.Width(), r.Height());
  dc.StretchPixels32(r, small.pixels.data(), small.width, small.height,
                     platform::Rect{0, 0, small.width, small.height}, false);
}

void CDlg::OnSize(unsigned type, int width, int height) {
  // Every other size is laid out again, also the width the window was created with: a window
  // widened back to it must unfold its panel.
  if (TimerTick == 0 || type == platform::kSizeMinimized || width == 0 || height == 0) return;
  LayoutViewWindow();
  FoldPanel();
  PaintViewBlack();
  ShowImage();
}

void CDlg::OnPaint() {
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect(), WindowBackgroundColor);
  RedrawRequests |= kRedrawToneMap;
  if (TimerTick > 0) DrawLogo();
  if (LampOn(1001) && !Loading() && TimerTick > 0) {
    SetInfoText("DataInfo", "");
    SetInfoText("Matrix", "");
  }
}

// ---- Timer ----

void CDlg::OnTimer(uint32_t) {
  // The desktop's request to end (SIGTERM) closes as × does, once a run under way has
  // stopped, and leaves every loop, a message box's too. Asked before a load's ticks are
  // dropped: the close meets a load as × does, stopping it, and ends the viewer at the first
  // tick after it.
  if (platform::EndOnTerminateRequest([this] { OnClose(); return closed_; })) return;
  if (loader.busyBits != 0) return;  // a load pumps messages: its ticks are dropped (RunTimerTick checks BusyBits)
  RunTimerTick(*this, tick);
  RedrawRequests |= loader.redrawRequests;
  loader.redrawRequests = 0;
}

void CDlg::Do(TickWork work, int64_t a, int64_t b) {
  if (browser.Do(work, a)) return;
  switch (work) {
    case TickWork::LayoutViewWindow: LayoutViewWindow(); break;
    case TickWork::FoldPanel: FoldPanel(); break;
    case TickWork::FillViewBlack: PaintViewBlack(); break;
    case TickWork::BuildColorMaps:
      BuildColorMaps(colors.maps, volmira::DataFolder);
      loader.data.colorMaps = colors.maps;
      break;
    case TickWork::MarkAbnormalEnd: SaveProfileInt("config", "AbnormalEnd", 1); break;
    case TickWork::LoadDataSet:
      OpenDataPath(loader.data.dataPath);
      if (!config.notReopened.empty()) {
        ShowMessage(NotReopenedMessage(config.notReopened, true), NotReopenedMessage(config.notReopened, false));
        config.notReopened.clear();
      }
      break;
    case TickWork::RequestFinalRender: driver.RequestRender(false); break;
    case TickWork::RequestInteractiveRender: driver.RequestRender(true); break;
    case TickWork::ToneMapMip: ToneMapMip(); break;
    case TickWork::BlitMipToView: BlitMipToView(); break;
    case TickWork::RedrawView: RedrawView(); break;
    case TickWork::ShowInfoLayer:
      layers[0].ShowWindow(platform::kSwShowNA);
      layers[0].DrawFrame();
      break;
    case TickWork::ShowDataInfo:
      SetInfoText("DataInfo", "");
      SetInfoText("Location", "");
      break;
    case TickWork::ReloadUserPoints: loader.LoadPointFile(0); break;
    case TickWork::ReloadNodes: loader.LoadPointFile(1); break;
    case TickWork::ReloadSurfaceMask:
      loader.data.maskFileTime = a;
      loader.LoadSurfaceMask(1);
      break;
    case TickWork::ShowSlice: SetInfoText("Slice", ""); break;
    case TickWork::PollCommandLink: commandLink.Poll(); break;
    case TickWork::ReceiveViewLink: ReceiveViewLink(); break;
    case TickWork::RecomputeSegmentStats: RecomputeSegmentStats(); break;
    case TickWork::OpenAnnotationBoxes: interaction.OpenAnnotationBoxes(static_cast<int>(a), static_cast<int>(b)); break;
    case TickWork::RedrawDrawingLayer: interaction.RedrawDrawingLayer(0); break;
    case TickWork::ShowViewOverlays: interaction.ShowViewOverlays(); break;
    case TickWork::ShowDiceCube: interaction.ShowDiceCube(); break;
    case TickWork::RestoreScaleBar: interaction.RestoreScaleBar(); break;
    case TickWork::ViewClickToTracer: tracerPanel->OnViewClick(static_cast<int>(a), static_cast<int>(b)); break;
    case TickWork::StepTracing: tracerPanel->StepTracing(); break;
    case TickWork::ViewClickToTracker: trackerPanel->OnViewClick(static_cast<int>(a), static_cast<int>(b)); break;
    case TickWork::RepaintTraceList: tracerPanel->RepaintList(); break;
    case TickWork::CaptureRotationFrame: CaptureRotationFrame(); break;
    case TickWork::RecordsMemoTick: if (recordsPanel) recordsPanel->MemoTick(); break;
    case TickWork::ShowCaptureProgress: captureSeries.ShowProgress(static_cast<int>(a), static_cast<int>(b)); ShowCaptureButton(); break;
    case TickWork::ShowCaptureIdle: captureSeries.ShowIdle(LanguageJa()); ShowCaptureButton(); break;
    default:
      // The browser, the records, the tracer and tracker, the annotations, the cube and the
      // bars are panels of their own; until they exist their work is nobody's.
      break;
  }
}

int64_t CDlg::Ask(TickQuestion q) {
  using Q = TickQuestion;
  const std::string base = GetPathWithoutExt(loader.data.dataPath);
  if (int64_t answer = 0; browser.Ask(q, answer)) return answer;
  switch (q) {
    case Q::GpuLampOn: return gpuInUse;
    case Q::ShiftHeld: return platform::IsKeyDown(platform::kVkShift);
    case Q::SpaceHeld: return platform::IsKeyDown(platform::kVkSpace);
    case Q::LeftButtonHeld: return platform::IsKeyDown(platform::kVkLButton);
    case Q::TraceMode: return config.traceMode;
    case Q::DataPathExists:
      return FileExists(loader.data.dataPath) || FolderExists(loader.data.dataPath);
    case Q::DataLoaded: return loader.data.voxelCount > 0;
    case Q::PointLampOn: return LampOn(1070);
    case Q::LinkLampOn: return LampOn(1073);
    case Q::SequencerBusy: return commandLink.SequencerBusy();
    case Q::RenderState: return loader.data.renderState;
    case Q::CaptureFrameCount: return captureSeries.frames();
    case Q::SlabTopSlice:
      return DepthToSlice(loader.data.slabTopDepth, loader.data.surfaceWindow != 0, Range());
    case Q::SlabBottomSlice:
      return DepthToSlice(loader.data.slabBottomDepth, loader.data.surfaceWindow != 0, Range());
    case Q::UserFileTime: return loader.data.voxelCount ? FileTimeOf(base + ".user") : -1;
    case Q::UserSeenTime: return loader.points[0].fileTime;
    case Q::NodeFileTime: return loader.data.voxelCount ? FileTimeOf(base + ".node") : -1;
    case Q::NodeSeenTime: return loader.points[1].fileTime;
    case Q::MaskFileTime: return loader.data.voxelCount ? FileTimeOf(base + ".mask") : -1;
    case Q::MaskSeenTime: return loader.data.maskFileTime;
    case Q::MaskNodeDisplay: return MaskNodeDisplay();
    default: return 0;
  }
}

// ---- Opening, closing ----

bool CDlg::ReplaceDataSet(const std::string& path) {
  // An open asked for while another is under way (a drop or a link command taken in one of its
  // questions) would run inside it, and the outer one would replace its set afterwards.
  if (BusyBits & kBusyReplacing) return false;
  if (!AcceptDataPath(path)) return false;
  BusyBits |= kBusyReplacing;
  ConfirmSaveTracing("");
  const bool saved = loader.data.voxelCount == 0 || loader.SaveViewSettings();
  OpenDataPath(path);
  BusyBits &= ~kBusyReplacing;
  return saved;
}

bool CDlg::AcceptDataPath(const std::string& path) {
  if (FolderExists(path)) return true;
  const std::string refusal = DataFileRefusal(path, volmira::LanguageJa);
  if (refusal.empty()) return true;
  // A missing file or another extension is said by whoever named it; something that is there
  // but no file (a FIFO, a device) only here.
  if (platform::PathExists(path) && !platform::IsRegularFile(path)) ShowMessage(refusal, refusal);
  return false;
}

void CDlg::OpenDataPath(const std::string& path) {
  // Anything but a data file or a folder leaves the open data set as it is, under its name.
  if (path != loader.data.dataPath && !AcceptDataPath(path)) return;
  trackerPanel->ConfirmSaveTracks("");
  const std::string previous = loader.data.dataPath;
  loader.data.dataPath = path;
  if (FolderExists(path)) return;  // a folder is for the data browser to list
  loader.LoadDataSet(1);
  // Gone or replaced since the check: nothing was read, and the data set held keeps its name.
  if (!loader.LoadBegan() && loader.data.voxelCount > 0) loader.data.dataPath = previous;
  gpu.path().ForgetFrame();  // the device side was set up again
  RedrawRequests |= loader.redrawRequests | kRedrawShowFrame;
  loader.redrawRequests = 0;
  if (loader.data.voxelCount > 0) {
    for (int i = 0; i < 3; ++i) view.pivot[i] = loader.pivot[i];
    view.savedPivot = view.pivot;
    SyncCenterLed();
    lastBlitF_ = lastBlitE_ = -1;
    halfScaleImage_ = false;
    RedrawRequests |= kRedrawRender;
  }
}

bool CDlg::CloseOnce() {
  if (closed_) return false;
  closed_ = true;
  if (loader.data.voxelCount > 0) loader.SaveViewSettings();
  SaveMaskPanels();
  SaveSettingsPanels();
  SaveRecordsPanel();
  CloseTracker();
  SaveTracerPanel();
  for (int id : {1048, 1070, 1004, 1005, 1071, 1072, 1006, 1001})
    if (CLed* l = Lamp(id)) l->SaveProfile();
  browser.SaveSettings();
  turn_.SaveProfile();
  if (linkOptions) linkOptions->SaveSettings();
  // The dialog's windows go before the objects that own them: their settings go now.
  interaction.SaveOverlaySettings();
  bright_.SaveProfile();
  zoom_.SaveProfile();
  const int m = config.colorMode;
  if (colorWindow_.IsCreated()) {
    config.colorWindows[2 * m] = colorWindow_.value[0];
    config.colorWindows[2 * m + 1] = colorWindow_.value[1];
  }
  config.dataPath = loader.data.dataPath;
  std::copy(view.current.begin(), view.current.end(), config.rotation);
  for (const auto& [key, value] : FormatConfigValues(config, ProgramFolder))
    SaveProfileText("config", key, value);
  gpu.Shutdown();
  if (!fullView && IsCreated()) SaveMainWindowPlacement();
  SaveProfileInt("config", "AbnormalEnd", 0);
  return true;
}

void CDlg::OnClose() {
  // A close that arrives through a load's message pump stops the load, as the close lamp
  // does; the data set must not be saved and released under the loader.
  if (Loading() || (BusyBits & kBusyMaskWork)) {
    volmira::StopRequested = 1;
    return;
  }
  // Nor may the tracker be deleted under its run: the run ends, also from a step's pause.
  if ((BusyBits & kBusyTracking) && trackerPanel) {
    trackerPanel->EndRun();
    return;
  }
  CloseOnce();
  EndDialog(platform::kIdCancel);
}

void CDlg::OnCancel() { OnClose(); }

// ---- Input ----

bool CDlg::HandleKeyDown(unsigned virtualKey) {
  switch (KeyDownAction(static_cast<int>(virtualKey))) {
    case KeyAction::PassOn: return false;
    case KeyAction::ViewAxial: SelectViewDirection(0); return true;
    case KeyAction::ViewSagittal: SelectViewDirection(1); return true;
    case KeyAction::ViewCoronal: SelectViewDirection(2); return true;
    case KeyAction::CenterPivot: CenterPivot(); return true;
    case KeyAction::RotateStepOneWay: RotateStep(0); return true;
    case KeyAction::RotateStepOtherWay: RotateStep(1); return true;
    case KeyAction::ToggleBrowser: ToggleBrowserLamp(); return true;
    case KeyAction::RepeatSliderPopup: interaction.RepeatSliderPopup(); return true;
    // Shift and Ctrl reopen a remembered slider's number popup; no slider opens one yet.
    default: return true;  // Escape, Shift, Ctrl: swallowed
  }
}

bool CDlg::PreTranslateMessage(platform::Message& message) {
  if (message.message == platform::kWmKeyDown && HandleKeyDown(static_cast<unsigned>(message.wParam)))
    return true;
  if (interaction.SliderMessage(message)) return true;
  if (message.message == platform::kWmMouseMove) RelayToolTip(message);
  if (message.message == platform::kWmKeyUp && message.wParam == platform::kVkControl &&
      pendingFinalRender) {
    pendingFinalRender = false;
    driver.RequestRender(false);
  }
  return platform::Dialog::PreTranslateMessage(message);
}

void CDlg::RelayToolTip(const platform::Message& message) {
  const platform::Window* target = platform::Window::FromHandle(message.window);
  const int control = target && target->Parent() == this ? static_cast<int>(target->Id()) : 0;
  // The preferences' tooltip lamp stays on until its panel exists. The windowing system hides
  // a shown tip itself once the pointer leaves its control, so Hide needs no call here.
  if (DecideTipRelay(control, volmira::LanguageJa != 0, true) == TipRelay::Relay)
    toolTip_.RelayEvent(message);
}

void CDlg::OnSysCommand(unsigned command) {
  // Back from the taskbar: the view's image is shown again.
  if (command == platform::kScRestore) RedrawRequests |= kRedrawBlit;
}

void CDlg::DropFiles(const std::vector<std::string>& paths) {
  // The set open is not opened again by a drop; a path whose open failed is.
  const std::string open = loader.data.voxelCount > 0 ? loader.data.dataPath : std::string();
  const DropDecision d = DecideDrop(paths, open, volmira::LanguageJa);
  if (d.kind == DropKind::WrongExtension) {
    platform::MessageBox(this, d.message, ProgramName, platform::kMbOk);
    return;
  }
  // A drop inside another open's questions is not taken (see ReplaceDataSet): the browser
  // stays on the set being opened.
  if (d.kind != DropKind::Open || (BusyBits & kBusyReplacing)) return;
  // The browser goes to the dropped set's folder, adding it to its folder box, as for the
  // link's "load data"; the set's row is selected once it is open.
  browser.filer().RefreshList(GetPathFolder(d.path));
  ReplaceDataSet(d.path);
  browser.filer().SelectDataRow(loader.data.dataPath);
  RedrawRequests |= kRedrawRender;
}

void CDlg::OnDropFiles(const std::vector<std::string>& paths, platform::Point) { DropFiles(paths); }

void CDlg::ChooseDataFile() {
  const std::string& path = loader.data.dataPath;
  const std::string folder = FolderExists(path) ? path : GetPathFolder(path);
  const std::optional<std::string> chosen = platform::ChooseOpenFile(
      this, "", folder, platform::FileFilter{"QIM DATA", "*.raw;*.kdz;*.zvol;*.dcm"});
  if (!chosen) return;
  ReplaceDataSet(*chosen);
  RedrawRequests |= kRedrawRender;
}

void CDlg::ToggleBrowserLamp() {
  SetLedState(1006, !LampOn(1006));
  browser.FollowLamp();
}

bool CDlg::OnHelpInfo() {
  const bool plugIn = platform::IsKeyDown(platform::kVkShift) || platform::IsKeyDown(platform::kVkControl);
  const std::string manual = JoinPath(ProgramFolder, ManualFileName(volmira::LanguageJa, plugIn));
  if (FileExists(manual) && !platform::OpenWithDesktop(manual))
    platform::MessageBox(this, "アプリケーションは起動できませんでした", ProgramName, platform::kMbOk);
  return true;
}

int CDlg::ControlId(platform::WParam control) const {
  auto* window = reinterpret_cast<platform::Window*>(control);
  return window ? static_cast<int>(window->Id()) : 0;
}

platform::LResult CDlg::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  OnControlEvent(ControlId(wParam), static_cast<int>(lParam));
  return 0;
}

void CDlg::OnControlEvent(int id, int event) {
  constexpr int kLeftUp = 514;
  switch (id) {
    case 1001:
      if (event != kLeftUp) break;
      SetLedState(1001, !LampOn(1001));
      SetInfoText("DataInfo", "");
      SetInfoText("Matrix", "");
      break;
    case 1002:
      if (event == kLeftUp && LampOn(1002))
        SnapWindow(Lamp(1002)->releaseOffset.x, Lamp(1002)->releaseOffset.y);
      break;
    case 1006:
      if (event == kLeftUp) ToggleBrowserLamp();
      if (event == 517) ChooseDataFile();
      // Ctrl+click or the middle button: the data's folder in the desktop's file manager.
      if ((event == kLeftUp && platform::IsKeyDown(platform::kVkControl)) || event == 520) {
        const std::string folder = FolderExists(loader.data.dataPath)
                                       ? loader.data.dataPath
                                       : GetPathFolder(loader.data.dataPath);
        if (FolderExists(folder)) platform::OpenWithDesktop(folder);
      }
      break;
    case 1040:
    case 1041:
    case 1042:
      if (event == kLeftUp) SelectViewDirection(id - 1040);
      break;
    case 1044:
      if (event == kLeftUp) CenterPivot();
      break;
    case 1073:
      if (event == kLeftUp && !platform::IsKeyDown(platform::kVkShift)) ToggleViewLink();
      if (event == 517) StartLinkedViewer();
      break;
    case 1048: MaskLampEvent(event); break;
    case 1071: TraceLampEvent(event); break;
    case 1004: case 1005: SettingsLampEvent(id, event); break;
    case 1043:
      if (event != kLeftUp && event != 517) break;
      if (loader.data.trimShowInverted) {  // any click first ends the inverted display
        loader.data.trimShowInverted = 0;
      } else if (event == kLeftUp && !platform::IsKeyDown(platform::kVkShift)) {
        loader.trim.Toggle();
        SetLedState(1043, loader.trim.lampOn);
      } else {
        loader.StepBackTrim();  // takes the last trim step back
      }
      RedrawRequests |= kRedrawRender;
      break;
    case 1046:
      if (event == 517) {
        // Inverted trim display; events closer than 400 ms only restart the 400 ms.
        const int64_t now = NowMs();
        const bool tooSoon = now - lastInvertToggleMs_ < 400;
        lastInvertToggleMs_ = now;
        if (tooSoon) break;
        loader.data.trimShowInverted = !loader.data.trimShowInverted;
        RedrawRequests |= kRedrawRender;
      } else if (event == kLeftUp && loader.data.trimShowInverted) {
        loader.data.trimShowInverted = 0;
        RedrawRequests |= kRedrawRender;
      } else if (event == kLeftUp) {
        interaction.mouse.OnLassoLamp();
      }
      break;
    case 1003:
      if (event != kLeftUp || !LampOn(1003)) break;
      OnClose();  // during a load this only stops the load
      break;
    case 1053:
    case 1051:
    case 1052: {
      if (Lamp(id)->disabled) break;
      if (id == 1052 && event == 517) {
        SwitchDifferenceMode();
        break;
      }
      if (event != kLeftUp) break;
      const int index = id == 1053 ? 0 : (id == 1051 ? 1 : 2);
      if (LampOn(id)) {
        int& reverse = index == 0 ? config.grayReverse : (index == 1 ? config.depthReverse : config.diffReverse);
        reverse = !reverse;
        Lamp(id)->SetColorScheme(reverse ? 6 : 4, 1);
      } else {
        const int modes[3] = {1, loader.data.surfaceWindow ? 3 : 2, 4 + (difMode == 1)};
        SetDisplayMode(modes[index]);
      }
      RedrawRequests |= kRedrawToneMap;
      break;
    }
    case 1060: TurnNumberEvent(); break;
    case 1061: RedrawRequests |= kRedrawToneMap; break;
    case 1062:
      view.zoom = zoom_.realValue > 0 ? zoom_.realValue : 1.0;
      // While a CPU render runs, its own end shows the image at the new zoom.
      if (gpuInUse || loader.data.renderState == 0) {
        if (!LampOn(1073) || !linkOptions || !linkOptions->Options().zoom) PublishViewLink();
        BlitMipToView();
        RedrawView();
      }
      break;
    case 1031:
      if (event == 520 && !interaction.OpenNumberPopup(1031)) break;
      loader.data.slabTopDepth = slab_.value[0];
      loader.data.slabBottomDepth = slab_.value[1];
      RedrawRequests |= kRedrawRender;  // the slices follow in the render block's refresh
      break;
    case 1055:
    case 1054:
      if (id == 1055 && event == 517) {
        SweepControl();
        break;
      }
      if (event != kLeftUp) break;
      if (tick.sliceSweep) {
        // The whole slab again, and the texts the slice's lines covered.
        tick.sliceSweep = 0;
        SetInfoText("-Slice", "");
        SetInfoText("Location", "");
        RedrawRequests |= kRedrawRender;
        break;
      }
      if (Lamp(1054)->disabled) break;
      SetDepthReference(-1);
      RedrawRequests |= kRedrawRender;
      break;
    case 1032: {
      if (event == 520 && !interaction.OpenNumberPopup(1032)) break;
      double low = colorWindow_.value[0], high = colorWindow_.value[1];
      if (low == high) {  // a window of no width cannot be dragged open again
        low -= 0.1;
        high += 0.1;
        colorWindow_.SetValues(low, high);
        colorWindow_.Refresh();
      }
      config.colorWindows[2 * config.colorMode] = low;
      config.colorWindows[2 * config.colorMode + 1] = high;
      RedrawRequests |= kRedrawToneMap;
      break;
    }
    case 1070: interaction.PointLampEvent(event); break;
    case 1072: interaction.AnnotationLampEvent(event); break;
    default:
      // The other lamps open panels that are not part of this window yet.
      break;
  }
}

// ---- View ----

void CDlg::SelectViewDirection(int d) {
  view.SelectViewDirection(d, baseRotation);
  ShowDirectionLamps(view.ComposeRotation(SpinInput{}));
  RedrawRequests |= kRedrawRender;
  SetInfoText("Matrix", "");
}

void CDlg::ShowDirectionLamps(const DirectionLamps& schemes) {
  for (int i = 0; i < 3; ++i) {
    CLed* l = Lamp(1040 + i);
    l->state = schemes[i] != 0;
    if (schemes[i]) l->SetColorScheme(schemes[i], 0);
    l->DrawUnlessShown();  // every render sets them, mostly as they stand
  }
}

void CDlg::CenterPivot() {
  const VolumeDataSet& d = loader.data;
  view.CenterPivot(VolumeSize{static_cast<int>(d.width), static_cast<int>(d.height),
                              static_cast<int>(d.depth)});
  PivotMoved();
  RedrawRequests |= kRedrawRender;
}

void CDlg::PivotMoved() {
  for (int i = 0; i < 3; ++i) loader.pivot[i] = view.pivot[i];
  SyncCenterLed();
  SetInfoText("Location", "");
}

void CDlg::SyncCenterLed() {
  const VolumeDataSet& d = loader.data;
  const bool centred = view.pivot[0] == static_cast<int>(d.width / 2) &&
                       view.pivot[1] == static_cast<int>(d.height / 2) &&
                       view.pivot[2] == static_cast<int>(d.depth / 2);
  if (LampOn(1044) != centred) SetLedState(1044, centred);
}

void CDlg::RotateStep(int reverse) {
  view.RotateStep(reverse != 0, platform::IsKeyDown(platform::kVkShift), [this] {
    ShowDirectionLamps(view.ComposeRotation(SpinInput{}));
    RedrawRequests |= kRedrawRender;
    if (GpuPath())
      RedrawRequests |= kRedrawToneMap;
    else
      pendingFinalRender = true;
  });
  SetInfoText("Matrix", "");
}

void CDlg::SnapWindow(int dx, int dy) {
  const platform::Rect window = GetWindowRect();
  const platform::Rect client = ClientToScreen(GetClientRect());
  const int border = std::max(0, client.left - window.left);
  platform::Rect work = GetVirtualScreenRect();
  for (const platform::Rect& m : platform::MonitorRects())
    if (m.Contains({window.left + window.Width() / 2, window.top + window.Height() / 2})) work = m;
  if (!fullView) savedWindowRect_ = window;
  platform::Rect snapped;
  if (SnapRect(dx, dy, work, border, snapped)) {
    MoveWindow(snapped);
    fullView = 1;
  } else if (!fullView) {
    ShowWindow(platform::kSwMinimize);
  } else {
    MoveWindow(savedWindowRect_);
    fullView = 0;
  }
}

void CDlg::TurnNumberEvent() {
  if (!tick.continuousRotation) {
    view.spinStartBeta = view.beta;
    view.spinStartGamma = view.gamma;
  }
  if (!tick.continuousRotation || lastTurnIndex_ == -1) {
    tick.continuousRotation = 1;
    driver.ClearFrameTimes();
    driver.RequestRender(true);
  } else if (turn_.index == lastTurnIndex_ && !platform::IsKeyDown(platform::kVkLButton)) {
    // The same value clicked again: the rotation stops where the shown frame stands.
    tick.continuousRotation = 0;
    loader.data.renderState = 3;
    view.StopSpinAtShownFrame();
  }
  turn_.colorIndex = tick.continuousRotation ? 5 : 0;
  turn_.Draw();
  lastTurnIndex_ = turn_.index;
  view.SaveRotationSnapshot(false, LampOn(1070));
}

DepthRange CDlg::Range() const {
  return DepthRange{static_cast<int>(loader.data.depth), loader.data.depthTop, loader.data.depthBottom};
}

void CDlg::SetDepthReference(int reference) {
  VolumeDataSet& d = loader.data;
  depthReference.slabTop = d.slabTopDepth;
  depthReference.slabBottom = d.slabBottomDepth;
  const DepthReference::Result r =
      depthReference.Set(reference, Range(), d.voxelSize, config.colorMode, loader.render);
  d.surfaceWindow = depthReference.mode;
  d.slabTopDepth = depthReference.slabTop;
  d.slabBottomDepth = depthReference.slabBottom;
  config.slabMode = depthReference.mode;
  SetLedState(1055, depthReference.mode == 0);
  SetLedState(1054, depthReference.mode == 1);
  if (r.sliderRangeSet) slab_.SetRange(r.sliderLow, r.sliderHigh);
  slab_.SetValues(d.slabTopDepth, d.slabBottomDepth);
  slab_.Refresh();
  if (r.displayMode != config.colorMode) SetColorMode(r.displayMode);
  if (settingsPanels && settingsPanels->options.IsCreated()) settingsPanels->emphasis.FollowDepthReference();
  // The deep boost's slices are counted from the reference: its table follows every switch
  // (an open builds its own once the data set is in).
  if (DataOpen() && !Loading()) BuildDepthGain();
}

void CDlg::SweepControl() {
  if (!tick.sliceSweep) {
    tick.sliceSweep = 1;
    tick.sweepDirection = sweepRemembered_;
  } else if (tick.sweepDirection == 0) {
    sweepRemembered_ = -sweepRemembered_;
    tick.sweepDirection = sweepRemembered_;
  } else {
    sweepRemembered_ = tick.sweepDirection;
    tick.sweepDirection = 0;
  }
}

void CDlg::StartLinkedViewer() {
  if (LampOn(1073)) return;
  if (loader.data.voxelCount > 0) loader.SaveViewSettings();
  SaveMainWindowPlacement();
  SaveProfileInt("config", "AbnormalEnd", 0);
  SaveProfileText("config", "DataPath", DataPathForSettings(loader.data.dataPath, ProgramFolder));
  const platform::Rect screen = GetVirtualScreenRect();
  const bool right = linkSide == 2 || platform::GetCursorPos().x < (screen.left + screen.right) / 2;
  platform::StartDetachedProcess({JoinPath(ProgramFolder, ProgramName), right ? "link_pos_r" : "link_pos_l"},
                                 ProgramFolder);
}

// ---- LoadHost ----

void CDlg::ShowMessage(const std::string& japanese, const std::string& english) {
  platform::MessageBox(this, volmira::LanguageJa ? japanese : english, ProgramName, platform::kMbOk);
}

bool CDlg::AskYesNo(const std::string& japanese, const std::string& english) {
  return platform::MessageBox(this, volmira::LanguageJa ? japanese : english, ProgramName,
                              platform::kMbYesNo) == platform::kIdYes;
}

// The one throttle of the process: every long loop, through whichever reporter, shares it.
void CDlg::Pump() { PumpMessages(); }

void CDlg::TakeInputOfLoad() {
  // Mouse, keys and the window system's close, one message after the other without the
  // throttle; bounded, in case a handler keeps queueing more.
  for (int i = 0; i < 1000 && platform::PumpOneMessage(0, kPumpLastMessage); ++i) {
  }
}

InfoSources CDlg::InfoSourcesNow() const {
  const VolumeDataSet& d = loader.data;
  InfoSources s;
  s.languageJa = volmira::LanguageJa;
  s.infoLampOn = const_cast<CDlg*>(this)->LampOn(1001);
  s.dataPath = d.dataPath;
  s.width = d.width;
  s.height = d.height;
  s.depth = d.depth;
  for (int i = 0; i < 3; ++i) s.studyTexts[i] = d.description[i];
  s.studyTexts[3] = d.userDescription;
  s.scanTime = d.scanTime;
  s.waveLength = d.waveLength;
  s.waveEnergy = d.waveEnergy;
  s.waterTemp = d.waterTemp;
  s.sonicSpeed = d.sonicSpeed;
  s.depthTop = d.depthTop;
  s.depthBottom = d.depthBottom;
  s.voxelSize = d.voxelSize;
  std::copy(view.current.begin(), view.current.end(), s.rotation);
  s.rotMatLampOn = DeveloperSwitchesNow().rotationMatrix;
  s.colorMode = config.colorMode;
  for (int i = 0; i < 3; ++i) s.pivot[i] = loader.pivot[i];
  s.sliceStepping = tick.sliceSweep != 0;
  s.sliceNumber = tick.sweepSlice;
  interaction.FillCursorFields(s);
  return s;
}

void CDlg::DrawInfoLines(const std::vector<InfoLine>& lines) {
  CLayer& layer = layers[0];
  for (const InfoLine& l : lines) {
    if (l.next)
      layer.DrawNextLine(l.step, l.text, l.colour, l.format);
    else
      layer.DrawTextLine(l.x, l.y, l.width, l.text, l.colour, l.format);
  }
}

void CDlg::SetInfoText(const std::string& key, const std::string& text) {
  const std::string name = key[0] == '-' ? key.substr(1) : key;
  auto blank = [this](const std::string& k) {
    const std::vector<std::string>& t = infoTexts[k];
    return std::all_of(t.begin(), t.end(), [](const std::string& line) { return line.empty(); });
  };
  // The note's boxes lie over the Location's cursor and value lines: the clearing after every
  // render wipes nothing that is not there, and a note taken away gives the lines back.
  if (key == "-Reading" && blank("Reading")) return;
  InfoBlock b = BuildInfoBlock(key, text, InfoSourcesNow());
  if (!b.known) return;
  std::vector<std::string>& shown = infoTexts[name];
  shown.clear();
  for (const InfoLine& l : b.lines) shown.push_back(l.text);
  CLayer& layer = layers[0];
  const int e = layer.cursor().lineHeight();
  if (key == "DataInfo" && e > 0) KeepBesideLocation(b, layer.width * 20 / e);
  DrawInfoLines(b.lines);
  lastInfoLines_[name] = b.lines;
  if (name == "Reading" && blank("Reading")) DrawInfoLines(lastInfoLines_["Location"]);
  if (b.thenQimInfo) SetInfoText(key[0] == '-' ? "-QimInfo" : "QimInfo", "");
  // The location follows the pointer: the main window comes to the front when another of ours
  // is, or when the pointer is over it; another program that has the focus keeps it, as the
  // window system keeps it from a program the user is not working in.
  if (key == "Location") {
    platform::Window* front = GetForegroundWindow();
    if (front != this && (front != nullptr || WindowUnderPointer() == this)) SetForegroundWindow();
  }
}

void CDlg::ShowDebugLine(const std::string& text) {
  if (FileExists(JoinPath(volmira::DataFolder, "App.sln"))) SetInfoText("Debug", text);
}

void CDlg::LampChanged(LoadLamp lamp) {
  if (ForwardMaskLamp(lamp)) return;
  if (settingsPanels) settingsPanels->options.LampChanged(lamp, loader.lamps[lamp]);
  browser.LampChanged(lamp);
  // The loader's lamps of the main window (and through SetLedState their ribbon twins).
  struct Pair {
    LoadLamp lamp;
    int id;
  };
  static constexpr Pair kMain[] = {
      {LoadLamp::kDiff, 1052},    {LoadLamp::kGray, 1053},          {LoadLamp::kViewLink, 1073},
      {LoadLamp::kCenter, 1044},  {LoadLamp::kTrim, 1043},          {LoadLamp::kLasso, 1046},
      {LoadLamp::kNode, 1070},    {LoadLamp::kTrace, 1071},         {LoadLamp::kAbsoluteDepth, 1055},
      {LoadLamp::kBelowSurface, 1054},
  };
  for (const Pair& p : kMain) {
    if (p.lamp != lamp) continue;
    CLed* l = Lamp(p.id);
    if (!l) return;
    const LampState& s = loader.lamps[lamp];
    l->disabled = s.enabled ? 0 : 1;
    if (!s.caption.empty()) l->caption = s.caption;
    SetLedState(p.id, s.on);
    return;
  }
}

void CDlg::SetProgress(int percent) {
  progress_.SetDouble(percent);
  progress_.Draw();
}

void CDlg::SetProgressColor(uint32_t rgb) {
  progress_.barColor = rgb;
  progress_.Draw();
}

void CDlg::PaintViewBlack() {
  if (platform::Window* view = View()) {
    platform::DeviceContext dc(view);
    dc.FillRect(view->GetClientRect(), 0);
  }
}

void CDlg::ClearOverlays() { RedrawOverlayLayers(0); }

void CDlg::RedrawOverlayLayers(int mode) {
  if (mode == 0) layers[1].FillBlack();
  if (mode == 0 || mode == 2) {
    std::fill(layers[2].pixels.begin(), layers[2].pixels.end(), 0u);
    layers[2].FillBlack();
  }
}

void CDlg::RedrawView() {
  if (platform::Window* view = View()) view->Invalidate(false);
  interaction.AfterViewRedraw();
}

void CDlg::PresentViewNow() {
  if (platform::Window* view = View()) view->PresentNow();
}

void CDlg::ShowImage() {
  if (loader.data.voxelCount > 0 && loader.data.displayBits[0]) BlitMipToView();
}

// ---- Rendering ----

int64_t CDlg::NowMs() { return static_cast<int64_t>(platform::MonotonicMilliseconds()); }

void CDlg::SetBusyBit(int bit, bool on) {
  if (on)
    BusyBits |= 1u << bit;
  else
    BusyBits &= ~(1u << bit);
}

void CDlg::PrepareRender() {
  SpinInput spin;
  spin.continuousRotation = tick.continuousRotation != 0;
  spin.captureFrames = tick.rotationCaptureFrames;
  spin.captureStepDegrees = captureSeries.step();
  spin.spinSpeed = turn_.realValue;
  spin.spinAxis = prefs.spinAxis;
  spin.swingDegrees = prefs.swingDegrees;
  spin.accelerationChoice = prefs.swingAcceleration;
  ShowDirectionLamps(view.ComposeRotation(spin));
  SetInfoText("Matrix", "");
  const VolumeDataSet& d = loader.data;
  const DeveloperSwitches developer = DeveloperSwitchesNow();
  RenderRefresh in;
  in.smoothMode = optionsLink_.smooth;  // the option as it stands, at every render
  in.view = &view;
  in.sliceSweep = tick.sliceSweep != 0;
  in.sweepSlice = tick.sweepSlice;
  in.slabTopDepth = d.slabTopDepth;
  in.slabBottomDepth = d.slabBottomDepth;
  in.surfaceReference = d.surfaceWindow != 0;
  in.range = Range();
  in.trimState = d.trimState;
  in.trimShowLevel = loader.trim.level;
  in.trimPassPending = loader.trim.passPending ? 1 : 0;
  in.trimShowInverted = d.trimShowInverted != 0;
  in.forcedAxis = developer.forcedAxis;
  const int axis = RefreshRenderBlock(loader.render, in);
  if (settingsPanels) settingsPanels->preferences.ShowViewAxis(axis);
  // On the processor the record is written while the projection runs; the GPU's render waits
  // on nothing of ours, so there it is written at once.
  PublishViewLink(!gpuInUse);
}

void CDlg::ProjectOnCpu() {
  MipJob job;
  job.render = &loader.render;
  job.volume = MipVolumeOf(loader.data);
  job.renderState = &loader.data.renderState;
  job.buttonHeld = [] {
    return platform::IsKeyDown(platform::kVkLButton) || platform::IsKeyDown(platform::kVkRButton);
  };
  job.workspace = &workspace_;
  job.workerCount = WorkerCount;
  const bool halfScale = loader.data.renderState == 2;
  RenderMipOnWorkers(job);
  ViewLink::FinishPublishing();
  // An abandoned refinement leaves the image that was on screen.
  if (loader.data.renderState != 5) halfScaleImage_ = halfScale;
}

void CDlg::RenderOnGpu() {
  ViewLink::FinishPublishing();
  // A fetched frame is shown by whoever asked for it (the timer), or by the next render's
  // display thread while the rotation runs.
  const GpuRenderOutcome out = gpu.path().Render(loader.render, tick.continuousRotation != 0);
  if (out.status == VOLMIRA_GPU_OK) {
    driver.SetGpuLabels(out.gpuText, out.gpuLabelDim, out.cpuText, out.cpuLabelDim);
    return;
  }
  // The GPU side has already switched to the CPU: this frame too is rendered there.
  ProjectOnCpu();
  if (loader.data.renderState == 5) return;
  SetBusyBit(2, true);
  ToneMapAndShow();
  SetBusyBit(2, false);
  SetInfoText("DataInfo", "");
}

void CDlg::ToneMapAndShow() {
  VolumeDataSet& d = loader.data;
  platform::Window* v = View();
  if (!v || Loading() || d.voxelCount == 0 || !d.mipImage || !d.displayBits[0]) {
    ToneMapMip();
    BlitMipToView();
  } else {
    // One pass of the workers: each draws its band into the view as soon as it has mapped it,
    // while its rows are in its cache, in place of the blit of the whole image after them.
    ToneJob job = ToneJobNow();
    platform::DeviceContext dc(v);
    const platform::PixelStretch stretch = PrepareBlit(dc);
    volmira::ToneMapMip(job, colors, [&](int first, int end) { stretch.DrawSourceRows(first, end); });
    ShowDriverNote();
  }
  RedrawView();
}

void CDlg::ToneMapMip() {
  VolumeDataSet& d = loader.data;
  if (Loading() || d.voxelCount == 0 || !d.mipImage || !d.displayBits[0]) return;
  ToneJob job = ToneJobNow();
  volmira::ToneMapMip(job, colors);
}

ToneJob CDlg::ToneJobNow() {
  VolumeDataSet& d = loader.data;
  const int m = config.colorMode;
  colors.mode = m;
  colors.greyInvert = config.grayReverse != 0;
  colors.depthReversed = config.depthReverse != 0;
  colors.diffReversed = config.diffReverse != 0;
  colors.sliderFirst = config.colorWindows[2 * m];
  colors.sliderSecond = config.colorWindows[2 * m + 1];
  colors.voxelSize = d.voxelSize;
  colors.depthTop = d.depthTop;
  colors.surfaceReference = d.surfaceWindow != 0;
  ToneJob job = ToneJobOf(d, 0);
  job.settings = CurrentToneSettings();
  job.settings.intensityThreshold = maskHost.lowCutDisplayLevel;
  const LevelWindow lw = ComputeLevelWindow(job.settings);  // shown as the options' wL= and ww=
  options().ShowWindowFields(static_cast<int>(lw.level), static_cast<int>(lw.window));
  job.workerCount = WorkerCount;
  return job;
}

bool CDlg::ShowsHalfScaleImage() const { return !gpuInUse && halfScaleImage_; }

void CDlg::BlitMipToView() {
  VolumeDataSet& d = loader.data;
  platform::Window* v = View();
  if (!v || Loading() || d.voxelCount == 0 || !d.displayBits[0]) return;
  platform::DeviceContext dc(v);
  PrepareBlit(dc).DrawSourceRows(0, static_cast<int>(d.mipSize));
  ShowDriverNote();
}

platform::PixelStretch CDlg::PrepareBlit(platform::DeviceContext& dc) {
  VolumeDataSet& d = loader.data;
  const platform::Rect client = View()->GetClientRect();
  const int n = static_cast<int>(d.mipSize);
  const BlitPlan plan = PlanBlit(client.Width(), client.Height(), n, view.zoom,
                                 ShowsHalfScaleImage(), &lastBlitF_, &lastBlitE_);
  if (plan.clearBars)
    for (const auto& bar : plan.bar) dc.FillRect(platform::Rect{bar[0], bar[1], bar[2], bar[3]}, 0);
  return platform::PixelStretch(dc, client, d.displayBits[0].get(), n, n,
                                platform::Rect{plan.sourceX, plan.sourceY, plan.sourceX + plan.sourceWidth,
                                               plan.sourceY + plan.sourceHeight},
                                true);
}

bool CDlg::CaptureView(const std::string& path, bool includeAll) {
  platform::Window* v = View();
  if (!v) return false;
  DlgCaptureSources sources(*v, layers, interaction.CaptureWindows());
  ViewCaptureInput in;
  interaction.SetCaptureOptions(in);
  // The options' capture switches come with the options panel; until then only the flag adds
  // the information layer.
  in.filteredImage = loader.data.filteredImage.get();
  in.mipSize = static_cast<int>(loader.data.mipSize);
  in.zoom = view.zoom;
  const platform::Rect client = v->GetClientRect();
  in.viewWidth = client.Width();
  in.viewHeight = client.Height();
  return volmira::CaptureView(path, includeAll, sources, in);
}

void CDlg::ShowDriverNote() {
  VolumeDataSet& d = loader.data;
  const size_t count = static_cast<size_t>(d.mipSize) * d.mipSize;
  // No per-data number list yet: it does not hold the check back.
  if (!gpu.driverNote().Due(!GpuPath(), CurrentToneSettings().segmentView, 1, d.displayBits[0].get(), count)) return;
  platform::Window* v = View();
  const platform::Rect client = v->GetClientRect();
  platform::DeviceContext dc(v);
  dc.SetBkMode(platform::kTransparent);
  platform::Font font;  // the main font, UiFonts' font 0
  CreateScaledFont(font, 20, 0, "Yu Gothic UI Semibold", false);
  dc.SelectFont(font);
  for (const DriverNoteLine& line :
       DriverNoteLines(volmira::LanguageJa != 0, client.Height(), ScaleByDpiStep(1, DpiStep))) {
    dc.SetTextColor(line.color);
    dc.DrawText(line.text, platform::Rect{0, 0, client.Width(), line.bottom},
                platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
  }
}

// ---- GPU host ----

bool DlgGpuHost::LanguageJa() const { return volmira::LanguageJa != 0; }
bool DlgGpuHost::GpuInUse() const { return dlg_.gpuInUse; }
void DlgGpuHost::SetInfoText(const std::string& key, const std::string& text) {
  dlg_.SetInfoText(key, text);
}
void DlgGpuHost::ShowMessage(const std::string& text) {
  platform::MessageBox(&dlg_, text, ProgramName, platform::kMbOk);
}
void DlgGpuHost::SwitchToCpu() {
  // The preferences panel's GPU and CPU lamps come with the panel; the choice is its setting.
  dlg_.gpuInUse = false;
  SaveProfileInt("Prf", "UseGpu", 0);
  if (dlg_.settingsPanels) dlg_.settingsPanels->preferences.ShowCpuChosen();
  dlg_.driver.ClearFrameTimes();
}
void DlgGpuHost::DisplayPreviousFrame() {
  // Buffers only: the tone mapping of the previous frame; its blit waits for the UI thread.
  // The render's busy bit, set by the UI thread around the whole render, already holds the
  // timer back, so this thread writes no bit of its own.
  dlg_.ToneMapMip();
}
void DlgGpuHost::PresentDisplayedFrame() {
  dlg_.BlitMipToView();
  dlg_.interaction.TakeDisplayedFrameView();
  dlg_.RedrawView();
}
void DlgGpuHost::ShowDebugLine(const std::string& text) { dlg_.ShowDebugLine(text); }

}  // namespace volmira
