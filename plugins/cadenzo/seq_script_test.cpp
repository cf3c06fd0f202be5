// Script files as users write them: rows, comments, letter case, data paths, the table's
// capacity and the sample written into an empty folder.
#include "plugins/cadenzo/seq_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "controls/text_files.h"
#include "platform/files_testing.h"

namespace volmira::cadenzo {
namespace {

struct Row {
  std::string command, parameters;
  // Lets EXPECT_EQ compare whole row lists, order and length included.
  bool operator==(const Row&) const = default;
};

// Takes the filled part of the table, checking on the way that the number cells run from 1 without
// gaps.
std::vector<Row> Rows(const ScriptTable& t) {
  std::vector<Row> rows;
  for (int r = 0; r < t.rowCount; ++r) {
    EXPECT_EQ(t.cells[size_t(r) * kSeqColumns], std::to_string(r + 1));
    rows.push_back({t.Command(r), t.Parameters(r)});
  }
  return rows;
}

// The name appears in the trace of a failing case; rows holds the complete expected table, so a
// surplus row fails too.
struct ScriptCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Row> rows;
};

TEST(SeqScript, LinesBecomeRows) {
  const ScriptCase cases[] = {
      {"text keeps its letters", {"TEXT,Hello,World"}, {{"text", "Hello,World"}}},
      {"only the verb is lowered", {"Move,Center"}, {{"move", "Center"}}},
      {"parameters keep their commas", {"zoom,3.0,100"}, {{"zoom", "3.0,100"}}},
      {"a bare verb", {"wait"}, {{"wait", ""}}},
      {"a blank before the comma stays", {"move ,center"}, {{"move ", "center"}}},
      {"paths keep their case", {"capture,output,Run_A"}, {{"capture", "output,Run_A"}}},
      {"comments, blank-led and empty lines give no row and no number",
       {"// axis,ax", " move,center", "", "axis,sg", "//", "zoom,1.5,50"},
       {{"axis", "sg"}, {"zoom", "1.5,50"}}},
      {"only comments", {"// nothing", " ", ""}, {}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table for each case, so no cell text can come from the case before.
    ScriptTable table;
    // The folder need not exist: none of the cases has a "read data" line, so no path is looked
    // up.
    const ScriptCheck check = ParseScriptLines(c.lines, "/nowhere/plug-in/cadenzo", table);
    EXPECT_EQ(Rows(table), c.rows);
    EXPECT_EQ(check.missing, "");
    EXPECT_EQ(check.leftOut, 0);
  }
}

TEST(SeqScript, WaitTicksAreTenthsOfSeconds) {
  // " 0.25s" shows three rules at once: the leading blank is skipped, the trailing letter ends the
  // number, and 2.5 ticks are cut to 2. A negative delay stays negative.
  const std::pair<const char*, int> cases[] = {{"1.5", 15}, {"2", 20}, {"0", 0}, {"abc", 0},
                                               {"-1", -10}, {" 0.25s", 2}, {"", 0}};
  for (const auto& [text, ticks] : cases) EXPECT_EQ(WaitTicks(text), ticks) << text;
}

TEST(SeqScript, ReadDataPathsAreCheckedWhereTheViewerLooks) {
  platform::ScopedTempFolder root("seq");
  // The program folder lies two levels below the viewer's, the depth that ResolveScriptDataPath
  // climbs.
  const std::string viewer = root.path() + "/viewer", program = viewer + "/plug-in/cadenzo";
  std::filesystem::create_directories(program);
  // An empty file is enough, since the check asks only whether the path exists.
  std::fclose(std::fopen((viewer + "/Scan.raw").c_str(), "wb"));
  EXPECT_EQ(ResolveScriptDataPath("Scan.raw", program), viewer + "/Scan.raw");
  EXPECT_EQ(ResolveScriptDataPath("/data/a.raw", program), "/data/a.raw");

  ScriptTable table;
  const ScriptCheck check = ParseScriptLines(
      {"read data,Scan.raw", "Read Data," + viewer + "/Scan.raw", "read data,gone.raw",
       "// read data,/also/gone.raw", "read data"},
      program, table);
  // A commented line is not checked; one without a path has nothing to check.
  EXPECT_EQ(check.missing, "Missing : gone.raw\n");
  // Five lines less one comment. The row with the missing file and the one without a path are both
  // kept: the check reports, it does not filter.
  EXPECT_EQ(table.rowCount, 4);
  EXPECT_EQ(table.Command(1), "read data");
  // The row keeps the path as written; resolving it served only the check.
  EXPECT_EQ(table.Parameters(0), "Scan.raw");
}

TEST(SeqScript, RowsBeyondTheTableAreCountedNotStored) {
  std::vector<std::string> lines(kMaxSeqRows + 5, "axis,ax");
  // The header must use up neither a row nor a place in leftOut. Of the 3077 commands 3072 are
  // stored and 5 counted.
  lines.insert(lines.begin(), "// header");
  ScriptTable table;
  const ScriptCheck check = ParseScriptLines(lines, "/p/q/r", table);
  EXPECT_EQ(table.rowCount, kMaxSeqRows);
  EXPECT_EQ(check.leftOut, 5);
  // The cell array keeps its fixed size, so the surplus lines have not made it grow.
  EXPECT_EQ(table.cells.size(), size_t(kMaxSeqRows) * kSeqColumns);
}

TEST(SeqScript, AnEmptyFolderGetsTheSampleAndAnyScriptStopsIt) {
  platform::ScopedTempFolder folder("seq");
  // The returned list already names the file written during the same call.
  EXPECT_EQ(PrepareScriptList(folder.path()), std::vector<std::string>{"sample.seq"});
  const std::vector<std::string> lines = ReadScriptLines(folder.path() + "/sample.seq");
  // An assertion that ends the test, because lines[7] below would otherwise read past a shorter
  // vector.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "text,Welcome!,This is a sample script.");
  EXPECT_EQ(lines[7], "zoom,1.5,50");
  ScriptTable table;
  ParseScriptLines(lines, folder.path(), table);
  // The sample has no comment lines, so each of its lines must give a row.
  EXPECT_EQ(table.rowCount, 8);

  platform::ScopedTempFolder other("seq");
  WriteTextLines(other.path() + "/mine.seq", "axis,ax", "");
  EXPECT_EQ(PrepareScriptList(other.path()), std::vector<std::string>{"mine.seq"});
  // The list alone could miss a sample written after listing, so the disk is checked as well.
  EXPECT_FALSE(std::filesystem::exists(other.path() + "/sample.seq"));
}

TEST(SeqScript, ScriptsInTheOldCodePageStillRead) {
  platform::ScopedTempFolder folder("seq");
  const std::string path = folder.path() + "/jp.seq";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Byte 0x82 cannot begin a UTF-8 character, so the text is not valid UTF-8 and the fallback must
  // be taken. The comma after \xa0 also ends the hex escape; a "b" directly behind it would be
  // read as another digit.
  std::fputs("text,\x82\xa0,b\r\nmove\n", f);  // "あ" in CP932
  std::fclose(f);
  ScriptTable table;
  ParseScriptLines(ReadScriptLines(path), folder.path(), table);
  ASSERT_EQ(table.rowCount, 2);
  // An exact match also proves that the carriage return of the first line is gone.
  EXPECT_EQ(table.Parameters(0), "\u3042,b");
  EXPECT_EQ(table.Command(1), "move");
  // A file that is not there gives no lines instead of an error.
  EXPECT_TRUE(ReadScriptLines(folder.path() + "/none.seq").empty());
}

}  // namespace
}  // namespace volmira::cadenzo
