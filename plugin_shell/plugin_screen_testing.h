// For the plug-ins' screen checks: a program instance of the test's own (settings, session),
// its main dialog created in one language and checked as shown.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "controls/jpeg_file.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "controls/widget_notify.h"
#include "platform/messages.h"
#include "platform/session_store_testing.h"
#include "platform/window_capture.h"
#include "plugin_shell/config_folder.h"
#include "plugin_shell/line_fit.h"
#include "plugin_shell/plugin_app.h"
#include "plugin_shell/plugin_dialog.h"
#include "plugin_shell/plugin_state.h"
#include "tools/testing/screen_check.h"

namespace volmira::plugin::testing {

struct ScreenCheckInstance {
  explicit ScreenCheckInstance(const std::string& name, int languageJa) {
    program = store.folder() + "/viewer/plug-in/" + name;
    std::filesystem::create_directories(program);
    PrepareInstance(program, name, store.folder() + "/docs", PluginStart{},
                    [](const std::string&) { return true; });
    SaveProfileInt("config", "Language", languageJa);
    CommandLine.clear();
  }
  ~ScreenCheckInstance() {
    BusyFlag = 0;
    CommandLine.clear();
  }
  platform::ScopedSessionStore store;
  std::string program;
};

inline const char* LanguageName(int ja) { return ja ? "ja" : "en"; }

// A folder under the instance's program folder whose path has at least `characters`
// characters, part of them Japanese: a folder line has to split it, and its parts narrow.
inline std::string LongFolder(size_t characters) {
  std::string folder = ProgramFolder + "/data";
  for (int i = 0; CharacterCount(folder) < characters; ++i)
    folder += i % 2 ? "/scan_series_of_the_left_hand_" + std::to_string(i) : "/血管画像の測定データ_" + std::to_string(i);
  std::filesystem::create_directories(folder);
  return folder;
}

// A folder of exactly `characters` characters, of wide capitals, in the instance's own folder,
// the one that holds its viewer; "" when that folder's path is already too long.
inline std::string FolderOfCharacters(size_t characters) {
  const std::string base = std::filesystem::path(ProgramFolder).parent_path().parent_path().parent_path().string();
  if (CharacterCount(base) + 2 > characters) return "";
  std::string folder = base + "/";
  const std::string pattern = "MEASUREMENT_DATA_2024_";
  for (size_t i = 0; CharacterCount(folder) < characters; ++i) folder += pattern[i % pattern.size()];
  std::filesystem::create_directories(folder);
  return folder;
}

// <base>.raw of the values and <base>.mhd of the header's lines, as the scanner's software
// writes a data set.
inline void WriteDataSet(const std::string& base, const std::vector<uint16_t>& values,
                         const std::string& header) {
  std::ofstream(base + ".raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 2));
  std::ofstream(base + ".mhd") << header;
}

// The labels a graph window draws in one of its margins, in one colour (0x00BBGGRR).
struct MarginLabels {
  uint32_t colour;
  bool left;  // the left margin, else the right one
};

// Why a graph's margin labels are not whole, "" when they are: each kind is drawn, and none
// touches the graph window's top, bottom or outer side (a label cut by the window's edge
// does). The margin is given at 96 dpi; it grows with a program that scales itself.
inline std::string GraphLabelProblem(platform::Window& dialog, platform::Window& graph, int margin,
                                     const std::vector<MarginLabels>& labels) {
  const QImage grab = dialog.Capture();
  const double scale = double(grab.width()) / dialog.Widget()->width();
  const QPoint at = graph.Widget()->mapTo(dialog.Widget(), QPoint(0, 0));
  const int top = int(at.y() * scale), bottom = int((at.y() + graph.Widget()->height()) * scale) - 1;
  const int left = int(at.x() * scale), right = int((at.x() + graph.Widget()->width()) * scale) - 1;
  const int edge = int(scale) + 1;  // the outermost pixel rows
  margin = margin * (DpiStep + 4) / 4;
  auto count = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    const QRgb want = qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(y1, grab.height() - 1); ++y)
      for (int x = std::max(0, x0); x <= std::min(x1, grab.width() - 1); ++x)
        n += (grab.pixel(x, y) | 0xFF000000u) == want ? 1 : 0;
    return n;
  };
  for (const MarginLabels& l : labels) {
    const int x0 = l.left ? left : right - int(margin * scale), x1 = l.left ? left + int(margin * scale) : right;
    const std::string side = l.left ? "left" : "right";
    if (count(x0, top, x1, bottom, l.colour) < 20) return "no " + side + " labels drawn";
    if (count(x0, top, x1, top + edge - 1, l.colour) > 0) return "a " + side + " label cut by the top";
    if (count(x0, bottom - edge + 1, x1, bottom, l.colour) > 0) return "a " + side + " label cut by the bottom";
    const int outer = l.left ? left : right - edge + 1;
    if (count(outer, top, outer + edge - 1, bottom, l.colour) > 0) return "a " + side + " label cut by the " + side;
  }
  return "";
}

