// Every window of the viewer through the screen check, as a user opens it: in English and in
// Japanese (switched by a click on the preferences' language lamp), at 96 pixels per inch here
// and at 192 in the run volmira_screen_checks() adds. With VOLMIRA_GALLERY_DIR set, each
// window checked is also written there as volmira-<window>-<ja|en>-<dpi>dpi.png (the pictures
// of tools/window-gallery.sh).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "controls/control_test_support.h"
#include "controls/jpeg_file.h"
#include "tools/testing/wait_until.h"
#include "controls/paths.h"
#include "controls/profile_access.h"
#include "controls/theme.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/device_context.h"
#include "platform/messages.h"
#include "platform/window_capture.h"
#include "tools/testing/screen_check.h"
#include "viewer/browser/c_filer_box.h"
#include "viewer/browser/c_filer_kdz.h"
#include "viewer/interaction/ann_box.h"
#include "viewer/main/dlg.h"
#include "viewer/main/dlg_test_support.h"
#include "viewer/overlays/c_bar_num.h"
#include "viewer/settings/capture_series.h"

namespace fs = std::filesystem;
using namespace volmira;
namespace sc = volmira::testing;

namespace {

class ViewerScreenCheck : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    root = dlg_testing::FreshTestFolder("volmira_screen_");
    dlg_testing::ResetViewerState(root);
    volume = dlg_testing::WriteSampleAsDataPath(root);
    SaveProfileText("Filer", "CmbDataDir", GetPathFolder(volume));
    SaveProfileInt("config", "Prf", 1);  // the preferences panel is up for the language lamp
    SaveProfileInt("Prf", "UseGpu", 0);
    previous = platform::SetMessageBoxResponder(
        [](const std::string&, const std::string&, unsigned) { return platform::kIdOk; });
  }
  void TearDown() override {
    dlg.reset();
    platform::SetMessageBoxResponder(previous);
    fs::remove_all(root);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) platform::SendMessage(dlg.get(), platform::kWmTimer, 1, 0);
  }
  // The viewer with the sample data set open, in the language of the test.
  void Start() {
    dlg = std::make_unique<CDlg>();
    ASSERT_TRUE(dlg->Create());
    dlg->prefs.loResoTimeMs = 1e9;  // full resolution however slow the machine
    Ticks(6);
    ASSERT_GT(dlg->loader.data.voxelCount, 0u);
    if (GetParam()) {
      CPrf& preferences = dlg->settingsPanels->preferences;
      ASSERT_TRUE(preferences.IsWindowVisible());
      sc::Click(preferences.japanese, Middle(preferences.japanese));
      platform::ProcessPendingMessages();
      ASSERT_EQ(LanguageJa, 1);
    }
  }
  static platform::Point Middle(platform::Window& w) {
    const platform::Rect r = w.GetClientRect();
    return {r.Width() / 2, r.Height() / 2};
  }
  // Checks a shown window; every failure is reported under the window's name, but for the
  // (control, rule) pairs the window's design accepts.
  void Check(platform::Window& window, const std::string& name, sc::ScreenCheckOptions o = {},
             const std::set<std::pair<uint32_t, std::string>>& accepted = {}) {
    ASSERT_TRUE(window.IsCreated()) << name;
    EXPECT_TRUE(window.IsWindowVisible()) << name;
    o.window = name + (LanguageJa ? "/ja" : "/en");
    std::vector<sc::ScreenFailure> failures;
    for (const sc::ScreenFailure& f : sc::CheckWindow(window, o))
      if (!accepted.count({f.id, f.rule})) failures.push_back(f);
    EXPECT_TRUE(failures.empty()) << sc::FormatFailures(failures);
    SaveGalleryPicture(window, name);
  }
  // A floating panel shows the viewer's background wherever no control lies, as its labels
  // have it (no strips of another grey around them), but for its grey frames.
  static sc::ScreenCheckOptions Panel(sc::ScreenCheckOptions o = {}) {
    o.background = WindowBackgroundColor;
    o.frameLines = platform::Rgb(0x8C, 0x8C, 0x8C);
    return o;
  }
  // A modal popup is checked once its run has shown it, then ended with Escape.
  void CheckOnceShown(platform::Window& popup, const std::string& name, bool* checked,
                      const std::set<std::pair<uint32_t, std::string>>& accepted = {}) {
    QTimer::singleShot(20, [this, &popup, name, checked, accepted] {
      Check(popup, name, {}, accepted);
      *checked = true;
      popup.PostMessage(platform::kWmKeyDown, platform::kVkEscape, 0);
    });
  }
  void SaveGalleryPicture(platform::Window& window, const std::string& name) {
    const char* dir = std::getenv("VOLMIRA_GALLERY_DIR");
    if (!dir || !*dir) return;
    const std::string file = std::string(dir) + "/volmira-" + name + (LanguageJa ? "-ja-" : "-en-") +
                             std::to_string(sc::ScreenCheckDpi()) + "dpi.png";
    EXPECT_TRUE(window.Capture().save(QString::fromStdString(file))) << file;
  }
  // Runs `check` once the modal dialog `D` is up, then `end` ends it; `open` starts it.
  template <class D>
  void WhileRunning(const std::function<void()>& open, const std::function<void(D&)>& check) {
    QTimer poll;
    poll.setInterval(5);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      D* d = D::Running();
      if (done || !d) return;
      done = true;
      check(*d);
    });
    poll.start();
    open();
    EXPECT_TRUE(done);
  }
  // A view point over the phantom's vessels, where the information layer reads a value.
  platform::Point VesselPoint() {
    const VolumeDataSet& d = dlg->loader.data;
    const ViewTransform& v = dlg->view;
    for (int y = v.viewTop + 5; y < v.viewTop + v.viewHeight - 5; y += 3)
      for (int x = v.viewLeft + 5; x < v.viewLeft + v.viewWidth - 5; x += 3) {
        uint16_t pu, pv;
        if (!v.ScreenToMipPixel({x, y}, d.mipSize, &pu, &pv)) continue;
        const uint16_t* s = d.mipSource.get() + 3 * (static_cast<size_t>(pv) * d.mipSize + pu);
        if (s[0] + s[1] + s[2] > 0) return {x, y};
      }
    return {v.viewLeft + v.viewWidth / 2, v.viewTop + v.viewHeight / 2};
  }
  void Send(uint32_t message, unsigned flags, platform::Point p) {
    platform::SendMessage(dlg.get(), message, flags, platform::LParamOfPoint(p));
  }

  fs::path root;
  std::string volume;
  platform::MessageBoxResponder previous;
  std::unique_ptr<CDlg> dlg;
};

