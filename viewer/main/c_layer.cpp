#include "viewer/main/c_layer.h"

#include <algorithm>

#include "controls/ui_fonts.h"
#include "platform/device_context.h"
#include "viewer/main/viewer_state.h"

namespace volmira {

namespace {
const char* const kLayerFace = "Yu Gothic UI Semibold";
// More boxes than the information texts use: a layer that draws text anywhere keeps no more.
constexpr size_t kRememberedLines = 64;
}

void FitLayerFont(const std::string& text, int boxWidth, int lineHeight, int dpiStep,
                  const platform::Font& layerFont, platform::Font& used) {
  used = layerFont;
  const int e = lineHeight;
  if (text.empty() || e <= 0 || boxWidth >= layerFont.MeasureText(text).cx) return;
  // A narrower font: first by the width a trial font of 40 % measures; that estimate is then
  // corrected by what the text measures in it, widened while it is well short of the box and
  // narrowed until it fits (the estimate alone overflows at 96 dpi and halves at 192).
  const int t = e * 4 / (dpiStep + 4);
  const int trialHeight = t < 1 ? -t : t * (dpiStep + 4) / 4;
  platform::Font trial;
  trial.Create(trialHeight, trialHeight * 40 / 100, platform::kFwNormal, kLayerFace);
  const int trialWidth = std::max(1, trial.MeasureText(text).cx);
  int percent = boxWidth * 800 / e / trialWidth;
  CreateScaledFont(used, t, percent, kLayerFace, false);
  bool narrowed = false;
  for (int i = 0; i < 16; ++i) {
    const int measured = std::max(1, used.MeasureText(text).cx);
    int next;
    if (measured > boxWidth) {
      if (percent <= 1) break;
      next = std::max(1, std::min(percent - 1, percent * boxWidth / measured));
      narrowed = true;
    } else if (!narrowed && measured * 10 < boxWidth * 9) {
      next = percent * boxWidth / measured;
      if (next <= percent) break;
    } else {
      break;
    }
    percent = next;
    CreateScaledFont(used, t, percent, kLayerFace, false);
  }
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
  // A store kept at its size is cleared; one of another size goes until it is next asked for.
  if (pixels.size() == static_cast<size_t>(width) * height)
    std::fill(pixels.begin(), pixels.end(), 0u);
  else
    std::vector<uint32_t>().swap(pixels);
}

uint32_t* CLayer::PixelStore(int w, int h) {
  const size_t n = static_cast<size_t>(std::max(0, w)) * std::max(0, h);
  if (pixels.size() != n) pixels.assign(n, 0u);
  return n ? pixels.data() : nullptr;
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
  if (colour != kKeepTextColour) textColour = colour;
  const uint32_t fill = textRegions ? 0x545454 : 0;
  const platform::Rect r{box.left, box.top, box.right, box.bottom};
  DrawnLine line;
  line.box = r;
  line.text = text;
  line.colour = textColour;
  line.fill = fill;
  line.format = format;
  line.boxWidth = cursor_.boxWidth();
  line.lineHeight = cursor_.lineHeight();
  line.dpiStep = DpiStep;
  if (!font.IsNull()) {
    line.fontHeight = font.RequestedHeight();
    line.fontWidth = font.RequestedWidth();
    line.fontWeight = font.Weight();
    line.face = font.Face();
  }
  auto same = std::find_if(drawnLines_.begin(), drawnLines_.end(), [&](const DrawnLine& d) { return d.box == r; });
  // Drawn the same way over the box it fills, the line would leave the pixels it left before.
  if (same != drawnLines_.end() && same->SameDrawing(line) && SurfaceHolds(r, same->pixels)) return;
  {
    platform::Font used = font;
    FitLayerFont(text, cursor_.boxWidth(), cursor_.lineHeight(), DpiStep, font, used);
    platform::DeviceContext dc(this);
    dc.FillRect(r, fill);
    if (!text.empty()) {
      dc.SelectFont(used);
      dc.SetTextColor(textColour);
      dc.SetBkColor(fill);
      dc.SetBkMode(platform::kOpaque);
      dc.DrawText(text, r, format);
    }
  }
  line.pixels = SurfacePixels(r);
  if (same != drawnLines_.end())
    *same = std::move(line);
  else if (!line.pixels.empty() && drawnLines_.size() < kRememberedLines)
    drawnLines_.push_back(std::move(line));
}

}  // namespace volmira