// Where a label's text stands in the dialog as drawn: the first and last pixel rows inside the
// label with ink (a pixel well away from the label's background), -1 when none; the label's own
// top and bottom rows; and the scale of what its fonts were made for (the screen's pixels per
// font pixel).
struct LabelInk {
  int first = -1, last = -1, top = 0, bottom = 0;
  double fontScale = 1;
  int Height() const { return first < 0 ? 0 : last - first + 1; }
};
inline LabelInk InkOf(platform::Window& dialog, platform::Window& label) {
  const QImage grab = dialog.Capture();
  const double scale = double(grab.width()) / dialog.Widget()->width();
  const QPoint at = label.Widget()->mapTo(dialog.Widget(), QPoint(0, 0));
  LabelInk ink;
  ink.top = int(at.y() * scale);
  ink.bottom = int((at.y() + label.Widget()->height()) * scale) - 1;
  ink.fontScale = scale * (DpiStep + 4) / 4;
  const int left = int(at.x() * scale), right = int((at.x() + label.Widget()->width()) * scale) - 1;
  const QRgb back = grab.pixel(left + 1, ink.top + 1);
  for (int y = ink.top; y <= ink.bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const QRgb p = grab.pixel(x, y);
      if (std::abs(qRed(p) - qRed(back)) + std::abs(qGreen(p) - qGreen(back)) + std::abs(qBlue(p) - qBlue(back)) > 150) {
        if (ink.first < 0) ink.first = y;
        ink.last = y;
        break;
      }
    }
  return ink;
}
// Why a label's text does not stand whole in a face of `fontHeight` pixels, "" when it does:
// drawn, inside its row, and its letters as tall as that face's (capitals and kana of a face
// are about two thirds of its height; those of a face two pixels lower are not).
inline std::string TitleInkProblem(platform::Window& dialog, platform::Window& label, int fontHeight) {
  const LabelInk ink = InkOf(dialog, label);
  if (ink.first < 0) return "not drawn";
  if (ink.first <= ink.top) return "cut by its row's top";
  if (ink.last >= ink.bottom) return "cut by its row's bottom";
  if (ink.Height() < int(fontHeight * 65 / 100 * ink.fontScale)) return "drawn in a smaller face: " + std::to_string(ink.Height()) + " rows";
  return "";
}

// TitleInkProblem in both languages for the labels `labels` picks of a new dialog, each with
// its face's height; "" when all stand whole, else a line a problem.
template <class Dialog>
std::string TitleProblemsInBothLanguages(
    const std::string& name, const std::function<std::vector<std::pair<platform::Window*, int>>(Dialog&)>& labels) {
  std::string problems;
  for (int ja : {1, 0}) {
    ScreenCheckInstance instance(name, ja);
    Dialog d;
    if (!d.Create()) return "not created";
    platform::ProcessPendingMessages();
    for (const auto& [label, height] : labels(d))
      if (const std::string p = TitleInkProblem(d, *label, height); !p.empty())
        problems += label->GetWindowText() + " (" + LanguageName(ja) + "): " + p + "\n";
    d.DestroyWindow();
  }
  return problems;
}

// With VOLMIRA_GALLERY_DIR set, the window as the check saw it goes there as
// <base>-<ja|en>-<dpi>dpi.png, to be looked at.
inline void SaveCheckedPicture(platform::Window& window, const std::string& base, int ja) {
  const char* dir = std::getenv("VOLMIRA_GALLERY_DIR");
  if (!dir || !*dir) return;
  const std::string file = std::string(dir) + "/" + base + "-" + LanguageName(ja) + "-" +
                           std::to_string(volmira::testing::ScreenCheckDpi()) + "dpi.png";
  window.Capture().save(QString::fromStdString(file));
}

// The JPEG files of a folder (a capture folder), by name.
inline std::set<std::string> JpegFiles(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".jpg") files.insert(e.path().string());
  return files;
}

