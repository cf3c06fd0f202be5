// The histogram dialog driven through its messages on the offscreen platform.
#include "plugins/tallyx/tallyx_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "controls/clipboard_text.h"
#include "controls/message_pump.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "platform/device_context.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/session_store_testing.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"

namespace {

using namespace volmira::plugin;
namespace fs = std::filesystem;

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

struct TestTallyx : TallyxDialog {
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }
  void Notify(platform::Window& control) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control),
                volmira::kNotifyRelease);
  }
};

// A file dropped on the dialog as the desktop drops it.
void DropFromDesktop(TestTallyx& dialog, const std::string& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.Widget(), &enter);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.Widget(), &drop);
  platform::ProcessPendingMessages();
}

class TallyxDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = store_.folder() + "/viewer/plug-in/tallyx";
    fs::create_directories(program_);
    PrepareInstance(program_, "tallyx", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    data_ = store_.folder() + "/scan_797.raw";
    std::vector<uint16_t> volume(32 * 16 * 4, 0);
    for (size_t i = 0; i < volume.size(); ++i) volume[i] = uint16_t(i % 4 == 0 ? 40000 : 0);
    WriteFile(data_, volume.data(), volume.size() * 2);
    const std::string mhd = "ObjectType = Image\nDimSize = 32 16 4\nElementType = MET_USHORT\n";
    WriteFile(store_.folder() + "/scan_797.mhd", mhd.data(), mhd.size());
    CommandLine = "12345678|" + data_;
  }
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
  }
  // Opens the dialog and gives it its first tick, the texts of its message boxes in shown_.
  void OpenCatchingMessages(TestTallyx& dialog) {
    auto previous = platform::SetMessageBoxResponder(
        [this](const std::string& text, const std::string&, unsigned) {
          shown_.push_back(text);
          return platform::kIdOk;
        });
    const bool created = dialog.Create();
    if (created) dialog.Tick();
    platform::SetMessageBoxResponder(previous);
    ASSERT_TRUE(created);
  }
  platform::ScopedSessionStore store_;
  std::string program_, data_;
  std::vector<std::string> shown_;
};

TEST_F(TallyxDialogTest, OpensTheDataSetAndDrawsItsHistogram) {
  volmira::SaveProfileInt("Config", "LedRange", 7);  // out of the table: the default
  volmira::SaveProfileInt("Config", "LedZoom", -3);
  TestTallyx dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(0, dialog.ledRange);
  EXPECT_EQ(volmira::LanguageJa ? "ボリュームデータ ボクセル値分布" : "VOXEL VALUE DISTRIBUTION",
            dialog.heading.caption);
  EXPECT_EQ(1, dialog.ledZoom);
  // The data set's lines and their labels wait for a data set; the value labels are there.
  EXPECT_FALSE(dialog.rowLabels[0].IsWindowVisible());
  EXPECT_FALSE(dialog.folder1.IsWindowVisible());
  EXPECT_EQ(volmira::LanguageJa ? "ボクセル" : "Voxels", dialog.rowLabels[5].caption);
  EXPECT_EQ("99.999", dialog.rowLabels[14].caption);
  dialog.Tick();
  EXPECT_TRUE(dialog.rowLabels[0].IsWindowVisible());
  EXPECT_EQ(volmira::LanguageJa ? "フォルダ" : "Folder", dialog.rowLabels[0].caption);
  EXPECT_TRUE(dialog.fileName.IsWindowVisible());
  EXPECT_EQ(2, dialog.dataType);
  EXPECT_EQ("32×16", dialog.sizeXY.caption);
  // Unsigned: 40000 is positive, not negative.
  EXPECT_EQ("0.0", dialog.shares[0].caption);
  EXPECT_EQ("75.0", dialog.shares[1].caption);
  EXPECT_EQ("25.0", dialog.shares[2].caption);
  EXPECT_EQ("40000", dialog.levels[4].caption);
  // Too few samples for a ten-thousandth (or a hundred-thousandth) to count one: those levels
  // are the largest value, as nothing may lie above them.
  EXPECT_EQ("40000", dialog.levels[2].caption);
  EXPECT_EQ("40000", dialog.levels[3].caption);
  EXPECT_EQ(0.0, dialog.graph1.curves.xMin);
  // The range lamp of +-32000 shows 40000 on the full-range graph.
  dialog.Notify(dialog.rangeLamps[2]);
  EXPECT_EQ(2, dialog.ledRange);
  EXPECT_GT(dialog.graph1.curves.linear[size_t(40000 * 960 / 64000)], 0);
  dialog.SendMessage(platform::kWmClose, 0, 0);
  EXPECT_EQ(2, volmira::LoadProfileInt("Config", "LedRange", 0));
}

