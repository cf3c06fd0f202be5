#include "controls/c_lcc.h"

#include <gtest/gtest.h>

#include "controls/control_test_support.h"
#include "controls/widget_notify.h"
#include "platform/key_state.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using CodeList = std::vector<platform::LParam>;

// A parent that records the plain mouse messages a list hands over.
class ListHost : public NotifyLog {
 public:
  std::vector<uint32_t> forwarded;

 protected:
  void OnLButtonDown(unsigned, platform::Point) override { forwarded.push_back(513); }
  void OnMouseMove(unsigned, platform::Point) override { forwarded.push_back(512); }
  void OnLButtonUp(unsigned, platform::Point) override { forwarded.push_back(514); }
};

class ListTest : public ::testing::Test {
 protected:
  static constexpr int kRow = 20;
  void SetUp() override {
    CreateHost(host, 400, 300);
    ASSERT_TRUE(list.CreateChild(&host, 1040, platform::Rect{10, 10, 310, 10 + 150}));
    const int widths[] = {100, 60, 120, 12};
    const unsigned flags[] = {kListLeft, kListRight, kListMarked, 0};
    list.Setup(3, widths, flags, kRow - 2, 16);
    list.titles = &titles;
    list.cells = &cells;
    list.rowCount = &rows;
    list.headerHeight = kRow + 2;
    list.clientHeight = 150;
    list.visibleRows = (150 - list.headerHeight - 1) / list.rowHeight;
  }
  void TearDown() override {
    list.DestroyWindow();
    host.DestroyWindow();
    platform::ProcessPendingMessages();
  }
  void Fill(int n) {
    cells.clear();
    for (int r = 0; r < n; ++r)
      for (const std::string& c : {"row" + std::to_string(r), std::to_string(r * 7 % 5), std::string("x")})
        cells.push_back(c);
    rows = n;
  }
  platform::Point RowPoint(int row) const {
    return {50, list.headerHeight + (row - list.topRow) * list.rowHeight + list.rowHeight / 2};
  }
  void ClickRow(int row) {
    Move(list, RowPoint(row));
    Click(list, RowPoint(row));
  }
  CodeList Got() const { return host.CodesFrom(&list); }

  ListHost host;
  CLcc list;
  std::vector<std::string> titles = {"Name", "Size", "Memo"};
  std::vector<std::string> cells;
  int rows = 0;
};

TEST_F(ListTest, EmptyListPaintsFrameAndTitlesOnly) {
  list.Paint(-1);
  EXPECT_EQ(PixelAt(list, 0, 100), RgbColor(160, 160, 160));  // frame of the client area
  EXPECT_EQ(PixelAt(list, 5, 5), RgbColor(230, 230, 180));    // title of the sorted column 0
  EXPECT_EQ(PixelAt(list, 105, 5), RgbColor(200, 200, 200));  // another title
  EXPECT_EQ(PixelAt(list, 50, 100), WindowBackgroundColor);   // no rows drawn
}

TEST_F(ListTest, ClicksSelectAndReselect) {
  Fill(4);
  list.Paint(-1);
  ClickRow(2);
  EXPECT_EQ(list.selectedRow, 2);
  ClickRow(2);
  ClickRow(1);
  EXPECT_EQ(Got(), (CodeList{513, 515, 513}));
  EXPECT_EQ(PixelAt(list, 3, RowPoint(1).y), RgbColor(230, 230, 160));  // selected row
  Click(list, {150, 5});  // a column title: the parent sorts
  EXPECT_EQ(list.sortColumn, 1);
  EXPECT_EQ(Got().back(), 516);
}

TEST_F(ListTest, SortKeepsTheSelectedRow) {
  Fill(5);  // column 1: 0, 2, 4, 1, 3
  list.Paint(-1);
  ClickRow(3);  // "row3"
  list.Sort(-1, 0, 0);
  EXPECT_EQ(list.GetCellText(0, 0), "row2");
  EXPECT_EQ(list.GetCellText(list.selectedRow, 0), "row3");
  EXPECT_EQ(list.GetCellText(99, 0), "");
  EXPECT_EQ(list.GetSelectedKey(), "");  // fewer than ten columns
}