std::string LanguageName(const ::testing::TestParamInfo<int>& info) {
  return info.param ? "Japanese" : "English";
}

TEST_P(ViewerScreenCheck, TheMainWindowItsLayersStripsAndOverlays) {
  Start();
  // The pointer over a vessel: the information layer shows the location lines too.
  Send(platform::kWmMouseMove, 0, VesselPoint());
  Ticks(3);
  sc::ScreenCheckOptions main;
  main.behind = {1010};  // the view, under its layers
  main.skip = {1080};    // the data group's caption: empty and of no size
  main.required = {1001, 1003, 1004, 1005, 1006, 1040, 1053, 1060, 1061, 1062, 1070, 1073};
  Check(*dlg, "main", main);

  // The overlays stand in the view and show themselves.
  const platform::Rect view = dlg->layers[0].GetWindowRect();
  for (platform::Window* overlay : {static_cast<platform::Window*>(&dlg->interaction.colorBar),
                                    static_cast<platform::Window*>(&dlg->interaction.scaleBar),
                                    static_cast<platform::Window*>(&dlg->interaction.diceCube)}) {
    const char* name = overlay == &dlg->interaction.colorBar  ? "colour-bar"
                       : overlay == &dlg->interaction.scaleBar ? "scale-bar"
                                                               : "orientation-cube";
    Check(*overlay, name);
    const platform::Rect r = overlay->GetWindowRect();
    EXPECT_TRUE(view.Contains(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2})) << name;
    const QImage shown = overlay->Capture();
    int lit = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) lit += (shown.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, shown.width() * shown.height() / 50) << name;
  }

  // The view-link strip below lamp L.
  dlg->OnControlEvent(1073, 514);
  sc::ScreenCheckOptions strip;
  strip.required = {8000, 8001, 8002, 8003};
  Check(*dlg->linkOptions, "link-strip", strip);
  sc::ScreenCheckOptions withStrip = main;
  for (uint32_t id : {8000u, 8001u, 8002u, 8003u}) withStrip.overlaps.insert({id, 1010});
  Check(*dlg, "main-link", withStrip);

  // A narrow window folds its groups into the ribbon.
  const platform::Rect wide = dlg->GetWindowRect();
  dlg->MoveWindow(wide.left, wide.top, 480, wide.Height());
  platform::ProcessPendingMessages();
  dlg->FoldPanel();
  ASSERT_GE(dlg->panelFoldLevel, 2);
  sc::ScreenCheckOptions ribbon;
  ribbon.required = {8100, 8101, 8102, 8103, 8104, 8105};
  Check(*dlg->Ribbon(), "ribbon", ribbon);
  sc::ScreenCheckOptions narrow = withStrip;
  narrow.required = {1001, 1003, 1006, 1062, 8100, 8105};
  Check(*dlg, "main-narrow", narrow);
}

