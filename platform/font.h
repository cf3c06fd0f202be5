// Fonts by face, cell height, width and weight.
//
// Height h > 0 is the cell height in pixels (ascent plus descent: a line of text is exactly
// h high), h < 0 the character height -h (the em), h = 0 the default (16-pixel cells).
// Width w > 0 is the average character width in pixels: the face is squeezed or stretched
// horizontally so that its average character measures w; 0 keeps the face's own aspect.
// Weight 400 is normal, 600 semibold, 700 bold. The system's faces "Yu Gothic UI" and
// "Yu Gothic UI Semibold" resolve to an installed face with Japanese glyphs (IPA P Gothic,
// else Noto Sans CJK JP); other faces go to fontconfig with the same fallback.
// Text is drawn without antialiasing so that pixels are the same on every run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/geometry.h"

class QFont;

namespace platform {

inline constexpr int kFwNormal = 400;
inline constexpr int kFwSemibold = 600;
inline constexpr int kFwBold = 700;

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&);
  Font& operator=(const Font&);

  bool Create(int height, int width, int weight, const std::string& face, bool italic = false);
  void Delete();
  bool IsNull() const { return !data_; }

  int CellHeight() const;        // line height
  int Ascent() const;
  int Descent() const;
  int AverageCharWidth() const;
  int RequestedHeight() const;
  int RequestedWidth() const;
  int Weight() const;
  const std::string& Face() const;

  // Width and height of one line of text (no line breaks interpreted).
  Size MeasureText(std::string_view utf8) const;

  // The Qt font and the horizontal stretch the layer draws it with.
  const QFont& GetQFont() const;

 private:
  struct Data;
  std::shared_ptr<const Data> data_;
};

// The default font of windows that select none (the system's UI face, 16-pixel cells).
const Font& DefaultFont();

}  // namespace platform
