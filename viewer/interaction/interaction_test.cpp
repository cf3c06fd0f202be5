// The window-free parts of the view's mouse work: annotation files, trim shapes, the point
// marks and the diameter pick on a synthetic vessel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "controls/text_files.h"
#include "platform/files_testing.h"
#include "viewer/data/neighbour_offsets.h"
#include "viewer/interaction/annotations.h"
#include "viewer/interaction/diameter_pick.h"
#include "viewer/interaction/drawing_layer.h"
#include "viewer/interaction/trim_shape.h"

namespace fs = std::filesystem;
using namespace volmira;

namespace {

class AnnFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = temp_.path();
    fs::create_directories(folder);
    data = (folder / "vessel_797.raw").string();
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  platform::ScopedTempFolder temp_{"ann"};
  fs::path folder;
  std::string data;
};

TEST(NeighbourTable, FacesEdgesCornersInTheirOrder) {
  const NeighbourTable& t = kNeighbourOffsets;
  EXPECT_EQ(t[0].dx | t[0].dy | t[0].dz, 0);
  const int faces[6][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i + 1].dx, faces[i][0]);
    EXPECT_EQ(t[i + 1].dy, faces[i][1]);
    EXPECT_EQ(t[i + 1].dz, faces[i][2]);
  }
  for (int i = 7; i <= 18; ++i) EXPECT_EQ(std::abs(t[i].dx) + std::abs(t[i].dy) + std::abs(t[i].dz), 2);
  for (int i = 19; i <= 26; ++i) EXPECT_EQ(std::abs(t[i].dx) + std::abs(t[i].dy) + std::abs(t[i].dz), 3);
}

TEST_F(AnnFileTest, RecordIsWrittenInColumnsAndReadsBack) {
  AnnotationList list;
  AnnotationRecord r;
  r.number = 7, r.x = 12, r.y = 345, r.z = 6, r.text = "T";
  list.records.push_back(r);
  ASSERT_TRUE(SaveAnnFile(data, list));
  EXPECT_EQ(Read(folder / "vessel_797.ann"), "007 0012 0345 0006 T\r\n");
  AnnotationList back;
  ASSERT_TRUE(LoadAnnFile(data, back));
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_EQ(back.records[0].number, 7);
  EXPECT_EQ(back.records[0].x, 12);
  EXPECT_EQ(back.records[0].y, 345);
  EXPECT_EQ(back.records[0].z, 6);
  EXPECT_EQ(back.records[0].text, "T");
  EXPECT_EQ(back.nextNumber, 8);
}

TEST_F(AnnFileTest, WideNumbersLeadingBlanksDamagedLinesAndManyRecords) {
  // Numbers wider than the columns, a text with leading blanks, damaged lines between; and
  // more than 256 records, all kept.
  std::string text = "1234 12345 0002 0003   spaced \u339c\n";
  text += "garbage line that is long enough\n";
  text += "001 0001 x002 0003 bad\n";
  for (int i = 0; i < 300; ++i) text += "002 0001 0002 0003 n" + std::to_string(i) + "\n";
  ASSERT_GT(WriteTextLines(AnnFilePath(data), text, "UTF-8N"), 0);
  AnnotationList list;
  ASSERT_TRUE(LoadAnnFile(data, list));
  ASSERT_EQ(list.records.size(), 301u);
  EXPECT_EQ(list.records[0].number, 1234);
  EXPECT_EQ(list.records[0].x, 12345);
  EXPECT_EQ(list.records[0].text, "  spaced \u339c");
  EXPECT_EQ(list.records[300].text, "n299");
  EXPECT_EQ(list.nextNumber, 1235);
  RemoveAnnotation(list, 300);  // a change, so that the save writes
  ASSERT_TRUE(SaveAnnFile(data, list));
  AnnotationList again;
  ASSERT_TRUE(LoadAnnFile(data, again));
  EXPECT_EQ(again.records.size(), 300u);
  EXPECT_EQ(again.records[0].text, "  spaced \u339c");
}

TEST_F(AnnFileTest, NumbersFollowTheFileAndEmptyListDeletesIt) {
  AnnotationList list;
  EXPECT_FALSE(LoadAnnFile(data, list));
  EXPECT_EQ(list.nextNumber, 0);  // without a file the first pick is number 0
  ASSERT_GT(WriteTextLines(AnnFilePath(data), "041 0001 0001 0001 a\n003 0001 0001 0001 b\n", "UTF-8N"), 0);
  ASSERT_TRUE(LoadAnnFile(data, list));
  EXPECT_EQ(list.nextNumber, 42);
  list.records.clear();
  ASSERT_TRUE(SaveAnnFile(data, list));
  EXPECT_FALSE(fs::exists(AnnFilePath(data)));
}

