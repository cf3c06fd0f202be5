#pragma once
// Molar extinction coefficients of deoxy- and oxyhemoglobin in water (cm^-1/M) for every
// nanometre 0..1000: Prahl's tabulation (every 2 nm from 250 nm, both columns rounded to
// whole numbers), odd wavelengths the mean of their neighbours, zero below 250 nm.

#include <array>

struct HemoglobinPair {
  double deoxy;
  double oxy;
};
using HemoglobinTable = std::array<HemoglobinPair, 1001>;

void FillHemoglobinTable(HemoglobinTable& table);
// The table, filled on first use.
const HemoglobinTable& SharedHemoglobinTable();
