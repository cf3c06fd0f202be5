// The copy steps on their own: target names, the kdz conversion's levels and low cut, the zvol
// export's names, values and size checks, and the DICOM header lines.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/files_testing.h"
#include "viewer/browser/browser_test_support.h"
#include "viewer/browser/copy_items.h"
#include "viewer/browser/list_rows.h"
#include "viewer/data/kdz_codec.h"

namespace volmira {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

class RecordingProgress : public CopyProgress {
 public:
  void ShowMessage(const std::string&, const std::string& english) override { messages.push_back(english); }
  bool StopRequested() override {
    return (stopAfterMarks > 0 && int(marks.size()) >= stopAfterMarks) || (stopWhileCoding && coding);
  }
  void Progress(int) override { coding = true; }  // only the kdz coder reports a percentage
  void ShowMark(const std::string& text) override { marks.push_back(text); }
  void ShowInfo(const std::string&, const std::string& text) override { info.push_back(text); }
  std::vector<std::string> messages, marks, info;
  int stopAfterMarks = 0;
  bool stopWhileCoding = false, coding = false;
};

class CopyItemsTest : public testing::TempTree {};

TEST_F(CopyItemsTest, TargetNamesFollowTheAcquisitionFolders) {
  const std::string rec = "/d/study(20230115102030)/scan(20230115103040)_recon(20230115104050abcd)/";
  struct Case {
    std::string item, destination, target;
  } cases[] = {
      {"/d/x/data1.raw", "/out/", "/out/data1"},
      {rec + "volume_797.raw", "/out",
       "/out/study(230115-102030)_scan(230115-103040)_recon(230115-104050abcd)_797"},
      {"/d/scan(20230115103040)_recon(20230115104050abcd)/volume_756.raw", "/out",
       "/out/scan(230115-103040)_recon(230115-104050abcd)_756"},
      {"/d/study(20230115102030)/scan(20230115103040)/volume_797.raw", "/out", "/out/volume_797"},
      {"/d/zv/volume.zvol", "/out", "/out/volume"},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyTargetBase(c.item, c.destination), c.target) << c.item;
}

TEST_F(CopyItemsTest, TheKdzConversionCutsAtItsShareOfThe999Level) {
  // 0..999 ramp: the 99.9 % level is 999, or near it.
  const int x = 10, y = 10, z = 10;
  std::string raw(x * y * z * 2, '\0');
  for (int i = 0; i < x * y * z; ++i) {
    raw[2 * i] = char(i & 0xFF);
    raw[2 * i + 1] = char(i >> 8);
  }
  WriteFile(root / "in" / "v.raw", raw);
  WriteFile(root / "in" / "v.mhd", "NDims = 3\r\nDimSize = 10 10 10\r\nElementType = MET_USHORT\r\n");
  std::vector<uint16_t> values(x * y * z);
  std::memcpy(values.data(), raw.data(), raw.size());
  uint16_t levels[5];
  ComputeLevelPercentiles(values.data(), x, y, z, levels);
  const int perMille[8] = {-1, 0, 10, 20, 33, 50, 70, 100};
  fs::create_directories(root / "out");
  for (int level = 1; level <= 7; ++level) {
    const std::string target = P("out/v" + std::to_string(level));
    CopySettings s;
    s.level = level;
    s.lowCutPerMille = perMille[level];
    RecordingProgress p;
    ASSERT_EQ(CopyItem(P("in/v.raw"), target, s, p), CopyResult::kDone);
    const std::string kdz = ReadFile(target + ".kdz");
    ASSERT_GE(kdz.size(), 40u);
    KdzHeader h;
    std::memcpy(&h, kdz.data(), 40);
    EXPECT_EQ(h.scale, levels[1]);
    EXPECT_EQ(h.offset, levels[1] * perMille[level] / 1000) << level;
    EXPECT_EQ(h.signedFlag, 0);
    EXPECT_TRUE(fs::exists(target + ".mhd"));
    ASSERT_GE(p.marks.size(), 3u);
    EXPECT_EQ(p.marks[0], "100");
    EXPECT_EQ(p.marks[p.marks.size() - 2], "●");
    EXPECT_EQ(p.marks.back(), "〇");
  }
  // A header that promises more than the file holds is refused before anything is written.
  WriteFile(root / "in" / "v.mhd", "NDims = 3\r\nDimSize = 10 10 11\r\n");
  RecordingProgress p;
  CopySettings s;
  s.level = 1;
  EXPECT_EQ(CopyItem(P("in/v.raw"), P("out/short"), s, p), CopyResult::kFailed);
  EXPECT_FALSE(fs::exists(P("out/short.kdz")));
  ASSERT_EQ(p.messages.size(), 1u);
}

// Stop pressed while the kdz file is coded: the item ends as stopped, as at any other moment,
// without the coder's "stopped" as a failure to acknowledge, and leaves nothing behind.
TEST_F(CopyItemsTest, AStopWhileTheKdzIsCodedEndsTheItemSilently) {
  WriteFile(root / "in" / "v.raw", std::string(8 * 8 * 8 * 2, '\x07'));
  WriteFile(root / "in" / "v.mhd", "NDims = 3\r\nDimSize = 8 8 8\r\nElementType = MET_USHORT\r\n");
  const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteFile(root / "zv" / "volume.zvol",
            testing::ZvolBytes(2, 2, 2, 1, std::string(reinterpret_cast<const char*>(v), sizeof v)));
  WriteFile(root / "zv" / "profile.json", testing::ProfileText("756/835"));
  struct Case {
    const char* item;
    const char* target;
  } cases[] = {{"in/v.raw", "out/v"}, {"zv/volume.zvol", "out/z"}};
  for (const Case& c : cases) {
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    RecordingProgress p;
    p.stopWhileCoding = true;
    CopySettings s;
    s.level = 1;
    EXPECT_EQ(CopyItem(P(c.item), P(c.target), s, p), CopyResult::kStopped) << c.item;
    EXPECT_TRUE(p.coding) << c.item;
    EXPECT_TRUE(p.messages.empty()) << c.item << ": " << (p.messages.empty() ? "" : p.messages[0]);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), {}), 0) << c.item;
  }
}

