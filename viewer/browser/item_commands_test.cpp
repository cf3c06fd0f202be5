/*
 * Runs the data item commands on real files under the fixture's root and compares the folder's
 * names or the files' contents with what should remain. Sets are laid out beside near misses such
 * as "x.2.raw" and "xy.raw", so a match that is too wide shows up as a missing or renamed
 * neighbour.
 */
#include "viewer/browser/item_commands.h"

#include <algorithm>
#include <filesystem>

#include "viewer/browser/browser_test_support.h"
#include "viewer/data/side_files.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

class ItemTest : public testing::TempTree {
 protected:
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    // Directory iteration has no guaranteed order; the sort below makes the lists comparable.
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Each file holds its own name as content, so a test can tell after a rename which file it was.
  void Touch(std::initializer_list<const char*> names) {
    for (const char* n : names) WriteFile(root / n, n);
  }
};

TEST_F(ItemTest, ExtensionsBelongByExactNameAndKnownCompounds) {
  struct Case {
    const char* entry;
    const char* extension;
  };
  // The refused entries fail in different ways: a further dot in the extension, another case in
  // the name, a longer name, nothing after the dot, and no dot at all.
  const Case cases[] = {{"scan.raw", "raw"},   {"scan.RAW", "RAW"},        {"scan.seg3.csv", "seg3.csv"},
                        {"scan.mhd_bak", "mhd_bak"}, {"scan.2.raw", ""},  {"Scan.raw", ""},
                        {"scanner.raw", ""},   {"scan.", ""},              {"scan", ""}};
  for (const Case& c : cases) EXPECT_EQ(SideExtensionOf(c.entry, "scan"), c.extension) << c.entry;
}

TEST_F(ItemTest, TheHeaderIsFoundWhateverTheCaseOfItsExtension) {
  Touch({"a.raw", "a.MHD", "b.raw", "b.mhd"});
  EXPECT_EQ(FindHeaderFile(P("a.raw")), P("a.MHD"));
  EXPECT_EQ(FindHeaderFile(P("b.raw")), P("b.mhd"));
  // c.raw has no header, and the lower-case default path comes back all the same.
  EXPECT_EQ(FindHeaderFile(P("c.raw")), P("c.mhd"));
}

TEST_F(ItemTest, RenameMovesTheWholeSetAndNothingElse) {
  // x.RAW2 checks the lower-casing of an extension without colliding with x.raw.
  Touch({"x.raw", "x.mhd", "x.ini", "x.trim", "x.RAW2", "x.seg1.csv", "x.2.raw", "xy.raw"});
  fs::create_directory(root / "x.#00");
  fs::create_directory(root / "x.#03");
  const RenameResult r = RenameDataItem(P("x.raw"), "y", false);
  EXPECT_TRUE(r.renamed);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.newPath, P("y.raw"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"x.2.raw", "xy.raw", "y.#00", "y.#03", "y.ini", "y.mhd",
                                                 "y.raw", "y.raw2", "y.seg1.csv", "y.trim"}));
  // The content written by Touch proves that y.raw2 is the moved x.RAW2.
  EXPECT_EQ(ReadFile(root / "y.raw2"), "x.RAW2");
}

TEST_F(ItemTest, RenameRefusesBadNamesAndTakenTargets) {
  Touch({"x.raw", "x.mhd", "y.mhd"});
  for (const char* bad : {"a:b", "", "..", "a/b"}) {
    const RenameResult r = RenameDataItem(P("x.raw"), bad, false);
    EXPECT_FALSE(r.renamed) << bad;
    EXPECT_NE(r.message, "") << bad;
  }
  EXPECT_EQ(RefusedNameMessage("a|b", false),
            "The following characters cannot be used in data names.\n     \\  /  :  *  ?  \"  <  >  |");
  const RenameResult taken = RenameDataItem(P("x.raw"), "y", false);
  EXPECT_FALSE(taken.renamed);
  EXPECT_NE(taken.message.find("already exists"), std::string::npos);
  // y.raw was free and y.mhd alone was taken, yet x.raw has not moved either: the targets are
  // checked before the first move.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"x.mhd", "x.raw", "y.mhd"}));
  EXPECT_TRUE(DataNameInUse(root.string(), "y"));
  EXPECT_FALSE(DataNameInUse(root.string(), "z"));
  // Two files that would meet in one name refuse the rename too.
  Touch({"x.RAW"});
  // x.raw and x.RAW both aim at z.raw. The step needs a file system that tells case apart, since
  // otherwise Touch would have written to the existing x.raw.
  EXPECT_FALSE(RenameDataItem(P("x.raw"), "z", false).renamed);
  EXPECT_FALSE(fs::exists(root / "z.raw"));
  EXPECT_FALSE(RenameDataItem(P("x.raw"), "x", false).renamed);  // its own name: nothing
}

