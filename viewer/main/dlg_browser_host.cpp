/*
 * Connects the browser panel with the main dialog. Calls from the panel are answered from the
 * dialog, its loader and the program-wide state variables, several of them handed out by reference
 * so that the panel changes the shared value itself. In the other direction the timer's work and
 * questions reach the panel through Do and Ask. The panel object exists from construction, but its
 * window only after Create, and the methods that work on that window do nothing before then.
 * Preview pictures and captions are drawn on overlay layer 3, and the state of the last preview is
 * kept in the dialog's tick data.
 */
#include "viewer/main/dlg_browser_host.h"

#include <algorithm>

#include "controls/paths.h"
#include "controls/ui_fonts.h"
#include "controls/window_placement.h"
#include "platform/device_context.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"
#include "viewer/render/color_maps.h"

namespace volmira {

// The browser uses its own names for these bits, while BusyBits and RedrawRequests hand out the
// viewer's words untranslated. The values must therefore agree, and a change on one side alone
// stops the build.
static_assert(kBrowserBusyListFill == kBusyListFill);
static_assert(kBrowserBusyCopying == kBusyCopying);
static_assert(kBrowserRequestRefresh == kRedrawBrowserRefresh);
static_assert(kBrowserRequestStopSearch == kRedrawStopSearch);
static_assert(kBrowserRequestRender == kRedrawRender);
static_assert(kBrowserRequestRepaint == kRedrawBrowserList);

// ---- The preview layer ----

CLayer& DlgPreviewLayer::Layer() const { return dlg_.layers[3]; }

// Only raises the layer: with top false it stays as it is. It is shown without activation, so the
// keyboard focus does not move.
void DlgPreviewLayer::ToTop(bool top) {
  CLayer& l = Layer();
  if (!l.IsCreated()) return;
  if (top) {
    l.ShowWindow(platform::kSwShowNA);
    l.BringWindowToTop();
  }
}

void DlgPreviewLayer::Fill(uint32_t color) {
  CLayer& l = Layer();
  if (!l.IsCreated()) return;
  platform::DeviceContext dc(&l);
  dc.FillRect(l.GetClientRect(), color);
}

int DlgPreviewLayer::ClientWidth() const { return Layer().IsCreated() ? Layer().GetClientRect().Width() : 0; }
int DlgPreviewLayer::ClientHeight() const { return Layer().IsCreated() ? Layer().GetClientRect().Height() : 0; }

// Stretches the whole image to the given rectangle without keeping its proportions: a 32 x 32
// image drawn 64 wide and 32 high comes out twice as broad. An empty image leaves the earlier
// contents standing.
void DlgPreviewLayer::DrawImage(const PixelImage& image, int left, int top, int width, int height) {
  CLayer& l = Layer();
  if (!l.IsCreated() || image.pixels.empty()) return;
  platform::DeviceContext dc(&l);
  dc.StretchPixels32(platform::Rect{left, top, left + width, top + height}, image.pixels.data(), image.width,
                     image.height, platform::Rect{0, 0, image.width, image.height}, false);
}

// The corner is 0 top left, 1 bottom left, 2 top right, 3 bottom right: 2 and above go right, odd
// numbers go to the bottom. With a client width of 400 and a text 100 wide, corner 3 gives x = 400
// - 100 - 2 = 298.
void DlgPreviewLayer::DrawCaption(const std::string& text, int corner, uint32_t background) {
  CLayer& l = Layer();
  if (!l.IsCreated()) return;
  platform::DeviceContext dc(&l);
  platform::Font font;
  CreateScaledFont(font, 16, 0, "Yu Gothic UI Semibold", true);
  // The font has to be selected before the text is measured, or the box would be sized for another
  // font.
  dc.SelectFont(font);
  const platform::Size size = dc.GetTextExtent(text);
  const platform::Rect c = l.GetClientRect();
  const int x = (corner >= 2) ? c.right - size.cx - 2 : 2;
  const int y = (corner % 2 == 1) ? c.bottom - size.cy - 2 : 2;
  const platform::Rect box{x, y, x + size.cx, y + size.cy};
  dc.FillRect(box, background);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(0x000000 + 1);
  dc.DrawText(text, box, platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine);
}

void DlgPreviewLayer::DrawFrame(uint32_t color) {
  CLayer& l = Layer();
  if (!l.IsCreated()) return;
  platform::DeviceContext dc(&l);
  dc.FrameRect(l.GetClientRect(), color);
}

// ---- The browser's host ----

DlgBrowser::DlgBrowser(CDlg& dlg)
    : dlg_(dlg), filer_(std::make_unique<CFiler>(*this, &dlg)), preview_(dlg) {}

DlgBrowser::~DlgBrowser() = default;

// A second call returns at once, so a window the user has moved is not put back. The saved
// placement comes before the two layouts, which then work on the restored size.
void DlgBrowser::Create() {
  if (filer_->IsCreated()) return;
  filer_->Create(&dlg_);
  RestoreWindowPlacement(filer_.get(), "Filer", "200 200 1200 800");
  filer_->LayoutControls();
  filer_->LayoutList();
}

// Hiding keeps the window, so Do still carries out work on a hidden panel.
void DlgBrowser::FollowLamp() {
  if (!filer_->IsCreated()) return;
  if (dlg_.LampOn(1006)) {
    filer_->ShowWindow(platform::kSwShow);
    filer_->LayoutControls();
    filer_->LayoutList();
  } else {
    filer_->ShowWindow(platform::kSwHide);
  }
}

// The state is read from the loader's lamp table, so the loader must have stored the new state
// before this is called. 3007 is the copy lamp and 3008 the stop lamp.
void DlgBrowser::LampChanged(LoadLamp lamp) {
  if (lamp != LoadLamp::kBrowser3007 && lamp != LoadLamp::kBrowser3008) return;
  CLed& l = lamp == LoadLamp::kBrowser3007 ? filer_->copyLamp : filer_->stopLamp;
  if (l.IsCreated()) l.ShowWindow(dlg_.loader.lamps[lamp].on ? platform::kSwShow : platform::kSwHide);
}

// A panel that was never created has nothing to store, and the settings saved earlier stay
// untouched. The window must still exist when this is called.
void DlgBrowser::SaveSettings() {
  if (!filer_->IsCreated()) return;
  filer_->SaveSettings();
  SaveWindowPlacement(filer_.get(), "Filer");
}

// False also means that the panel has no window yet, even for the browser's own work. The argument
// a is used by SetBrowserRelayout alone.
bool DlgBrowser::Do(TickWork work, int64_t a) {
  if (!filer_->IsCreated()) return false;
  switch (work) {
    case TickWork::HideBrowser: filer_->ShowWindow(platform::kSwHide); return true;
    // At start, without taking the focus from the main window; the panels restored before it
    // stay above it.
    case TickWork::ShowBrowser:
      filer_->ShowWindow(platform::kSwShowNA);
      dlg_.ShowPanelsAgainAboveBrowser();
      return true;
    case TickWork::LayoutBrowser:
      filer_->LayoutControls();
      filer_->LayoutList();
      return true;
    case TickWork::FillFolderCombo: filer_->FillFolderCombo(); return true;
    case TickWork::ShowPreview: filer_->ShowPreview(filer_->PreviewKeyRow()); return true;
    case TickWork::SetBrowserRelayout: filer_->relayout = static_cast<int>(a); return true;
    case TickWork::RepaintBrowserList: filer_->RepaintList(); return true;
    case TickWork::BrowserTick: filer_->OnViewerTick(); return true;
    default: return false;
  }
}

// Needs no window, as relayout belongs to the panel object. When the result is false, answer is
// left unchanged.
bool DlgBrowser::Ask(TickQuestion q, int64_t& answer) {
  switch (q) {
    case TickQuestion::BrowserLampOn: answer = dlg_.LampOn(1006); return true;
    case TickQuestion::BrowserRelayout: answer = filer_->relayout; return true;
    default: return false;
  }
}

// The volmira:: prefix is needed here and below, since the member's name hides the variable of the
// same name.
uint32_t& DlgBrowser::BusyBits() { return volmira::BusyBits; }
// Adds the loader's bits for reading only: 1 here and 4 in the loader give 5, while BusyBits still
// shows 1.
uint32_t DlgBrowser::AllBusyBits() const { return volmira::BusyBits | dlg_.loader.busyBits; }
uint32_t& DlgBrowser::RedrawRequests() { return volmira::RedrawRequests; }
int& DlgBrowser::StopRequested() { return volmira::StopRequested; }
std::string DlgBrowser::DataFolder() const { return volmira::DataFolder; }
std::string DlgBrowser::SettingsFile() const { return JoinPath(volmira::DataFolder, ProgramName + ".ini"); }
std::string DlgBrowser::TextEditor() const { return volmira::TextEditorPath; }
bool DlgBrowser::TimerStarted() const { return TimerTick > 0; }
std::string DlgBrowser::DataPath() const { return dlg_.loader.data.dataPath; }
// Judged by the voxels and not by the path, because SetDataPath changes the path without loading
// anything.
bool DlgBrowser::DataSetOpen() const { return dlg_.loader.data.voxelCount > 0; }
void DlgBrowser::SetDataPath(const std::string& path) { dlg_.loader.data.dataPath = path; }

void DlgBrowser::OpenDataSet(const std::string& path) {
  dlg_.ReplaceDataSet(path);
  // The click on the list brought the browser to the front: the panels the open leaves shown
  // stand above it again, as they stood before the click (and as a panel the set's own view
  // settings show again comes up), not hidden behind it.
  if (filer_->IsCreated() && filer_->IsWindowVisible()) dlg_.ShowPanelsAgainAboveBrowser();
}

// With no set open the loader is not asked to write, so no settings are saved for an empty volume.
void DlgBrowser::SaveViewSettings() {
  if (dlg_.loader.data.voxelCount > 0) dlg_.loader.SaveViewSettings();
}

int& DlgBrowser::SettingsWatch() { return dlg_.loader.browserSettingsWatch; }
int64_t DlgBrowser::ViewSettingsTime() const { return dlg_.loader.data.viewSettingsTime; }

void DlgBrowser::ReloadViewSettings() {
  // The render block takes the slab's slices and the surface window from the view at the
  // next render's refresh.
  dlg_.loader.LoadViewSettings();
  // Added with or, so that requests already waiting are kept.
  volmira::RedrawRequests |= kRedrawRender;
}

// Changes the loader's copy in memory; the settings file is not written here. The text is stored
// before the refresh so that the refresh can find it.
void DlgBrowser::SetDescription(const std::string& text) {
  dlg_.loader.data.userDescription = text;
  RefreshDataInfo();
}

void DlgBrowser::RefreshDataInfo() { dlg_.SetInfoText("DataInfo", ""); }
void DlgBrowser::SetBrowserLamp(bool on) { dlg_.SetLedState(1006, on); }
void DlgBrowser::ShowRecordsPanel(bool show) { dlg_.ShowRecordsPanel(show); }
void DlgBrowser::CompressRawToKdz() { dlg_.loader.CompressRawToKdz(); }
void DlgBrowser::ExpandKdzToRaw() { dlg_.loader.ExpandKdzToRaw(); }
void DlgBrowser::ExportSliceJpegs() { dlg_.loader.ExportSliceJpegs(); }

// The result is kept for PreviewState: 0 when the view is back, 1 for the thumbnail, 2 for the
// camera picture.
void DlgBrowser::ShowPreviewImage(const std::string& picture, uint32_t background) {
  dlg_.tick.previewKeyState = volmira::ShowPreviewImage(preview_, picture, background, LanguageJa != 0, false);
}

int DlgBrowser::PreviewState() const { return dlg_.tick.previewKeyState; }

// Draws over whatever the layer holds, so it has to come after the picture, which would otherwise
// cover the captions.
void DlgBrowser::DrawPreviewCaptions(const std::vector<PreviewLine>& lines) {
  CLayer& l = dlg_.layers[3];
  if (!l.IsCreated()) return;
  platform::DeviceContext dc(&l);
  dc.SetBkMode(platform::kTransparent);
  dc.SelectFont(l.font);
  // Lines marked fromBottom count y upwards from the lower edge: on a layer 600 high, y = 40 is
  // drawn at 560. A top line with y = 10 is drawn at 10 and then at 11.
  const int h = l.GetClientRect().Height();
  // A dark shadow first, then the text; the top lines one pixel lower in the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    dc.SetTextColor(pass == 0 ? platform::Rgb(60, 60, 60) : platform::Rgb(200, 200, 0));
    for (const PreviewLine& line : lines)
      dc.TextOut(line.x, line.fromBottom ? h - line.y : line.y + pass, line.text);
  }
}

