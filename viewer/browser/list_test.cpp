/*
 * Checks the parts behind the data list: column geometry and titles, the folder history, DICOM row
 * texts and the preview's picture and caption. The layout tests work on numbers alone, while the
 * others write small files under the fixture's root. Many expected values sit right at a limit, so
 * a changed rounding or comparison shows up.
 */
#include <filesystem>

#include "viewer/browser/browser_test_support.h"
#include "viewer/browser/folder_history.h"
#include "viewer/browser/list_layout.h"
#include "viewer/browser/list_rows.h"
#include "controls/c_lcc.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;
using testing::DicomBytes;
using testing::ReadFile;
using testing::WriteFile;

class ListPiecesTest : public testing::TempTree {};

TEST_F(ListPiecesTest, ColumnWidthsFollowFontNameWidthAndSwitches) {
  ListLayoutInput in;
  for (int i = 0; i < 12; ++i) in.showColumn[i] = DefaultShowColumn(i);
  in.clientWidth = 2000;
  // -10 and 30 are the ends of the setting's range: -10 * 24 + 320 = 80 and 30 * 24 + 320 = 1040,
  // scaled by b = 50.
  in.nameWidth = -10;
  auto w = ListColumnWidths(in);
  EXPECT_EQ(w[8], 80 * 50 / 100);
  in.nameWidth = 30;
  w = ListColumnWidths(in);
  EXPECT_EQ(w[8], 1040 * 50 / 100);
  EXPECT_EQ(w[3], 0);                // doctor off by default
  EXPECT_EQ(w[7], 100);              // scan time on
  EXPECT_EQ(w[13], 100);             // voxels shown, FOV hidden
  EXPECT_EQ(w[14], 0);
  int used = 0;
  for (int i = 1; i <= 20; ++i) used += w[i];
  // dpiStep is 0 here, so the client width enters unscaled.
  EXPECT_EQ(w[21], 2000 - used - w[22]);
  in.clientWidth = 10;
  EXPECT_EQ(ListColumnWidths(in)[21], 0);  // never negative
  // w still holds the layout for 2000 pixels, since the narrow one above was not stored.
  const auto f = ListColumnFlags(w);
  EXPECT_EQ(f[1], kListButton);          // the mark column unshaded, reports at once
  EXPECT_TRUE(f[2] & kListMarked);       // then visible columns alternate
  // Columns 3 to 6 are hidden by default, so column 7 is the next visible one after the shaded
  // column 2 and comes out unshaded.
  EXPECT_FALSE(f[7] & kListMarked);
  EXPECT_TRUE(f[21] & kListLeft);
}

TEST_F(ListPiecesTest, TitlesFitTheirColumns) {
  // The limit is 50 * 260 / 100 = 130, and a width equal to it already gets the longer title.
  EXPECT_EQ(FittedTitle(8, 129, 50, false), "data name");
  EXPECT_EQ(FittedTitle(8, 130, 50, false), "data name / recon time");
  EXPECT_EQ(FittedTitle(21, 29, 50, false), "");
  EXPECT_EQ(FittedTitle(21, 79, 50, true), "メモ");
  EXPECT_EQ(FittedTitle(21, 119, 50, false), "description");
  EXPECT_EQ(FittedTitle(21, 120, 50, false), "description / findings");
  EXPECT_EQ(ListTitles(false, true, 0, 0, 50)[1], "★");
  EXPECT_EQ(ListTitles(false, false, 0, 0, 50)[1], "☆");
  EXPECT_EQ(CenteredTopRow(50, 10, 100), 45);
  EXPECT_EQ(CenteredTopRow(98, 10, 100), 90);
  EXPECT_EQ(CenteredTopRow(2, 10, 5), 0);
}