// Why a capture of the dialog is not the dialog as the screen shows it, "" when it is: the
// file holds the client area 6 units in from every side in the screen's device pixels (twice
// the units on a doubled screen), and its pixels are those of the dialog's own grab there,
// within what the JPEG coding changes. With VOLMIRA_GALLERY_DIR set the capture goes there as
// <base>-capture-<ja|en>-<dpi>dpi.png, beside the window's picture.
inline std::string CaptureProblem(platform::Window& dialog, const std::string& jpeg,
                                  const std::string& base, int ja) {
  int w = 0, h = 0;
  if (ReadJpegHeader(jpeg, &w, &h, nullptr, 0) != 3) return "no colour JPEG at " + jpeg;
  const QImage grab = dialog.Capture().convertToFormat(QImage::Format_RGB32);
  const double ratio = platform::DevicePixelRatio(dialog);
  const platform::Rect client = dialog.GetClientRect();
  const int left = int(6 * ratio + 0.5), top = left;
  const int wantW = int((client.Width() - 6) * ratio + 0.5) - left;
  const int wantH = int((client.Height() - 6) * ratio + 0.5) - top;
  const std::string sizes = std::to_string(w) + "x" + std::to_string(h) + " written, " +
                            std::to_string(wantW) + "x" + std::to_string(wantH) + " shown";
  if (w != wantW || h != wantH) return "the capture's size: " + sizes;
  std::vector<uint32_t> pixels(size_t(w) * h);
  if (!ReadJpegFile(jpeg, reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 4, true, 1))
    return "the capture does not read back";
  if (const char* dir = std::getenv("VOLMIRA_GALLERY_DIR"); dir && *dir) {
    QImage picture(reinterpret_cast<const uchar*>(pixels.data()), w, h, w * 4, QImage::Format_RGB32);
    picture.save(QString::fromStdString(std::string(dir) + "/" + base + "-capture-" + LanguageName(ja) + "-" +
                                        std::to_string(volmira::testing::ScreenCheckDpi()) + "dpi.png"));
  }
  // Every pixel near the grab's, on the average within the coding's few levels.
  double total = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb a = pixels[size_t(y) * w + x], b = grab.pixel(left + x, top + y);
      total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
  const double mean = total / (3.0 * w * h);
  if (mean > 4) return "the capture's pixels differ from the screen's by " + std::to_string(mean) + " levels";
  return "";
}

// The data set at `path` opened by the first tick, as the viewer hands it over, then each
// step button released as a click does (Extract, Thinning ...).
inline void RunSteps(PluginDialog& dialog, const std::string& path,
                     std::initializer_list<platform::Window*> steps) {
  dialog.dataPath = path;
  dialog.SendMessage(platform::kWmTimer, kPluginTimerId, 0);
  for (platform::Window* step : steps)
    dialog.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(step), kNotifyRelease);
}

// Waits until the dialog's capture button lights (the map drawn at the end of a run), releases
// it as a click does and checks the one file it writes into the viewer's capture folder (made
// here) with CaptureProblem; "" when all is right.
template <class Lamp>
std::string ClickedCaptureProblem(platform::Window& dialog, Lamp& button, const std::string& base) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!button.state && std::chrono::steady_clock::now() < deadline) {
    platform::ProcessPendingMessages();
    if (!button.state) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!button.state) return "Capture is not lit once the map is drawn";
  const std::string captures = ViewerDataFolder(ConfigFolder) + "/capture";
  std::filesystem::create_directories(captures);
  platform::ProcessPendingMessages();
  const auto before = JpegFiles(captures);
  dialog.SendMessage(platform::WidgetNotifyMessage, reinterpret_cast<platform::WParam>(&button),
                     kNotifyRelease);
  std::vector<std::string> written;
  for (const std::string& f : JpegFiles(captures))
    if (!before.count(f)) written.push_back(f);
  if (written.size() != 1) return std::to_string(written.size()) + " captures written";
  const std::string problem = CaptureProblem(dialog, written[0], base, LanguageJa);
  return problem.empty() ? "" : std::string(LanguageName(LanguageJa)) + ": " + problem;
}

// Creates the program's dialog in each language, lets `prepare` bring it to the state to check,
// and returns every failure of both. The options' window name, when given, names the state.
template <class Dialog>
std::vector<volmira::testing::ScreenFailure> CheckInBothLanguages(
    const std::string& name, volmira::testing::ScreenCheckOptions options,
    const std::function<void(Dialog&)>& prepare = {}) {
  std::vector<volmira::testing::ScreenFailure> all;
  const std::string base = options.window.empty() ? name : options.window;
  for (int ja : {1, 0}) {
    ScreenCheckInstance instance(name, ja);
    Dialog d;
    if (!d.Create()) {
      all.push_back({name, 0, "", "present", "the dialog was not created"});
      continue;
    }
    if (prepare) prepare(d);
    options.window = base + " (" + LanguageName(ja) + ")";
    // Between its controls every window shows the theme's background, as its labels do, but
    // for the frame's lines.
    if (!options.background) options.background = LabelPaletteColor(WindowBackgroundColor);
    if (!options.frameLines) options.frameLines = IsLightTheme() ? 0xB0B0B0u : 0x545454u;
    const auto failures = volmira::testing::CheckWindow(d, options);
    SaveCheckedPicture(d, base, ja);
    all.insert(all.end(), failures.begin(), failures.end());
    d.DestroyWindow();
  }
  return all;
}

}  // namespace volmira::plugin::testing
