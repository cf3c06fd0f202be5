/*
 * Asks for confirmation before a conversion, showing a line of explanation, the output name and,
 * for a kdz output, the low-cut slider. The caller sets japanese, english and name before the
 * modal run, since OnInitDialog copies them into the labels and decides from the name whether the
 * slider appears. The lamps report through OnWidgetNotify, which ends the dialog with the matching
 * result. The slider's level passes through the profile: it is loaded at the start and stored
 * again on OK or when the window is closed.
 */
#include "viewer/browser/c_filer_kdz.h"

#include "controls/dpi_scaling.h"
#include "controls/label_fit.h"
#include "controls/message_helpers.h"
#include "controls/theme.h"
#include "platform/device_context.h"
#include "platform/key_state.h"
#include "platform/pointer_placement.h"

namespace volmira {

namespace {

// Set as the last step of OnInitDialog, so whoever reads it finds the controls already filled.
CFilerKdz* running = nullptr;

platform::DialogTemplate KdzTemplate() {
  platform::DialogTemplate t;
  t.title = "kdz";
  const int s = DpiStep;
  auto r = [s](int x, int y, int w, int h) {
    return platform::Rect{ScaleByDpiStep(x, s), ScaleByDpiStep(y, s), ScaleByDpiStep(x + w, s),
                          ScaleByDpiStep(y + h, s)};
  };
  // Wide enough for the longest first line ("This file will be uncompressed and output as the
  // following RAW file.") in the desktop's fonts; what is still wider narrows to fit.
  const platform::Rect box = r(0, 0, 480, 140);
  // This is the client size; the caption and frame come on top, so GetWindowRect gives a larger
  // window.
  t.clientSize = {box.Width(), box.Height()};
  t.style = platform::kWsPopup | platform::kWsCaption | platform::kWsSysMenu;
  t.controls = {{3200, platform::ControlKind::Static, r(10, 8, 460, 20), {}},
                {3201, platform::ControlKind::Static, r(10, 30, 460, 20), {}},
                {3205, platform::ControlKind::Static, r(90, 56, 300, 16), {}, 0},
                {3202, platform::ControlKind::Static, r(90, 74, 300, 22), {}, 0},
                {3203, platform::ControlKind::Static, r(110, 106, 100, 26), {}},
                {3204, platform::ControlKind::Static, r(270, 106, 100, 26), {}}};
  return t;
}

}  // namespace

CFilerKdz::CFilerKdz() : platform::Dialog(KdzTemplate()) {}

CFilerKdz* CFilerKdz::Running() { return running; }

void CFilerKdz::DoDataExchange() {
  BindControl(3200, firstLine);
  BindControl(3201, secondLine);
  BindControl(3205, sliderCaption);
  BindControl(3202, slider);
  BindControl(3203, okLamp);
  BindControl(3204, cancelLamp);
}

// Checks for creation first, so it can be asked before the dialog has a window.
bool CFilerKdz::SliderShown() const { return slider.IsCreated() && slider.IsWindowVisible(); }

bool CFilerKdz::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  const bool ja = LanguageJa != 0;
  NarrowLabelsToFit(*this);
  firstLine.Setup(0xFFFFFF, ja ? japanese : english);
  secondLine.Setup(RgbColor(255, 255, 0), name);
  sliderCaption.Setup(0xD0D0D0, ja ? "ローカットレベル (白:1000)" : "Low cut level (WH:1000)");
  slider.SetupStep("Config", "BarLowCutLv");
  okLamp.Create("", "", 1, ja ? "実行" : "OK", 4);
  cancelLamp.Create("", "", 1, ja ? "戻る" : "Cancel", 6);
  // Read before the pointer is moved to the OK lamp, as the window is centred on it.
  const platform::Point p = platform::GetCursorPos();
  const platform::Rect w = GetWindowRect();
  // A window of 480 by 140 with the pointer at (500, 400) goes to (260, 330).
  MoveWindow(p.x - w.Width() / 2, p.y - w.Height() / 2, w.Width(), w.Height());
  // On the OK lamp once the dialog is on the screen in its frame, which moves the lamp down.
  platform::PlacePointerOnMiddle(&okLamp);
  // The length test comes first because size() - 4 would wrap for a shorter name. The comparison
  // is case-sensitive, so only a lower-case ".kdz" brings up the slider, as raw output has no low
  // cut.
  const bool kdz = name.size() >= 4 && name.compare(name.size() - 4, 4, ".kdz") == 0;
  sliderCaption.ShowWindow(kdz ? platform::kSwShow : platform::kSwHide);
  slider.ShowWindow(kdz ? platform::kSwShow : platform::kSwHide);
  running = this;
  return true;
}

platform::LResult CFilerKdz::OnWidgetNotify(platform::WParam wParam, platform::LParam lParam) {
  auto* control = reinterpret_cast<platform::Window*>(wParam);
  // Only the release of the left button (514) counts; other notifications are ignored.
  if (lParam != 514) return 0;
  if (control == &okLamp && okLamp.state) {
    // The level is stored before the dialog ends, so the next opening starts from it. The Cancel
    // lamp leaves the stored level alone.
    slider.SaveProfile();
    running = nullptr;
    EndDialog(platform::kIdOk);
  } else if (control == &cancelLamp && cancelLamp.state) {
    running = nullptr;
    EndDialog(platform::kIdCancel);
  }
  return 0;
}

void CFilerKdz::OnPaint() {
  // The viewer's dark background, on which its labels and lamps are drawn.
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect(), WindowBackgroundColor);
}

void CFilerKdz::OnClose() {
  // Closing by the window frame cancels the conversion but still keeps the slider's level.
  slider.SaveProfile();
  running = nullptr;
  EndDialog(platform::kIdCancel);
}

}  // namespace volmira
