#include "platform/surface_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform::detail {

namespace {

constexpr uint32_t kColourBytes = 0x00FFFFFFu;

// A rectangle copied on its own costs about as much as this many pixels turned from key to
// transparency and blended: a band with fewer runs for its area is copied run by run.
constexpr int64_t kCallPixels = 256;
// Rows of one strip turned to transparency at a time, so that the strip stays small.
constexpr int kStripRows = 32;
// An area of more rectangles than this, over no more pixels than kSmallArea, is painted
// through one clip in place of a rectangle at a time.
constexpr int kManyRects = 16;
constexpr int64_t kSmallArea = 256 * 256;

// True when no pixel of the row differs from the key in its colour bytes.
bool AllKey(const uint32_t* px, int width, uint32_t key) {
  uint32_t differ = 0;
  for (int x = 0; x < width; ++x) differ |= px[x] ^ key;
  return (differ & kColourBytes) == 0;
}

}  // namespace

namespace {

// The shape of rows [top, bottom) of the image.
KeyedShape FindRows(const QImage& image, uint32_t key, int top, int bottom) {
  key &= kColourBytes;
  KeyedShape shape;
  std::vector<std::pair<int, int>> band, row;  // runs [first, end) of the band and of a row
  int bandTop = top;
  uint32_t alpha = 0xFFFFFFFFu;  // the bits every pixel of the shape has
  const auto closeBand = [&](int end) {
    for (const auto& [first, last] : band) shape.rects.emplace_back(first, bandTop, last - first, end - bandTop);
  };
  const int width = image.width();
  const size_t rowBytes = size_t(width) * 4;
  const uint32_t* previous = nullptr;
  for (int y = top; y < bottom; ++y) {
    const auto* px = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    // A row equal to the one above has its runs; a row of key alone has none. Most rows of
    // a layer over a large view are one or the other.
    if (previous && std::memcmp(px, previous, rowBytes) == 0) continue;
    previous = px;
    row.clear();
    if (!AllKey(px, width, key)) {
      for (int x = 0; x < width;) {
        while (x < width && (px[x] & kColourBytes) == key) ++x;
        const int first = x;
        while (x < width && (px[x] & kColourBytes) != key) alpha &= px[x++];
        if (x > first) row.emplace_back(first, x);
      }
    }
    if (y > top && row == band) continue;
    closeBand(y);
    band.swap(row);
    bandTop = y;
  }
  closeBand(bottom);
  shape.opaque = (alpha & 0xFF000000u) == 0xFF000000u;
  return shape;
}

// The rectangles of the band that starts at rects[i], and where the next one starts.
size_t BandEnd(const std::vector<QRect>& rects, size_t i) {
  size_t j = i + 1;
  while (j < rects.size() && rects[j].top() == rects[i].top() && rects[j].height() == rects[i].height()) ++j;
  return j;
}

// Appends the band [i, j) of `from` to `to`, merged into the band that ends where it begins
// when both have the same runs (as the rows of one band have).
void AppendBand(std::vector<QRect>& to, size_t& lastBand, const std::vector<QRect>& from, size_t i, size_t j) {
  const int top = from[i].top(), height = from[i].height();
  const size_t count = j - i;
  if (lastBand < to.size() && to.size() - lastBand == count && to[lastBand].top() + to[lastBand].height() == top) {
    bool same = true;
    for (size_t k = 0; k < count && same; ++k)
      same = to[lastBand + k].left() == from[i + k].left() && to[lastBand + k].width() == from[i + k].width();
    if (same) {
      for (size_t k = lastBand; k < to.size(); ++k) to[k].setHeight(to[k].height() + height);
      return;
    }
  }
  lastBand = to.size();
  to.insert(to.end(), from.begin() + long(i), from.begin() + long(j));
}

}  // namespace

KeyedShape FindKeyedShape(const QImage& image, uint32_t key) { return FindRows(image, key, 0, image.height()); }

