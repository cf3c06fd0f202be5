/*
 * Drives labels, an edit and a combo box in real windows and checks them through their fields, the
 * pixels of their surface, the settings file and the notifications their host logs. The fixture
 * owns one control of each kind but creates only the host window, so a test first creates the
 * control it needs as a child of that host. Settings go to a file in a temporary folder that is
 * removed before and after each test, which lets a test also prove that nothing was written.
 */
#include "controls/c_sta.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <filesystem>

#include "controls/c_cmb.h"
#include "controls/control_test_support.h"
#include "platform/files_testing.h"
#include "platform/key_state.h"
#include "platform/profile.h"

namespace volmira {
namespace {

using namespace volmira::testing;
using CodeList = std::vector<platform::LParam>;
namespace fs = std::filesystem;

class LabelEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = fs::path(temp_.path()) / "volmira.ini";
    fs::remove(ini);
    platform::SetApplicationProfile(ini.string());
    CreateHost(host, 400, 200);
  }
  void TearDown() override {
    // The children go before their host, and pending messages are handled while the objects still
    // exist. No test creates more than one of the three, so this also runs on controls that never
    // had a window.
    label.DestroyWindow();
    edit.DestroyWindow();
    combo.DestroyWindow();
    host.DestroyWindow();
    platform::ProcessPendingMessages();
    fs::remove(ini);
  }
  // Rows of the label's surface holding caption ink.
  int InkRows(platform::Color ink) {
    const QImage img = label.SurfaceImage();
    int rowsWithInk = 0;
    for (int y = 0; y < img.height(); ++y) {
      bool any = false;
      // Two columns at each side are skipped so that the frame cannot count as ink. Only exact
      // matches count, which leaves out glyph edges blended with the fill.
      for (int x = 2; x < img.width() - 2; ++x) any |= platform::ColorOfPixel(img.pixel(x, y)) == ink;
      rowsWithInk += any;
    }
    return rowsWithInk;
  }
  platform::ScopedTempFolder temp_{"label"};
  fs::path ini;
  NotifyLog host;
  CSta label;
  CEdt edit;
  CCmb combo;
};

