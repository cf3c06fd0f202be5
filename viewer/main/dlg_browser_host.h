// The main dialog's side of the data browser: it owns the browser panel (CFiler), answers
// the browser's host interface from the main dialog and its loader, draws the preview on the
// fourth overlay layer, and takes the timer's browser work and questions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/browser/browser_host.h"
#include "viewer/browser/c_filer.h"
#include "viewer/data/load_host.h"
#include "viewer/main/timer_loop.h"
#include "viewer/render/capture.h"

namespace volmira {

class CDlg;
class CLayer;

// The preview over the view: layer 3 of the overlay layers.
class DlgPreviewLayer : public PreviewLayer {
 public:
  explicit DlgPreviewLayer(CDlg& dlg) : dlg_(dlg) {}
  void ToTop(bool top) override;
  void Fill(uint32_t color) override;
  void ShowViewDecorations(bool) override {}  // cube and bars come with their panels
  int ClientWidth() const override;
  int ClientHeight() const override;
  void DrawImage(const PixelImage& image, int left, int top, int width, int height) override;
  void DrawCaption(const std::string& text, int corner, uint32_t background) override;
  void DrawFrame(uint32_t color) override;

 private:
  CLayer& Layer() const;
  CDlg& dlg_;
};

class DlgBrowser : public BrowserHost {
 public:
  explicit DlgBrowser(CDlg& dlg);
  ~DlgBrowser() override;

  CFiler& filer() { return *filer_; }
  BrowserLink* Link() { return filer_.get(); }
  // Creates the panel's window (hidden), placed under the key "Filer".
  void Create();
  // Shows or hides the panel by the main window's browser lamp.
  void FollowLamp();
  // The loader's lamps 3007 and 3008.
  void LampChanged(LoadLamp lamp);
  // At the viewer's close: the panel's settings and placement.
  void SaveSettings();
  // The timer's browser work and questions; false when they are not the browser's.
  bool Do(TickWork work, int64_t a);
  bool Ask(TickQuestion question, int64_t& answer);

  // --- BrowserHost ---
  uint32_t& BusyBits() override;
  uint32_t AllBusyBits() const override;
  uint32_t& RedrawRequests() override;
  int& StopRequested() override;
  std::string DataFolder() const override;
  std::string SettingsFile() const override;
  std::string TextEditor() const override;
  bool TimerStarted() const override;
  std::string DataPath() const override;
  bool DataSetOpen() const override;
  void SetDataPath(const std::string& path) override;
  void OpenDataSet(const std::string& path) override;
  void SaveViewSettings() override;
  int& SettingsWatch() override;
  int64_t ViewSettingsTime() const override;
  void ReloadViewSettings() override;
  void SetDescription(const std::string& text) override;
  void RefreshDataInfo() override;
  void SetBrowserLamp(bool on) override;
  void ShowRecordsPanel(bool show) override;
  void CompressRawToKdz() override;
  void ExpandKdzToRaw() override;
  void ExportSliceJpegs() override;
  void ShowPreviewImage(const std::string& picture, uint32_t background) override;
  int PreviewState() const override;
  void DrawPreviewCaptions(const std::vector<PreviewLine>& lines) override;
  void SetInfoText(const std::string& group, const std::string& text) override;
  int CopyWorkerCount() const override;
  double ZvolValueFactor() const override;

 private:
  CDlg& dlg_;
  std::unique_ptr<CFiler> filer_;
  DlgPreviewLayer preview_;
};

}  // namespace volmira
