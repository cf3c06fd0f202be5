/*
 * Checks result names with and without a wavelength at the end, and the wavelength parser alone.
 */
#include "viewer/data/output_names.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNames, WavelengthStaysAtTheEnd) {
  // Also covers 499, just below the range, a letter among the digits, and a folder with a dot
  // whose file has no extension.
  struct Case {
    const char* data;
    const char* suffix;
    const char* base;
  } cases[] = {
      {"/d/scan_797.raw", "thin", "/d/scan_thin_797"},
      {"/d/scan_797.kdz", "mf", "/d/scan_mf_797"},
      {"/d/scan.raw", "thin", "/d/scan_thin"},
      {"/d/scan1797.raw", "mf", "/d/scan1797_mf"},  // no "_" before the digits: no wavelength
      {"/d/scan_499.raw", "mf", "/d/scan_499_mf"},
      {"/d/scan_79a.raw", "mf", "/d/scan_79a_mf"},
      {"/d/a.b/x_835", "hsmf", "/d/a.b/x_hsmf_835"},
  };
  for (const Case& c : cases) EXPECT_EQ(SuffixedOutputBase(c.data, c.suffix), c.base) << c.data;
  EXPECT_EQ(TitleWavelength("x_756"), 756);
  // Four characters are the shortest title that can match.
  EXPECT_EQ(TitleWavelength("_999"), 999);
  EXPECT_EQ(TitleWavelength("797"), 0);
}

}  // namespace
