// control_gallery: draws every owner-drawn control in its states into PNG files, so that a
// person can look at them. Usage: control_gallery [output folder] (default: the build tree's
// gallery folder). Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.
#include <QApplication>
#include <QImage>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/c_bar.h"
#include "controls/c_cmb.h"
#include "controls/c_lcc.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/dib_painter.h"
#include "controls/theme.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

using namespace volmira;
using platform::Rect;

// A sheet: a top-level window the controls of one picture sit on.
struct Sheet {
  // Members are destroyed in reverse order, so the controls in owned go before the window that is
  // their parent; keep this one first.
  platform::Window window;
  std::vector<std::unique_ptr<platform::Window>> owned;
  int nextId = 1000;

  // The background is read from the global WindowBackgroundColor here, once, so the caller sets
  // the theme colour before it makes a sheet.
  Sheet(int width, int height) {
    window.CreateTopLevel(nullptr, {}, Rect{0, 0, width, height},
                          platform::kWsPopup | platform::kWsVisible);
    window.SetBackgroundColor(WindowBackgroundColor);
    window.Invalidate();
    platform::ProcessPendingMessages();
  }
  // The control becomes a child with the next id and lives as long as the sheet. The returned
  // reference stays good when owned grows, because the vector moves only the pointers.
  template <class T>
  T& Add(const Rect& r) {
    auto control = std::make_unique<T>();
    T& ref = *control;
    ref.CreateChild(&window, static_cast<uint32_t>(nextId++), r);
    owned.push_back(std::move(control));
    return ref;
  }
  CSta& Caption(int x, int y, const std::string& text) {
    CSta& label = Add<CSta>(Rect{x, y, x + 150, y + 20});
    label.Setup(-1, text);
    label.textFormat = platform::kDtLeft;
    return label;
  }
  // Pending messages and the controls' own updates come first, so that the capture includes them.
  // It may be called again on one sheet, as Pixels does; false means the PNG was not written.
  bool Save(const std::filesystem::path& file) {
    platform::ProcessPendingMessages();
    for (auto& c : owned) c->UpdateWindow();
    const QImage image = window.Capture();
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.string().c_str());
    return ok;
  }
};

bool Lamps(const std::filesystem::path& dir) {
  Sheet s(560, 230);
  const char* states[] = {"off", "on", "pressed", "disabled"};
  for (int scheme = 1; scheme <= 9; scheme += 2) {
    // Integer division turns schemes 1, 3, 5, 7 and 9 into rows 0 to 4, so y runs from 10 to 178.
    const int y = 10 + (scheme / 2) * 42;
    s.Caption(10, y + 4, "scheme " + std::to_string(scheme));
    for (int k = 0; k < 4; ++k) {
      CLed& lamp = s.Add<CLed>(Rect{120 + k * 90, y, 200 + k * 90, y + 28});
      lamp.Create("", "", k == 1, states[k], static_cast<unsigned>(scheme));
      lamp.pressed = k == 2;
      lamp.disabled = k == 3;
      lamp.Draw();
    }
    CLed& check = s.Add<CLed>(Rect{490, y, 514, y + 24});
    // The remainder is 1 for schemes 1, 5 and 9 and 3 for 3 and 7, so the on state alternates down
    // the sheet.
    check.Create("", "", scheme % 4 == 1, kCheckMark, static_cast<unsigned>(scheme));
    check.Draw();
  }
  return s.Save(dir / "lamps.png");
}

bool PillsAndLongCaptions(const std::filesystem::path& dir) {
  Sheet s(420, 100);
  CLed& pill = s.Add<CLed>(Rect{10, 10, 130, 40});
  pill.Create("", "", 0, "Extract", 3 | kLedPill);
  CLed& pillOn = s.Add<CLed>(Rect{140, 10, 260, 40});
  pillOn.Create("", "", 1, "Thinning", 7 | kLedPill);
  // Only 60 pixels wide, half of the lamps beside it, so that the caption is long for its lamp.
  CLed& narrow = s.Add<CLed>(Rect{270, 10, 330, 40});
  narrow.Create("", "", 1, "A long caption", 6);
  CLed& hue = s.Add<CLed>(Rect{10, 55, 130, 85});
  hue.Create("", "", 1, "hue 200,60,20", 0);
  hue.SetColorFromRgb(200, 60, 20);
  for (CLed* l : {&pill, &pillOn, &narrow}) l->Draw();
  return s.Save(dir / "lamps_pill_fit.png");
}

