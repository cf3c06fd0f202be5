// The plug-ins' kdz reading and header forms, through the shell's reporter: what the file
// holds, and what a failed open shows.
#include "plugin_shell/kdz_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "controls/process_values.h"
#include "platform/files_testing.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "plugin_shell/plugin_reporter.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::plugin {
namespace {

// The whole file as raw bytes; a file that cannot be opened gives an empty vector, which the size
// checks in the tests catch.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the text of every box in boxes_ and answers OK, so a test can count the failures shown.
// The responder captures the fixture, so TearDown must put the previous one back before the
// fixture goes.
class Kdz : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::SetMessageBoxResponder(
        [this](const std::string& text, const std::string&, unsigned) {
          boxes_.push_back(text);
          return platform::kIdOk;
        });
  }
  void TearDown() override { platform::SetMessageBoxResponder(previous_); }
  // Writes with the header the codec already holds, so one of the InitHeader forms must have run
  // on it first.
  std::string Write(const std::string& name, const std::vector<uint16_t>& volume, KdzCodec& codec) {
    const std::string path = folder_.path() + "/" + name;
    EXPECT_TRUE(codec.WriteVolume(path, volume.data(), codec.header(), Reporter()));
    return path;
  }
  platform::ScopedTempFolder folder_{"kdz"};
  std::vector<std::string> boxes_;
  platform::MessageBoxResponder previous_;
};

TEST_F(Kdz, HeaderFormsAreTheBytesOfTheFile) {
  // 40000 and 32768 have bit 15 set; they are the values on which the two header forms differ.
  const std::vector<uint16_t> volume{0, 40000, 700, 5, 0, 100, 32768, 9};  // 2 × 2 × 2
  PluginKdzCodec unsignedCodec;
  InitHeaderUnsigned(unsignedCodec, 2, 2, 2, 1000, 3);
  const std::vector<uint8_t> a = Bytes(Write("a.kdz", volume, unsignedCodec));
  PluginKdzCodec uncut;
  InitHeaderUncut(uncut, 1, 2, 2, 2, 2000);
  const std::vector<uint8_t> b = Bytes(Write("b.kdz", volume, uncut));
  // Asserted, not merely expected: the comparisons below read 40 bytes from each buffer.
  ASSERT_GE(a.size(), 40u);
  ASSERT_GE(b.size(), 40u);
  const uint8_t common[24] = {'Z', 'E', 'M', 'B', 'R', 'I', 'K', 0, 'K', 'D', 'Z', 'D',
                              'A', 'T', 'A', 0,   '0', '0', '1', 0, '0', '0', '2', 0};
  EXPECT_EQ(std::memcmp(a.data(), common, 24), 0);
  EXPECT_EQ(std::memcmp(b.data(), common, 24), 0);
  // Low byte first: three sizes of 2, the scale (1000 is 0x03E8, so E8 03), the low cut 3, then
  // the signed flag 0. In bTail the scale is 2000 (D0 07), the low cut 0 and the flag 1.
  const uint8_t aTail[16] = {2, 0, 2, 0, 2, 0, 0xE8, 0x03, 3, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t bTail[16] = {2, 0, 2, 0, 2, 0, 0xD0, 0x07, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a.data() + 24, aTail, 16), 0);
  EXPECT_EQ(std::memcmp(b.data() + 24, bTail, 16), 0);

  // Without the signed flag 40000 survives; the file reads back slice by slice.
  PluginKdzCodec reader;
  ASSERT_TRUE(OpenKdzFile(reader, folder_.path() + "/a.kdz", 2, 2, 2));
  // One 2 × 2 slice. The first holds volume[0] to volume[3], hence 40000 at 1 and 5 at 3.
  uint16_t slice[4];
  ASSERT_TRUE(ReadKdzSliceStep(reader, slice));
  EXPECT_EQ(slice[1], 40000);
  EXPECT_EQ(slice[3], 5);
  ASSERT_TRUE(ReadKdzSliceStep(reader, slice));
  // The file has two slices, so the third step reports the end, and boxes_ must still be empty
  // afterwards.
  EXPECT_FALSE(ReadKdzSliceStep(reader, slice));
  std::vector<uint16_t> whole(8);
  ASSERT_TRUE(ReadKdzFile(reader, folder_.path() + "/b.kdz", whole.data(), 2, 2, 2));
  EXPECT_EQ(whole[1], 0);  // signed: 40000 and 32768 stored as 0
  EXPECT_EQ(whole[6], 0);
  EXPECT_EQ(whole[2], 700);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Kdz, FailedOpenShowsTheCollectedTextsInOneBox) {
  PluginKdzCodec codec;
  InitHeaderUnsigned(codec, 2, 2, 2, 1000, 0);
  const std::string path = Write("c.kdz", std::vector<uint16_t>(8, 1), codec);
  std::vector<uint8_t> bytes = Bytes(path);
  // Breaks the first letter of each identifier: Z at byte 0 and K at byte 8.
  bytes[0] = 'X';
  bytes[8] = 'Y';
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // the reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  LanguageJa = 0;  // the codec's texts exist in Japanese only
  PluginKdzCodec reader;
  // A depth of 3 against the file's 2 adds a third fault, and all three must arrive in a single
  // box.
  EXPECT_FALSE(OpenKdzFile(reader, path, 2, 2, 3));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("第1識別子が ZEMBRIK と異なります."), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("第2識別子が KDZDATA と異なります."), std::string::npos);
  EXPECT_NE(boxes_[0].find("ボリュームサイズが一致しません."), std::string::npos);
  // The joined text must not end in a line break.
  EXPECT_NE(boxes_[0].back(), '\n');
  // After a failed open there is no slice to read. The count of 2 below also shows that this step
  // raised no box.
  EXPECT_FALSE(ReadKdzSliceStep(reader, std::vector<uint16_t>(4).data()));

  std::vector<uint16_t> whole(8);
  // No such file was written, so this failure adds the second box.
  EXPECT_FALSE(ReadKdzFile(reader, folder_.path() + "/none.kdz", whole.data(), 2, 2, 2));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], "KDZファイルのリードオープンに失敗しました.");
}

// Runs without the fixture, so it installs and restores its own responder, which refers to the
// local list. Both texts are passed each time and LanguageJa picks the one shown; it and StopFlag
// are process-wide and are left at 0.
TEST(PluginReporterTest, SpeaksTheProgramsLanguageAndReadsTheStopFlag) {
  std::vector<std::string> shown;
  auto previous = platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  LanguageJa = 1;
  Reporter().ShowMessage("日本語", "English");
  LanguageJa = 0;
  Reporter().ShowMessage("日本語", "English");
  EXPECT_EQ(shown, (std::vector<std::string>{"日本語", "English"}));
  StopFlag = 1;
  EXPECT_TRUE(Reporter().StopRequested());
  StopFlag = 0;
  EXPECT_FALSE(Reporter().StopRequested());
  platform::SetMessageBoxResponder(previous);
}

}  // namespace
}  // namespace volmira::plugin
