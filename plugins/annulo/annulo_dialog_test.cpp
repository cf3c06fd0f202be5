// annulo's dialog on the offscreen platform, driven as a user drives it: a data set with one
// .user point, Save, NoComp and CSV, a header without a voxel size, and a dropped picture.
#include "plugins/annulo/annulo_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controls/clipboard_text.h"
#include "controls/control_test_support.h"
#include "controls/jpeg_file.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/text_format.h"
#include "controls/widget_notify.h"
#include "platform/message_box.h"
#include "platform/session_store_testing.h"
#include "platform/window_registry.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_state.h"

namespace volmira::annulo {
namespace {

namespace fs = std::filesystem;
using namespace volmira::plugin;

struct TestDialog : AnnuloDialog {
  void Tick() { SendMessage(platform::kWmTimer, kPluginTimerId, 0); }
  void Release(platform::Window& control) {
    SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&control),
                kNotifyRelease);
  }
};

class Annulo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = store_.folder() + "/viewer/plug-in/annulo";
    fs::create_directories(program);
    setenv("LANG", "en_US.UTF-8", 1);
    PrepareInstance(program, "annulo", store_.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    base_ = store_.folder() + "/scan_797";
    std::vector<uint16_t> volume(40 * 30 * 2, 50);
    std::ofstream(base_ + ".raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size() * 2));
    std::ofstream(base_ + ".user") << "0020 0015 0001 00 00\n";
    CommandLine = "12345678|" + base_ + ".raw";
  }
  void TearDown() override {
    CommandLine.clear();
    BusyFlag = 0;
    unsetenv("LANG");
  }
  void WriteHeader(const std::string& voxelLine) {
    std::ofstream(base_ + ".mhd") << "DimSize = 40 30 2\nElementType = MET_USHORT\n" << voxelLine;
  }
  // The dialog as a user opens it on the data set: created, English, the first tick loads.
  void OpenOn(TestDialog& dialog, const std::string& voxelLine) {
    WriteHeader(voxelLine);
    ASSERT_TRUE(dialog.Create());
    LanguageJa = 0;
    dialog.Tick();
  }
  platform::ScopedSessionStore store_;
  std::string base_;
};

TEST_F(Annulo, SavesTheRingAndTellsTheViewer) {
  TestDialog dialog;
  OpenOn(dialog, "qimvoxelsize = 0.5\n");  // the key in any case
  EXPECT_EQ(dialog.areaLine.caption, "0.0 mm × 0.0 mm   ( 0.2 mm² )");
  ASSERT_EQ(dialog.saveLamp.state, 1);
  EXPECT_EQ(dialog.noCompLamp.state, 0);
  EXPECT_EQ(dialog.diameterLine.caption, "D = 16.0 mm");

  platform::PublishTopLevelWindow(0xFFFF0029u, "volmira");
  dialog.Release(dialog.holeLamps[kHoleNone]);
  dialog.Release(dialog.saveLamp);
  EXPECT_EQ(GetClipboardText(), "@volmira|12345678|load trim|create mip");
  ASSERT_TRUE(fs::exists(base_ + ".trim"));
  EXPECT_EQ(dialog.diameters[kHoleMinD].caption, "1.0");
  EXPECT_EQ(dialog.noCompLamp.state, 1);
  dialog.Release(dialog.noCompLamp);
  dialog.Release(dialog.csvLamp);
  EXPECT_EQ(fs::file_size(base_ + ".trim2"), 40u * 30 * 2);
  EXPECT_TRUE(fs::exists(base_ + ".trim2.csv"));

  // The .trim now holds the ring: a new load reads it and darkens the options.
  dialog.ShowDataInfo();
  EXPECT_EQ(dialog.noCompLamp.state, 0);
  EXPECT_EQ(dialog.saveLamp.state, 1);
  dialog.DestroyWindow();
}

// A hand-over that names no file is said on the area line; nothing can be saved.
TEST_F(Annulo, AHandOverThatNamesNoFileIsSaid) {
  TestDialog dialog;
  OpenOn(dialog, "qimVoxelSize = 0.5\n");
  ASSERT_EQ(dialog.saveLamp.state, 1);
  ASSERT_TRUE(ReplaceClipboardText("@annulo|12345678|" + store_.folder() + "/gone_797.raw"));
  dialog.Tick();
  EXPECT_EQ(dialog.areaLine.caption, "The data file does not exist.");
  EXPECT_EQ(dialog.saveLamp.state, 0);
  dialog.DestroyWindow();
}

