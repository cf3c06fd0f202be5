#include "viewer/main/info_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace volmira;

namespace {

std::vector<std::string> Texts(const InfoBlock& b) {
  std::vector<std::string> t;
  for (const InfoLine& l : b.lines) t.push_back(l.text);
  return t;
}

}  // namespace

TEST(DataInfoNames, AcquisitionNamesShowTheirFolder) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/data/G/F/volume_835.raw", "/data/G", "F λ=835"},
      {"/data/G/F/volume.raw", "/data/G", "F"},
      {"/data/G/F/signal.kdz", "/data/G", "F"},
      {"/data/G/F/volume_12.raw", "/data/G/F", "volume_12"},  // 9 characters: its own name
      {"/data/G/F/volume_8350.raw", "/data/G/F", "volume_8350"},
      {"/data/G/F/scan.raw", "/data/G/F", "scan"},
      {"/data/G/F/volume_λλλ.raw", "/data/G", "F λ=λλλ"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    std::string folder, name;
    DataInfoNames(c.path, folder, name);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(BuildInfoBlock, DataInfoLinesFollowTheLamp) {
  InfoSources s;
  s.dataPath = "/data/G/F/volume_835.raw";
  s.width = 64;
  s.height = 48;
  s.depth = 32;
  s.studyTexts[1] = "scan note";  // study empty: the scan note takes the first study line
  s.studyTexts[3] = "memo";

  InfoBlock b = BuildInfoBlock("DataInfo", "", s);
  EXPECT_EQ(Texts(b), (std::vector<std::string>{"/data/G", "F λ=835", "Size : 64  48  32",
                                                "Scan : scan note", "Findings : memo", "", ""}));
  EXPECT_TRUE(b.thenQimInfo);
  EXPECT_EQ(b.lines[0].x, 20);
  EXPECT_EQ(b.lines[0].width, 900);
  EXPECT_EQ(b.lines[0].colour, 0x80C8C8u);
  EXPECT_EQ(b.lines[6].y, 175);
  EXPECT_EQ(b.lines[6].colour, 0xECECECu);

  // "-", with which a load clears the panel before it reads the next data set, clears the size
  // and the study lines even while the lamp is on; the names, already the next one's, stay.
  b = BuildInfoBlock("-DataInfo", "", s);
  EXPECT_EQ(Texts(b)[1], "F λ=835");
  EXPECT_EQ(Texts(b)[2], "");
  EXPECT_EQ(Texts(b)[3], "");

  s.infoLampOn = false;
  s.languageJa = 1;
  b = BuildInfoBlock("DataInfo", "", s);
  EXPECT_EQ(Texts(b)[2], "");
  EXPECT_EQ(Texts(b)[3], "撮像 : scan note");
}

TEST(BuildInfoBlock, InANarrowViewTheDataLinesEndWhereTheLocationLinesBegin) {
  InfoSources s;
  s.dataPath = "/data/G/F/volume_835.raw";
  InfoBlock wide = BuildInfoBlock("DataInfo", "", s);
  const InfoBlock built = wide;
  KeepBesideLocation(wide, 950);  // 855 pixels at 18 a line: room for both
  for (size_t i = 0; i < wide.lines.size(); ++i) EXPECT_EQ(wide.lines[i].width, built.lines[i].width) << i;
  InfoBlock narrow = built;
  KeepBesideLocation(narrow, 540);  // the location column begins at 350
  EXPECT_EQ(narrow.lines[0].width, 900);  // the folder line lies above the location lines
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(narrow.lines[i].width, std::min(built.lines[i].width, 350 - 20 - 5)) << i;
  EXPECT_EQ(narrow.lines[1].width, 325);
  EXPECT_EQ(narrow.lines[6].width, 600);  // the last study line lies below them
}

TEST(BuildInfoBlock, QimInfoFillsUpwardsFromTheBottom) {
  InfoSources s;
  s.scanTime = "240315 142233";
  s.waveLength = "835";
  s.waterTemp = "36.5";
  s.depthTop = 0;
  s.depthBottom = 12.5;
  s.voxelSize = 0.125;
  InfoBlock b = BuildInfoBlock("QimInfo", "", s);
  EXPECT_EQ(Texts(b), (std::vector<std::string>{"Scan : 14:22:33  03/15/2024", "λ=835 nm,  36.5℃",
                                                "Depth : 0.0 ～ 12.5 mm", "Resolution : 0.125 mm",
                                                ""}));
  EXPECT_EQ(b.lines[0].y, -50);
  EXPECT_EQ(b.lines[1].step, -25);

  s.languageJa = 1;
  s.scanTime = "24/03/15 14:22:33";  // the form with slashes
  EXPECT_EQ(Texts(BuildInfoBlock("QimInfo", "", s))[0], "2024/03/15  14:22:33 撮像");

  s.scanTime = "2403151422";  // ten characters or fewer: empty fields
  EXPECT_EQ(Texts(BuildInfoBlock("QimInfo", "", s))[0], "//   撮像");

  s.scanTime = "24031514223";  // too short for every field: what is there, no more
  EXPECT_EQ(Texts(BuildInfoBlock("QimInfo", "", s))[0], "2024/03/15  42:23: 撮像");

  EXPECT_EQ(Texts(BuildInfoBlock("-QimInfo", "", s)), std::vector<std::string>(5));
}

TEST(BuildInfoBlock, MatrixRowsAndAxisColours) {
  InfoSources s;
  s.rotMatLampOn = true;
  InfoBlock b = BuildInfoBlock("Matrix", "", s);
  EXPECT_EQ(Texts(b)[0], " 1.000   0.000   0.000");
  EXPECT_EQ(b.lines[0].colour, 0xB0B0B0u);
  EXPECT_EQ(b.lines[0].format, kInfoCentre);

  const float sideView[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  std::copy(sideView, sideView + 9, s.rotation);
  EXPECT_EQ(BuildInfoBlock("Matrix", "", s).lines[2].colour, 0x64A064u);
  const float topView[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  std::copy(topView, topView + 9, s.rotation);
  EXPECT_EQ(BuildInfoBlock("Matrix", "", s).lines[0].colour, 0x64A0C8u);

  s.rotMatLampOn = false;
  EXPECT_EQ(Texts(BuildInfoBlock("Matrix", "", s)), std::vector<std::string>(3));
}

TEST(BuildInfoBlock, LocationLines) {
  InfoSources s;
  s.width = 10;
  s.infoLampOn = false;  // drawn while a volume is open, whatever the lamp
  s.pivot[0] = 5;
  s.pivot[1] = 6;
  s.pivot[2] = 7;
  s.cursor[0] = 3.7;
  s.cursor[1] = 4.2;
  s.cursor[2] = 9.9;
  s.cursorValue = 1234;
  s.voxelSize = 0.1;
  s.hasSurfaceMap = true;
  s.skinLampEnabled = true;
  s.surfaceDepth = [](int, int) { return 4.0; };
  InfoBlock b = BuildInfoBlock("Location", "", s);
  EXPECT_EQ(Texts(b), (std::vector<std::string>{"Pivot : (5, 6, 7)", "Point : (3, 4, 9)",
                                                "Value :  1234", "From skin：0.5 mm", ""}));
  EXPECT_TRUE(b.raiseMainWindow);
  EXPECT_EQ(b.lines[0].x, -10);
  EXPECT_EQ(b.lines[0].y, 40);

  s.userPointCount = 1;
  s.altHeld = true;
  s.userPoint[0] = 0;
  s.userPoint[1] = 0;
  s.userPoint[2] = 9;  // 3-4-5 triangle
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s))[1], "Distance：  0.5 mm");

  s.colorMode = 4;
  s.hasDiffVolume = true;
  s.diffPercent = [](int, int, int) { return 25; };
  s.laserLampOn = true;
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s))[2], "λ₁: 1234　λ₂: 1542 (+25%)");
  s.colorMode = 5;
  s.diffToSaturation = [](double d) { return d + 0.5; };
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s))[2], "λ₁: 1234　λ₂: 1542 ( 75%)");
  s.colorMode = 4;
  s.diffPercent = [](int, int, int) { return 0; };
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s))[2], "λ₁: 1234　λ₂: 1234 (±0%)");

  s.anyButtonHeld = true;  // dragging: only the pivot
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s))[1], "");

  // Cleared while a volume is open (a load begins): not even the pivot, which is the previous
  // data set's.
  s.anyButtonHeld = false;
  EXPECT_EQ(Texts(BuildInfoBlock("-Location", "", s)), std::vector<std::string>(5));

  s.width = 0;  // nothing open and the lamp off: empty lines
  EXPECT_EQ(Texts(BuildInfoBlock("Location", "", s)), std::vector<std::string>(5));
  s.sliceStepping = true;  // the sweep owns these lines
  EXPECT_TRUE(BuildInfoBlock("Location", "", s).lines.empty());
}