// A save touches the file only when the user changed what was read from it: one the reader
// could not use, or a link, stays as it is; deleting every annotation deletes the file.
TEST_F(AnnFileTest, OnlyWhatTheUserChangedIsWritten) {
  const std::string path = AnnFilePath(data);
  const fs::path elsewhere = folder / "kept" / "shared.ann";
  fs::create_directories(elsewhere.parent_path());
  const std::string good = "003 0001 0002 0003 kept\r\n";
  const struct {
    const char* what;
    std::string bytes;
    bool link;
    size_t records;
  } cases[] = {
      {"two lines too short to read", "001 0002\r\n\r\n", false, 0},
      {"annotations as written", good, false, 1},
      {"a link to annotations", good, true, 1},
      {"a link to short lines", "x\r\n", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    {
      std::ofstream out(c.link ? elsewhere : fs::path(path), std::ios::binary);
      out << c.bytes;
    }
    if (c.link) fs::create_symlink(elsewhere, path);
    AnnotationList list;
    ASSERT_TRUE(LoadAnnFile(data, list));
    EXPECT_EQ(list.records.size(), c.records);
    ASSERT_TRUE(SaveAnnFile(data, list));
    EXPECT_EQ(fs::is_symlink(path), c.link);
    EXPECT_EQ(Read(path), c.bytes);
    if (c.records == 0) continue;
    // Every annotation deleted: the file goes (a link, not what it points to).
    RemoveAnnotation(list, 0);
    ASSERT_TRUE(SaveAnnFile(data, list));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    if (c.link) {
      EXPECT_EQ(Read(elsewhere), c.bytes);
    }
  }
  // One added beside unreadable lines is written, in a plain file in the link's place.
  AnnotationList list;
  ASSERT_TRUE(LoadAnnFile(data, list));
  AnnotationRecord r;
  r.number = 5, r.x = 6, r.y = 7, r.z = 8, r.text = "new";
  list.records.push_back(r);
  ASSERT_TRUE(SaveAnnFile(data, list));
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(Read(path), "005 0006 0007 0008 new\r\n");
  EXPECT_EQ(Read(elsewhere), "x\r\n");
}

TEST_F(AnnFileTest, ControlBytesAndTheLargestNumberSurviveASave) {
  // As a peer may write them: a NUL and lone carriage returns inside and at the end of texts,
  // and the largest number a line may hold. Saving gives the same bytes back.
  const std::string text = std::string("2147483647 0001 0002 0003 a") + '\0' + "b\r\n" +
                           "007 0004 0005 0006 c\rd\r\r\n" + "008 0004 0005 0006 \r\r\n";
  {
    std::ofstream out(AnnFilePath(data), std::ios::binary);
    out << text;
  }
  AnnotationList list;
  ASSERT_TRUE(LoadAnnFile(data, list));
  ASSERT_EQ(list.records.size(), 3u);
  EXPECT_EQ(list.records[0].text, std::string("a") + '\0' + "b");
  EXPECT_EQ(list.records[1].text, "c\rd\r");
  EXPECT_EQ(list.records[2].text, "\r");
  EXPECT_EQ(list.nextNumber, 2147483647);  // no number above it
  AnnotationRecord added;
  added.number = 9, added.x = 1, added.y = 1, added.z = 1, added.text = "e";
  list.records.push_back(added);  // a change, so that the save writes them all
  ASSERT_TRUE(SaveAnnFile(data, list));
  EXPECT_EQ(Read(AnnFilePath(data)), text + "009 0001 0001 0001 e\r\n");
  list.records.pop_back();
  RemoveAnnotation(list, 2);
  EXPECT_EQ(list.nextNumber, 2147483646);
}

TEST(Annotations, NearestIsFoundAndOnlyTheLastGivesItsNumberBack) {
  AnnotationList list;
  for (int i = 0; i < 3; ++i) {
    AnnotationRecord r;
    r.number = i;
    r.x = 10 + 10 * i, r.y = 20, r.z = 5;
    list.records.push_back(r);
  }
  list.nextNumber = 3;
  const Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::array<int, 3> pivot{32, 32, 16};
  const VolumeSize size{64, 64, 32};
  // N = 64: voxel x projects to column x - 32 + 32.
  EXPECT_EQ(FindNearestAnnotation(list, identity, pivot, 64, 21, 20, size), 1);
  EXPECT_EQ(FindNearestAnnotation(list, identity, pivot, 64, 15, 20, size), 0);  // tie: earliest
  RemoveAnnotation(list, 0);
  EXPECT_EQ(list.nextNumber, 3);
  RemoveAnnotation(list, 1);
  EXPECT_EQ(list.nextNumber, 2);
  EXPECT_EQ(list.records.size(), 1u);
}

TEST(Annotations, DiameterLabels) {
  EXPECT_EQ(DiameterLabel(0.999, 3, false), "1.00 \u339c");
  EXPECT_EQ(DiameterLabel(0.5, 3, false), "0.50 \u339c");
  EXPECT_EQ(DiameterLabel(1.04, 3, false), "1.0 \u339c");
  EXPECT_EQ(DiameterLabel(1.25, 12, true), "#12  1.2 \u339c");
}

TEST(TrimShapes, RubberBandAndLassoFill) {
  TrimShape s;
  StartTrimShape(s, 100, 100);
  UpdateTrimShape(s, 1, 130, 120);
  EXPECT_EQ(s.left, 70);
  EXPECT_EQ(s.top, 80);
  EXPECT_EQ(s.right, 130);
  EXPECT_EQ(s.bottom, 120);
  StartTrimShape(s, 100, 100);
  UpdateTrimShape(s, 2, 103, 104);
  EXPECT_EQ(s.right - s.left, 10);
  StartTrimShape(s, 50, 50);
  UpdateTrimShape(s, 0, 40, 70);
  EXPECT_EQ(s.left, 40);
  EXPECT_EQ(s.right, 50);
  EXPECT_EQ(s.bottom, 70);

  // Sizes: 0.1 mm a pixel over a 120 x 40 rectangle; the circle's second is the radius.
  StartTrimShape(s, 0, 0);
  s.right = 120, s.bottom = 40;
  TrimShapeLabels l = TrimShapeSizeLabels(s, 1, 0.1, true);
  EXPECT_TRUE(l.shown);
  EXPECT_EQ(l.first, "12mm");
  EXPECT_EQ(l.second, "4.0mm");
  l = TrimShapeSizeLabels(s, 2, 0.01, true);
  EXPECT_EQ(l.first, "D = 1.2mm");
  EXPECT_EQ(l.second, "r = 0.20mm");
  EXPECT_FALSE(TrimShapeSizeLabels(s, 1, 0, true).shown);
  s.bottom = 9;
  EXPECT_FALSE(TrimShapeSizeLabels(s, 1, 0.1, true).shown);
  // Nine device pixels: at two of them to a view pixel (192 dpi under Qt's scaling) a shape 5
  // view pixels high is 10 high on the screen.
  s.bottom = 5;
  EXPECT_FALSE(TrimShapeSizeLabels(s, 1, 0.1, true, 1).shown);
  EXPECT_TRUE(TrimShapeSizeLabels(s, 1, 0.1, true, 2).shown);
  s.bottom = 4;
  EXPECT_FALSE(TrimShapeSizeLabels(s, 1, 0.1, true, 2).shown);

  std::vector<uint16_t> image(16 * 16, 7);
  FillTrimShape(image.data(), 16, 1, 2, 3, 5, 4, false);
  int kept = 0;
  for (uint16_t v : image) kept += v;
  EXPECT_EQ(kept, 4 * 2);
  EXPECT_EQ(image[3 * 16 + 2], 1);
  FillTrimShape(image.data(), 16, 1, 2, 3, 5, 4, true);
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(image[3 * 16 + 2], 0);
  // A circle touching the left edge keeps column 0 too.
  FillTrimShape(image.data(), 16, 2, 0, 0, 8, 8, false);
  EXPECT_EQ(image[4 * 16 + 0], 1);
  EXPECT_EQ(image[4 * 16 + 4], 1);
  EXPECT_EQ(image[0], 0);
}

TEST(PointMarks, AddDeleteAndSizes) {
  PointList list;
  const VolumeSize size{10, 10, 10};
  EXPECT_FALSE(AddUserPoint(list, size, 10, 0, 0, 2, 8));
  for (int i = 0; i < 1100; ++i) ASSERT_TRUE(AddUserPoint(list, size, i % 10, 1, 2, 2, 8));
  EXPECT_EQ(list.points.size(), 1100u);
  EXPECT_EQ(list.points[1024].x, 1024 % 10);
  EXPECT_EQ(list.points[0].attribute, 8 | (2 << 4));
  PointList abc;
  for (int i = 0; i < 3; ++i) AddUserPoint(abc, size, i, 0, 0, 1, 1);
  DeletePoint(abc, 0);
  ASSERT_EQ(abc.points.size(), 2u);
  EXPECT_EQ(abc.points[0].x, 1);
  EXPECT_EQ(UserPointRadius(800, 600, 8), 3);
  // Entry 0 and 10..15 are black; the others are not.
  EXPECT_EQ(OverlayPalette()[0].fill, 0u);
  EXPECT_EQ(OverlayPalette()[12].pixel, 0u);
  EXPECT_EQ(OverlayPalette()[2].pixel, 0xFF8080u);
}

TEST(PointMarks, ImportedNodeMarksBySize) {
  // A 1600 x 1600 view over a 16-voxel volume at zoom 1: voxel (x, y) lands at (100 x, 100 y).
  ViewTransform view;
  view.viewWidth = view.viewHeight = 1600;
  view.pivot = {8, 8, 8};
  MarkContext c;
  c.view = &view;
  c.mipSize = 16;
  c.size = VolumeSize{16, 16, 16};
  c.viewWidth = c.viewHeight = 1600;
  auto count = [&](const std::vector<PointRecord>& nodes, std::vector<uint32_t>& buffer) {
    DrawImportedNodeMarks(c, nodes, 4, 0xABCDEF, [](int) { return 0u; }, buffer);
    int n = 0;
    for (uint32_t p : buffer) n += p != 0;
    return n;
  };
  std::vector<uint32_t> buffer;
  struct Case {
    int size, pixels;
  } cases[] = {{1, 1}, {3, 4}, {4, 5}, {5, 9}, {6, 13}};
  for (const Case& k : cases)
    EXPECT_EQ(count({PointRecord{4, 4, 4, static_cast<uint16_t>(k.size)}}, buffer), k.pixels) << k.size;
  // Three h = 2 nodes in a row: horizontal, vertical, horizontal pairs.
  count({PointRecord{2, 4, 4, 2}, PointRecord{5, 4, 4, 2}, PointRecord{8, 4, 4, 2}}, buffer);
  auto at = [&](int x, int y) { return buffer[static_cast<size_t>(y) * 1600 + x] != 0; };
  EXPECT_TRUE(at(201, 400));
  EXPECT_TRUE(at(500, 399));
  EXPECT_FALSE(at(501, 400));
  EXPECT_TRUE(at(801, 400));
  // Size 0 takes Node1Size (4 here: the plus).
  EXPECT_EQ(count({PointRecord{4, 4, 4, 0}}, buffer), 5);
}

// A vessel along x with a square cross-section of half side `half` voxels (value 600, its
// centre line 601) in a 100 x 80 x 80 volume.
struct Tube {
  static constexpr int W = 100, H = 80, D = 80, cy = 40, cz = 40;
  std::vector<uint16_t> voxels = std::vector<uint16_t>(static_cast<size_t>(W) * H * D, 0);
  explicit Tube(int half) {
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        if (std::abs(y - cy) <= half && std::abs(z - cz) <= half)
          for (int x = 0; x < W; ++x) voxels[(static_cast<size_t>(z) * H + y) * W + x] = (y == cy && z == cz) ? 601 : 600;
  }
};

// The cells at face-path distance d from the centre inside the effective cross-section of
// half side h (the cells whose whole 3x3x3 neighbourhood lies in the vessel).
int ShellCount(int h, int d) {
  int n = 0;
  for (int dy = -h; dy <= h; ++dy)
    for (int dz = -h; dz <= h; ++dz)
      for (int dx = -40; dx <= 40; ++dx) n += std::abs(dx) + std::abs(dy) + std::abs(dz) == d;
  return n;
}

TEST(DiameterPick, TubeSplitsWhereItsShellLeavesTheCrossSection) {
  PickCube cube;
  for (int half : {3, 15}) {
    const Tube tube(half);
    cube.Load(PickVolume{tube.voxels.data(), Tube::W, Tube::H, Tube::D, 2550}, 50, Tube::cy, Tube::cz);
    const int h = half - 1;
    EXPECT_EQ(cube.GrowUntilSplit(50), ShellCount(h, 2 * h + 2)) << half;
  }
  const Tube tube(5);
  // The scale: (600 * 255) / 2550 = 60, above the level 50; the wall's cells fall below it.
  cube.Load(PickVolume{tube.voxels.data(), Tube::W, Tube::H, Tube::D, 2550}, 50, Tube::cy, Tube::cz);
  EXPECT_EQ(cube.Value(32, 32, 32), 60);
  EXPECT_LT(cube.Value(32, 32 + 5, 32), 50);
  const int n = cube.GrowUntilSplit(50);
  const int h = 4;
  EXPECT_EQ(n, ShellCount(h, 2 * h + 2));
  EXPECT_EQ(n, 2 * (2 * h + 1) * (2 * h + 1));
  EXPECT_NEAR(PickDiameter(n, 0, 0.1), std::sqrt(n / (4 * M_PI)) * 100 * 0.1 * 0.02, 1e-12);

  // Background: nothing reaches the level.
  const std::vector<uint16_t> empty(static_cast<size_t>(Tube::W) * Tube::H * Tube::D, 0);
  cube.Load(PickVolume{empty.data(), Tube::W, Tube::H, Tube::D, 0}, 50, 40, 40);
  EXPECT_EQ(cube.GrowUntilSplit(50), 0);
}

}  // namespace
