// CLayer: one of the four colour-keyed windows laid exactly over the view (OverlayLayers):
// 0 information texts, 1 drawing layer, 2 pixel layer, 3 preview layer. Black is their
// transparent colour, so clearing means filling with black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/layered_window.h"
#include "viewer/main/overlay_logic.h"

namespace volmira {

class CLayer : public platform::LayeredWindow {
 public:
  // Creates the (hidden) layer window over `owner`.
  bool CreateLayer(platform::Window* owner);
  // Fits the layer to the control's screen rectangle; nothing before the first timer tick.
  void PlaceOver(platform::Window* control);
  // One line of text in a box; the colour 0xFAFBFCFD keeps the current text colour.
  void DrawTextLine(int x, int y, int width, const std::string& text, uint32_t colour,
                    unsigned format);
  void DrawNextLine(int step, const std::string& text, uint32_t colour, unsigned format);
  // The layer's frame, one pixel of 0x6C6C6C around its client area.
  void DrawFrame();
  void FillBlack();

  int width = 0, height = 0;
  platform::Font font;
  uint32_t textColour = 0;
  bool textRegions = false;  // the preferences' "TextRg": boxes filled 0x545454
  // The pixel store (the tracer's and the tracker's nodes), made when first asked for: most
  // layers never use one.
  std::vector<uint32_t> pixels;
  // The store as `width` x `height` pixels, zeros where it is new.
  uint32_t* PixelStore(int width, int height);
  const LayerTextCursor& cursor() const { return cursor_; }

 private:
  void DrawBox(const LayerBox& box, const std::string& text, uint32_t colour, unsigned format);
  LayerTextCursor cursor_;
  // The lines last drawn, a box each: what decided their pixels and the pixels drawn. The texts
  // are set again after every render, most of them unchanged; a line whose box still holds
  // what the same text would draw is left as it stands.
  struct DrawnLine {
    platform::Rect box;
    std::string text;
    uint32_t colour = 0, fill = 0;
    unsigned format = 0;
    int boxWidth = 0, lineHeight = 0, dpiStep = 0, fontHeight = 0, fontWidth = 0, fontWeight = 0;
    std::string face;
    std::vector<uint32_t> pixels;
    bool SameDrawing(const DrawnLine& o) const {
      return box == o.box && text == o.text && colour == o.colour && fill == o.fill && format == o.format &&
             boxWidth == o.boxWidth && lineHeight == o.lineHeight && dpiStep == o.dpiStep &&
             fontHeight == o.fontHeight && fontWidth == o.fontWidth && fontWeight == o.fontWeight && face == o.face;
    }
  };
  std::vector<DrawnLine> drawnLines_;
};

inline constexpr uint32_t kKeepTextColour = 0xFAFBFCFDu;

// The font a layer's text is drawn in: the layer font when the text fits the box, else a
// narrower one that does (measured in the font itself).
void FitLayerFont(const std::string& text, int boxWidth, int lineHeight, int dpiStep,
                  const platform::Font& layerFont, platform::Font& used);

}  // namespace volmira
