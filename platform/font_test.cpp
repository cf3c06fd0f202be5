// Fonts measure as the system's code expects: cell height, average width, width percent.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "platform/font.h"

namespace platform {
namespace {

TEST(FontTest, ACellHeightAndWidthPercentMeasureAsAsked) {
  const std::string sample = "Lamp 1234 ABCDEFG abcdefg";
  for (int h : {13, 17, 18, 24, 27}) {
    Font natural;
    ASSERT_TRUE(natural.Create(h, 0, kFwNormal, "Yu Gothic UI Semibold"));
    EXPECT_EQ(natural.CellHeight(), h);
    EXPECT_EQ(natural.MeasureText(sample).cy, h);
    for (int percent : {28, 45, 47, 100}) {
      int width = percent * h / 100;  // as the font factory computes it
      Font f;
      ASSERT_TRUE(f.Create(h, width, kFwNormal, "Yu Gothic UI Semibold"));
      EXPECT_EQ(f.CellHeight(), h);
      EXPECT_EQ(f.AverageCharWidth(), width);
      // A text's width follows the average character width (squeezing keeps proportions).
      double expected = natural.MeasureText(sample).cx * double(width) / natural.AverageCharWidth();
      double measured = f.MeasureText(sample).cx;
      EXPECT_NEAR(measured / expected, 1.0, 0.12) << "h " << h << " percent " << percent;
    }
  }
}

TEST(FontTest, NarrowerPercentsMeasureNarrower) {
  // The list control picks the first of its twelve fonts in which a text fits.
  int previous = 1 << 30;
  for (int percent : {45, 43, 42, 40, 39, 37, 36, 34, 33, 31, 30, 28}) {
    Font f;
    ASSERT_TRUE(f.Create(18, percent * 18 / 100, kFwNormal, "Yu Gothic UI Semibold"));
    int w = f.MeasureText("2026/02/03 09:05 ABCDEFGHIJ").cx;
    EXPECT_LE(w, previous) << percent;
    previous = w;
  }
}

TEST(FontTest, HeightRules) {
  Font byCell, byEm, byDefault;
  ASSERT_TRUE(byCell.Create(18, 0, kFwNormal, "Yu Gothic UI"));
  ASSERT_TRUE(byEm.Create(-18, 0, kFwNormal, "Yu Gothic UI"));
  ASSERT_TRUE(byDefault.Create(0, 0, kFwNormal, "Yu Gothic UI"));
  EXPECT_EQ(byCell.CellHeight(), 18);
  EXPECT_GE(byEm.CellHeight(), 18);  // an em of 18 needs a taller cell
  EXPECT_EQ(byDefault.CellHeight(), 16);
  EXPECT_EQ(byCell.Ascent() + byCell.Descent(), 18);
}

TEST(FontTest, TheSystemsFacesHaveJapaneseGlyphs) {
  for (const char* face : {"Yu Gothic UI", "Yu Gothic UI Semibold", "MS Gothic", "Arial"}) {
    Font f;
    ASSERT_TRUE(f.Create(18, 0, kFwNormal, face));
    QFontMetrics m(f.GetQFont());
    EXPECT_TRUE(m.inFontUcs4(0x65E5)) << face;  // 日
    EXPECT_TRUE(m.inFontUcs4(0x30B9)) << face;  // ス
    EXPECT_GT(f.MeasureText("日本語").cx, f.MeasureText("ab").cx) << face;
  }
  Font semibold;
  semibold.Create(18, 0, kFwNormal, "Yu Gothic UI Semibold");
  EXPECT_EQ(semibold.Weight(), kFwSemibold);
}

}  // namespace
}  // namespace platform
