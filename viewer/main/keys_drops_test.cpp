/*
 * Checks the key table, the manual names and the drop decisions by calling each function with
 * literal values, so no window is needed. The key and drop tests walk tables of cases and go on
 * after a failed row, which is why the rows print their key or first file. A new shortcut or
 * accepted extension needs a row here.
 */
#include "viewer/main/keys_drops.h"

#include <gtest/gtest.h>

using namespace volmira;

TEST(KeyDownAction, ShortcutTable) {
  struct Case {
    int key;
    KeyAction action;
  } cases[] = {
      {0x1B, KeyAction::Swallow},          {'A', KeyAction::ViewAxial},
      {'S', KeyAction::ViewSagittal},      {'D', KeyAction::ViewCoronal},
      {'C', KeyAction::CenterPivot},       {'E', KeyAction::RotateStepOneWay},
      {'R', KeyAction::RotateStepOtherWay}, {'F', KeyAction::ToggleBrowser},
      {0x10, KeyAction::RepeatSliderPopup}, {0x11, KeyAction::RepeatSliderPopup},
      {'B', KeyAction::PassOn},            {0x0D, KeyAction::PassOn},
      {'a', KeyAction::PassOn},  // key codes, not characters
  };
  // 'a' is 0x61, which as a Windows key code is 1 on the numeric keypad, so matching it to
  // ViewAxial would take a digit away from the focused control.
  for (const Case& c : cases) EXPECT_EQ(KeyDownAction(c.key), c.action) << c.key;
}

TEST(ManualFileName, LanguageAndPlugInManual) {
  EXPECT_EQ(ManualFileName(0, true), "qim_plugin_en.pdf");  // F1 with Ctrl, English
  EXPECT_EQ(ManualFileName(1, true), "qim_plugin_ja.pdf");
  EXPECT_EQ(ManualFileName(0, false), "volmira_en.pdf");
  EXPECT_EQ(ManualFileName(1, false), "volmira_ja.pdf");
}

TEST(DecideDrop, AcceptedExtensionsAndRefusals) {
  const char* english = "The extension of the dropped file must be 'raw', 'kdz' or 'dcm'.";
  struct Case {
    std::vector<std::string> files;
    DropKind kind;
  } cases[] = {
      {{"/d/x.raw"}, DropKind::Open},
      {{"/d/x.RAW"}, DropKind::Open},  // compared in lower case
      {{"/d/x.kdz"}, DropKind::Open},
      {{"/d/x.dcm"}, DropKind::Open},
      {{"/d/x.zvol"}, DropKind::WrongExtension},
      {{"/d/x.mhd"}, DropKind::WrongExtension},
      {{"/d.raw/x"}, DropKind::WrongExtension},  // the folder's dot is no extension
      {{"/d/a.raw", "/d/b.raw"}, DropKind::Ignore},  // two files do nothing
      {{}, DropKind::Ignore},
      {{"/d/open.raw"}, DropKind::Ignore},  // the data set already open
  };
  for (const Case& c : cases) {
    const DropDecision d = DecideDrop(c.files, "/d/open.raw", 0);
    // The failure text needs the empty check because one case has no files[0] to print.
    EXPECT_EQ(d.kind, c.kind) << (c.files.empty() ? "(none)" : c.files[0]);
    if (d.kind == DropKind::Open) {
      EXPECT_EQ(d.path, c.files[0]);
    }
    if (d.kind == DropKind::WrongExtension) {
      EXPECT_EQ(d.message, english);
    }
  }
  // With no data set open the path is empty, and the extension is still refused; a nonzero
  // language flag selects the Japanese text.
  EXPECT_EQ(DecideDrop({"/d/x.zvol"}, "", 1).message,
            "ドロップしたファイルの拡張子は raw か kdz か dcm である必要があります.");
}
