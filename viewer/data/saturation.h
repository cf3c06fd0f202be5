#pragma once
// The two-wavelength unmixing of deoxy- and oxyhaemoglobin: one formula for the viewer's
// saturation colours and statistics, sorvel's vessel saturation and its trace statistic.
//
// A difference ratio g = (u − t) / t of the secondary signal u against the primary t is
// limited to ±0.99, turned into R = g / (g + 1), and the saturation (a fraction; percent is
// 100 times it) solved from the extinction coefficients of both wavelengths.

namespace volmira {

// Hemoglobin coefficients of the data set's two wavelengths: (a, c) the primary's deoxy and
// oxy values, (b, d) the secondary's (VolumeDataSet::extinction in that order: a, c, b, d).
struct Extinction {
  double a = 0, c = 0, b = 0, d = 0;
};

double DiffToSaturation(double ratio, const Extinction& e);
int SaturationToDiff(double saturation, const Extinction& e);  // -127..127

}  // namespace volmira
