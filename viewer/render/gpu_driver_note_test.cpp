#include "viewer/render/gpu_driver_note.h"

#include <gtest/gtest.h>

#include <vector>

namespace volmira {
namespace {

TEST(GpuDriverNote, ABlackFirstGpuImageShowsTheNoteOnceAndLaterImagesNothing) {
  std::vector<uint32_t> black(16, 0), lit(16, 0);
  lit[5] = 0x00102030;
  struct Step {
    bool cpuPath, segmentView;
    int firstNumber;
    const std::vector<uint32_t>* bits;
    bool draw, doneAfter;
  } steps[] = {
      {true, false, 1, &black, false, false},  // the CPU path: not yet checked
      {false, true, 1, &black, false, false},  // the segment colour view: not yet
      {false, false, 0, &black, false, false},  // the data's first number entry 0: not yet
      {false, false, 1, &black, true, true},    // checked: all black, the note
      {false, false, 1, &black, false, true},   // never again
  };
  GpuDriverNote note;
  for (const Step& s : steps) {
    EXPECT_EQ(note.Check(s.cpuPath, s.segmentView, s.firstNumber, s.bits->data(), s.bits->size()),
              s.draw);
    EXPECT_EQ(note.done(), s.doneAfter);
  }
  GpuDriverNote shown;  // an image that is not black also ends the check
  EXPECT_FALSE(shown.Check(false, false, 1, lit.data(), lit.size()));
  EXPECT_FALSE(shown.Check(false, false, 1, black.data(), black.size()));
}

TEST(GpuDriverNote, LinesStandAtThreeQuartersOfTheViewAndBelow) {
  auto en = GpuDriverNote::Lines(false, 801, 2);
  EXPECT_EQ(en[0].text, "Unable to display because the installed graphics driver is outdated.");
  EXPECT_EQ(en[0].bottom, 600);
  EXPECT_EQ(en[0].color, 0x9696FFu);
  EXPECT_EQ(en[1].text, "According to page 4 of the manual, update to a newer driver.");
  EXPECT_EQ(en[1].bottom, 600 + 90 + 180);
  EXPECT_EQ(en[2].bottom, 600 + 120 + 240);
  EXPECT_EQ(en[2].color, 0x96FAFFu);
  auto ja = GpuDriverNote::Lines(true, 801, 2);
  EXPECT_EQ(ja[0].text, "グラフィックドライバーのバージョンが古いために表示できません.");
  EXPECT_NE(ja[2].text, en[2].text);
}

}  // namespace
}  // namespace volmira