// The edit's and the combo box's colours are fixed by the first theme of the process, so they
// are drawn on the first (dark) sheet only.
bool Labels(const std::filesystem::path& dir, const char* name, bool withStandardControls) {
  Sheet s(420, 170);
  CSta& plain = s.Add<CSta>(Rect{10, 10, 200, 32});
  plain.SetText("label");
  CSta& framed = s.Add<CSta>(Rect{210, 10, 410, 32});
  framed.SetColor(0, 4);
  framed.SetColor(1, 0);
  framed.SetColor(2, 3);
  framed.SetText("palette 4, frame 3");
  CSta& twoLines = s.Add<CSta>(Rect{10, 42, 200, 90});
  twoLines.SetText("two\nlines");
  CSta& fit = s.Add<CSta>(Rect{210, 42, 300, 64});
  fit.fitWidthPercent = 100;
  fit.SetText("fitted to the width");
  CSta& profile = s.Add<CSta>(Rect{210, 70, 410, 92});
  profile.SetupProfileText("", "", "/data/profile text");
  // The light sheet ends here and keeps the same size, so its lower part from y 100 stays plain
  // background.
  if (!withStandardControls) return s.Save(dir / name);
  CEdt& edit = s.Add<CEdt>(Rect{10, 100, 200, 124});
  edit.Setup("", "", "edit 1234", 0);
  CCmb& combo = s.Add<CCmb>(Rect{210, 100, 410, 126});
  combo.Setup("", "", 16);
  combo.AddString("Gray");
  combo.AddString("Depth");
  combo.FindItem("Depth");
  return s.Save(dir / name);
}

bool Sliders(const std::filesystem::path& dir, const char* name) {
  Sheet s(520, 300);
  int y = 10;
  // Adds the caption, returns the rectangle for the bar beside it and moves y, captured by
  // reference, 28 pixels down. Ten rows reach 282 of the sheet's 300 pixels; an eleventh needs a
  // taller sheet.
  auto row = [&](const char* caption) {
    s.Caption(10, y, caption);
    const Rect r{170, y, 500, y + 20};
    y += 28;
    return r;
  };
  s.Add<CBar>(row("integer 40")).SetupInt("", "", 40, 0, 100, 2, 0);
  s.Add<CBar>(row("real, automatic")).SetupDouble("", "", 3.14159, 0, 10, 4);
  s.Add<CBar>(row("real, 1 decimal")).SetupDouble("", "", -2.5, -10, 10, 5 | 0x20000);
  s.Add<CBar>(row("logarithmic")).SetupLog("", "", 50, 10, 150, 6);
  s.Add<CBar>(row("step table")).SetupStep("", "");
  s.Add<CBar>(row("inverted, one-based")).SetupInt("", "", 3, 0, 9, 7 | kBarInverted | kBarOneBased, 0);
  s.Add<CBar>(row("no text")).SetupInt("", "", 70, 0, 100, 8 | kBarNoText, 0);
  CBar2& pair = s.Add<CBar2>(row("pair, integer"));
  pair.SetupInt("", "", 20, 70, 0, 100);
  CBar2& span = s.Add<CBar2>(row("pair, whole track"));
  span.endMargin = 10;
  span.SetupDouble("", "", 0, 100, 0, 100, 3);
  // On a logarithmic scale 0.1 to 1000 spans four decades, so 1 and 100 lie at a quarter and three
  // quarters of it.
  CBar2& log = s.Add<CBar2>(row("pair, logarithmic"));
  log.SetupLog("", "", 1, 100, 0.1, 1000, 9);
  return s.Save(dir / name);
}

bool Numbers(const std::filesystem::path& dir) {
  Sheet s(460, 130);
  static const std::vector<std::string> list = {"1", "2", "5", "10"};
  CNum& plain = s.Add<CNum>(Rect{10, 10, 90, 30});
  plain.Create("", "", 5, 0, 15, 4);
  CNum& mapped = s.Add<CNum>(Rect{100, 10, 180, 30});
  // 150 is three quarters of 0 to 200, which on the linear range set below, -10 to 10, is 5.0.
  mapped.Create("", "", 150, 0, 200, 2 | kNumSigned);
  mapped.linLow = -10;
  mapped.linHigh = 10;
  mapped.decimals = 1;
  CNum& zero = s.Add<CNum>(Rect{190, 10, 270, 30});
  zero.Create("", "", 3, -3, 3, 5 | kNumSigned);
  zero.SetValue(0);
  CNum& listed = s.Add<CNum>(Rect{280, 10, 360, 30});
  listed.Create("", "", 2, 0, 3, 6, &list);
  CNum& squareRight = s.Add<CNum>(Rect{10, 50, 90, 76});
  squareRight.Create("", "", 1, 0, 9, 7 | kNumSquareRight | kNumOneBased);
  CNum& squareLeft = s.Add<CNum>(Rect{100, 50, 180, 76});
  squareLeft.Create("", "", 1, 0, 9, 8 | kNumSquareLeft);
  CNum& logField = s.Add<CNum>(Rect{190, 50, 270, 76});
  // The value 1 is halfway through 0 to 2, and halfway between 1 and 100 on a logarithmic scale is
  // 10.
  logField.Create("", "", 1, 0, 2, 9);
  logField.logLow = 1;
  logField.logHigh = 100;
  logField.decimals = 2;
  // The cast holds only while everything on this sheet is a CNum; a Caption added here would break
  // it. Drawing comes last because several fields above are set after Create.
  for (auto& c : s.owned) static_cast<CNum*>(c.get())->Draw();
  return s.Save(dir / "numbers.png");
}