TEST_F(ItemTest, DeleteTakesOnlyTheClickedVolumeWhenBothFormsExist) {
  Touch({"x.raw", "x.kdz", "x.mhd"});
  const DeletePlan both = PlanDataItemDeletion(P("x.kdz"), false);
  EXPECT_TRUE(both.onlyClickedFile);
  EXPECT_EQ(both.confirmation, "x.kdz will be deleted. OK?");
  EXPECT_TRUE(DeleteDataItem(P("x.kdz"), both).empty());
  // x.mhd stays because the remaining x.raw still belongs to it.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"x.mhd", "x.raw"}));
}

TEST_F(ItemTest, DeleteTakesTheSetAndItsSlotsPermanently) {
  Touch({"scan.raw", "scan.mhd", "scan.seg2.csv", "scan.2.raw", "scan.2.mhd", "scanner.raw"});
  fs::create_directory(root / "scan.#05");
  // A file inside the slot folder makes the deletion deal with a folder that is not empty.
  WriteFile(root / "scan.#05" / "0.jpg", "j");
  const DeletePlan plan = PlanDataItemDeletion(P("scan.raw"), false);
  EXPECT_FALSE(plan.onlyClickedFile);
  // rfind with position 0 can match at the start alone, so this is a prefix test; the file names
  // that follow are left unchecked.
  EXPECT_EQ(plan.confirmation.rfind("Press OK and the following files will be deleted.\n\n", 0), 0u);
  EXPECT_EQ(plan.slotFolders, (std::vector<std::string>{"scan.#05"}));
  EXPECT_TRUE(DeleteDataItem(P("scan.raw"), plan).empty());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"scan.2.mhd", "scan.2.raw", "scanner.raw"}));
}

TEST_F(ItemTest, MemoLinesKeepTheRestOfTheSettings) {
  Touch({"a.raw", "b.raw"});
  // An item without settings gets a file of the description line alone.
  EXPECT_TRUE(WriteMemo(P("a.raw"), "first", nullptr));
  EXPECT_EQ(ReadFile(root / "a.ini"), "Description = first\r\n");
  EXPECT_EQ(ReadMemo(P("a.raw")), "first");
  // A long settings file keeps every line; the memo replaces its description line in place.
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back("Key" + std::to_string(i) + " = " + std::to_string(i));
  // Index 5 puts the old description between Key4 and Key5. The 300 keys and this line make 301,
  // which moves Key299 to index 300.
  lines.insert(lines.begin() + 5, "Description = old");
  ASSERT_TRUE(side_files::WriteSideFileLines(P("b.ini"), lines));
  EXPECT_TRUE(WriteMemo(P("b.raw"), "メモ", nullptr));
  const std::vector<std::string> after = side_files::ReadSideFileLines(P("b.ini"));
  ASSERT_EQ(after.size(), 301u);
  EXPECT_EQ(after[5], "Description = メモ");
  EXPECT_EQ(after[300], "Key299 = 299");
  // The open data set writes its view settings first.
  bool wrote = false;
  Touch({"c.raw"});
  // The callback leaves an empty description behind the Slab line; the memo must fill that line
  // and keep Slab.
  EXPECT_TRUE(WriteMemo(P("c.raw"), "m", [&] {
    wrote = true;
    WriteFile(root / "c.ini", "Slab = 1 2\r\nDescription = \r\n");
  }));
  EXPECT_TRUE(wrote);
  EXPECT_EQ(ReadFile(root / "c.ini"), "Slab = 1 2\r\nDescription = m\r\n");
}

}  // namespace
}  // namespace volmira