void FindKeyedRows(KeyedShape& shape, const QImage& image, uint32_t key, const std::vector<std::pair<int, int>>& rows) {
  // The old bands outside the rows, cut where they reach into them, and the rows' own bands,
  // top to bottom in one pass, merged at every seam: the same bands as the whole image gives.
  const std::vector<QRect>& old = shape.rects;
  std::vector<QRect> next, cut;
  next.reserve(old.size());
  size_t lastBand = SIZE_MAX, i = 0;
  bool opaque = shape.opaque;
  // Old bands, or their parts, inside rows [from, to).
  const auto keep = [&](int from, int to) {
    while (i < old.size() && old[i].top() + old[i].height() <= from) i = BandEnd(old, i);
    for (size_t k = i; k < old.size() && old[k].top() < to; k = BandEnd(old, k)) {
      const size_t j = BandEnd(old, k);
      const int top = std::max(old[k].top(), from), bottom = std::min(old[k].top() + old[k].height(), to);
      if (top == old[k].top() && bottom == old[k].top() + old[k].height()) {
        AppendBand(next, lastBand, old, k, j);
        continue;
      }
      cut.assign(old.begin() + long(k), old.begin() + long(j));
      for (QRect& r : cut) r = QRect(r.left(), top, r.width(), bottom - top);
      AppendBand(next, lastBand, cut, 0, cut.size());
    }
  };
  int at = 0;
  for (auto [top, bottom] : rows) {
    top = std::max(top, at);
    bottom = std::min(bottom, image.height());
    if (top >= bottom) continue;
    keep(at, top);
    const KeyedShape found = FindRows(image, key, top, bottom);
    for (size_t k = 0; k < found.rects.size(); k = BandEnd(found.rects, k))
      AppendBand(next, lastBand, found.rects, k, BandEnd(found.rects, k));
    // Pixels of other alpha bytes may have gone with the rows: kept as not opaque, which
    // paints the same pixels, only through a clip.
    opaque = opaque && found.opaque;
    at = bottom;
  }
  keep(at, image.height());
  shape.rects.swap(next);
  shape.opaque = opaque;
}

namespace {

// Rows [top, bottom) and columns [left, right) of an image whose pixels are opaque, painted with
// the key made transparent, kStripRows rows at a time.
class Strip {
 public:
  Strip(QPainter& painter, const QImage& image, uint32_t key) : painter_(painter), image_(image), key_(key) {}
  ~Strip() { Paint(); }

  bool Empty() const { return top_ == bottom_; }
  int Bottom() const { return bottom_; }
  void Add(int top, int bottom, int left, int right) {
    if (Empty()) {
      top_ = top, left_ = left, right_ = right;
    } else {
      left_ = std::min(left_, left), right_ = std::max(right_, right);
    }
    bottom_ = bottom;
  }
  void Paint() {
    const int width = right_ - left_;
    for (int y0 = top_; y0 < bottom_ && width > 0; y0 += kStripRows) {
      const int rows = std::min(kStripRows, bottom_ - y0);
      buffer_.resize(size_t(width) * size_t(rows));
      for (int r = 0; r < rows; ++r) {
        const auto* src = reinterpret_cast<const uint32_t*>(image_.constScanLine(y0 + r)) + left_;
        uint32_t* dst = buffer_.data() + size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x) dst[x] = ((src[x] ^ key_) & kColourBytes) ? src[x] : 0u;
      }
      const QImage strip(reinterpret_cast<const uchar*>(buffer_.data()), width, rows, width * 4,
                         QImage::Format_ARGB32_Premultiplied);
      painter_.drawImage(QPoint(left_, y0), strip);
    }
    top_ = bottom_ = 0;
  }

 private:
  QPainter& painter_;
  const QImage& image_;
  const uint32_t key_;
  int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  std::vector<uint32_t> buffer_;
};

// Pieces drawn one by one land on the same pixels as the whole image only where the painter
// maps pixels to whole pixels: no transform but a shift and a whole scale.
bool WholePixels(const QTransform& t) {
  const auto whole = [](double v) { return v == std::floor(v); };
  return t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() >= 1 && whole(t.m11()) &&
         whole(t.dx()) && whole(t.dy());
}

