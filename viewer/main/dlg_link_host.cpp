/*
 * Carries out the command link's verbs on the main dialog: DlgLinkHost holds a reference to the
 * CDlg and turns each call into changes of its fields, lamps, view, loader and GPU side. Picture
 * updates mostly go out as bits in the shared RedrawRequests or as TickWork handed to the dialog.
 * The Reset methods are built from the same setters, so a reset and a verb leave the controls in
 * the same state. The last part is the dialog's view link, where a viewer either publishes its
 * view as a record or, with lamp 1073 on, takes another viewer's record into its own view.
 */
#include "viewer/main/dlg_link_host.h"

#include <algorithm>
#include <cmath>

#include "controls/clipboard_text.h"
#include "controls/message_pump.h"
#include "controls/profile_access.h"
#include "controls/window_finder.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"

namespace volmira {
namespace {

// The colour-mode lamps by ColorModeLampIndex: "Gray", "Depth", "Diff".
constexpr int kColourLamps[3] = {kLampGray, kLampDepth, kLampDiff};

// The index of a number field whose shown value is nearest to x.
int NearestIndex(const CNum& n, double x) {
  NumMapping m;
  m.minIndex = n.minIndex;
  m.maxIndex = n.maxIndex;
  m.logLow = n.logLow;
  m.logHigh = n.logHigh;
  m.linLow = n.linLow;
  m.linHigh = n.linHigh;
  m.decimals = n.decimals;
  m.style = n.style;
  m.valueList = n.valueList;
  // The search starts at the lowest index and moves only to a strictly nearer value, so a tie
  // keeps the lower index. With shown values 1, 2 and 4 and x = 3, the distances are 2, 1 and 1,
  // and the index of 2 is returned. A NaN compares false throughout and gives minIndex.
  int best = n.minIndex;
  for (int i = n.minIndex; i <= n.maxIndex; ++i)
    if (std::abs(NumRealValue(m, i) - x) < std::abs(NumRealValue(m, best) - x)) best = i;
  return best;
}

}  // namespace

// ---- ProfileOptionsLink ----

void ProfileOptionsLink::SetSegmentUnit(int unit, bool on) {
  SaveProfileInt("Seg", "Unit" + std::to_string(unit), on ? 1 : 0);
}
void ProfileOptionsLink::SetSegmentSaturation(int value) { SaveProfileInt("Seg", "Saturation", value); }
void ProfileOptionsLink::SetSegmentWhiteLevel(int value) { SaveProfileInt("Seg", "WhLevel", value); }
void ProfileOptionsLink::SetSegmentDisplay(bool on) { SaveProfileInt("Seg", "Disp", on ? 1 : 0); }
void ProfileOptionsLink::SetSegmentInfoLamp(bool on) { SaveProfileInt("Seg", "Info", on ? 1 : 0); }
void ProfileOptionsLink::SetDepthBoost(bool on) { SaveProfileInt("Option", "DepEnable", on ? 1 : 0); }
void ProfileOptionsLink::SetDiffBoost(bool on) { SaveProfileInt("Option", "DifEnable", on ? 1 : 0); }
void ProfileOptionsLink::SetCaptureShow(int which) {
  // All three keys are written, so at most one holds 1: which = 1 stores 0, 1, 0. A value outside
  // 0 to 2 stores three zeros.
  for (int i = 0; i < 3; ++i) SaveProfileInt("Option", "CapShow" + std::to_string(i), i == which ? 1 : 0);
}
void ProfileOptionsLink::SetCaptureFormat(int format) {
  // The rotation goes back to 0 whatever the format; a negative format leaves the stored CapFormat
  // as it is.
  SaveProfileInt("Option", "CapRotation", 0);
  if (format >= 0) SaveProfileInt("Option", "CapFormat", format);
}

// ---- DlgLinkHost ----

uint32_t DlgLinkHost::NowMs() { return static_cast<uint32_t>(platform::MonotonicMilliseconds()); }
// A negative wait becomes 0 before the cast; -1 would otherwise turn into a wait of 4294967295 ms.
void DlgLinkHost::SleepMs(int ms) { platform::Sleep(static_cast<unsigned>(std::max(ms, 0))); }
void DlgLinkHost::RequestRedraw(uint32_t bits) { RedrawRequests |= bits; }
void DlgLinkHost::CancelRedraw(uint32_t bits) { RedrawRequests &= ~bits; }
std::string DlgLinkHost::ViewerId() const { return dlg_.viewerId; }
// The namespace is spelled out because the bare name would find this method instead of the
// variable.
bool DlgLinkHost::LanguageJa() const { return volmira::LanguageJa != 0; }
std::string DlgLinkHost::ProgramFolder() const { return volmira::ProgramFolder; }
std::string DlgLinkHost::DataFolder() const { return volmira::DataFolder; }
void DlgLinkHost::ShowMessage(const std::string& text) {
  platform::MessageBox(&dlg_, text, ProgramName, platform::kMbOk);
}
void DlgLinkHost::PumpOneMessage() { PumpMessages(); }

VolumeDataSet& DlgLinkHost::Data() { return dlg_.loader.data; }
bool DlgLinkHost::OpenDataSet(const std::string& path) { return dlg_.ReplaceDataSet(path); }
bool DlgLinkHost::SaveViewSettings() {
  // With no voxels loaded there is nothing to save, and that counts as success.
  return dlg_.loader.data.voxelCount == 0 || dlg_.loader.SaveViewSettings();
}
void DlgLinkHost::ReloadSurfaceMask() {
  // The mask has to be in the loader before the device is updated, since UpdateMask works from the
  // loader's render data.
  dlg_.loader.LoadSurfaceMask(1);
  if (dlg_.gpuInUse) dlg_.gpu.link().UpdateMask(dlg_.loader.render);
}
void DlgLinkHost::ReloadPointFiles() {
  dlg_.loader.LoadPointFile(0);
  dlg_.loader.LoadPointFile(1);
  RedrawDrawingLayer(1);
}
void DlgLinkHost::ReloadTrim() {
  // Set before the file is read, so anything LoadTrimFile sets itself has the last word.
  dlg_.loader.trim.counter = 1;
  dlg_.loader.trim.level = 1;
  dlg_.loader.LoadTrimFile();
  // The device holds only its resident slices: they go up again as a whole upload does.
  if (dlg_.gpuInUse && dlg_.gpu.DeviceCount() > 0) {
    dlg_.gpu.link().UploadVolumeToGpu(dlg_.loader.data, dlg_.loader.render);
    // The frame made from the former upload is dropped, so hasFrame() is false until the next
    // render.
    dlg_.gpu.path().ForgetFrame();
  }
}
void DlgLinkHost::LoadSegmentFile() { dlg_.loader.LoadSegmentFile(); }
bool DlgLinkHost::SaveSegmentFile() { return dlg_.loader.SaveSegmentFile(); }
void DlgLinkHost::ReloadColorMaps() {
  // The colour bar draws its scale again once it exists.
  dlg_.Do(TickWork::BuildColorMaps, 0, 0);
}

ViewTransform& DlgLinkHost::View() { return dlg_.view; }
bool DlgLinkHost::GpuPath() const { return dlg_.gpuInUse; }
void DlgLinkHost::RequestRender() { dlg_.driver.RequestRender(true); }
void DlgLinkHost::ToneMapAndBlit() {
  // Tone mapping has to come first: the blit shows the picture as it stands.
  dlg_.ToneMapMip();
  dlg_.BlitMipToView();
}
void DlgLinkHost::BlitMipToView() { dlg_.BlitMipToView(); }
// The mode argument is ignored; each value asks for the same redraw.
void DlgLinkHost::RedrawDrawingLayer(int) { dlg_.Do(TickWork::RedrawDrawingLayer, 0, 0); }
void DlgLinkHost::RedrawView() { dlg_.RedrawView(); }
void DlgLinkHost::ClearFrameLayerFlag() { dlg_.loader.gpuFrameShown = 0; }
void DlgLinkHost::ApplyViewPreset(int flip, int direction) {
  dlg_.view.ApplyViewPreset(flip, direction, dlg_.baseRotation);
}
void DlgLinkHost::SyncCenterLamp() { dlg_.PivotMoved(); }
void DlgLinkHost::SetZoomFactor(double factor) {
  CNum& zoom = dlg_.zoom_;
  // The field can show only its own steps, while the view keeps the exact factor within the
  // field's limits. If the steps were 1.0 and 1.5, a factor of 1.2 would show as 1.0 and the view
  // would still zoom by 1.2.
  zoom.SetValue(NearestIndex(zoom, factor));
  dlg_.view.zoom = ZoomFactorWithin(factor);
}
double DlgLinkHost::ZoomFactorWithin(double factor) const {
  return std::clamp(factor, dlg_.zoom_.logLow, dlg_.zoom_.logHigh);
}
double DlgLinkHost::BrightnessValue() const { return dlg_.bright_.realValue; }
void DlgLinkHost::SetBrightness(double value) {
  // Unlike the zoom, the brightness lives only in the field, so BrightnessValue() returns the
  // nearest step and not the value asked for.
  dlg_.bright_.SetValue(NearestIndex(dlg_.bright_, value));
}
void DlgLinkHost::ApplyDefaultViewFields() {
  dlg_.view.ApplyViewPreset(0, 0, dlg_.baseRotation);
  dlg_.view.current = dlg_.view.base;
  // 5 and 100 are indices of the fields, not shown values; the view's zoom is then read back from
  // the field, with 1.0 in place of a factor that is not positive.
  dlg_.zoom_.SetValue(5);
  dlg_.bright_.SetValue(100);
  dlg_.view.zoom = dlg_.zoom_.realValue > 0 ? dlg_.zoom_.realValue : 1.0;
}
bool DlgLinkHost::RunReset(const std::string& piece) { return RunResetCommand(piece, *this); }

void DlgLinkHost::SetDisplayMode(int mode) {
  dlg_.SetColorMode(mode);
  // The lamps follow the mode the dialog holds after SetColorMode, not the argument, and the
  // comparison lights at most one of the three.
  for (int i = 0; i < 3; ++i) dlg_.SetLedState(kColourLamps[i], i == ColorModeLampIndex(dlg_.config.colorMode));
  RedrawRequests |= kRedrawToneMap;
}
void DlgLinkHost::SetBarLimits(int mode, double low, double high) {
  // Each mode owns two neighbouring entries, low then high: mode 2 uses entries 4 and 5.
  // SetBarRange lays out colorWindows the same way.
  dlg_.config.colorLimits[2 * mode] = low;
  dlg_.config.colorLimits[2 * mode + 1] = high;
}
void DlgLinkHost::SetBarRange(int mode, double low, double high) {
  dlg_.config.colorWindows[2 * mode] = low;
  dlg_.config.colorWindows[2 * mode + 1] = high;
  // The bar shows one mode at a time. A range for another mode is only stored, and the bar on
  // screen keeps its values.
  if (mode == dlg_.config.colorMode && dlg_.colorWindow_.IsCreated()) {
    dlg_.colorWindow_.SetValues(low, high);
    dlg_.colorWindow_.Refresh();
  }
}
void DlgLinkHost::SetReverse(int group, bool reversed) {
  // A group outside 0 to 2 is ignored, which keeps the index within both three-entry arrays.
  if (group < 0 || group > 2) return;
  // The order must match kColourLamps, as one index picks both the flag and its lamp: group 1 is
  // depthReverse with kLampDepth. Scheme 6 marks a reversed lamp and scheme 4 a normal one.
  int* flags[3] = {&dlg_.config.grayReverse, &dlg_.config.depthReverse, &dlg_.config.diffReverse};
  *flags[group] = reversed ? 1 : 0;
  SetLampScheme(kColourLamps[group], reversed ? 6 : 4);
}
void DlgLinkHost::SetDepthReference(int reference) { dlg_.SetDepthReference(reference); }
void DlgLinkHost::SetSlab(double upper, double lower) {
  dlg_.slab_.SetValues(upper, lower);
  dlg_.slab_.Refresh();
  // The control and the data set each hold the slab, so both are written here to keep them in
  // step.
  dlg_.loader.data.slabTopDepth = upper;
  dlg_.loader.data.slabBottomDepth = lower;
}
void DlgLinkHost::UseSurfaceForColours() {
  VolumeDataSet& d = dlg_.loader.data;
  d.surfaceWindow = 1;
  dlg_.config.slabMode = 1;
  dlg_.depthReference.mode = 1;
  dlg_.SetLedState(kLampTop, false);
  dlg_.SetLedState(kLampSkin, true);
  const auto& pair = dlg_.depthReference.saved[1];
  dlg_.slab_.SetValues(pair[0], pair[1]);
  dlg_.slab_.Refresh();
  // This call takes no arguments, so the mode, the window flag and the slab must be in place
  // before it.
  dlg_.BuildDepthGain();
}
void DlgLinkHost::BuildDepthGain() { dlg_.BuildDepthGain(); }
void DlgLinkHost::BuildDiffGain() { dlg_.BuildDiffGain(); }

bool DlgLinkHost::LampOn(int id) { return dlg_.LampOn(id); }
bool DlgLinkHost::LampEnabled(int id) {
  CLed* l = dlg_.Lamp(id);
  // An id without a lamp counts as disabled, so callers need no null check of their own.
  return l && !l->disabled;
}
void DlgLinkHost::SetLamp(int id, bool on) { dlg_.SetLedState(id, on); }
void DlgLinkHost::SetLampScheme(int id, int scheme) {
  if (CLed* l = dlg_.Lamp(id)) l->SetColorScheme(scheme, 1);
}
int DlgLinkHost::TrimShowLevel() { return dlg_.loader.trim.level; }
void DlgLinkHost::SetTrimDisplay(bool on) {
  TrimSteps& trim = dlg_.loader.trim;
  trim.lampOn = on && trim.counter > 0 && trim.caption > 0;  // a lamp of number 0 shows no step
  // The level follows the lamp, not the request. With counter 3 and caption 3, switching on gives
  // level 3; with counter 0 the lamp stays off and the level is 0.
  trim.level = static_cast<uint16_t>(trim.lampOn ? trim.caption : 0);
  dlg_.SetLedState(kLampTrim, trim.lampOn);
}
void DlgLinkHost::ReleaseOnLamp(int id, int event) { dlg_.OnControlEvent(id, event); }
int DlgLinkHost::TraceMode() const { return dlg_.config.traceMode; }

bool DlgLinkHost::CaptureView(const std::string& jpegPath) { return dlg_.CaptureView(jpegPath, false); }
bool DlgLinkHost::FindTitledWindow(const std::string& title) { return dlg_.FindTitledWindow(title); }
void DlgLinkHost::SetClipboardText(const std::string& text) { dlg_.SetClipboardText(text); }
bool DlgLinkHost::StartPlugIn(const PlugInProgram& plugIn, const std::string& commandLine) {
  return StartPlugInProgram(plugIn, commandLine);
}

// The qualified name selects LoadHost's own browser() and bypasses virtual dispatch.
BrowserLink& DlgLinkHost::Browser() { return dlg_.LoadHost::browser(); }
OptionsLink& DlgLinkHost::Options() { return dlg_.options(); }
MaskLink& DlgLinkHost::Mask() { return dlg_.mask(); }
TracingLink& DlgLinkHost::Tracing() { return dlg_.tracing(); }

// ---- ResetHost ----

void DlgLinkHost::ResetPosition() {
  const VolumeDataSet& d = dlg_.loader.data;
  dlg_.view.ResetPosition(VolumeSize{static_cast<int>(d.width), static_cast<int>(d.height),
                                     static_cast<int>(d.depth)},
                          dlg_.baseRotation, dlg_.zoom_.minIndex, dlg_.zoom_.maxIndex);
  // The view picks a zoom level within the field's index range; the field then turns that level
  // into the factor the view uses, so the two agree.
  dlg_.zoom_.SetValue(dlg_.view.zoomLevel);
  dlg_.view.zoom = dlg_.zoom_.realValue > 0 ? dlg_.zoom_.realValue : 1.0;
  // All three in the normal colours: a lamp left flipped would keep the flipped look.
  for (int id = 1040; id <= 1042; ++id)
    if (CLed* l = dlg_.Lamp(id)) l->SetColorScheme(4, 0);
  // An empty SpinInput adds no turn, so the direction lamps show the rotation just reset.
  dlg_.ShowDirectionLamps(dlg_.view.ComposeRotation(SpinInput{}));
  SyncCenterLamp();
}
void DlgLinkHost::ResetImage() {
  VolumeDataSet& d = dlg_.loader.data;
  // The stored reference is reset to this volume's depth range before reference 0 is selected, so
  // the selection does not work from the old one.
  dlg_.depthReference.Reset(DepthRange{static_cast<int>(d.depth), d.depthTop, d.depthBottom});
  dlg_.SetDepthReference(0);
  // The panels may not exist yet. When they do, their values are reset first and then taken over
  // by the dialog.
  if (dlg_.settingsPanels) {
    dlg_.settingsPanels->options.ResetImageFunctions();
    dlg_.TakeOptionValues();
  }
  Options().SetDepthBoost(false);
  Options().SetDiffBoost(false);
  // Both gains are built last, after the reference, the option values and the boosts have been
  // reset.
  dlg_.BuildDepthGain();
  dlg_.BuildDiffGain();
}
void DlgLinkHost::ResetFunction() {
  dlg_.interaction.SwitchPointLampOff();
  RedrawDrawingLayer(0);
  Options().SetSegmentDisplay(false);
  dlg_.RedrawOverlayLayers(0);
  dlg_.loader.HideTrimming();
  // The lamp is the test for an open mask panel; with it off, the panel is left alone.
  if (dlg_.LampOn(kLampMask)) {
    dlg_.SetLedState(kLampMask, false);
    Mask().ShowMaskPanel(false);
  }
  // The tool's panel closes as the trace lamp closes it. Nobody is there to answer its save
  // question, so none is asked: the results stay with the panel until it opens again, and
  // the viewer's close or another data set offers them for saving.
  if (dlg_.config.traceMode > 0) dlg_.TraceLampEvent(514);
  dlg_.interaction.HideAnnotations();
}
void DlgLinkHost::ResetDisplay() {
  dlg_.config.grayReverse = 0;
  // Entries 2 and 3 are the pair of mode 1, set before the switch to that mode. The other modes'
  // ranges and the depth and difference reverse flags keep their values.
  dlg_.config.colorWindows[2] = 0;
  dlg_.config.colorWindows[3] = 100;
  SetDisplayMode(1);
  SetLampScheme(kLampGray, 4);
  if (dlg_.colorWindow_.IsCreated()) {
    dlg_.colorWindow_.SetValues(0, 100);
    dlg_.colorWindow_.Refresh();
  }
}

// ---- CDlg's part of LoadHost ----

bool CDlg::FindTitledWindow(const std::string& title) { return volmira::FindTitledWindow(title).has_value(); }
void CDlg::SetClipboardText(const std::string& text) { volmira::SetClipboardText(text); }

}  // namespace volmira

