/*
 * Shows a table of text cells with a title row and a scroll bar, and turns mouse, wheel and key
 * input into hovering, selection and reports to the parent. Setup has to run first, since the
 * drawing methods return while count is zero. Painting and input share topRow, selectedRow and
 * hoverRow: handlers change them and then call DrawRows, which paints from them. A left press
 * records its start and the part it hit, and later moves and the release are judged by that
 * record. Cell texts are read through a pointer to one flat vector, row after row.
 */
#include "controls/c_lcc.h"

#include <algorithm>
#include <cstdlib>

#include "controls/c_lcc_sort.h"
#include "controls/dpi_scaling.h"
#include "controls/ui_fonts.h"
#include "controls/widget_notify.h"
#include "platform/key_state.h"
#include "platform/messages.h"

namespace volmira {

using platform::DeviceContext;
using platform::Point;
using platform::Rect;

namespace {

const ColorRef kFrame = RgbColor(160, 160, 160);
const ColorRef kTitleRow = RgbColor(170, 170, 170);
const ColorRef kTitleCell = RgbColor(200, 200, 200);
const ColorRef kTitleSorted = RgbColor(230, 230, 180);
const ColorRef kHover = RgbColor(100, 100, 0);
const ColorRef kSelected = RgbColor(230, 230, 160);
const ColorRef kSelectedMarked = RgbColor(210, 210, 130);
const ColorRef kBar = RgbColor(160, 160, 160);
const ColorRef kThumb = RgbColor(120, 120, 120);
const ColorRef kOuterFrame = RgbColor(120, 120, 120);
const char* const kEllipsis = "\u2026";

// The first n characters (code points) of a UTF-8 text.
std::string FirstCharacters(const std::string& s, size_t n) {
  size_t i = 0, seen = 0;
  while (i < s.size() && seen < n) {
    // Bytes of the form 10xxxxxx continue a character, so stepping over them keeps the cut from
    // splitting one. Two characters of "aéb" take three bytes.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++seen;
  }
  return s.substr(0, i);
}

size_t CharacterCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Shared by all lists: it holds the part hit by the latest left press in whichever list took it.
int CLcc::lastPressPart = 0;

void CLcc::Setup(int columns, const int* givenWidths, const unsigned* flags, int h, int f) {
  const int s = ControlDpiStep(platform::ScreenDpiX(this));
  // Each DPI step adds a quarter: a height of 20 at step 2 becomes 20 * 6 / 4 = 30. The lower
  // limit keeps the row height from reaching zero.
  rowHeight = std::max(1, h * (s + 4) / 4);
  for (int i = 0; i < 12; ++i)
    CreateScaledFont(fonts[i], f, (1350 - 45 * i) / 30, "Yu Gothic UI Semibold", false);
  count = columns;
  widths.assign(static_cast<size_t>(columns) + 1, 0);
  rightEdges.assign(static_cast<size_t>(columns) + 1, 0);
  aligns.assign(static_cast<size_t>(columns) + 1, 0);
  int edge = 0;
  // The loop includes i == columns. That extra entry is the strip of the scroll bar, so
  // givenWidths and flags must both hold columns + 1 elements.
  for (int i = 0; i <= columns; ++i) {
    widths[i] = (s + 4) * givenWidths[i] / 4;
    aligns[i] = flags[i];
    edge += widths[i];
    rightEdges[i] = edge;
  }
  totalWidth = rightEdges[columns];
}

const std::string& CLcc::Title(int column) const {
  // A static empty string lets the method return a reference that stays valid when there is no
  // such title.
  static const std::string none;
  if (!titles || column < 0 || column >= static_cast<int>(titles->size())) return none;
  return (*titles)[static_cast<size_t>(column)];
}

bool CLcc::OnRows(Point p) const {
  return count > 0 && Rect{0, headerHeight, rightEdges[count - 1], clientHeight}.Contains(p);
}

// Takes the first column whose right edge lies beyond x, so a column of zero width is not hit:
// with widths 50, 0 and 30, x = 50 gives column 2. The result is count when x is right of the last
// column, and callers must allow for that.
int CLcc::ColumnAt(int x) const {
  for (int i = 0; i < count; ++i)
    if (rightEdges[i] > x) return i;
  return count;
}

void CLcc::Paint(int selection) {
  if (!IsCreated() || count <= 0) return;
  {
    // The block ends the life of this device context before the drawing methods below open their
    // own on the same window.
    DeviceContext dc(this);
    dc.SelectPen(platform::Pen::Solid(kFrame));
    dc.SelectBrush(platform::Brush::Solid(WindowBackgroundColor));
    dc.Rectangle(GetClientRect());
  }
  if (titles) DrawHeader();
  DrawRows(selection, -1, -1, -1);
  DrawScrollBar();
}

void CLcc::ShowRow(int row, int firstRow) {
  if (!IsCreated() || count <= 0) return;
  {
    DeviceContext dc(this);
    dc.SelectPen(platform::Pen::Solid(kFrame));
    dc.SelectBrush(platform::Brush::Solid(RgbColor(0, 0, 0)));
    dc.Rectangle(GetClientRect());
  }
  // With -1 the current top row stays, even if the row is out of view. Otherwise the start is
  // limited to the valid range and then moved just far enough to show the row: with 50 rows and 10
  // visible, ShowRow(30, 5) starts at row 21.
  if (firstRow != -1) {
    firstRow = std::clamp(firstRow, 0, std::max(0, Rows() - visibleRows));
    if (row >= 0 && row < firstRow) firstRow = row;
    if (row >= 0 && row >= firstRow + visibleRows) firstRow = row - visibleRows + 1;
  }
  if (titles) DrawHeader();
  DrawRows(row, firstRow, -1, -1);
  DrawScrollBar();
}

void CLcc::DrawHeader() {
  if (!IsCreated() || count <= 0) return;
  DeviceContext dc(this);
  const int n = count;
  dc.FillRect(Rect{1, 1, std::min(rightEdges[n], rightEdges[n - 1]), headerHeight - 1}, kTitleRow);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColor(RgbColor(0, 0, 0));
  for (int i = 0; i < n; ++i) {
    if (widths[i] <= 0 || ColumnLeft(i) >= BarLeft()) continue;
    const Rect cell{ColumnLeft(i) + 1, 1, std::min(rightEdges[i], rightEdges[n]), headerHeight - 2};
    // The sign of sortColumn is ignored here, so 3 and -3 both highlight column 3.
    dc.FillRect(cell, i == std::abs(sortColumn) ? kTitleSorted : kTitleCell);
    const std::string& title = Title(i);
    int f = 11;
    for (int k = 0; k < 12; ++k)
      if (fonts[k].MeasureText(title).cx < cell.Width()) {
        f = k;
        break;
      }
    dc.SelectFont(fonts[f]);
    dc.DrawText(title, cell,
                platform::kDtCenter | platform::kDtVCenter | platform::kDtSingleLine |
                    platform::kDtNoPrefix);
  }
}

// Returns the text to draw and the index of its font. The fonts are tried in order and the first
// one that leaves room wins. Columns titled "Create", "Check" or "Size" may go on to the last font
// and are not given an ellipsis for width; the others stop at font 10 and are then shortened.
CLcc::FittedCell CLcc::FitCell(int row, int column, int cellWidth) const {
  std::string text = GetCellText(row, column);
  const std::string& title = Title(column);
  const bool squeezeOnly = title == "Create" || title == "Check" || title == "Size";
  if (title == "Create" || title == "Check") text = FirstCharacters(text, 6);
  else if (title == "link") text = FirstCharacters(text, 2);
  const unsigned flags = aligns[static_cast<size_t>(column)];
  if (flags & kListLeft) text = " " + text;
  if (flags & kListRight) text += " ";
  // A cell shows one line, so text after a line break is replaced by an ellipsis.
  const size_t lf = text.find('\n');
  if (lf != std::string::npos) text = text.substr(0, lf) + " " + kEllipsis;

  // Ten of the screen's device pixels stay free (fewer client pixels where Qt scales the list).
  const double room = cellWidth - 10 / PixelRatio();
  for (int k = 0; k < (squeezeOnly ? 12 : 11); ++k)
    if (fonts[k].MeasureText(text).cx < room) return {text, k};
  if (squeezeOnly) return {text, 11};
  // Even the eleventh font is too wide: the longest prefix with an ellipsis that fits.
  for (size_t n = std::min<size_t>(CharacterCount(text), 100);; --n) {
    std::string shortened = FirstCharacters(text, n) + kEllipsis;
    if (fonts[10].MeasureText(shortened).cx < room) return {shortened, 10};
    if (n == 0) break;
  }
  return {text, 10};
}

// The caller must have set the transparent background mode on dc, as DrawRows does, so that the
// text does not paint over the fill. If a column has both alignment flags, left wins.
void CLcc::DrawCell(DeviceContext& dc, int row, int column, const Rect& cell, ColorRef back,
                    ColorRef textColor) {
  dc.FillRect(cell, back);
  const FittedCell fitted = FitCell(row, column, cell.Width());
  dc.SelectFont(fonts[fitted.font]);
  dc.SetTextColor(textColor);
  const unsigned flags = aligns[static_cast<size_t>(column)];
  const unsigned align = (flags & kListLeft)    ? platform::kDtLeft
                         : (flags & kListRight) ? platform::kDtRight
                                                : platform::kDtCenter;
  dc.DrawText(fitted.text, cell,
              align | platform::kDtVCenter | platform::kDtSingleLine | platform::kDtNoPrefix);
}

// Here a is the new selected and hovered row, b the new top row, c the one row to paint and d the
// one column to paint; -1 leaves the state as it is or sets no limit. An empty list returns before
// a and b are stored.
void CLcc::DrawRows(int a, int b, int c, int d) {
  if (!IsCreated() || count <= 0) return;
  const int rows = Rows();
  if (rows == 0) return;
  if (b != -1) topRow = b;
  if (a != -1) selectedRow = hoverRow = a;
  // The list may have become shorter since the last call. The selection then falls back to the
  // last row and the view to the top.
  if (selectedRow >= rows) {
    selectedRow = hoverRow = rows - 1;
    topRow = 0;
  }
  // This exit comes after a and b are stored, so the state changes even when the row to paint is
  // out of view.
  if (c != -1 && (c < topRow || c >= topRow + visibleRows)) return;
  DeviceContext dc(this);
  dc.SetBkMode(platform::kTransparent);
  const int n = count;
  int lowestFilled = -1;  // slot of the lowest visible row with a non-empty cell
  for (int k = 0; k < visibleRows; ++k) {
    const int r = topRow + k;
    if (c != -1 && r != c) continue;
    const int y = headerHeight + k * rowHeight - 1;
    if (r < 0 || r >= rows) {
      dc.FillRect(Rect{1, y, rightEdges[n - 1] - 4, y + rowHeight + 1}, rowBack);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (!GetCellText(r, i).empty()) lowestFilled = k;
      if (d != -1 && i != d) continue;
      if (widths[i] <= 0 || ColumnLeft(i) >= BarLeft()) continue;
      const Rect cell{std::max(ColumnLeft(i), 1), y, std::min(rightEdges[i], BarLeft()),
                      y + rowHeight};
      const bool marked = (aligns[i] & kListMarked) != 0;
      ColorRef back = marked ? markedBack : rowBack;
      ColorRef text = RowTextColor(r);
      // Selection goes before hover, so a row that is both gets the selection colours.
      if (r == selectedRow) {
        back = marked ? kSelectedMarked : kSelected;
        text = RgbColor(0, 0, 0);
      } else if (r == hoverRow) {
        back = kHover;
      }
      DrawCell(dc, r, i, cell, back, text);
    }
    // Remembers which row was last painted as hovered, so that WarpCursorToSelection can repaint
    // it later.
    if (r == hoverRow) lastHoverRow = r;
  }
  if (c == -1) {
    // Below the last row with text the columns run down to the bottom in their colours.
    const int top = headerHeight + (lowestFilled + 1) * rowHeight - 1;
    for (int i = 0; i < n; ++i) {
      if (widths[i] <= 0 || ColumnLeft(i) >= BarLeft()) continue;
      dc.FillRect(Rect{std::max(ColumnLeft(i), 1), std::max(top, headerHeight),
                       std::min(rightEdges[i], BarLeft()), clientHeight - 1},
                  (aligns[i] & kListMarked) ? markedBack : rowBack);
    }
  }
  dc.FrameRect(GetClientRect(), kOuterFrame);
}

void CLcc::DrawScrollBar() {
  if (!IsCreated() || count <= 0) return;
  DeviceContext dc(this);
  Rect bar{BarLeft(), 0, rightEdges[count] + 1, clientHeight - 1};
  dc.FillRect(bar, kBar);
  bar = bar.Inflated(-2, -2);
  const int rows = Rows();
  if (rows > 0) {
    // The thumb covers the share of the rows in view. With a height of 200, 50 rows, topRow 10 and
    // 10 visible rows it runs from 40 to 80. Multiplying before dividing keeps the integer result
    // from collapsing to zero.
    const int top = std::max(topRow * clientHeight / rows, bar.top);
    const int bottom = std::min(clientHeight * (topRow + visibleRows) / rows, bar.bottom);
    dc.FillRect(Rect{bar.left, top, bar.right, bottom}, kThumb);
  }
}

void CLcc::Sort(int k1, int k2, int k3) {
  if (!cells || count <= 0) return;
  // Sorting moves the rows, so the selection is found again by the text of column 0. Where several
  // rows share that text, the first one becomes selected.
  const std::string remembered = selectedRow >= 0 ? GetCellText(selectedRow, 0) : std::string();
  SortListRows(*cells, count, Rows(), k1, k2, k3);
  if (selectedRow < 0) return;
  for (int r = 0; r < Rows(); ++r)
    if (GetCellText(r, 0) == remembered) {
      selectedRow = r;
      return;
    }
}

std::string CLcc::GetCellText(int row, int column) const {
  if (!cells || row < 0 || row >= Rows() || column < 0 || column >= count) return {};
  // Rows lie one after the other: with 12 columns, row 3 and column 9 give index 45. A vector
  // shorter than the row count yields empty text.
  const size_t i = static_cast<size_t>(row) * count + column;
  return i < cells->size() ? (*cells)[i] : std::string();
}

std::string CLcc::GetSelectedKey() const {
  // The key is the tenth column, so a list with fewer columns has none.
  if (count > 9 && selectedRow >= 0) return GetCellText(selectedRow, 9);
  return {};
}

void CLcc::WarpCursorToSelection() {
  const int previous = lastHoverRow;
  // hoverRow has to change before the repaint below, or the old row would be drawn as hovered
  // again.
  hoverRow = selectedRow;
  if (previous >= 0) DrawRows(-1, -1, previous, -1);
  // A list not shown, or without a selected row, has no row to put the pointer on.
  if (selectedRow < 0 || !IsWindowVisible()) return;
  const Rect window = GetWindowRect();
  const Point pointer = platform::GetCursorPos();
  // The pointer keeps its column when that lies over the list (its keys), else it comes onto it.
  const int x = std::clamp(pointer.x, window.left, std::max(window.left, window.right - 1));
  platform::SetCursorPos(x, window.top + headerHeight + (selectedRow - topRow) * rowHeight + rowHeight / 2);
}

// Changes topRow by the least amount needed and paints nothing, so the caller must redraw. With 10
// visible rows from row 0, row 12 moves the top to 3.
void CLcc::ScrollIntoView(int row) {
  if (row < 0) return;
  if (row < topRow) topRow = row;
  else if (row >= topRow + visibleRows) topRow = row - visibleRows + 1;
}

void CLcc::Report(platform::LParam code) {
  if (Busy()) return;
  Notify(this, code, synchronous && (code == kNotifyPress || code == kNotifyRightPress));
}

void CLcc::Forward(uint32_t message, Point point) {
  if (Busy()) return;
  platform::Window* parent = Parent();
  if (!parent) return;
  // The parent takes the point in its own client coordinates, as its own press would give it.
  const platform::LParam l = platform::LParamOfPoint(parent->ScreenToClient(ClientToScreen(point)));
  const platform::WParam w = message == platform::kWmLButtonUp ? 0 : platform::kMkLButton;
  // SendMessage returns after the parent has handled the press, so the parent knows of it before
  // the move that OnMouseMove posts next.
  if (synchronous && message == platform::kWmLButtonDown) parent->SendMessage(message, w, l);
  else parent->PostMessage(message, w, l);
}

void CLcc::OnLButtonDown(unsigned flags, Point point) {
  if (Busy() || count <= 0) return;
  // A press with Shift counts as a right press. rightPressed then makes OnLButtonUp pass the
  // release on to OnRButtonUp.
  if (flags & platform::kMkShift) {
    OnRButtonDown(flags, point);
    return;
  }
  SetCapture();
  pressPoint = point;
  // Kept in device pixels as well, because OnMouseMove measures its drag distance in them.
  pressDevice = DevicePoint(point);
  pressTopRow = topRow;
  const int n = count;
  if (Rect{0, 0, rightEdges[n - 1], headerHeight - 1}.Contains(point)) pressPart_ = 1;
  else if (Rect{0, headerHeight, rightEdges[n - 1], clientHeight}.Contains(point)) pressPart_ = 2;
  else if (Rect{BarLeft(), 0, rightEdges[n], clientHeight - 1}.Contains(point)) pressPart_ = 3;
  else pressPart_ = 0;
  lastPressPart = pressPart_;
  leftPressed = 1;
}

void CLcc::OnMouseMove(unsigned, Point point) {
  if (!HasFocus() && focusOnHover) SetFocus();
  const int rows = Rows();
  if (rows == 0 || count <= 0) return;
  // A pressPoint of {-1, -1} means that no left press is in progress.
  const bool pressed = pressPoint.x != -1 || pressPoint.y != -1;
  if (!pressed) {
    const int previous = hoverRow;
    const int row = RowAt(point.y);
    if (point.y < headerHeight || row >= rows) {
      hoverRow = -1;
      if (previous >= 0) DrawRows(-1, -1, previous, -1);
      if (watchColumn != -1) Report(kNotifyMiddlePress);
      return;
    }
    hoverRow = row;
    if (previous != row) {
      if (previous >= 0) DrawRows(-1, -1, previous, -1);
      DrawRows(-1, -1, row, -1);
    }
  } else if (pressPart_ == 2) {
    const platform::Point at = DevicePoint(point);
    const int dx = at.x - pressDevice.x, dy = at.y - pressDevice.y;
    // Compares squares and so needs no root: 8 across and 15 down give 64 + 225 = 289, which just
    // reaches 17 squared and starts the drag.
    if (dx * dx + dy * dy >= 17 * 17) {
      // A drag on the rows moves the panel the list sits in.
      if (leftPressed) Forward(platform::kWmLButtonDown, point);
      Forward(platform::kWmMouseMove, point);
      // With both marks cleared, further moves count as hovering, and the coming release takes the
      // branch of OnLButtonUp that forwards it to the parent.
      leftPressed = 0;
      pressPoint = {-1, -1};
    }
  } else if (pressPart_ == 3) {
    const int old = topRow;
    // Counts from the top row at the press, not the current one, so rounding does not add up over
    // many moves. With 100 rows and a height of 201, 20 pixels scroll 10 rows.
    topRow = pressTopRow + (point.y - pressPoint.y) * rows / std::max(1, clientHeight - 1);
    topRow = std::clamp(topRow, 0, std::max(0, rows - visibleRows));
    if (topRow != old) DrawRows(-1, -1, -1, -1);
    DrawScrollBar();
  }
  // The value -9 watches the area of all columns together, while a column index watches that
  // column from top to bottom. The state is reported on each move that gets here, not just when it
  // changes.
  if (watchColumn == -9) {
    pointerInWatched = Rect{0, 0, rightEdges[count - 1], clientHeight - 1}.Contains(point);
    Report(kNotifyMiddlePress);
  } else if (watchColumn >= 0 && watchColumn < count) {
    pointerInWatched =
        Rect{ColumnLeft(watchColumn), 0, rightEdges[watchColumn], clientHeight}.Contains(point);
    Report(kNotifyMiddlePress);
  }
}

void CLcc::OnLButtonUp(unsigned flags, Point point) {
  if (Busy()) return;
  ReleaseCapture();
  if (rightPressed) {
    OnRButtonUp(flags, point);
    return;
  }
  if (leftPressed) {
    leftPressed = 0;
    if (pressPart_ == 1) {
      // A click on the titles records the column and reports it; the rows are not sorted here.
      sortColumn = ColumnAt(point.x);
      Report(kNotifyRightPress);
    } else if (pressPart_ == 2 && hoverRow != -1) {
      clickedColumn = ColumnAt(point.x);
      clickedRow = RowAt(point.y);
      // A click in a button column reports the cell but leaves the selection alone. In other
      // columns a click on the row already selected sends a different code.
      if (clickedColumn < count && (aligns[clickedColumn] & kListButton)) {
        Report(kNotifyPress);
      } else {
        const int was = selectedRow;
        selectedRow = clickedRow;
        Report(was == clickedRow ? kNotifyReselect : kNotifyPress);
      }
      DrawRows(-1, -1, -1, -1);
    }
  } else {
    Forward(platform::kWmLButtonUp, point);  // the end of a drag handed to the parent
  }
  pressPoint = {-1, -1};
}

void CLcc::OnRButtonDown(unsigned, Point point) {
  SetCapture();
  rightPressed = 1;
  rightPressPart_ = OnRows(point) ? 2 : 0;
}

void CLcc::OnRButtonUp(unsigned, Point point) {
  ReleaseCapture();
  if (!rightPressed) return;
  rightPressed = 0;
  if (!OnRows(point)) return;
  // Saved in keyRow because hoverRow is cleared before the parent receives the posted report.
  keyRow = hoverRow;
  if (rightPressPart_ == 2) clickedColumn = ColumnAt(point.x);
  hoverRow = -1;
  if (!Busy()) PostNotify(this, kNotifyRightRelease);
}

bool CLcc::OnMouseWheel(unsigned flags, int delta, Point screenPoint) {
  // Turning the wheel cancels a held right press, so its release reports nothing. That lets the
  // right button serve as the switch for steps of four rows.
  rightPressed = 0;
  const int rows = Rows();
  const int step = (flags & platform::kMkRButton) ? 4 : 1;
  const int old = topRow;
  topRow = std::clamp(topRow + (delta < 0 ? step : -step), 0, std::max(0, rows - visibleRows));
  if (topRow != old) {
    const int previous = hoverRow;
    const Point p = ScreenToClient(screenPoint);
    const int row = RowAt(p.y);
    // Scrolling puts another row under a pointer that has not moved, so the hovered row is worked
    // out anew.
    hoverRow = p.y >= headerHeight && row < rows ? row : -1;
    if (previous >= 0) DrawRows(-1, -1, previous, -1);
    DrawRows(-1, -1, -1, -1);
    DrawScrollBar();
  }
  return true;
}

void CLcc::OnKeyUp(unsigned vk, unsigned, unsigned) {
  using namespace platform;
  switch (vk) {
    case kVkTab:
    case kVkPrior:
    case kVkNext:
    case kVkEnd:
    case kVkHome:
    case kVkInsert:
    case kVkDelete:
      // These keys do not scroll the list or change the selection. The row that was hovered goes
      // to keyRow, and the key code is merged into the report.
      keyRow = hoverRow;
      hoverRow = -1;
      WarpCursorToSelection();
      Report(kNotifyKey | static_cast<LParam>(vk));
      break;
    case kVkReturn:
    case kVkRight:
      // ignoreEnter blocks just the Enter key; the right arrow still selects the hovered row.
      if (vk == kVkReturn && ignoreEnter) break;
      selectedRow = hoverRow;
      WarpCursorToSelection();
      ScrollIntoView(selectedRow);
      DrawRows(selectedRow, -1, -1, -1);
      DrawScrollBar();
      Report(kNotifyPress);
      break;
    case kVkUp:
    case kVkDown: {
      const int rows = Rows();
      if (rows == 0) break;
      // The arrows move the hover and leave the selection to Enter or the right arrow. With no
      // hovered row, -1, both arrows lead to row 0.
      hoverRow = std::clamp(hoverRow + (vk == kVkUp ? -1 : 1), 0, rows - 1);
      ScrollIntoView(hoverRow);
      DrawRows(-1, -1, -1, -1);
      DrawScrollBar();
      break;
    }
    default:
      break;
  }
}

}  // namespace volmira
