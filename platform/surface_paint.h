// How a window's surface is painted into its widget (not for the system's code): an opaque
// window's pixels inside the area the paint asks for, and a colour-keyed layer's pixels where
// they are not of its key colour, over what lies below, without a copy of the layer.
//
// Through a clip that is not one rectangle (a window with children has such a visible area; a
// layer's shape is one) Qt fills span by span and hands long span lists to its thread pool,
// whose wake-ups then compete with the projection's workers on every frame of a spin. So both
// are painted here in pieces that Qt copies on the painting thread, each inside a clip of one
// rectangle: an opaque window a rectangle of its area at a time; a layer's wide rectangles as
// plain copies and its ragged parts (text, smoothed edges) as short strips whose key is turned
// into transparency as they are copied, a few rows at a time.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::detail {

// The pixels of an image that are not of its key colour, as bands of rows with the same
// runs: rectangles sorted by row then column, those of one band sharing top and height.
struct KeyedShape {
  std::vector<QRect> rects;
  bool opaque = true;  // every pixel of the shape has the alpha byte 0xFF
  bool empty() const { return rects.empty(); }
};

// `key` is compared on its colour bytes only (0x00RRGGBB); `image` is Format_RGB32.
KeyedShape FindKeyedShape(const QImage& image, uint32_t key);
// The shape of the image found again in `rows` only ([top, bottom) each, in order, apart),
// the image's other rows as `shape` has them: the same rectangles as FindKeyedShape gives
// (opaque may stay false).
void FindKeyedRows(KeyedShape& shape, const QImage& image, uint32_t key, const std::vector<std::pair<int, int>>& rows);

// Paints `image` at the painter's origin inside `area` (the painter's coordinates; empty: all
// of it): the same pixels as the image drawn through a clip to the area.
void PaintOpaque(QPainter& painter, const QImage& image, const QRegion& area);

// Paints the shape's pixels of `image` at the painter's origin inside `area` (the painter's
// coordinates; empty: all of it): there the image's own pixels, everywhere else what was
// painted before. The same pixels as the image drawn through a clip to the shape.
void PaintKeyed(QPainter& painter, const QImage& image, uint32_t key, const KeyedShape& shape,
                const QRegion& area);

}  // namespace platform::detail