namespace volmira {

// ---- View link ----

void CDlg::CreateLinkOptions() {
  // The strip gets two callbacks: one tells whether the link lamp is on, the other lets a record
  // already taken be received again. Both capture this, so the strip must not outlive the dialog.
  linkOptions = std::make_unique<CLnkOpt>(
      this, [this] { return LampOn(1073); }, [this] { viewLink.TakeAgain(); });
  linkOptions->Create();
}

int CDlg::ArrangeLinkOptions() {
  // The result is the width the strip takes up, 0 when it is hidden or when a window needed for
  // placing it does not exist.
  if (!linkOptions || !linkOptions->IsCreated() || !layers[0].IsCreated()) return 0;
  if (!LampOn(1073)) {
    linkOptions->ShowWindow(platform::kSwHide);
    return 0;
  }
  const platform::Rect strip = linkOptions->GetWindowRect();
  // Below the link lamp, centred on its left edge; with the lamp folded away, beside the
  // window's right edge, one close lamp's width in.
  int left;
  if (panelFoldLevel == 0) {
    // A lamp at 500 and a strip 120 wide give a left of 440, so the strip spans 440 to 560.
    left = Lamp(1073)->GetWindowRect().left - strip.Width() / 2;
  } else {
    const int closeWidth = Lamp(1003)->GetWindowRect().Width();
    // With the right edge at 1000, a close lamp 20 wide and a strip of 120, the strip starts at
    // 860 and ends at 980.
    left = ClientToScreen(GetClientRect()).right - closeWidth - strip.Width();
  }
  linkOptions->MoveWindow(left, layers[0].GetWindowRect().top, strip.Width(), strip.Height());
  // Shown without being activated, so the keyboard focus stays where it was.
  linkOptions->ShowWindow(platform::kSwShowNA);
  return strip.Width();
}

void CDlg::ToggleViewLink() {
  const bool on = !LampOn(1073);
  SetLedState(1073, on);
  // The shared record and this link's memory of it are cleared in both directions of the toggle,
  // so a new link does not start from a leftover view.
  ViewLink::ClearRecord();
  viewLink.Forget();
  if (on && gpuInUse) {
    int freeMiB = 0, totalMiB = 0;
    // Checked only as the link goes on: 199 MiB free switches to the CPU, 200 does not, and a
    // failed query leaves the GPU in use.
    if (gpu.library().GetFreeMemSize(&freeMiB, &totalMiB) == VOLMIRA_GPU_OK && freeMiB < 200) {
      ShowMessage("GPUメモリが不足しているためCPUによる描画を行います.",
                  "Due to insufficient GPU memory, drawing will be done by CPU.");
      gpuHost.SwitchToCpu();
    }
  }
  ArrangeRibbon();
}

void CDlg::PublishViewLink(bool whileRendering) {
  // A viewer that follows another, or runs a sequencer command, publishes nothing.
  if (LampOn(1073) || commandLink.SequencerBusy()) return;
  // The zoom is passed as the field's index. After SetZoomFactor set a factor between two steps, a
  // follower therefore gets the nearest step.
  if (whileRendering)
    viewLink.PublishInBackground(numericViewerId, view, zoom_.index);
  else
    viewLink.Publish(numericViewerId, view, zoom_.index);
}

void CDlg::ReceiveViewLink() {
  // Empty when there is nothing new to take, such as a record whose counter was already seen or
  // one from a viewer other than the partner.
  const std::optional<ViewLinkRecord> r = viewLink.Receive();
  if (!r) return;
  const VolumeDataSet& d = loader.data;
  // Narrows the strip's choices to what the record can supply here. A matrix that is no rotation
  // rejects the whole record, while a pivot outside this volume drops only the move: in a width of
  // 256, x = 256 is outside and 255 is the last inside.
  const std::optional<ViewLinkOptions> taken =
      ViewLinkPartsTaken(*r, linkOptions ? linkOptions->Options() : ViewLinkOptions{},
                         VolumeSize{static_cast<int>(d.width), static_cast<int>(d.height), static_cast<int>(d.depth)});
  if (!taken) return;
  const ViewLinkOptions& o = *taken;
  // From here on the narrowed options count, not the strip's, or a rejected pivot would still be
  // treated as a move.
  ViewLink::Apply(*r, o, view);
  if (o.move) PivotMoved();
  if (o.zoom) {
    // The field goes first because the view's factor is read from it.
    zoom_.SetValue(r->zoomLevel);
    view.zoom = zoom_.realValue > 0 ? zoom_.realValue : 1.0;
  }
  // Only a request: the render comes later, and a record not taken has returned before this point
  // and causes none.
  RedrawRequests |= kRedrawRender;
}

}  // namespace volmira
