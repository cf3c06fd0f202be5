#include "plugin_shell/plugin_dialog.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "controls/c_led_colors.h"
#include "controls/dpi_scaling.h"
#include "controls/message_helpers.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_files.h"
#include "controls/text_format.h"
#include "controls/theme.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "controls/window_placement.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/key_state.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/replace_file.h"
#include "platform/window_icon.h"
#include "platform/profile.h"
#include "platform/terminate_request.h"
#include "plugin_shell/boxes_after_load.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {
namespace {

constexpr const char* kShellFace = "Yu Gothic UI Semibold";
constexpr int kLampSize = 22;

bool HasControl(const platform::DialogTemplate& t, uint32_t id) {
  for (const platform::DialogControl& c : t.controls)
    if (c.id == id) return true;
  return false;
}

platform::DialogTemplate WithTitleRow(platform::DialogTemplate t) {
  t.style = platform::kWsPopup | platform::kWsMinimizeBox | platform::kWsVisible;
  t.exStyle |= platform::kWsExAcceptFiles;
  const int width = t.clientSize.cx;
  auto add = [&](uint32_t id, const platform::Rect& r) {
    if (HasControl(t, id)) return;
    platform::DialogControl c;
    c.id = id;
    c.rect = r;
    t.controls.push_back(c);
  };
  add(kCloseLampId, {width - kLampSize - 4, 3, width - 4, 3 + kLampSize});
  add(kMinimiseLampId, {width - 2 * kLampSize - 12, 3, width - kLampSize - 12, 3 + kLampSize});
  add(kTitleLabelId, {4, 3, width - 2 * kLampSize - 20, 3 + kLampSize});
  return t;
}

platform::Rect AtScale(const platform::Rect& r, int step) {
  return platform::Rect{ScaleByDpiStep(r.left, step), ScaleByDpiStep(r.top, step), ScaleByDpiStep(r.right, step),
                        ScaleByDpiStep(r.bottom, step)};
}

// The templates are laid out for 96 dpi. Where the program scales itself, its fonts grow by the
// screen's step (CreateScaledFont), so every place and the client size grow with them; the step
// is taken here, before the template is laid out. Where Qt scales, the step is 0.
platform::DialogTemplate AtScreenScale(platform::DialogTemplate t) {
  DpiStep = DpiStepFromDpi(platform::ScreenDpiX(nullptr));
  if (DpiStep == 0) return t;
  t.clientSize = {ScaleByDpiStep(t.clientSize.cx, DpiStep), ScaleByDpiStep(t.clientSize.cy, DpiStep)};
  for (platform::DialogControl& c : t.controls) c.rect = AtScale(c.rect, DpiStep);
  return t;
}

// A default place "x y width height" keeps its corner and grows its size with the template;
// a stored place is the user's and stays as it was saved.
std::string AtScreenScale(const std::string& placement) {
  int x = 0, y = 0, w = 0, h = 0;
  if (DpiStep == 0 || std::sscanf(placement.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4) return placement;
  return FormatText("%d %d %d %d", x, y, ScaleByDpiStep(w, DpiStep), ScaleByDpiStep(h, DpiStep));
}

// The icon: a lamp in the colours of the plug-in's button in the viewer.
std::vector<uint32_t> IconPixels(int size, int scheme) {
  const LampColors colors = LampScheme(scheme);
  auto rgb = [](ColorRef c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); };
  std::vector<uint32_t> pixels(size_t(size) * size, 0);
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r, d = dx * dx + dy * dy;
      if (d <= r * r) pixels[size_t(y) * size + x] = rgb(d <= (r - 2) * (r - 2) ? colors.on : colors.frame);
    }
  }
  return pixels;
}

}  // namespace

PluginDialog::PluginDialog(platform::DialogTemplate dialogTemplate, PluginFrame frame)
    : platform::Dialog(AtScreenScale(WithTitleRow(std::move(dialogTemplate)))),
      link(viewerId, dataPath),
      frame_(std::move(frame)) {
  for (platform::Rect& f : frame_.groupFrames) f = AtScale(f, DpiStep);
  // A new settings file carries the captions of the viewer's button; a user's edits of them
  // survive, because they are never written again.
  if (!FileExists(platform::ApplicationProfile())) {
    SaveProfileText("PlugIn", "CaptionJ", frame_.captionJ);
    SaveProfileText("PlugIn", "CaptionE", frame_.captionE);
    SaveProfileInt("PlugIn", "CaptionC", frame_.captionC);
  }
  link.ParseCommandLine(CommandLine);
}