TEST_F(ListPiecesTest, HistoryLoadsTheLast256AndDropsTheOldestWhenFull) {
  std::string text;
  // Of 300 lines the last 256 are /f44 to /f299; the selected folder makes 257.
  for (int i = 0; i < 300; ++i) text += "/f" + std::to_string(i) + "\r\n";
  WriteFile(root / "dir_list.txt", text);
  FolderHistory h;
  auto exists = [](const std::string& f) { return f == "/f299" || f == "/sel" || f == "/f100"; };
  h.Load(P("dir_list.txt"), "/sel", exists);
  ASSERT_EQ(h.entries.size(), 257u);
  EXPECT_EQ(h.entries.front(), "/f44");
  EXPECT_EQ(h.entries.back(), "/sel");
  // Folders that do not exist stay in the history and are merely not offered.
  EXPECT_EQ(h.Offered(false, exists), (std::vector<std::string>{"/sel", "/f299", "/f100"}));
  h.Push("/f44");
  EXPECT_EQ(h.entries.back(), "/f44");
  // /f44 was already present, so it moves to the end and the count stays the same.
  EXPECT_EQ(h.entries.size(), 257u);
  // 600 new names overfill the 512 places: the older entries and the first 88 names drop out,
  // which leaves /n88 to /n599.
  for (int i = 0; i < 600; ++i) h.Push("/n" + std::to_string(i));
  EXPECT_EQ(h.entries.size(), FolderHistory::kCapacity);
  EXPECT_EQ(h.entries.back(), "/n599");
  EXPECT_EQ(h.entries.front(), "/n88");
  ASSERT_TRUE(h.Save(P("out.txt")));
  EXPECT_EQ(ReadFile(root / "out.txt").substr(0, 6), "/n88\r\n");
}

TEST_F(ListPiecesTest, DicomRowsTakeTheHeaderNameAndMemo) {
  const std::string path = P("x_797_00001.dcm");
  WriteFile(path, DicomBytes(4194304 * 2));
  WriteFile(root / "x_797_00001.ini", "Description = seen\r\n");
  DataListRow row;
  // FormatDicomRow looks for the wavelength in cell 9, not in its path argument.
  row.cells[9] = path;
  FormatDicomRow(row, path);
  EXPECT_EQ(row.cells[11], "797");
  EXPECT_EQ(row.cells[6], "23/01/15 10:20");
  EXPECT_EQ(row.cells[15], "0.125");
  EXPECT_EQ(row.cells[13], "64 64 1024");
  EXPECT_EQ(row.cells[14], "8  8  128");
  EXPECT_EQ(row.cells[16], "---");
  // Just the study description and the memo appear, joined by a slash: the empty parts leave no
  // separators.
  EXPECT_EQ(row.cells[21], "study d / seen");
  EXPECT_EQ(row.cells[3], "---");
  // A short path and a header without an image: no out-of-range reads, an untouched row.
  WriteFile(root / "a.dcm", DicomBytes(40000, 0));
  DataListRow empty;
  empty.cells[9] = P("a.dcm");
  FormatDicomRow(empty, P("a.dcm"));
  EXPECT_EQ(empty.cells[11], "");
  DataListRow tiny;
  // Five characters are too few for the wavelength in a name, so cell 11 keeps the dashes given
  // for a header wavelength of 0.
  tiny.cells[9] = "b.dcm";
  WriteFile(root / "b.dcm", DicomBytes(40000));
  FormatDicomRow(tiny, P("b.dcm"));
  EXPECT_EQ(tiny.cells[11], "---");
}

TEST_F(ListPiecesTest, PreviewChoosesThumbnailStillOrCamera) {
  WriteFile(root / "a.raw", "x");
  // Both calls find no picture, but they ask for different things: the first clears the preview,
  // the second keeps it.
  EXPECT_TRUE(ChoosePreviewPicture(P("a.raw"), false).picture.empty());
  EXPECT_TRUE(ChoosePreviewPicture(P("a.raw"), true).keep);
  // The files are added from the weakest choice to the strongest, so each check shows the new one
  // taking over.
  WriteFile(root / "still_pa.png", "p");
  EXPECT_EQ(ChoosePreviewPicture(P("a.raw"), false).picture, P("still_pa.png"));
  WriteFile(root / "a.jpg", "j");
  EXPECT_EQ(ChoosePreviewPicture(P("a.raw"), false).picture, P("a.jpg"));
  // The explicit length is needed because the first byte is zero and would end a plain C string.
  WriteFile(root / "a.cam", std::string("\x00\xFF\x0F", 3));
  EXPECT_EQ(ChoosePreviewPicture(P("a.raw"), true).picture, P("a.cam"));
  ASSERT_TRUE(DecodeCameraPicture(P("a.cam"), P("out.jpg")));
  EXPECT_EQ(ReadFile(root / "out.jpg"), std::string("\xFF\x00\xF0", 3));
  DataListRow row;
  row.cells[11] = "797";
  row.cells[21] = "memo";
  const auto lines = PreviewCaptionLines("/d/study(2301)/scan(2302)/still_pa.png", row);
  // Three names from the path, the memo and three lines of acquisition values make 7.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].text, "study : 2301");
  EXPECT_EQ(lines[3].text, "memo : memo");
  EXPECT_TRUE(PreviewCaptionLines(P("a.jpg"), row).empty());
}

}  // namespace
}  // namespace volmira