bool List(const std::filesystem::path& dir) {
  Sheet s(520, 240);
  static const std::vector<std::string> titles = {"Name", "Size", "Create", "Memo"};
  // Row by row, one entry for each title: column c of row r is at r * 4 + c. The list is given the
  // addresses of these statics, so they must outlive it.
  static std::vector<std::string> cells = {
      "mouse_ear_756", "256", "260203101500", "first scan",
      "tumour_797_with_a_long_name", "1024", "260204111600", "line one\nline two",
      "phantom_835", "64", "260205121700", "",
      "vessels", "9", "260206131800", "marked column",
  };
  static int rows = 4;
  CLcc& list = s.Add<CLcc>(Rect{10, 10, 510, 230});
  const int widths[] = {150, 70, 90, 170, 12};
  const unsigned flags[] = {kListLeft, kListRight, 0, kListLeft | kListMarked, 0};
  list.Setup(4, widths, flags, 20, 16);
  list.titles = &titles;
  list.cells = &cells;
  list.rowCount = &rows;
  // The header height and the count of whole rows are worked out from rowHeight, so Setup comes
  // first. A row height of 20 would give (220 - 22 - 1) / 20 = 9 rows.
  list.headerHeight = list.rowHeight + 2;
  list.clientHeight = 220;
  list.visibleRows = (list.clientHeight - list.headerHeight - 1) / list.rowHeight;
  list.sortColumn = -1;
  list.Sort(-1, 0, 0);
  list.hoverRow = 2;
  list.Paint(1);
  list.hoverRow = 2;
  list.DrawRows(-1, -1, 2, -1);
  return s.Save(dir / "list.png");
}

bool Pixels(const std::filesystem::path& dir) {
  Sheet s(300, 120);
  platform::Window& a = s.Add<platform::Window>(Rect{10, 10, 140, 110});
  platform::Window& b = s.Add<platform::Window>(Rect{150, 10, 280, 110});
  std::vector<std::uint32_t> gradient(64 * 64);
  // Red grows by 4 for each pixel to the right and green by 4 for each row down, up to 252, with
  // blue fixed at 128: x 63, y 0 gives 0x00FC0080.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      gradient[static_cast<size_t>(y * 64 + x)] = static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 4) << 8 | 128;
  DibPainter painter;
  // Taken before any pixels are drawn; Save also works off pending paints here, ahead of the
  // direct drawing below.
  s.Save(dir / "pixels_blank.png");
  painter.DrawPixelsToWindow(64, 64, gradient.data(), &a, true);
  const std::uint8_t grey = 90;
  painter.FillWindowWithPixel(&grey, &b);
  return s.Save(dir / "pixels.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Comes after QApplication, which on Unix takes over the user's locale; C formatting then keeps
  // "." in numbers.
  std::setlocale(LC_NUMERIC, "C");
  const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                             : std::filesystem::path(VOLMIRA_GALLERY_DIR);
  std::filesystem::create_directories(dir);
  bool ok = true;
  WindowBackgroundColor = RgbColor(30, 40, 50);  // the viewer's dark theme
  // The &= evaluates its right side even when ok is already false, so one sheet that fails to save
  // does not stop the others.
  ok &= Lamps(dir);
  ok &= PillsAndLongCaptions(dir);
  ok &= Labels(dir, "labels_dark.png", true);
  ok &= Sliders(dir, "sliders_dark.png");
  ok &= Numbers(dir);
  ok &= List(dir);
  ok &= Pixels(dir);
  WindowBackgroundColor = RgbColor(240, 240, 240);  // a plug-in's light theme
  ok &= Labels(dir, "labels_light.png", false);
  ok &= Sliders(dir, "sliders_light.png");
  return ok ? 0 : 1;
}
