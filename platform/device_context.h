// Drawing: a device context over a window's surface or over a 32-bit BGRA pixel buffer.
//
// Given: pens (solid, dash, dot, null; width), brushes (solid, null), text colour,
// background colour and mode, fill and frame of rectangles, rectangles, rounded rectangles,
// ellipses, lines (the end point is not drawn), polygons (alternate fill) and polylines,
// single pixels, TextOut with text alignment, DrawText with alignment, single line, word
// break, end ellipsis, clipping and rectangle calculation, text extents, a clip rectangle,
// copies between contexts and nearest-pixel stretches of 8-bit palette and 32-bit buffers
// (source rows top-down or bottom-up). Antialiasing is off: rectangles, frames, straight
// lines, pixels and stretches are exact; curves and text are aliased.
// A buffer whose rows are stored bottom-up (as the system's display bitmaps are) is drawn in
// top-down coordinates: row y of the picture is row height-1-y of memory.
// Left out: raster operations other than copy, mapping modes, paths, regions, arcs.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font.h"
#include "platform/geometry.h"
#include "platform/messages.h"

class QImage;
class QPainter;

namespace platform {

class Window;

inline constexpr int kPsSolid = 0;
inline constexpr int kPsDash = 1;
inline constexpr int kPsDot = 2;
inline constexpr int kPsNull = 5;

struct Pen {
  int style = kPsSolid;
  int width = 1;
  Color color = 0;
  static Pen Solid(Color c, int w = 1) { return {kPsSolid, w, c}; }
  static Pen Null() { return {kPsNull, 0, 0}; }
};

struct Brush {
  bool null = false;
  Color color = Rgb(255, 255, 255);
  static Brush Solid(Color c) { return {false, c}; }
  static Brush Null() { return {true, 0}; }
};

// Background modes.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;

// DrawText formats.
inline constexpr unsigned kDtTop = 0x0000;
inline constexpr unsigned kDtLeft = 0x0000;
inline constexpr unsigned kDtCenter = 0x0001;
inline constexpr unsigned kDtRight = 0x0002;
inline constexpr unsigned kDtVCenter = 0x0004;
inline constexpr unsigned kDtBottom = 0x0008;
inline constexpr unsigned kDtWordBreak = 0x0010;
inline constexpr unsigned kDtSingleLine = 0x0020;
inline constexpr unsigned kDtExpandTabs = 0x0040;
inline constexpr unsigned kDtNoClip = 0x0100;
inline constexpr unsigned kDtCalcRect = 0x0400;
inline constexpr unsigned kDtNoPrefix = 0x0800;
inline constexpr unsigned kDtEndEllipsis = 0x8000;

// TextOut alignment.
inline constexpr unsigned kTaLeft = 0;
inline constexpr unsigned kTaRight = 2;
inline constexpr unsigned kTaCenter = 6;
inline constexpr unsigned kTaTop = 0;
inline constexpr unsigned kTaBottom = 8;
inline constexpr unsigned kTaBaseline = 24;

class DeviceContext {
 public:
  // Over a window's surface (any thread); what is drawn is presented when the context ends.
  explicit DeviceContext(Window* window);
  // Over a caller's buffer of width x height 32-bit pixels (blue in the lowest byte), rows of
  // width pixels, top-down or bottom-up. The buffer must outlive the context.
  DeviceContext(uint32_t* pixels, int width, int height, bool bottomUp = false);
  // Over an image of Format_RGB32 or ARGB32.
  explicit DeviceContext(QImage* image);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  bool IsValid() const;
  int Width() const;
  int Height() const;

  // State. Select* return the previous selection.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  Color SetTextColor(Color color);
  Color SetBkColor(Color color);
  int SetBkMode(int mode);
  unsigned SetTextAlign(unsigned align);
  // Clipping: everything drawn is clipped to this rectangle (and the surface).
  void SetClipRect(const Rect& rect);
  void IntersectClipRect(const Rect& rect);
  void ResetClip();
  Rect ClipRect() const;

