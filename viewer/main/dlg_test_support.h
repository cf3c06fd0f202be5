// The start of every main-dialog test: a folder of its own that holds the program's files and
// the data, and the viewer's process-wide state as at a fresh start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "controls/message_pump.h"
#include "controls/paths.h"
#include "controls/process_values.h"
#include "controls/profile_access.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/files_testing.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/session_store_testing.h"
#include "tools/sample_data.h"
#include "tools/testing/wait_until.h"
#include "viewer/main/dlg.h"
#include "viewer/main/viewer_state.h"
#include "viewer/mask/c_mask.h"

namespace volmira::dlg_testing {

// A fresh folder of the test's own (platform/files_testing.h), so that the browser's search
// from the folder above the program folder stays inside it. It lasts until the next test asks
// for one, or the end of the process.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  static std::unique_ptr<platform::ScopedTempFolder> current;
  current.reset();
  std::string tag = prefix;
  while (!tag.empty() && tag.back() == '_') tag.pop_back();
  current = std::make_unique<platform::ScopedTempFolder>(tag);
  if (current->path().empty()) throw std::runtime_error("no test folder can be made in " + platform::TempBase());
  return current->path();
}

inline void ResetViewerState(const std::filesystem::path& root) {
  ProgramFolder = DataFolder = root.string();
  ProgramName = "volmira";
  platform::SetApplicationProfile((root / "volmira.ini").string());
  TimerTick = 0;
  RedrawRequests = 0;
  BusyBits = 0;
  StopRequested = 0;
  LanguageJa = 0;
}

// The sample data set (without its kdz forms) under <root>/sample, its 797 nm volume named as
// the data path of the next start; that volume's path.
inline std::string WriteSampleAsDataPath(const std::filesystem::path& root) {
  sample_data::Options options;
  options.writeKdz = false;
  std::string error;
  EXPECT_TRUE(sample_data::WriteSampleData((root / "sample").string(), options, &error)) << error;
  const std::string volume = (root / "sample" / sample_data::AcquisitionReconFolder() / "volume_797.raw").string();
  SaveProfileText("config", "DataPath", volume);
  return volume;
}

// A fresh folder whose sample data set the next start opens, rendered on the GPU stand-in
// (the CPU-backed library of the program folder) or on the CPU; the folder.
inline std::filesystem::path SampleStartOnPath(const std::string& prefix, bool gpu) {
  const std::filesystem::path root = FreshTestFolder(prefix);
  ResetViewerState(root);
  WriteSampleAsDataPath(root);
  SaveProfileInt("Prf", "UseGpu", gpu ? 1 : 0);
  if (gpu)
    setenv("VOLMIRA_FAKE_GPU", "1", 1);
  else
    unsetenv("VOLMIRA_FAKE_GPU");
  return root;
}

// n ticks of the main dialog's 10 ms timer.
inline void Ticks(platform::Window* dialog, int n) {
  for (int i = 0; i < n; ++i) platform::SendMessage(dialog, platform::kWmTimer, 1, 0);
}

// The main dialog's timer ticked until `done` answers true (tools/testing/wait_until.h): for a
// state that comes some ticks after an action, however many a loaded machine takes.
inline bool TickUntil(platform::Window* dialog, const std::function<bool()>& done,
                      int ms = ::volmira::testing::kStateDeadlineMs) {
  return ::volmira::testing::WaitUntil(done, ms, [dialog] { Ticks(dialog, 1); }, 0);
}

// The view shows the full-resolution image and nothing waits to be drawn: a CPU render slower
// than LoResoTime (a loaded machine's) shows a low-resolution image first, refined by a later
// tick.
inline bool FullImageShown(const CDlg& dlg) {
  const uint32_t view = kRedrawRender | kRedrawToneMap | kRedrawBlit | kRedrawOverlays;
  return (dlg.gpuInUse || dlg.loader.data.renderState == 0) && !dlg.pendingFinalRender &&
         (RedrawRequests & view) == 0;
}
inline bool TickUntilFullImage(CDlg& dlg) {
  return TickUntil(&dlg, [&dlg] { return FullImageShown(dlg); });
}

// A small, quick cloth through the mask panel's view-settings line; showMesh ticks "show mesh".
inline void QuickCloth(CMask& mask, bool showMesh = false) {
  mask.ApplyMaskMakerLine({"MaskMaker", "=", "1", "5.00", "0.100", showMesh ? "1" : "0", "4", "50", "1000",
                           "100", "1", "0", "5", "2", "1", "1.00", "0"});
  mask.fitter.iterationCap = 60;
}

// One annotation at the view's pivot, its lamp lit and its label drawn; the record as drawn.
inline const AnnotationRecord& DrawAnnotationAtPivot(CDlg& dlg, const std::string& text) {
  AnnotationRecord r;
  r.number = 0, r.x = dlg.view.pivot[0], r.y = dlg.view.pivot[1], r.z = dlg.view.pivot[2];
  r.text = text;
  dlg.interaction.annotations.records.push_back(r);
  dlg.interaction.annotations.nextNumber = 1;
  dlg.SetLedState(1072, true);
  dlg.interaction.PlaceAnnotationOverlay();
  dlg.interaction.RedrawAnnotations();
  return dlg.interaction.annotations.records[0];
}