TEST(BuildInfoBlock, TextKeysAndUnknownKeys) {
  InfoSources s;
  s.sliceNumber = 42;
  EXPECT_EQ(Texts(BuildInfoBlock("Slice", "", s))[1], "Slice : 42");
  s.languageJa = 1;
  EXPECT_EQ(Texts(BuildInfoBlock("Slice", "", s))[1], "　　　スライス：42");
  EXPECT_EQ(Texts(BuildInfoBlock("SliceOut", "JPEG,3 / 10", s))[0], "JPEG");
  EXPECT_EQ(Texts(BuildInfoBlock("SliceOut", "JPEG,3 / 10", s))[1], "3 / 10");
  InfoBlock reading = BuildInfoBlock("Reading", "Reading 50%", s);
  EXPECT_EQ(Texts(reading), (std::vector<std::string>{"Reading 50%", ""}));
  EXPECT_EQ(reading.lines[0].x, -20);
  EXPECT_EQ(Texts(BuildInfoBlock("-Reading", "Reading 50%", s))[0], "");
  EXPECT_EQ(BuildInfoBlock("Debug", "d", s).lines[0].format, kInfoRight);
  EXPECT_FALSE(BuildInfoBlock("datainfo", "", s).known);  // keys are compared exactly
  EXPECT_FALSE(BuildInfoBlock("Nothing", "", s).known);
}