  // Rectangles.
  void FillRect(const Rect& rect, Color color);
  void FillRect(const Rect& rect, const Brush& brush);
  void FrameRect(const Rect& rect, Color color);  // one pixel inside the rectangle
  // Pen outline and brush inside, covering left..right-1, top..bottom-1; with the null pen
  // the filled area is one pixel smaller to the right and bottom.
  void Rectangle(const Rect& rect);
  void RoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight);
  void Ellipse(const Rect& rect);
  void Polygon(const Point* points, int count);
  void Polyline(const Point* points, int count);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  Point CurrentPosition() const { return position_; }
  void SetPixel(int x, int y, Color color);
  Color GetPixel(int x, int y) const;

  // Text (UTF-8). TextOut places the text by the text alignment at (x, y).
  void TextOut(int x, int y, std::string_view text);
  // Draws the text into the rectangle; returns the height of the text drawn. With
  // kDtCalcRect nothing is drawn and the rectangle's right and bottom are set to the text's.
  int DrawText(std::string_view text, Rect* rect, unsigned format);
  int DrawText(std::string_view text, const Rect& rect, unsigned format) {
    Rect r = rect;
    return DrawText(text, &r, format);
  }
  Size GetTextExtent(std::string_view text) const;
  const Font& CurrentFont() const { return font_; }

  // Copies and stretches (nearest pixel; a negative destination width or height mirrors).
  void BitBlt(int x, int y, int width, int height, const DeviceContext& source, int sx, int sy);
  void StretchBlt(const Rect& destination, const DeviceContext& source, const Rect& sourceRect);
  void StretchPixels32(const Rect& destination, const uint32_t* pixels, int width, int height,
                       const Rect& sourceRect, bool bottomUp);
  // 8-bit pixels through a palette of 256 32-bit pixels (blue in the lowest byte); rows are
  // `stride` bytes apart (at least width).
  void StretchPixels8(const Rect& destination, const uint8_t* pixels, int width, int height,
                      int stride, const uint32_t* palette, const Rect& sourceRect,
                      bool bottomUp);

  // The image drawn into (rows top-down in memory unless the buffer is bottom-up). Whatever is
  // drawn through it may lie anywhere: all its rows count as drawn on.
  QImage* Image() const {
    Touch(0, Height());
    return image_;
  }
  bool BottomUp() const { return bottomUp_; }
  // Horizontal pixels per inch of the target (the window's screen; 96 for buffers).
  int DpiX() const { return dpiX_; }

 private:
  QPainter& Painter();
  void EndPainter();
  // Bottom-up buffers: the painter draws on a top-down copy, written back before any direct
  // pixel access, so both kinds of drawing meet the same rows.
  void Flush() const;
  uint32_t* Row(int y) const;  // picture row y, top-down
  Rect Clipped(const Rect& r) const;
  void HLine(int x0, int x1, int y, uint32_t pixel);
  void DrawTextLine(std::string_view line, int x, int top, bool clip, const Rect& clipRect);

  std::shared_ptr<void> lock_;  // holds a window surface while the context lives
  std::unique_ptr<QImage> ownedImage_;
  QImage* image_ = nullptr;
  std::unique_ptr<QPainter> painter_;
  mutable std::unique_ptr<QImage> scratch_;
  WindowHandle window_ = 0;
  bool bottomUp_ = false;
  int dpiX_ = 96;
  Pen pen_ = Pen::Solid(0);
  Brush brush_ = Brush::Solid(Rgb(255, 255, 255));
  Font font_;
  Color textColor_ = 0;
  Color bkColor_ = Rgb(255, 255, 255);
  int bkMode_ = kOpaque;
  unsigned textAlign_ = kTaLeft | kTaTop;
  Rect clip_{};
  // The rows this context may have drawn on, [top, bottom): a layer finds its shape again in
  // those alone.
  void Touch(int top, int bottom) const {
    touchedTop_ = std::min(touchedTop_, top);
    touchedBottom_ = std::max(touchedBottom_, bottom);
  }
  mutable int touchedTop_ = INT_MAX, touchedBottom_ = INT_MIN;
  Point position_{};
};

// The paint-time context of a window (inside OnPaint).
using PaintDC = DeviceContext;

}  // namespace platform
