/*
 * Checks ViewSlots against real files in a temporary folder. The fixture lays out a data set whose
 * name is scan.v1, with side files of several kinds, and a fake host stands in for the viewer. The
 * host's state text makes the round trip visible: a save writes it to the data's ini, the slot
 * copies that ini, and a restore copies it back and reloads it. Comparing state, files and the
 * reload count then shows what each operation changed.
 */
#include "viewer/settings/records_slots.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "viewer/settings/settings_test_support.h"

namespace volmira {
namespace {
namespace fs = std::filesystem;

// The viewer as the slots see it: saving the view settings writes the data's ini with the
// current "state" text; a reload reads it back.
struct FakeRecordsHost : RecordsHost {
  std::string DataPath() const override { return path; }
  void SaveViewSettings() override { Write(ini, state); }
  bool CaptureView(const std::string& jpeg) override { return Write(jpeg, "jpeg"); }
  void ReloadDataSet() override {
    std::ifstream in(ini);
    std::stringstream s;
    s << in.rdbuf();
    state = s.str();
    // RestoreSlot reloads once after it has switched the files, so the count tells a finished
    // restore from one given up earlier.
    ++reloads;
  }
  // Keeps just the latest English text; an empty message means that nothing was reported since it
  // was last cleared.
  void ShowMessage(const std::string&, const std::string& english) override { message = english; }
  static bool Write(const std::string& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
  }
  std::string path, ini, state, message;
  int reloads = 0;
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ViewSlotsTest : public testing::SettingsTree {
 protected:
  void SetUp() override {
    SettingsTree::SetUp();
    // The name holds a dot of its own, so the extension has to be cut at the last dot: scan.v1.raw
    // leaves scan.v1.
    data = root / "scan.v1";
    host.path = (data.string() + ".raw");
    host.ini = data.string() + ".ini";
    for (const char* ext : {"raw", "kdz", "mhd", "mhd_bak", "jpg", "cam", "rgval", "trim", "seg",
                            "thin", "user"})
      FakeRecordsHost::Write(data.string() + "." + ext, ext);
    // Starts with the data's name, but its last dot is at index 9 and the name is 7 characters
    // long, so SaveSlot must pass it over.
    FakeRecordsHost::Write((root / "scan.v1.x.trim").string(), "other");
    // A file that a slot pattern built on an empty name would pick up.
    FakeRecordsHost::Write((root / ".hidden").string(), "dot");
    ASSERT_TRUE(slots.Attach(host.path));
  }
  fs::path Slot(int n) { return slots.SlotFolder(n); }
  // Backdates 1.ini, whose modification time the sort compares; a larger secondsAgo makes an older
  // slot.
  void SetIniTime(int n, int secondsAgo) {
    fs::last_write_time(Slot(n) / "1.ini",
                        fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
  fs::path data;
  FakeRecordsHost host;
  ViewSlots slots;
};

TEST_F(ViewSlotsTest, ASlotHoldsTheSideFilesNamedExactlyAfterTheData) {
  host.state = "view A";
  ASSERT_TRUE(slots.SaveSlot(3, false, host));
  EXPECT_EQ(Slot(3), root / "scan.v1.#03");
  EXPECT_EQ(Read(Slot(3) / "1.ini"), "view A");
  for (const char* f : {"1.trim", "1.seg", "1.thin", "1.user", "0.jpg"})
    EXPECT_TRUE(fs::exists(Slot(3) / f)) << f;
  for (const char* f : {"1.raw", "1.kdz", "1.mhd", "1.mhd_bak", "1.jpg", "1.cam", "1.rgval",
                        "1.x.trim", "1.hidden"})
    EXPECT_FALSE(fs::exists(Slot(3) / f)) << f;
  EXPECT_TRUE(slots.Exists(3));
  EXPECT_EQ(slots.TimeStamp(3).size(), 10u);
  // No staging folder stays behind.
  int entries = 0;
  // Staging folders begin with .vs, whatever their role and process number.
  for (auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().rfind(".vs", 0) == 0) ++entries;
  EXPECT_EQ(entries, 0);
}

TEST_F(ViewSlotsTest, SavingAgainKeepsTheMemoOnlyWhenAsked) {
  ASSERT_TRUE(slots.SaveSlot(1, false, host));
  ASSERT_TRUE(slots.WriteMemo(1, "腫瘍の周り"));
  EXPECT_EQ(slots.Memo(1), "腫瘍の周り");
  // A save replaces the whole slot folder, so the memo survives only because it is copied into the
  // staging folder first.
  ASSERT_TRUE(slots.SaveSlot(1, true, host));
  EXPECT_EQ(slots.Memo(1), "腫瘍の周り");
  ASSERT_TRUE(slots.SaveSlot(1, false, host));
  EXPECT_EQ(slots.Memo(1), "");
  // A memo written on the users' Japanese systems (CP932) reads back.
  FakeRecordsHost::Write((Slot(1) / "0.txt").string(), "\x83\x81\x83\x82\r\n");
  EXPECT_EQ(slots.Memo(1), "メモ");
}

TEST_F(ViewSlotsTest, LoadThreeThenFiveAndRestoreReturnsToTheStateBeforeThree) {
  host.state = "three";
  FakeRecordsHost::Write(data.string() + ".trim", "trim three");
  ASSERT_TRUE(slots.SaveSlot(3, false, host));
  host.state = "five";
  // Slot 5 is saved without a .trim, so loading it later has to delete the data's own.
  fs::remove(data.string() + ".trim");
  ASSERT_TRUE(slots.SaveSlot(5, false, host));

  host.state = "original";
  FakeRecordsHost::Write(data.string() + ".trim", "trim original");
  FakeRecordsHost::Write(data.string() + ".ann", "ann original");
  // No slot 00 exists yet, so this load first saves the "original" state there.
  ASSERT_TRUE(slots.LoadSlot(3, host));
  EXPECT_EQ(host.state, "three");
  EXPECT_EQ(Read(data.string() + ".trim"), "trim three");
  EXPECT_FALSE(fs::exists(data.string() + ".ann"));  // a kind the slot lacks is replaced
  EXPECT_EQ(slots.selectedSlot, 2);
  // Slot 00 exists by now and is not written again; otherwise it would hold "three" and the
  // original would be lost.
  ASSERT_TRUE(slots.LoadSlot(5, host));
  EXPECT_EQ(host.state, "five");
  EXPECT_FALSE(fs::exists(data.string() + ".trim"));
  EXPECT_TRUE(fs::exists(data.string() + ".thin"));  // not among the replaced kinds

  ASSERT_TRUE(slots.RestoreOriginal(host));
  EXPECT_EQ(host.state, "original");
  EXPECT_EQ(Read(data.string() + ".trim"), "trim original");
  EXPECT_EQ(Read(data.string() + ".ann"), "ann original");
  EXPECT_FALSE(fs::exists(Slot(0)));
  // Two loads and one restore to the original, each with one reload.
  EXPECT_EQ(host.reloads, 3);

  // A new opening of the data set drops slot 00.
  ASSERT_TRUE(slots.SaveSlot(0, true, host));
  ASSERT_TRUE(slots.Attach(host.path));
  EXPECT_FALSE(fs::exists(Slot(0)));
}

// A data disk linked into the folder tree: the slots are the data's own folders all the same,
// deleted by the records' Del and at the next opening, without a refusal.
TEST_F(ViewSlotsTest, SlotsOfDataReachedThroughALinkedFolderAreDeleted) {
  std::vector<std::string> messages;
  // The responder writes into the local messages, so the previous one is put back before the test
  // ends.
  const platform::MessageBoxResponder previous = platform::SetMessageBoxResponder(
      [&](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        return 1;
      });
  // The link points to the folder that contains it, so root/linked/scan.v1.raw and
  // root/scan.v1.raw are one file reached by two paths.
  fs::create_directory_symlink(root, root / "linked");
  host.path = (root / "linked" / "scan.v1.raw").string();
  host.ini = (root / "linked" / "scan.v1.ini").string();
  ASSERT_TRUE(slots.Attach(host.path));
  ASSERT_TRUE(slots.SaveSlot(2, false, host));
  ASSERT_TRUE(slots.SaveSlot(0, true, host));
  EXPECT_TRUE(slots.DeleteSlot(2));
  EXPECT_FALSE(fs::exists(root / "scan.v1.#02"));
  ASSERT_TRUE(slots.Attach(host.path));
  EXPECT_FALSE(fs::exists(root / "scan.v1.#00"));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  platform::SetMessageBoxResponder(previous);
}

TEST_F(ViewSlotsTest, SortRenumbersOldestFirstAndTheSelectionFollows) {
  for (int n : {2, 5, 7}) ASSERT_TRUE(slots.SaveSlot(n, false, host));
  SetIniTime(2, 300), SetIniTime(5, 200), SetIniTime(7, 100);
  ASSERT_TRUE(slots.WriteMemo(5, "five"));
  // Index 4 is slot 5, which becomes slot 2 and so index 1.
  slots.selectedSlot = 4;
  EXPECT_TRUE(slots.SortNeeded());  // in time order, but with gaps
  // By age, slot 2 becomes 1, slot 5 becomes 2 and slot 7 becomes 3; the memo moves along inside
  // its folder.
  ASSERT_TRUE(slots.SortSlots(host));
  for (int n : {1, 2, 3}) EXPECT_TRUE(slots.Exists(n)) << n;
  for (int n : {5, 7}) EXPECT_FALSE(fs::exists(Slot(n))) << n;
  EXPECT_EQ(slots.Memo(2), "five");
  EXPECT_EQ(slots.selectedSlot, 1);
  EXPECT_FALSE(slots.SortNeeded());
  for (auto& e : fs::directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos);
  // Out of time order without gaps also asks for a sort.
  SetIniTime(1, 10);
  // Slot 1 is now 10 seconds old and slot 2 is 200, so the time falls from slot 1 to slot 2.
  EXPECT_TRUE(slots.SortNeeded());
}

TEST_F(ViewSlotsTest, NoSlotsWithoutANameOrForDicomAndZvol) {
  // Attach refuses each path, and the operations must then refuse too, since they ask Usable
  // themselves.
  for (const char* path : {"", "/nowhere/.raw", "/data/a.dcm", "/data/volume.zvol"}) {
    ViewSlots s;
    EXPECT_FALSE(s.Attach(path)) << path;
    EXPECT_FALSE(s.SaveSlot(1, false, host)) << path;
    EXPECT_FALSE(s.LoadSlot(1, host)) << path;
    EXPECT_FALSE(s.SortSlots(host)) << path;
  }
}

// A slot that cannot be written (the file-size limit stands for a full disk) leaves the slot
// and the data's side files as they were, and says so.
TEST_F(ViewSlotsTest, AFailedCopyChangesNothingAndSaysSo) {
  host.state = "kept";
  ASSERT_TRUE(slots.SaveSlot(2, false, host));
  // 1 MiB, far above the 4096-byte limit set below, so copying this file fails while the small
  // ones pass.
  const std::string big(1 << 20, 'x');
  FakeRecordsHost::Write((Slot(2) / "1.trim").string(), big);
  FakeRecordsHost::Write(data.string() + ".seg", big);

  // By default this signal ends the process; ignored, the oversized write returns an error
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  host.state = "changed";
  // Fails on the data's .seg while still filling the staging folder, before the old slot is
  // renamed.
  const bool saved = slots.SaveSlot(2, true, host);
  const std::string saveMessage = host.message;
  // Cleared so that the text checked below can come only from the restore.
  host.message.clear();
  // Fails on 1.trim in the staging folder, before a side file of the data is deleted.
  const bool loaded = slots.RestoreSlot(2, host);
  // Put back before the checks, so that nothing after this runs under the small limit.
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_FALSE(saved);
  EXPECT_NE(saveMessage.find("could not be saved"), std::string::npos);
  EXPECT_EQ(Read(Slot(2) / "1.ini"), "kept");
  EXPECT_EQ(Read(Slot(2) / "1.trim"), big);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(host.message.empty());
  EXPECT_EQ(Read(data.string() + ".trim"), "trim");
  EXPECT_EQ(Read(data.string() + ".user"), "user");
  EXPECT_EQ(host.reloads, 0);
}

}  // namespace
}  // namespace volmira