TEST_P(ViewerScreenCheck, TheDataBrowserItsItemBoxAndLowCutDialog) {
  SaveProfileInt("Filer", "Rec", 1);
  // Two folders in the history: the data set's and the test's own.
  std::ofstream(root / "dir_list.txt") << root.string() << "\r\n" << GetPathFolder(volume) << "\r\n";
  Start();
  CFiler& browser = dlg->browser.filer();
  ASSERT_GT(browser.rowCount, 0);
  Check(browser, "browser", Panel());

  // The folder box's list, dropped down by a click on the box, in its own dark olive.
  CCmb& folders = browser.folderBox;
  sc::Click(folders, Middle(folders));
  platform::ProcessPendingMessages();
  auto* box = qobject_cast<QComboBox*>(folders.Widget());
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->view()->isVisible());
  const QImage dropped = box->view()->viewport()->grab().toImage();
  ASSERT_FALSE(dropped.isNull());
  // The row of the folder not chosen (the chosen one is highlighted), at its right end.
  ASSERT_EQ(box->count(), 2);
  const QRect other = box->view()->visualRect(box->model()->index(1 - box->currentIndex(), 0));
  if (const char* dir = std::getenv("VOLMIRA_GALLERY_DIR"); dir && *dir)
    dropped.save(QString::fromStdString(std::string(dir) + "/volmira-folder-list-" + (LanguageJa ? "ja-" : "en-") +
                                        std::to_string(sc::ScreenCheckDpi()) + "dpi.png"));
  const double k = double(dropped.height()) / box->view()->viewport()->height();  // pixels a unit
  EXPECT_EQ(QColor(dropped.pixel(dropped.width() - 3, int(other.center().y() * k))), QColor(80, 80, 0));
  box->hidePopup();
  platform::ProcessPendingMessages();

  // A right click on a row opens the item box.
  const int row = browser.RowOfPath(volume);
  ASSERT_GE(row, 0);
  const CLcc& list = browser.list;
  const platform::Point cell{list.rightEdges[8] - list.widths[8] / 2,
                             list.headerHeight + (row - list.topRow) * list.rowHeight + list.rowHeight / 2};
  WhileRunning<CFilerBox>(
      [&] {
        sc::Move(browser.list, cell);
        sc::Click(browser.list, cell, Qt::RightButton);
        platform::ProcessPendingMessages();
      },
      [&](CFilerBox& box) {
        Check(box, "item-box", Panel());
        box.PostMessage(platform::kWmKeyDown, platform::kVkEscape, 0);
      });

  // The questions of a compression, with its low-cut slider, and of an expansion, without it
  // (the longer English line), each in the language in force.
  struct Question {
    const char* japanese;
    const char* english;
    const char* name;
    const char* window;
    bool slider;
  };
  const Question questions[] = {
      {"このRAWデータを圧縮して以下のKDZファイルとして出力します.",
       "This file will be compressed and output as the following KDZ file.", "volume_797.kdz", "low-cut", true},
      {"このKDZデータを伸長して以下のRAWファイルとして出力します.",
       "This file will be uncompressed and output as the following RAW file.", "volume_797.raw", "expand", false}};
  for (const Question& q : questions) {
    CFilerKdz question;
    question.japanese = q.japanese;
    question.english = q.english;
    question.name = q.name;
    WhileRunning<CFilerKdz>([&] { question.DoModal(); },
                            [&](CFilerKdz& d) {
                              EXPECT_EQ(d.SliderShown(), q.slider) << q.window;
                              Check(d, q.window, Panel());
                              sc::Click(d.cancelLamp, Middle(d.cancelLamp));
                            });
  }
}