void PluginDialog::DoDataExchange() {
  BindControl(kCloseLampId, closeLamp);
  BindControl(kMinimiseLampId, minimiseLamp);
  BindControl(kTitleLabelId, titleLabel);
  BindProgramControls();
}

bool PluginDialog::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  SetWindowText("<" + ProgramName + ">");
  const std::vector<uint32_t> big = IconPixels(32, frame_.captionC), small = IconPixels(16, frame_.captionC);
  platform::SetWindowIcon(*this, {{32, 32, big.data()}, {16, 16, small.data()}});
  DragAcceptFiles(true);
  DpiStep = DpiStepFromDpi(platform::ScreenDpiX(this));
  SetMainWindow(this);
  RestoreWindowPlacement(this, "Dlg", AtScreenScale(frame_.placementDefault));
  SetBackgroundColor(LabelPaletteColor(WindowBackgroundColor));
  CreateScaledFont(titleFont, frame_.titleFontHeight, 0, kShellFace, false);
  CreateScaledFont(bodyFont, 14, 0, kShellFace, false);
  CreateScaledFont(thirdFont, frame_.thirdFontHeight, frame_.thirdFontWidthPercent, kShellFace, false);
  titleLabel.Setup(-1, FormatText("%s  %.2f", ProgramName.c_str(), frame_.version));
  FitTitleLabel();
  closeLamp.Create("", "", 1, "\u00d7", 2 | (frame_.syncCloseLamp ? kLedSync : 0u), kLampSize, -2);
  minimiseLamp.Create("", "", 1, "-", 3, kLampSize, -2);
  LoadLanguageSetting();
  InitProgram();
  SetCaptions();
  SetTimer(kPluginTimerId, frame_.timerMs);
  PostMessage(platform::kWmTimer, kPluginTimerId, 0);
  return true;
}

void PluginDialog::FitTitleLabel() {
  // The head label is as wide as its text: the program's own heading may start beside it.
  if (!titleLabel.IsCreated() || titleLabel.font.IsNull()) return;
  const platform::Rect place = ScreenToClient(titleLabel.GetWindowRect());
  const int width = std::min(place.Width(), titleLabel.font.MeasureText(titleLabel.caption).cx + 8);
  titleLabel.MoveWindow(place.left, place.top, width, place.Height());
}

void PluginDialog::LoadLanguageSetting() {
  LanguageJa = LoadProfileInt("config", "Language", 1);
  const std::string viewerSettings = ViewerSettingsFile(ConfigFolder);
  if (!FileExists(viewerSettings)) return;
  std::optional<LineArray> lines;
  ReadTextLines(viewerSettings, lines, "");
  if (!lines) return;
  for (const std::string& line : *lines) {
    if (line == "LanguageJa=0") LanguageJa = 0;
    if (line == "LanguageJa=1") LanguageJa = 1;
  }
}

void PluginDialog::OnClose() {
  if (!closing_) {
    closing_ = true;
    if (BusyFlag) StopFlag = 1;  // a run under way ends at its next step
    if (frame_.savesDataPath) SaveProfileText("config", "DataPath", dataPath);
    if (frame_.savesLanguage) SaveProfileInt("config", "Language", LanguageJa);
    SaveProgramSettings();
    SaveWindowPlacement(this, "Dlg");
  }
  EndDialog(platform::kIdCancel);
}

void PluginDialog::RunLoad() {
  BoxesAfterLoad boxes;
  {
    BusyScope busy;
    // Outputs a killed run of any plug-in left half written beside the data go first.
    if (!dataPath.empty()) platform::SweepStaleTemporaries(GetPathFolder(dataPath));
    LoadData();
  }
  // What the load had to say, with the timer taking the viewer's next hand-over meanwhile.
  boxes.Show();
}