// A main dialog on the two-wavelength sample (the acquisition set's volume_797.raw, with
// its partner): the folder, the message boxes answered and recorded, the timer, the view.
class SampleDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = FreshTestFolder(prefix);
    ResetViewerState(root);
    volume = WriteSampleAsDataPath(root);
    ASSERT_FALSE(HasFailure());
    previous = platform::SetMessageBoxResponder([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxResponder(previous);
    std::filesystem::remove_all(root);
  }
  void Ticks(CDlg& dlg, int n) { dlg_testing::Ticks(&dlg, n); }
  void Open(CDlg& dlg) {
    ASSERT_TRUE(dlg.Create());
    dlg.prefs.loResoTimeMs = 1e9;  // clicks land on the full-resolution picture
    Ticks(dlg, 4);
    ASSERT_GT(dlg.loader.data.voxelCount, 0u);
  }
  std::string Base() const { return GetPathWithoutExt(volume); }
  // Two client points whose projection pixels some voxel reached, far apart.
  std::vector<std::pair<int, int>> Hits(CDlg& dlg) {
    const VolumeDataSet& d = dlg.loader.data;
    std::vector<std::pair<int, int>> hits;
    for (int y = 0; y < 600 && hits.size() < 2; y += 7)
      for (int x = 0; x < 800 && hits.size() < 2; x += 7) {
        uint16_t u = 0, v = 0;
        if (!dlg.tracerHost.ScreenToMipPixel(x, y, &u, &v)) continue;
        const uint16_t* s = &d.mipSource[(size_t(v) * d.mipSize + u) * 3];
        if (s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
        if (hits.empty() || std::abs(hits[0].first - x) + std::abs(hits[0].second - y) > 60)
          hits.push_back({x, y});
      }
    return hits;
  }
  // A click on the view as the mouse handlers leave it at the release, carried by the timer.
  void ClickView(CDlg& dlg, int x, int y) {
    dlg.tick.pendingViewClick = 15;
    dlg.tick.clickX = x;
    dlg.tick.clickY = y;
    Ticks(dlg, 15);
  }
  template <class T>
  static T& Item(platform::Window& panel, int id) {
    T* item = dynamic_cast<T*>(panel.GetDlgItem(uint32_t(id)));
    if (!item) throw std::runtime_error("no control " + std::to_string(id));
    return *item;
  }

  std::string prefix = "volmira_dlgsample_";
  std::filesystem::path root;
  std::string volume;
  std::vector<std::string> messages;
  int answer = platform::kIdNo;
  platform::MessageBoxResponder previous;
  platform::ScopedSessionStore store;
};

// The cloth fit pumps messages through the pump's clock. While a watch is installed it looks
// at the mesh on the view twice: a little into the fit and as soon as the mesh has moved (the
// imported nodes and the drawing layer's lit pixels, every third in both directions). With
// stopAtFirstPump it keeps the surface map as the fit began and stops the fit there.
class FitWatch {
 public:
  explicit FitWatch(CDlg& dlg, bool stopAtFirstPump = false) {
    dlg_ = &dlg, calls_ = 0, stop_ = stopAtFirstPump;
    mesh.clear(), ink.clear(), surfaceAtStart.clear();
    previous_ = SetPumpClock(&Clock);
  }
  ~FitWatch() {
    SetPumpClock(previous_);
    dlg_ = nullptr;
  }
  static inline std::vector<std::vector<PointRecord>> mesh;
  static inline std::vector<int> ink;
  static inline std::vector<uint16_t> surfaceAtStart;

 private:
  static uint64_t Clock() {
    ++calls_;
    if (dlg_ && calls_ % 500 == 0 && calls_ >= 1000 && mesh.size() < 2 &&
        (mesh.empty() || dlg_->loader.points[1].points != mesh[0])) {
      mesh.push_back(dlg_->loader.points[1].points);
      CLayer& layer = dlg_->layers[1];
      platform::DeviceContext dc(&layer);
      int lit = 0;
      for (int y = 0; y < layer.height; y += 3)
        for (int x = 0; x < layer.width; x += 3) lit += dc.GetPixel(x, y) != 0;
      ink.push_back(lit);
    }
    if (dlg_ && stop_ && surfaceAtStart.empty()) {
      const VolumeDataSet& d = dlg_->loader.data;
      surfaceAtStart.assign(d.surfaceMap.get(), d.surfaceMap.get() + d.sliceSize);
      StopRequested = 1;
    }
    return platform::MonotonicMilliseconds();
  }
  static inline CDlg* dlg_ = nullptr;
  static inline int calls_ = 0;
  static inline bool stop_ = false;
  PumpClock previous_ = nullptr;
};

}  // namespace volmira::dlg_testing
