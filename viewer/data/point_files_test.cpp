/*
 * Tests the point files through real files in a temporary folder, and the nearest-point search
 * with plain arrays. The file tests cover which lines are accepted, how the attribute is packed,
 * and when a write creates, leaves alone or deletes the file. The search tests use an identity
 * rotation, so that expected pixels can be worked out by hand.
 */
#include "viewer/data/point_files.h"

#include <gtest/gtest.h>

#include <limits>

#include <filesystem>

#include "platform/files_testing.h"
#include "viewer/data/side_files.h"

using namespace side_files;

namespace {

class PointFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  platform::ScopedTempFolder temp_{"points"};
  std::filesystem::path dir_;
};

TEST_F(PointFilesTest, LinesAreTakenOnlyWithTheirFieldCountInsideTheVolume) {
  // Of the six lines three remain. The second has four fields, the third has z = 40 in a volume of
  // depth 40, and the fourth has a negative x.
  WriteSideFileLines(Path("a.user"), {"0010 0020 0030 08 02", "0001 0002 0003 04", "0001 0002 0040 01 01",
                                      "-001 0002 0003 01 01", "0005 0006 0007 15 15",
                                      "0001 0001 0001 20 02"});
  WriteSideFileLines(Path("a.node"), {"0001 0002 0003", "0001 0002 0003 04 05", "0009 0008 0007"});
  PointList user, nodes;
  ASSERT_TRUE(ReadPointFile(PointFilePath(Path("a.raw"), 0), 0, 64, 48, 40, user));
  ASSERT_EQ(user.points.size(), 3u);
  EXPECT_EQ(user.points[0].x, 10);
  EXPECT_EQ(user.points[0].z, 30);
  // Size 8 in the low bits and colour 2 shifted up by four: 8 + 32 = 0x28.
  EXPECT_EQ(user.points[0].attribute, 0x28);
  EXPECT_EQ(user.points[1].attribute, 0xFF);
  EXPECT_EQ(user.points[2].attribute, 0x24);  // size 20 keeps its four bits, colour 2 stays
  ASSERT_TRUE(ReadPointFile(PointFilePath(Path("a.raw"), 1), 1, 64, 48, 40, nodes));
  // The line with five fields would suit a ".user" file but is dropped from a node list.
  ASSERT_EQ(nodes.points.size(), 2u);
  EXPECT_EQ(nodes.points[1].x, 9);
  EXPECT_EQ(nodes.points[1].attribute, 0);
}

TEST_F(PointFilesTest, WriteReadsBackAndEmptyListDeletes) {
  // Its asRead is empty, so the list counts as changed and the first write goes through.
  PointList list;
  list.points = {{1, 2, 3, 0x28}, {123, 45, 39, 0x1F}};
  const std::string path = Path("b.user");
  ASSERT_TRUE(WriteUserPointFile(path, list));
  EXPECT_EQ(ReadSideFileLines(path)[0], "0001 0002 0003 08 02");
  PointList back;
  ASSERT_TRUE(ReadPointFile(path, 0, 200, 200, 40, back));
  ASSERT_EQ(back.points.size(), 2u);
  EXPECT_EQ(back.points[1].x, 123);
  EXPECT_EQ(back.points[1].attribute, 0x1F);
  // Unchanged since the read: nothing is written.
  std::filesystem::remove(path);
  // The file was removed behind the list's back; its continued absence proves that the call wrote
  // nothing.
  ASSERT_TRUE(WriteUserPointFile(path, back));
  EXPECT_FALSE(SideFileExists(path));
  // list counts as unchanged after its own write, so the same points go into a new list to be
  // written again.
  PointList fresh;
  fresh.points = list.points;
  ASSERT_TRUE(WriteUserPointFile(path, fresh));
  ASSERT_TRUE(ReadPointFile(path, 0, 200, 200, 40, back));
  // asRead still holds the two points, so the emptied list is a change and the file is deleted.
  back.points.clear();
  ASSERT_TRUE(WriteUserPointFile(path, back));
  EXPECT_FALSE(SideFileExists(path));
  EXPECT_FALSE(ReadPointFile(path, 0, 200, 200, 40, back));
  EXPECT_TRUE(back.points.empty());
}

TEST_F(PointFilesTest, NearestPointEarliestWinsATie) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int pivot[3] = {10, 10, 10};
  // n = 20: u = x - 10 + 10 = x, v = y.
  const std::vector<PointRecord> points = {{5, 5, 0, 0}, {7, 5, 1, 0}, {3, 5, 2, 0}, {6, 40, 0, 0}};
  EXPECT_EQ(FindNearestProjectedPoint(points, identity, pivot, 20, 5, 5, 64, 64, 20), 0);
  EXPECT_EQ(FindNearestProjectedPoint(points, identity, pivot, 20, 6, 5, 64, 64, 20), 0);  // tie 0 / 1
  // From (7, 6) the squared distance is 1 to the second point and 5 to the first.
  EXPECT_EQ(FindNearestProjectedPoint(points, identity, pivot, 20, 7, 6, 64, 64, 20), 1);
  EXPECT_EQ(FindNearestProjectedPoint({{6, 40, 0, 0}}, identity, pivot, 20, 6, 19, 64, 64, 20), -1);
}

TEST_F(PointFilesTest, NearestPointWithAPivotAtAnIntsEnd) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The second point sits in the last voxel of a 65536-wide volume, so the volume test lets both
  // through and only the projection can reject them.
  const std::vector<PointRecord> points = {{5, 5, 0, 0}, {65535, 65535, 65535, 0}};
  for (int far : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    const int pivot[3] = {far, far, far};
    EXPECT_EQ(FindNearestProjectedPoint(points, identity, pivot, 20, 5, 5, 65536, 65536, 65536), -1) << far;
  }
  const int along[3] = {10, 10, std::numeric_limits<int>::min()};  // far along the view: no matter
  // Under the identity m[6] and m[7] are 0, so the huge z difference adds nothing to u or v.
  EXPECT_EQ(FindNearestProjectedPoint(points, identity, along, 20, 5, 5, 64, 64, 20), 0);
}

}  // namespace
