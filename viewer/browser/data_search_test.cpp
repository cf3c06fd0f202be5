/*
 * Runs the folder search on real files in a temporary tree. A typical test writes files below
 * root, sets the fixture's hooks if it needs them, calls Search for a fresh DataSearch and
 * compares Names with the expected list. Hooks have to be set before Search, which passes them to
 * FindDataSets. Limits and dates are tested on both sides of their boundary.
 */
#include "viewer/browser/data_search.h"

#include <algorithm>
#include <filesystem>

#include "viewer/browser/browser_test_support.h"
#include "viewer/data/header_columns.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;
using testing::DicomBytes;
using testing::MhdText;
using testing::WriteFile;

class SearchTest : public testing::TempTree {
 protected:
  // Paths are made relative to root and sorted, since readdir promises no order and the temporary
  // folder's name varies.
  std::vector<std::string> Names(const DataSearch& s) {
    std::vector<std::string> names;
    for (const std::string& p : s.found) names.push_back(fs::path(p).lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  DataSearch Search(const SearchSettings& settings = {}, const std::string& folder = "") {
    DataSearch s;
    FindDataSets(s, folder.empty() ? root.string() : folder, settings, hooks);
    return s;
  }
  SearchHooks hooks;
};

TEST_F(SearchTest, KindsAndCountersFollowTheFileRules) {
  WriteFile(root / "a.raw", "x");
  WriteFile(root / "a.mhd", MhdText());
  WriteFile(root / "b.raw", "x");
  WriteFile(root / "c_pa_xy.raw", "x");
  WriteFile(root / "c_pa_xy.mhd", MhdText());
  WriteFile(root / "d.kdz", "x");
  WriteFile(root / "d.mhd", MhdText());
  WriteFile(root / "e.kdz", "x");
  WriteFile(root / "f.zvol", "x");
  WriteFile(root / "g.raw", "x");
  WriteFile(root / "g.mhd", MhdText(2));  // a two-dimensional header
  WriteFile(root / "notes.txt", "x");
  const DataSearch s = Search();
  EXPECT_EQ(Names(s), (std::vector<std::string>{"a.raw", "d.kdz", "f.zvol"}));
  EXPECT_EQ(s.fileCount, 6u);  // a, b, d, e, f and g; the "_pa_" raw file is no candidate
}

TEST_F(SearchTest, DicomFilesNeedSizeNameAndImage) {
  // One byte below the minimum size; the next file lies exactly on it.
  WriteFile(root / "small.dcm", DicomBytes(4194303));
  WriteFile(root / "exact.dcm", DicomBytes(4194304));
  WriteFile(root / "noimage.dcm", DicomBytes(4194304, 0));
  WriteFile(root / "prescan.dcm", DicomBytes(4194304));
  // Differs from the refused name only by its capital, and is listed because the name rule
  // respects case.
  WriteFile(root / "Prescan.dcm", DicomBytes(4194304));
  WriteFile(root / "volume_sfac_1.dcm", DicomBytes(4194304));
  EXPECT_EQ(Names(Search()), (std::vector<std::string>{"Prescan.dcm", "exact.dcm"}));
}

TEST_F(SearchTest, DamagedHeadersGiveARowOrASkip) {
  WriteFile(root / "zeros.dcm", std::string(4194304, '\0'));  // no "DICM"
  WriteFile(root / "junk.raw", "x");
  // The length of 8 is given because the text holds a zero byte, at which a plain C string would
  // end. The line starts with 0xFF, so it does not count as an NDims line.
  WriteFile(root / "junk.mhd", std::string("\xFF\xFE\x00NDims", 8));
  WriteFile(root / "odd.raw", "x");
  // The search looks at NDims alone, so this volume is listed in spite of its impossible sizes.
  WriteFile(root / "odd.mhd", "NDims = 3\r\nDimSize = -5 x 99999999999\r\nElementSpacing = nan\r\n");
  const DataSearch s = Search();
  ASSERT_EQ(Names(s), (std::vector<std::string>{"odd.raw"}));
  std::vector<DataListRow> rows(1);
  // The path goes in through cell 9; the kind is expected back in cell 10.
  rows[0].cells[9] = s.found[0];
  DataListLink link;
  WriteMhdSidecar(rows, link);  // the row texts of a damaged header: a row, no crash
  EXPECT_EQ(rows[0].cells[10], "raw");
}

TEST_F(SearchTest, FoldersPeriodsAndRecursion) {
  // Only the closing bracket sets the two folders apart: the first is skipped, the second
  // searched.
  WriteFile(root / "x_movie)" / "a.zvol", "x");
  WriteFile(root / "x_movie" / "b.zvol", "x");
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // May go to zero or below; mktime carries it into the month before, so 3 March 2026 becomes day
  // -4, which is 24 February. Noon keeps the later step back of 86400 seconds on the previous day
  // even across a clock change.
  t.tm_mday -= 7;  // the week's first day, one before it
  t.tm_hour = 12;
  const std::time_t weekAgo = std::mktime(&t);
  auto dated = [](std::time_t when) {
    std::tm d{};
    localtime_r(&when, &d);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &d);
    return std::string(text);
  };
  WriteFile(root / ("study(" + dated(weekAgo) + "120000)") / "c.zvol", "x");
  WriteFile(root / ("study(" + dated(weekAgo - 86400) + "120000)") / "d.zvol", "x");
  WriteFile(root / "plain" / "deep" / "e.zvol", "x");
  WriteFile(root / "top.zvol", "x");

  SearchSettings week;
  week.hideOldData = 1;
  week.now = now;
  const DataSearch s = Search(week, root.string() + "//");  // trailing slashes do not matter
  std::vector<std::string> names = Names(s);
  // b, c, e and top. The period drops d, and the folder name drops a.
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("d.zvol") != n.npos; }), 0);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find("c.zvol") != n.npos; }), 1);
  EXPECT_EQ(Names(Search()).size(), 5u);  // no period: both studies

  SearchSettings flat;
  flat.recursive = false;  // sub-folders are skipped, the folder's files still listed
  EXPECT_EQ(Names(Search(flat)), (std::vector<std::string>{"top.zvol"}));
}