TEST_P(ViewerScreenCheck, TheOptionsPreferencesAndRecords) {
  SaveProfileInt("Filer", "Rec", 1);
  Start();
  dlg->OnControlEvent(1004, 514);
  // The node colour fields name their colours in the language in force.
  static const char* kNames[2][10] = {{"D", "B", "R", "O", "Y", "G", "B", "V", "G", "W"},
                                      {"深", "茶", "赤", "橙", "黄", "緑", "青", "紫", "灰", "白"}};
  for (CNum& colour : dlg->settingsPanels->nodes.nodeColorNums)
    EXPECT_EQ(colour.text, kNames[LanguageJa][colour.index]) << colour.Id();
  // A right click on the left difference gain with both at 0 sets the right one to -10.0:
  // shown whole, sign and all.
  std::array<CNum, 2>& gains = dlg->settingsPanels->emphasis.difGainNums;
  ASSERT_EQ(gains[1].text, "±0");
  sc::Click(gains[0], Middle(gains[0]), Qt::RightButton);
  platform::ProcessPendingMessages();
  EXPECT_EQ(gains[0].text, "±0");
  EXPECT_EQ(gains[1].text, "-10.0");
  Check(dlg->settingsPanels->options, "options", Panel());
  sc::ScreenCheckOptions preferences;
  for (uint32_t id = 4140; id <= 4151; ++id) preferences.required.insert(id);  // the list's columns
  Check(dlg->settingsPanels->preferences, "preferences", Panel(preferences));
  // A saved slot shows its date, time and memo.
  ASSERT_TRUE(dlg->recordsPanel->IsWindowVisible());
  dlg->recordsPanel->OnWidgetNotify(9530, 514);
  // Its memo, as the memo editor writes it, shown once the bank is chosen again.
  std::ofstream(dlg->viewRecords.viewSlots.SlotFolder(1) + "/0.txt") << "vessels at 2 mm\r\n";
  dlg->recordsPanel->OnWidgetNotify(9510, 514);
  platform::ProcessPendingMessages();
  // The memo label is grey 3C3C3C, and dark green 3C643C while the pointer is over it.
  CLed& memo = dlg->recordsPanel->memoPlates[0];
  ASSERT_EQ(memo.caption, "vessels at 2 mm");
  const platform::Point inMemo{memo.width / 2, 2};
  auto fill = [&] {
    platform::DeviceContext dc(&memo);
    return dc.GetPixel(inMemo.x, inMemo.y);
  };
  sc::Move(*dlg->recordsPanel, {3, 3});  // the pointer away from the rows
  EXPECT_EQ(fill(), platform::Rgb(0x3C, 0x3C, 0x3C));
  SaveGalleryPicture(*dlg->recordsPanel, "records-memo");
  Check(*dlg->recordsPanel, "records", Panel());
  sc::Move(*dlg->recordsPanel, {3, 3});
  sc::Move(memo, Middle(memo));
  EXPECT_EQ(fill(), platform::Rgb(0x3C, 0x64, 0x3C));
  Check(*dlg->recordsPanel, "records-memo-pointed", Panel());
}