// While a volume is read, the status field says how far, in the user's language.
TestTallyx* g_reading = nullptr;
std::vector<std::string> g_statusSeen;
uint64_t g_clock = 0;
uint64_t SeeTheStatus() {
  if (g_reading) g_statusSeen.push_back(g_reading->status.caption);
  return g_clock += 1000;  // every read pumps
}

TEST_F(TallyxDialogTest, TheReadSaysHowFarItIsInTheUsersLanguage) {
  TestTallyx dialog;
  ASSERT_TRUE(dialog.Create());
  for (int ja : {0, 1}) {  // read at the first tick, then dropped again
    SCOPED_TRACE(ja);
    volmira::LanguageJa = ja;
    g_statusSeen.clear();
    g_reading = &dialog;
    volmira::SetPumpClock(&SeeTheStatus);
    if (ja)
      DropFromDesktop(dialog, data_);
    else
      dialog.Tick();
    volmira::SetPumpClock(nullptr);
    g_reading = nullptr;
    const std::string half = ja ? "データ読込中　50 %" : "Reading data  50 %";
    EXPECT_NE(std::find(g_statusSeen.begin(), g_statusSeen.end(), half), g_statusSeen.end())
        << ::testing::PrintToString(g_statusSeen);
    EXPECT_EQ("25.0", dialog.shares[2].caption);
    EXPECT_FALSE(dialog.status.IsWindowVisible());
  }
  dialog.DestroyWindow();
}

// A file that is missing, or no raw nor kdz volume, handed over or dropped, is said in the
// status field; the data set and histogram shown stay.
TEST_F(TallyxDialogTest, AHandOverOrDropOfNoDataSetIsSaidAndTheShownOneStays) {
  TestTallyx dialog;
  ASSERT_TRUE(dialog.Create());
  volmira::LanguageJa = 0;
  dialog.Tick();
  ASSERT_EQ(dialog.fileName.caption, "scan_797.raw");
  const std::string shown = dialog.levels[4].caption;
  const std::string folder = dialog.folder1.caption;
  WriteFile(store_.folder() + "/notes.txt", "x", 1);
  WriteFile(store_.folder() + "/slice.dcm", "x", 1);
  const struct {
    const char *name, *said;
  } cases[] = {{"gone_797.raw", "The data file does not exist."},
               {"notes.txt", "Only RAW and KDZ are acceptable."},
               {"slice.dcm", "Only RAW and KDZ are acceptable."}};
  for (const auto& c : cases) {
    const std::string path = store_.folder() + "/" + c.name;
    for (bool dropped : {false, true}) {
      // A drop of a missing file cannot happen: the desktop drops what exists.
      if (dropped && !fs::exists(path)) continue;
      dialog.status.SetText("");
      if (dropped) {
        DropFromDesktop(dialog, path);
      } else {
        ASSERT_TRUE(volmira::ReplaceClipboardText("@tallyx|12345678|" + path));
        dialog.Tick();
      }
      EXPECT_EQ(dialog.status.caption, std::string(c.said) + "  " + c.name) << dropped;
      EXPECT_TRUE(dialog.status.IsWindowVisible());
      EXPECT_EQ(dialog.fileName.caption, "scan_797.raw") << c.name << dropped;
      EXPECT_EQ(dialog.folder1.caption, folder);
      EXPECT_EQ(dialog.levels[4].caption, shown);
    }
  }
  dialog.DestroyWindow();
}

