/*
 * Keeps the trace list as a flat table of text and maps between its rows and the traces. The ID
 * cell is the link: a row's slot is parsed from that text, and a slot's row is found by scanning
 * for it. Sorting moves whole rows, so whatever must survive a sort is held as a slot, not as a
 * row. Marks live both in the cells and in the records, and the marking methods change the two
 * together.
 */
#include "viewer/tracing/trace_list.h"

#include <algorithm>
#include <cstdlib>

#include "controls/c_lcc_sort.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "viewer/data/side_files.h"

namespace volmira {

TraceList::TraceList() : cells(static_cast<size_t>(kMaxTraces) * kColumns), titles(kColumns) {
  SetTitles(false, false);
}

void TraceList::Rebuild(const std::vector<TraceRecord>& traces, double voxelSize) {
  std::fill(cells.begin(), cells.end(), std::string());
  rowCount = static_cast<int>(std::min<size_t>(traces.size(), kMaxTraces));
  selectedRow = -1;
  for (int r = 0; r < rowCount; ++r) {
    // The ID cell must be written before UpdateRow, which finds its row through it.
    Cell(r, 0) = FormatText("%d", r);
    Cell(r, kIdColumn) = FormatText("%d", traces[r].id);
    UpdateRow(traces[r], voxelSize);
  }
}

void TraceList::UpdateRow(const TraceRecord& t, double voxelSize) {
  const int row = RowOfSlot(t.id - 1);
  if (row < 0) return;
  Cell(row, kMarkColumn) = t.marked ? kMark : "";
  Cell(row, kColorColumn) = FormatText("%d", t.colorIndex);
  Cell(row, kInputColumn) = FormatText("%d", static_cast<int>(t.inputNodes.size()));
  Cell(row, kLengthColumn) = TraceLengthText(t, voxelSize);
}

int TraceList::SlotOfRow(int row) const {
  if (row < 0 || row >= rowCount) return -1;
  // An empty or non-numeric cell parses as 0 and so gives no slot; ID 7 gives slot 6.
  const int id = std::atoi(Cell(row, kIdColumn).c_str());
  return id > 0 ? id - 1 : -1;
}

int TraceList::CurrentSlot() const { return SlotOfRow(selectedRow); }

int TraceList::RowOfSlot(int slot) const {
  // Rows without a valid ID also yield -1, so without this test a search for -1 would match one of
  // them.
  if (slot < 0) return -1;
  for (int r = 0; r < rowCount; ++r)
    if (SlotOfRow(r) == slot) return r;
  return -1;
}

bool TraceList::ToggleMark(int row, std::vector<TraceRecord>& traces) {
  if (row >= 0 && row < rowCount) {
    std::string& m = Cell(row, kMarkColumn);
    m = (m.empty() || m == "☆") ? kMark : "";
    const int slot = SlotOfRow(row);
    // The slot indexes the records directly, so the trace with ID n has to be stored at n - 1.
    if (slot >= 0 && slot < static_cast<int>(traces.size())) traces[slot].marked = !m.empty();
  }
  return AnyMarked();
}

bool TraceList::AnyMarked() const {
  for (int r = 0; r < rowCount; ++r)
    if (Cell(r, kMarkColumn) == kMark) return true;
  return false;
}

bool TraceList::MarkAllOrNone(std::vector<TraceRecord>& traces) {
  bool any = false;
  for (int r = 0; r < rowCount; ++r) any = any || !Cell(r, kMarkColumn).empty();
  for (int r = 0; r < rowCount; ++r) Cell(r, kMarkColumn) = any ? "" : kMark;
  for (TraceRecord& t : traces) t.marked = !any;
  titles[kMarkColumn] = any ? "☆" : kMark;
  return !any;
}

void TraceList::SortByTitle(int column) {
  if (column < 0 || column >= kColumns) return;
  // Each column remembers its own direction: clicking 4, then 5, then 4 again sorts by 4 in its
  // stored direction without flipping it.
  if (column == lastSortColumn) reverseSort[column] = !reverseSort[column];
  lastSortColumn = column;
  Sort(column);
}

void TraceList::Sort(int column) {
  // The slot is taken before the rows move and looked up again afterwards, so the selection
  // follows its trace.
  const int slot = CurrentSlot();
  SortListRows(cells, kColumns, rowCount, reverseSort[column] ? -column : column, kIdColumn, 0);
  selectedRow = RowOfSlot(slot);
}

int TraceList::CenteredTopRow(int visible) const {
  // With 20 rows and 5 visible, row 10 gives top 8, row 18 gives 15 so that the last page stays
  // full, and row 1 gives -1, raised to 0.
  int top = selectedRow - visible / 2;
  if (selectedRow >= rowCount - visible / 2) top = rowCount - visible;
  return std::max(top, 0);
}

void TraceList::SetTitles(bool japanese, bool allMarked) {
  titles = {"", allMarked ? kMark : "☆", "ID", japanese ? "色" : "col", japanese ? "入力" : "node",
            japanese ? "長さ" : "length"};
}

void TraceList::LoadSortKeys() {
  lastSortColumn = std::clamp(LoadProfileInt("Tracer", "LastSortCol", 2), 0, kColumns - 1);
  // Columns without a stored flag stay unreversed. Loading sets the keys but does not sort the
  // rows.
  reverseSort.fill(0);
  const std::vector<std::string> parts = side_files::SplitBlanks(LoadProfileText("Tracer", "ReverseSort", ""), kColumns);
  for (size_t i = 0; i < parts.size(); ++i) reverseSort[i] = std::atoi(parts[i].c_str()) != 0;
}

void TraceList::SaveSortKeys() const {
  std::string text;
  for (int flag : reverseSort) text += FormatText("%d ", flag);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  SaveProfileInt("Tracer", "LastSortCol", lastSortColumn);
  SaveProfileText("Tracer", "ReverseSort", text);
}

}  // namespace volmira