TEST_F(CopyItemsTest, ZvolValuesAndLabels) {
  struct V {
    float in;
    double factor;
    uint16_t out;
  } values[] = {{70000, 1, 65535}, {-3.5f, 1, 0}, {1234.9f, 1, 1234}, {1234.9f, 0.1, 123}, {NAN, 1, 0}};
  for (const V& v : values) EXPECT_EQ(ZvolFloatValue(v.in, v.factor), v.out) << v.in;
  EXPECT_EQ(ZvolWaveLabel("756/835", 0), "756");
  EXPECT_EQ(ZvolWaveLabel("756/835", 1), "835");
  EXPECT_EQ(ZvolWaveLabel("../x/..", 0), "");  // never part of a path
  EXPECT_EQ(ZvolWaveLabel("ab", 0), "");
}

TEST_F(CopyItemsTest, AZvolExportsEachWaveAndRefusesAWrongSize) {
  std::string payload;
  const float v[8] = {70000, -3.5f, 1234.9f, 1, 2, 3, 4, 5};  // two waves of 2 x 2 x 1
  payload.assign(reinterpret_cast<const char*>(v), sizeof v);
  WriteFile(root / "zv" / "volume.zvol", testing::ZvolBytes(2, 2, 2, 1, payload));
  WriteFile(root / "zv" / "profile.json", testing::ProfileText("../x/.."));
  fs::create_directories(root / "out");
  RecordingProgress p;
  CopySettings s;
  // Labels that are no numbers: T and T_2.
  ASSERT_EQ(ExportZvol(P("zv/volume"), P("out/volume"), s, p), CopyResult::kDone) << p.messages[0];
  EXPECT_EQ(ReadFile(root / "out" / "volume.raw"), std::string("\xff\xff\0\0\xd2\x04\x01\0", 8));
  EXPECT_TRUE(fs::exists(root / "out" / "volume_2.raw"));
  EXPECT_TRUE(fs::exists(root / "out" / "volume_2.mhd"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), {}), 4);

  // A stop during the second wave leaves nothing of this run; a header that was there stays.
  WriteFile(root / "zv" / "profile.json", testing::ProfileText("756/835"));
  WriteFile(root / "out" / "s_835.mhd", "mine");
  p.stopAfterMarks = 2;
  EXPECT_EQ(ExportZvol(P("zv/volume"), P("out/s"), s, p), CopyResult::kStopped);
  EXPECT_FALSE(fs::exists(root / "out" / "s_756.raw"));
  EXPECT_FALSE(fs::exists(root / "out" / "s_756.mhd"));
  EXPECT_EQ(ReadFile(root / "out" / "s_835.mhd"), "mine");

  // One byte short, and sizes whose product overflows: the size error, nothing written.
  p = RecordingProgress();
  WriteFile(root / "zv" / "volume.zvol", testing::ZvolBytes(2, 2, 2, 1, payload.substr(1)));
  EXPECT_EQ(ExportZvol(P("zv/volume"), P("out/t"), s, p), CopyResult::kFailed);
  WriteFile(root / "zv" / "volume.zvol", testing::ZvolBytes(2, 0x7fffffff, 0x7fffffff, 0x7fffffff, payload));
  EXPECT_EQ(ExportZvol(P("zv/volume"), P("out/t"), s, p), CopyResult::kFailed);
  EXPECT_EQ(p.messages, (std::vector<std::string>(2, "ERROR : \".zvol\" File size error")));
  EXPECT_FALSE(fs::exists(root / "out" / "t_756.raw"));
}