// A press on a label is its window's: delivered there, at the point of that window.
TEST_F(LabelEditTest, APressOnALabelGoesToItsWindow) {
  struct Pressed : platform::Window {
    std::vector<platform::Point> presses;
    void OnLButtonDown(unsigned, platform::Point p) override { presses.push_back(p); }
  } window;
  ASSERT_TRUE(window.CreateTopLevel(nullptr, {}, platform::Rect{40, 40, 440, 240},
                                    platform::kWsPopup | platform::kWsVisible));
  CSta heading;
  // The heading covers the point pressed below. In its own coordinates that point would be (50,
  // 10), so the expected (60, 20) also proves which window's coordinates are used.
  ASSERT_TRUE(heading.CreateChild(&window, 1050, platform::Rect{10, 10, 210, 40}));
  heading.Setup(0x00FFFF, "volmira  1.00");
  platform::ProcessPendingMessages();
  // As the window system delivers it: to the window, which finds what lies under the point.
  const QPointF at(60, 20);
  QMouseEvent press(QEvent::MouseButtonPress, at, window.Widget()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  ASSERT_NE(window.Widget()->windowHandle(), nullptr);
  // Sent to the native window, not to a widget: naming the widget here would skip the search for
  // what lies under the point, which is the behaviour being tested.
  QApplication::sendEvent(window.Widget()->windowHandle(), &press);
  platform::ProcessPendingMessages();
  EXPECT_EQ(window.presses, (std::vector<platform::Point>{{60, 20}}));
  heading.DestroyWindow();
  window.DestroyWindow();
  platform::ProcessPendingMessages();
}

TEST_F(LabelEditTest, PaletteColoursAndPlainColours) {
  // No window is created: SetColor only stores fields, so it works before the label exists on
  // screen.
  label.SetColor(0, 5);
  EXPECT_EQ(label.fillColor, RgbColor(180, 255, 180));
  // The low byte is red, so 0x0000FF is pure red, not blue.
  label.SetColor(1, 0x0000FF);
  EXPECT_EQ(label.textColor, RgbColor(255, 0, 0));
  label.SetColor(2, -1);
  EXPECT_EQ(label.frameColor, kNoColor);
}

TEST_F(LabelEditTest, LabelFillsFramesAndDrawsOneOrTwoLines) {
  ASSERT_TRUE(label.CreateChild(&host, 1050, platform::Rect{10, 10, 210, 60}));
  label.fillColor = RgbColor(10, 20, 30);
  label.textColor = RgbColor(250, 250, 250);
  label.frameColor = RgbColor(200, 0, 0);
  label.SetText("Volume");
  // The fill and frame reach one pixel beyond the top and bottom: the frame shows at the sides.
  EXPECT_EQ(PixelAt(label, 0, 20), RgbColor(200, 0, 0));
  // The top row shows fill because the frame's upper edge lies one row above the surface.
  EXPECT_EQ(PixelAt(label, 100, 0), RgbColor(10, 20, 30));
  const int oneLine = InkRows(RgbColor(250, 250, 250));
  EXPECT_GT(oneLine, 3);
  label.SetText("Volume\nData");
  // The line break turns off single-line drawing. Asking for at least four more ink rows shows
  // that a second line was really drawn, not the same line moved.
  EXPECT_GT(InkRows(RgbColor(250, 250, 250)), oneLine + 3);
}

TEST_F(LabelEditTest, SetupWithEmptyCaptionChangesOnlyColours) {
  ASSERT_TRUE(label.CreateChild(&host, 1050, platform::Rect{10, 10, 210, 40}));
  label.SetText("Keep");
  // The empty text leaves the caption alone, while both colours are still taken over.
  label.Setup(0x00FF00, "");
  EXPECT_EQ(label.caption, "Keep");
  EXPECT_EQ(label.textColor, RgbColor(0, 255, 0));
  EXPECT_EQ(label.fillColor, WindowBackgroundColor);
}

TEST_F(LabelEditTest, ProfileTextLabelsReadAndWriteTheirKey) {
  ASSERT_TRUE(label.CreateChild(&host, 1050, platform::Rect{10, 10, 210, 40}));
  platform::WritePrivateProfileString("Dlg", "Folder", "/data/a", ini.string());
  label.SetupProfileText("Dlg", "Folder", "none", 0x545454);
  EXPECT_EQ(label.caption, "/data/a");
  // This key has no entry yet, so the caption becomes the default, and the label is now bound to
  // "Other" instead of "Folder".
  label.SetupProfileText("Dlg", "Other", "none", 3);  // a palette index is a palette colour
  EXPECT_EQ(label.textColor, RgbColor(255, 200, 150));
  EXPECT_EQ(label.fillColor, RgbColor(84, 84, 84));
  // Written straight to the field: saving takes the caption as it stands and puts it under the key
  // set last.
  label.caption = "/data/b";
  label.SaveProfileText();
  EXPECT_EQ(platform::GetPrivateProfileString("Dlg", "Other", "", ini.string()), "/data/b");
}

TEST_F(LabelEditTest, EditReportsEnterEscapeAndTypedChanges) {
  ASSERT_TRUE(edit.CreateChild(&host, 1051, platform::Rect{10, 80, 210, 104}));
  platform::WritePrivateProfileString("Dlg", "Low", "12", ini.string());
  edit.Setup("Dlg", "Low", "0", 1);
  EXPECT_EQ(edit.GetWindowText(), "12");
  edit.SetWindowText("13");  // by the program, without focus: not reported
  platform::ProcessPendingMessages();
  EXPECT_TRUE(host.CodesFrom(&edit).empty());
  // Focus is what makes the next change count as typing; without it the edit would stay silent.
  edit.SetFocus();
  Key(edit, QEvent::KeyPress, Qt::Key_5, "5");
  Key(edit, QEvent::KeyRelease, Qt::Key_5, "5");
  Key(edit, QEvent::KeyPress, Qt::Key_Return);
  Key(edit, QEvent::KeyPress, Qt::Key_Escape);
  const CodeList codes = host.CodesFrom(&edit);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], 768);
  // Enter and Escape are looked up from the end, so the test still holds if one typed key produces
  // more than one change report.
  EXPECT_EQ(codes[codes.size() - 2], 514);
  EXPECT_EQ(codes.back(), 517);
  edit.SaveProfile();
  // Compared with the control, not with a fixed text, so it does not matter where the caret put
  // the typed 5.
  EXPECT_EQ(platform::GetPrivateProfileString("Dlg", "Low", "", ini.string()), edit.GetWindowText());
}

TEST_F(LabelEditTest, EditWithEmptyKeyShowsTheDefaultAndWritesNothing) {
  ASSERT_TRUE(edit.CreateChild(&host, 1051, platform::Rect{10, 80, 210, 104}));
  edit.Setup("Dlg", "", "7", 0);
  EXPECT_EQ(edit.GetWindowText(), "7");
  edit.SaveProfile();
  // This proves something only because SetUp removed the file: with an empty key neither loading
  // nor saving may create it.
  EXPECT_FALSE(fs::exists(ini));
}

TEST_F(LabelEditTest, ComboFindsExactTextsAndStoresTheSelection) {
  ASSERT_TRUE(combo.CreateChild(&host, 1052, platform::Rect{10, 120, 210, 144}));
  combo.Setup("Dlg", "Map", 18);
  combo.AddString("Gray");
  combo.AddString("Depth");
  EXPECT_EQ(combo.FindItem("Depth"), 1);
  // -1 asks for the current selection, which FindItem has just moved to the entry it found. A
  // failed search clears it, as the next lookups show.
  EXPECT_EQ(combo.GetItemText(-1), "Depth");
  EXPECT_EQ(combo.FindItem("depth"), -1);  // case counts
  EXPECT_EQ(combo.GetItemText(-1), "");
  combo.SaveProfile();
  EXPECT_EQ(platform::GetPrivateProfileString("Dlg", "Map", "<none>", ini.string()), "");
  // A right press works as a left press and is remembered.
  Press(combo, {5, 5}, Qt::RightButton);
  EXPECT_EQ(combo.rightClick, 1);
  Release(combo, {5, 5}, Qt::RightButton);
  // The list is closed after each press so that the next press starts from the same state.
  combo.ShowDropDown(false);
  Press(combo, {5, 5});
  EXPECT_EQ(combo.rightClick, 0);
  Release(combo, {5, 5});
  combo.ShowDropDown(false);
}

}  // namespace
}  // namespace volmira
