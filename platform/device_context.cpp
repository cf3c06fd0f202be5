/*
 * Draws shapes, text and stretched images into a 32-bit image: a window's surface, a caller's
 * pixel array or a caller's QImage. Fills, thin solid lines and single pixels write rows directly,
 * while the rest goes through a QPainter made on first use; both obey the same clip rectangle.
 * Coordinates run top-down even over a bottom-up array: there the painter works on a flipped copy,
 * which Flush writes back before rows are touched directly. A window's context holds the surface's
 * mutex from construction to destruction, then asks for the window to be presented.
 */
#include "platform/device_context.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QString>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "platform/stretch_rows.h"
#include "platform/window_internal.h"

namespace platform {

namespace {

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QColor ToQColor(Color c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

QPen ToQPen(const Pen& pen) {
  if (pen.style == kPsNull) return QPen(Qt::NoPen);
  QPen p(ToQColor(pen.color));
  p.setWidth(std::max(1, pen.width));
  p.setStyle(pen.style == kPsDash ? Qt::DashLine : pen.style == kPsDot ? Qt::DotLine : Qt::SolidLine);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

QBrush ToQBrush(const Brush& b) { return b.null ? QBrush(Qt::NoBrush) : QBrush(ToQColor(b.color)); }

// Removes the mnemonic marks: "&&" is an ampersand, a lone "&" vanishes.
std::string StripPrefixes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string ExpandTabs(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      // Adds at least one space and goes on to the next multiple of 8: "ab" and a tab make 8
      // characters, and a tab after 8 characters makes 16.
      do out += ' '; while (out.size() % 8 != 0);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

DeviceContext::DeviceContext(Window* window) {
  if (!window) return;
  auto surface = WindowAccess::SurfaceOf(window);
  if (!surface) return;
  // Runs before the mutex is taken. A context made on another thread skips this and draws at the
  // size the surface already has.
  if (IsUserInterfaceThread()) WindowAccess::EnsureSurfaceSize(window);
  surface->mutex.lock();
  surface->MakePixels();
  // This pointer is a scope guard: its deleter frees no surface but ends an unused painter and
  // unlocks the mutex. The captured surface pointer keeps the surface alive until that unlock.
  lock_ = std::shared_ptr<void>(surface.get(), [surface](void*) {
    if (surface->painterUsers == 0 && surface->painter) {
      surface->painter->end();
      delete surface->painter;
      surface->painter = nullptr;
    }
    surface->mutex.unlock();
  });
  window_ = window->Handle();
  image_ = &surface->image;
  dpiX_ = surface->dpiX;
  clip_ = Rect{0, 0, image_->width(), image_->height()};
}

DeviceContext::DeviceContext(uint32_t* pixels, int width, int height, bool bottomUp) {
  if (!pixels || width <= 0 || height <= 0) return;
  // The image wraps the caller's array without copying it, so the array must outlive this context.
  // Rows are taken as width * 4 bytes, without padding.
  ownedImage_ = std::make_unique<QImage>(reinterpret_cast<uchar*>(pixels), width, height,
                                         width * 4, QImage::Format_RGB32);
  image_ = ownedImage_.get();
  bottomUp_ = bottomUp;
  clip_ = Rect{0, 0, width, height};
}

DeviceContext::DeviceContext(QImage* image) {
  if (!image || image->isNull()) return;
  // Row hands out 32-bit pixels, so other formats are converted, and the conversion replaces the
  // caller's own image. The image is not owned here and must outlive the context.
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32)
    *image = image->convertToFormat(QImage::Format_RGB32);
  image_ = image;
  clip_ = Rect{0, 0, image->width(), image->height()};
}

DeviceContext::~DeviceContext() {
  // Must come before the lock goes: it writes back a flipped copy and lowers painterUsers, which
  // the lock's deleter reads to decide whether to end the surface's painter.
  EndPainter();
  if (lock_) {
    // What this context drew is shown at the next paint: a layer's shape is found again there.
    auto* s = static_cast<Window::Surface*>(lock_.get());
    if (s->layered) s->AddStaleRows(touchedTop_, touchedBottom_);
  }
  // Worked out before the reset, which clears lock_; the request itself is made once this context
  // has let go of its lock.
  bool present = window_ != 0 && lock_ != nullptr;
  lock_.reset();
  if (present) detail::RequestPresent(window_);
}

bool DeviceContext::IsValid() const { return image_ && !image_->isNull(); }
int DeviceContext::Width() const { return image_ ? image_->width() : 0; }
int DeviceContext::Height() const { return image_ ? image_->height() : 0; }

// Returns the painter with its hints, transform and clip set afresh at each call, since a
// surface's painter may carry another context's state and clip_ may have changed since the last
// use. Callers set pen, brush and font themselves.
QPainter& DeviceContext::Painter() {
  if (lock_) {
    auto* s = static_cast<Window::Surface*>(lock_.get());
    if (!painter_) {
      if (!s->painter) s->painter = new QPainter(image_);
      ++s->painterUsers;
      // Only borrowed, although painter_ is an owning pointer: EndPainter has to release it, as a
      // reset would delete the surface's painter while the surface still points to it.
      painter_.reset(s->painter);
    }
  } else if (!painter_) {
    if (bottomUp_) {
      // The flipped copy starts from the current pixels, so what was drawn earlier survives when
      // Flush writes the whole copy back.
      scratch_ = std::make_unique<QImage>(image_->mirrored(false, true));
      painter_ = std::make_unique<QPainter>(scratch_.get());
    } else {
      painter_ = std::make_unique<QPainter>(image_);
    }
  }
  QPainter& p = *painter_;
  Touch(clip_.top, clip_.bottom);  // the painter draws inside the clip alone
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.resetTransform();
  p.setClipRect(QRect(clip_.left, clip_.top, clip_.Width(), clip_.Height()));
  return p;
}

// Ends the painter before its pixels are read, then copies row y of the flipped copy to memory row
// h - 1 - y: with 3 rows, row 0 goes to row 2. The copy is dropped, so the next Painter call makes
// a new one that includes rows written directly in between. Over a bottom-up array, alternating
// between painter and row drawing therefore copies the whole image at every switch.
void DeviceContext::Flush() const {
  if (!scratch_) return;
  auto* self = const_cast<DeviceContext*>(this);
  self->painter_->end();
  self->painter_.reset();
  int h = image_->height();
  size_t bytes = static_cast<size_t>(image_->width()) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(image_->scanLine(h - 1 - y), scratch_->constScanLine(y), bytes);
  scratch_.reset();
}

void DeviceContext::EndPainter() {
  Flush();
  // Also the way out for a bottom-up array whose copy Flush has just dropped together with its
  // painter.
  if (!painter_) return;
  if (lock_) {
    auto* s = static_cast<Window::Surface*>(lock_.get());
    (void)painter_.release();  // the surface owns it
    --s->painterUsers;
  } else {
    painter_->end();
    painter_.reset();
  }
}

// These setters return the value they replace, so that a caller can put it back afterwards.
Pen DeviceContext::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DeviceContext::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
Font DeviceContext::SelectFont(const Font& font) { return std::exchange(font_, font); }
Color DeviceContext::SetTextColor(Color color) { return std::exchange(textColor_, color); }
Color DeviceContext::SetBkColor(Color color) { return std::exchange(bkColor_, color); }
int DeviceContext::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
unsigned DeviceContext::SetTextAlign(unsigned align) { return std::exchange(textAlign_, align); }

// The clip is kept within the image. The row writers index memory by clipped coordinates with no
// further bounds check, so a clip reaching outside would let them write beyond the pixels.
void DeviceContext::SetClipRect(const Rect& rect) {
  clip_ = rect.Intersect(Rect{0, 0, Width(), Height()});
}
void DeviceContext::IntersectClipRect(const Rect& rect) { clip_ = clip_.Intersect(rect); }
void DeviceContext::ResetClip() { clip_ = Rect{0, 0, Width(), Height()}; }
Rect DeviceContext::ClipRect() const { return clip_; }

// Takes a top-down row and does not check it: y must lie in 0..height - 1. In a bottom-up image of
// 100 rows, y = 0 is memory row 99. Reads mark the row as touched too. Over a bottom-up array, do
// not write through the pointer after a later Painter call, as the next Flush overwrites the row
// with the flipped copy.
uint32_t* DeviceContext::Row(int y) const {
  Flush();
  Touch(y, y + 1);
  int memoryRow = bottomUp_ ? image_->height() - 1 - y : y;
  return reinterpret_cast<uint32_t*>(image_->scanLine(memoryRow));
}

// Accepts corners in either order: {10, 10, 2, 2} is treated as {2, 2, 10, 10} before clipping.
Rect DeviceContext::Clipped(const Rect& r) const {
  Rect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
         std::max(r.top, r.bottom)};
  return n.Intersect(clip_);
}

// Fills x0 up to but not including x1; a reversed or fully clipped span draws nothing.
void DeviceContext::HLine(int x0, int x1, int y, uint32_t pixel) {
  if (y < clip_.top || y >= clip_.bottom) return;
  x0 = std::max(x0, clip_.left);
  x1 = std::min(x1, clip_.right);
  if (x0 >= x1) return;
  std::fill(Row(y) + x0, Row(y) + x1, pixel);
}

void DeviceContext::FillRect(const Rect& rect, Color color) {
  if (!IsValid()) return;
  Rect r = Clipped(rect);
  uint32_t px = PixelOf(color);
  for (int y = r.top; y < r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right, px);
}

void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
  if (!brush.null) FillRect(rect, brush.color);
}

void DeviceContext::FrameRect(const Rect& rect, Color color) {
  if (!IsValid() || rect.IsEmpty()) return;
  FillRect(Rect{rect.left, rect.top, rect.right, rect.top + 1}, color);
  FillRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
  FillRect(Rect{rect.left, rect.top, rect.left + 1, rect.bottom}, color);
  FillRect(Rect{rect.right - 1, rect.top, rect.right, rect.bottom}, color);
}

void DeviceContext::Rectangle(const Rect& rect) {
  if (!IsValid() || rect.IsEmpty()) return;
  if (pen_.style == kPsNull) {
    // Without an outline the last column and row stay unpainted, as in Win32: {0, 0, 10, 10} fills
    // 9 by 9 pixels.
    FillRect(Rect{rect.left, rect.top, rect.right - 1, rect.bottom - 1}, brush_);
    return;
  }
  if (pen_.style == kPsSolid) {
    // A solid outline grows inwards. With width 3 on {0, 0, 10, 10}, frames are drawn at insets 0,
    // 1 and 2, and the brush fills {3, 3, 7, 7}.
    int w = std::max(1, pen_.width);
    FillRect(rect.Inflated(-w, -w), brush_);
    for (int i = 0; i < w; ++i) FrameRect(rect.Inflated(-i, -i), pen_.color);
    return;
  }
  FillRect(rect.Inflated(-1, -1), brush_);
  QPainter& p = Painter();
  p.setPen(ToQPen(pen_));
  p.setBrush(Qt::NoBrush);
  // Qt's outline reaches one pixel past the size it is given, so the size is one less: for {0, 0,
  // 10, 10} the last line falls on 9, inside the exclusive edge.
  p.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void DeviceContext::RoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight) {
  if (!IsValid() || rect.IsEmpty()) return;
  QPainter& p = Painter();
  p.setPen(ToQPen(pen_));
  p.setBrush(ToQBrush(brush_));
  // The arguments are the full axes of the corner ellipse while Qt takes radii, hence the halves.
  p.drawRoundedRect(QRectF(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1),
                    ellipseWidth / 2.0, ellipseHeight / 2.0);
}

void DeviceContext::Ellipse(const Rect& rect) {
  if (!IsValid() || rect.IsEmpty()) return;
  QPainter& p = Painter();
  p.setPen(ToQPen(pen_));
  p.setBrush(ToQBrush(brush_));
  p.drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void DeviceContext::Polygon(const Point* points, int count) {
  if (!IsValid() || !points || count < 2) return;
  QPolygon poly;
  for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
  QPainter& p = Painter();
  p.setPen(ToQPen(pen_));
  p.setBrush(ToQBrush(brush_));
  // Qt closes the outline by itself; under the odd-even rule, parts enclosed twice stay unfilled.
  p.drawPolygon(poly, Qt::OddEvenFill);
}

void DeviceContext::Polyline(const Point* points, int count) {
  if (!points || count < 2) return;
  // The segments are drawn with LineTo, which moves the current position, so the caller's position
  // is put back at the end. With a thin solid pen each joint is drawn by the segment that starts
  // there, and the very last point is left out.
  Point saved = position_;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  position_ = saved;
}

void DeviceContext::MoveTo(int x, int y) { position_ = Point{x, y}; }

void DeviceContext::LineTo(int x, int y) {
  Point from = position_;
  // The position moves even when nothing is drawn, so a null pen or an invalid context still
  // leaves later segments starting in the right place.
  position_ = Point{x, y};
  if (!IsValid() || pen_.style == kPsNull) return;
  if (pen_.style == kPsSolid && pen_.width <= 1) {
    // Bresenham from the current position; the end point is left out.
    uint32_t px = PixelOf(pen_.color);
    int dx = std::abs(x - from.x), sx = from.x < x ? 1 : -1;
    int dy = -std::abs(y - from.y), sy = from.y < y ? 1 : -1;
    // err weighs the two axes against each other, dy being kept negative. From (0, 0) to (4, 2) dx
    // = 4, dy = -2 and err starts at 2, which draws (0, 0), (1, 1), (2, 1) and (3, 2).
    int err = dx + dy, cx = from.x, cy = from.y;
    while (cx != x || cy != y) {
      // Clipping is tested per pixel and the walk itself is not shortened, so the visible part has
      // the same pixels whatever the clip.
      if (clip_.Contains(Point{cx, cy})) Row(cy)[cx] = px;
      int e2 = 2 * err;
      if (e2 >= dy) { err += dy; cx += sx; }
      if (e2 <= dx) { err += dx; cy += sy; }
    }
    return;
  }
  QPainter& p = Painter();
  p.setPen(ToQPen(pen_));
  p.drawLine(from.x, from.y, x, y);
}

void DeviceContext::SetPixel(int x, int y, Color color) {
  if (IsValid() && clip_.Contains(Point{x, y})) Row(y)[x] = PixelOf(color);
}

// Reads anywhere in the image, whatever the clip; outside it, or on an invalid context, the result
// is 0xFFFFFFFF.
Color DeviceContext::GetPixel(int x, int y) const {
  if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFFFFu;
  return ColorOfPixel(Row(y)[x]);
}

Size DeviceContext::GetTextExtent(std::string_view text) const {
  return font_.IsNull() ? DefaultFont().MeasureText(text) : font_.MeasureText(text);
}

void DeviceContext::DrawTextLine(std::string_view line, int x, int top, bool clip,
                                 const Rect& clipRect) {
  const Font& f = font_.IsNull() ? DefaultFont() : font_;
  Size extent = f.MeasureText(line);
  // FillRect and Painter both take their limits from clip_, so it is narrowed for this one line
  // and must be restored on the way out.
  Rect saved = clip_;
  if (clip) clip_ = clip_.Intersect(clipRect);
  if (bkMode_ == kOpaque) FillRect(Rect{x, top, x + extent.cx, top + extent.cy}, bkColor_);
  if (!line.empty() && !clip_.IsEmpty()) {
    QPainter& p = Painter();
    p.setFont(f.GetQFont());
    p.setPen(ToQColor(textColor_));
    // Qt places text by its baseline, so the ascent is added to the top of the cell.
    p.drawText(QPoint(x, top + f.Ascent()), ToQ(line));
  }
  clip_ = saved;
}

void DeviceContext::TextOut(int x, int y, std::string_view text) {
  if (!IsValid()) return;
  const Font& f = font_.IsNull() ? DefaultFont() : font_;
  Size extent = f.MeasureText(text);
  // Horizontal alignment is a field in bits 1 and 2, vertical alignment one in bits 3 and 4. Each
  // is masked out and compared whole, not tested bit by bit.
  unsigned h = textAlign_ & 6;
  if (h == kTaCenter) x -= extent.cx / 2;
  else if (h == kTaRight) x -= extent.cx;
  unsigned v = textAlign_ & 24;
  int top = v == kTaBaseline ? y - f.Ascent() : v == kTaBottom ? y - f.CellHeight() : y;
  DrawTextLine(text, x, top, false, {});
}

// Strips mnemonic marks, expands tabs, splits and wraps the text into lines, then either measures
// or draws them. Measuring needs no valid image; a null rectangle gives 0.
int DeviceContext::DrawText(std::string_view text, Rect* rect, unsigned format) {
  if (!rect) return 0;
  const Font& f = font_.IsNull() ? DefaultFont() : font_;
  std::string s = (format & kDtNoPrefix) ? std::string(text) : StripPrefixes(text);
  if (format & kDtExpandTabs) s = ExpandTabs(s);

  std::vector<std::string> lines;
  if (format & kDtSingleLine) {
    std::string one;
    // Line breaks are dropped, not turned into spaces: "a\nb" becomes "ab".
    for (char c : s)
      if (c != '\r' && c != '\n') one += c;
    lines.push_back(one);
  } else {
    size_t start = 0;
    // Yields at least one line: empty text gives one empty line, and "a\r\n" gives "a" and an
    // empty one, which counts in the height.
    while (true) {
      size_t nl = s.find('\n', start);
      std::string line = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    if (format & kDtWordBreak) {
      std::vector<std::string> wrapped;
      for (const std::string& line : lines) {
        std::string current;
        size_t i = 0;
        // Runs up to and including the line's size, so a trailing space gives a last empty word
        // and is kept if it fits.
        while (i <= line.size()) {
          size_t sp = line.find(' ', i);
          std::string word = line.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
          std::string candidate = current.empty() ? word : current + " " + word;
          // Breaks only when the line already holds something, so a word wider than the rectangle
          // stays whole on its own line. With room for 10 equal characters, "one two three"
          // becomes "one two" and "three".
          if (!current.empty() && f.MeasureText(candidate).cx > rect->Width()) {
            wrapped.push_back(current);
            current = word;
          } else {
            current = candidate;
          }
          if (sp == std::string::npos) break;
          i = sp + 1;
        }
        wrapped.push_back(current);
      }
      lines = std::move(wrapped);
    }
  }

  int lineHeight = f.CellHeight();
  int total = lineHeight * static_cast<int>(lines.size());
  // Wrapping above has already used the caller's width; only now are right and bottom replaced,
  // while left and top stay.
  if (format & kDtCalcRect) {
    int width = 0;
    for (const auto& line : lines) width = std::max(width, f.MeasureText(line).cx);
    rect->right = rect->left + width;
    rect->bottom = rect->top + total;
    return total;
  }
  if (!IsValid()) return total;

  int top = rect->top;
  if (format & kDtSingleLine) {
    if (format & kDtVCenter) top = rect->top + (rect->Height() - lineHeight) / 2;
    else if (format & kDtBottom) top = rect->bottom - lineHeight;
  }
  bool clip = !(format & kDtNoClip);
  for (std::string line : lines) {
    if ((format & kDtEndEllipsis) && f.MeasureText(line).cx > rect->Width()) {
      // Shorten by whole characters (UTF-8 sequences) until the text and "..." fit.
      while (!line.empty()) {
        do line.pop_back(); while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80);
        if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0xC0) line.pop_back();
        if (f.MeasureText(line + "...").cx <= rect->Width()) break;
      }
      // Also reached with nothing left of the text: a rectangle too narrow even for the dots still
      // gets "...".
      line += "...";
    }
    int width = f.MeasureText(line).cx;
    int x = rect->left;
    if (format & kDtCenter) x = rect->left + (rect->Width() - width) / 2;
    else if (format & kDtRight) x = rect->right - width;
    DrawTextLine(line, x, top, clip, *rect);
    top += lineHeight;
  }
  // Measured from the rectangle's top, so a centred line counts the gap above it: with height 20
  // and line height 14 the text starts at 3 and the result is 17, where measuring alone gives 14.
  return top - rect->top;
}

void DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext& source,
                           int sx, int sy) {
  StretchBlt(Rect{x, y, x + width, y + height}, source, Rect{sx, sy, sx + width, sy + height});
}

void DeviceContext::StretchBlt(const Rect& destination, const DeviceContext& source,
                               const Rect& sourceRect) {
  if (!IsValid() || !source.IsValid()) return;
  // Copy through a top-down snapshot so that a context may copy within itself.
  QImage snapshot(source.Width(), source.Height(), QImage::Format_RGB32);
  // The whole source is copied, however small sourceRect is. Going through Row writes back pending
  // painter drawing and turns a bottom-up source the right way up, hence the false passed below.
  for (int y = 0; y < source.Height(); ++y)
    std::copy(source.Row(y), source.Row(y) + source.Width(),
              reinterpret_cast<uint32_t*>(snapshot.scanLine(y)));
  StretchPixels32(destination, reinterpret_cast<const uint32_t*>(snapshot.constBits()),
                  source.Width(), source.Height(), sourceRect, false);
}

void DeviceContext::StretchPixels32(const Rect& destination, const uint32_t* pixels, int width,
                                    int height, const Rect& sourceRect, bool bottomUp) {
  if (!IsValid() || !pixels || width <= 0 || height <= 0) return;
  // Painter drawing still held in the flipped copy has to land first, or it would later overwrite
  // the stretched pixels.
  Flush();
  detail::Stretch(destination, clip_, width, height, sourceRect, bottomUp,
          [this](int y) { return Row(y); },
          [&](int row, int sx) { return pixels[static_cast<size_t>(row) * width + sx]; });
}

// Like StretchPixels32, but looks each byte up in the palette, which needs an entry for every
// value the pixels hold, up to 256. stride is in bytes and may exceed width for padded rows: with
// stride 4 and width 3, row 2 starts at byte 8.
void DeviceContext::StretchPixels8(const Rect& destination, const uint8_t* pixels, int width,
                                   int height, int stride, const uint32_t* palette,
                                   const Rect& sourceRect, bool bottomUp) {
  if (!IsValid() || !pixels || !palette || width <= 0 || height <= 0 || stride < width) return;
  Flush();
  detail::Stretch(destination, clip_, width, height, sourceRect, bottomUp,
          [this](int y) { return Row(y); },
          [&](int row, int sx) { return palette[pixels[static_cast<size_t>(row) * stride + sx]]; });
}

}  // namespace platform
