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

// The 17-pixel limit counts the pixels the pointer moved on the screen, also where the layer
// scales the window (run at 192 dpi as well).
TEST_F(ListTest, DevicePixelsCountTheDragLimit) {
  Fill(4);
  list.Paint(-1);
  const double r = list.PixelRatio();
  const platform::Point at{static_cast<int>(RowPoint(1).x * r), static_cast<int>(RowPoint(1).y * r)};
  const struct {
    int dx, dy;
    bool handed;
  } cases[] = {{16, 0, false}, {12, 11, false}, {17, 0, true}, {0, -17, true}, {12, 13, true}};
  for (const auto& c : cases) {
    host.forwarded.clear();
    MoveAtDevice(list, at);
    PressAtDevice(list, at);
    MoveAtDevice(list, {at.x + c.dx, at.y + c.dy});
    ReleaseAtDevice(list, {at.x + c.dx, at.y + c.dy});
    EXPECT_EQ(!host.forwarded.empty(), c.handed) << c.dx << "," << c.dy;
  }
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

// The ten pixels a cell keeps free are the screen's, also where Qt scales the list (run at
// 192 dpi as well): a text fits a cell ten device pixels wider than it in the widest font.
TEST_F(ListTest, CellsKeepTenDevicePixelsFree) {
  titles = {"Wave", "Create", "Size"};
  cells = {"756/835", "x", "y"};
  rows = 1;
  const double r = list.PixelRatio();
  const int text = list.fonts[0].MeasureText(" 756/835").cx;  // left-aligned: a space before
  const int fits = text + static_cast<int>(10 / r) + 1;
  EXPECT_EQ(list.FitCell(0, 0, fits).font, 0) << fits;
  EXPECT_EQ(list.FitCell(0, 0, fits).text, " 756/835");
  EXPECT_GT(list.FitCell(0, 0, fits - 1).font, 0);
}

TEST_F(ListTest, LongCellsAreShortenedWithAnEllipsisUnlessTitled) {
  titles = {"Name", "Create", "Size"};
  cells = {"ABCDEFGHIJ", "260203123456", "ABCDEFGHIJ", "two\nlines", "x", "y"};
  rows = 2;
  const int narrow = 50;
  const CLcc::FittedCell name = list.FitCell(0, 0, narrow);
  ASSERT_GE(name.text.size(), 3u);
  EXPECT_EQ(name.text.substr(name.text.size() - 3), "\u2026");
  EXPECT_EQ(name.font, 10);
  // The longest prefix that fits: one more character would not.
  const std::string prefix = name.text.substr(0, name.text.size() - 3);  // " ABC..."
  EXPECT_EQ(std::string(" ABCDEFGHIJ").rfind(prefix, 0), 0u);
  EXPECT_LT(list.fonts[10].MeasureText(name.text).cx, narrow - 10);
  const std::string longer = std::string(" ABCDEFGHIJ").substr(0, prefix.size() + 1) + "\u2026";
  EXPECT_GE(list.fonts[10].MeasureText(longer).cx, narrow - 10);
  // "Create" keeps its first six characters; "Size" is only squeezed, never shortened.
  EXPECT_EQ(list.FitCell(0, 1, 200).text, "260203 ");  // right-aligned: a space after
  const CLcc::FittedCell size = list.FitCell(0, 2, 30);
  EXPECT_EQ(size.text, "ABCDEFGHIJ");
  EXPECT_EQ(size.font, 11);
  // A line feed ends the shown text with an ellipsis; roomy cells take the widest font.
  EXPECT_EQ(list.FitCell(1, 0, 300).text, " two \u2026");
  EXPECT_EQ(list.FitCell(1, 0, 300).font, 0);
}

}  // namespace
}  // namespace volmira
