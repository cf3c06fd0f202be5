#include "viewer/main/panel_layout.h"

#include <gtest/gtest.h>

using namespace volmira;

TEST(FoldPanel, LevelsGroupsAndRibbonTwins) {
  // Rights of 1032, 1048, 1043, 1073 against a limit of 500.
  struct Case {
    int slider, mask, trim, link;
    int level;
  } cases[] = {
      {300, 350, 400, 450, 0}, {300, 350, 400, 520, 1}, {300, 350, 510, 600, 2},
      {300, 501, 600, 700, 3}, {501, 600, 700, 800, 4}, {300, 350, 400, 500, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeFoldLevel(500, c.slider, c.mask, c.trim, c.link), c.level);

  // The ribbon offers exactly the lamps whose group is folded away.
  const struct {
    int ribbon;
    PanelGroup group;
  } twins[] = {{8100, PanelGroup::Trimming},   {8101, PanelGroup::Trimming},
               {8102, PanelGroup::Extensions}, {8103, PanelGroup::Extensions},
               {8104, PanelGroup::Extensions}, {8105, PanelGroup::Extensions}};
  for (int level = 0; level <= 4; ++level)
    for (const auto& t : twins)
      EXPECT_NE(RibbonLampShown(t.ribbon, level), GroupShown(t.group, level))
          << t.ribbon << " at " << level;
  // Level 2: trimming and extensions are gone and all six ribbon lamps show.
  EXPECT_FALSE(GroupShown(PanelGroup::Trimming, 2));
  EXPECT_TRUE(GroupShown(PanelGroup::Slab, 2));
  EXPECT_FALSE(GroupShown(PanelGroup::Colour, 4));
  EXPECT_TRUE(GroupShown(PanelGroup::Colour, 3));
}

TEST(SnapRect, DragsOfTheMinimiseLamp) {
  const Rect work{0, 0, 1920, 1040};
  Rect r;
  ASSERT_TRUE(SnapRect(-40, 0, work, 8, r));  // 40 pixels to the left: left half
  EXPECT_EQ(r, (Rect{-8, 0, -8 + 960 + 16, 1048}));
  ASSERT_TRUE(SnapRect(40, 10, work, 8, r));
  EXPECT_EQ(r, (Rect{952, 0, 952 + 977, 1048}));
  ASSERT_TRUE(SnapRect(0, -101, work, 8, r));  // up or down: the whole work area
  EXPECT_EQ(r, (Rect{-8, 0, 1928, 1048}));
  EXPECT_FALSE(SnapRect(30, 100, work, 8, r));  // a plain click
}

TEST(PanelLayout, TopLampsAndLogo) {
  const TopLampPositions p = PlaceTopLamps(30, 30, 1000, 36, 40);
  EXPECT_EQ(p.x[0], 970);
  EXPECT_EQ(p.x[1], 930);
  EXPECT_EQ(p.x[2], 890);
  EXPECT_EQ(p.y[0], 18);
  EXPECT_EQ(p.x[3], 890);
  EXPECT_EQ(p.y[3], 54);
  EXPECT_EQ(p.x[4], 960);

  const Rect info{890, 18, 920, 48};
  const Rect logo = LogoRect(info, Rect{300, 18, 330, 48});
  EXPECT_EQ(logo.Width(), 240);
  EXPECT_EQ(logo.right, 890 - 45);
  EXPECT_EQ(logo.bottom, 90);
  EXPECT_EQ(LogoRect(info, Rect{600, 18, 630, 48}), Rect{});  // no room beside the link lamp
}

TEST(RotationStepList, FortyEightStepsWithOneDegreeAt31) {
  ASSERT_EQ(RotationStepList().size(), 48u);
  EXPECT_EQ(RotationStepList()[31], "1.0");
  EXPECT_EQ(RotationStepList()[0], "-45");
  EXPECT_EQ(RotationStepList()[47], "45");
}