void PaintInside(QPainter& painter, const QImage& image, uint32_t key, const KeyedShape& shape, const QRect& area) {
  Strip strip(painter, image, key);
  const std::vector<QRect>& rects = shape.rects;
  // The bands lie top to bottom: the first that reaches the area is found, not walked to (a
  // layer whose hit shape is its shape is painted through an area of as many rectangles).
  const size_t start = size_t(std::partition_point(rects.begin(), rects.end(), [&](const QRect& r) {
                                return r.top() + r.height() <= area.top();
                              }) - rects.begin());
  for (size_t i = start, j; i < rects.size(); i = j) {
    const int top = rects[i].top(), height = rects[i].height();
    for (j = i + 1; j < rects.size() && rects[j].top() == top && rects[j].height() == height;) ++j;
    const int y0 = std::max(top, area.top()), y1 = std::min(top + height, area.bottom() + 1);
    if (y1 <= y0) {
      if (top > area.bottom()) break;
      continue;
    }
    int left = area.right() + 1, right = area.left(), runs = 0;
    for (size_t k = i; k < j; ++k) {
      const int x0 = std::max(rects[k].left(), area.left()), x1 = std::min(rects[k].right() + 1, area.right() + 1);
      if (x1 <= x0) continue;
      left = std::min(left, x0), right = std::max(right, x1);
      ++runs;
    }
    if (runs == 0) continue;
    if (runs * kCallPixels <= int64_t(right - left) * (y1 - y0)) {
      strip.Paint();
      for (size_t k = i; k < j; ++k) {
        const int x0 = std::max(rects[k].left(), area.left()), x1 = std::min(rects[k].right() + 1, area.right() + 1);
        if (x1 > x0) painter.drawImage(QPoint(x0, y0), image, QRect(x0, y0, x1 - x0, y1 - y0));
      }
      continue;
    }
    if (!strip.Empty() && strip.Bottom() != y0) strip.Paint();
    strip.Add(y0, y1, left, right);
  }
}

// Runs `paint(rect)` for each rectangle of `area` inside `whole` (all of `whole` when the area
// is empty), with the painter clipped to that rectangle where the area has several.
template <class Paint>
void EachRectangle(QPainter& painter, const QRect& whole, const QRegion& area, Paint&& paint) {
  if (area.isEmpty() || area.rectCount() == 1) {
    paint(area.isEmpty() ? whole : area.boundingRect() & whole);
    return;
  }
  painter.save();
  for (const QRect& r : area) {
    painter.setClipRect(r);
    paint(r & whole);
  }
  painter.restore();
}

// The image drawn whole through a clip: where pieces would not land on whole pixels.
void PaintClipped(QPainter& painter, const QImage& image, QRegion clip, const QRegion& area) {
  if (!area.isEmpty()) clip &= area;
  painter.save();
  painter.setClipRegion(clip, Qt::IntersectClip);
  painter.drawImage(0, 0, image);
  painter.restore();
}

}  // namespace

void PaintOpaque(QPainter& painter, const QImage& image, const QRegion& area) {
  if (image.isNull()) return;
  if (!WholePixels(painter.deviceTransform())) {
    PaintClipped(painter, image, QRegion(image.rect()), area);
    return;
  }
  EachRectangle(painter, image.rect(), area, [&](const QRect& r) {
    if (!r.isEmpty()) painter.drawImage(r.topLeft(), image, r);
  });
}

void PaintKeyed(QPainter& painter, const QImage& image, uint32_t key, const KeyedShape& shape,
                const QRegion& area) {
  if (shape.empty() || image.isNull()) return;
  if (!shape.opaque || !WholePixels(painter.deviceTransform())) {
    // Pixels written with another alpha byte, which Qt copies as they are, or a painter that
    // scales by a fraction: the image through the shape.
    QRegion clip;
    clip.setRects(shape.rects.data(), int(shape.rects.size()));
    PaintClipped(painter, image, clip, area);
    return;
  }
  const QRect bounds = area.boundingRect() & image.rect();
  if (area.rectCount() > kManyRects && int64_t(bounds.width()) * bounds.height() <= kSmallArea) {
    // A small layer painted through its hit shape (its widget's mask) is asked for an area of
    // as many rectangles as the shape has: painted a rectangle at a time, every one of them
    // would be a call of its own. Through the area as one clip it is one pass over the
    // bounds, and a clip that small keeps Qt's spans on this thread.
    painter.save();
    painter.setClipRegion(area, Qt::IntersectClip);
    PaintInside(painter, image, key & kColourBytes, shape, bounds);
    painter.restore();
    return;
  }
  EachRectangle(painter, image.rect(), area,
                [&](const QRect& r) { PaintInside(painter, image, key & kColourBytes, shape, r); });
}

}  // namespace platform::detail