// A large item goes to the disk while it is copied: at every step of the copy the pages that
// wait for the disk stay bounded, so that the flush before the copy is put in place has little
// left; the copy is the item's bytes.
TEST_F(CopyItemsTest, ALargeItemIsOnItsWayToTheDiskWhileItIsCopied) {
  constexpr uint64_t kMiB = 1 << 20;
  std::string raw(160 * kMiB, '\0');
  for (size_t i = 0; i < raw.size(); i += 4093) raw[i] = char(i >> 12);
  WriteFile(root / "in" / "v.raw", raw);
  WriteFile(root / "in" / "v.mhd", "NDims = 3\r\nDimSize = 1024 1024 80\r\nElementType = MET_USHORT\r\n");
  fs::create_directories(root / "out");
  class Watching : public RecordingProgress {
   public:
    explicit Watching(std::string folder) : folder_(std::move(folder)) {}
    void Pump() override {
      ++pumps;
      if (const std::optional<uint64_t> waiting = platform::PagesNotOnDisk(folder_)) most = std::max(most, *waiting);
    }
    int pumps = 0;
    uint64_t most = 0;

   private:
    std::string folder_;
  } progress(P("out"));
  ASSERT_EQ(CopyItem(P("in/v.raw"), P("out/v"), CopySettings{}, progress), CopyResult::kDone);
  EXPECT_GE(progress.pumps, 10);
  EXPECT_LE(progress.most * 4096, 80 * kMiB) << "of " << raw.size() / kMiB << " MiB";
  EXPECT_TRUE(platform::ReadTestFile(P("out/v.raw")) == raw);
  EXPECT_EQ(ReadFile(root / "out" / "v.mhd"), ReadFile(root / "in" / "v.mhd"));
}

TEST_F(CopyItemsTest, TheDicomHeaderHas21Lines) {
  WriteFile(root / "d" / "one.dcm", testing::DicomBytes(32768 + 8192 * 2));
  const std::vector<std::string> lines = DicomMhdLines(P("d/one"));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[2], "DimSize = 64 64 6");
  EXPECT_EQ(lines[3], "ElementType = MET_SHORT");
  EXPECT_EQ(lines[14], "qimStudyTime = 230115 102030");
  EXPECT_EQ(lines[18], "qimDescription0 = study d");
  EXPECT_TRUE(DicomMhdLines(P("d/none")).empty());
  // A peer pads a text of odd length with a blank: the header line, the list's description
  // and the panel take the text without it.
  WriteFile(root / "d" / "padded.dcm", testing::DicomBytes(32768 + 8192 * 2, 64, "study d "));
  const std::vector<std::string> padded = DicomMhdLines(P("d/padded"));
  ASSERT_EQ(padded.size(), 21u);
  EXPECT_EQ(padded[18], "qimDescription0 = study d");
  DataListRow row;
  row.cells[9] = P("d/padded.dcm");
  FormatDicomRow(row, P("d/padded.dcm"));
  EXPECT_EQ(row.cells[21], "study d");
}

}  // namespace
}  // namespace volmira