TEST_F(SearchTest, PeriodCutOffCountsBackInLocalTime) {
  std::tm t{};
  // Months count from 0, so this is 10 March 2026. Going back 31 days passes February's 28 and
  // lands on 7 February.
  t.tm_year = 2026 - 1900, t.tm_mon = 2, t.tm_mday = 10, t.tm_hour = 12;
  const std::time_t tenth = std::mktime(&t);
  EXPECT_EQ(PeriodCutOff(1, tenth), 20260303);
  EXPECT_EQ(PeriodCutOff(2, tenth), 20260310);
  EXPECT_EQ(PeriodCutOff(0, tenth), 20260207);
  EXPECT_EQ(PeriodCutOff(-1, tenth), 0);
}

TEST_F(SearchTest, AnUnreadableFolderIsSkippedAndTheWalkGoesOn) {
  // Permission bits do not keep root out, so the locked folder would be read.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  WriteFile(root / "locked" / "hidden.zvol", "x");
  WriteFile(root / "open" / "seen.zvol", "x");
  fs::permissions(root / "locked", fs::perms::none);
  EXPECT_EQ(Names(Search()), (std::vector<std::string>{"open/seen.zvol"}));
  EXPECT_TRUE(Search({}, P("missing")).found.empty());
}

TEST_F(SearchTest, TheFolderLimitEndsTheSearchWithAMessage) {
  WriteFile(root / "a.zvol", "x");
  // One fewer than kSearchFolderLimit; the folder added later brings the count to 4096.
  for (int i = 0; i < 4095; ++i) fs::create_directory(root / ("f" + std::to_string(i)));
  std::vector<std::string> messages;
  hooks.message = [&](const std::string& m) { messages.push_back(m); };
  DataSearch s = Search();
  EXPECT_TRUE(messages.empty());  // 4095 sub-folders are searched
  fs::create_directory(root / "one_more");
  s = Search();
  // The false result passes up without a second report, so one message is expected.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The number of folders in search exceeds the limit.");
}

TEST_F(SearchTest, AStopRequestEndsTheWalkKeepingWhatWasFound) {
  for (int i = 0; i < 5; ++i) WriteFile(root / ("v" + std::to_string(i) + ".zvol"), "x");
  int found = 0;
  hooks.found = [&](int n) { found = n; };
  // Asked before every directory entry. The second hit makes it true, and with three files still
  // unread the walk is sure to ask again.
  hooks.stopRequested = [&] { return found >= 2; };
  const DataSearch s = Search();
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(s.found.size(), 2u);
}

}  // namespace
}  // namespace volmira