// A hand-over of a file that is gone or no data set is said on the area line; the lines of the
// data set shown stay, and nothing can be saved beside the file.
TEST_F(Annulo, AHandOverOfAFileThatIsNoDataSetIsSaidAndTheShownOneStays) {
  std::ofstream(store_.folder() + "/notes.txt") << "not a volume\n";
  std::ofstream(store_.folder() + "/sizeless.raw") << "0123456789";
  std::ofstream(store_.folder() + "/sizeless.mhd") << "ElementType = MET_USHORT\n";
  const struct {
    std::string name, said;
  } cases[] = {{"gone_797.raw", "The data file does not exist."},
               {"notes.txt", "ERROR : The mhd header file is not found."},
               {"sizeless.raw", "ERROR : No \"DimSize\" in the header file."}};
  for (const auto& c : cases) {
    TimerTicks = 0;  // each dialog's first tick loads
    TestDialog dialog;
    OpenOn(dialog, "qimVoxelSize = 0.5\n");
    ASSERT_EQ(dialog.saveLamp.state, 1);
    const std::string size = dialog.sizeLine.caption;
    ASSERT_TRUE(ReplaceClipboardText("@annulo|12345678|" + store_.folder() + "/" + c.name));
    dialog.Tick();
    EXPECT_EQ(dialog.areaLine.caption, c.said);
    EXPECT_EQ(dialog.nameLine.caption, "scan_797") << c.name;
    EXPECT_EQ(dialog.sizeLine.caption, size) << c.name;
    EXPECT_EQ(dialog.saveLamp.state, 0) << c.name;
    dialog.Release(dialog.saveLamp);
    EXPECT_FALSE(fs::exists(fs::path(store_.folder() + "/" + c.name).replace_extension("trim"))) << c.name;
    dialog.DestroyWindow();
  }
}

// A folder too long for the folder line keeps its end readable: the folders nearest the data
// after an ellipsis, at the font's own width. A short one stands whole.
TEST_F(Annulo, AFolderTooLongForItsLineKeepsItsEnd) {
  std::string deep = store_.folder();
  for (int i = 1; i <= 6; ++i) deep += "/measurement_folder_0" + std::to_string(i);
  fs::create_directories(deep);
  for (const char* ext : {".raw", ".user"}) fs::copy_file(base_ + ext, deep + "/scan_797" + ext);
  std::ofstream(deep + "/scan_797.mhd") << "DimSize = 40 30 2\nqimVoxelSize = 0.5\n";
  TestDialog dialog;
  OpenOn(dialog, "qimVoxelSize = 0.5\n");
  ASSERT_TRUE(ReplaceClipboardText("@annulo|12345678|" + deep + "/scan_797.raw"));
  dialog.Tick();
  const std::string shown = dialog.folderLine.caption;
  const std::string ellipsis = "\u2026";
  ASSERT_EQ(shown.rfind(ellipsis + "/", 0), 0u) << shown;
  const std::string end = shown.substr(ellipsis.size());
  EXPECT_EQ(deep.substr(deep.size() - end.size()), end);
  EXPECT_NE(end.find("/measurement_folder_06"), std::string::npos) << shown;
  EXPECT_TRUE(FitsOnLine(dialog.folderLine, shown)) << shown;
  // One folder more would not fit.
  const auto shownFolders = std::count(end.begin(), end.end(), '/');
  ASSERT_LT(shownFolders, 6);
  EXPECT_FALSE(FitsOnLine(dialog.folderLine, ellipsis + "/measurement_folder_0" + std::to_string(6 - shownFolders) + end));
  EXPECT_EQ(dialog.saveLamp.state, 1);

  ASSERT_TRUE(ReplaceClipboardText("@annulo|12345678|" + base_ + ".raw"));
  dialog.Tick();
  // The test's own folder is as long as the run's temporary folder makes it.
  if (FitsOnLine(dialog.folderLine, store_.folder())) EXPECT_EQ(dialog.folderLine.caption, store_.folder());
  else EXPECT_EQ(dialog.folderLine.caption.rfind(ellipsis, 0), 0u);
  dialog.DestroyWindow();
}

TEST_F(Annulo, AHeaderWithoutVoxelSizeIsRefusedAndAStoredShapeOutOfRangeTakesTheDefault) {
  SaveProfileText("config", "LedInner", "9");
  TestDialog dialog;
  OpenOn(dialog, "");
  EXPECT_EQ(dialog.areaLine.caption, "The header has no qimVoxelSize.");
  // Drawn in the error colour, which does not stay for the label's next texts.
  const platform::Rect label = dialog.areaLine.GetClientRect();
  int red = 0;
  for (int y = 0; y < label.bottom; ++y)
    for (int x = 0; x < label.right; ++x) red += testing::PixelAt(dialog.areaLine, x, y) == RgbColor(255, 100, 100);
  EXPECT_GT(red, 10);
  EXPECT_NE(dialog.areaLine.textColor, RgbColor(255, 100, 100));
  EXPECT_EQ(dialog.saveLamp.state, 0);
  EXPECT_EQ(dialog.holeShape, kHoleEquiv);
  for (int i = 0; i < kHoleShapes; ++i) EXPECT_EQ(dialog.holeLamps[i].state, i == kHoleEquiv) << i;

  // Nor does a data set without one borrow the size of the one before.
  WriteHeader("qimVoxelSize = 0.5\n");
  dialog.ShowDataInfo();
  ASSERT_EQ(dialog.saveLamp.state, 1);
  WriteHeader("");
  dialog.ShowDataInfo();
  EXPECT_EQ(dialog.areaLine.caption, "The header has no qimVoxelSize.");
  EXPECT_EQ(dialog.saveLamp.state, 0);
  dialog.DestroyWindow();
}

