/*
 * Expands the tabulated even wavelengths into one entry per nanometre and keeps a shared copy.
 */
#include "viewer/data/hemoglobin_table.h"

#include <cstddef>

namespace {

struct TabulatedRow {
  int deoxy;
  int oxy;
};

// Every even wavelength from 250 to 1000 nm.
constexpr TabulatedRow kTabulation[] = {
#include "viewer/data/hemoglobin_table_data.inc"
};
// From 250 to 1000 in steps of 2: 750 / 2 + 1 = 376 rows.
static_assert(sizeof kTabulation / sizeof kTabulation[0] == 376);

}  // namespace

void FillHemoglobinTable(HemoglobinTable& table) {
  for (auto& pair : table) pair = {0, 0};
  for (int nm = 250; nm <= 1000; nm += 2) {
    const TabulatedRow& row = kTabulation[(nm - 250) / 2];
    table[std::size_t(nm)] = {double(row.deoxy), double(row.oxy)};
  }
  // Needs the even entries already in place: 999 reads 998 and 1000.
  for (int nm = 251; nm <= 999; nm += 2) {
    table[std::size_t(nm)] = {
        (table[std::size_t(nm - 1)].deoxy + table[std::size_t(nm + 1)].deoxy) * 0.5,
        (table[std::size_t(nm - 1)].oxy + table[std::size_t(nm + 1)].oxy) * 0.5};
  }
}

const HemoglobinTable& SharedHemoglobinTable() {
  // Initialisation of a local static runs once, even when threads race to it.
  static const HemoglobinTable table = [] {
    HemoglobinTable t;
    FillHemoglobinTable(t);
    return t;
  }();
  return table;
}