void PluginDialog::OnTimer(uint32_t id) {
  if (id != kPluginTimerId) return;
  // The desktop's request to end (SIGTERM) closes as × does and ends the program whatever it
  // shows.
  if (platform::EndOnTerminateRequest([this] { OnClose(); return true; })) return;
  if (BusyFlag || closing_) return;
  ++TimerTicks;
  if (TimerTicks == 1) {
    const bool load = !dataPath.empty();
    if (load) RunLoad();
    if (frame_.firstTickFront == FirstTickFront::Always ||
        (frame_.firstTickFront == FirstTickFront::WithLoad && load))
      BringDialogToFront(*this);
  }
  OnProgramTick();
  if (leftLink_ || !frame_.polls || closing_) return;
  std::string refused;
  switch (link.PollViewerCommand(frame_.cutting, &refused)) {
    case ViewerCommand::None:
      break;
    case ViewerCommand::NewData:
      BringDialogToFront(*this);
      RunLoad();
      break;
    case ViewerCommand::Close:
      OnClose();
      break;
    case ViewerCommand::BadPath:
      // Said with the timer running, so that the viewer's next hand-over is taken meanwhile.
      BringDialogToFront(*this);
      ShowMessage(MissingDataText() + "\n" + refused);
      break;
  }
}

std::string MissingDataText() {
  return LanguageJa ? "指定されたファイルがありません" : "The data file does not exist.";
}

void PluginDialog::OnPaint() {
  platform::DeviceContext dc(this);
  const ColorRef frameColor = IsLightTheme() ? platform::Rgb(0xB0, 0xB0, 0xB0) : platform::Rgb(0x54, 0x54, 0x54);
  dc.FrameRect(GetClientRect(), frameColor);
  for (const platform::Rect& f : frame_.groupFrames) dc.FrameRect(f, frameColor);
}

void PluginDialog::OnLButtonDown(unsigned, platform::Point point) {
  PanelBeginDrag(*this, drag_, point);
  pressPoint_ = point;
}

void PluginDialog::OnMouseMove(unsigned, platform::Point) { PanelDragMove(*this, drag_); }

void PluginDialog::OnLButtonUp(unsigned, platform::Point) {
  platform::Window::ReleaseCapture();
  if (pressPoint_.x == -1 && pressPoint_.y == -1) return;  // pressed elsewhere
  PanelEndDrag(drag_);
  pressPoint_ = {-1, -1};
  if (!frame_.shiftCtrlCommands) return;
  if (platform::IsKeyDown(platform::kVkShift)) SendViewerCommand("load data," + dataPath);
  if (platform::IsKeyDown(platform::kVkControl)) SendViewerCommand("update filer");
}

void PluginDialog::OnDropFiles(const std::vector<std::string>& paths, platform::Point) {
  if (BusyFlag) return;
  OnProgramDropFiles(paths);
}

bool PluginDialog::OnHelpInfo() {
  for (const std::string& name : {ProgramName + ".htm", std::string("1.htm")}) {
    const std::string help = JoinPath(ProgramFolder, name);
    if (FileExists(help)) return platform::OpenWithDesktop(help), true;
  }
  return true;
}

platform::LResult PluginDialog::OnWidgetNotify(platform::WParam wParam, platform::LParam code) {
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  if (control == &closeLamp) {
    if (code == kNotifyRelease && closeLamp.state) {
      const bool forget = frame_.altCloseDeletesSettings && platform::IsKeyDown(platform::kVkMenu);
      OnClose();
      // Deleted after the close wrote it: the next start takes the defaults and writes the
      // viewer's captions again.
      if (forget) platform::DeleteFile(platform::ApplicationProfile());
    } else if (code == kNotifyRightRelease) {
      if (frame_.closeLampRight == CloseLampRight::LeaveLink) {
        LeaveLink();
      } else if (frame_.closeLampRight == CloseLampRight::ToggleLanguage) {
        LanguageJa = LanguageJa ? 0 : 1;
        SetCaptions();
      }
    }
    return 0;
  }
  if (control == &minimiseLamp) {
    if (code == kNotifyRelease) ShowWindow(platform::kSwMinimize);
    return 0;
  }
  // One guard for the whole program: during a run only what the run itself offers acts.
  if (BusyFlag && !PassesWhileBusy(control)) return 0;
  OnProgramNotify(control, code);
  return 0;
}

bool PluginDialog::PreTranslateMessage(platform::Message& message) {
  if (PanelPreTranslateMessage(message)) return true;
  return platform::Dialog::PreTranslateMessage(message);
}

void PluginDialog::LeaveLink() {
  SetWindowText("");  // the viewer no longer finds this window
  leftLink_ = true;
  OnLeaveLink();
}

void PluginDialog::OnLeaveLink() {
  CSta& label = LinkTitle();
  label.SetColor(1, 0x8C8C8C);
  label.Draw();
}

}  // namespace volmira::plugin
