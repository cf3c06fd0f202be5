#include "viewer/main/c_layer.h"

#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {
const char* const kLayerFace = "Yu Gothic UI Semibold";
}

bool CLayer::CreateLayer(platform::Window* owner) {
  if (!Create(owner, platform::Rect{0, 0, 16, 16}, true, 0)) return false;
  ShowWindow(platform::kSwHide);
  return true;
}

void CLayer::PlaceOver(platform::Window* control) {
  if (TimerTick == 0 || !control || !IsCreated()) return;
  const platform::Rect r = control->GetWindowRect();
  width = r.Width();
  height = r.Height();
  // No erasing repaint: what is drawn on the layer from here on must stay until it is cleared.
  MoveWindow(r, false);
  ShowWindow(platform::kSwShowNA);
  cursor_.SetLayerSize(width, height);
  FillBlack();
  DrawFrame();
  if (cursor_.lineHeight() == 0) {
    cursor_.SetLineHeight(platform::ScreenDpiX(this) * 18 / 96);
    CreateScaledFont(font, cursor_.lineHeight() * 4 / (DpiStep + 4), 0, kLayerFace, false);
  }
  pixels.assign(static_cast<size_t>(width) * height, 0);
}

void CLayer::FillBlack() {
  platform::DeviceContext dc(this);
  dc.FillRect(GetClientRect(), 0);
}

void CLayer::DrawFrame() {
  platform::DeviceContext dc(this);
  dc.FrameRect(GetClientRect(), 0x6C6C6C);
}

void CLayer::DrawTextLine(int x, int y, int w, const std::string& text, uint32_t colour,
                          unsigned format) {
  LayerBox box;
  if (!cursor_.PlaceLine(x, y, w, box)) return;
  DrawBox(box, text, colour, format);
}

void CLayer::DrawNextLine(int step, const std::string& text, uint32_t colour, unsigned format) {
  LayerBox box;
  if (!cursor_.PlaceNextLine(step, box)) return;
  DrawBox(box, text, colour, format);
}

void CLayer::DrawBox(const LayerBox& box, const std::string& text, uint32_t colour,
                     unsigned format) {
  const int e = cursor_.lineHeight();
  platform::Font used = font;
  const int boxWidth = cursor_.boxWidth();
  if (!text.empty() && boxWidth < font.MeasureText(text).cx) {
    // A narrower font that fits the box.
    const int t = e * 4 / (DpiStep + 4);
    const int trialHeight = t < 1 ? -t : t * (DpiStep + 4) / 4;
    platform::Font trial;
    trial.Create(trialHeight, trialHeight * 40 / 100, platform::kFwNormal, kLayerFace);
    const int trialWidth = std::max(1, trial.MeasureText(text).cx);
    CreateScaledFont(used, t, boxWidth * 800 / e / trialWidth, kLayerFace, false);
  }
  if (colour != kKeepTextColour) textColour = colour;
  const uint32_t fill = textRegions ? 0x545454 : 0;
  platform::DeviceContext dc(this);
  const platform::Rect r{box.left, box.top, box.right, box.bottom};
  dc.FillRect(r, fill);
  if (text.empty()) return;
  dc.SelectFont(used);
  dc.SetTextColor(textColour);
  dc.SetBkColor(fill);
  dc.SetBkMode(platform::kOpaque);
  dc.DrawText(text, r, format);
}

}  // namespace volmira