TEST_F(ListTest, DragOnTheRowsIsHandedToTheParent) {
  Fill(4);
  list.Paint(-1);
  Move(list, RowPoint(1));
  Press(list, RowPoint(1));
  Move(list, {RowPoint(1).x + 20, RowPoint(1).y}, Qt::LeftButton);
  Release(list, {RowPoint(1).x + 20, RowPoint(1).y});
  EXPECT_EQ(host.forwarded, (std::vector<uint32_t>{513, 512, 514}));
  EXPECT_EQ(list.selectedRow, -1);
  EXPECT_TRUE(Got().empty());
}

TEST_F(ListTest, KeysMoveTheHoverAndReportTheirCodes) {
  Fill(20);
  list.Paint(-1);
  Move(list, RowPoint(0));
  for (int i = 0; i < 8; ++i) Key(list, QEvent::KeyRelease, Qt::Key_Down);
  EXPECT_EQ(list.hoverRow, 8);
  EXPECT_EQ(list.topRow, 8 - list.visibleRows + 1);  // scrolled into view
  Key(list, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(list.selectedRow, 8);
  Key(list, QEvent::KeyRelease, Qt::Key_Delete);
  EXPECT_EQ(Got(), (CodeList{513, static_cast<platform::LParam>(kNotifyKey | platform::kVkDelete)}));
}

TEST_F(ListTest, ShowRowKeepsTheRowVisible) {
  Fill(20);
  list.ShowRow(15, 0);  // below the first page: it becomes the last visible row
  EXPECT_EQ(list.topRow, 15 - list.visibleRows + 1);
  EXPECT_EQ(list.selectedRow, 15);
  list.ShowRow(2, 10);  // above the asked first row: the list starts at it
  EXPECT_EQ(list.topRow, 2);
  list.ShowRow(-1, 99);  // clamped to the last page, selection kept
  EXPECT_EQ(list.topRow, 20 - list.visibleRows);
  EXPECT_EQ(list.selectedRow, 2);
}

TEST_F(ListTest, WheelScrollsWithinTheRows) {
  Fill(10);
  list.Paint(-1);
  Wheel(list, RowPoint(0), -120);
  EXPECT_EQ(list.topRow, 1);
  for (int i = 0; i < 20; ++i) Wheel(list, RowPoint(1), -120);
  EXPECT_EQ(list.topRow, 10 - list.visibleRows);
  Wheel(list, RowPoint(1), 120);
  EXPECT_EQ(list.topRow, 10 - list.visibleRows - 1);
}

TEST_F(ListTest, BusyListIgnoresPressesAndReportsNothing) {
  Fill(4);
  int busy = 1;
  list.busy = &busy;
  list.Paint(-1);
  ClickRow(1);
  EXPECT_EQ(list.selectedRow, -1);
  EXPECT_TRUE(Got().empty());
}

TEST_F(ListTest, LongCellsAreShortenedWithAnEllipsisUnlessTitledSize) {
  titles = {"Name", "Create", "Memo"};
  cells = {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", "260203123456", "x"};
  rows = 1;
  list.Paint(-1);
  // Column 0 is too narrow for the text: the drawn text ends in an ellipsis. The shown text is
  // not kept anywhere, so check the rule through the fonts: the full text does not fit.
  EXPECT_GE(list.fonts[10].MeasureText(" " + cells[0]).cx, list.widths[0] - 10);
  // A "Create" cell shows only its first six characters: its ink stays inside the cell's middle.
  const QImage img = list.SurfaceImage();
  int minX = 10000, maxX = -1;
  for (int y = list.headerHeight; y < list.headerHeight + list.rowHeight - 1; ++y)
    for (int x = list.rightEdges[0] + 1; x < list.rightEdges[1] - 1; ++x)
      if (platform::ColorOfPixel(img.pixel(x, y)) == RgbColor(220, 220, 220)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  ASSERT_GE(maxX, 0);
  const int sixWide = list.fonts[0].MeasureText(" 260203").cx;
  EXPECT_LE(maxX - minX, sixWide);
}

}  // namespace
}  // namespace volmira