TEST_P(ViewerScreenCheck, TheMaskSegmentTracerAndTrackerPanels) {
  Start();
  dlg->OnControlEvent(1048, 514);
  Check(dlg->maskPanels->mask, "mask", Panel());

  // Two segments with their statistics in the cells.
  VolumeDataSet& d = dlg->loader.data;
  d.segmentLabels = std::make_unique<uint8_t[]>(d.voxelCount + 1);
  for (uint64_t v = 0; v < d.voxelCount; ++v) d.segmentLabels[v] = v % 3 == 0 ? 1 : (v % 7 == 0 ? 2 : 0);
  CSegInfo& segments = dlg->maskPanels->segInfo;
  segments.segmentSelector = -1;
  segments.ComputeStats();
  segments.ShowStats();
  segments.ShowWindow(platform::kSwShow);
  Check(segments, "segment-information", Panel());

  // The tracer (lamp T) with a trace in its list, then the tracker in its place (a right
  // click on T).
  dlg->OnControlEvent(1071, 514);
  ASSERT_TRUE(dlg->tracerPanel->IsWindowVisible());
  dlg->tracerPanel->OnWidgetNotify(5132, 514);  // Add
  sc::ScreenCheckOptions tracer;
  tracer.required = {5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5020, 5021, 5022,
                     5023, 5024, 5025, 5027, 5028, 5029, 5030, 5134};  // captions and the list
  Check(*dlg->tracerPanel, "tracer", Panel(tracer));
  dlg->OnControlEvent(1071, 517);
  ASSERT_TRUE(dlg->trackerPanel->IsWindowVisible());
  // The paired figures' column headings, the same in both languages.
  sc::ScreenCheckOptions tracker;
  tracker.required = {6002, 6003, 6009, 6128, 6130};
  const std::pair<int, const char*> headings[] = {{6003, "pointer"}, {6009, "peak"}, {6130, "parent   child"}};
  for (const auto& [id, text] : headings) {
    CSta* heading = dynamic_cast<CSta*>(dlg->trackerPanel->GetDlgItem(uint32_t(id)));
    ASSERT_NE(heading, nullptr) << id;
    EXPECT_EQ(heading->caption, text);
  }
  Check(*dlg->trackerPanel, "tracker", Panel(tracker));
}

TEST_P(ViewerScreenCheck, TheAnnotationBoxAndTheNumberPopup) {
  Start();
  // A long press on an annotation's label edits it in the box.
  const AnnotationRecord& drawn = dlg_testing::DrawAnnotationAtPivot(*dlg, "0.42 mm");
  const platform::Point label{dlg->view.viewLeft + (drawn.left + drawn.right) / 2,
                              dlg->view.viewTop + (drawn.top + drawn.bottom) / 2};
  bool edited = false;
  // The edit lies a pixel above and below the box, hiding its frame.
  CAnnBox::SetOpenObserver([&](CAnnBox& box) { CheckOnceShown(box, "annotation-box", &edited, {{1900, "inside"}}); });
  Send(platform::kWmLButtonDown, platform::kMkLButton, label);
  Ticks(70);  // about 0.7 s held
  Send(platform::kWmLButtonUp, 0, label);
  CAnnBox::SetOpenObserver(nullptr);
  EXPECT_TRUE(edited);

  // The number popup of a two-value slider (the colour window) and of a one-value slider.
  bool two = false, one = false;
  CBarNum::SetOpenObserver([&](CBarNum& popup) { CheckOnceShown(popup, "number-popup", &two); });
  dlg->OnControlEvent(1032, 520);
  CBarNum::SetOpenObserver([&](CBarNum& popup) {
    // The contrast's limits 0.25 and 4 as they are, not rounded to a value the popup refuses.
    EXPECT_EQ(popup.Label(0).caption, "0.25\u2266");
    EXPECT_EQ(popup.Label(1).caption, "\u22664.00");
    CheckOnceShown(popup, "number-popup-one", &one);
  });
  dlg->OnControlEvent(1004, 514);
  dlg->settingsPanels->options.OnWidgetNotify(2020, 520);  // the options' contrast slider
  CBarNum::SetOpenObserver(nullptr);
  EXPECT_TRUE(two);
  EXPECT_TRUE(one);
}

