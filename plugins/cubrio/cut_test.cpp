// The cutter's source, names and runs on small volumes written as the viewer writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "controls/paths.h"
#include "plugins/cubrio/cut_output.h"
#include "plugins/cubrio/cut_source.h"
#include "viewer/data/formats_test_support.h"
#include "viewer/data/kdz_codec.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/zero_run_coding.h"

namespace volmira::cubrio {
namespace {

// Three different sizes, so that swapped axes change the result. The header text in MakeData
// repeats them as 6 5 4 and has to change with them.
constexpr uint32_t W = 6, H = 5, D = 4;

// Each position has a value of its own, since x and y stay below 10: (3,2,2) gives 3 + 20 + 200 +
// 1 = 224. The added 1 keeps 0 out of the data, so a voxel that was never copied cannot pass for a
// real one.
uint16_t Voxel(uint32_t x, uint32_t y, uint32_t z) { return uint16_t(x + 10 * y + 100 * z + 1); }

// x runs fastest, then y, then z, which is the order the index x + W * (y + H * z) relies on
// elsewhere in these tests.
std::vector<uint16_t> Volume() {
  std::vector<uint16_t> v;
  for (uint32_t z = 0; z < D; ++z)
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) v.push_back(Voxel(x, y, z));
  return v;
}

std::vector<uint8_t> AsBytes(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

// An odd last byte is dropped by the division, so a test that cares about the exact file length
// compares the size of ReadBytes instead.
std::vector<uint16_t> ReadVoxels(const std::string& path) {
  const auto b = ReadBytes(path);
  std::vector<uint16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

// Each test gets a fresh fixture, so its folder starts without files of another test and the
// reporter's message count covers that test alone. The helpers write into the folder, and Loaded
// reads back from it.
class Cut : public ::testing::Test {
 protected:
  // <name>.raw with its header; labels: 1 at (1,1,1), 2 at (3,2,2) and (4,3,2).
  std::string MakeData(const std::string& name, bool withTrim = true) {
    const std::string raw = dir.File(name + ".raw");
    WriteBytes(raw, AsBytes(Volume()));
    WriteText(dir.File(name + ".mhd"),
              "ObjectType = Image\r\nNDims = 3\r\nDimSize = 6 5 4\r\nElementType = MET_USHORT\r\n"
              "qimVoxelSize = 0.125 0.125 0.125\r\n");
    if (withTrim) {
      // The label indices are 37, 75 and 82. Level 2 therefore gives the box (3,2,2) to (4,3,2),
      // and level 1 widens it to start at (1,1,1); the box texts and sizes expected below follow
      // from these three voxels.
      std::vector<uint8_t> labels(W * H * D, 0);
      labels[1 + W * (1 + H * 1)] = 1;
      labels[3 + W * (2 + H * 2)] = 2;
      labels[4 + W * (3 + H * 2)] = 2;
      WriteLabelFile(dir.File(name + ".trim"), labels.data(), labels.size(), reporter);
    }
    return raw;
  }
  // Runs the three loading steps in the order they depend on each other. The file needs a .trim
  // beside it, so data made with withTrim false cannot be loaded this way. The EXPECTs do not stop
  // the test, and a failed step still returns the source.
  CutSource Loaded(const std::string& path) {
    CutSource s;
    std::string base;
    EXPECT_TRUE(s.SetDataPath(path, base, false));
    baseName = base;
    EXPECT_TRUE(s.ReadVolumeInfo());
    EXPECT_TRUE(s.LoadCutRegion(false, reporter));
    return s;
  }
  ScratchFolder dir;
  // ct.dcm: 5 slices of kDicomSide x kDicomSide pixels numbered in file order, little endian
  // whatever `syntax` says.
  static constexpr uint32_t kDicomSide = 64;
  void DicomVolume(const std::string& syntax) {
    constexpr uint32_t n = kDicomSide, depth = 5;
    // A DICOM file opens with a preamble of 128 bytes, followed by the letters DICM.
    std::vector<uint8_t> b(128, 0);
    auto raw = [&](const void* p, size_t k) {
      b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + k);
    };
    // Writes one element in the short explicit form: group and element number, two letters of
    // value type, a 16-bit length, then the value. The form stays the same whatever syntax is
    // named in the file.
    auto element = [&](uint16_t g, uint16_t e, const char* vr, const std::string& value) {
      const uint16_t head[2] = {g, e};
      raw(head, 4);
      raw(vr, 2);
      const uint16_t length = uint16_t(value.size());
      raw(&length, 2);
      raw(value.data(), value.size());
    };
    auto us = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    raw("DICM", 4);
    element(0x0002, 0x0010, "UI", syntax);
    // Rows, columns, pixel spacing and bits allocated. The spacing text ends in a blank because
    // DICOM values have an even length.
    element(0x0028, 0x0010, "US", us(n));
    element(0x0028, 0x0011, "US", us(n));
    element(0x0028, 0x0030, "DS", "0.25\\0.25 ");
    element(0x0028, 0x0100, "US", us(16));
    std::vector<uint16_t> pixels(n * n * depth);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i);
    // The pixels are appended without an element header of their own, as the slice count is taken
    // from the file size. A slice is 64 * 64 * 2 = 8192 bytes and the elements before it take only
    // some 200, so they vanish in the division; with a side of 8 they would count as an extra
    // slice.
    raw(pixels.data(), pixels.size() * 2);
    WriteBytes(dir.File("ct.dcm"), b);
  }
  RecordingReporter reporter;
  std::string baseName;
};

TEST_F(Cut, DataPathGivesSuffixPartnerAndBaseName) {
  struct Case {
    std::vector<std::string> files;
    std::string data, suffix, partner, base;
  };
  // An empty partner means that none may be found. In the second case 750 wins over 797 as the
  // lower wavelength, and 900 lies outside the band, so there it stays part of the base name.
  const Case cases[] = {
      {{"scan_756.raw", "scan_797.raw"}, "scan_756.raw", "_756", "scan_797.raw", "scan"},
      {{"scan_756.raw", "scan_797.raw", "scan_750.raw"}, "scan_756.raw", "_756", "scan_750.raw", "scan"},
      {{"scan_2.raw", "scan.raw"}, "scan_2.raw", "_2", "scan.raw", "scan"},
      {{"scan.raw", "scan_2.raw"}, "scan.raw", "", "scan_2.raw", "scan"},
      {{"scan_900.raw", "scan_900_2.raw"}, "scan_900.raw", "", "scan_900_2.raw", "scan_900"},
      {{"scan_756.raw"}, "scan_756.raw", "_756", "", "scan"},
  };
  for (const Case& c : cases) {
    // A folder for each case, since a file left by an earlier one could be picked up as a partner.
    ScratchFolder folder;
    for (const auto& f : c.files) WriteText(folder.File(f), "x");
    CutSource s;
    std::string base;
    ASSERT_TRUE(s.SetDataPath(folder.File(c.data), base, false)) << c.data;
    EXPECT_EQ(s.suffix, c.suffix) << c.data;
    EXPECT_EQ(s.partnerPath, c.partner.empty() ? "" : folder.File(c.partner)) << c.data;
    EXPECT_EQ(base, c.base) << c.data;
  }
  CutSource s;
  std::string typed = "mine";
  WriteText(dir.File("a.RAW"), "x");
  ASSERT_TRUE(s.SetDataPath(dir.File("a.RAW"), typed, true));
  EXPECT_EQ(typed, "mine");
  EXPECT_EQ(s.extension, "raw");
  // Holding protects only a name that is there: once it is cleared, the name from the path is
  // filled in although hold is still true.
  typed.clear();
  s.SetDataPath(dir.File("a.RAW"), typed, true);
  EXPECT_EQ(typed, "a");
  EXPECT_FALSE(s.SetDataPath(dir.File("none.raw"), typed, false));
  EXPECT_TRUE(s.dataPath.empty());
}

// The same labels are loaded twice. Without an .ini the level is the highest label, 2, which
// leaves the voxel (1,1,1) out; the .ini written afterwards sets level 1 and brings it in.
TEST_F(Cut, BoxFollowsTheTrimLevel) {
  const std::string raw = MakeData("scan");
  CutSource top = Loaded(raw);
  EXPECT_EQ(top.SizeText(), "6  5  4   ( 0.125mm )");
  EXPECT_EQ(top.BoxText(), "( 3  2  2 ) - ( 4  3  2 )");
  // 2 x 2 x 1 of 6 x 5 x 4: 1 * (4 * 100 / 6) / 5 / 4 = 3
  EXPECT_EQ(top.OutSizeText(), "2  2  1  ( 3% )");

  WriteText(dir.File("scan.ini"), "TrimParam = 0 1 0 0\r\n");
  CutSource low = Loaded(raw);
  EXPECT_EQ(low.BoxText(), "( 1  1  1 ) - ( 4  3  2 )");

  // A held box stays; a missing .trim refuses.
  MakeData("other", false);
  // The copy carries the box of the first data set over to a path that has no .trim. With hold
  // this succeeds, as the box is not looked up again; without it the missing file is the reason
  // for False.
  CutSource s = low;
  std::string base;
  s.SetDataPath(dir.File("other.raw"), base, false);
  EXPECT_TRUE(s.LoadCutRegion(true, reporter));
  EXPECT_EQ(s.BoxText(), low.BoxText());
  EXPECT_FALSE(s.LoadCutRegion(false, reporter));
}

TEST_F(Cut, OutputNamesAndRefusals) {
  CutSource s = Loaded(MakeData("scan"));
  // Base name scan with nothing added, in the data's own folder and with its extension, names the
  // data file itself.
  OutputName none = BuildCutOutputName(s, "scan", AddNameType::None, "241101-120000");
  EXPECT_EQ(none.check, NameCheck::SameAsData);
  EXPECT_FALSE(none.startLit);
  EXPECT_EQ(none.messageEn, "Unable to write to the original data. Change the base name or additional name.");

  WriteText(dir.File("scan_01.mhd"), "");
  WriteText(dir.File("scan_02.mhd"), "");
  EXPECT_EQ(BuildCutOutputName(s, "scan", AddNameType::Number, "").addedName, "_03");
  // A .raw file takes up a number here, as the .mhd files did above. Only the date half of the
  // stamp enters the name.
  WriteText(dir.File("scan_241101_01.raw"), "");
  const OutputName dated = BuildCutOutputName(s, "scan", AddNameType::DateNumber, "241101-120000");
  EXPECT_EQ(dated.addedName, "_241101_02");
  EXPECT_EQ(dated.check, NameCheck::Ready);
  EXPECT_TRUE(dated.startLit);
  EXPECT_FALSE(dated.bothLit);
  EXPECT_EQ(BuildCutOutputName(s, "scan", AddNameType::Size3D, "").addedName, "_2x2x1");
  EXPECT_EQ(BuildCutOutputName(s, "scan", AddNameType::Region3D, "").addedName, "_(3 2 2)-(4 3 2)");
  EXPECT_EQ(BuildCutOutputName(s, "scan", AddNameType::DateTime, "241101-120000").addedName,
            "_241101-120000");

  EXPECT_EQ(BuildCutOutputName(s, "../up", AddNameType::None, "").check, NameCheck::BadBaseName);
  CutSource held = s;
  // maxX is inclusive and the last index is 5, so 6 reaches one voxel too far. The run has to
  // refuse this box by itself as well, without the name check before it.
  held.box.maxX = int(W);  // a box held from a wider volume
  EXPECT_EQ(BuildCutOutputName(held, "cut", AddNameType::None, "").check, NameCheck::BadBox);
  EXPECT_FALSE(RunVolumeCut(held, false, "cut", "", reporter, 1));
  EXPECT_FALSE(FileExists(dir.File("cut.raw")));
  CutSource empty = s;
  // A default box has its maxima at -1, so each side has length 0.
  empty.box = CutBox{};
  EXPECT_EQ(BuildCutOutputName(empty, "cut", AddNameType::None, "").check, NameCheck::BadBox);

  // Numbers of a data set with a wavelength look for B_NN_<wavelength>.mhd.
  ScratchFolder other;
  WriteText(other.File("scan_756.raw"), "x");
  WriteText(other.File("scan_01_756.mhd"), "");
  CutSource w;
  std::string base;
  w.SetDataPath(other.File("scan_756.raw"), base, false);
  EXPECT_EQ(MakeAddedName(AddNameType::Number, other.File("scan"), w.suffix, "raw", s.box, ""), "_02");
}

// Computes the expected voxels from their positions instead of reading any file. Both ends of the
// box are included, and x runs fastest, as in the written volume.
std::vector<uint16_t> ExpectedBox(const CutBox& b) {
  std::vector<uint16_t> v;
  for (int z = b.minZ; z <= b.maxZ; ++z)
    for (int y = b.minY; y <= b.maxY; ++y)
      for (int x = b.minX; x <= b.maxX; ++x) v.push_back(Voxel(x, y, z));
  return v;
}

TEST_F(Cut, BothWavelengthsWriteTheBox) {
  // The partner is made first because SetDataPath looks for it on disk at that moment. It has no
  // .trim of its own: the box of the loaded data set is applied to both.
  MakeData("scan_797", false);
  CutSource s = Loaded(MakeData("scan_756"));
  ASSERT_EQ(s.partnerPath, dir.File("scan_797.raw"));
  // A kdz left under the output's name; the run that writes the raw has to remove it, or two
  // volumes would share one header.
  WriteText(dir.File("scan_01_756.kdz"), "old");
  std::string written;
  ASSERT_TRUE(RunVolumeCut(s, false, "scan", "_01", reporter, 1, &written));
  EXPECT_EQ(written, dir.File("scan_01_756.raw"));
  ASSERT_TRUE(RunVolumeCut(s, true, "scan", "_01", reporter, 1, &written));
  EXPECT_EQ(written, dir.File("scan_01_797.raw"));
  for (const char* name : {"scan_01_756", "scan_01_797"}) {
    EXPECT_EQ(ReadVoxels(dir.File(std::string(name) + ".raw")), ExpectedBox(s.box)) << name;
    const auto mhd = ReadBytes(dir.File(std::string(name) + ".mhd"));
    EXPECT_NE(std::string(mhd.begin(), mhd.end()).find("DimSize = 2 2 1\r\n"), std::string::npos);
  }
  EXPECT_FALSE(FileExists(dir.File("scan_01_756.kdz")));

  EXPECT_EQ(PartnerSuffix("_2", dir.File("scan.raw")), "");
  EXPECT_EQ(PartnerSuffix("", dir.File("scan_2.raw")), "_2");
}

// The data's header gone by START: the cut still gets a header, of its own size, so that it
// opens; a partner without header whose raw file is of another size is refused.
TEST_F(Cut, AHeaderGoneByTheRunGivesTheCutItsSize) {
  // The sizes are already in the source when the header is removed, so the run has to work from
  // those.
  CutSource s = Loaded(MakeData("scan"));
  std::remove(dir.File("scan.mhd").c_str());
  ASSERT_TRUE(RunVolumeCut(s, false, "cut", "", reporter, 1));
  // 2 x 2 x 1 voxels of 2 bytes each, 8 bytes in all.
  EXPECT_EQ(ReadBytes(dir.File("cut.raw")).size(), 2u * 2 * 1 * 2);
  const auto mhd = ReadBytes(dir.File("cut.mhd"));
  EXPECT_EQ(std::string(mhd.begin(), mhd.end()), "DimSize = 2 2 1\r\n");
  EXPECT_EQ(reporter.messageCount, 0);

  s.partnerPath = MakeData("part", false);
  std::remove(dir.File("part.mhd").c_str());
  // 242 bytes where 6 x 5 x 4 voxels take 240. With no header to contradict the size, only the
  // file length can give the mismatch away.
  WriteBytes(s.partnerPath, std::vector<uint8_t>(W * H * D * 2 + 2, 1));
  EXPECT_FALSE(RunVolumeCut(s, true, "pcut", "", reporter, 1));
  EXPECT_FALSE(FileExists(dir.File("pcut.raw")));
  EXPECT_FALSE(FileExists(dir.File("pcut.mhd")));
  EXPECT_EQ(reporter.messageCount, 1);
}

TEST_F(Cut, ShortOrMismatchedSourceWritesNothing) {
  CutSource s = Loaded(MakeData("scan"));
  s.partnerPath = MakeData("part", false);
  // Here the header disagrees, with 3 slices against the 4 of the loaded data set. Further down
  // the header is right and the file holds 100 bytes of the 240 needed.
  WriteText(dir.File("part.mhd"), "DimSize = 6 5 3\r\n");  // another size
  EXPECT_FALSE(RunVolumeCut(s, true, "cut", "", reporter, 1));
  WriteBytes(dir.File("scan.raw"), std::vector<uint8_t>(100, 1));  // truncated
  EXPECT_FALSE(RunVolumeCut(s, false, "cut", "", reporter, 1));
  EXPECT_FALSE(FileExists(dir.File("cut.raw")));
  EXPECT_FALSE(FileExists(dir.File("cut.mhd")));
  EXPECT_GE(reporter.messageCount, 2);
}

// A kdz cut holds its source's codes: read back, its values are the source's, voxel for
// voxel, whatever the scale and low cut (restoring and quantising again would truncate twice
// and lose a step wherever the scale is not 1000).
TEST_F(Cut, KdzKeepsTheSourceQuantisation) {
  struct Case {
    uint16_t scale, offset;
  };
  for (const Case c : {Case{1000, 5}, Case{2500, 7}, Case{38422, 230}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", low cut " << c.offset);
    // Written anew for each case, because the raw file is renamed away further down.
    MakeData("scan");
    std::vector<uint16_t> volume = Volume();
    // The largest product is 346 * 97 = 33562, so nothing wraps in 16 bits.
    for (uint16_t& v : volume) v = uint16_t(v * 97);  // up to about 44000
    KdzCodec codec(1);
    ASSERT_TRUE(codec.WriteVolume(dir.File("scan.kdz"), volume.data(), 0, W, H, D, c.scale,
                                  c.offset, reporter));
    std::vector<uint16_t> source(W * H * D);
    // The kdz is read back for comparison because coding may already have changed the values; the
    // cut has to match these and not the volume that went in.
    ASSERT_TRUE(codec.ReadVolume(dir.File("scan.kdz"), source.data(), W, H, D, false, reporter));
    // The renamed file plays an earlier raw output with the name of the cut, which the run must
    // clear away when it writes the kdz.
    std::rename(dir.File("scan.raw").c_str(), dir.File("cut.raw").c_str());
    CutSource s = Loaded(dir.File("scan.kdz"));
    std::string written;
    ASSERT_TRUE(RunVolumeCut(s, false, "cut", "", reporter, 2, &written));
    EXPECT_EQ(written, dir.File("cut.kdz"));
    EXPECT_FALSE(FileExists(dir.File("cut.raw")));
    KdzCodec reader(1);
    std::vector<uint16_t> out(4);
    ASSERT_TRUE(reader.ReadVolume(written, out.data(), 2, 2, 1, false, reporter));
    // Equal voxels alone would not show that the codes were kept, so the scale and low cut of the
    // new file are compared with those of the source too.
    EXPECT_EQ(reader.header().scale, c.scale);
    EXPECT_EQ(reader.header().offset, c.offset);
    std::vector<uint16_t> box;
    for (int z = s.box.minZ; z <= s.box.maxZ; ++z)
      for (int y = s.box.minY; y <= s.box.maxY; ++y)
        for (int x = s.box.minX; x <= s.box.maxX; ++x) box.push_back(source[x + W * (y + H * z)]);
    EXPECT_EQ(out, box);
  }
}

// A DICOM data set: its size from the header and the file size, its rows reversed, and a
// fresh six-line header.
TEST_F(Cut, DicomRowsComeOutReversed) {
  DicomVolume("1.2.840.10008.1.2.1");
  constexpr uint32_t n = kDicomSide;
  CutSource s;
  std::string base;
  ASSERT_TRUE(s.SetDataPath(dir.File("ct.dcm"), base, false));
  ASSERT_TRUE(s.ReadVolumeInfo());
  EXPECT_EQ(s.SizeText(), "64  64  5   ( 0.250mm )");
  // The order is minX, maxX, minY, maxY, minZ, maxZ: columns 2 to 3, rows 0 to 1, slice 4. It is
  // set by hand as there is no .trim here.
  s.box = CutBox{2, 3, 0, 1, 4, 4};
  std::string written;
  ASSERT_TRUE(RunVolumeCut(s, false, "cut", "", reporter, 1, &written));
  EXPECT_EQ(written, dir.File("cut.raw"));
  const uint32_t plane = n * n;
  // Row y of the cut comes from row 63 - y of the file, and a pixel's value is its index: the
  // first is 4 * 4096 + 63 * 64 + 2 = 20418.
  const std::vector<uint16_t> expected = {
      uint16_t(4 * plane + 63 * n + 2), uint16_t(4 * plane + 63 * n + 3),
      uint16_t(4 * plane + 62 * n + 2), uint16_t(4 * plane + 62 * n + 3)};
  EXPECT_EQ(ReadVoxels(written), expected);
  const auto mhd = ReadBytes(dir.File("cut.mhd"));
  EXPECT_EQ(std::string(mhd.begin(), mhd.end()),
            "ObjectType = Image\r\nNDims = 3\r\nDimSize = 2 2 1\r\nElementType = MET_SHORT\r\n"
            "ElementSpacing = 0.250 0.250 0.250\r\nElementByteOrderMSB = False\r\n");
}

// The cut reads a DICOM volume's samples as they lie, 16-bit little endian: a file in another
// encoding is refused with its transfer syntax named, and no size is taken from it.
TEST_F(Cut, ADicomVolumeInAnotherEncodingIsRefusedByItsSyntax) {
  // The first three texts come with the header as its own refusal; the compressed and big-endian
  // ones are put together in ReadVolumeInfo from the flags.
  const struct {
    const char* syntax;
    const char* said;
  } cases[] = {
      {"1.2.3.4", "the transfer syntax \"1.2.3.4\" is not one that is read"},
      {"", "the transfer syntax \"\" is not one that is read"},
      {"1.2.840.10008.1.2.8.1", "the transfer syntax \"1.2.840.10008.1.2.8.1\" is not one that is read"},
      {"1.2.840.10008.1.2.4.70", "the pixel data are compressed (transfer syntax 1.2.840.10008.1.2.4.70), which is not read"},
      {"1.2.840.10008.1.2.2", "the pixel data are big-endian (transfer syntax 1.2.840.10008.1.2.2), which is not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.syntax);
    DicomVolume(c.syntax);
    CutSource s;
    std::string base;
    ASSERT_TRUE(s.SetDataPath(dir.File("ct.dcm"), base, false));
    // A new reporter for each case, so that the text compared is from this call and not left over
    // from the one before.
    reporter = RecordingReporter();
    EXPECT_FALSE(s.ReadVolumeInfo(&reporter));
    EXPECT_EQ(reporter.lastEnglish, std::string("ERROR : ") + c.said + "\n" + dir.File("ct.dcm"));
    EXPECT_EQ(s.voxelCount(), 0u);
  }
  // The counterpart to the refusals: implicit little endian is accepted, so the check does not
  // turn away every syntax but the one used in the test above.
  DicomVolume("1.2.840.10008.1.2");
  CutSource s;
  std::string base;
  ASSERT_TRUE(s.SetDataPath(dir.File("ct.dcm"), base, false));
  EXPECT_TRUE(s.ReadVolumeInfo(&reporter));
}

}  // namespace
}  // namespace volmira::cubrio