// A right release on x detaches: the window title is emptied and the title 1010 turns grey,
// the head line keeps its colour.
TEST_F(TallyxDialogTest, DetachingGreysTheTitle) {
  TestTallyx dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Tick();
  const volmira::ColorRef head = dialog.titleLabel.textColor;
  ASSERT_NE(dialog.heading.textColor, 0x8C8C8Cu);
  dialog.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&dialog.closeLamp),
                     volmira::kNotifyRightRelease);
  EXPECT_TRUE(dialog.leftLink());
  EXPECT_EQ(dialog.GetWindowText(), "");
  EXPECT_EQ(dialog.heading.textColor, 0x8C8C8Cu);
  EXPECT_EQ(dialog.titleLabel.textColor, head);
  dialog.DestroyWindow();
}

// A raw file without its header says so in the run's language, in the words App, annulo and
// sorvel use for it.
TEST_F(TallyxDialogTest, ARawFileWithoutItsHeaderIsSaidInTheRunsLanguage) {
  fs::remove(store_.folder() + "/scan_797.mhd");
  for (int ja : {0, 1}) {
    volmira::SaveProfileInt("config", "Language", ja);
    shown_.clear();
    TimerTicks = 0;
    TestTallyx dialog;
    ASSERT_NO_FATAL_FAILURE(OpenCatchingMessages(dialog));
    EXPECT_EQ(shown_, std::vector<std::string>{ja ? "ERROR : mhdヘッダファイルが見つかりません."
                                                  : "ERROR : The mhd header file is not found."});
    dialog.DestroyWindow();
  }
}

TEST_F(TallyxDialogTest, RefusesARawFileOfTheWrongSize) {
  std::FILE* f = std::fopen(data_.c_str(), "ab");
  std::fputc(0, f);
  std::fclose(f);
  // Said in the user's language.
  for (int ja : {1, 0}) {
    SCOPED_TRACE(ja);
    volmira::SaveProfileInt("config", "Language", ja);
    shown_.clear();
    TestTallyx dialog;
    ASSERT_NO_FATAL_FAILURE(OpenCatchingMessages(dialog));
    EXPECT_EQ(shown_, std::vector<std::string>{ja ? "ERROR : RAWデータのサイズが一致しません."
                                                  : "ERROR : The RAW data size does not match."});
    EXPECT_EQ("---", dialog.sizeXY.caption);
    EXPECT_EQ("---", dialog.shares[0].caption);
    dialog.DestroyWindow();
    volmira::plugin::TimerTicks = 0;
  }
}

TEST_F(TallyxDialogTest, SizesWhoseProductWrapsAreRefused) {
  // (2^32 - 1)^2 * 2^30 voxels of two bytes wrap to 2 GiB in 64 bits, the size of the sparse
  // raw beside them: refused with the size message, nothing allocated for them.
  ASSERT_EQ(::truncate(data_.c_str(), off_t(1) << 31), 0);
  const std::string mhd = "ObjectType = Image\nDimSize = 4294967295 4294967295 1073741824\nElementType = MET_USHORT\n";
  WriteFile(store_.folder() + "/scan_797.mhd", mhd.data(), mhd.size());
  TestTallyx dialog;
  ASSERT_NO_FATAL_FAILURE(OpenCatchingMessages(dialog));
  EXPECT_EQ(shown_, std::vector<std::string>{"ERROR : RAWデータのサイズが一致しません."});
  EXPECT_EQ("---", dialog.shares[0].caption);
}

}  // namespace