// The options' capture as a user takes it (BMP, with the information, the bars and the cube):
// the file is the view as the screen shows it, pixel for pixel at the view's device size (twice
// its client units at 192 dpi) but for the cleared outermost pixels; a rotation series' frames
// have that size too. With VOLMIRA_GALLERY_DIR set the capture goes there beside the windows.
TEST_P(ViewerScreenCheck, TheViewCaptureHoldsWhatTheScreenShows) {
  SaveProfileInt("Option", "CapDegree", kCaptureStepCount - 1);  // 90 degrees: a few frames
  Start();
  dlg->OnControlEvent(1004, 514);  // the options panel
  CaptureGroup& capture = dlg->settingsPanels->capture;
  ASSERT_TRUE(capture.captureButton.IsWindowVisible());
  sc::Click(capture.formatLamps[1], Middle(capture.formatLamps[1]));
  for (CLed& show : capture.showLamps)
    if (!show.state) sc::Click(show, Middle(show));
  platform::ProcessPendingMessages();
  ASSERT_EQ(capture.format, 1);
  for (const CLed& show : capture.showLamps) ASSERT_EQ(show.state, 1);
  const fs::path folder = fs::path(volmira::DataFolder) / "capture";
  auto files = [](const fs::path& in, const std::string& ext) {
    std::set<fs::path> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(in, ec); !ec && it != fs::directory_iterator(); ++it)
      if (it->path().extension() == ext) found.insert(it->path());
    return found;
  };
  const auto before = files(folder, ".bmp");
  sc::Click(capture.captureButton, Middle(capture.captureButton));
  platform::ProcessPendingMessages();
  platform::Window* view = dlg->View();
  const QImage shown = view->Capture().convertToFormat(QImage::Format_RGB32);
  const platform::Rect client = view->GetClientRect();
  const int k = int(platform::DevicePixelRatio(*view) + 0.5);
  ASSERT_EQ(shown.width(), client.Width() * k);
  ASSERT_EQ(shown.height(), client.Height() * k);
  std::vector<fs::path> written;
  for (const fs::path& f : files(folder, ".bmp"))
    if (!before.count(f)) written.push_back(f);
  ASSERT_EQ(written.size(), 1u);
  const QImage bmp = QImage(QString::fromStdString(written[0].string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(bmp.isNull());
  if (const char* dir = std::getenv("VOLMIRA_GALLERY_DIR"); dir && *dir)
    bmp.save(QString::fromStdString(std::string(dir) + "/volmira-capture" + (LanguageJa ? "-ja-" : "-en-") +
                                    std::to_string(sc::ScreenCheckDpi()) + "dpi.png"));
  ASSERT_EQ(bmp.size(), shown.size()) << bmp.width() << "x" << bmp.height() << " written";
  int differ = 0, first = -1;
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) {
      const bool edge = x == 0 || y == 0 || x == bmp.width() - 1 || y == bmp.height() - 1;
      const QRgb want = edge ? 0 : shown.pixel(x, y) & 0xFFFFFF;
      if ((bmp.pixel(x, y) & 0xFFFFFF) != want && differ++ == 0) first = y * bmp.width() + x;
    }
  EXPECT_EQ(differ, 0) << "first at " << first % bmp.width() << "," << first / bmp.width();

  // A whole turn, one frame a tick, each the view's device size.
  sc::Click(capture.rotationLamp, Middle(capture.rotationLamp));
  ASSERT_EQ(capture.rotationLamp.state, 1);
  sc::Click(capture.captureButton, Middle(capture.captureButton));
  ASSERT_GT(dlg->tick.rotationCaptureFrames, 0);
  ASSERT_TRUE(volmira::testing::WaitUntil([&] { return dlg->tick.rotationCaptureFrames == 0; },
                                          volmira::testing::kStateDeadlineMs, [&] { Ticks(1); }, 0));
  const auto frames = files(dlg->captureSeries.SeriesFolder(folder.string()), ".jpg");
  EXPECT_EQ(int(frames.size()), SeriesFrameCount(90));
  for (const fs::path& frame : frames) {
    int w = 0, h = 0;
    ASSERT_EQ(ReadJpegHeader(frame.string(), &w, &h, nullptr, 0), 3) << frame;
    EXPECT_EQ(w, shown.width()) << frame;
    EXPECT_EQ(h, shown.height()) << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ViewerScreenCheck, ::testing::Values(0, 1), LanguageName);

}  // namespace
