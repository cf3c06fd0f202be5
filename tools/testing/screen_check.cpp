/*
 * Examines a shown window control by control and returns a list of broken layout and drawing
 * rules. CheckWindow gathers the visible controls into one list of rectangles in client
 * coordinates, compares them with one another, then takes a single grab of the window that the
 * pixel checks share. The grab may be in device pixels, so client rectangles are scaled before
 * they are compared with it. Synthetic mouse presses come last, after the grab, with a filter on
 * the application that records the widget they reach and swallows them. The helpers return an
 * empty string for "no problem", which the caller turns into a failure only when there is text.
 */
#include "tools/testing/screen_check.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <cstdio>
#include <sstream>
#include <typeinfo>

#include "controls/c_bar.h"
#include "controls/c_cmb.h"
#include "controls/c_lcc.h"
#include "controls/c_led.h"
#include "controls/c_num.h"
#include "controls/c_sta.h"
#include "controls/dpi_scaling.h"
#include "controls/process_values.h"
#include "platform/messages.h"
#include "platform/native_controls.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace volmira::testing {
namespace {

// One collected control with its Qt widget. Both pointers are borrowed, so an entry holds good
// only while the window keeps its children.
struct Control {
  platform::Window* window = nullptr;
  QWidget* widget = nullptr;
  QRect rect;  // top-level client coordinates
};

// Takes the presses the check sends before any control sees them, and notes who would have.
class PressCatcher : public QObject {
 public:
  // First widget offered a press; it stays null when none was, which the caller reports as
  // "nothing".
  QWidget* receiver = nullptr;
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
        t != QEvent::MouseButtonDblClick)
      return false;
    // The window system's window passes the press on to the widget under the point.
    auto* widget = qobject_cast<QWidget*>(object);
    // A QWindow is no QWidget, so its event must go through: Qt then sends a fresh one to the
    // widget under the point, and that is the one to record. Swallowing it here would leave the
    // receiver null for every control.
    if (!widget) return false;
    // Only the first widget counts. Returning true for presses, releases and double clicks keeps
    // them from the widget, so no control acts on them.
    if (t == QEvent::MouseButtonPress && !receiver) receiver = widget;
    return true;
  }
};

// Walks the widget tree depth first, a parent before its children. Plain Qt widgets are passed
// through without being recorded, and separate windows are left out with all they hold. Since a
// container and its children are both recorded, they meet in the overlap rule unless the container
// is declared as lying behind.
void CollectControls(QWidget* top, QWidget* widget, std::vector<Control>& out) {
  for (QObject* child : widget->children()) {
    auto* qw = qobject_cast<QWidget*>(child);
    if (!qw || qw->isWindow()) continue;
    platform::Window* w = platform::WindowOfWidget(qw);
    if (w && !w->IsTopLevel()) {
      // Asks whether the control would show if the top widget did, so the answer does not depend
      // on the top widget being on screen.
      if (qw->isVisibleTo(top))
        out.push_back({w, qw, QRect(qw->mapTo(top, QPoint(0, 0)), qw->size())});
      else
        continue;  // a hidden control hides what it holds
    }
    CollectControls(top, qw, out);
  }
}

// The kinds that get a test press. The casts accept derived classes too; any other kind, such as a
// label, is not pressed.
bool IsClickable(platform::Window* w) {
  return dynamic_cast<CLed*>(w) || dynamic_cast<CNum*>(w) || dynamic_cast<_CBar_*>(w) ||
         dynamic_cast<CLcc*>(w) || dynamic_cast<platform::EditWindow*>(w) ||
         dynamic_cast<platform::ComboBoxWindow*>(w) || dynamic_cast<platform::ButtonWindow*>(w);
}

