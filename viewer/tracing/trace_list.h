// The tracer's trace list as data: six text cells a row (creation number, mark, ID, colour,
// input count, length), the selected row, the marks and the sort keys ([Tracer] LastSortCol
// and ReverseSort). The list control (CLcc) draws these cells; rows are addressed by row,
// traces by slot (the ID cell less 1), since sorting reorders rows in place.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "viewer/data/trace_file.h"

namespace volmira {

class TraceList {
 public:
  static constexpr int kColumns = 6;
  static constexpr int kMarkColumn = 1, kIdColumn = 2, kColorColumn = 3, kInputColumn = 4, kLengthColumn = 5;
  static constexpr const char* kMark = "★";

  TraceList();

  std::vector<std::string> cells;  // kMaxTraces rows of kColumns
  std::vector<std::string> titles;
  int rowCount = 0;
  int selectedRow = -1;
  int lastSortColumn = 2;
  std::array<int, kColumns> reverseSort{};

  // Rows for the traces in slot order, marks from the records, no selection.
  void Rebuild(const std::vector<TraceRecord>& traces, double voxelSize);
  // The cells of one trace's row (found by its ID) from the record.
  void UpdateRow(const TraceRecord& t, double voxelSize);
  std::string& Cell(int row, int column) { return cells[static_cast<size_t>(row) * kColumns + column]; }
  const std::string& Cell(int row, int column) const { return cells[static_cast<size_t>(row) * kColumns + column]; }
  // The selected row's trace slot, -1 without one (or with an ID cell that is not positive).
  int CurrentSlot() const;
  int SlotOfRow(int row) const;
  int RowOfSlot(int slot) const;
  void SelectSlot(int slot) { selectedRow = RowOfSlot(slot); }

  // A click in the mark column: "★" when the cell was empty or "☆", else empty. The trace's
  // record follows. Returns whether any row is now marked.
  bool ToggleMark(int row, std::vector<TraceRecord>& traces);
  bool AnyMarked() const;
  // A click on the mark title: clears every mark when some row is marked, else marks all.
  // Returns whether the rows are now all marked.
  bool MarkAllOrNone(std::vector<TraceRecord>& traces);
  // A click on another title: the same column again reverses it; sorts by the column, then ID.
  void SortByTitle(int column);
  void Sort(int column);
  // The top row that centres the selection among `visible` rows.
  int CenteredTopRow(int visible) const;

  void SetTitles(bool japanese, bool allMarked);
  void LoadSortKeys();
  void SaveSortKeys() const;
};

}  // namespace volmira
