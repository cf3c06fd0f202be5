/*
 * Refreshes list rows over a small sample acquisition written to disk, then checks the row cells
 * as well as the headers and backups left in the folder. A row starts with nothing but its data
 * path in column 9, the input that WriteMhdSidecar works from. The fixture writes the sample data
 * anew for each test, so a test may delete a profile or a header without disturbing the others.
 * The last test needs no files and checks the text helpers alone.
 */
#include "viewer/data/header_columns.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files_testing.h"
#include "tools/sample_data.h"
#include "viewer/data/data_set_loader.h"
#include "viewer/data/side_files.h"

using namespace side_files;
namespace fs = std::filesystem;

namespace {

class HeaderColumnsTest : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE here makes GoogleTest skip the test body, so no test runs on half-written
  // data.
  void SetUp() override {
    dir_ = temp_.path();
    fs::remove_all(dir_);
    sample_data::Options o;
    o.width = 8, o.height = 8, o.depth = 4, o.writeKdz = false;
    std::string error;
    ASSERT_TRUE(sample_data::WriteSampleData(dir_, o, &error)) << error;
    recon_ = dir_ + "/" + sample_data::AcquisitionReconFolder();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<DataListRow> Rows(const std::vector<std::string>& paths) {
    std::vector<DataListRow> rows(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) rows[i].cells[9] = paths[i];
    return rows;
  }
  platform::ScopedTempFolder temp_{"columns"};
  std::string dir_, recon_;
  DataListLink link_;
};

TEST_F(HeaderColumnsTest, AcquisitionHeaderIsCompletedOnceAndKeepsItsLines) {
  const std::string data = recon_ + "/volume_797.raw";
  const std::string header = recon_ + "/volume_797.mhd";
  // Read before the refresh, which replaces the header; the backup is compared with these lines
  // below.
  const std::vector<std::string> before = ReadSideFileLines(header);
  std::vector<DataListRow> rows = Rows({data});
  WriteMhdSidecar(rows, link_);
  const auto& c = rows[0].cells;
  EXPECT_EQ(c[3], "operator");
  EXPECT_EQ(c[4], "P0001");
  EXPECT_EQ(c[6], "24/01/05 09:30");
  EXPECT_EQ(c[12], "1540.2");
  EXPECT_EQ(c[11], "797");
  EXPECT_EQ(c[18], "12.5");
  EXPECT_EQ(c[13], "8 8 4");
  EXPECT_EQ(c[8], "2024/01/05 10:15:30.123");
  EXPECT_EQ(c[21], "phantom study, phantom series, phantom reconstruction");
  EXPECT_EQ(ReadSideFileLines(header + "_bak"), before);
  const std::vector<std::string> after = ReadSideFileLines(header);
  for (const char* line : {"DimSize = 8 8 4", "ElementType = MET_USHORT", "NDims = 3"})
    EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
  // Exactly one line may hold the key: a refresh that appended it beside an existing one would
  // count 2.
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& l) { return l.rfind("qimVoxelSize = ", 0) == 0; }), 1);
  EXPECT_NE(std::find(after.begin(), after.end(), "qimSonicSpeed = 1540.2"), after.end());

  // The refreshed header opens with its dimensions and unsigned voxels.
  struct Host : LoadHost {
    void ShowMessage(const std::string&, const std::string& e) override { messages.push_back(e); }
    std::vector<std::string> messages;
  } host;
  DataSetLoader loader(host);
  loader.data.dataPath = data;
  loader.LoadDataSet(1);
  EXPECT_EQ(loader.data.voxelCount, 256u);
  EXPECT_EQ(loader.data.signedVoxels, 0);
  EXPECT_EQ(loader.data.sonicSpeed, "1540.2");

  // A second refresh finds nothing to do and leaves the file as it is.
  const auto time = fs::last_write_time(header);
  // Set back an hour, because a rewrite within the resolution of file times could otherwise leave
  // the same time and go unnoticed.
  fs::last_write_time(header, time - std::chrono::hours(1));
  std::vector<DataListRow> again = Rows({data});
  WriteMhdSidecar(again, link_);
  EXPECT_EQ(fs::last_write_time(header), time - std::chrono::hours(1));
  EXPECT_EQ(ReadSideFileLines(header), after);
}

TEST_F(HeaderColumnsTest, FolderNamesStandInForAMissingProfile) {
  fs::remove(recon_ + "/profile.json");
  std::vector<DataListRow> rows = Rows({recon_ + "/volume_756.raw"});
  WriteMhdSidecar(rows, link_);
  const auto& c = rows[0].cells;
  EXPECT_EQ(c[3], "---");
  EXPECT_EQ(c[12], "1540.0");
  EXPECT_EQ(c[16], "2～12");
  EXPECT_EQ(c[6], "24/01/05 09:30");
  EXPECT_EQ(c[7], "24/01/05 09:45");
  EXPECT_EQ(c[11], "756");
  EXPECT_EQ(c[18], "0.0");
  const std::vector<std::string> after = ReadSideFileLines(recon_ + "/volume_756.mhd");
  // The header keeps the seconds and the undivided digits, while cell 6 shows the same time as
  // 24/01/05 09:30.
  EXPECT_NE(std::find(after.begin(), after.end(), "qimStudyTime = 240105 093000"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "DimSize = 8 8 4"), after.end());
}

TEST_F(HeaderColumnsTest, ItemWithoutHeaderGetsNone) {
  fs::remove(recon_ + "/volume_756.mhd");
  std::vector<DataListRow> rows = Rows({recon_ + "/volume_756.raw", dir_ + "/scan_797.raw"});
  WriteMhdSidecar(rows, link_);
  EXPECT_FALSE(SideFileExists(recon_ + "/volume_756.mhd"));
  EXPECT_FALSE(SideFileExists(recon_ + "/volume_756.mhd_bak"));
  // A header with a sound speed is only read.
  EXPECT_EQ(rows[1].cells[12], "1540.0");
  // The second row shows 1, so item numbers count from 0.
  EXPECT_EQ(rows[1].cells[0], "1");
  // Completion leaves a _bak file, as the first test shows, so its absence means the header was
  // not rewritten.
  EXPECT_FALSE(SideFileExists(dir_ + "/scan_797.mhd_bak"));
}

TEST(HeaderColumnTextsTest, DatesNamesAndJoins) {
  EXPECT_EQ(FormatDateTime("240105 093000"), "24/01/05 09:30");
  EXPECT_EQ(FormatDateTime("000000 000000"), "---");
  EXPECT_EQ(FormatDateTime("2024"), "2024");
  EXPECT_EQ(JoinListField("a\nb", "", "c", "d"), "a b, c / d");
  EXPECT_EQ(JoinListField("", "", "", ""), "");
  // The two-digit year 24 becomes 2024; a name without a bracketed date gives the file name
  // without its extension.
  EXPECT_EQ(ReadMhdDateTime("/d/recon(240105-101530.123)x.raw"), "2024/01/05 10:15:30.123");
  EXPECT_EQ(ReadMhdDateTime("/d/scan_756.raw"), "scan_756");
  // The name volume_7 has no date, so the folder's is used, and only up to its first underscore.
  EXPECT_EQ(ReadMhdDateTime("/d/recon(20240105101530.123_1540.0_3_2.00_12.00)/volume_7.raw"),
            "2024/01/05 10:15:30.123");
}

}  // namespace