// The text a control shows, or should show ("" when it shows none).
std::string ShownText(platform::Window* w) {
  if (auto* s = dynamic_cast<CSta*>(w)) return s->caption.empty() ? s->GetWindowText() : s->caption;
  if (auto* l = dynamic_cast<CLed*>(w)) {
    // A lamp captioned with the check mark shows it only while its state is set. Unset, it counts
    // as having no text, so it is not expected to have drawn any.
    if (l->caption == kCheckMark && !l->state) return "";
    return l->caption.empty() ? l->GetWindowText() : l->caption;
  }
  if (auto* n = dynamic_cast<CNum*>(w)) return n->text;
  // Values, lists and edits show what they hold; a user's text in an edit may be empty.
  if (dynamic_cast<_CBar_*>(w) || dynamic_cast<CLcc*>(w) ||
      dynamic_cast<platform::EditWindow*>(w) || dynamic_cast<platform::ComboBoxWindow*>(w))
    return "";
  // Every other kind, buttons and bare windows among them, is taken at its window text.
  return w->GetWindowText();
}

// Splits at newlines: "a\n\nb" gives three lines and "a\n" gives one. An empty text gives one
// empty line, so a height reckoned from the result is at least one row.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  if (lines.empty()) lines.push_back("");
  return lines;
}

bool HasInk(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\n'; });
}

// Pixels of the grab inside the control (a frame's two pixels left out) that differ from the
// colour most of them have.
int InkPixels(const QImage& grab, const QRect& rect, double scale) {
  // The inset is taken in client pixels, before scaling: a control at left 10, 50 wide, at scale 2
  // is read from device column 24 over 92 columns. One that is 4 pixels wide or less has nothing
  // left inside and gives 0.
  const int inset = 2;
  const QRect r(int((rect.left() + inset) * scale), int((rect.top() + inset) * scale),
                int((rect.width() - 2 * inset) * scale), int((rect.height() - 2 * inset) * scale));
  const QRect inside = r.intersected(grab.rect());
  if (inside.isEmpty()) return 0;
  std::map<QRgb, int> counts;
  // Alpha is forced to opaque so that pixels differing in alpha alone count as one colour.
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[grab.pixel(x, y) | 0xFF000000u];
  int most = 0;
  for (const auto& [colour, n] : counts) most = std::max(most, n);
  // With 2944 pixels inside and 2900 of them in the commonest colour, the result is 44.
  return inside.width() * inside.height() - most;
}

// Why the text does not fit ("" when it does).
std::string FitProblem(platform::Window* w, const std::string& text, const QRect& rect) {
  // Only the first problem is returned: the width of each line in turn, then the height of all
  // lines together.
  if (auto* s = dynamic_cast<CSta*>(w)) {
    // A label that narrows its font to its width has painted with the narrowed one.
    if (s->font.IsNull()) return "no font";
    const int room = rect.width() - 2;
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : lines) {
      const int width = s->font.MeasureText(line).cx;
      if (width > room)
        return std::string(s->fitWidthPercent > 0 ? "narrowed text " : "text ") + std::to_string(width) +
               " px wide in " + std::to_string(room);
    }
    // Two pixels of the cell may stand over the row, as many more as a program that scales
    // itself draws at its scale.
    const int height = int(lines.size()) * s->font.CellHeight();
    // Two lines with a cell height of 16 need 32 pixels; with a scaled allowance of 2, a label 30
    // high passes and one 29 high fails.
    if (height > rect.height() + ScaleByDpiStep(2, DpiStep))
      return "text " + std::to_string(height) + " px high in " + std::to_string(rect.height());
    return "";
  }
  if (dynamic_cast<CLed*>(w)) return "";  // the lamp narrows its caption to its width
  if (auto* n = dynamic_cast<CNum*>(w)) {
    // The value stands on the plate's flat edge, between its points, in the font it was drawn in.
    const int width = n->TextFont().MeasureText(text).cx, room = n->TextRoom();
    if (width > room) return "value " + std::to_string(width) + " px wide in " + std::to_string(room);
    return "";
  }
  if (auto* b = dynamic_cast<platform::ButtonWindow*>(w)) {
    // Buttons are measured as a single line in the font of their Qt widget, with 6 pixels of the
    // width kept back: a button 80 wide takes a text of up to 74. Their height is not checked.
    const int width = QFontMetrics(b->Widget()->font()).horizontalAdvance(QString::fromStdString(text));
    if (width > rect.width() - 6)
      return "text " + std::to_string(width) + " px wide in " + std::to_string(rect.width() - 6);
  }
  return "";
}