void DlgBrowser::SetInfoText(const std::string& group, const std::string& text) { dlg_.SetInfoText(group, text); }
// A worker count of 0 or less becomes 1, so copying has at least one worker; 8 stays 8.
int DlgBrowser::CopyWorkerCount() const { return std::max(1, volmira::WorkerCount); }
// The preferences' developer lamp "-10db" scales a zvol's float voxels by 0.1.
double DlgBrowser::ZvolValueFactor() const {
  // Without settings panels the factor is 1.0. With the lamp on, a stored 1000 counts as 100.
  return dlg_.settingsPanels && dlg_.settingsPanels->preferences.TenthOfZvolValues() ? 0.1 : 1.0;
}

// ---- The main dialog's colour lookup for the difference-colour slices ----

void CDlg::PrepareColorLookup() {
  // The mode is set before the call, which is made for its effect on colors and not for a result.
  // ColorLookup below does not copy config.colorMode again, so this has to run once more after
  // that setting changes.
  colors.mode = config.colorMode;
  colors.ColorLookup(-999.999, 0);
}

uint32_t CDlg::ColorLookup(double grey, double difference) { return colors.Lookup(grey, difference); }

// Reads the four extinction values of the loader's current data at each call, so the result can
// change for the same difference once another set is open.
double CDlg::DiffToSaturation(double difference) {
  const auto& e = loader.data.extinction;
  return volmira::DiffToSaturation(difference, Extinction{e[0], e[1], e[2], e[3]});
}

}  // namespace volmira
