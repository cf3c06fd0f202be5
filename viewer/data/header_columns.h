#pragma once
// The data browser's list columns taken from MetaImage headers, and the one-time completion
// of an acquisition header's product block (`WriteMhdSidecar`).
//
// The browser calls WriteMhdSidecar once for its whole list after it has put each item's
// data path into column 9. A raw or kdz item whose header has no sound speed yet gets its
// product keys from the acquisition's profile.json, or from the acquisition folders' names,
// and its header is completed: only the product keys are replaced, other lines (DimSize,
// ElementType ...) stay where they are, a header that needs no change is not touched, the
// file is replaced through a temporary, and an item without a header gets none.

#include <array>
#include <string>
#include <vector>

// One row of the data list: 22 text cells (0 item number ... 9 data path ... 21 memo).
struct DataListRow {
  std::array<std::string, 22> cells;
};

// The browser's side: its own fillers of zvol and DICOM rows, the caption of its update
// button, and its thumbnail refresh of one row.
class DataListLink {
 public:
  virtual ~DataListLink() = default;
  virtual void FormatDataRow(int /*row*/, const std::string& /*dataPath*/) {}
  virtual void FormatDicomRow(int /*row*/, const std::string& /*dataPath*/) {}
  virtual void SetUpdateCaption(const std::string& /*caption*/) {}
  virtual void RefreshRow(int /*row*/) {}
};

// "yymmdd hhmmss" -> "yy/mm/dd hh:mm" ("---" for an all-zero date); other lengths unchanged.
std::string FormatDateTime(const std::string& text);
// Line feeds become blanks; the non-empty texts joined by ", " (the fourth by " / ").
std::string JoinListField(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d);
// Column 2: the saved-view mark of the row's data.
void FindThumbnailPath(std::vector<DataListRow>& rows, int row, bool redraw, DataListLink& link);

// Fills the header columns of one row from the item's .mhd and returns its four
// descriptions (the header's three and the view settings' description).
void ReadMhdKeys(std::vector<DataListRow>& rows, int row, const std::string& dataPath,
                 std::array<std::string, 4>& descriptions, DataListLink& link);
// The data name of the list.
std::string ReadMhdDateTime(const std::string& dataPath);
// Refreshes every row of the list.
void WriteMhdSidecar(std::vector<DataListRow>& rows, DataListLink& link);