// The colour most pixels of the area (device pixels) have.
QRgb MostCommonColour(const QImage& grab, const QRect& area) {
  // On equal counts the lowest colour value wins, as the map is sorted and only a higher count
  // replaces the choice. An area outside the grab gives 0, whose alpha is zero, so it never equals
  // an opaque colour it is compared with.
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(grab.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[grab.pixel(x, y) | 0xFF000000u];
  QRgb most = 0;
  int n = -1;
  for (const auto& [colour, count] : counts)
    if (count > n) most = colour, n = count;
  return most;
}

QRect DeviceRect(const QRect& r, double scale) {
  // Position and size are each cut to whole pixels on their own: at scale 1.5, left 3 and width 5
  // become left 4 and width 7.
  return QRect(int(r.left() * scale), int(r.top() * scale), int(r.width() * scale), int(r.height() * scale));
}

QRgb PixelOfColour(uint32_t colour) {  // 0x00BBGGRR
  // 0x00112233 gives red 33, green 22, blue 11. The top byte is ignored and qRgb sets full alpha,
  // which matches the pixels once their alpha has been forced to opaque.
  return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

std::string ColourText(QRgb c) {
  // Prints red first, the reverse of the byte order in which the options give colours.
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X", qRed(c), qGreen(c), qBlue(c));
  return text;
}

// A template item no program took keeps the bare window it was made as: an empty box.
bool IsBareItem(const Control& c) {
  // The exact type is needed here; a dynamic_cast would also accept every class derived from it. A
  // bare window that directly holds another control is a container, not an empty box.
  if (typeid(*c.window) != typeid(platform::Window)) return false;
  for (QObject* child : c.widget->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && platform::WindowOfWidget(w)) return false;
  return true;
}

// Why no frame encloses `around` (device pixels), "" when one does. The frame is the nearest
// ring off the background on the four sides, found outward from the middle of each side.
std::string FrameProblem(const QImage& grab, QRgb background, const QRect& around,
                         const std::vector<Control>& controls, double scale) {
  // `background` must be opaque, as the pixel's alpha is forced before the comparison.
  auto off = [&](int x, int y) { return (grab.pixel(x, y) | 0xFF000000u) != background; };
  const QPoint mid = around.center();
  int top = -1, bottom = -1, left = -1, right = -1;
  // Each search starts one pixel outside the group and stops at the first pixel off the
  // background. With the group's top at 50 and a line at row 40, rows 49 to 41 are passed and top
  // becomes 40.
  for (int y = around.top() - 1; y >= 0 && top < 0; --y)
    if (off(mid.x(), y)) top = y;
  for (int y = around.bottom() + 1; y < grab.height() && bottom < 0; ++y)
    if (off(mid.x(), y)) bottom = y;
  for (int x = around.left() - 1; x >= 0 && left < 0; --x)
    if (off(x, mid.y())) left = x;
  for (int x = around.right() + 1; x < grab.width() && right < 0; ++x)
    if (off(x, mid.y())) right = x;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return "nothing is drawn on one side of the group";
  // A hit on the outermost row or column of the grab means that no frame was met on the way out.
  if (top == 0 || left == 0 || bottom == grab.height() - 1 || right == grab.width() - 1)
    return "the nearest ring around the group is the window's border";
  struct Side {
    const char* name;
    int x0, y0, x1, y1;
  };
  const Side sides[4] = {{"top", left, top, right, top},
                         {"bottom", left, bottom, right, bottom},
                         {"left", left, top, left, bottom},
                         {"right", right, top, right, bottom}};
  for (const Side& side : sides) {
    int drawn = 0, all = 0;
    for (int y = side.y0; y <= side.y1; ++y)
      for (int x = side.x0; x <= side.x1; ++x) ++all, drawn += off(x, y) ? 1 : 0;
    // A side may have gaps of up to a tenth: of 200 pixels, 180 drawn pass and 179 do not (1790 <
    // 1800).
    if (drawn * 10 < all * 9)
      return std::string("no frame: the ring's ") + side.name + " side is drawn in " +
             std::to_string(drawn) + " of " + std::to_string(all) + " pixels";
  }
  const QRect frame(QPoint(left, top), QPoint(right, bottom));
  // Leaves out the ring itself, so a control touching the line counts as crossing it. Controls
  // wholly inside or wholly outside pass; one that encloses the entire frame does not.
  const QRect inner = frame.adjusted(1, 1, -1, -1);
  for (const Control& c : controls) {
    const QRect d = DeviceRect(c.rect, scale);
    if (d.intersects(frame) && !inner.contains(d))
      return "the frame " + std::to_string(int(left / scale)) + "," + std::to_string(int(top / scale)) +
             " is crossed by id " + std::to_string(c.window->Id());
  }
  return "";
}

std::string RectText(const QRect& r) {
  return "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
         std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

}  // namespace

int ScreenCheckDpi() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 96;
  // Adding 0.5 rounds to the nearest whole number, where the cast alone would cut 95.9 to 95.
  return int(s->logicalDotsPerInchX() * s->devicePixelRatio() + 0.5);
}

std::vector<ScreenFailure> CheckWindow(platform::Window& window, const ScreenCheckOptions& options) {
  std::vector<ScreenFailure> failures;
  const std::string name = options.window.empty() ? window.GetWindowText() : options.window;
  QWidget* top = window.Widget();
  if (!top) {
    failures.push_back({name, 0, "", "inside", "the window is not created"});
    return failures;
  }
  // Runs before anything is measured, so that the rectangles and the grab reflect messages still
  // waiting.
  platform::ProcessPendingMessages();
  std::vector<Control> controls;
  CollectControls(top, top, controls);
  // Skipped controls are gone for every later step. An id that is also required, grouped or given
  // colours is therefore reported as not shown, and the skipped control's pixels count as lying
  // between the controls in the background check.
  controls.erase(std::remove_if(controls.begin(), controls.end(),
                                [&](const Control& c) { return options.skip.count(c.window->Id()); }),
                 controls.end());
  auto fail = [&](const Control& c, const std::string& rule, const std::string& detail) {
    failures.push_back({name, c.window->Id(), ShownText(c.window), rule, detail});
  };

  for (uint32_t id : options.required) {
    const bool shown = std::any_of(controls.begin(), controls.end(),
                                   [&](const Control& c) { return c.window->Id() == id; });
    if (!shown) failures.push_back({name, id, "", "present", "no visible control has this id"});
  }

  const QRect client(0, 0, top->width(), top->height());
  for (const Control& c : controls)
    if (!client.contains(c.rect))
      fail(c, "inside", RectText(c.rect) + " outside the client area " + RectText(client));

  // Each pair is visited once and reported under the control collected first. Rectangles that
  // merely touch, such as columns 0 to 9 and 10 to 19, do not intersect.
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Control &a = controls[i], &b = controls[j];
      if (!a.rect.intersects(b.rect)) continue;
      const uint32_t ia = a.window->Id(), ib = b.window->Id();
      if (options.behind.count(ia) || options.behind.count(ib)) continue;
      if (options.overlaps.count({ia, ib}) || options.overlaps.count({ib, ia})) continue;
      fail(a, "overlap", RectText(a.rect) + " overlaps id " + std::to_string(ib) + " \"" +
                             ShownText(b.window) + "\" " + RectText(b.rect));
    }
  }

  const QImage grab = window.Capture();
  // A grab 800 pixels wide of a window 400 wide gives 2.0. The fallback avoids dividing by a zero
  // width.
  const double scale = top->width() > 0 ? double(grab.width()) / top->width() : 1.0;
  for (const Control& c : controls)
    if (IsBareItem(c) && !HasInk(ShownText(c.window)) && InkPixels(grab, c.rect, scale) < 2)
      fail(c, "blank", "a template item that no control took: an empty box filled " +
                           ColourText(MostCommonColour(grab, DeviceRect(c.rect, scale))));

  // Frames are judged against the colour most of the whole grab has, not against the background
  // given in the options.
  const QRgb background = MostCommonColour(grab, grab.rect());
  for (const std::vector<uint32_t>& group : options.groups) {
    // Starts null, and uniting a null rectangle with another yields the other. An empty group
    // leaves it null, so no frame is looked for.
    QRect around;
    std::string missing;
    for (uint32_t id : group) {
      const auto c = std::find_if(controls.begin(), controls.end(),
                                  [&](const Control& k) { return k.window->Id() == id; });
      if (c == controls.end()) missing += (missing.empty() ? "" : ", ") + std::to_string(id);
      else around = around.united(c->rect);
    }
    const uint32_t first = group.empty() ? 0 : group.front();
    std::string problem = missing.empty() ? "" : "the group's " + missing + " not shown";
    if (problem.empty() && !around.isEmpty())
      problem = FrameProblem(grab, background, DeviceRect(around, scale), controls, scale);
    if (!problem.empty()) failures.push_back({name, first, "", "framed", problem});
  }

  for (const auto& [id, colours] : options.colours) {
    const auto c = std::find_if(controls.begin(), controls.end(),
                                [&, id = id](const Control& k) { return k.window->Id() == id; });
    if (c == controls.end()) {
      failures.push_back({name, id, "", "colour", "not shown"});
      continue;
    }
    const int inset = 2;
    const QRect area = DeviceRect(c->rect.adjusted(inset, inset, -inset, -inset), scale);
    // The fill is the commonest colour inside the inset. Text pixels must match their colour
    // exactly, so blended edge pixels of the letters do not count.
    const QRgb fill = MostCommonColour(grab, area), text = PixelOfColour(colours.text);
    int textPixels = 0;
    const QRect inside = area.intersected(grab.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        textPixels += (grab.pixel(x, y) | 0xFF000000u) == text ? 1 : 0;
    // One failure at most for each control: the text colour is looked at only when the fill is
    // right, and not at all for an entry without one.
    if (fill != PixelOfColour(colours.fill))
      fail(*c, "colour", "filled " + ColourText(fill) + ", not " + ColourText(PixelOfColour(colours.fill)));
    else if (colours.text != ScreenCheckOptions::kNoText && textPixels < 2)
      fail(*c, "colour", "no text in " + ColourText(text));
  }

  if (options.background) {
    // The pixels no control covers (a child window's own pixels are its control's).
    const QRgb want = PixelOfColour(*options.background);
    // Without frame lines this stays empty, and a pixel compared with an empty optional is
    // unequal, so only the background colour is accepted.
    const std::optional<QRgb> frame =
        options.frameLines ? std::optional<QRgb>(PixelOfColour(*options.frameLines)) : std::nullopt;
    std::vector<QRect> covered;
    for (const Control& c : controls) covered.push_back(DeviceRect(c.rect, scale));
    int other = 0, all = 0;
    QRgb seen = want;
    for (int y = 0; y < grab.height(); ++y)
      for (int x = 0; x < grab.width(); ++x) {
        const QPoint p(x, y);
        if (std::any_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(p); })) continue;
        ++all;
        const QRgb pixel = grab.pixel(x, y) | 0xFF000000u;
        if (pixel != want && pixel != frame) ++other, seen = pixel;
      }
    // Up to one pixel in a hundred may differ: of 10000 uncovered pixels, 100 pass and 101 fail.
    // The colour reported is the last differing one met, not the commonest. With no uncovered
    // pixel the test passes.
    if (other * 100 > all)
      failures.push_back({name, 0, "", "colour",
                          "the window shows " + ColourText(seen) + " in " + std::to_string(other) + " of " +
                              std::to_string(all) + " pixels between its controls, not " + ColourText(want)});
  }

  for (const Control& c : controls) {
    if (options.silent.count(c.window->Id())) continue;
    const std::string text = ShownText(c.window);
    if (!HasInk(text)) continue;
    if (InkPixels(grab, c.rect, scale) < 2) fail(c, "drawn", "its area shows only its fill");
    // Comes after the "drawn" test on purpose: clipped data must still show something, and only
    // its measuring is left out.
    if (options.clippedData.count(c.window->Id())) continue;
    const std::string problem = FitProblem(c.window, text, c.rect);
    if (!problem.empty()) fail(c, "fits", problem);
  }

  // A layer floats inside its owner's window: presses go to that window, at the layer's place.
  QWidget* host = top->window();
  QWindow* handle = host->windowHandle();
  // Zero when the checked window is its own host; for a layer it is the layer's place in the host,
  // added to each press.
  const QPoint offset = top->mapTo(host, QPoint(0, 0));
  for (const Control& c : controls) {
    if (!IsClickable(c.window)) continue;
    // Stricter than the test used when collecting: isVisible also needs every ancestor, the top
    // widget included, to be shown.
    if (!c.widget->isVisible() || c.rect.isEmpty()) {
      fail(c, "reachable", "not visible");
      continue;
    }
    if (!handle) {
      fail(c, "reachable", "the window has no window-system window");
      continue;
    }
    // A new catcher for each control, so that the receiver starts null. It filters the whole
    // application, hence its removal as soon as the release is sent; the release ends the press,
    // so that the next one starts with no button held.
    PressCatcher catcher;
    qApp->installEventFilter(&catcher);
    const QPoint centre = c.rect.center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, centre + offset);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, centre + offset);
    qApp->removeEventFilter(&catcher);
    QWidget* got = catcher.receiver;
    // A press that lands on a widget inside the control counts as reaching it.
    if (got == c.widget || (got && c.widget->isAncestorOf(got))) continue;
    std::string who = "nothing";
    if (got) {
      platform::Window* w = nullptr;
      // Climbs from the widget hit to the nearest ancestor with a platform window, so that the
      // failure can name an id. Without one it says "another widget".
      for (QWidget* p = got; p && !w; p = p->parentWidget()) w = platform::WindowOfWidget(p);
      who = w ? (w == &window ? "the window itself" : "id " + std::to_string(w->Id()) + " \"" +
                                                         ShownText(w) + "\"")
              : "another widget";
    }
    fail(c, "reachable", "a press at " + std::to_string(centre.x()) + "," +
                             std::to_string(centre.y()) + " reaches " + who);
  }
  return failures;
}

std::string FormatFailures(const std::vector<ScreenFailure>& failures) {
  std::string out;
  // Read when the text is made, not when the window was checked, and so the same for all lines.
  const std::string dpi = std::to_string(ScreenCheckDpi());
  for (const ScreenFailure& f : failures)
    out += f.window + " @" + dpi + "dpi id " + std::to_string(f.id) + " \"" + f.text + "\": " +
           f.rule + " (" + f.detail + ")\n";
  return out;
}

// Drops ids, texts and counts: three "fits" failures and one "drawn" give two entries.
std::set<std::string> BrokenRules(const std::vector<ScreenFailure>& failures) {
  std::set<std::string> rules;
  for (const ScreenFailure& f : failures) rules.insert(f.rule);
  return rules;
}

}  // namespace volmira::testing
