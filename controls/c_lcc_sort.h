// Row order of the sortable list: up to three keys, a negative key sorts its column
// descending; cells of digits and "." compare as numbers, others as UTF-16 code units.
#pragma once

#include <string>
#include <vector>

namespace volmira {

// -1, 0 or 1 for two cells, as the list compares them.
int CompareListCells(const std::string& a, const std::string& b);

// Compares rows a and b of a row-after-row cell table of `count` columns.
int CompareListRows(const std::vector<std::string>& cells, int count, int a, int b, int k1,
                    int k2, int k3);

// Sorts the rows of the table in place (each row's cells move together).
void SortListRows(std::vector<std::string>& cells, int count, int rows, int k1, int k2, int k3);

}  // namespace volmira
