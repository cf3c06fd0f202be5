/*
 * Turns a request for face, height, width and weight into a Qt font and the metrics that layout
 * code asks for. Create() works everything out once and stores it in a record that is not changed
 * afterwards; copies of a Font share that record, so calling Create() or Delete() on one copy
 * leaves the others as they were. Without a record, the metrics and the Qt font come from
 * DefaultFont().
 */
#include "platform/font.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace platform {

struct Font::Data {
  QFont font;
  std::string face;
  int requestedHeight = 0;
  int requestedWidth = 0;
  int weight = kFwNormal;
  int cellHeight = 0;
  int ascent = 0;
  int averageWidth = 0;
};

namespace {

constexpr int kDefaultCellHeight = 16;

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The installed faces that stand for the system's own.
QStringList FamiliesFor(const std::string& face, int* weight) {
  const QStringList japanese = {"IPAPGothic", "Noto Sans CJK JP", "IPAGothic"};
  const QStringList fixedJapanese = {"IPAGothic", "Noto Sans Mono CJK JP", "IPAPGothic"};
  // The face name can only raise the weight: a request for 700 with a "Semibold" face stays 700.
  if (face.find("Semibold") != std::string::npos) *weight = std::max(*weight, kFwSemibold);
  if (face.find("Bold") != std::string::npos && face.find("Semibold") == std::string::npos)
    *weight = std::max(*weight, kFwBold);
  if (StartsWith(face, "Yu Gothic") || StartsWith(face, "Meiryo") || face == "MS UI Gothic" ||
      face == "MS PGothic" || face.empty() || face == "MS Shell Dlg" || face == "System")
    return japanese;
  if (face == "MS Gothic") return fixedJapanese;
  // The requested face comes first, the Japanese ones after it, so glyphs it lacks can still be
  // found.
  QStringList families{QString::fromStdString(face)};
  families.append(japanese);
  return families;
}

QFont BaseFont(const QStringList& families, int weight, bool italic) {
  QFont f;
  f.setFamilies(families);
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight <= 0 ? kFwNormal : weight, 1, 1000)));
  f.setItalic(italic);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  f.setKerning(false);
  return f;
}

// Takes the font by value, so trying a size leaves the caller's font alone.
int MetricHeight(QFont f, int pixelSize) {
  f.setPixelSize(pixelSize);
  return QFontMetrics(f).height();
}

}  // namespace

Font::Font() = default;
Font::~Font() = default;
Font::Font(const Font&) = default;
Font& Font::operator=(const Font&) = default;

bool Font::Create(int height, int width, int weight, const std::string& face, bool italic) {
  auto d = std::make_shared<Data>();
  d->face = face;
  d->requestedHeight = height;
  d->requestedWidth = width;
  int w = weight <= 0 ? kFwNormal : weight;
  QStringList families = FamiliesFor(face, &w);
  d->weight = w;
  QFont f = BaseFont(families, w, italic);

  int pixel = 0;
  int cell = 0;
  if (height < 0) {
    pixel = -height;  // character height: the em
    cell = MetricHeight(f, pixel);
  } else {
    cell = height == 0 ? kDefaultCellHeight : height;
    // The largest em whose cell (ascent + descent) still fits the requested cell height.
    int lo = 1, hi = std::max(2, cell * 2);
    // The middle is rounded up because lo = mid must advance: with lo 7 and hi 8, rounding down
    // would give 7 again and never end. Size 1 is the floor, taken untested.
    while (lo < hi) {
      int mid = (lo + hi + 1) / 2;
      if (MetricHeight(f, mid) <= cell) lo = mid; else hi = mid - 1;
    }
    pixel = lo;
  }
  f.setPixelSize(std::max(1, pixel));
  QFontMetricsF natural(f);
  if (width > 0 && natural.averageCharWidth() > 0) {
    // Stretch is a percentage of the unstretched average: a natural 8 pixels and a requested 6
    // give 75.
    int stretch = static_cast<int>(std::lround(100.0 * width / natural.averageCharWidth()));
    f.setStretch(std::clamp(stretch, 1, 4000));
  }
  QFontMetrics m(f);
  d->font = f;
  d->cellHeight = cell;
  // Capped at the cell so that Descent(), the cell less the ascent, cannot go negative.
  d->ascent = std::min(m.ascent(), cell);
  d->averageWidth = width > 0 ? width : m.averageCharWidth();
  data_ = std::move(d);
  return true;
}

void Font::Delete() { data_.reset(); }

// The fallback ends there, since DefaultFont() returns a font that has been through Create().
int Font::CellHeight() const { return data_ ? data_->cellHeight : DefaultFont().CellHeight(); }
int Font::Ascent() const { return data_ ? data_->ascent : DefaultFont().Ascent(); }
int Font::Descent() const { return CellHeight() - Ascent(); }
int Font::AverageCharWidth() const {
  return data_ ? data_->averageWidth : DefaultFont().AverageCharWidth();
}
int Font::RequestedHeight() const { return data_ ? data_->requestedHeight : 0; }
int Font::RequestedWidth() const { return data_ ? data_->requestedWidth : 0; }
int Font::Weight() const { return data_ ? data_->weight : kFwNormal; }

const std::string& Font::Face() const {
  static const std::string none;
  return data_ ? data_->face : none;
}

const QFont& Font::GetQFont() const { return data_ ? data_->font : DefaultFont().GetQFont(); }

Size Font::MeasureText(std::string_view utf8) const {
  QFontMetrics m(GetQFont());
  QString s = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
  // The height is the cell's, not Qt's own, so lines measure exactly as requested.
  return Size{m.horizontalAdvance(s), CellHeight()};
}

const Font& DefaultFont() {
  // Built on the first call, not at program start, because Qt fonts need the application object to
  // exist.
  static const Font f = [] {
    Font font;
    font.Create(0, 0, kFwNormal, "Yu Gothic UI");
    return font;
  }();
  return f;
}

}  // namespace platform