TEST_F(Annulo, ADroppedJpegIsDrawnUprightOverTheWholeDialog) {
  TestDialog dialog;
  OpenOn(dialog, "qimVoxelSize = 0.5\n");
  // 32 x 16: the top half red, the bottom half blue (blue in the lowest byte).
  std::vector<uint32_t> picture(32 * 16);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = i < picture.size() / 2 ? 0xFF0000u : 0x0000FFu;
  const std::string jpeg = store_.folder() + "/photo.jpg";
  ASSERT_EQ(WriteJpegFile(jpeg, 32, 16, reinterpret_cast<const uint8_t*>(picture.data()), 95, nullptr), 1);
  std::vector<std::string> shown;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return 1;
  });

  const platform::Rect client = dialog.GetClientRect();
  auto near = [](platform::Color c, int r, int g, int b) {
    return std::abs(int(c & 0xFF) - r) < 40 && std::abs(int(c >> 8 & 0xFF) - g) < 40 &&
           std::abs(int(c >> 16 & 0xFF) - b) < 40;
  };
  // A data file is no picture: nothing drawn, nothing said.
  const platform::Color background = testing::PixelAt(dialog, client.right / 2, 2);
  platform::PostDroppedFiles(&dialog, {base_ + ".raw"}, platform::Point{5, 5});
  platform::ProcessPendingMessages();
  EXPECT_EQ(testing::PixelAt(dialog, client.right / 2, 2), background);
  EXPECT_TRUE(shown.empty());

  // Only the first file counts; the data path stays.
  platform::PostDroppedFiles(&dialog, {jpeg, base_ + ".raw"}, platform::Point{5, 5});
  platform::ProcessPendingMessages();
  for (int x : {2, client.right / 2, client.right - 3}) {
    EXPECT_TRUE(near(testing::PixelAt(dialog, x, 2), 255, 0, 0)) << x;
    EXPECT_TRUE(near(testing::PixelAt(dialog, x, client.bottom - 3), 0, 0, 255)) << x;
  }
  EXPECT_EQ(dialog.dataPath, base_ + ".raw");
  EXPECT_TRUE(shown.empty());

  // A damaged JPEG is named.
  fs::resize_file(jpeg, fs::file_size(jpeg) - 40);  // the end of the scan cut off
  platform::PostDroppedFiles(&dialog, {jpeg}, platform::Point{5, 5});
  platform::ProcessPendingMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("The picture cannot be read."), std::string::npos);
  platform::SetMessageBoxResponder({});
  dialog.DestroyWindow();
}

// The viewer's MetaImage data set hands over its header: read as raw, it is not the volume the
// header names. Said once; the data set shown stays.
TEST_F(Annulo, AHandOverOfAHeaderIsSaidAndTheShownOneStays) {
  TestDialog dialog;
  OpenOn(dialog, "qimVoxelSize = 0.5\n");
  ASSERT_EQ(dialog.saveLamp.state, 1);
  const std::string size = dialog.sizeLine.caption;
  std::vector<std::string> shown;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  LanguageJa = 0;
  const std::string header = store_.folder() + "/other_797.mhd";
  std::ofstream(header) << "DimSize = 8 8 2\nElementType = MET_USHORT\nqimVoxelSize = 0.5\n";
  ASSERT_TRUE(ReplaceClipboardText("@annulo|12345678|" + header));
  dialog.Tick();
  platform::SetMessageBoxResponder({});
  EXPECT_EQ(shown, std::vector<std::string>{FormatText("The data file's size (%d bytes) does not match its header's 8 x 8 x 2.\n",
                                                       int(fs::file_size(header))) + header});
  EXPECT_EQ(dialog.nameLine.caption, "scan_797");
  EXPECT_EQ(dialog.sizeLine.caption, size);
  EXPECT_EQ(dialog.saveLamp.state, 0);
  dialog.DestroyWindow();
}

TEST_F(Annulo, AHeaderLargerThanItsRawSizesNothing) {
  // 10^13 voxels named beside 40 x 30 x 2 of raw, with a user point: the size message, and no
  // region is made for them.
  std::vector<std::string> shown;
  platform::SetMessageBoxResponder([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return platform::kIdOk;
  });
  TestDialog dialog;
  std::ofstream(base_ + ".mhd") << "DimSize = 100000 100000 1000\nElementType = MET_USHORT\nqimVoxelSize = 0.1\n";
  ASSERT_TRUE(dialog.Create());
  LanguageJa = 0;
  dialog.Tick();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("does not match"), std::string::npos) << shown[0];
  EXPECT_EQ(dialog.saveLamp.state, 0);
  platform::SetMessageBoxResponder({});
}

}  // namespace
}  // namespace volmira::annulo
