/*
 * Checks how a container header and its JSON profile end up as data set fields, using files
 * written to scratch folders. ContainerHeader and kProfile supply a valid pair; the tests damage,
 * reorder or leave out a part of it and look at what is still filled in. ReadProfileJson is tested
 * on its own first, then ReadZvolHeader and ReadDataInfo, which convert the same profile texts
 * further. A changed value in kProfile therefore needs new expectations in several tests.
 */
#include "viewer/data/zvol_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "viewer/data/formats_test_support.h"
#include "viewer/data/hemoglobin_table.h"
#include "viewer/data/load_reporter.h"
#include "viewer/data/profile_json.h"
#include "viewer/data/volume_data_set.h"

namespace {

// The offsets follow from the sizes: tag 0 has 24 bytes of content after its own 8 bytes of tag
// and size, so tag 1 starts at 8 + 24 = 32. Its 44 bytes start at 40, which puts the end mark at
// 84 and the end of the header at 88. The 16 zero bytes after that stand where the voxel block
// begins.
std::vector<uint8_t> ContainerHeader(int32_t waves, int32_t x, int32_t y, int32_t z, float voxel) {
  std::vector<uint8_t> b(88 + 16, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  put(0, 0);
  put(4, 24);
  // Eleven bytes are the ten letters and their closing NUL; the rest of the 24 stays zero.
  std::memcpy(&b[8], "ZEMBRIKVOL", 11);
  put(32, 1);
  put(36, 44);
  put(48, waves);
  put(52, x);
  put(56, y);
  put(60, z);
  std::memcpy(&b[64], &voxel, 4);
  put(84, -1);
  return b;
}

// Both pulses use the keys "mean" and "wavelength", so only their order tells them apart, and
// "total" lies two objects below "reconstruction".
const char* kProfile =
    "{\n"
    "  \"profileVersion\": \"1.2\",\n"
    "  \"reconstruction\": {\n"
    "    \"imageQualityLevel\": 3,\n"
    "    \"reconDescription\": \"recon d\",\n"
    "    \"soundSpeed\": {\n"
    "      \"water\": {\n"
    "        \"total\": 1540.25,\n"
    "        \"waterTemperature\": 36.55\n"
    "      }\n"
    "    },\n"
    "    \"voxelSize\": 0.125,\n"
    "    \"zRangeLower\": 1.5,\n"
    "    \"zRangeUpper\": 9.5\n"
    "  },\n"
    "  \"scan\": {\n"
    "    \"laserWavelength\": \"756/797\",\n"
    "    \"pulses\": [\n"
    "      {\n"
    "        \"mean\": 10.0,\n"
    "        \"wavelength\": 756\n"
    "      },\n"
    "      {\n"
    "        \"mean\": 12.5,\n"
    "        \"wavelength\": 797\n"
    "      }\n"
    "    ]\n"
    "  },\n"
    "  \"series\": {\n"
    "    \"seriesDescription\": \"series d\",\n"
    "    \"seriesTime\": \"2020-01-02T03:04:05.123\",\n"
    "    \"studyDescription\": \"study d\",\n"
    "    \"studyTime\": \"2019-12-31T23:58:07\",\n"
    "    \"patientId\": \"P-7\"\n"
    "  }\n"
    "}\n";

TEST(ProfileJsonTest, KeysByDepthAndSection) {
  ScratchFolder folder;
  WriteText(folder.File("profile.json"), kProfile);
  ProfileInfo p;
  ASSERT_TRUE(ReadProfileJson(folder.File("profile.json"), p));
  EXPECT_EQ(p.profileVersion, "1.2");
  EXPECT_EQ(p.imageQuality, "3");
  EXPECT_EQ(p.soundSpeed, "1540.2");  // first 6 characters
  EXPECT_EQ(p.waterTemperature, "36.5");
  EXPECT_EQ(p.voxelSize, "0.125");
  EXPECT_EQ(p.zRangeUpper, "9.5");
  EXPECT_EQ(p.laserWavelength, "756/797");
  // Values stay text, so 10.0 keeps its zero; the first pulse fills index 0, the second index 1.
  EXPECT_EQ(p.mean[0], "10.0");
  EXPECT_EQ(p.mean[1], "12.5");
  EXPECT_EQ(p.wavelength[1], "797");
  // Dashes become slashes, the T becomes a blank and the fraction .123 is dropped.
  EXPECT_EQ(p.seriesTime, "2020/01/02 03:04:05");
  EXPECT_EQ(p.studyTime, "2019/12/31 23:58:07");
  EXPECT_EQ(p.patientId, "P-7");
}

TEST(ProfileJsonTest, SectionsOutOfOrderOrMissing) {
  ScratchFolder folder;
  const std::string path = folder.File("p.json");
  // Series before scan: looked for only after the scan section, so never read.
  WriteText(path,
            "{\n\"reconstruction\": {\n\"voxelSize\": 0.2\n},\n\"series\": {\n"
            "\"studyDescription\": \"s\"\n},\n\"scan\": {\n\"laserWavelength\": \"797\"\n}\n}\n");
  ProfileInfo p;
  ASSERT_TRUE(ReadProfileJson(path, p));
  EXPECT_EQ(p.voxelSize, "0.2");
  EXPECT_EQ(p.laserWavelength, "797");
  EXPECT_EQ(p.studyDescription, "");

  // Without a reconstruction section the scan section is not read either, although it is there;
  // the version ahead of it still is.
  WriteText(path,
            "{\n\"profileVersion\": \"2\",\n\"scan\": {\n\"laserWavelength\": \"797\"\n}\n}\n");
  ProfileInfo q;
  ASSERT_TRUE(ReadProfileJson(path, q));
  EXPECT_EQ(q.profileVersion, "2");
  EXPECT_EQ(q.laserWavelength, "");

  // Missing sections still gave true above; an empty file gives false.
  WriteText(path, "");
  ProfileInfo r;
  EXPECT_FALSE(ReadProfileJson(path, r));
}

TEST(ZvolHeaderTest, ProfilePaths) {
  EXPECT_EQ(ZvolProfilePath("/d/s/volume.zvol"), "/d/s/profile.json");
  EXPECT_EQ(ZvolProfilePath("/d/s/scan1.zvol"), "/d/s/scan1.json");
}

TEST(ZvolHeaderTest, DamagedHeadersGiveTheirMessages) {
  struct Case {
    size_t at;
    int32_t value;
    const char* message;
  };
  // Each case overwrites four bytes of an otherwise valid header, so the message must come from
  // the check of that one field: 25, for instance, replaces the 24 at offset 4.
  const Case cases[] = {
      {0, 5, "Missing tag#0"},
      {4, 25, "Incorrect tag#0 size"},
      {8, 0x4C494D5A, "Invalid magic number"},  // "ZMIL..."
      {32, 2, "Missing tag#1"},
      {36, 40, "incorrect tag#1 size"},
      {84, 0, "Missing the end of tag"},
  };
  ScratchFolder folder;
  const std::string path = folder.File("volume.zvol");
  WriteText(folder.File("profile.json"), kProfile);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ContainerHeader(2, 4, 3, 2, 0.1f);
    std::memcpy(&bytes[c.at], &c.value, 4);
    WriteBytes(path, bytes);
    VolumeDataSet data;
    data.dataPath = path;
    RecordingReporter reporter;
    EXPECT_FALSE(ReadZvolHeader(data, reporter)) << c.message;
    EXPECT_EQ(reporter.lastEnglish, std::string("Error in zvol-reading : ") + c.message);
  }
  WriteBytes(path, {0, 0, 0, 0});  // cut off
  VolumeDataSet data;
  data.dataPath = path;
  RecordingReporter reporter;
  EXPECT_FALSE(ReadZvolHeader(data, reporter));
  // The four zero bytes are a correct tag 0 with nothing behind it. Only the number of messages is
  // fixed here, not the wording.
  EXPECT_EQ(reporter.messageCount, 1);
}

TEST(ZvolHeaderTest, HeaderAndProfileFillTheDataSet) {
  ScratchFolder folder;
  const std::string path = folder.File("volume.zvol");
  // 40 x 30 x 20 makes 24000 voxels, yet only 16 bytes follow the header: the header reader
  // accepts the dimensions without comparing them with the file's length.
  WriteBytes(path, ContainerHeader(2, 40, 30, 20, 0.125f));
  VolumeDataSet data;
  data.dataPath = path;
  RecordingReporter reporter;
  EXPECT_FALSE(ReadZvolHeader(data, reporter));  // no profile yet
  EXPECT_EQ(reporter.lastEnglish, "Error in json-reading");
  // The container is read into the data set before the profile, so a failed call can leave the
  // dimensions filled.
  EXPECT_EQ(data.width, 40u);  // the loader still refuses the data

  WriteText(folder.File("profile.json"), kProfile);
  data = VolumeDataSet();
  data.dataPath = path;
  // A leftover text, which the read must clear.
  data.userDescription = "old";
  ASSERT_TRUE(ReadZvolHeader(data, reporter));
  EXPECT_EQ(data.width, 40u);
  EXPECT_EQ(data.height, 30u);
  EXPECT_EQ(data.depth, 20u);
  EXPECT_EQ(data.hasPartner, 1);
  EXPECT_DOUBLE_EQ(data.voxelSize, 0.125);
  EXPECT_EQ(data.sonicSpeed, "1540.2");
  EXPECT_EQ(data.waveLength, "756/797");
  // The century and the seconds of 2019-12-31T23:58:07 are cut.
  EXPECT_EQ(data.studyTime, "19/12/31 23:58");
  EXPECT_EQ(data.scanTime, "20/01/02 03:04");
  EXPECT_EQ(data.reconTime, data.scanTime);
  EXPECT_DOUBLE_EQ(data.depthTop, 1.5);
  // The second pulse's mean over the first's: 12.5 / 10.0.
  EXPECT_DOUBLE_EQ(data.diffGainRatio, 1.25);
  EXPECT_EQ(data.description[2], "recon d");
  EXPECT_EQ(data.userDescription, "");
  const HemoglobinTable& table = SharedHemoglobinTable();
  // The table is indexed by the wavelength itself, so "756/797" has to be split into two numbers
  // first.
  EXPECT_DOUBLE_EQ(data.extinction[0], table[756].deoxy);
  EXPECT_DOUBLE_EQ(data.extinction[3], table[797].oxy);
}

TEST(ZvolHeaderTest, ReconstructionTimeFromThePath) {
  ScratchFolder folder;
  // The time is taken from the folder name: twelve digits split six and six, then the three digits
  // after the letter.
  const std::string dir = folder.File("recon(ab201231235859c123");
  std::filesystem::create_directories(dir);
  WriteText(dir + "/profile.json", kProfile);
  VolumeInfo info;
  ASSERT_TRUE(ReadDataInfo(dir + "/volume.zvol", info));  // no container: dimensions 0
  EXPECT_EQ(info.times[2], "201231 235859 123");
  EXPECT_EQ(info.x, 0);
  // With no container to read, the two wavelengths can only come from the profile.
  EXPECT_EQ(info.waveCount, 2);
}

}  // namespace
