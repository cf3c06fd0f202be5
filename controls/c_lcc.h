// CLcc: the owner-drawn sortable list: a title row, rows of text cells squeezed into their
// columns with narrower fonts and an ellipsis, a position bar, hover highlight, a selected
// row, keys, a three-key sort (c_lcc_sort.h) and the hand-off of a drag on its rows to its
// parent panel. Rows and cells belong to the owner; the list only draws and reorders them.
#pragma once

#include <string>
#include <vector>

#include "controls/theme.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/window.h"

namespace volmira {

// Column flags.
inline constexpr unsigned kListLeft = 0x1000;     // left-aligned after one space
inline constexpr unsigned kListRight = 0x2000;    // right-aligned before one space
inline constexpr unsigned kListMarked = 0x10000;  // drawn on a lighter background
inline constexpr unsigned kListButton = 0x20000;  // a click reports 513 without selecting

class CLcc : public platform::Window {
 public:
  // Which part the last press on any list hit: 1 title row, 2 rows, 3 position bar, 0 else.
  static int lastPressPart;

  void Setup(int columns, const int* widths, const unsigned* flags, int rowHeight,
             int fontHeight);
  void Paint(int selection);
  virtual void DrawRows(int selection, int top, int onlyRow, int onlyColumn);
  void DrawHeader();
  void DrawScrollBar();
  void Sort(int key1, int key2, int key3);
  std::string GetCellText(int row, int column) const;
  std::string GetSelectedKey() const;
  void WarpCursorToSelection();
  // What a cell shows in a cell `cellWidth` wide: the text as drawn and the font it takes.
  struct FittedCell {
    std::string text;
    int font = 0;
  };
  FittedCell FitCell(int row, int column, int cellWidth) const;
  // The sequencer's form: repaints on black with `row` current (-1 keeps it), scrolled so that
  // `firstRow` (-1 keeps it) comes first while the row stays visible.
  void ShowRow(int row, int firstRow);

  int headerHeight = 0;
  int rowHeight = 0;
  platform::Font fonts[12];
  std::vector<int> widths;
  std::vector<int> rightEdges;
  std::vector<unsigned> aligns;
  platform::Point pressPoint{-1, -1};
  platform::Point pressDevice{-1, -1};  // the press in device pixels: the drag limit counts them
  int pressTopRow = 0;
  const std::vector<std::string>* titles = nullptr;
  std::vector<std::string>* cells = nullptr;
  int* rowCount = nullptr;
  int leftPressed = 0, rightPressed = 0;
  int synchronous = 0;
  int focusOnHover = 0;
  int lastHoverRow = -1;
  const int* busy = nullptr;
  int totalWidth = 0;
  int clientHeight = 0;
  int visibleRows = 0;
  int count = 0;
  int watchColumn = -1;
  int pointerInWatched = 0;
  int hoverRow = -1;
  int topRow = 0;
  int selectedRow = -1;
  int clickedRow = -1;
  int keyRow = -1;
  int sortColumn = 0;
  int clickedColumn = -1;
  int ignoreEnter = 0;
  // Backgrounds of the rows and of the marked columns.
  ColorRef rowBack = RgbColor(36, 32, 33);
  ColorRef markedBack = RgbColor(55, 52, 53);
  static constexpr ColorRef kNormalText = RgbColor(220, 220, 220);

 protected:
  int Rows() const { return rowCount ? *rowCount : 0; }
  bool Busy() const { return busy && *busy; }
  int BarLeft() const { return rightEdges[count] - widths[count]; }
  int ColumnLeft(int i) const { return rightEdges[i] - widths[i]; }
  bool OnRows(platform::Point p) const;
  int RowAt(int y) const { return (y - headerHeight) / rowHeight + topRow; }
  // The text colour of a row that is not the selected one.
  virtual ColorRef RowTextColor(int /*row*/) const { return kNormalText; }
  int ColumnAt(int x) const;  // the first column whose right edge lies right of x; count if none
  const std::string& Title(int column) const;
  void ScrollIntoView(int row);
  void Report(platform::LParam code);
  void Forward(uint32_t message, platform::Point point);
  void DrawCell(platform::DeviceContext& dc, int row, int column, const platform::Rect& cell,
                ColorRef back, ColorRef textColor);

  void OnPaint() override { Paint(-1); }
  void OnLButtonDown(unsigned flags, platform::Point point) override;
  void OnLButtonDblClk(unsigned flags, platform::Point point) override {
    OnLButtonDown(flags, point);
  }
  void OnMouseMove(unsigned flags, platform::Point point) override;
  void OnLButtonUp(unsigned flags, platform::Point point) override;
  void OnRButtonDown(unsigned flags, platform::Point point) override;
  void OnRButtonUp(unsigned flags, platform::Point point) override;
  bool OnMouseWheel(unsigned flags, int delta, platform::Point screenPoint) override;
  void OnKeyUp(unsigned virtualKey, unsigned repeat, unsigned flags) override;

 private:
  int pressPart_ = 0;
  int rightPressPart_ = 0;
};

}  // namespace volmira
